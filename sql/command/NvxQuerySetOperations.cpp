// UNION, EXCEPT and INTERSECT: every operand runs as a sub-command of its
// own; the rows are combined by their values into a temporary table
// ("SetOpResult"). INTERSECT binds tighter than UNION and EXCEPT, which are
// taken from left to right, as standard SQL reads them.

#include <algorithm>
#include <map>
#include <set>

#include "access/accessor/NvxAccessor.h"
#include "access/session/NvxLocSess.h"
#include "sql/command/NvxCommandList.h"
#include "sql/command/NvxQuery.h"
#include "sql/command/NvxSqlRowKey.h"
#include "sql/resultset/NvxSqlRowValue.h"
#include "sql/resultset/NvxResultSet.h"
#include "sql/statement/NvxSqlQuery.h"
#include "sql/statement/NvxSqlSelectExpression.h"

namespace {

constexpr std::string_view kSetResultName = "SetOpResult";
// The length of a text column of the result when no operand tells one (an
// enumeration's value names).
constexpr int32_t kSetTextLength = 255;

// Key is built from all values of the row in column order. Rows are compared by it alone, so
// Values can be moved about freely.
struct TRow {
  std::vector<TNvxVariant> Values;
  std::string Key;
};
using TRows = std::vector<TRow>;

// Keeps the first row of each key, in the order the rows came.
TRows DistinctRows(TRows Rows) {
  std::set<std::string> seen;
  TRows kept;
  for (TRow& row : Rows)
    if (seen.insert(row.Key).second) kept.push_back(std::move(row));
  return kept;
}

TRows Union(TRows A, TRows B, bool All) {
  for (TRow& row : B) A.push_back(std::move(row));
  return All ? std::move(A) : DistinctRows(std::move(A));
}

// The rows of A that have (Keep) or have not a partner in B; with All each
// row of B is the partner of one row of A only.
TRows Match(TRows A, const TRows& B, bool All, bool Keep) {
  // Counts how often each key occurs in B. With A = 1, 1, 2 and B = 1, EXCEPT ALL uses up the one
  // partner and keeps 1, 2, while EXCEPT first reduces A to 1, 2 and keeps 2.
  std::map<std::string, int32_t> partners;
  for (const TRow& row : B) ++partners[row.Key];
  if (!All) A = DistinctRows(std::move(A));
  TRows kept;
  for (TRow& row : A) {
    const auto partner = partners.find(row.Key);
    const bool matched = partner != partners.end() && partner->second > 0;
    // Without All the count stays as it is; A has no duplicates left by then, so each key is
    // looked up once.
    if (matched && All) --partner->second;
    if (matched == Keep) kept.push_back(std::move(row));
  }
  return kept;
}

// Types that can share a column of a set operation's result.
enum class TTypeClass { Text, Number, Other };
TTypeClass ClassOf(int16_t Type) {
  switch (Type) {
    case ctChar:
    case ctString:
    case ctWideString:
    case ctEnum: return TTypeClass::Text;
    case ctSmallInt:
    case ctByte:
    case ctLongInt:
    case ctHugeInt:
    case ctRecordId:
    case ctFloat: return TTypeClass::Number;
    default: return TTypeClass::Other;
  }
}

} // namespace

bool TNvxQuery::IsSetOperation() const {
  const TNvxSqlTableExpression& expression = SqlQuery().Expression();
  return !expression.IsSingleSelect() && !expression.IsSimpleTable();
}

