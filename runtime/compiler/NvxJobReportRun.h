#pragma once
// One run of a compiled job through its sections, pages and groups.
//
// Sections run in this order: the code before the first section, a page
// start, the prolog, the data section (whose main loop asks for the page
// start HE deferred, letter pages and group checks through
// INvxJobReportPages), a first page when none was opened, the epilog, and
// the last page's end (its footer with FL).
//
// Pages: a page start opens the page when none is open (the host's
// BeginPage; the first one sets the page up with the footer's reserve),
// moves to the next column (RW) or the first, and prints the header unless
// HF 0 skipped it once. A page end prints the footer in footer mode at the
// page's foot and, once every column of the sheet is filled, ends the page
// through the host's EndPage (1 for the last, 0 for others, -1 after an
// abort, minus the error after one). A new page (the print-out's page-break
// handler) ends the page and starts the next, counting the page number.
//
// Groups: before every record of the main loop the group expression
// (G_Neu) is evaluated; when its value changes, the group footer (not
// before the first group) and the group section print and the group's
// aggregates are reset; G_alt receives the value before. With GP 1 the
// first record opens the first group; with GP 0 the group section prints
// behind its group, the last time after the data. After the data the group
// footer closes the last group with G_alt set to it; a grouped report
// without records has no group to close.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "foundation/NvxVariant.h"
#include "runtime/interpreter/NvxJobInterpreter.h"
#include "runtime/interpreter/NvxJobReportPages.h"
#include "runtime/jobcode/NvxJobSections.h"
#include "runtime/printline/NvxRecordFormula.h"

class TNvxCoreSolver;
class TNvxCoreVariables;
class TNvxDefVariable;
class TNvxKeptCode;
class TNvxLocalSession;
class TNvxPrintOut;
class TNvxSingleVariable;

class TNvxJobReportRun final : public INvxJobReportPages {
public:
  TNvxJobReportRun(TNvxJobMachine& Machine, const TNvxJobSections& Sections, std::span<const uint8_t> Code);
  ~TNvxJobReportRun() override;
  TNvxJobReportRun(const TNvxJobReportRun&) = delete;
  TNvxJobReportRun& operator=(const TNvxJobReportRun&) = delete;

  // Runs the job: 0, or minus the first error.
  int16_t Run();
  // The page-break handler: footer, page end, next page, header.
  void NewPage();

  void DeferredPageStart() override;
  void BeforeMainRecord() override;
  void AfterMainLoop() override;

private:
  bool Aborted() const noexcept;
  void RunSection(uint8_t Section);
  void StartPage();
  void EndPage(bool Final, bool WithFooter);
  void PageStart();
  void GroupCheck(bool Final);
  // The group value on the record's numbers, where its formula gives them
  // (groupNumbers_); false leaves it to RunGroupCode.
  bool ComputeGroupNumber(TNvxRecordFormula::TNumber& Number);
  // The group value as the group variable's code gives it; false on its error.
  bool RunGroupCode(TNvxVariant& Value);
  uint16_t GroupVariableNumber() const;
  // The group variable's formula, kept for the run so that no record copies
  // it or looks up its decoded form; nullptr when the variable is no formula.
  TNvxKeptCode* GroupFormula(TNvxCoreSolver& Solver, uint16_t Number);
  // G_alt, when the job declared it, := Value (not written again when it
  // holds that very value already); an rvalue's text is moved, not copied.
  template <typename TValue>
  void SetOldGroupValue(TValue&& Value);
  // G_alt's number: the one of the job's unit (its group variable's), else
  // the visible one; 0 when none.
  int32_t FindOldGroupVariable(TNvxCoreVariables& Store) const;
  // G_alt's single variable, looked up again only after the store's slots
  // changed; nullptr when the job declared none or it is no single variable.
  TNvxSingleVariable* OldGroupVariable();
  void ResetAggregates(int16_t Level);
  // The records that the current record's formulas share are forgotten
  // once code of the job (a section, a user aggregate's start) ran.
  void ForgetSharedRecords();
  int16_t ColumnCounter() const;
  void SetColumnCounter(int16_t Value);
  void SetPageNumber(int32_t Page);

  TNvxJobMachine& m_;
  TNvxPrintOut& printOut_;
  TNvxLocalSession& session_;
  const TNvxJobSections& sections_;
  std::span<const uint8_t> code_;
  TNvxJobInterpreter interpreter_;
  int16_t error_ = 0;
  bool letterMode_ = false;
  bool pageSetUp_ = false;
  bool makingPage_ = false;
  bool firstGroup_ = true;
  std::optional<TNvxVariant> lastGroup_;
  // G_alt's number in the variable store: -1 until looked up, 0 for none.
  int32_t oldGroupVariable_ = -1;
  TNvxCoreVariables* store_ = nullptr; // the session's variables, found at the first group value
  // Variables found in the store, valid while its slots stay as they were
  // (the store's slot generation): G_alt's single variable, the group formula.
  template <typename T>
  struct TFoundVariable {
    T* Variable = nullptr;
    uint16_t Number = 0;
    uint64_t Generation = UINT64_MAX;
  };
  TFoundVariable<TNvxSingleVariable> oldGroupSingle_;
  TFoundVariable<const TNvxDefVariable> groupVariable_;
  std::string groupDefinition_;
  // The definition generation of groupVariable_ that groupDefinition_ was
  // checked against; none after the variable was looked up anew.
  std::optional<uint64_t> groupDefinitionGeneration_;
  std::unique_ptr<TNvxKeptCode> groupFormula_;
  std::unique_ptr<TNvxRecordFormula> groupNumbers_; // the formula on the record's numbers, where it can be
};
