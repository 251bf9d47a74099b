/*
 * Holds the language core's single shared state from start to stop. The accessors return
 * references into it and require a start first; stopping or resetting ends those references. The
 * state is set before the member list is built, so the accessors already answer during that step.
 */
#include "language/NvxLanguage.h"

#include <memory>

#include "foundation/hvUtils.h"
#include "language/Nvx02Classes.h"

namespace {

// Members in start-up order; they are destroyed in reverse.
struct TLanguageState {
  TEasyObjectClasses Classes;
  TMemberAttributesList BuiltinMembers;
};

std::unique_ptr<TLanguageState> state;

TLanguageState& State() {
  hvPrecondition(state != nullptr, "the language core is not started (NvxStartLanguage)");
  return *state;
}

} // namespace

TEasyObjectClasses& EasyObjectClasses() { return State().Classes; }

const TMemberAttributesList& BuiltinMemberList() { return State().BuiltinMembers; }

int16_t NvxStartLanguage() {
  if (state != nullptr) return 0;
  state = std::make_unique<TLanguageState>();
  return BuildBuiltinMemberList(state->BuiltinMembers);
}

void NvxStopLanguage() noexcept { state.reset(); }

bool NvxLanguageStarted() noexcept { return state != nullptr; }

int16_t NvxResetLanguageForTests() {
  NvxStopLanguage();
  return NvxStartLanguage();
}
