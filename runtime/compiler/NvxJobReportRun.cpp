// A job's run through its sections, pages and groups.

#include "runtime/compiler/NvxJobReportRun.h"

#include <type_traits>
#include <utility>

#include "access/session/NvxLocSess.h"
#include "foundation/NvxString.h"
#include "language/evaluator/NvxCoreSolver.h"
#include "language/evaluator/NvxKeptCode.h"
#include "language/variables/NvxVars.h"
#include "runtime/printout/NvxPrintOut.h"
#include "runtime/printout/NvxPrintOutBlocks.h"
#include "runtime/printout/NvxPrintOutCallbacks.h"
#include "runtime/printline/NvxPrintOutLine.h"
#include "runtime/printline/NvxRecordFormula.h"
#include "storage/NvxServices.h"

namespace Section = NvxJobSection;

namespace {

// Offsets from TNvxVariables::kSystemVariableBase, not variable numbers by themselves:
// SetSystemNumber adds the base.
constexpr int32_t kPageNumberVariable = 5;
constexpr int32_t kLineNumberVariable = 4;

// The result of SetValue is dropped, so a variable that cannot be set does not stop the run.
void SetSystemNumber(TNvxServices& Services, int32_t Index, int64_t Value) {
  TNvxVariant number;
  number.SetInteger(Value);
  (void)Services.Variables().SetValue(static_cast<uint16_t>(TNvxVariables::kSystemVariableBase + Index), number);
}

// Both hold the same value of the same kind: a number, a time or a date bit
// for bit, a text unit for unit. Other kinds never count as the same.
bool SameValue(const TNvxVariant& A, const TNvxVariant& B) noexcept {
  if (A.Kind() != B.Kind()) return false;
  switch (A.Kind()) {
    case kNvxVarInteger:
    case kNvxVarReal:
    case kNvxVarTime:
    case kNvxVarDate: return A.V() == B.V();
    case kNvxVarTimeStamp: return A.W() == B.W() && A.V() == B.V();
    case kNvxVarString: return A.Text() == B.Text();
    // Answering false here is the cautious side: GroupCheck then leaves the decision to the
    // solver's comparison, and SetOldGroupValue writes the value again.
    default: return false;
  }
}

} // namespace

// Sections and Code are held by reference and as a span, not copied, so both must outlive the run.
TNvxJobReportRun::TNvxJobReportRun(TNvxJobMachine& Machine, const TNvxJobSections& Sections,
                                   std::span<const uint8_t> Code)
    : m_(Machine), printOut_(Machine.PrintOut), session_(Machine.Context.Session()), sections_(Sections),
      code_(Code), interpreter_(Machine) {}

// Defined here because the header only declares TNvxKeptCode, and the unique_ptr members need the
// complete type to delete what they hold.
TNvxJobReportRun::~TNvxJobReportRun() = default;

bool TNvxJobReportRun::Aborted() const noexcept { return session_.Aborted != 0; }

int16_t TNvxJobReportRun::Run() {
  TNvxPrintOut& p = printOut_;
  // The report set before is put back at the end, so a run started inside another hands the
  // machine back to the outer one.
  INvxJobReportPages* outerReport = std::exchange(m_.Report, this);
  p.RewindLineCounter(0);
  SetPageNumber(1);
  SetSystemNumber(p.Services(), kLineNumberVariable, 1);
  p.SetReportFlag(NvxReportByte::PageStarted, false);
  p.SaveRules(false);

  RunSection(Section::Body);
  // With HE the page is opened without a column or a header. HE stays set, so the page start is
  // still due and DeferredPageStart makes it up later.
  if (p.ReportFlag(NvxReportByte::HE)) {
    if (!p.ReportFlag(NvxReportByte::PageBegun)) StartPage();
  } else {
    PageStart();
  }
  p.LineState().FirstLine = true;
  RunSection(Section::Prolog);
  // Read only after the prolog has run. In letter mode PageStarted begins as true, and
  // BeforeMainRecord uses it up on the first record, which therefore stays on the page already
  // open.
  letterMode_ = !p.ReportFlag(NvxReportByte::Report);
  p.SetReportFlag(NvxReportByte::PageStarted, letterMode_);
  RunSection(Section::Data);
  if (!Aborted() && !p.ReportFlag(NvxReportByte::PageBegun)) StartPage(); // even an empty report has a page
  // Cleared before the epilog, so that records of a loop there do not each ask for a new page.
  letterMode_ = false;
  RunSection(Section::Epilog);
  p.RestoreRules();
  EndPage(true, p.ReportFlag(NvxReportByte::FL));
  p.ClearContinuations();
  m_.Report = outerReport;
  // error_ holds the positive number: a section that returned -12 left 12 here, and the caller
  // gets -12.
  return static_cast<int16_t>(-error_);
}

