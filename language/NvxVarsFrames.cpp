// Procedure frames, and saving and restoring the store's tables.

#include <cstring>

#include "foundation/NvxStack.h"
#include "language/NvxVars.h"
#include "language/NvxVarsStatistics.h"

namespace {

// The block a save leaves on the session's stack: which save, and how deep,
// so that a restore can tell whether it is on top.
struct TSaveMark {
  // Says which kind of save pushed the block, so that a restore refuses a block left by another
  // kind.
  uint32_t Tag;
  // The length of the matching save list just after the push, so the first save carries 1 and one
  // nested in it 2. SaveUsedUnits keeps no such list and writes 0.
  uint32_t Depth;
};
constexpr uint32_t kVariablesTag = 0x53524156; // "VARS"
constexpr uint32_t kUnitsTag = 0x54494E55;     // "UNIT"
constexpr uint32_t kUsedUnitsTag = 0x44455355; // "USED"
constexpr uint32_t kUnitStateTag = 0x54415453; // "STAT"

void PushMark(TNvxStack& Stack, uint32_t Tag, size_t Depth) {
  const TSaveMark mark{Tag, static_cast<uint32_t>(Depth)};
  Stack.Push(&mark, sizeof mark);
}

// Pops a block with its mark in front; the rest of the block goes to Rest.
void PopMarked(TNvxStack& Stack, uint32_t Tag, size_t Depth, void* Rest, size_t RestSize) {
  // The exact size is checked before a byte is read. With the six bytes of a unit state as Rest,
  // the block must be 8 + 6 = 14 bytes long.
  if (Stack.IsEmpty() || Stack.TopSize() != sizeof(TSaveMark) + RestSize)
    throw ENvxStackError("the variable store's saved state is not on top of the stack");
  // The block is copied out because its bytes are still needed after Drop.
  std::vector<uint8_t> block(Stack.TopSize());
  std::memcpy(block.data(), Stack.TopBlock().data(), block.size());
  TSaveMark mark;
  std::memcpy(&mark, block.data(), sizeof mark);
  if (mark.Tag != Tag || mark.Depth != Depth)
    throw ENvxStackError("the variable store's saved state is not on top of the stack");
  // Dropped only after both checks, so a mismatch throws with the stack as it was.
  Stack.Drop();
  if (RestSize > 0) std::memcpy(Rest, block.data() + sizeof mark, RestSize);
}

} // namespace

// ---------------------------------------------------------------------------
// Frames

uint16_t TNvxCoreVariables::BeginLocals(int16_t Unit) {
  // Marks where the next frame starts without entering it: frameBase_ stays until EndLocals or
  // EnterLocalScope takes the pending base over. With Top() at 12, the new frame's slots begin at
  // 13. The former pending base is returned so that the caller can put it back through
  // RestoreScope.
  const uint16_t old = pendingBase_;
  pendingBase_ = static_cast<uint16_t>(Top());
  currentUnit_ = Unit;
  return old;
}

// Turns the pending frame into the current one and returns the base of the frame it replaces.
// BeginLocals has to come first, otherwise the current base becomes whatever was pending.
uint16_t TNvxCoreVariables::EndLocals() {
  const uint16_t old = frameBase_;
  frameBase_ = pendingBase_;
  pendingBase_ = kNoFrame;
  return old;
}

// Unlike EndLocals this keeps pendingBase_ and remembers the former base itself. There is one
// place for it, so a scope must be ended before the next is entered.
void TNvxCoreVariables::EnterLocalScope() {
  savedFrameBase_ = frameBase_;
  frameBase_ = pendingBase_;
}

void TNvxCoreVariables::EndLocalScope() {
  // Has to run while frameBase_ still names the scope being left, since it decides which slots go.
  DropLocals();
  frameBase_ = static_cast<uint16_t>(savedFrameBase_);
  savedFrameBase_ = -1;
}

// The base is the last slot below the frame and survives: a base of 12 frees 13 and up. Without a
// frame everything from slot 1 goes.
void TNvxCoreVariables::DropLocals() { FreeSlotsFrom(frameBase_ == kNoFrame ? 1 : frameBase_ + 1); }

