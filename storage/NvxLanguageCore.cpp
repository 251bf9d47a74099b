#include "storage/NvxLanguageCore.h"

#include "foundation/hvUtils.h"
#include "storage/NvxCoder.h"
#include "storage/NvxExternalCalls.h"
#include "storage/NvxSolver.h"
#include "storage/NvxVariables.h"

namespace {

TNvxLanguageCore registered;

const TNvxLanguageCore& Registered() {
  if (registered.CreateCoder == nullptr) throw ENvxLanguageCoreMissing();
  return registered;
}

// A factory that hands back nothing breaks the engine's promise that the objects exist.
template <class T>
std::unique_ptr<T> Made(std::unique_ptr<T> object) {
  hvPrecondition(object != nullptr, "the language core's factory made no object");
  return object;
}

} // namespace

ENvxLanguageCoreMissing::ENvxLanguageCoreMissing()
    : platform::Exception("The language core is not registered (NvxRegisterLanguageCore)") {}

void NvxRegisterLanguageCore(const TNvxLanguageCore& Core) {
  hvPrecondition(Core.CreateCoder != nullptr && Core.CreateSolver != nullptr && Core.CreateVariables != nullptr &&
                     Core.CreateExternalCalls != nullptr,
                 "NvxRegisterLanguageCore needs every factory");
  registered = Core;
}

void NvxUnregisterLanguageCore() noexcept { registered = TNvxLanguageCore{}; }

bool NvxLanguageCoreRegistered() noexcept { return registered.CreateCoder != nullptr; }

std::unique_ptr<TNvxCoder> NvxCreateCoder(int16_t SessionHandle) {
  return Made(Registered().CreateCoder(SessionHandle));
}

std::unique_ptr<TNvxSolver> NvxCreateSolver(int16_t SessionHandle) {
  return Made(Registered().CreateSolver(SessionHandle));
}

std::unique_ptr<TNvxVariables> NvxCreateVariables(TNvxStack& Stack, TNvxSorter& Sorter) {
  return Made(Registered().CreateVariables(Stack, Sorter));
}

std::unique_ptr<TExternalCalls> NvxCreateExternalCalls() { return Made(Registered().CreateExternalCalls()); }
