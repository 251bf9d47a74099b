#include "sql/engine/NvxSqlEngineStart.h"

#include "sql/plan/NvxSqlEnginePlan.h"
#include "storage/NvxSqlEngine.h"

void NvxStartSqlEngine() { NvxRegisterSqlEngine({nullptr, NvxCreateSqlEnginePlan}); }

void NvxStopSqlEngine() noexcept { NvxUnregisterSqlEngine(); }
