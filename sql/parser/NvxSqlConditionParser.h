#pragma once
// The parser behind the relation layer's seam (storage/NvxSqlEngine.h): a
// cursor's SQL filter reads its condition through it.

#include <memory>

#include "storage/NvxSqlEngine.h"

std::unique_ptr<INvxSqlParser> NvxCreateSqlConditionParser();
