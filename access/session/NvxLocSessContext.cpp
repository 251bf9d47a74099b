// Evaluation contexts, the context-aware calculations and conditions, and the
// seam through which accessors and alias relations reach the session.

#include "access/session/NvxLocSess.h"
#include "foundation/NvxCodePage.h"
#include "foundation/NvxErrors.h"
#include "foundation/NvxStack.h"
#include "storage/NvxSolver.h"

// ---------------------------------------------------------------------------
// The accessor and alias units' entry points

namespace {

// The table of function pointers through which accessors and alias relations are reached. Until it
// is filled every pointer is null, and CreateAccessor stands for the whole accessor set:
// registration demands the accessor hooks together, so testing that one pointer is enough.
TNvxAccessHooks registeredHooks;

bool AccessorsRegistered() noexcept { return registeredHooks.CreateAccessor != nullptr; }

} // namespace

// Replaces the whole table at once after checking that the accessor hooks are there. Contexts call
// SlotOf, PushState, PopState and SwapBuffer without a null test of their own, so a partly filled
// table must not get in. CreateAlias is left out of the check because it may be registered
// separately.
void NvxRegisterAccessHooks(const TNvxAccessHooks& Hooks) {
  hvPrecondition(Hooks.CreateAccessor != nullptr && Hooks.FreeAccessor != nullptr && Hooks.SlotOf != nullptr &&
                     Hooks.First != nullptr && Hooks.PushState != nullptr && Hooks.PopState != nullptr &&
                     Hooks.SwapBuffer != nullptr && Hooks.SetBufferPointer != nullptr && Hooks.WalkKeyRange != nullptr,
                 "NvxRegisterAccessHooks needs every accessor hook");
  // The alias hook survives a registration that brings none. The two registrations can therefore
  // come in either order: an alias hook set first is still there after the accessor hooks arrive.
  const TNvxCreateAliasHook alias = registeredHooks.CreateAlias;
  registeredHooks = Hooks;
  if (registeredHooks.CreateAlias == nullptr) registeredHooks.CreateAlias = alias;
}

void NvxRegisterAliasHook(TNvxCreateAliasHook CreateAlias) noexcept { registeredHooks.CreateAlias = CreateAlias; }

// Resets the alias hook along with the accessor hooks. From here on new accessors come back null,
// and TNvxAccessorDeleter no longer has a function to free the existing ones with, so owned
// accessors should be gone before this call.
void NvxUnregisterAccessHooks() noexcept { registeredHooks = TNvxAccessHooks{}; }

namespace {
std::atomic<TNvxDatabaseClosingHook> databaseClosingHook{nullptr};
} // namespace

void NvxRegisterDatabaseClosingHook(TNvxDatabaseClosingHook Hook) noexcept { databaseClosingHook.store(Hook); }

void NvxNotifyDatabaseClosing(TNvxLocalSession& Session) {
  // The pointer is loaded once and then both tested and called, so a concurrent registration
  // cannot turn it null between the test and the call.
  if (const TNvxDatabaseClosingHook hook = databaseClosingHook.load(); hook != nullptr) hook(Session);
}

const TNvxAccessHooks& NvxRegisteredAccessHooks() noexcept { return registeredHooks; }

void TNvxAccessorDeleter::operator()(TNvxAccessor* Accessor) const noexcept {
  if (Accessor != nullptr && registeredHooks.FreeAccessor != nullptr) registeredHooks.FreeAccessor(Accessor);
}

// Returns null while no accessor hooks are registered, which callers must allow for; AddAccessor
// does so by ignoring a null pointer.
TNvxAccessorPtr NvxCreatePositionedAccessor(TNvxLocalSession& Session, TNvxRltnIdx Slot, std::string_view Name) {
  if (!AccessorsRegistered()) return nullptr;
  TNvxAccessorPtr accessor(registeredHooks.CreateAccessor(Session, Slot, Name));
  // An empty relation leaves it before its first record: no error.
  if (accessor != nullptr) (void)registeredHooks.First(*accessor);
  return accessor;
}

std::unique_ptr<TNvxRelation> NvxCreateAliasRelation(TNvxServices& Services, std::string_view AliasName,
                                                     TNvxRelation& Base) {
  if (registeredHooks.CreateAlias == nullptr) return nullptr;
  return registeredHooks.CreateAlias(Services, AliasName, Base);
}

// ---------------------------------------------------------------------------
// TNvxDbContext

TNvxDbContext::TNvxDbContext(TNvxLocalSession& Session, uint8_t Flag) : session_(Session), flag_(Flag) {}

// The context takes ownership of the accessor. As the first one added, its slot also becomes the
// primary slot.
std::unique_ptr<TNvxDbContext> TNvxDbContext::CreateForAccessor(TNvxLocalSession& Session, TNvxAccessorPtr Accessor) {
  auto context = std::make_unique<TNvxDbContext>(Session, 0);
  context->AddAccessor(std::move(Accessor));
  return context;
}

