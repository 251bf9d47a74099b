// TNvxCompiler: construction, the host callbacks, compiling units, modules
// and programs, and ExecText.

#include "runtime/module/NvxCompiler.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "access/session/NvxLocSess.h"
#include "foundation/NvxCodePage.h"
#include "foundation/NvxErrors.h"
#include "foundation/NvxStack.h"
#include "foundation/NvxString.h"
#include "language/compiler/NvxParse.h"
#include "language/evaluator/NvxCoreSolver.h"
#include "language/external/NvxExtCalls.h"
#include "language/values/NvxScopedValue.h"
#include "language/variables/NvxVars.h"
#include "runtime/interpreter/NvxJobInterpreter.h"
#include "runtime/interpreter/NvxIntegerProcedure.h"
#include "runtime/interpreter/NvxProcedureBody.h"
#include "runtime/interpreter/NvxProcedureBodyRun.h"
#include "runtime/jobcode/NvxJobSections.h"
#include "runtime/module/NvxNativeClasses.h"
#include "runtime/interpreter/NvxActionsScope.h"
#include "runtime/module/NvxProgramFile.h"
#include "storage/NvxServices.h"

namespace fs = std::filesystem;

namespace {

bool HasExtension(const fs::path& Path, std::string_view Extension) {
  return NvxCompareShort(Path.extension().string(), Extension) == 0;
}

bool IsJobFile(const fs::path& Path) { return HasExtension(Path, ".job") || HasExtension(Path, ".txt"); }

// A file's lines; false when it cannot be read.
bool LoadLines(const fs::path& Path, TTextLines& Lines) {
  // Only a job whose extension is exactly ".TXT" has its text converted.
  const uint8_t conversion = Path.extension() == ".TXT" ? 1 : 0;
  return LoadTextLines(Path.string(), Lines, conversion, 256) == 0;
}

// The entries of a CompileProgram list separated by ",", in their places
// (empty ones kept): double quotes dropped, blanks around trimmed.
std::vector<std::string> ListEntries(std::string_view List) {
  std::vector<std::string> entries;
  for (std::string_view rest = List; !rest.empty();) {
    const size_t comma = rest.find(',');
    std::string& entry = entries.emplace_back(rest.substr(0, comma));
    rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
    std::erase(entry, '"');
    NvxTrimLeadingShort(entry, ' ');
    NvxTrimTrailingShort(entry, ' ');
  }
  return entries;
}

} // namespace

TNvxCompiler::TNvxCompiler(TNvxLocalSession& Session, TNvxRltnIdx PrimarySlot)
    : session_(Session), runner_(Session, PrimarySlot) {
  runner_.Machine().AtPosition = [this] { AtPosition(); };
}

TNvxCompiler::~TNvxCompiler() {
  if (!installed_) return;
  if (TNvxCoreSolver* solver = TNvxCoreSolver::Of(session_.Solver())) solver->SetHost(nullptr);
  if (TNvxCoreCoder* coder = TNvxCoreCoder::Of(session_.Coder())) coder->SetCallbacks(nullptr);
}

void TNvxCompiler::InstallCallbacks() {
  if (TNvxCoreSolver* solver = TNvxCoreSolver::Of(session_.Solver())) solver->SetHost(this);
  if (TNvxCoreCoder* coder = TNvxCoreCoder::Of(session_.Coder())) coder->SetCallbacks(this);
  installed_ = true;
}

TNvxCoreVariables& TNvxCompiler::Store() { return *TNvxCoreVariables::Of(session_.Services()); }

TNvxCoreExternalCalls& TNvxCompiler::Routines() { return *TNvxCoreExternalCalls::Of(session_.Services()); }

int16_t TNvxCompiler::Fail(int16_t Number, std::string_view Argument) {
  session_.Services().SetError(Number, Argument);
  return Number;
}

std::unique_ptr<TNvxJobCompiler> TNvxCompiler::MakeJobCompiler(bool ModuleMode) {
  auto compiler = std::make_unique<TNvxJobCompiler>(session_, PrintOut(), Flags(), Code());
  compiler->SearchFolders = SearchFolders;
  compiler->PrimarySlot = runner_.Context().PrimarySlot();
  compiler->ModuleMode = ModuleMode;
  compiler->DebugInfo = debugInfo_;
  compiler->UseModule = [this](std::string_view Path, std::string_view FromFile) {
    return UseModule(Path, FromFile, true);
  };
  return compiler;
}