// Calls nest: a page break inside the data section runs the footer and the header through here.
// Font and styles are therefore kept in locals of each call and put back at its end, and the
// interrupted section goes on with its own.
void TNvxJobReportRun::RunSection(uint8_t Number) {
  const int32_t start = sections_[Number];
  // A start of 0 marks a section the job does not have. An earlier error is not tested here, so
  // later sections still run after one; only an abort holds them back.
  if (start == 0 || Aborted() || (m_.Flags.CheckUserAbort && session_.UserAborted())) return;
  TNvxPrintOut& p = printOut_;
  const TNvxStyles styles = p.SuspendStyles();
  const std::u16string font = p.CurrentFontAlias();
  TNvxVariant result;
  // A section counts no record into the aggregates.
  p.BeginRecordLines(TNvxRltnSet{});
  const int16_t ran = interpreter_.Execute(code_, start, result, sections_[Section::CodeEnd]);
  p.EndRecordLines();
  ForgetSharedRecords();
  // Only the first error is kept; those of later sections do not replace it.
  if (ran < 0 && error_ == 0) error_ = static_cast<int16_t>(-ran);
  if (!font.empty()) p.SelectFont(font, true);
  p.SetStyles(styles.Italic, styles.Bold);
}

void TNvxJobReportRun::StartPage() {
  TNvxPrintOut& p = printOut_;
  NvxPrintOutCallbacks().BeginPage();
  if (!pageSetUp_) {
    // The footer's lines are kept free at the foot of every page.
    p.SetupPage(0);
    // The reserve is read once, at the first page of the run; pageSetUp_ keeps later pages on the
    // same setup.
    const int16_t footerLines = NvxReportInt16(p.ReportBlock(), NvxReportByte::FooterReserve);
    // Multiplied in 32 bits and capped: 200 lines of height 200 make 40000, which is passed as
    // 32767 instead of wrapping to a negative int16_t.
    p.SetupPage(static_cast<int16_t>(std::min<int32_t>(int32_t{footerLines} * p.LineHeight(), INT16_MAX)));
    pageSetUp_ = true;
  }
  p.SetReportFlag(NvxReportByte::PageBegun, true);
  p.SetReportFlag(NvxReportByte::OutputEnabled, true);
  p.GotoLine(0);
}

void TNvxJobReportRun::EndPage(bool Final, bool WithFooter) {
  TNvxPrintOut& p = printOut_;
  if (WithFooter && !Aborted() && p.ReportFlag(NvxReportByte::PageBegun)) {
    p.EnterFooterMode();
    m_.Flags.SuppressNextLineEnd = false;
    RunSection(Section::Footer);
    p.LeaveFooterMode();
  }
  const uint8_t columns = p.PageSettings()[NvxPageSetting::RW];
  // PageBegun stays set on this way out, which tells NewPage that the sheet is still open. With RW
  // 2 the counter is 1 after the first column, so the sheet stays; after the second it is 2 and
  // the page ends. With RW 0 the counter stays 0 and every call passes.
  if (!Final && ColumnCounter() != columns) return; // more columns remain on the sheet
  if (!p.ReportFlag(NvxReportByte::PageBegun)) return;
  // An abort outranks an error, and an error outranks the final mark: with error_ 12 the host gets
  // -12 even for the last page.
  const int32_t code = Aborted() ? -1 : error_ != 0 ? -error_ : Final ? 1 : 0;
  const int32_t ended = NvxPrintOutCallbacks().EndPage(code);
  p.SetReportFlag(NvxReportByte::PageBegun, false);
  // A negative answer from the host becomes an abort, which every later RunSection, PageStart and
  // NewPage checks.
  if (ended < 0) session_.Aborted = 1;
}

