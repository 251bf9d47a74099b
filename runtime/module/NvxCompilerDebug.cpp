// TNvxCompiler: units by their file name: breakpoints, the run position, the
// units ExecMacro names and the unit a run names.

#include <filesystem>

#include "foundation/NvxErrors.h"
#include "foundation/NvxString.h"
#include "language/variables/NvxVars.h"
#include "runtime/module/NvxCompiler.h"

namespace {

std::string FileNameOf(std::string_view Path) { return std::filesystem::path(Path).filename().string(); }

} // namespace

int16_t TNvxCompiler::UnitToRun(std::string_view File) {
  if (const int16_t unit = Store().FindUnit(File)) return unit;
  // A program keeps the paths of the folder it was compiled in.
  return Store().FindUnitOfModule(FileNameOf(File));
}

bool TNvxCompiler::UseUnitByName(std::string_view FileName) {
  // The unit of that path, else the one unit of that file name: a name two
  // folders share means neither.
  const int16_t unit = UnitToRun(FileName);
  if (unit == 0) return false;
  Store().SaveUsedUnits();
  Store().AppendUsedUnit(unit);
  return true;
}

void TNvxCompiler::EndUseUnit() { Store().RestoreUsedUnits(); }

// A breakpoint's module is the unit a run of that file means: two modules
// of one name in different folders are told apart by their paths.
int16_t TNvxCompiler::AddBreakpoint(std::string_view ModuleFile, int32_t Line) {
  const int16_t unit = UnitToRun(ModuleFile);
  if (unit == 0) return static_cast<int16_t>(-Fail(NvxErr::ModuleNotFound, ModuleFile));
  debugger_.AddBreakpoint(unit, Line);
  return 0;
}

int16_t TNvxCompiler::RemoveBreakpoint(std::string_view ModuleFile, int32_t Line) {
  const int16_t unit = UnitToRun(ModuleFile);
  if (unit == 0) return static_cast<int16_t>(-Fail(NvxErr::ModuleNotFound, ModuleFile));
  debugger_.RemoveBreakpoint(unit, Line);
  return 0;
}

TNvxLineNoArray TNvxCompiler::GetBreakpointLines(std::string_view ModuleFile) {
  const int16_t unit = UnitToRun(ModuleFile);
  return unit != 0 ? debugger_.BreakpointLines(unit) : TNvxLineNoArray{};
}

std::string TNvxCompiler::CurrentModuleName() {
  const TNvxEasyUnit* unit = Store().GetUnit(runner_.Machine().Module);
  return unit != nullptr ? FileNameOf(unit->FileName) : std::string("<unknown module>");
}