TNvxDbContext::~TNvxDbContext() { Clear(); }

// Enters an accessor in two structures that must stay in step: accessors_, indexed by slot, and
// order_, which lists the slots in the order of adding. With slots 7 and then 3 added, order_
// starts 7, 3 and count_ is 2. The first accessor into an empty context sets the primary slot.
void TNvxDbContext::Add(TNvxAccessor& Accessor, bool Owned) {
  const TNvxRltnIdx slot = registeredHooks.SlotOf(Accessor);
  hvPrecondition(slot >= kNvxFirstSlot && slot <= kNvxLastSlot, "an accessor stands on a slot 1 to 254");
  TEntry& entry = accessors_[static_cast<size_t>(slot)];
  hvPrecondition(entry.Accessor == nullptr, "a context holds one accessor per slot");
  entry = {&Accessor, Owned};
  order_[static_cast<size_t>(count_)] = slot;
  if (count_ == 0) primarySlot_ = slot;
  ++count_;
}

void TNvxDbContext::AddAccessor(TNvxAccessorPtr Accessor) {
  if (Accessor == nullptr) return;
  // Ownership moves only after Add has returned. If Add throws, the smart pointer still holds the
  // accessor and frees it.
  Add(*Accessor, true);
  (void)Accessor.release(); // owned by its entry now
}

void TNvxDbContext::AddBorrowedAccessor(TNvxAccessor& Accessor) { Add(Accessor, false); }

// Frees the accessor only if the entry owns it; a borrowed one is merely dropped. An empty entry
// passes through unchanged, so Clear and Detach can run this over the whole array.
void TNvxDbContext::Forget(TEntry& Entry) noexcept {
  if (Entry.Owned) TNvxAccessorDeleter()(Entry.Accessor);
  Entry = {};
}

// Closes the gap in order_ so that positions 0 to count_ - 1 stay filled. With 3, 7, 9 and slot 7
// removed, 9 moves to position 1, position 2 becomes 0 and count_ drops to 2. The primary slot is
// not changed, even when it is the slot removed.
void TNvxDbContext::RemoveSlot(TNvxRltnIdx Slot) {
  if (Slot < kNvxFirstSlot || Slot > kNvxLastSlot) return;
  const int32_t position = IndexOfSlot(Slot);
  if (position < count_) {
    std::copy(order_.begin() + position + 1, order_.begin() + count_, order_.begin() + position);
    order_[static_cast<size_t>(--count_)] = 0;
  }
  Forget(accessors_[static_cast<size_t>(Slot)]);
}

void TNvxDbContext::Clear() {
  for (TEntry& entry : accessors_) Forget(entry);
  order_.fill(0);
  count_ = 0;
  primarySlot_ = 0;
}

// Differs from Clear in one point: primarySlot_ keeps its value. Owned accessors are freed here
// too.
void TNvxDbContext::Detach() {
  for (TEntry& entry : accessors_) Forget(entry);
  order_.fill(0);
  count_ = 0;
}

TNvxAccessor* TNvxDbContext::AccessorBySlot(TNvxRltnIdx Slot) const noexcept {
  if (Slot < kNvxFirstSlot || Slot > kNvxLastSlot) return nullptr;
  return accessors_[static_cast<size_t>(Slot)].Accessor;
}

TNvxAccessor* TNvxDbContext::AccessorAt(int32_t Position) const noexcept {
  if (Position < 0 || Position >= count_) return nullptr;
  return AccessorBySlot(order_[static_cast<size_t>(Position)]);
}

// Returns count_ when the slot is not found, so callers test the result against count_ and not
// against -1. The scan covers the whole array, but unused places hold 0, so a valid slot can only
// be found among the filled ones.
int32_t TNvxDbContext::IndexOfSlot(TNvxRltnIdx Slot) const noexcept {
  for (int32_t i = 0; i < static_cast<int32_t>(order_.size()); ++i)
    if (order_[static_cast<size_t>(i)] == Slot) return i;
  return count_;
}

void TNvxDbContext::GetSlotSet(TNvxRltnSet& Set) const noexcept {
  RltnSetClear(Set);
  for (int32_t i = 0; i < count_; ++i) RltnSetInclude(Set, order_[static_cast<size_t>(i)]);
}

// Built from the accessors themselves, not from order_ as in GetSlotSet. PushState and PopState
// walk the accessors by slot, and this set describes what that walk will meet.
TNvxRltnSet TNvxDbContext::AccessorSlots() const noexcept {
  TNvxRltnSet set;
  for (TNvxRltnIdx slot = kNvxFirstSlot; slot <= kNvxLastSlot; ++slot)
    if (AccessorBySlot(slot) != nullptr) RltnSetInclude(set, slot);
  return set;
}

