// TNvxResultSet: columns, plan, order, Refresh and building rows.

#include "sql/resultset/NvxResultSet.h"

#include <algorithm>

#include "access/accessor/NvxAccessor.h"
#include "access/session/NvxLocSess.h"
#include "foundation/NvxCodePage.h"
#include "sql/expression/NvxExpression.h"
#include "sql/plan/NvxQueryExecPlan.h"
#include "sql/resultset/NvxResultRowOrder.h"
#include "sql/resultset/NvxResultValueOrder.h"
#include "storage/NvxCoder.h"
#include "storage/NvxIndexFile.h"
#include "storage/NvxServices.h"
#include "storage/NvxSqlEngine.h"

namespace {

constexpr int16_t kDescendingBit = static_cast<int16_t>(0x8000);

} // namespace

// ---------------------------------------------------------------------------
// Column origins

std::unique_ptr<TNvxColumnOrigin> TNvxColumnOrigin::Stored() {
  return std::unique_ptr<TNvxColumnOrigin>(new TNvxColumnOrigin());
}

// Begins as a stored origin with both pointers null; setting one of them is what turns
// IsCalculated() true. Passing a null Expression would therefore yield a stored origin.
std::unique_ptr<TNvxColumnOrigin> TNvxColumnOrigin::Calculated(std::unique_ptr<TNvxExpression> Expression) {
  auto origin = Stored();
  origin->expression_ = std::move(Expression);
  return origin;
}

std::unique_ptr<TNvxColumnOrigin> TNvxColumnOrigin::Calculated(std::unique_ptr<TNvxContextCalculation> Calculation) {
  auto origin = Stored();
  origin->calculation_ = std::move(Calculation);
  return origin;
}

// Defined here because the header only forward-declares the two owned classes, and unique_ptr
// needs the complete types to delete them.
TNvxColumnOrigin::~TNvxColumnOrigin() = default;

// The expression is already bound to its context, so only the native calculation is handed
// Context. For a stored origin Value is left untouched; callers test IsCalculated() first.
void TNvxColumnOrigin::Evaluate(TNvxDbContext& Context, TNvxVariant& Value) const {
  if (expression_) return expression_->Evaluate(Value);
  if (calculation_) calculation_->EvaluateInContext(Context, Value);
}

// ---------------------------------------------------------------------------
// Life and set-up

TNvxResultSet::TNvxResultSet(TNvxLocalSession& Session, std::string_view Name)
    : TNvxRelation(Session.Services()), session_(Session), name_(Name) {
  // GetName, GetFileName and the refusals of NotSupported all give this converted name, not the
  // text passed in.
  name_ = NvxTableNameOfFile(Name);
}

TNvxResultSet::~TNvxResultSet() {
  // The plan gives the accessors back before the context frees them.
  plan_.reset();
  context_.reset();
}

void TNvxResultSet::SetColumns(std::vector<std::unique_ptr<TNvxColumnDef>> Definitions,
                               std::vector<std::unique_ptr<TNvxColumnOrigin>> Origins) {
  // Empties origins_ as well, through the override below, so old origins never pair with new
  // definitions.
  ClearColumnDefs();
  for (auto& definition : Definitions) Columns.Add(std::move(definition));
  origins_ = std::move(Origins);
  // Keeps exactly one origin per column, which ColumnOrigin and BuildRow rely on when they index
  // with column - 1. With 3 definitions and 1 origin, two null entries are added and become stored
  // origins; surplus origins are dropped.
  origins_.resize(static_cast<size_t>(Columns.Count()));
  for (auto& origin : origins_)
    if (!origin) origin = TNvxColumnOrigin::Stored();
  PrepareColumns();
}

void TNvxResultSet::ClearColumnDefs() {
  TNvxRelation::ClearColumnDefs();
  origins_.clear();
}

void TNvxResultSet::PrepareColumns() {
  TNvxRelation::PrepareColumns();
  // GetRecordSize and BuildRow read these offsets, so any change to the column list has to come
  // through here before a row is built.
  NvxAssignColumnOffsets(*this);
}

