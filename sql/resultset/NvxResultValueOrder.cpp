/*
 * Collects rows together with the values of their order columns and hands back their record
 * numbers sorted. NeedsValues tells whether an order includes a long text, Add copies one row's
 * values and numbers, and TakeInto sorts what was collected, applies the limit and appends the
 * numbers. Values are copied in Add, so the record buffer can be reused for the next row.
 */
#include "sql/resultset/NvxResultValueOrder.h"

#include <algorithm>

#include "foundation/NvxCodePage.h"
#include "foundation/NvxCommon.h"
#include "foundation/NvxString.h"
#include "language/values/Nvx02Solver.h"
#include "sql/expression/NvxSqlErrors.h"
#include "sql/resultset/NvxSqlRowValue.h"
#include "storage/NvxRelation.h"

namespace {

// An order word packs a column number in the low 15 bits and the direction in the top one: 0x8003
// is column 3, descending.
int16_t ColumnOf(int16_t Word) { return static_cast<int16_t>(Word & 0x7FFF); }
bool IsDescending(int16_t Word) { return (static_cast<uint16_t>(Word) & 0x8000) != 0; }

} // namespace

TNvxResultValueOrder::TNvxResultValueOrder(TNvxRelation& Rows, std::vector<int16_t> Columns, size_t Width,
                                           int32_t Limit, TNvxSolverBase& Solver)
    : rows_(Rows), columns_(std::move(Columns)), width_(Width), limit_(Limit), solver_(Solver) {}

bool TNvxResultValueOrder::NeedsValues(TNvxRelation& Rows, std::span<const int16_t> Columns) {
  return std::any_of(Columns.begin(), Columns.end(), [&](int16_t Word) {
    const int16_t type = Rows.GetColumnType(ColumnOf(Word));
    return type == ctMemo || type == ctWideMemo;
  });
}

TNvxResult TNvxResultValueOrder::Add(const uint8_t* Record, std::span<const int32_t> RecordNos) {
  TEntry entry;
  entry.Values.resize(columns_.size());
  for (size_t i = 0; i < columns_.size(); ++i)
    if (const TNvxResult read = NvxReadRowValue(rows_, Record, ColumnOf(columns_[i]), entry.Values[i]); read.Failed())
      return read;
  // RecordNos must hold at least width_ numbers; further ones are ignored.
  entry.RecordNos.assign(RecordNos.begin(), RecordNos.begin() + static_cast<std::ptrdiff_t>(width_));
  entries_.push_back(std::move(entry));
  return TNvxResult::Success();
}

int TNvxResultValueOrder::Compare(const TEntry& A, const TEntry& B) const {
  for (size_t i = 0; i < columns_.size(); ++i) {
    const TNvxVariant& a = A.Values[i];
    const TNvxVariant& b = B.Values[i];
    int order = 0;
    if (a.IsNull() || b.IsNull()) {
      // A NULL counts as smaller than a value and two NULLs tie. The direction is applied
      // afterwards, so a descending column puts its NULLs last.
      order = a.IsNull() == b.IsNull() ? 0 : a.IsNull() ? -1 : 1;
    } else {
      const int16_t compared = solver_.CompareVariants(a, b, TNvxCollateFlags::None);
      if (compared < 0) NvxRaiseResultError(compared, solver_.ErrorText);
      // The solver's codes are mapped to a sign: 0 and 2 are a tie, 1 means a is smaller, and
      // other positive codes mean it is greater. Negative codes are errors and have already been
      // raised.
      order = compared == 0 || compared == 2 ? 0 : compared == 1 ? -1 : 1;
    }
    if (order != 0) return IsDescending(columns_[i]) ? -order : order;
  }
  return 0;
}

TNvxResult TNvxResultValueOrder::TakeInto(std::vector<int32_t>& Rows) {
  try {
    // Compare reports errors by raising, which is the way out of the sort. The catch turns that
    // into a result, and Rows has not been touched by then.
    std::stable_sort(entries_.begin(), entries_.end(),
                     [this](const TEntry& A, const TEntry& B) { return Compare(A, B) < 0; });
  } catch (const ENvxEngine& e) {
    return rows_.Fail(e.Code(), NvxWideToAnsi(e.Description()));
  }
  // The limit counts rows, not numbers, and can be applied only after the full sort. With limit 2,
  // width 3 and five entries, six numbers are appended.
  const size_t kept = limit_ <= 0 ? entries_.size() : std::min(entries_.size(), static_cast<size_t>(limit_));
  for (size_t i = 0; i < kept; ++i) Rows.insert(Rows.end(), entries_[i].RecordNos.begin(), entries_[i].RecordNos.end());
  return TNvxResult::Success();
}