void TNvxJobReportRun::PageStart() {
  TNvxPrintOut& p = printOut_;
  // With GC off nothing is touched, HE and HF included.
  if (Aborted() || !p.ReportFlag(NvxReportByte::GC)) return;
  if (!p.ReportFlag(NvxReportByte::PageBegun)) StartPage();
  const uint8_t columns = p.PageSettings()[NvxPageSetting::RW];
  if (ColumnCounter() != 0) p.NextColumn(columns);
  else p.FirstColumn();
  // Without columns the counter must stay 0, or it would no longer equal RW in EndPage and no page
  // but the last would end.
  if (columns != 0) SetColumnCounter(static_cast<int16_t>(ColumnCounter() + 1));
  if (p.ReportFlag(NvxReportByte::HF)) {
    m_.Flags.SuppressNextLineEnd = false;
    RunSection(Section::Header);
  }
  // The page start has now been made, so DeferredPageStart does nothing on later calls.
  p.SetReportFlag(NvxReportByte::HE, false);
  p.SetReportFlag(NvxReportByte::HF, true);
}

void TNvxJobReportRun::NewPage() {
  TNvxPrintOut& p = printOut_;
  if (Aborted() || !p.ReportFlag(NvxReportByte::PageBegun)) return;
  // RunSection can come back here when the footer or header overflows; without this guard each
  // such break would start another page inside the unfinished one.
  if (makingPage_) {
    // A page break asked for while the footer or header prints.
    p.RewindLineCounter(0);
    return;
  }
  makingPage_ = true;
  // Undoes the SaveRules made at the start of this page. Both branches below save again, so the
  // next page end finds saved rules to restore.
  p.RestoreRules();
  EndPage(false, true);
  // The form feed of a text file follows the page's footer.
  if (!p.ReportFlag(NvxReportByte::PageBegun)) p.WriteFormFeed();
  // Every column is used up, so PageStart begins again at the first one.
  if (ColumnCounter() == p.PageSettings()[NvxPageSetting::RW]) SetColumnCounter(0);
  if (Aborted()) {
    p.RewindLineCounter(0);
    p.SaveRules(false);
  } else {
    SetPageNumber(m_.Flags.PageNumber + 1);
    SetSystemNumber(p.Services(), kLineNumberVariable, 1);
    PageStart();
    // Level 0 belongs to the page when the job is ungrouped or PS is set. A grouped job without PS
    // uses level 0 for its groups (see GroupCheck), and those totals must survive a page break.
    if (NvxReportInt16(p.ReportBlock(), NvxReportByte::GroupVariable) == 0 || p.ReportFlag(NvxReportByte::PS))
      ResetAggregates(0);
    p.SaveRules(true);
  }
  makingPage_ = false;
}

void TNvxJobReportRun::DeferredPageStart() {
  if (printOut_.ReportFlag(NvxReportByte::HE)) PageStart();
}

void TNvxJobReportRun::BeforeMainRecord() {
  TNvxPrintOut& p = printOut_;
  if (letterMode_) {
    // A new page for every record but the first.
    if (p.ReportFlag(NvxReportByte::PageStarted)) p.SetReportFlag(NvxReportByte::PageStarted, false);
    else NewPage();
  }
  // Checked after the page break, so that a group section printed for this record lands on the
  // record's own page.
  GroupCheck(false);
}