int32_t TNvxResultSet::GetRecordSize() {
  if (ColumnCount() == 0) return 0;
  // Columns are numbered from 1, so the count is also the number of the last one. Its end is the
  // record's end: offset 12 and size 4 give 16 bytes.
  const TNvxColumnDef& last = *GetColumnDef(ColumnCount());
  return last.Offset + last.Size;
}

void TNvxResultSet::SetContext(std::unique_ptr<TNvxDbContext> Context) { context_ = std::move(Context); }

// Needs a plan that is not null, and SetContext called before it, since the accessors of the
// plan's slots are looked up in context_. The slot list copied here fixes the width of every row
// in rows_.
void TNvxResultSet::SetPlan(std::unique_ptr<TNvxQueryExecutionPlan> Plan) {
  plan_ = std::move(Plan);
  slots_ = plan_->Slots();
  lockSet_ = {};
  for (const TNvxRltnIdx slot : slots_) RltnSetInclude(lockSet_, slot);
  RltnSetAdd(OwnSlots, lockSet_);
  if (slots_.empty()) return;
  // Only the primary accessor reports moved records, because PrimaryRecordMoved matches rows by
  // their first number. The handler captures this, which holds as long as the context stays owned
  // by this result set.
  const TNvxRltnIdx primary = slots_.front();
  for (const TNvxRltnIdx slot : slots_)
    if (TNvxAccessor* accessor = context_->AccessorBySlot(slot); accessor != nullptr && slot == primary)
      accessor->OnRecordMoved = [this](TNvxAccessor&, int32_t A, int32_t B) { PrimaryRecordMoved(A, B); };
}

TNvxResult TNvxResultSet::SetOrder(std::string_view Text) {
  // The old order goes first, so an empty text or a missing coder leaves the rows unsorted.
  ClearIndexFields(order_);
  if (Text.empty()) return TNvxResult::Success();
  TNvxCoder* coder = session_.Coder();
  if (coder == nullptr) return NotSupported();
  const int16_t compiled = coder->CompileIndexKey(Text, static_cast<TNvxRltnIdx>(RelationNumber()), order_);
  // A failed compilation may have filled some parts already; clearing them keeps RunPlan from
  // sorting by half an order.
  if (compiled < 0) ClearIndexFields(order_);
  return TNvxResult::FromRaw(compiled < 0 ? compiled : int16_t{0});
}

void TNvxResultSet::SetOrderColumns(const std::vector<int16_t>& Columns) {
  orderColumns_ = Columns;
  ClearIndexFields(order_);
  int32_t part = 1;
  for (const int16_t word : Columns) {
    // The low 15 bits are the column number: the word -32766 (0x8002) means column 2, descending.
    // The whole word goes into the index part, so the direction is kept.
    const int16_t column = static_cast<int16_t>(word & 0x7FFF);
    const TNvxColumnDef* def = GetColumnDef(column);
    // Unknown columns and parts beyond the key's capacity are left out of order_, and part
    // advances only for accepted ones, so the parts have no gaps. orderColumns_ still holds the
    // full list.
    if (def == nullptr || part > static_cast<int32_t>(kNvxIndexFieldCount)) continue;
    NvxSetIndexDescPart(order_, part++, {word, def->Size, static_cast<uint8_t>(def->ColumnType)});
  }
}

// ---------------------------------------------------------------------------
// Rows

int32_t TNvxResultSet::RowCount() const noexcept {
  // rows_ is one flat list: 6 numbers over 2 slots are 3 rows. The test for no slots also prevents
  // a division by zero.
  return slots_.empty() ? 0 : static_cast<int32_t>(rows_.size() / slots_.size());
}

const int32_t* TNvxResultSet::Row(int32_t N) const noexcept {
  if (N < 1 || N > RowCount()) return nullptr;
  // With 2 slots, row 3 starts at index 4. The pointer holds only until rows_ is next changed.
  return rows_.data() + static_cast<size_t>(N - 1) * slots_.size();
}

int32_t TNvxResultSet::RecordNumberOfRow(int32_t N) const noexcept {
  const int32_t* row = Row(N);
  return row != nullptr ? row[0] : -1;
}

// N counts from 1 but Position from 0, in the order of slots_. A missing row or position gives 0,
// the same answer as a slot without a record.
int32_t TNvxResultSet::RecordOfRow(int32_t N, int32_t Position) const noexcept {
  const int32_t* row = Row(N);
  return row != nullptr && Position >= 0 && Position < SlotCount() ? row[Position] : 0;
}

