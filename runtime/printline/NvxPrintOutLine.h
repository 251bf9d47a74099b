#pragma once
// PrintLine: the output line interpreter of the print-out.
//
// A job's output line arrives as line code (language/lexicon/NvxLineCodeBytes.h):
// literal pieces and expressions compiled by the language core, with widths,
// fills, rules, line breaks and lists of linked records between them.
// PrintLine evaluates the expressions and table columns against the record
// context, formats their values (texts, numbers, memos, pictures), places them
// in fields, wraps long texts over several lines or across a page break, and
// prints the lists, all through the layout of the print-out
// (runtime/printout/NvxPrintOut.h).
//
// Item values by kind: a text is appended to the line buffer; a number is
// formatted with "," before its decimals (the item's, else the column's
// precision); a memo prints at once over as many lines as it needs (RTF memos
// through their visible text); a blob, or a quoted file name with a width,
// is drawn as a picture by host output. A null value prints as empty text.
//
// A multi-line cell (":" width ":" lines) that a page break cuts keeps its
// rest in the print-out's continuation record of its item; the job
// interpreter runs the line again on the next page, when only those rests
// print (resume mode).
//
// Errors come back as engine error numbers, the line stopping at the first:
// 79 too little room on the page, 9 a byte that is no item, 58 a table or
// column that is not there, 44 a value of a kind that cannot print, or the
// evaluator's error. The error is also reported through the session's
// compiler with its place in the line. An entry of a linked-record list that
// fails does not stop the list; its first error is kept (ListError) for the
// caller to report.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "runtime/printline/NvxKeptCodes.h"
#include "runtime/printline/NvxLineBuffers.h"
#include "runtime/printline/NvxPreparedLines.h"
#include "runtime/printline/NvxRecordFormula.h"

#include "storage/NvxServicesSlots.h"

class INvxSolverContext;
class TNvxKeptStatistics;
class TNvxCoreSolver;
class TNvxDbContext;
class TNvxPrintOut;

class TNvxPrintOutLine {
public:
  explicit TNvxPrintOutLine(TNvxPrintOut& PrintOut);
  ~TNvxPrintOutLine();
  TNvxPrintOutLine(const TNvxPrintOutLine&) = delete;
  TNvxPrintOutLine& operator=(const TNvxPrintOutLine&) = delete;

  // Runs one line in Context for the object ObjectHandle (0 none). With
  // ListMode the line's text is not printed but added to the session's sorter
  // as one entry of the list being collected. The evaluator may rewrite
  // LineCode (it keeps short-cut markers in conditions). Placed: the line
  // code's text at its place in a code that outlives the runs (LineCode a
  // copy of it), where the items' decoded forms are kept from run to run.
  int16_t PrintLine(std::string& LineCode, TNvxDbContext& Context, bool ListMode, int32_t ObjectHandle = 0,
                    std::string_view Placed = {});

  TNvxPrintOut& PrintOut() noexcept { return printOut_; }
  // The first error of an entry of a linked-record list since the last
  // ClearListError; such errors do not stop a line.
  int16_t ListError() const noexcept { return listError_; }
  void ClearListError() noexcept { listError_ = 0; }
  void KeepListError(int16_t Error) noexcept {
    if (listError_ == 0) listError_ = Error;
  }

  // The evaluator of the context's session and its view of the context (none
  // without the language core's evaluator), looked up once per context.
  TNvxCoreSolver* SolverOf(TNvxDbContext& Context);
  INvxSolverContext* SolverContextOf(TNvxDbContext& Context);

  // Takes the current records of Context into the statistics over Tables
  // (language/variables/NvxVarsStatistics.h), evaluated in Context, their
  // arguments kept from call to call: 0, minus an evaluation's error, or the
  // error of a sum that cannot add.
  int16_t AccumulateStatistics(TNvxDbContext& Context, const TNvxRltnSet& Tables);
  // The current records that the formulas of statistics share with the
  // caller's (a report's group value) until it takes them back (nullptr).
  TNvxRecordFormula::TRecords* SharedRecords() const noexcept { return sharedRecords_; }
  TNvxRecordFormula::TRecords* ShareRecords(TNvxRecordFormula::TRecords* Records) noexcept {
    return std::exchange(sharedRecords_, Records);
  }
  // The items of placed lines, kept by their place.
  TNvxKeptCodes& KeptItems() noexcept { return keptItems_; }
  // Placed lines, their items' codes and formats by position.
  TNvxPreparedLines& PreparedLines() noexcept { return preparedLines_; }
  // The text buffers that line runs borrow.
  TNvxLineBuffers& LineBuffers() noexcept { return lineBuffers_; }

private:
  void Remember(TNvxDbContext& Context);

  TNvxPrintOut& printOut_;
  int16_t listError_ = 0;
  TNvxDbContext* context_ = nullptr;
  TNvxCoreSolver* solver_ = nullptr;
  INvxSolverContext* solverContext_ = nullptr;
  std::unique_ptr<TNvxKeptStatistics> statistics_; // for solver_
  TNvxKeptCodes keptItems_;
  TNvxPreparedLines preparedLines_;
  TNvxLineBuffers lineBuffers_;
  TNvxRecordFormula::TRecords* sharedRecords_ = nullptr;
};