void TNvxCompiler::ResetProgram() {
  NvxUnregisterNativeClasses();
  Routines().Clear();
  Store().Reset();
  Store().ClearUnits();
  Code().Clear();
  session_.HaltFlag = 0;
  session_.Aborted = 0;
}

void TNvxCompiler::ResetAll() {
  ResetProgram();
  ResetUnitLayout();
  debugger_.Reset();
  firstError_ = TNvxJobCompileError{};
  session_.Services().ClearError();
}

void TNvxCompiler::ResetUnitLayout() {
  Flags() = TNvxJobFlags{};
  PrintOut().ResetLayout();
}

// ---------------------------------------------------------------------------
// Job starts: section 1 of a unit's section start table

void TNvxCompiler::MarkJobStart(std::string_view UnitFile, int32_t Start) {
  TNvxEasyUnit* unit = Store().GetUnit(Store().FindUnit(UnitFile));
  if (unit == nullptr) return;
  TNvxJobSections sections = NvxDecodeJobSections(unit->Settings);
  if (std::any_of(sections.begin(), sections.end(), [](int32_t start) { return start != 0; })) return;
  sections[NvxJobSection::Prolog] = Start;
  unit->Settings = NvxEncodeJobSections(sections);
}

int16_t TNvxCompiler::EmitRunUnit(int16_t Unit) {
  const int16_t e = Code().Op(NvxJobOp::RunUnit);
  return e != 0 ? e : Code().Int16(Unit);
}

bool TNvxCompiler::HasCodeRange(const TNvxEasyUnit& Unit) {
  const TNvxJobSections sections = NvxDecodeJobSections(Unit.Settings);
  const int32_t start = NvxUnitCodeStart(sections);
  return start > 0 && sections[NvxJobSection::CodeEnd] > start;
}

void TNvxCompiler::MarkCodeEnd(std::string_view UnitFile, int32_t End) {
  TNvxEasyUnit* unit = Store().GetUnit(Store().FindUnit(UnitFile));
  if (unit == nullptr) return;
  TNvxJobSections sections = NvxDecodeJobSections(unit->Settings);
  sections[NvxJobSection::CodeEnd] = End;
  unit->Settings = NvxEncodeJobSections(sections);
}

// ---------------------------------------------------------------------------
// Compiling

int16_t TNvxCompiler::CompileFile(std::string_view FileName, TNvxRltnIdx Slot) {
  const fs::path source = fs::path(FileName).lexically_normal();
  TTextLines lines;
  if (!LoadLines(source, lines)) return Fail(NvxErr::FileNotFoundOrAccessDenied, source.string());
  const bool isJob = IsJobFile(source);
  fs::path program = source;
  program.replace_extension(isJob ? ".dbj" : ".prg");
  const TNvxRltnIdx primary = runner_.Context().PrimarySlot();
  if (Slot != 0) runner_.Context().SetPrimarySlot(Slot);
  const int16_t result = CompileDirect(lines, source.string(), isJob, program.string());
  runner_.Context().SetPrimarySlot(primary);
  return result;
}

int16_t TNvxCompiler::CompileDirect(const TTextLines& Lines, std::string_view Name, bool IsJob,
                                    std::string_view ProgramFile) {
  ResetAll();
  const std::unique_ptr<TNvxJobCompiler> compiler = MakeJobCompiler(!IsJob);
  if (const int16_t failed = compiler->CompileLines(Lines, Name)) {
    firstError_ = compiler->Error();
    return failed;
  }
  MarkJobStart(Name, 1);
  return ProgramFile.empty() ? 0 : SaveProgram(ProgramFile);
}