int32_t TNvxQuery::SplitQueries() {
  if (!IsSetOperation()) return Select() != nullptr ? SplitConditionQueries(*Select()) : 0;
  // An operator is held by the expression to its left but belongs to the term on its right, so it
  // is carried over to the next round. A EXCEPT ALL B UNION C gives B the EXCEPT ALL and C the
  // UNION. These first values go to the first term, where RunSetOperation does not read them.
  bool isUnion = true;
  bool all = false;
  for (TNvxSqlTableExpression* expression = &SqlQuery().Expression(); expression != nullptr;
       expression = expression->Right()) {
    TSetTerm term{{}, {}, isUnion, all};
    for (TNvxSqlTableTerm* operand = &expression->Term(); operand != nullptr; operand = operand->Next()) {
      if (expression->Columns || operand->Columns) {
        Services().SetError(NvxErr::FeatureNotSupported, "CORRESPONDING");
        return -NvxErr::FeatureNotSupported;
      }
      std::unique_ptr<TNvxSqlTablePrimitive> primitive = operand->TakePrimitive();
      // A bracketed operand hands over its inner expression, which may itself be a set operation;
      // anything else is wrapped in an expression of its own. Either way the operand becomes a
      // full query.
      auto* bracketed = dynamic_cast<TNvxSqlTableSimplePrimitive*>(primitive.get());
      std::unique_ptr<TNvxSqlTableExpression> operandExpression =
          bracketed != nullptr && bracketed->Expression() != nullptr
              ? bracketed->TakeExpression(std::string(kSplitQuery))
              : std::make_unique<TNvxSqlTableExpression>(std::make_unique<TNvxSqlTableTerm>(std::move(primitive)));
      term.Operands.push_back(
          AddSubQuery(std::make_unique<TNvxSqlQuery>(&Session(), &SqlCommand(), std::move(operandExpression))));
      operand->SetPrimitive(std::make_unique<TNvxSqlTableSimplePrimitive>(std::string(kSplitQuery)));
      // Entry k - 1 tells whether ALL stands between operands k - 1 and k, so there is one entry
      // fewer than operands.
      if (operand->Next() != nullptr) term.IntersectAll.push_back(operand->All);
    }
    setTerms_.push_back(std::move(term));
    isUnion = expression->IsUnion;
    all = expression->All;
  }
  // Each operand now splits itself in turn, which resolves set operations nested in brackets.
  return SubCommands()->SplitQueries();
}

TNvxResultSet* TNvxQuery::OperandResult(int32_t Index) const {
  // The cast holds as long as every sub-command of a set operation is a query, which is what
  // SplitQueries adds.
  return static_cast<TNvxQuery&>(SubCommands()->Item(Index)).ResultSet();
}

int32_t TNvxQuery::DefineSetResult() {
  const int32_t operands = SubCommands()->Count();
  for (int32_t k = 0; k < operands; ++k)
    if (OperandResult(k) == nullptr) return NvxSqlCode::CommandFailed;
  // The first operand gives the result its column names and is the one the others are measured
  // against.
  TNvxResultSet& first = *OperandResult(0);
  for (int32_t k = 1; k < operands; ++k) {
    if (OperandResult(k)->ColumnCount() == first.ColumnCount()) continue;
    Services().SetError(NvxErr::ColumnCountMismatch, "");
    return -NvxErr::ColumnCountMismatch;
  }
  // Each column takes a type every operand's values fit.
  TNvxFieldSpecList specs;
  std::vector<std::string> names;
  for (int16_t column = 1; column <= first.ColumnCount(); ++column) {
    const TNvxColumnDef& definition = *first.GetColumnDef(column);
    TNvxColumnInfoRec info;
    TNvxRelation::FillColumnInfo(column, definition, info, 5);
    bool real = definition.ColumnType == ctFloat;
    // A text column holds the longest text of every operand's column.
    const auto textLength = [](const TNvxColumnDef& Def) {
      const auto* text = Def.As<TNvxStringColumnDef>();
      return text != nullptr ? std::max(text->MaxLength(), 1) : kSetTextLength;
    };
    int32_t length = textLength(definition);
    for (int32_t k = 1; k < operands; ++k) {
      const TNvxColumnDef& other = *OperandResult(k)->GetColumnDef(column);
      length = std::max(length, textLength(other));
      // Comparing with the first operand is enough, since all that agree with it agree with each
      // other. Types of the class Other have no common wider type and must be identical.
      if (ClassOf(other.ColumnType) != ClassOf(definition.ColumnType) ||
          (ClassOf(definition.ColumnType) == TTypeClass::Other && other.ColumnType != definition.ColumnType)) {
        Services().SetError(NvxErr::TypeMismatch, definition.Name + "<->" + other.Name);
        return -NvxErr::TypeMismatch;
      }
      real = real || other.ColumnType == ctFloat;
    }
    if (ClassOf(definition.ColumnType) == TTypeClass::Text) {
      info.Type = ctWideString;
      info.Size = length;
      info.Detail.clear();
    } else if (ClassOf(definition.ColumnType) == TTypeClass::Number && !real) {
      // Whole numbers of any width are widened to one type: a ctSmallInt and a ctLongInt column
      // give ctHugeInt.
      info.Type = ctHugeInt;
      info.Size = 0;
    } else if (real && definition.ColumnType != ctFloat) {
      info.Type = ctFloat;
      info.Size = 4;
    }
    specs.push_back(std::move(info));
    names.push_back(definition.Name);
  }
  std::vector<int16_t> order;
  // Only the first operand's names are passed on for ordering.
  if (const int32_t ordered = OrderColumns({}, names, order); ordered < 0) return ordered;
  return DefineTableResult(kSetResultName, std::move(specs), names, order, TNvxSqlSelectExpression::kNoTop);
}

