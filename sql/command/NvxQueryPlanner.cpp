/*
 * Turns a select block's FROM items, or a single table, into an execution plan whose tables are
 * read through index ranges where possible. Build ties each FROM leaf to its slot, then walks the
 * ON and WHERE conditions; each usable predicate ends in Store, which keeps bounds per slot.
 * OrderItems rates the items by these bounds, AddReference puts them into the plan, and only then
 * SetRanges drops join bounds whose source is read too late and lets SetRange pick an index. Slot
 * sets need leafSlots_ and reading positions need the filled plan, so the steps cannot be swapped.
 * Nothing resets either map: one planner serves one plan.
 */
#include "sql/command/NvxQueryPlanner.h"

#include <algorithm>

#include "access/accessor/NvxAccessor.h"
#include "access/session/NvxLocSess.h"
#include "language/values/Nvx02Solver.h"
#include "sql/plan/NvxQueryRelationNode.h"
#include "sql/statement/NvxSqlSelectExpression.h"
#include "sql/statement/NvxSqlSubQuery.h"
#include "storage/NvxCoder.h"
#include "storage/NvxIndexFile.h"

namespace {

using Op = TNvxSqlOperator;

// A new index made for a range has at most this many parts.
constexpr size_t kCandidateParts = 2;
// The weight of an index's first part; each later part counts half.
constexpr int32_t kFirstPartWeight = 100;

TNvxJoinKind PlanJoinKind(TNvxSqlJoinKind Kind) {
  switch (Kind) {
    case TNvxSqlJoinKind::Inner: return TNvxJoinKind::Inner;
    case TNvxSqlJoinKind::LeftOuter: return TNvxJoinKind::Left;
    case TNvxSqlJoinKind::RightOuter: return TNvxJoinKind::Right;
    case TNvxSqlJoinKind::FullOuter: return TNvxJoinKind::Full;
    // No join kind leaves the switch and becomes a cross join.
    case TNvxSqlJoinKind::None: break;
  }
  return TNvxJoinKind::Cross;
}

// Null unless the whole expression is one bare column, so x + 1 = 5 gives no bound on x. The cast
// relies on IsSingleColumn holding for simple factors only.
const TNvxSimpleFactor* ColumnOf(const TNvxExpression& Expression) {
  return Expression.IsSingleColumn() ? static_cast<const TNvxSimpleFactor*>(Expression.SingleFactor()) : nullptr;
}

// Finds the values a constant expression takes only when it runs: SQL
// variables (bound parameters) and outer references.
class TParameterFinder final : public TNvxSyntaxNodeVisitor {
public:
  // Once set, Found stays set, whatever factors are visited afterwards.
  void Visit(TNvxFactor& Factor) override { Found = Found || Factor.IsVariable() || Factor.IsOuterReference(); }
  bool Found = false;
};

// Accept takes a non-const tree, hence the cast; the finder itself only reads the factors.
bool ReadsParameters(const TNvxExpression& Expression) {
  TParameterFinder finder;
  const_cast<TNvxExpression&>(Expression).Accept(finder);
  return finder.Found;
}

} // namespace

std::unique_ptr<TNvxQueryExecutionPlan> TNvxQueryPlanner::Build(TNvxSqlSelectExpression& Select,
                                                                const std::vector<TNvxRltnIdx>& LeafSlots,
                                                                bool UseRanges) {
  // One counter runs through all FROM items, so the leaves take their slots in the order they are
  // written, across item borders.
  size_t next = 0;
  std::vector<TNvxSqlTableReference*> items;
  for (int32_t i = 0; i < Select.FromList().Count(); ++i) {
    MapLeaves(Select.FromList().Item(i), LeafSlots, next);
    items.push_back(&Select.FromList().Item(i));
  }
  if (UseRanges) {
    for (TNvxSqlTableReference* item : items) CollectJoinBounds(*item);
    // WHERE may bound the tables of outer joins too: a row filled up with NULLs because its
    // partner lay outside the range fails the same predicate when WHERE is tested.
    TNvxRltnSet every{};
    for (const TNvxRltnIdx slot : LeafSlots) RltnSetInclude(every, slot);
    if (Select.Where() != nullptr) CollectConditionBounds(*Select.Where(), every);
    items = OrderItems(std::move(items));
  }
  auto plan = std::make_unique<TNvxQueryExecutionPlan>(session_);
  plan->SetContext(context_);
  // The plan is fed in postfix order: both operands, then their join. Items A, B, C give A, B,
  // cross, C, cross, which is (A x B) x C. The first item has nothing to its left and so gets no
  // join.
  for (size_t k = 0; k < items.size(); ++k) {
    AddReference(*plan, *items[k]);
    if (k > 0) plan->AddConditionJoin(TNvxJoinKind::Cross, nullptr);
  }
  plan->Open();
  // Comes after all tables are added, since a join bound is judged by the node numbers of its two
  // tables.
  if (UseRanges) SetRanges(*plan);
  return plan;
}

