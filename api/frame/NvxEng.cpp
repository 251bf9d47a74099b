#include "api/frame/NvxEng.h"

#include "access/accessor/NvxAccessor.h"
#include "access/session/NvxAliasRelation.h"
#include "access/session/NvxLocSess.h"
#include "api/frame/NvxEngBuffers.h"
#include "api/frame/NvxEngGuard.h"
#include "api/frame/NvxEngStatements.h"
#include "foundation/NvxCodePage.h"
#include "language/binding/NvxLanguage.h"
#include "language/binding/NvxLocSessLanguage.h"
#include "language/evaluator/NvxCoreSolverNative.h"
#include "sql/engine/NvxSqlEngineStart.h"
#include "storage/NvxSession.h"

namespace {

constexpr int16_t kNewestTableLevel = 5;
constexpr int16_t kEngineBuild = 7019;

} // namespace

int16_t NvxEngStart() {
  try {
    NvxStatementTable().Clear();
    (void)NvxStartLanguage();
    NvxStartNativeCalculations();
    NvxRegisterSessionLanguage();
    NvxRegisterRecordAccessor();
    NvxRegisterAliasRelation();
    NvxStartSqlEngine();
    return 0;
  } catch (...) {
    return NvxApiRaw(TNvxApiCode::EngineException);
  }
}

void NvxEngStop() {
  try {
    NvxStatementTable().Clear();
    NvxSessionList().Clear();
  } catch (...) {
    // Stopping goes on: what the sessions held is given back below.
  }
  try {
    NvxStopSqlEngine();
    NvxUnregisterLanguageCore();
    NvxStopNativeCalculations();
    NvxStopLanguage();
    NvxUnregisterAccessHooks();
  } catch (...) {
    // Nothing may escape into a C caller.
  }
}

int16_t NvxGetErrorText(int16_t Code, char* Buffer, int32_t Maximum) {
  try {
    NvxCopyToBuffer(NvxUtf8ToAnsi(NvxApiCodeText(Code)), Buffer, Maximum);
  } catch (...) {
    // A text that cannot be converted leaves the buffer as it was.
  }
  return 0;
}

int16_t NvxGetNewestTableLevel() { return kNewestTableLevel; }

int16_t NvxGetEngineBuild() { return kEngineBuild; }
