// Procedure frames, and saving and restoring the store's tables.

#include <cstring>
#include <typeinfo>
#include <span>
#include <vector>

#include "foundation/NvxStack.h"
#include "language/variables/NvxVars.h"
#include "language/variables/NvxVarsStatistics.h"

namespace {

// A save leaves one block on the session's stack: a mark naming the save and
// its depth, so that the restore can tell that its block is on top, then the
// saved numbers.
struct TSaveMark {
  uint32_t Tag;
  // The number of saves held at the time of the push, so that nested saves with one tag are told
  // apart; used units keep no typed list and pass 0.
  uint32_t Depth;
};
constexpr uint32_t kVariablesTag = 0x53524156; // "VARS"
constexpr uint32_t kUnitsTag = 0x54494E55;     // "UNIT"
constexpr uint32_t kUsedUnitsTag = 0x44455355; // "USED"
constexpr uint32_t kUnitStateTag = 0x54415453; // "STAT"

void PushMarked(TNvxStack& Stack, uint32_t Tag, size_t Depth, std::span<const uint8_t> Rest = {}) {
  const TSaveMark mark{Tag, static_cast<uint32_t>(Depth)};
  std::vector<uint8_t> block(sizeof mark + Rest.size());
  std::memcpy(block.data(), &mark, sizeof mark);
  if (!Rest.empty()) std::memcpy(block.data() + sizeof mark, Rest.data(), Rest.size());
  Stack.Push(block.data(), static_cast<uint32_t>(block.size()));
}

// Pops the block of a save and gives the numbers after its mark.
std::vector<uint8_t> PopMarked(TNvxStack& Stack, uint32_t Tag, size_t Depth) {
  // Stays zero when the stack is empty or its top block is too short; no tag is 0, so both cases
  // end in the throw below.
  TSaveMark mark{};
  if (!Stack.IsEmpty() && Stack.TopSize() >= sizeof mark) std::memcpy(&mark, Stack.TopBlock().data(), sizeof mark);
  if (mark.Tag != Tag || mark.Depth != Depth)
    throw ENvxStackError("the variable store's saved state is not on top of the stack");
  const std::span<const uint8_t> block = Stack.TopBlock();
  // Copied out before Drop, because the span looks into the stack's own block.
  std::vector<uint8_t> rest(block.begin() + sizeof mark, block.end());
  Stack.Drop();
  return rest;
}

template <class T>
void Append(std::vector<uint8_t>& Bytes, const T& Value) {
  const auto* at = reinterpret_cast<const uint8_t*>(&Value);
  Bytes.insert(Bytes.end(), at, at + sizeof(T));
}

} // namespace

// ---------------------------------------------------------------------------
// Frames

uint16_t TNvxCoreVariables::BeginLocals(int16_t Unit) {
  // The frame base stays the caller's while the new locals are made. With Top 10 the pending base
  // becomes 10 and an append goes to slot 11. The old value is returned for RestoreScope to put
  // back.
  const uint16_t old = pendingBase_;
  pendingBase_ = static_cast<uint16_t>(Top());
  currentUnit_ = Unit;
  return old;
}

uint16_t TNvxCoreVariables::EndLocals() {
  // The slots above the pending base now become the running frame; the caller gets the former base
  // to hand to RestoreScope later.
  const uint16_t old = frameBase_;
  frameBase_ = pendingBase_;
  pendingBase_ = kNoFrame;
  return old;
}

void TNvxCoreVariables::EnterLocalScope() {
  // Only one base can be kept here, so scopes entered this way must not nest. The pending base
  // stays set, unlike in EndLocals.
  savedFrameBase_ = frameBase_;
  frameBase_ = pendingBase_;
}

void TNvxCoreVariables::EndLocalScope() {
  // Must come before the base is put back: with the outer base in place it would free the outer
  // frame's locals as well.
  DropLocals();
  frameBase_ = static_cast<uint16_t>(savedFrameBase_);
  savedFrameBase_ = -1;
}

// Without a frame this empties the whole store, from slot 1; with base 10 it frees slots 11 and
// up.
void TNvxCoreVariables::DropLocals() { FreeSlotsFrom(frameBase_ == kNoFrame ? 1 : frameBase_ + 1); }

void TNvxCoreVariables::FreeSlotsFrom(int32_t Slot) {
  // From the top down, as the variables were made.
  while (Top() >= Slot && Top() > 0) {
    (void)KeepSpare(slots_.back());
    // Destroys the variable, or just removes an empty pointer when KeepSpare has taken it over.
    slots_.pop_back();
    SlotsChanged();
  }
}

bool TNvxCoreVariables::KeepSpare(std::unique_ptr<TNvxVariable>& Variable) {
  // The exact type is compared, so an object of a derived class is never reused as a plain
  // variable.
  if (!Variable || spareVariables_.size() >= kMaxSpareVariables || typeid(*Variable) != typeid(TNvxSingleVariable))
    return false;
  auto* single = static_cast<TNvxSingleVariable*>(Variable.get());
  if (single->Flags != 0 || !single->OwnsValueAlone()) return false;
  single->Clear(); // what its value held goes now, as when it is freed
  spareVariables_.emplace_back(static_cast<TNvxSingleVariable*>(Variable.release()));
  return true;
}

void TNvxCoreVariables::RestoreScope(int16_t Unit, uint16_t PendingBase, uint16_t FrameBase) {
  // Frees by the base of the ending frame, so it has to run before frameBase_ is overwritten.
  DropLocals();
  currentUnit_ = Unit;
  frameBase_ = FrameBase;
  pendingBase_ = PendingBase;
}

