// TNvxCompiler: loading and unloading program files.
//
// A load saves, in this order, the store's used units, variables, units and
// the outside routines on the session's stack (the used units first, since
// restoring the units empties them), and keeps the running code,
// debug flag and job flags in a typed record; an unload (or a failed load)
// gives them back in reverse order.

#include <utility>

#include "access/session/NvxLocSess.h"
#include "foundation/NvxErrors.h"
#include "foundation/NvxStack.h"
#include "language/external/NvxExtCalls.h"
#include "language/files/NvxEasyFile.h"
#include "language/variables/NvxVars.h"
#include "runtime/module/NvxCompiler.h"
#include "runtime/module/NvxNativeClasses.h"
#include "runtime/module/NvxProgramFile.h"
#include "storage/NvxServices.h"

int16_t TNvxCompiler::LoadProgram(std::string_view FileName) {
  if (FileName.empty()) return static_cast<int16_t>(-Fail(NvxErr::ErrorReadingFile, ""));
  TRamFile file;
  if (!RamFileLoad(file, FileName)) return static_cast<int16_t>(-Fail(NvxErr::ErrorReadingFile, FileName));
  const std::span<const uint8_t> bytes(file.Buffer.data(), static_cast<size_t>(file.Size));

  TNvxCoreVariables& store = Store();
  TNvxStack& stack = session_.Services().Stack();
  TLoadedProgram saved{std::move(Code()), debugInfo_, Flags(), std::string(FileName)};
  Code().Clear();
  store.SaveUsedUnits();
  store.SaveVariables();
  store.SaveUnits();
  Routines().SaveState(stack);

  TNvxProgramImage image;
  if (const int16_t error = NvxReadProgramFile(bytes, image, store, Routines(), Code())) {
    (void)Routines().RestoreState(stack, 0);
    store.RestoreUnits();
    store.RestoreVariables();
    store.RestoreUsedUnits();
    Code() = std::move(saved.Code);
    return static_cast<int16_t>(-Fail(error, FileName));
  }
  store.ClearUsedUnits();
  for (int16_t unit = 1; unit <= store.UnitCount(); ++unit) store.AppendUsedUnit(unit);
  NvxRegisterNativeClasses(store);
  debugInfo_ = image.DebugInfo;
  Flags() = TNvxJobFlags{};
  loaded_.push_back(std::move(saved));
  return 0;
}

void TNvxCompiler::UnloadProgram() {
  if (loaded_.empty()) return;
  TNvxCoreVariables& store = Store();
  TNvxStack& stack = session_.Services().Stack();
  TLoadedProgram saved = std::move(loaded_.back());
  loaded_.pop_back();
  store.Reset();
  (void)Routines().RestoreState(stack, 0);
  store.RestoreUnits();
  store.RestoreVariables();
  store.RestoreUsedUnits();
  Code() = std::move(saved.Code);
  debugInfo_ = saved.DebugInfo;
  Flags() = saved.Flags;
  session_.HaltFlag = 0;
  session_.Aborted = 0;
  // The text files a program opened go with the last program.
  if (loaded_.empty()) EasyFileCloseAll();
}