// Only Slot may be bounded. The condition is handed to the plan whole as well, with or without
// ranges, because a range may let through rows that do not satisfy it.
std::unique_ptr<TNvxQueryExecutionPlan> TNvxQueryPlanner::BuildForTable(TNvxRltnIdx Slot, TNvxSearchCondition* Where,
                                                                       bool UseRanges) {
  if (UseRanges && Where != nullptr) CollectConditionBounds(*Where, RltnSetOf(Slot));
  auto plan = std::make_unique<TNvxQueryExecutionPlan>(session_);
  plan->BuildForSlot(context_, Slot);
  if (UseRanges) SetRanges(*plan);
  plan->SetWhere(Where);
  return plan;
}

void TNvxQueryPlanner::MapLeaves(TNvxSqlTableReference& Reference, const std::vector<TNvxRltnIdx>& LeafSlots,
                                 size_t& Next) {
  if (Reference.IsJoin()) {
    MapLeaves(*Reference.Left(), LeafSlots, Next);
    MapLeaves(*Reference.Right(), LeafSlots, Next);
    return;
  }
  // The map is keyed by the node's address, so the FROM tree must stay in place while the planner
  // is used. Too few slots make at() throw.
  leafSlots_[&Reference] = LeafSlots.at(Next++);
}

TNvxRltnSet TNvxQueryPlanner::SlotsOf(const TNvxSqlTableReference& Reference) const {
  if (!Reference.IsJoin()) return RltnSetOf(leafSlots_.at(&Reference));
  TNvxRltnSet slots = SlotsOf(*Reference.Left());
  // A join stands for all the tables below it, however deeply nested.
  RltnSetAdd(slots, SlotsOf(*Reference.Right()));
  return slots;
}

// ---------------------------------------------------------------------------
// Bounds

void TNvxQueryPlanner::CollectJoinBounds(TNvxSqlTableReference& Reference) {
  if (!Reference.IsJoin()) return;
  CollectJoinBounds(*Reference.Left());
  CollectJoinBounds(*Reference.Right());
  if (Reference.JoinCondition() == nullptr) return;
  // An outer join's ON condition may only narrow the side that supplies NULLs.
  TNvxRltnSet allowed{};
  switch (Reference.JoinKind()) {
    case TNvxSqlJoinKind::Inner:
    // A join without a kind counts as an inner one here: a row of either side that fails the
    // condition is lost anyway.
    case TNvxSqlJoinKind::None: allowed = SlotsOf(Reference); break;
    // Narrowing the left side would lose left rows that must appear with NULLs. The right side may
    // be narrowed, as a row left out there could not have matched.
    case TNvxSqlJoinKind::LeftOuter: allowed = SlotsOf(*Reference.Right()); break;
    case TNvxSqlJoinKind::RightOuter: allowed = SlotsOf(*Reference.Left()); break;
    // Both sides keep their unmatched rows, so neither may be narrowed.
    case TNvxSqlJoinKind::FullOuter: return;
  }
  CollectConditionBounds(*Reference.JoinCondition(), allowed);
}

void TNvxQueryPlanner::CollectConditionBounds(TNvxSearchCondition& Condition, const TNvxRltnSet& Allowed) {
  if (Condition.TermCount() != 1) return; // OR at the top: no bound holds for every row
  TNvxBooleanTerm& term = Condition.Term(0);
  // Every factor of the AND chain must hold, so each may give a bound on its own. In a = 1 AND (b
  // = 2 OR c = 3) only a gets one: the bracket comes back here with two terms.
  for (int32_t i = 0; i < term.FactorCount(); ++i) CollectBounds(term.Factor(i), Allowed);
}