// Builds new accessors of its own for the slots that have a default accessor in the session, in
// ascending slot order. The primary slot is set last because Clear resets it and the first Add
// would otherwise decide it.
void TNvxDbContext::FillFromSession(TNvxRltnIdx PrimarySlot, std::string_view Name) {
  Clear();
  for (TNvxRltnIdx slot = kNvxFirstSlot; slot <= kNvxLastSlot; ++slot)
    if (session_.DefaultAccessor(slot) != nullptr) AddAccessor(NvxCreatePositionedAccessor(session_, slot, Name));
  primarySlot_ = PrimarySlot;
}

// Looks first among the context's own slots. With SearchSession it then resolves the name against
// all open slots, and accepts a hit only if a relation of this context has a column whose source
// is that very slot and column. The result names the context's column, not the source: if slot 9
// reads column 2 of slot 4 as its column 1, the answer is column 1 of slot 9.
bool TNvxDbContext::FindColumn(std::string_view Name, bool SearchSession, int16_t& Column, TNvxRltnIdx& Slot) const {
  TNvxRltnSet own;
  GetSlotSet(own);
  if (session_.ResolveColumnName(Name, own, Column, Slot)) return true;
  if (!SearchSession) return false;
  TNvxRltnSet all;
  session_.GetOpenSlots(all);
  int16_t sourceColumn = 0;
  TNvxRltnIdx sourceSlot = 0;
  if (!session_.ResolveColumnName(Name, all, sourceColumn, sourceSlot)) return false;
  // A relation of the context that reads the column (a result set) stands for it.
  for (int32_t i = 0; i < count_; ++i) {
    const TNvxRltnIdx slot = order_[static_cast<size_t>(i)];
    TNvxRelation* relation = session_.RelationBySlot(slot);
    if (relation == nullptr) continue;
    for (int16_t column = 1; column <= relation->ColumnCount(); ++column) {
      const TNvxColumnDef* def = relation->GetColumnDef(column);
      if (def->SourceSlot == static_cast<uint16_t>(sourceSlot) && def->SourceColumn == static_cast<uint16_t>(sourceColumn)) {
        Column = column;
        Slot = slot;
        return true;
      }
    }
  }
  return false;
}

// Writes the primary slot, the order, each accessor's state by ascending slot, the slot set and
// finally the count. PopState must read exactly the reverse, so any change to one needs the
// matching change in the other.
void TNvxDbContext::PushState(TNvxStack& Stack) const {
  // The accessors keep their positions on the session's stack: it must be this one.
  hvPrecondition(&Stack == &session_.Services().Stack(), "a context's state goes on its session's stack");
  Stack.Push(&primarySlot_, sizeof(primarySlot_));
  Stack.Push(order_.data(), sizeof(order_));
  for (TNvxRltnIdx slot = kNvxFirstSlot; slot <= kNvxLastSlot; ++slot)
    if (TNvxAccessor* accessor = AccessorBySlot(slot)) registeredHooks.PushState(*accessor);
  const TNvxRltnSet slots = AccessorSlots();
  Stack.Push(&slots, sizeof(slots));
  Stack.Push(&count_, sizeof(count_));
}

void TNvxDbContext::PopState(TNvxStack& Stack) {
  // The set of accessors must be the one that was pushed, or the stack would
  // be read as the wrong blocks.
  if (Stack.Count() < 2 || Stack.TopSize() != sizeof(count_)) throw ENvxStackError("No context state on the stack");
  int32_t savedCount = 0;
  Stack.Pop(&savedCount, sizeof(savedCount));
  TNvxRltnSet slots;
  // A block of the wrong size means another kind of entry lies below. The count already taken is
  // pushed back before throwing, so the stack is left as it was found.
  if (Stack.TopSize() != sizeof(slots)) {
    Stack.Push(&savedCount, sizeof(savedCount));
    throw ENvxStackError("No context state on the stack");
  }
  Stack.Pop(&slots, sizeof(slots));
  if (!(slots == AccessorSlots())) {
    Stack.Push(&slots, sizeof(slots));
    Stack.Push(&savedCount, sizeof(savedCount));
    throw ENvxStackError("The context's accessors are not those whose state was saved");
  }
  // Descending, because PushState went upwards and the last state pushed lies on top. The saved
  // count needs no copying back to count_, since the slot set has just been found equal.
  for (TNvxRltnIdx slot = kNvxLastSlot; slot >= kNvxFirstSlot; --slot)
    if (TNvxAccessor* accessor = AccessorBySlot(slot)) registeredHooks.PopState(*accessor);
  Stack.Pop(order_.data(), sizeof(order_));
  Stack.Pop(&primarySlot_, sizeof(primarySlot_));
}