int32_t TNvxQuery::RunSetOperation() {
  const auto rowsOf = [&](int32_t Index, TRows& Rows) -> int32_t {
    TNvxResultSet& result = *OperandResult(Index);
    // At least one byte, so that the buffer has an address even for a record size of 0.
    std::vector<uint8_t> buffer(static_cast<size_t>(std::max(result.GetRecordSize(), 1)));
    // Records and columns are numbered from 1, the vector of values from 0.
    for (int32_t n = 1; n <= result.GetRecordCount(); ++n) {
      if (const TNvxResult read = result.ReadRecord(n, buffer.data()); read.Failed()) return NvxCommandCode(read);
      TRow row;
      row.Values.resize(static_cast<size_t>(result.ColumnCount()));
      for (int16_t column = 1; column <= result.ColumnCount(); ++column) {
        TNvxVariant& value = row.Values[static_cast<size_t>(column - 1)];
        if (const TNvxResult read = NvxReadRowValue(result, buffer.data(), column, value); read.Failed())
          return NvxCommandCode(read);
        NvxAppendRowKey(row.Key, value);
      }
      Rows.push_back(std::move(row));
    }
    return 0;
  };
  TRows combined;
  for (size_t t = 0; t < setTerms_.size(); ++t) {
    const TSetTerm& term = setTerms_[t];
    TRows rows;
    // INTERSECT is worked out within a term before the term meets the others, which gives it its
    // tighter binding. A UNION B INTERSECT C has the terms A and B, C: B is matched with C first
    // and the outcome is joined to A.
    if (const int32_t read = rowsOf(term.Operands.front(), rows); read < 0) return read;
    for (size_t k = 1; k < term.Operands.size(); ++k) {
      TRows other;
      if (const int32_t read = rowsOf(term.Operands[k], other); read < 0) return read;
      rows = Match(std::move(rows), other, term.IntersectAll[k - 1], true);
    }
    if (t == 0) combined = std::move(rows);
    else if (term.IsUnion) combined = Union(std::move(combined), std::move(rows), term.All);
    else combined = Match(std::move(combined), rows, term.All, false);
  }

  // The operands have been read completely by now; the target is emptied so that a repeated run
  // does not add to the earlier rows.
  if (const TNvxNumberResult emptied = Session().RelationBySlot(groupTableSlot_)->DeleteAll(); emptied.Failed())
    return NvxCommandCode(emptied.Status());
  TNvxAccessor& target = *Session().DefaultAccessor(groupTableSlot_);
  for (const TRow& row : combined) {
    if (const TNvxResult begun = target.BeginInsert(); begun.Failed()) return NvxCommandCode(begun);
    TNvxResult stored = TNvxResult::Success();
    for (size_t i = 0; i < row.Values.size() && stored.Ok(); ++i)
      if (!row.Values[i].IsNull()) stored = StoreValue(target, static_cast<int16_t>(i + 1), row.Values[i]);
    if (stored.Ok()) stored = target.Post();
    if (stored.Failed()) {
      // The insert that was begun has to be ended before leaving with the error.
      target.Cancel();
      return NvxCommandCode(stored);
    }
  }
  return 0;
}