void TNvxQueryPlanner::CollectBounds(TNvxBooleanFactor& Predicate, const TNvxRltnSet& Allowed, bool Negated) {
  // Two NOTs cancel out: in NOT (NOT x < 2) the outer one passes true, the inner factor has its
  // own NOT, and the result is a plain x < 2.
  const bool negated = Predicate.Not() != Negated;
  if (TNvxSearchCondition* sub = Predicate.SubCondition()) {
    if (!negated) {
      CollectConditionBounds(*sub, Allowed);
    } else if (sub->TermCount() == 1 && sub->Term(0).FactorCount() == 1) {
      CollectBounds(sub->Term(0).Factor(0), Allowed, true); // NOT (x < 2) is x >= 2
    }
    return;
  }
  if (dynamic_cast<TNvxSqlSubQueryComparison*>(&Predicate) != nullptr) return;
  if (Predicate.Operator() == Op::In && Predicate.ValueSet() != nullptr && Predicate.Left() != nullptr) {
    // NOT IN leaves everything around the values, which is no range.
    if (!negated) AddListBound(*Predicate.Left(), *Predicate.ValueSet(), Allowed);
    return;
  }
  if (Predicate.Left() == nullptr || Predicate.Right() == nullptr) return;
  Op op = Predicate.Operator();
  if (op == Op::Between) {
    // NOT BETWEEN means below the one end or above the other, again no single range.
    if (negated || Predicate.LowerBound() == nullptr) return;
    // The two ends are stored one after the other and Store joins them, raising the strength from
    // 2 to 3. If one end is refused, the other still serves.
    AddBound(Op::GreaterEqual, *Predicate.Left(), *Predicate.LowerBound(), Allowed);
    AddBound(Op::LessEqual, *Predicate.Left(), *Predicate.Right(), Allowed);
    return;
  }
  if (op == Op::Like) {
    if (!negated) AddLikeBound(*Predicate.Left(), *Predicate.Right(), Predicate.Escape(), Allowed);
    return;
  }
  // From here on the operator carries the NOT, so the code below need not know of it.
  if (negated) op = static_cast<Op>(NvxNegatedOperator(static_cast<uint8_t>(op)));
  if (op != Op::Equal && op != Op::Less && op != Op::LessEqual && op != Op::Greater && op != Op::GreaterEqual) return;
  AddBound(op, *Predicate.Left(), *Predicate.Right(), Allowed);
  // The predicate is tried from both sides. For 5 > x the first call finds no column and this one
  // gives x < 5. For a.x = b.y both calls store a bound, one on each table, and SetRanges later
  // keeps the one whose source table is read first.
  AddBound(static_cast<Op>(NvxMirroredOperator(static_cast<uint8_t>(op))), *Predicate.Right(), *Predicate.Left(),
           Allowed);
}

void TNvxQueryPlanner::AddBound(Op Operator, const TNvxExpression& Column, const TNvxExpression& Value,
                                const TNvxRltnSet& Allowed) {
  const TNvxSimpleFactor* column = ColumnOf(Column);
  // The set limits only the table being bounded, not the one the value comes from: in a left join
  // the right table may take its bound from a left column.
  if (column == nullptr || !RltnSetContains(Allowed, column->SlotNumber())) return;
  const TNvxRltnIdx slot = column->SlotNumber();
  TNvxAccessor* accessor = context_.AccessorBySlot(slot);
  const TNvxColumnDef* definition = accessor != nullptr ? accessor->Relation().GetColumnDef(column->ColumnNumber()) : nullptr;
  if (definition == nullptr || !TNvxRelation::IsScalarType(definition->ColumnType)) return;
  const bool text = NvxColumnValueKind(definition->ColumnType) == kNvxVarString;
  TBound bound;
  bound.Column = column->ColumnNumber();
  if (const TNvxSimpleFactor* other = ColumnOf(Value)) {
    // A join bound: the other table's column, of the same kind of value.
    TNvxAccessor* otherAccessor = context_.AccessorBySlot(other->SlotNumber());
    const TNvxColumnDef* otherDefinition =
        otherAccessor != nullptr ? otherAccessor->Relation().GetColumnDef(other->ColumnNumber()) : nullptr;
    // A column of the same table is no use as an end, since its value is known only once the row
    // has been read, and the range is needed before that.
    if (other->SlotNumber() == slot || otherDefinition == nullptr ||
        NvxColumnValueKind(otherDefinition->ColumnType) != NvxColumnValueKind(definition->ColumnType))
      return;
    bound.Other = other->SlotNumber();
  } else if (!Value.IsConstant()) {
    return;
  } else if (!ReadsParameters(Value)) {
    // A constant: it must convert into the column's key without loss. A
    // parameter's value is checked each time the range is made (the plan).
    TNvxVariant value;
    try {
      const_cast<TNvxExpression&>(Value).Evaluate(value);
    } catch (const std::exception&) {
      return;
    }
    // A comparison with NULL is true for no row, and a value that does not fit the column has no
    // exact key; in both cases the condition alone decides.
    if (value.IsNull() || !NvxBoundFitsColumn(*definition, value)) return;
  }
  // The bound owns a copy, so binding it to the context does not touch the statement's own
  // expression.
  std::unique_ptr<TNvxExpression> end = Value.Clone();
  end->Bind({context_, 0});
  switch (Operator) {
    case Op::Equal:
      bound.Strength = 4;
      bound.Low = end->Clone();
      // Low and High each own their expression, so an equality needs two copies of the same value.
      bound.Low->Bind({context_, 0});
      bound.High = std::move(end);
      break;
    case Op::LessEqual:
    case Op::Less:
      if (Operator == Op::Less && text) return;
      // The end of x < 5 is 5 itself: rows with 5 are read and then dropped by the condition. This
      // is why a strict comparison rates lower than <=.
      bound.Strength = Operator == Op::Less ? 1 : 2;
      bound.High = std::move(end);
      break;
    case Op::GreaterEqual:
    case Op::Greater:
      if (Operator == Op::Greater && text) return;
      bound.Strength = Operator == Op::Greater ? 1 : 2;
      bound.Low = std::move(end);
      break;
    default: return;
  }
  Store(slot, std::move(bound));
}