// Slot itself is freed too. The test against 0 ends the loop when Slot is 0 or less.
void TNvxCoreVariables::FreeSlotsFrom(int32_t Slot) {
  // From the top down, as the variables were made.
  while (Top() >= Slot && Top() > 0) slots_.pop_back();
}

void TNvxCoreVariables::RestoreScope(int16_t Unit, uint16_t PendingBase, uint16_t FrameBase) {
  // Comes before the bases are put back; with the outer base already in place, the outer frame's
  // own locals would be freed as well.
  DropLocals();
  currentUnit_ = Unit;
  frameBase_ = FrameBase;
  pendingBase_ = PendingBase;
}

// The kind decides which fields of the definition are read. ByReference matters for single
// variables and arrays only, and an unknown kind gives -1, which InstantiateLocals passes on as a
// failure.
int32_t TNvxCoreVariables::InstantiateOne(const TNvxLocalVarDef& Definition, bool ByReference) {
  switch (Definition.Kind) {
  case kSingleKind: return DeclareVariable(Definition.Name, ByReference, Definition.ValueType);
  case kArrayKind: return DeclareArray(Definition.Name, ByReference, Definition.Bounds, Definition.ValueType);
  case kStatisticKind: return DeclareStatisticFunction(Definition.Name, Definition.ValueType, Definition.Dependencies);
  case kDefinedKind: return DeclareDefinedVariable(Definition.Name, Definition.Dependencies);
  default: return -1;
  }
}

// With Push, each new variable's number goes on top of its definition's Instances, so that nested
// calls of one procedure keep their own, and the by-reference flag counts. Without Push, variables
// are made by value and no number is recorded. A negative number ends the loop at once, leaving
// the variables already made in place.
int32_t TNvxCoreVariables::InstantiateLocals(TNvxLocalVarDefs& Definitions, bool Push) {
  for (TNvxLocalVarDef& definition : Definitions) {
    const bool byReference = Push && (definition.Flags & kVarByReference) != 0;
    const int32_t number = InstantiateOne(definition, byReference);
    if (number <= 0) return number;
    if (Push) definition.Instances.push_back(number);
  }
  return 0;
}

// Takes back the numbers that one InstantiateLocals with Push recorded. The slots themselves are
// freed separately, by DropLocals.
void TNvxCoreVariables::PopLocalInstances(TNvxLocalVarDefs& Definitions) {
  for (TNvxLocalVarDef& definition : Definitions) {
    if (!definition.Instances.empty()) definition.Instances.pop_back();
  }
}

// ---------------------------------------------------------------------------
// Saving and restoring

void TNvxCoreVariables::SaveUsedUnits() {
  // The current unit, then the count and the entries.
  std::vector<uint8_t> block(sizeof(TSaveMark) + 2 + 4 + usedUnits_.size() * 2);
  // The block holds the data itself, and the lists in force are copied, not emptied. Three used
  // units make 8 + 2 + 4 + 6 = 20 bytes.
  const TSaveMark mark{kUsedUnitsTag, 0};
  const auto count = static_cast<uint32_t>(usedUnits_.size());
  std::memcpy(block.data(), &mark, sizeof mark);
  std::memcpy(block.data() + sizeof mark, &currentUnit_, 2);
  std::memcpy(block.data() + sizeof mark + 2, &count, 4);
  if (count > 0) std::memcpy(block.data() + sizeof mark + 6, usedUnits_.data(), count * 2);
  stack_.Push(block.data(), static_cast<uint32_t>(block.size()));
}