TNvxAccessor* TNvxResultSet::AccessorOfSlot(TNvxRltnIdx Slot) const {
  return context_ ? context_->AccessorBySlot(Slot) : nullptr;
}

TNvxRelation* TNvxResultSet::PrimaryRelation() const {
  return slots_.empty() ? nullptr : session_.RelationBySlot(slots_.front());
}

TNvxAccessor* TNvxResultSet::PrimaryAccessor() const {
  return slots_.empty() ? nullptr : AccessorOfSlot(slots_.front());
}

// Every slot needs an accessor in the context. A negative record number is stored as 0, so readers
// of rows_ have one value for "no record".
void TNvxResultSet::AppendRowOfCurrentRecords(std::vector<int32_t>& Rows) {
  for (const TNvxRltnIdx slot : slots_) Rows.push_back(std::max(context_->AccessorBySlot(slot)->RecordNo(), 0));
}

TNvxResult TNvxResultSet::Refresh() {
  // Cleared before the first check, so that every early return also leaves no rows and a closed
  // result.
  rows_.clear();
  open_ = false;
  if (!plan_ || !context_) return NotSupported();
  if (const TNvxResult locked = session_.ReadLockSet(lockSet_); locked.Failed()) return locked;
  TNvxResult result = TNvxResult::Success();
  // An engine exception becomes a result here, so Finish and the unlock below still run.
  try {
    result = RunPlan();
  } catch (const ENvxEngine& e) {
    result = Services().Fail(e.Code(), NvxWideToAnsi(e.Description()));
  }
  // The plan is finished while the read locks are still held, and after failed runs too.
  plan_->Finish();
  (void)session_.ReadUnlockSet(lockSet_);
  if (result.Failed()) {
    // A run cut short is no result: nothing of it is shown.
    rows_.clear();
    return result;
  }
  // A result over several tables cannot be written; one over one table as its table.
  if (slots_.size() == 1) {
    // IsReadOnly and IsExclusive read these flags, so a result over one table allows just what the
    // table was opened for.
    const TNvxRelation* primary = PrimaryRelation();
    SetFlags(primary != nullptr ? primary->OpenFlags() : uint16_t{kNvxOpenIndex});
  } else {
    SetFlags(kNvxOpenIndex);
  }
  open_ = true;
  // Comes last, so that whoever is notified finds the new rows, the flags and the open state in
  // place.
  NotifyChanged();
  return result;
}

TNvxResult TNvxResultSet::RunPlan() {
  if (keepsNoRows_) return TNvxResult::Success();
  if (NvxIndexKeyLength(order_) <= 4) { // no order: the plan's rows as they come
    // Without sorting, the limit can end the plan early: with maxRows_ 2, the loop stops before a
    // third Next.
    plan_->First();
    while ((maxRows_ <= 0 || RowCount() < maxRows_) && plan_->Next()) AppendRowOfCurrentRecords(rows_);
    // Next returns false both at the end and on failure; LastResult tells which it was.
    return plan_->LastResult();
  }
  // Generic, so that both order classes can take their rows from the same RunPlanRows loop. The
  // limit is left to them, because the last row delivered may sort first.
  const auto addEach = [this](auto& Order) {
    return RunPlanRows(
        [&](const uint8_t* Record, std::span<const int32_t> RecordNos) { return Order.Add(Record, RecordNos); });
  };
  // No key holds a long text whole: such an order sorts the rows' values.
  if (TNvxResultValueOrder::NeedsValues(*this, orderColumns_)) {
    TNvxResultValueOrder order(*this, orderColumns_, slots_.size(), maxRows_, NvxSqlEvaluator(session_));
    if (const TNvxResult ran = addEach(order); ran.Failed()) return ran;
    return order.TakeInto(rows_);
  }
  TNvxResultRowOrder order(*this, order_, slots_.size(), maxRows_, session_.Services().Sorter());
  if (const TNvxResult ran = addEach(order); ran.Failed()) return ran;
  order.TakeInto(rows_);
  return TNvxResult::Success();
}