int32_t TNvxCoreVariables::InstantiateOne(const TNvxLocalVarDef& Definition, bool ByReference) {
  switch (Definition.Kind) {
  case kSingleKind: return DeclareVariable(Definition.Name, ByReference, Definition.ValueType);
  case kArrayKind: return DeclareArray(Definition.Name, ByReference, Definition.Bounds, Definition.ValueType);
  case kStatisticKind: return DeclareStatisticFunction(Definition.Name, Definition.ValueType, Definition.Dependencies);
  case kDefinedKind: return DeclareDefinedVariable(Definition.Name, Definition.Dependencies);
  // An unknown kind gives a result below 1, which makes InstantiateLocals stop and return it.
  default: return -1;
  }
}

int32_t TNvxCoreVariables::InstantiateLocals(TNvxLocalVarDefs& Definitions, bool Push) {
  for (TNvxLocalVarDef& definition : Definitions) {
    // Without Push a by-reference definition is created as an ordinary variable, and no instance
    // is recorded.
    const bool byReference = Push && (definition.Flags & kVarByReference) != 0;
    const int32_t number = InstantiateOne(definition, byReference);
    if (number <= 0) return number;
    if (Push) definition.Instances.push_back(number);
  }
  return 0;
}

// Takes back only the recorded numbers, so that an outer call's instance is the newest again; the
// variables themselves are freed with their frame.
void TNvxCoreVariables::PopLocalInstances(TNvxLocalVarDefs& Definitions) {
  for (TNvxLocalVarDef& definition : Definitions) {
    if (!definition.Instances.empty()) definition.Instances.pop_back();
  }
}

// ---------------------------------------------------------------------------
// Saving and restoring

void TNvxCoreVariables::SaveUsedUnits() {
  std::vector<uint8_t> rest;
  // The current unit goes first, then the list, two bytes each: three used units give 8 bytes.
  Append(rest, currentUnit_);
  for (int16_t unit : usedUnits_) Append(rest, unit);
  PushMarked(stack_, kUsedUnitsTag, 0, rest);
}

void TNvxCoreVariables::RestoreUsedUnits() {
  const std::vector<uint8_t> rest = PopMarked(stack_, kUsedUnitsTag, 0);
  if (rest.size() < 2 || rest.size() % 2 != 0)
    throw ENvxStackError("the saved used units are not on top of the stack");
  std::memcpy(&currentUnit_, rest.data(), 2);
  // One number is the current unit, so 8 bytes give 8 / 2 - 1 = 3 used units.
  usedUnits_.resize(rest.size() / 2 - 1);
  if (!usedUnits_.empty()) std::memcpy(usedUnits_.data(), rest.data() + 2, rest.size() - 2);
}

void TNvxCoreVariables::SaveVariables() {
  // The variables move as objects, so their addresses stay the same; the stack block carries only
  // the mark.
  savedVariables_.push_back({std::move(slots_), frameBase_, pendingBase_});
  slots_.clear();
  SlotsChanged();
  frameBase_ = kNoFrame;
  pendingBase_ = kNoFrame;
  PushMarked(stack_, kVariablesTag, savedVariables_.size());
}

void TNvxCoreVariables::RestoreVariables() {
  if (savedVariables_.empty()) throw ENvxStackError("RestoreVariables without SaveVariables");
  // Checked before anything is changed: a restore out of order throws and leaves the store as it
  // was.
  PopMarked(stack_, kVariablesTag, savedVariables_.size());
  TSavedVariables saved = std::move(savedVariables_.back());
  savedVariables_.pop_back();
  // Frees the variables of the frame still open; any others made since the save go when slots_ is
  // assigned.
  DropLocals();
  slots_ = std::move(saved.Slots);
  SlotsChanged();
  frameBase_ = saved.FrameBase;
  pendingBase_ = saved.PendingBase;
}

void TNvxCoreVariables::SaveUnits() {
  // The used units and the current unit are not part of this save; SaveUsedUnits keeps those.
  savedUnits_.push_back({std::move(procedures_), std::move(units_)});
  procedures_.clear();
  units_.clear();
  PushMarked(stack_, kUnitsTag, savedUnits_.size());
}

void TNvxCoreVariables::RestoreUnits() {
  if (savedUnits_.empty()) throw ENvxStackError("RestoreUnits without SaveUnits");
  PopMarked(stack_, kUnitsTag, savedUnits_.size());
  TSavedUnits saved = std::move(savedUnits_.back());
  savedUnits_.pop_back();
  ClearUnits();
  units_ = std::move(saved.Units);
  ClearProcedures();
  procedures_ = std::move(saved.Procedures);
}

void TNvxCoreVariables::PushUnitState() {
  // Leaves its own block beneath the state block, so PopUnitState must take the two in reverse
  // order. The variables stay in their slots, and only Top is noted.
  SaveUnits();
  std::vector<uint8_t> rest;
  for (uint16_t value : {frameBase_, pendingBase_, static_cast<uint16_t>(Top())}) Append(rest, value);
  PushMarked(stack_, kUnitStateTag, savedUnits_.size(), rest);
  frameBase_ = kNoFrame;
  pendingBase_ = kNoFrame;
}

void TNvxCoreVariables::PopUnitState() {
  const std::vector<uint8_t> rest = PopMarked(stack_, kUnitStateTag, savedUnits_.size());
  uint16_t state[3] = {};
  if (rest.size() != sizeof state) throw ENvxStackError("the saved unit state is not on top of the stack");
  std::memcpy(state, rest.data(), sizeof state);
  // With a saved top of 40, DropLocals frees slots 41 and up. The real bases can be put back only
  // after that.
  frameBase_ = state[2]; // the variables made since the push lie above the saved top
  DropLocals();
  pendingBase_ = state[1];
  frameBase_ = state[0];
  // Comes last because its block lies under the state block, and because the depth checked above
  // still counts this save.
  RestoreUnits();
}
