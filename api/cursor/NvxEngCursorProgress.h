#pragma once
// The caller's progress callback as the cursor and its bulk operations take it.

#include "access/cursor/NvxCursor.h"
#include "api/frame/NvxEng.h"

inline TNvxCursorProgress NvxCursorProgressOf(TNvxApiProgress Progress) {
  if (Progress == nullptr) return {};
  return [Progress](int32_t Done, int32_t Total) { return Progress(Done, Total); };
}