void TNvxQueryPlanner::AddListBound(const TNvxExpression& Column, TNvxSqlValueSet& Values, const TNvxRltnSet& Allowed) {
  const TNvxSimpleFactor* column = ColumnOf(Column);
  if (column == nullptr || !RltnSetContains(Allowed, column->SlotNumber())) return;
  TNvxAccessor* accessor = context_.AccessorBySlot(column->SlotNumber());
  const TNvxColumnDef* definition = accessor != nullptr ? accessor->Relation().GetColumnDef(column->ColumnNumber()) : nullptr;
  if (definition == nullptr || !TNvxRelation::IsScalarType(definition->ColumnType)) return;
  // Texts order by the collation in a key: only numbers, dates and times.
  if (NvxColumnValueKind(definition->ColumnType) == kNvxVarString) return;
  TNvxSolverBase& solver = NvxSqlEvaluator(session_);
  TNvxExpression* lowest = nullptr;
  TNvxExpression* highest = nullptr;
  TNvxVariant low, high;
  for (int32_t i = 0; i < Values.Count(); ++i) {
    TNvxExpression& item = Values.Item(i);
    // One unusable item gives up the whole list. Skipping it could leave its value outside the
    // range and lose matching rows.
    if (!item.IsConstant() || ReadsParameters(item)) return;
    TNvxVariant value;
    try {
      item.Evaluate(value);
    } catch (const std::exception&) {
      return;
    }
    if (value.IsNull()) continue; // equals nothing
    if (!NvxBoundFitsColumn(*definition, value)) return;
    // The codes CompareVariants returns for less and greater.
    constexpr int16_t kLess = 1, kGreater = 3;
    // For IN (7, 3, NULL, 5) the 7 sets both ends, the 3 becomes the lowest, the NULL is passed
    // over and the 5 changes nothing: the range is 3 to 7. Rows with 4 or 6 are read too and
    // dropped by the condition.
    if (lowest == nullptr || solver.CompareVariants(value, low, TNvxCollateFlags::CaseSensitive) == kLess) {
      lowest = &item;
      low = value;
    }
    if (highest == nullptr || solver.CompareVariants(value, high, TNvxCollateFlags::CaseSensitive) == kGreater) {
      highest = &item;
      high = value;
    }
  }
  // The list was empty or held only NULLs.
  if (lowest == nullptr) return;
  TBound bound;
  bound.Column = column->ColumnNumber();
  // The pointers are compared, not the values. IN (5, 5) still counts as one value, because the
  // second 5 is neither less nor greater and both pointers stay on the first.
  bound.Strength = lowest == highest ? 4 : 3; // one value, or a range around them
  bound.Low = lowest->Clone();
  bound.Low->Bind({context_, 0});
  bound.High = highest->Clone();
  bound.High->Bind({context_, 0});
  Store(column->SlotNumber(), std::move(bound));
}

