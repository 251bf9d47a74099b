/*
 * Compiles calculations and conditions from SQL text into trees and evaluates them against
 * records. Preparing drops the old tree, parses the text, makes sure the primary slot has an
 * accessor, binds the names and only then keeps the result. Evaluating with a record image notes
 * its slot in recordImageSlot_ for the time of the call, and the InContext methods pass it on to
 * the tree. Binding and evaluation both run inside a TTableText scope.
 */
#include "sql/calculation/NvxSqlCalculation.h"

#include "foundation/NvxCodePage.h"
#include "language/evaluator/NvxCoreSolver.h"
#include "sql/expression/NvxSqlErrors.h"
#include "sql/parser/NvxSqlStatementParser.h"
#include "storage/NvxServices.h"

namespace {

// Runs a table's stored text: the session's evaluator refuses side effects
// while it lives.
class TTableText {
public:
  // When the session's solver is not a TNvxCoreSolver there is nothing to restrict, and the object
  // holds no scope.
  explicit TTableText(TNvxLocalSession& Session)
      : solver_(TNvxCoreSolver::Of(Session.Solver())),
        scope_(solver_ != nullptr ? std::make_unique<TNvxCoreSolver::TTableTextScope>(*solver_) : nullptr) {}

private:
  // Must stay declared before scope_, whose initialiser reads it.
  TNvxCoreSolver* solver_;
  std::unique_ptr<TNvxCoreSolver::TTableTextScope> scope_;
};

// Clears the slot of a record image when its evaluation ends.
struct TRecordImageEnd {
  TNvxRltnIdx& Slot;
  // Runs on exceptions too, so a failed evaluation leaves no slot behind for a later one without a
  // record image.
  ~TRecordImageEnd() { Slot = 0; }
};

// A table being made has no accessor in the session's default context yet;
// its columns are read through one made for it there (the slot's closing
// removes it with the slot).
void EnsurePrimaryAccessor(TNvxDbContext& Context) {
  TNvxLocalSession& session = Context.Session();
  const TNvxRltnIdx slot = Context.PrimarySlot();
  // Does nothing without a primary slot, when an accessor is already there, or in a context other
  // than the session's default one.
  if (slot == 0 || Context.AccessorBySlot(slot) != nullptr || &Context != &session.DefaultContext()) return;
  if (TNvxAccessorPtr accessor = NvxCreatePositionedAccessor(session, slot, "SqlText"))
    Context.AddAccessor(std::move(accessor));
}

// A syntax error of a stored text becomes the engine error of its code.
template <class TParse>
auto Parse(TParse Production) {
  // The catch branch returns no value and relies on NvxRaiseSqlError to throw.
  try {
    return Production();
  } catch (const ESqlParser& e) {
    NvxRaiseSqlError(static_cast<int16_t>(e.Code()), NvxAnsiToWide(e.Text()));
  }
}

} // namespace

// ---------------------------------------------------------------------------
// Calculations

TNvxSqlCalculation::~TNvxSqlCalculation() = default;

void TNvxSqlCalculation::PrepareInContext(TNvxDbContext& Context) {
  // Dropped first and set again only at the end, so a text that fails to parse or bind leaves the
  // calculation uncompiled, not with its former expression.
  expression_.reset();
  TNvxLocalSession& session = Context.Session();
  auto expression = Parse([&] {
    TNvxSqlStatementParser parser;
    parser.Text = Text;
    return parser.ParseExpressionText(&session);
  });
  // Has to come before Bind, which resolves column names through the context's accessors.
  EnsurePrimaryAccessor(Context);
  const TTableText tableText(session);
  expression->Bind(TNvxSqlBinding{Context, NvxSqlBind::PartialCompare});
  Context.GetSlotSet(UsedRelations);
  expression_ = std::move(expression);
}

