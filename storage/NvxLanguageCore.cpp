/*
 * Keeps one table of factory pointers and hands out what they make. Each creation function first
 * goes through Registered, which raises when the table is empty, and then through
 * MadeByLanguageCore, which refuses a null result.
 */
#include "storage/NvxLanguageCore.h"

#include "foundation/hvUtils.h"
#include "storage/NvxCoder.h"
#include "storage/NvxExternalCalls.h"
#include "storage/NvxSolver.h"
#include "storage/NvxVariables.h"

namespace {

TNvxLanguageCore registeredLanguageCore;

const TNvxLanguageCore& Registered() {
  // One pointer answers for all four: registration refuses a partly filled table, and
  // unregistering clears the whole of it.
  if (registeredLanguageCore.CreateCoder == nullptr) throw ENvxLanguageCoreMissing();
  return registeredLanguageCore;
}

// A factory that hands back nothing breaks the engine's promise that the objects exist.
template <class T>
std::unique_ptr<T> MadeByLanguageCore(std::unique_ptr<T> object) {
  hvPrecondition(object != nullptr, "the language core's factory made no object");
  return object;
}

} // namespace

ENvxLanguageCoreMissing::ENvxLanguageCoreMissing()
    : platform::Exception("The language core is not registered (NvxRegisterLanguageCore)") {}

void NvxRegisterLanguageCore(const TNvxLanguageCore& Core) {
  // Tested before the assignment, so a refused table leaves the earlier registration as it was.
  hvPrecondition(Core.CreateCoder != nullptr && Core.CreateSolver != nullptr && Core.CreateVariables != nullptr &&
                     Core.CreateExternalCalls != nullptr,
                 "NvxRegisterLanguageCore needs every factory");
  // The struct is copied, so the caller's may go; a second registration replaces the first.
  registeredLanguageCore = Core;
}

// Objects already made stay with their owners; only later creation calls raise.
void NvxUnregisterLanguageCore() noexcept { registeredLanguageCore = TNvxLanguageCore{}; }

bool NvxLanguageCoreRegistered() noexcept { return registeredLanguageCore.CreateCoder != nullptr; }

std::unique_ptr<TNvxCoder> NvxCreateCoder(int16_t SessionHandle) {
  return MadeByLanguageCore(Registered().CreateCoder(SessionHandle));
}

std::unique_ptr<TNvxSolver> NvxCreateSolver(int16_t SessionHandle) {
  return MadeByLanguageCore(Registered().CreateSolver(SessionHandle));
}

std::unique_ptr<TNvxVariables> NvxCreateVariables(TNvxStack& Stack, TNvxSorter& Sorter) {
  return MadeByLanguageCore(Registered().CreateVariables(Stack, Sorter));
}

std::unique_ptr<TExternalCalls> NvxCreateExternalCalls() { return MadeByLanguageCore(Registered().CreateExternalCalls()); }