void TNvxQueryPlanner::AddLikeBound(const TNvxExpression& Column, const TNvxExpression& Pattern, char16_t Escape,
                                    const TNvxRltnSet& Allowed) {
  const TNvxSimpleFactor* column = ColumnOf(Column);
  if (column == nullptr || !RltnSetContains(Allowed, column->SlotNumber()) || !Pattern.IsConstant()) return;
  TNvxAccessor* accessor = context_.AccessorBySlot(column->SlotNumber());
  const TNvxColumnDef* definition = accessor != nullptr ? accessor->Relation().GetColumnDef(column->ColumnNumber()) : nullptr;
  if (definition == nullptr || NvxColumnValueKind(definition->ColumnType) != kNvxVarString) return;
  TNvxVariant pattern;
  try {
    const_cast<TNvxExpression&>(Pattern).Evaluate(pattern);
  } catch (const std::exception&) {
    return;
  }
  if (pattern.Kind() != kNvxVarString) return;
  // The characters before the first wildcard: every match begins with them.
  std::u16string prefix;
  const std::u16string& text = pattern.Text();
  for (size_t i = 0; i < text.size(); ++i) {
    // An escaped character belongs to the prefix even if it is a wildcard: with ! as escape,
    // 'a!%b%' gives the prefix a%b. An escape at the very end of the pattern has nothing to
    // protect and is taken as it stands.
    if (Escape != 0 && text[i] == Escape && i + 1 < text.size()) {
      prefix += text[++i];
      continue;
    }
    if (text[i] == u'%' || text[i] == u'_') break;
    prefix += text[i];
  }
  TNvxVariant low;
  low.SetString(prefix);
  // A pattern that begins with a wildcard has no prefix and narrows nothing.
  if (prefix.empty() || !NvxValueFitsColumn(*definition, low)) return;
  TBound bound;
  bound.Column = column->ColumnNumber();
  bound.Strength = 2; // the lower end: the upper end of a prefix has no key of its own
  bound.Low = std::make_unique<TNvxExpression>(TNvxSimpleFactor::CreateLiteral(prefix, definition->ColumnType));
  bound.Low->Bind({context_, 0});
  Store(column->SlotNumber(), std::move(bound));
}

// Keeps one bound per column and source table. Bounds on one column from different tables stay
// apart, because which of them can be used is known only when the reading order is fixed.
void TNvxQueryPlanner::Store(TNvxRltnIdx Slot, TBound Bound) {
  std::vector<TBound>& bounds = bounds_[Slot];
  const auto existing = std::find_if(bounds.begin(), bounds.end(), [&](const TBound& B) {
    return B.Column == Bound.Column && B.Other == Bound.Other;
  });
  if (existing == bounds.end()) {
    bounds.push_back(std::move(Bound));
    return;
  }
  // The other end of an existing bound completes a range.
  if ((existing->Low == nullptr && Bound.Low != nullptr) || (existing->High == nullptr && Bound.High != nullptr)) {
    if (existing->Low == nullptr) existing->Low = std::move(Bound.Low);
    if (existing->High == nullptr) existing->High = std::move(Bound.High);
    // x >= 3 AND x <= 9 arrive as two bounds of strength 2 and leave as one of strength 3, the
    // same as BETWEEN.
    existing->Strength = std::max(existing->Strength, 3);
    return;
  }
  // Ends of the same side are not compared: x >= 3 AND x >= 5 keeps the 3, which reads more rows
  // but loses none. BETWEEN 1 AND 9 followed by x = 5 is replaced by the equality, 4 against 3.
  if (existing->Strength < Bound.Strength) *existing = std::move(Bound);
}