void TNvxSqlCalculation::Evaluate(TNvxRltnIdx Slot, const uint8_t* Record, TNvxVariant& Value) {
  // Slot 0 stands for no record image, so reads then go to the accessors of the context.
  recordImageSlot_ = Record != nullptr ? Slot : 0;
  const TRecordImageEnd end{recordImageSlot_};
  TNvxContextCalculation::Evaluate(Slot, Record, Value);
}

void TNvxSqlCalculation::EvaluateInContext(TNvxDbContext& Context, TNvxVariant& Value) {
  // The value is cleared before the check, so the caller holds no old result when the error is
  // raised.
  Value.Init();
  if (!expression_) NvxRaiseSqlError(NvxErr::FormulaNotSpecified, Text);
  const TTableText tableText(Context.Session());
  TNvxSqlReads reads;
  reads.RecordImageSlot = recordImageSlot_;
  expression_->Evaluate(Value, reads);
}

// ---------------------------------------------------------------------------
// Conditions

TNvxSqlCondition::TNvxSqlCondition(const TNvxSqlCondition& Source)
    : TNvxContextCondition(Source), condition_(Source.condition_ ? Source.condition_->Clone() : nullptr) {
  // Copied along with the compiled condition, so the copy counts as prepared for the same slot.
  // The record image slot is not taken over and starts at 0.
  PreparedSlot = Source.PreparedSlot;
}

TNvxSqlCondition::~TNvxSqlCondition() = default;

std::unique_ptr<TNvxCondition> TNvxSqlCondition::Clone() const { return std::make_unique<TNvxSqlCondition>(*this); }

void TNvxSqlCondition::PrepareInContext(TNvxDbContext& Context) {
  condition_.reset();
  TNvxLocalSession& session = Context.Session();
  auto condition = Parse([&] {
    TNvxSqlStatementParser parser;
    parser.Text = Text;
    return parser.ParseConditionText(&session);
  });
  condition->Simplify();
  EnsurePrimaryAccessor(Context);
  const TTableText tableText(session);
  condition->WalkNodes(TNvxSqlBinding{Context, 0});
  // Kept only after binding succeeded; an earlier exception leaves condition_ null, which
  // TestInContext reports as an error.
  condition_ = std::move(condition);
}

bool TNvxSqlCondition::TestRecord(TNvxRltnIdx Slot, const uint8_t* Record) {
  recordImageSlot_ = Record != nullptr ? Slot : 0;
  const TRecordImageEnd end{recordImageSlot_};
  return TNvxContextCondition::TestRecord(Slot, Record);
}

bool TNvxSqlCondition::TestInContext(TNvxDbContext& Context) {
  if (!condition_) NvxRaiseSqlError(NvxErr::InvalidSearchCondition, Text);
  const TTableText tableText(Context.Session());
  TNvxSqlReads reads;
  reads.RecordImageSlot = recordImageSlot_;
  // Only True passes; SQL's unknown result, as from a comparison with NULL, counts as not met.
  return condition_->Evaluate(reads) == TNvxTruth::True;
}

// ---------------------------------------------------------------------------
// Registration

std::unique_ptr<TNvxCalculation> NvxCreateSqlCalculation(TNvxServices& Services, std::u16string_view Text) {
  return std::make_unique<TNvxSqlCalculation>(Services, Text);
}

std::unique_ptr<TNvxCondition> NvxCreateSqlCondition(TNvxServices& Services, std::u16string_view Text) {
  return std::make_unique<TNvxSqlCondition>(Services, Text);
}

// Calculations and conditions have separate registries, so both factories can use the same kind
// number.
void NvxStartSqlCalculations() {
  constexpr bool kSafeForTableTexts = true;
  TNvxCalculation::RegisterKind(kNvxSqlKind, NvxCreateSqlCalculation, kSafeForTableTexts);
  TNvxCondition::RegisterKind(kNvxSqlKind, NvxCreateSqlCondition, kSafeForTableTexts);
}

void NvxStopSqlCalculations() noexcept {
  TNvxCalculation::UnregisterKind(kNvxSqlKind);
  TNvxCondition::UnregisterKind(kNvxSqlKind);
}
