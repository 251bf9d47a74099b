// PrintLine: the line-level codes, the start and the end of a line.

#include "runtime/printline/NvxLineRun.h"

#include <utility>

#include "access/session/NvxLocSess.h"
#include "foundation/NvxCodePage.h"
#include "foundation/NvxErrors.h"
#include "foundation/NvxSort.h"
#include "foundation/NvxString.h"
#include "language/compiler/NvxParse.h"
#include "language/evaluator/NvxCoreSolver.h"
#include "language/lexicon/NvxLineCodeBytes.h"
#include "language/variables/NvxVars.h"
#include "runtime/printline/NvxKeptStatistics.h"
#include "runtime/printline/NvxPrintOutLine.h"
#include "runtime/printout/NvxPrintOutBlocks.h"
#include "storage/NvxServices.h"

// Prints one line from its line code. PrintLine makes a run for the call, and Run steps a 1-based
// position through the code until it ends or an error is set; without an error, Finish closes the
// line. Items gather text in the print-out's line buffer, and line-level codes emit, blank or drop
// that text and end lines. As one line can print from inside another, Run sets the caller's
// buffer, error, margins and kept y aside and puts them back at the end.
TNvxPrintOutLine::TNvxPrintOutLine(TNvxPrintOut& PrintOut) : printOut_(PrintOut) {}

TNvxPrintOutLine::~TNvxPrintOutLine() = default;

// The context's address is the whole test, so the session's solver must stay the same while one
// context is in use. A session without a core solver leaves both pointers null.
void TNvxPrintOutLine::Remember(TNvxDbContext& Context) {
  if (context_ == &Context) return;
  context_ = &Context;
  solver_ = dynamic_cast<TNvxCoreSolver*>(Context.Session().Solver());
  solverContext_ = solver_ != nullptr && solver_->Session() != nullptr ? solver_->Session()->ContextOf(&Context) : nullptr;
}

TNvxCoreSolver* TNvxPrintOutLine::SolverOf(TNvxDbContext& Context) {
  Remember(Context);
  return solver_;
}

INvxSolverContext* TNvxPrintOutLine::SolverContextOf(TNvxDbContext& Context) {
  Remember(Context);
  return solverContext_;
}

int16_t TNvxPrintOutLine::AccumulateStatistics(TNvxDbContext& Context, const TNvxRltnSet& Tables) {
  Remember(Context);
  TNvxCoreVariables* store = solver_ != nullptr ? solver_->Variables() : nullptr;
  if (store == nullptr) return 0;
  if (statistics_ == nullptr || &statistics_->Solver() != solver_)
    statistics_ = std::make_unique<TNvxKeptStatistics>(*solver_);
  // Counting runs in this context's evaluation context. The previous one goes back afterwards, and
  // the shared records are withdrawn, so both hold for this one count.
  INvxSolverContext* outer = solver_->SwapEvalContext(solverContext_);
  statistics_->ShareRecords(sharedRecords_);
  const int16_t word = ::AccumulateStatistics(*store, *solver_, Tables, statistics_.get());
  statistics_->ShareRecords(nullptr);
  (void)solver_->SwapEvalContext(outer);
  return word;
}

int16_t TNvxPrintOutLine::PrintLine(std::string& LineCode, TNvxDbContext& Context, bool ListMode,
                                    int32_t ObjectHandle, std::string_view Placed) {
  return TNvxLineRun(*this, LineCode, Context, ListMode, ObjectHandle, Placed).Run();
}

// A Placed text of another length than Code cannot match it, so it is dropped and no prepared line
// is used. placed_ must stay declared before prepared_, which is looked up from it.
TNvxLineRun::TNvxLineRun(TNvxPrintOutLine& Owner, std::string& Code, TNvxDbContext& Context, bool ListMode,
                         int32_t Object, std::string_view Placed)
    : owner_(Owner), p_(Owner.PrintOut()), code_(Code), context_(Context), solver_(Owner.SolverOf(Context)),
      solverContext_(Owner.SolverContextOf(Context)), listMode_(ListMode), object_(Object),
      placed_(Placed.size() == Code.size() ? Placed : std::string_view()),
      prepared_(placed_.empty() ? nullptr : Owner.PreparedLines().Of(placed_)), lineText_(Owner.LineBuffers()),
      emitted_(Owner.LineBuffers()) {}

int16_t TNvxLineRun::AccumulateAggregates() {
  if (solver_ == nullptr) return 0;
  const int16_t word = owner_.AccumulateStatistics(context_, p_.AggregateTables());
  if (word == 0) return 0;
  // The sign is dropped: a word of -12 and one of 12 both become line error 12.
  p_.SetLineError(static_cast<int16_t>(word < 0 ? -word : word));
  return p_.LineError();
}