void TNvxJobReportRun::AfterMainLoop() {
  const bool grouped = NvxReportInt16(printOut_.ReportBlock(), NvxReportByte::GroupVariable) != 0;
  // The footer closes the last group: none when no record opened one, and
  // G_alt names that group even when its only record followed another group.
  if (grouped && !lastGroup_.has_value()) return;
  if (grouped) SetOldGroupValue(*lastGroup_);
  // An ungrouped job gets here too; the GroupCheck below then returns at its test of the group
  // variable.
  RunSection(Section::GroupFooter);
  if (!printOut_.ReportFlag(NvxReportByte::GP)) GroupCheck(true);
}

// For integer group values 3, 3, 5 with GP 1, the first record prints the group section without a
// footer, the second leaves at the quick integer test, and the third sets G_alt to 3, then prints
// footer and group section. Final means the call after the data.
void TNvxJobReportRun::GroupCheck(bool Final) {
  TNvxPrintOut& p = printOut_;
  if (!p.ReportFlag(NvxReportByte::GC) || NvxReportInt16(p.ReportBlock(), NvxReportByte::GroupVariable) == 0) return;
  TNvxCoreSolver* solver = interpreter_.Solver();
  TNvxRecordFormula::TNumber number;
  const bool computed = ComputeGroupNumber(number);
  if (computed && !number.IsReal && !Final && solver != nullptr && lastGroup_.has_value() &&
      lastGroup_->Kind() == kNvxVarInteger && lastGroup_->Integer() == number.Integer) {
    // The group's next record: G_alt holds the group's value, nothing changed.
    SetOldGroupValue(*lastGroup_);
    return;
  }
  TNvxVariant value;
  if (computed) {
    number.Into(value);
  } else if (!RunGroupCode(value)) {
    // A group value that cannot be had ends grouping for the rest of the run: with the number at
    // 0, later calls return at the top.
    NvxSetReportInt16(p.ReportBlock(), NvxReportByte::GroupVariable, 0);
    return;
  }
  // GP decides only for the first value; once lastGroup_ is filled, the comparison below
  // overwrites it.
  bool changed = p.ReportFlag(NvxReportByte::GP);
  if (lastGroup_.has_value()) {
    // Within a group the value is mostly the very same one: compared in place, kept as it is.
    const bool same = SameValue(value, *lastGroup_);
    // A result of 2 counts as equal. Values that SameValue finds different may still compare equal
    // and stay in the group, yet lastGroup_ takes the newer one, so each record is compared with
    // the one before it, not with the group's first.
    changed = solver == nullptr || (!(same && value.Kind() == kNvxVarInteger) &&
                                    solver->CompareVariants(value, *lastGroup_, TNvxCollateFlags{}) != 2);
    if (same) {
      SetOldGroupValue(*lastGroup_);
    } else {
      // G_alt takes the value before and the group the new one, both moved.
      SetOldGroupValue(std::move(*lastGroup_));
      *lastGroup_ = std::move(value);
    }
  } else {
    lastGroup_ = std::move(value);
  }
  if (!changed && !Final) return;
  // On the final call AfterMainLoop has already printed the footer.
  if (!firstGroup_ && !Final) RunSection(Section::GroupFooter);
  RunSection(Section::Group);
  // Reset only after both sections have run, so that they can still print the totals of the group
  // just ended.
  ResetAggregates(p.ReportFlag(NvxReportByte::PS) ? 1 : 0);
  firstGroup_ = false;
}

