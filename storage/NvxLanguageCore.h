#pragma once
// How the language core joins the engine.
//
// The engine holds the language's compiler, evaluator, variable store and
// registry of outside routines through the abstract classes TNvxCoder
// (storage/NvxCoder.h), TNvxSolver (storage/NvxSolver.h), TNvxVariables
// (storage/NvxVariables.h) and TExternalCalls (storage/NvxExternalCalls.h).
// The language core implements them and registers one factory for each here.
// Registration is explicit: the program calls NvxRegisterLanguageCore at
// start-up, before the first session is created, and tests register the
// language they test with. Creating a session's services without a registered
// language core raises ENvxLanguageCoreMissing.
//
// The registry is process-wide; register and unregister only while no session
// exists.

#include <cstdint>
#include <memory>

#include "platform/Exception.h"

class TExternalCalls;
class TNvxCoder;
class TNvxSolver;
class TNvxSorter;
class TNvxStack;
class TNvxVariables;

struct TNvxLanguageCore {
  // The compiler and the evaluator of a session, by its handle.
  std::unique_ptr<TNvxCoder> (*CreateCoder)(int16_t SessionHandle) = nullptr;
  std::unique_ptr<TNvxSolver> (*CreateSolver)(int16_t SessionHandle) = nullptr;
  // The variable store over the session's stack and sorter, which outlive it.
  std::unique_ptr<TNvxVariables> (*CreateVariables)(TNvxStack& Stack, TNvxSorter& Sorter) = nullptr;
  std::unique_ptr<TExternalCalls> (*CreateExternalCalls)() = nullptr;
};

// The language core's objects were asked for while none is registered.
class ENvxLanguageCoreMissing : public platform::Exception {
public:
  ENvxLanguageCoreMissing();
};

// Installs the factories; every one must be set (EhvPreconditionFailed otherwise).
void NvxRegisterLanguageCore(const TNvxLanguageCore& Core);
void NvxUnregisterLanguageCore() noexcept;
bool NvxLanguageCoreRegistered() noexcept;

// The objects of one session, made by the registered factories.
std::unique_ptr<TNvxCoder> NvxCreateCoder(int16_t SessionHandle);
std::unique_ptr<TNvxSolver> NvxCreateSolver(int16_t SessionHandle);
std::unique_ptr<TNvxVariables> NvxCreateVariables(TNvxStack& Stack, TNvxSorter& Sorter);
std::unique_ptr<TExternalCalls> NvxCreateExternalCalls();