void TNvxCoreVariables::RestoreUsedUnits() {
  constexpr size_t kHead = sizeof(TSaveMark) + 6;
  // The full size depends on the count inside the block, so first only the 14 bytes up to and
  // including the count are required; the exact size is compared once the count is known.
  if (stack_.IsEmpty() || stack_.TopSize() < kHead)
    throw ENvxStackError("the saved used units are not on top of the stack");
  const std::span<const uint8_t> block = stack_.TopBlock();
  TSaveMark mark;
  uint32_t count = 0;
  std::memcpy(&mark, block.data(), sizeof mark);
  std::memcpy(&count, block.data() + sizeof mark + 2, 4);
  if (mark.Tag != kUsedUnitsTag || block.size() != kHead + size_t(count) * 2)
    throw ENvxStackError("the saved used units are not on top of the stack");
  int16_t current = 0;
  std::memcpy(&current, block.data() + sizeof mark, 2);
  // Filled before Drop, because block is a view of the stack's own memory.
  std::vector<int16_t> used(count);
  if (count > 0) std::memcpy(used.data(), block.data() + kHead, size_t(count) * 2);
  stack_.Drop();
  usedUnits_ = std::move(used);
  currentUnit_ = current;
}

void TNvxCoreVariables::SaveVariables() {
  savedVariables_.push_back({std::move(slots_), frameBase_, pendingBase_});
  // A moved-from container is valid but not certain to be empty, hence the explicit clear.
  slots_.clear();
  frameBase_ = kNoFrame;
  pendingBase_ = kNoFrame;
  PushMark(stack_, kVariablesTag, savedVariables_.size());
}

void TNvxCoreVariables::RestoreVariables() {
  if (savedVariables_.empty()) throw ENvxStackError("RestoreVariables without SaveVariables");
  // Compares the depth before the list shrinks, and throws before the store is changed.
  PopMarked(stack_, kVariablesTag, savedVariables_.size(), nullptr, 0);
  TSavedVariables saved = std::move(savedVariables_.back());
  savedVariables_.pop_back();
  DropLocals();
  slots_ = std::move(saved.Slots);
  frameBase_ = saved.FrameBase;
  pendingBase_ = saved.PendingBase;
}

void TNvxCoreVariables::SaveUnits() {
  savedUnits_.push_back({std::move(procedures_), std::move(units_)});
  procedures_.clear();
  units_.clear();
  PushMark(stack_, kUnitsTag, savedUnits_.size());
}

void TNvxCoreVariables::RestoreUnits() {
  if (savedUnits_.empty()) throw ENvxStackError("RestoreUnits without SaveUnits");
  PopMarked(stack_, kUnitsTag, savedUnits_.size(), nullptr, 0);
  TSavedUnits saved = std::move(savedUnits_.back());
  savedUnits_.pop_back();
  ClearUnits();
  units_ = std::move(saved.Units);
  ClearProcedures();
  procedures_ = std::move(saved.Procedures);
}

// Leaves two blocks on the stack, the units' mark below and the frame state above it. The
// variables are not moved away: only the bases are reset, and the present top is noted.
void TNvxCoreVariables::PushUnitState() {
  SaveUnits();
  const uint16_t state[3] = {frameBase_, pendingBase_, static_cast<uint16_t>(Top())};
  std::vector<uint8_t> block(sizeof(TSaveMark) + sizeof state);
  const TSaveMark mark{kUnitStateTag, static_cast<uint32_t>(savedUnits_.size())};
  std::memcpy(block.data(), &mark, sizeof mark);
  std::memcpy(block.data() + sizeof mark, state, sizeof state);
  stack_.Push(block.data(), static_cast<uint32_t>(block.size()));
  frameBase_ = kNoFrame;
  pendingBase_ = kNoFrame;
}

void TNvxCoreVariables::PopUnitState() {
  uint16_t state[3] = {};
  // Runs before RestoreUnits, which needs its own mark on top and shortens the list whose length
  // is compared here.
  PopMarked(stack_, kUnitStateTag, savedUnits_.size(), state, sizeof state);
  // A borrowed base for DropLocals: with a saved top of 20, slots 21 and up go. The real base
  // follows last.
  frameBase_ = state[2]; // the variables made since the push lie above the saved top
  DropLocals();
  pendingBase_ = state[1];
  frameBase_ = state[0];
  RestoreUnits();
}
