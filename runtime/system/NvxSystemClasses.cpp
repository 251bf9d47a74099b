/*
 * Adds two built-in classes to the class registry, takes them out again, and gives a solver one
 * global object of each. Registering and creating both look first, so a second call adds nothing.
 */
#include "runtime/system/NvxSystemClasses.h"

#include "runtime/system/NvxEasyComm.h"
#include "language/values/Nvx02Solver.h"
#include "runtime/system/NvxEasySystem.h"

void NvxStartSystemClasses() {
  if (ClassIdOfName(kNvxSystemClassName) == 0) RegisterEasyObjectClass(std::make_unique<TSystemEasyObjectClass>());
  if (ClassIdOfName(kNvxCommClassName) == 0) RegisterEasyObjectClass(std::make_unique<TCommEasyObjectClass>());
}

void NvxStopSystemClasses() {
  if (!NvxClassRegistryStarted()) return;
  UnregisterEasyObjectClass(kNvxSystemClassName);
  UnregisterEasyObjectClass(kNvxCommClassName);
}

void NvxCreateSystemObjects(TNvxSolverBase& Solver) {
  for (const std::string_view name : {kNvxSystemClassName, kNvxCommClassName}) {
    const uint16_t id = ClassIdOfName(name);
    // Id 0 means the name is not registered; that class is then skipped and no object is made.
    if (id != 0 && Solver.GlobalInstanceOf(id) == nullptr) (void)Solver.NewObject(id);
  }
}