int16_t TNvxLineRun::Run() {
  if (!p_.ReportFlag(NvxReportByte::OutputEnabled)) return 0;
  if (const int16_t room = p_.CheckPageRoom()) return room;
  if (p_.AggregatePending()) {
    // The record counts into the aggregates before its first line prints;
    // an aggregate that fails is the line's error, the line not printed.
    p_.ClearAggregatePending();
    // The pending flag is already down, so a count that fails here is not repeated by the next
    // line.
    if (const int16_t failed = AccumulateAggregates()) return failed;
  }
  TNvxLineState& state = p_.LineState();
  // The caller's buffer waits in a borrowed one while the line has the print-out's.
  TNvxLineBuffers::TLent callerBuffer(owner_.LineBuffers());
  std::swap(*callerBuffer, p_.LineBuffer());
  const int16_t callerError = p_.LineError();
  const int16_t callerMargin = p_.LeftMargin();
  const int16_t callerLineStart = std::exchange(state.LineStartMargin, callerMargin);
  const int16_t callerKeptY = state.KeptY;
  const bool callerHasKeptY = std::exchange(state.HasKeptY, false);
  p_.SetLineError(0);
  // The run takes the first-line flag over and lowers it in the shared state; unlike the values
  // saved above, it is not put back.
  firstLine_ = std::exchange(state.FirstLine, false);
  resume_ = p_.HasContinuations();

  while (!AtEnd() && !Failed()) Step();
  if (!Failed()) Finish();
  if (Failed()) {
    TNvxLocalSession& session = context_.Session();
    if (auto* coder = dynamic_cast<TNvxCoreCoder*>(session.Coder()); coder != nullptr && solver_ != nullptr)
      coder->ReportCodeError(error_, NvxWideToAnsi(solver_->ErrorText), false, code_, 1, pos_);
  }

  p_.SetLeftMarginDevice(callerMargin);
  std::swap(*callerBuffer, p_.LineBuffer());
  // The run's own error leaves through the return value; the print-out gets the caller's line
  // error back.
  p_.SetLineError(callerError);
  state.LineStartMargin = callerLineStart;
  state.KeptY = callerKeptY;
  state.HasKeptY = callerHasKeptY;
  return error_;
}

void TNvxLineRun::Fail(int16_t Error) {
  if (error_ == 0) error_ = Error;
  p_.SetLineError(error_);
}

void TNvxLineRun::Step() {
  namespace Line = NvxLineCode;
  switch (Peek()) {
  case Line::RepeatText:
    ++pos_;
    return RepeatSuppression();
  case Line::LineBreak:
    ++pos_;
    EmitBuffer();
    // The position is already behind the code, so a break that ends the line code counts as the
    // last line end, unless deferred ends still follow.
    return EndLine(AtEnd() && pendingLineEnds_ == 0);
  case Line::LineBreakOrPending:
    ++pos_;
    EmitBuffer();
    // The end of a blank line is only counted here. Finish prints it, so such rows move below the
    // rest of the line.
    if (blank_) {
      ++pendingLineEnds_;
      return;
    }
    return EndLine(AtEnd() && pendingLineEnds_ == 0);
  case Line::LineBreakIfPrinted:
    ++pos_;
    EmitBuffer();
    if (!blank_) EndLine(AtEnd() && pendingLineEnds_ == 0);
    return;
  case Line::ConditionalLineEnd:
    ++pos_;
    if (!blank_ && !firstLine_) EndLine(false);
    return;
  case Line::LineCondition:
    ++pos_;
    return LineCondition();
  default:
    return Item();
  }
}

void TNvxLineRun::EmitBuffer() {
  if (p_.LineBuffer().empty()) return;
  // The text leaves the buffer before it prints, as a page break on the way
  // prints other lines through the buffer; the two trade their storage.
  emitted_->clear();
  std::swap(*emitted_, p_.LineBuffer());
  *lineText_ += *emitted_;
  p_.OutputWrapped(*emitted_);
}

void TNvxLineRun::EndLine(bool Last) {
  p_.EndLine(Last);
  lineText_->clear();
  blank_ = true;
}

void TNvxLineRun::NoteBufferContent() {
  for (const char16_t ch : p_.LineBuffer())
    if (ch > 32) {
      blank_ = false;
      return;
    }
}

// Works on the whole buffer. With nothing remembered, "A" is stored and firstLine_ set, so a
// conditional line end does nothing; a following "B" clears firstLine_ and lets the line end; a
// second "B" becomes one space and marks the line blank.
void TNvxLineRun::RepeatSuppression() {
  std::u16string& buffer = p_.LineBuffer();
  std::u16string& remembered = p_.LineState().RememberedText;
  if (buffer != remembered) {
    firstLine_ = remembered.empty();
    remembered = buffer;
    return;
  }
  buffer.assign(static_cast<size_t>(NvxCountPrintableW(buffer)), u' ');
  blank_ = true;
}

// A list condition overrules what was printed so far: a result of 0 makes the line blank, any
// other makes it count as printed. Without one, blank_ stands as it is. A blank line loses its
// buffered text.
void TNvxLineRun::LineCondition() {
  if (Peek() == NvxLineCode::ListCondition) {
    TValue value;
    TNvxVariant result;
    uint16_t level = 0;
    if (solver_ == nullptr) return Fail(NvxErr::InvalidTableNameOrNumber);
    const int16_t error =
        solver_->ExecuteInContext(object_, code_, level, result, solverContext_, TNvxCoreSolver::kModeRun, pos_);
    if (error > 0) return Fail(error);
    blank_ = result.V() == 0;
  }
  if (blank_) p_.LineBuffer().clear();
}

void TNvxLineRun::Finish() {
  // In list mode the finished text, even an empty one, goes to the sorter instead of the page, so
  // kept y and deferred line ends play no part.
  if (listMode_) {
    TNvxSorter& sorter = context_.Session().Services().Sorter();
    sorter.AddWideString(p_.LineBuffer());
    p_.LineBuffer().clear();
    if (sorter.EofFlag()) Fail(NvxErr::OutOfMemory);
    return;
  }
  EmitBuffer();
  TNvxLineState& state = p_.LineState();
  if (state.HasKeptY) p_.SetPosition(p_.X(), state.KeptY);
  for (; pendingLineEnds_ > 0; --pendingLineEnds_) {
    p_.EndLine(true);
    p_.SetPosition(0, p_.Y());
  }
}