std::vector<TNvxSqlTableReference*> TNvxQueryPlanner::OrderItems(std::vector<TNvxSqlTableReference*> Items) const {
  struct TRating {
    bool Reached = false; // a join bound leads to the item from a placed one
    int32_t Strength = 0;
    int64_t Records = 0;
    bool operator>(const TRating& Other) const {
      // Being reached outweighs strength, and strength outweighs size, so a small table without
      // bounds does not push ahead of a restricted one.
      if (Reached != Other.Reached) return Reached;
      if (Strength != Other.Strength) return Strength > Other.Strength;
      return Records < Other.Records;
    }
  };
  std::vector<TNvxSqlTableReference*> ordered;
  TNvxRltnSet placed{};
  // Each round rates the remaining items anew, because placing one may make join bounds of others
  // usable. With FROM b, a WHERE a.id = 7 AND b.aid = a.id, round one rates b 0 and a 4, so a is
  // placed; then b is reached with 4.
  while (!Items.empty()) {
    size_t best = 0;
    TRating bestRating;
    for (size_t i = 0; i < Items.size(); ++i) {
      const TNvxRltnSet slots = SlotsOf(*Items[i]);
      TRating rating;
      for (const auto& [slot, bounds] : bounds_) {
        if (!RltnSetContains(slots, slot)) continue;
        for (const TBound& bound : bounds) {
          const bool own = bound.Other == 0 || RltnSetContains(slots, bound.Other);
          const bool reached = !own && RltnSetContains(placed, bound.Other);
          // A bound that waits for a table not yet placed adds nothing, as it could not be used at
          // this position.
          if (own || reached) rating.Strength += bound.Strength;
          rating.Reached = rating.Reached || reached;
        }
      }
      rating.Records = RecordCount(slots);
      // Only a strictly better rating replaces the best, so on a tie the earlier item stays.
      if (i == 0 || rating > bestRating) {
        best = i;
        bestRating = rating;
      }
    }
    RltnSetAdd(placed, SlotsOf(*Items[best]));
    ordered.push_back(Items[best]);
    // Erasing keeps the rest in FROM order, which the tie rule depends on.
    Items.erase(Items.begin() + static_cast<std::ptrdiff_t>(best));
  }
  return ordered;
}

int64_t TNvxQueryPlanner::RecordCount(const TNvxRltnSet& Slots) const {
  int64_t records = 0;
  for (const auto& [reference, slot] : leafSlots_) {
    if (!RltnSetContains(Slots, slot)) continue;
    // The sizes of a join's tables are added up; a slot without an accessor counts as empty.
    if (TNvxAccessor* accessor = context_.AccessorBySlot(slot)) records += accessor->Relation().GetRecordCount();
  }
  return records;
}

void TNvxQueryPlanner::AddReference(TNvxQueryExecutionPlan& Plan, TNvxSqlTableReference& Reference) {
  if (!Reference.IsJoin()) {
    Plan.AddRelation(leafSlots_.at(&Reference));
    return;
  }
  // Left, right, then the join that takes both, so nested joins keep their shape and sides.
  AddReference(Plan, *Reference.Left());
  AddReference(Plan, *Reference.Right());
  Plan.AddConditionJoin(PlanJoinKind(Reference.JoinKind()), Reference.JoinCondition());
}

// ---------------------------------------------------------------------------
// Ranges

void TNvxQueryPlanner::SetRanges(TNvxQueryExecutionPlan& Plan) {
  for (const TNvxRltnIdx slot : Plan.Slots()) {
    const auto found = bounds_.find(slot);
    if (found == bounds_.end()) continue;
    std::vector<TBound>& bounds = found->second;
    // A join bound holds only when its other table is read before this one.
    const int32_t position = Plan.NodeNumberOfSlot(slot);
    // Of the pair stored for a.x = b.y, the bound on the table read later survives. A source table
    // that is not in the plan has a negative number and its bound goes too.
    std::erase_if(bounds, [&](const TBound& B) {
      const int32_t other = B.Other == 0 ? -1 : Plan.NodeNumberOfSlot(B.Other);
      return B.Other != 0 && (other < 0 || other >= position);
    });
    // One bound per column: the strongest (the later one of equal strength).
    std::vector<TBound> merged;
    for (TBound& bound : bounds) {
      const auto same = std::find_if(merged.begin(), merged.end(), [&](const TBound& B) { return B.Column == bound.Column; });
      // The bounds are moved out of bounds_, so this pass can be made only once over what was
      // collected.
      if (same == merged.end()) merged.push_back(std::move(bound));
      else if (same->Strength <= bound.Strength) *same = std::move(bound);
    }
    // The order decides which columns SetRange takes for an index of its own.
    std::stable_sort(merged.begin(), merged.end(), [](const TBound& A, const TBound& B) { return A.Strength > B.Strength; });
    if (!merged.empty()) SetRange(Plan, slot, merged);
  }
}

