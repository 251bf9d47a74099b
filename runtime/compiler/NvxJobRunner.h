#pragma once
// A job from its text to its output: the job's print-out, flags and
// code, compiled (runtime/compiler/NvxJobCompiler.h) and run
// (runtime/interpreter/NvxJobInterpreter.h) in a record context of the
// session's open tables, its output a text or HTML file or the host's pages.
// Its sections, pages and groups run through TNvxJobReportRun
// (runtime/compiler/NvxJobReportRun.h); pages start and end through the
// print-out's host callbacks.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/compiler/NvxJobCompiler.h"
#include "runtime/interpreter/NvxJobFlags.h"
#include "runtime/interpreter/NvxJobInterpreter.h"
#include "runtime/jobcode/NvxJobCode.h"
#include "runtime/printline/NvxPrintOutLine.h"
#include "runtime/printout/NvxPrintOut.h"

class TNvxDbContext;
class TNvxJobReportRun;
class TNvxLocalSession;

class TNvxJobRunner {
public:
  // PrimarySlot: the job's primary table (0: none).
  TNvxJobRunner(TNvxLocalSession& Session, TNvxRltnIdx PrimarySlot);
  ~TNvxJobRunner();
  TNvxJobRunner(const TNvxJobRunner&) = delete;
  TNvxJobRunner& operator=(const TNvxJobRunner&) = delete;

  // 0, or the compile error's number (Compiler().Error()).
  int16_t Compile(std::string_view Text, std::string_view FileName);
  // Runs the compiled job into FileName (UTF-8; Mode 4 HTML, else text) or,
  // without one, to the host: 0, or minus the error.
  int16_t Run(std::optional<std::string_view> FileName, uint8_t Mode);
  // Runs code of a loaded program: a unit's sections and report block.
  int16_t Run(std::optional<std::string_view> FileName, uint8_t Mode, const TNvxJobSections& Sections,
              const TNvxReportBlock& Report);

  TNvxJobCompiler& Compiler() noexcept { return compiler_; }
  TNvxJobCode& Code() noexcept { return code_; }
  TNvxPrintOut& PrintOut() noexcept { return printOut_; }
  TNvxJobFlags& Flags() noexcept { return flags_; }
  TNvxDbContext& Context() noexcept { return *context_; }
  TNvxJobMachine& Machine() noexcept { return machine_; }

private:
  void NewPage();

  TNvxLocalSession& session_;
  std::unique_ptr<TNvxDbContext> context_;
  TNvxPrintOut printOut_;
  TNvxPrintOutLine lines_;
  TNvxJobFlags flags_;
  TNvxJobCode code_;
  TNvxJobCompiler compiler_;
  TNvxJobMachine machine_;
  // The report block as the compile left it; every run starts from it.
  TNvxReportBlock compiledReport_;
  // Where the sections begin; code written by other means runs as one prolog.
  TNvxJobSections sections_{0, 0, 1};
  TNvxJobReportRun* report_ = nullptr; // the run in progress
};