// A nullptr has two meanings that SetOldGroupValue tells apart by oldGroupVariable_: 0 for no
// G_alt, a number for one that is not a single variable.
TNvxSingleVariable* TNvxJobReportRun::OldGroupVariable() {
  if (oldGroupVariable_ < 0) {
    auto* store = dynamic_cast<TNvxCoreVariables*>(&printOut_.Services().Variables());
    oldGroupVariable_ = store != nullptr ? FindOldGroupVariable(*store) : 0;
  }
  if (oldGroupVariable_ == 0) return nullptr;
  if (store_ == nullptr) store_ = TNvxCoreVariables::Of(printOut_.Services());
  if (store_ == nullptr) return nullptr;
  const auto number = static_cast<uint16_t>(oldGroupVariable_);
  // The pointer is used again only while the store's slot generation is unchanged. The initial
  // UINT64_MAX forces the first lookup, and a nullptr found is remembered as well.
  if (oldGroupSingle_.Generation != store_->SlotsGeneration() || oldGroupSingle_.Number != number) {
    TNvxVariable* variable = store_->GetVariable(number);
    oldGroupSingle_ = {variable != nullptr ? variable->AsSingle() : nullptr, number, store_->SlotsGeneration()};
  }
  return oldGroupSingle_.Variable;
}

// Searches from the top slot down, so the newest match in the unit wins. It stops at slot 1, as 0
// stands for none.
int32_t TNvxJobReportRun::FindOldGroupVariable(TNvxCoreVariables& Store) const {
  // The job's own G_alt lives in the unit of its group variable: in a program
  // of several grouped jobs the newest G_alt visible may be another job's.
  if (const TNvxVariable* group = Store.GetVariable(GroupVariableNumber()); group != nullptr)
    for (int32_t slot = Store.Top(); slot >= 1; --slot)
      if (const TNvxVariable* variable = Store.GetSlot(slot);
          variable != nullptr && variable->UnitNo == group->UnitNo && variable->Name == "G_alt")
        return slot;
  return Store.FindVariable("G_alt");
}

template <typename TValue>
void TNvxJobReportRun::SetOldGroupValue(TValue&& Value) {
  TNvxSingleVariable* single = OldGroupVariable();
  if (single == nullptr) {
    if (oldGroupVariable_ != 0)
      (void)printOut_.Services().Variables().SetValue(static_cast<uint16_t>(oldGroupVariable_), Value);
    return;
  }
  // Within a group G_alt holds the group's value from the record before.
  single->Refresh();
  if (single->Value() != nullptr && SameValue(*single->Value(), Value)) return;
  // An lvalue makes TValue a reference type and is copied, so lastGroup_ stays intact;
  // std::move(*lastGroup_) makes it a plain type and is moved from.
  if constexpr (std::is_const_v<std::remove_reference_t<TValue>> || std::is_lvalue_reference_v<TValue>)
    single->SetValue(Value);
  else
    single->MoveValue(std::move(Value));
}

bool TNvxJobReportRun::ComputeGroupNumber(TNvxRecordFormula::TNumber& Number) {
  TNvxCoreSolver* solver = interpreter_.Solver();
  if (solver == nullptr || interpreter_.SolverContext() == nullptr) return false;
  // Must come before the test of groupNumbers_, because GroupFormula is what creates it.
  TNvxKeptCode* formula = GroupFormula(*solver, GroupVariableNumber());
  if (formula == nullptr || groupNumbers_ == nullptr) return false;
  // The formula reads the job's records: it is evaluated in the job's context.
  INvxSolverContext* outer = solver->SwapEvalContext(interpreter_.SolverContext());
  const bool computed = groupNumbers_->Evaluate(*solver, Number, m_.Lines.SharedRecords());
  (void)solver->SwapEvalContext(outer);
  return computed;
}

