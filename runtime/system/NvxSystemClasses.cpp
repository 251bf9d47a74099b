#include "runtime/system/NvxSystemClasses.h"

#include "runtime/system/NvxEasyComm.h"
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