void TNvxQueryPlanner::SetRange(TNvxQueryExecutionPlan& Plan, TNvxRltnIdx Slot, std::vector<TBound>& Bounds) {
  // The accessor is used unchecked: bounds are stored only for slots where one was found.
  TNvxRelation& relation = context_.AccessorBySlot(Slot)->Relation();
  const auto boundOf = [&](int32_t Column) -> TBound* {
    const auto found = std::find_if(Bounds.begin(), Bounds.end(), [&](const TBound& B) { return B.Column == Column; });
    return found == Bounds.end() ? nullptr : &*found;
  };
  // Weighted strengths of the leading parts with bounds; 0 for an index
  // that leaves out a join bound's column.
  const auto rate = [&](std::span<const uint8_t> Desc) {
    if (NvxIndexDescIsExpression(Desc)) return 0;
    int32_t rating = 0;
    int32_t weight = kFirstPartWeight;
    for (int32_t part = 1; part <= NvxIndexPartCount(Desc); ++part) {
      const TNvxIndexPart indexPart = NvxIndexDescPart(Desc, part);
      // The rating ends at the first descending or unbounded part; parts behind it add nothing.
      if ((indexPart.Column & kNvxIndexDescending) != 0) break;
      const TBound* bound = boundOf(indexPart.Column & kNvxIndexColumnMask);
      if (bound == nullptr) break;
      // An equality on the first part and >= on the second rate 100 * 4 + 50 * 2 = 500; the same
      // two in reverse order rate 100 * 2 + 50 * 4 = 400.
      rating += weight * bound->Strength;
      weight /= 2;
    }
    // An index that serves only a constant would read the same rows again for each row of the
    // other table. With status = 1 and id taken from a join, an index on status alone would rate
    // 400 but is set to 0.
    for (const TBound& bound : Bounds)
      if (bound.Other != 0 && !NvxIndexDescHasColumn(Desc, bound.Column)) return 0;
    return rating;
  };
  int32_t best = 0;
  int16_t chosen = -1;
  for (int16_t index = relation.FirstIndexSlot(); index <= relation.LastIndexSlot(); ++index) {
    if (index < 0 || !relation.EnsureIndexOpen(static_cast<uint8_t>(index), false)) continue;
    const TNvxIndexFile* file = relation.GetIndex(static_cast<uint8_t>(index));
    if (file == nullptr) continue;
    // On equal ratings the index in the lower slot is kept.
    if (const int32_t rating = rate(file->Description()); rating > best) {
      best = rating;
      chosen = index;
    }
  }
  if (chosen < 0) {
    // An index over the strongest bound columns, found or made for the query.
    std::string text;
    // Builds a key text such as {A},{B} from the strongest columns.
    for (size_t i = 0; i < Bounds.size() && i < kCandidateParts; ++i) {
      std::string name;
      relation.GetColumnName(Bounds[i].Column, name);
      text += (text.empty() ? "{" : ",{") + name + "}";
    }
    if (!MayCreateIndexes) return;
    TNvxIndexFieldList candidate{};
    TNvxCoder* coder = session_.Coder();
    // The candidate is rated as well: if the column of a join bound is only the third strongest,
    // it is not among the two parts, the rating is 0 and the table gets no range.
    if (coder == nullptr || coder->CompileIndexKey(text, Slot, candidate) < 0 || rate(candidate) < 1) return;
    chosen = relation.FindOrCreateIndex(candidate, false, true);
    if (chosen < 0) return;
  }
  const std::span<const uint8_t> desc = relation.GetIndex(static_cast<uint8_t>(chosen))->Description();
  const int32_t parts = NvxIndexPartCount(desc);
  // Two places per part, low then high; one left null is an open end. On an index over a and b, a
  // = 5 AND b >= 3 fills places 0 and 1 with 5 and place 2 with 3, and place 3 stays null.
  std::vector<std::unique_ptr<TNvxExpression>> ends(2 * static_cast<size_t>(parts));
  for (int32_t part = 1; part <= parts; ++part) {
    const TBound* bound = boundOf(NvxIndexDescColumn(desc, part));
    // Parts behind a gap keep both ends open, even where a later column has a bound.
    if (bound == nullptr) break;
    const size_t at = 2 * static_cast<size_t>(part - 1);
    if (bound->Low) {
      ends[at] = bound->Low->Clone();
      ends[at]->Bind({context_, 0});
    }
    if (bound->High) {
      ends[at + 1] = bound->High->Clone();
      ends[at + 1]->Bind({context_, 0});
    }
  }
  Plan.SetSlotRange(Slot, static_cast<uint8_t>(chosen), std::move(ends));
}