bool TNvxJobReportRun::RunGroupCode(TNvxVariant& Value) {
  TNvxCoreSolver* solver = interpreter_.Solver();
  if (solver == nullptr || interpreter_.SolverContext() == nullptr) return false;
  const uint16_t number = GroupVariableNumber();
  // No return stands between the two swaps, so the outer context comes back even when the code
  // fails.
  INvxSolverContext* outer = solver->SwapEvalContext(interpreter_.SolverContext());
  int16_t level = 0;
  TNvxKeptCode* formula = GroupFormula(*solver, number);
  const int16_t error =
      formula != nullptr ? solver->ExecuteKept(*formula, TNvxCoreSolver::kModeRun, level, Value)
                         : printOut_.Services().Variables().GetValue(number, TNvxCoreSolver::kModeRun, level, Value);
  (void)solver->SwapEvalContext(outer);
  ForgetSharedRecords(); // the formula's code ran
  return error == 0;
}

// The block stores the number as int16_t; the cast recovers those above 32767, so a stored -25536
// is variable 40000.
uint16_t TNvxJobReportRun::GroupVariableNumber() const {
  return static_cast<uint16_t>(NvxReportInt16(printOut_.ReportBlock(), NvxReportByte::GroupVariable));
}

TNvxKeptCode* TNvxJobReportRun::GroupFormula(TNvxCoreSolver& Solver, uint16_t Number) {
  if (store_ == nullptr) store_ = TNvxCoreVariables::Of(printOut_.Services());
  // Kept code is used only when the store belongs to this very solver; otherwise RunGroupCode asks
  // the variables by number.
  if (store_ == nullptr || store_->Owner() != static_cast<TNvxSolver*>(&Solver)) return nullptr;
  if (groupVariable_.Generation != store_->SlotsGeneration() || groupVariable_.Number != Number) {
    const TNvxVariable* variable = store_->GetVariable(Number);
    groupVariable_ = {variable != nullptr ? variable->AsFormula() : nullptr, Number, store_->SlotsGeneration()};
    // Another variable's generations say nothing about the kept definition.
    groupDefinitionGeneration_.reset();
  }
  const TNvxDefVariable* formula = groupVariable_.Variable;
  if (formula == nullptr) return nullptr;
  // An equal generation spares comparing the definition's text for each record.
  if (groupFormula_ != nullptr && groupDefinitionGeneration_ == formula->DefinitionGeneration())
    return groupFormula_.get();
  // A formula defined anew during the run is kept anew.
  if (groupFormula_ == nullptr || groupDefinition_ != formula->Definition()) {
    groupDefinition_ = formula->Definition();
    groupFormula_ = std::make_unique<TNvxKeptCode>(groupDefinition_);
    groupNumbers_ = TNvxRecordFormula::Make(groupDefinition_, 1);
  }
  // Also noted when the text proved unchanged, so the next record takes the short way again.
  groupDefinitionGeneration_ = formula->DefinitionGeneration();
  return groupFormula_.get();
}

void TNvxJobReportRun::ResetAggregates(int16_t Level) {
  TNvxCoreSolver* solver = interpreter_.Solver();
  if (solver == nullptr) return;
  TNvxRltnSet all{};
  RltnSetFill(all);
  solver->ResetStatistics(Level, all, false);
  ForgetSharedRecords(); // user aggregates ran their start code
}

void TNvxJobReportRun::ForgetSharedRecords() {
  if (TNvxRecordFormula::TRecords* shared = m_.Lines.SharedRecords()) shared->Forget();
}

// The counter lives in the report block, not in this class, so a run begins with whatever value
// the block brings.
int16_t TNvxJobReportRun::ColumnCounter() const {
  return NvxReportInt16(printOut_.ReportBlock(), NvxReportByte::ColumnCounter);
}

void TNvxJobReportRun::SetColumnCounter(int16_t Value) {
  NvxSetReportInt16(printOut_.ReportBlock(), NvxReportByte::ColumnCounter, Value);
}

// Keeps both copies in step: NewPage counts on from the flag, while the system variable carries
// the number to the job's code.
void TNvxJobReportRun::SetPageNumber(int32_t Page) {
  m_.Flags.PageNumber = Page;
  SetSystemNumber(printOut_.Services(), kPageNumberVariable, Page);
}