// Record buffer and number list are reused for each row, so a Sink must copy what it wants to
// keep. Since rows are built here, a failing calculated column fails a sorted Refresh; an unsorted
// one stores only numbers and meets the error when the row is read.
TNvxResult TNvxResultSet::RunPlanRows(const TRowSink& Sink) {
  // Each row is built while the plan's accessors stand on its records.
  std::vector<uint8_t> record(static_cast<size_t>(GetRecordSize()));
  std::vector<int32_t> recordNos;
  plan_->First();
  while (plan_->Next()) {
    recordNos.clear();
    AppendRowOfCurrentRecords(recordNos);
    if (const TNvxResult built = BuildRow(record.data()); built.Failed()) return built;
    if (const TNvxResult added = Sink(record.data(), recordNos); added.Failed()) return added;
  }
  return plan_->LastResult();
}

// The accessors must already stand on the row's records. After an error the remaining columns are
// still filled, and the first error is the one returned.
TNvxResult TNvxResultSet::BuildRow(uint8_t* Buffer) {
  const int32_t size = GetRecordSize();
  // Zeroed bytes read as NULL, so each column skipped below is NULL without further work.
  std::fill(Buffer, Buffer + size, uint8_t{0});
  TNvxResult result = TNvxResult::Success();
  for (int16_t column = 1; column <= ColumnCount(); ++column) {
    const TNvxColumnDef& def = *GetColumnDef(column);
    const TNvxColumnOrigin& origin = *origins_[static_cast<size_t>(column - 1)];
    if (origin.IsCalculated()) {
      TNvxVariant value;
      try {
        origin.Evaluate(*context_, value);
      } catch (const ENvxEngine& e) {
        const TNvxResult failed = Services().Fail(e.Code(), NvxWideToAnsi(e.Description()));
        if (result.Ok()) result = failed;
        continue; // the column stays NULL
      }
      // A text longer than its column is an error, never cut.
      if (value.Kind() == kNvxVarString && NvxColumnValueKind(def.ColumnType) == kNvxVarString &&
          !NvxValueFitsColumn(def, value)) {
        if (result.Ok()) result = Services().Fail(NvxErr::ValueOutsideAdmittedRange, def.Name);
        continue;
      }
      if (const TNvxResult stored = SetFieldFromVariant(Buffer, column, value); stored.Failed() && result.Ok())
        result = stored;
      continue;
    }
    TNvxAccessor* accessor = context_->AccessorBySlot(static_cast<TNvxRltnIdx>(def.SourceSlot));
    if (accessor == nullptr || accessor->RecordNo() < 1) continue; // no record: NULL
    TNvxRelation& source = accessor->Relation();
    const TNvxColumnDef* sourceDef = source.GetColumnDef(static_cast<int16_t>(def.SourceColumn));
    // The origin table no longer has, or never had, this column: it stays NULL and is no error.
    if (sourceDef == nullptr) continue;
    if (const TNvxResult copied =
            CopyColumnValue(accessor->RecordBuffer(), *sourceDef, column, Buffer, source.GetLevel());
        copied.Failed() && result.Ok())
      result = copied;
  }
  return result;
}

// With two slots, rows (3,1) (7,2) (9,4), A = 3 and B = 9 become (7,2) (3,4): the row of the
// deleted record goes, and the moved record is known by its new number.
void TNvxResultSet::PrimaryRecordMoved(int32_t A, int32_t B) {
  if (!followMoves_ || slots_.empty()) return;
  const size_t width = slots_.size();
  std::vector<int32_t> kept;
  kept.reserve(rows_.size());
  for (size_t at = 0; at < rows_.size(); at += width) {
    // Tests the old list while renaming happens in kept, so a row just renamed to A is not dropped
    // by mistake.
    if (rows_[at] == A) continue;
    kept.insert(kept.end(), rows_.begin() + static_cast<std::ptrdiff_t>(at),
                rows_.begin() + static_cast<std::ptrdiff_t>(at + width));
    // Renames the row just copied, whose first number lies one width before the end of kept. B of
    // 0 or equal to A means that no other record took the place.
    if (B > 0 && B != A && kept[kept.size() - width] == B) kept[kept.size() - width] = A;
  }
  rows_ = std::move(kept);
}