int16_t TNvxCompiler::CompileProgram(std::string_view ModuleList, bool DebugInfo, std::string_view ProgramFile,
                                     std::string_view TableList) {
  ResetAll();
  debugInfo_ = DebugInfo;
  const std::vector<std::string> modules = ListEntries(ModuleList);
  const std::vector<std::string> tables = ListEntries(TableList);
  programTables_.clear();
  for (size_t i = 0; i < modules.size() && i < tables.size(); ++i)
    if (!modules[i].empty() && !tables[i].empty()) programTables_.emplace_back(ProgramUnitFile(modules[i]), tables[i]);
  const TNvxScopeExit forgetTables([this] { programTables_.clear(); });
  for (const std::string& name : modules) {
    if (name.empty()) continue;
    // Each unit of the list compiles as if alone: no settings or fonts of the one before.
    ResetUnitLayout();
    TNvxJobCompileError error = UseModule(name, "", false);
    if (error.Number != 0) {
      firstError_ = std::move(error);
      ResetProgram();
      return kNvxProgramNotCompiled;
    }
  }
  if (Code().Op(NvxJobOp::Stop) != 0) return static_cast<int16_t>(-Fail(NvxErr::OutOfMemory, ""));
  return SaveProgram(ProgramFile) != 0 ? kNvxProgramNotWritten : int16_t{0};
}

TNvxJobCompileError TNvxCompiler::UseModule(std::string_view Path, std::string_view FromFile, bool Nested) {
  if (useDepth_ >= kNvxMaxModuleNesting) return {NvxErr::OutOfMemory, std::string(Path), {}};
  fs::path path(Path);
  if (!path.has_extension()) path += ".mod";
  fs::path file = (path.is_absolute() || FromFile.empty() ? path : fs::path(FromFile).parent_path() / path)
                      .lexically_normal();
  TTextLines lines;
  const int16_t known = Store().FindUnit(file.string());
  if (known == 0) {
    bool found = LoadLines(file, lines);
    for (size_t i = 0; !found && i < SearchFolders.size(); ++i) {
      const fs::path candidate = (fs::path(SearchFolders[i]) / path).lexically_normal();
      if ((found = LoadLines(candidate, lines))) file = candidate;
    }
    if (!found) return {NvxErr::FileNotFoundOrAccessDenied, file.string(), {}};
  }
  const int16_t unit = known != 0 ? known : Store().FindUnit(file.string());
  if (const TNvxEasyUnit* compiled = Store().GetUnit(unit)) {
    // A unit still compiling uses itself through the modules it uses.
    if (compiled->State == kUnitCompiling) return {NvxErr::ModuleUsesItself, "", {}};
    if (Store().IsUsedUnit(unit)) return {};
    Store().AppendUsedUnit(unit);
    // A module compiled before (in the program's list, or inside another
    // unit) runs its start code here, as it does where it was compiled: a
    // run of every unit that uses it finds its variables set up.
    if (Nested && !inTextRun_ && compiled->Kind != kUnitJob && HasCodeRange(*compiled))
      if (const int16_t e = EmitRunUnit(unit); e != 0) return {e, "", {}};
    return {};
  }
  // A unit the program's list gives an open table compiles with that table
  // as its primary table; any other with the using unit's (a table that is
  // not open, as a family's that failed to open, compiles it as before).
  const TNvxRltnIdx outerSlot = runner_.Context().PrimarySlot();
  if (const std::string* table = ProgramTableOf(file.string()))
    if (const TNvxRltnIdx slot = session_.SlotByName(*table); slot != 0) runner_.Context().SetPrimarySlot(slot);
  // The using unit's flags, report block and page settings stay its own.
  const TNvxJobFlags outerFlags = Flags();
  const TNvxReportBlock outerReport = PrintOut().ReportBlock();
  const TNvxUnitBlock outerPage = PrintOut().PageSettings();
  const std::unique_ptr<TNvxJobCompiler> compiler = MakeJobCompiler(!IsJobFile(file));
  // A module's code begins with op 39 of minus its unit (the number known
  // once it compiled): a run that passes it has started the unit, so that an
  // op 39 of a unit using it later in the run passes it over.
  const bool marked = !IsJobFile(file) && !inTextRun_;
  const int32_t marker = Code().WritePosition() + 1;
  if (marked)
    if (const int16_t e = EmitRunUnit(0); e != 0) return {e, "", {}};
  const int32_t start = Code().WritePosition();
  ++useDepth_;
  const int16_t failed = compiler->CompileLines(lines, file.string());
  --useDepth_;
  runner_.Context().SetPrimarySlot(outerSlot);
  Flags() = outerFlags;
  PrintOut().ReportBlock() = outerReport;
  PrintOut().PageSettings() = outerPage;
  if (failed != 0) return compiler->Error();
  const int16_t compiledUnit = Store().FindUnit(file.string());
  if (marked) {
    const auto word = static_cast<uint16_t>(-compiledUnit);
    const uint8_t operand[2] = {static_cast<uint8_t>(word & 0xFF), static_cast<uint8_t>(word >> 8)};
    Code().Overwrite(marker, operand);
  }
  (void)NvxRegisterNativeClass(Store(), compiledUnit);
  // A module's closing op 2 goes: the code of what follows runs on. A job of
  // the program keeps its own: a run of it ends with it; a used job's goes.
  if (!IsJobFile(file) || Nested) Code().TruncateAt(Code().WritePosition() - 1);
  MarkJobStart(file.string(), start);
  // A used unit lies inside the code of the unit that uses it, a module of
  // the program's list before the next unit's code: a run of it alone ends
  // where its own code ends.
  if (!IsJobFile(file) || Nested) MarkCodeEnd(file.string(), Code().WritePosition());
  return {};
}