// ---------------------------------------------------------------------------
// Context calculations and conditions

namespace {

// Finds the context a calculation or condition works in: the one the session's solver is currently
// using, or else the session's default context. The services handle leads to the session, and a
// handle without one raises an engine error.
TNvxDbContext& ContextOf(const TNvxServices& Services) {
  TNvxLocalSession* session = NvxGetLocalSession(static_cast<int16_t>(Services.Handle()));
  if (session == nullptr) NvxRaiseEngineError(NvxErr::InvalidTableNameOrNumber, u"");
  TNvxSolver* solver = session->Solver();
  TNvxDbContext* context = solver != nullptr ? solver->CurrentContext() : nullptr;
  return context != nullptr ? *context : session->DefaultContext();
}

// Runs Compile with Slot as the context's primary slot, which it restores
// afterwards also when compiling raises.
template <class TCompile>
void PrepareWithPrimary(TNvxDbContext& Context, TNvxRltnIdx Slot, TCompile&& Compile) {
  const TNvxRltnIdx primary = Context.PrimarySlot();
  Context.SetPrimarySlot(Slot);
  try {
    Compile(Context);
  } catch (...) {
    Context.SetPrimarySlot(primary);
    throw;
  }
  Context.SetPrimarySlot(primary);
}

// Runs Evaluate with Record as the current record of Slot's accessor in
// Context; the accessor's own buffer is put back afterwards, also when
// Evaluate raises.
template <class TEvaluate>
auto EvaluateOnRecord(TNvxDbContext& Context, TNvxRltnIdx Slot, const uint8_t* Record, TEvaluate&& Evaluate) {
  // Slot 0, a null record and a slot without an accessor in this context all end in the same
  // engine error, which carries the slot number. Nothing has been swapped at that point.
  TNvxAccessor* accessor = Slot > 0 && Record != nullptr ? Context.AccessorBySlot(Slot) : nullptr;
  if (accessor == nullptr) NvxRaiseEngineError(NvxErr::InvalidTableNameOrNumber, NvxAnsiToWide(std::to_string(Slot)));
  // The evaluation only reads the record.
  uint8_t* previous = registeredHooks.SwapBuffer(*accessor, const_cast<uint8_t*>(Record));
  // A destructor does the restoring, so it runs after Evaluate's result has been formed and also
  // while an exception unwinds. Without it the accessor would keep pointing at the caller's record
  // after that memory is gone.
  struct TPutBack {
    TNvxAccessor& accessor;
    uint8_t* buffer;
    ~TPutBack() { registeredHooks.SetBufferPointer(accessor, buffer); }
  } putBack{*accessor, previous};
  return Evaluate(Context);
}

} // namespace

TNvxDbContext& TNvxContextCalculation::GetContext() const { return ContextOf(Services()); }

void TNvxContextCalculation::Prepare(TNvxRltnIdx Slot) {
  PrepareWithPrimary(GetContext(), Slot, [this](TNvxDbContext& Context) { PrepareInContext(Context); });
  // Reached only when compiling did not raise, so a failed Prepare leaves the earlier PreparedSlot
  // in place.
  PreparedSlot = Slot;
}

void TNvxContextCalculation::Evaluate(TNvxRltnIdx Slot, const uint8_t* Record, TNvxVariant& Value) {
  EvaluateForRecord(Slot, Record, Value, GetContext());
}

void TNvxContextCalculation::EvaluateForRecord(TNvxRltnIdx Slot, const uint8_t* Record, TNvxVariant& Value,
                                               TNvxDbContext& Context) {
  EvaluateOnRecord(Context, Slot, Record, [&](TNvxDbContext& C) { EvaluateInContext(C, Value); });
}

TNvxDbContext& TNvxContextCondition::GetContext() const { return ContextOf(Services()); }

void TNvxContextCondition::Prepare(TNvxRltnIdx Slot) {
  PrepareWithPrimary(GetContext(), Slot, [this](TNvxDbContext& Context) { PrepareInContext(Context); });
  PreparedSlot = Slot;
}

bool TNvxContextCondition::Test() { return TestInContext(GetContext()); }

bool TNvxContextCondition::TestRecord(TNvxRltnIdx Slot, const uint8_t* Record) {
  return TestRecordInContext(Slot, Record, GetContext());
}

// Lets a caller supply the context itself, where TestRecord looks up the current one. The context
// must already hold an accessor on Slot.
bool TNvxContextCondition::TestRecordInContext(TNvxRltnIdx Slot, const uint8_t* Record, TNvxDbContext& Context) {
  return EvaluateOnRecord(Context, Slot, Record, [this](TNvxDbContext& C) { return TestInContext(C); });
}