std::string TNvxCompiler::ProgramUnitFile(std::string_view Name) const {
  fs::path path(Name);
  if (!path.has_extension()) path += ".mod";
  const fs::path file = path.lexically_normal();
  std::error_code error;
  if (fs::is_regular_file(file, error)) return file.string();
  for (const std::string& folder : SearchFolders)
    if (const fs::path candidate = (fs::path(folder) / path).lexically_normal(); fs::is_regular_file(candidate, error))
      return candidate.string();
  return file.string();
}

const std::string* TNvxCompiler::ProgramTableOf(std::string_view UnitFile) const {
  for (const auto& [file, table] : programTables_)
    if (NvxCompareShort(file, UnitFile) == 0) return &table;
  return nullptr;
}

int16_t TNvxCompiler::SaveProgram(std::string_view FileName) {
  if (const int16_t e = NvxWriteProgramFile(FileName, {debugInfo_}, Store(), Routines(), Code().Bytes()))
    return Fail(e == kRamFileTooLarge ? int16_t{NvxErr::OutOfMemory} : e, FileName);
  return 0;
}

int32_t TNvxCompiler::OnCompileModule(std::string_view FileName) {
  // The temporary compiler resets the store; the running program's state is
  // kept as LoadProgram keeps it.
  TNvxStack& stack = session_.Services().Stack();
  Store().SaveUsedUnits();
  Store().SaveVariables();
  Store().SaveUnits();
  Routines().SaveState(stack);
  int16_t result = 0;
  {
    TNvxCompiler temporary(session_, 0);
    temporary.SearchFolders = SearchFolders;
    result = temporary.CompileFile(FileName, 0);
  }
  (void)Routines().RestoreState(stack, 0);
  Store().RestoreUnits();
  Store().RestoreVariables();
  Store().RestoreUsedUnits();
  return -result;
}

// ---------------------------------------------------------------------------
// ExecText

int16_t TNvxCompiler::ExecText(const TTextLines& Lines) {
  TNvxCoreVariables& store = Store();
  TNvxJobCode outerCode = std::move(Code());
  Code().Clear();
  const TNvxJobFlags outerFlags = Flags();
  const TNvxUnitBlock outerPage = PrintOut().PageSettings();
  const bool outerDebug = std::exchange(debugInfo_, false);
  const int16_t units = store.UnitCount();
  const int32_t procedures = store.ProcedureCount();
  const int16_t unit = store.CurrentUnitNumber();
  // The text's own variables live in a scope of their own.
  const uint16_t pending = store.BeginLocals(unit);
  const uint16_t frame = store.EndLocals();

  const std::unique_ptr<TNvxJobCompiler> compiler = MakeJobCompiler(true);
  // The text's code is a buffer of its own: the units it uses run no start
  // code from there (their code lies in the program's buffer).
  int16_t result = 0;
  {
    const TNvxScopedValue<bool> text(inTextRun_, true);
    result = compiler->CompileLines(Lines, "ExecText");
  }
  if (result != 0) firstError_ = compiler->Error();
  if (result == 0) {
    TNvxVariant value;
    const TNvxActionsScope actions(session_.Solver());
    result = static_cast<int16_t>(-TNvxJobInterpreter(runner_.Machine()).Execute(Code().Bytes(), 1, value));
  }

  store.RestoreScope(unit, pending, frame);
  store.TruncateTables(units, procedures);
  Code() = std::move(outerCode);
  Flags() = outerFlags;
  PrintOut().PageSettings() = outerPage;
  debugInfo_ = outerDebug;
  return result;
}
