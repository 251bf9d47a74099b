#pragma once
// Closes a temporary engine cursor when the scope ends (none for a handle of
// 0 or less, a cursor that failed to open).

#include <cstdint>

#include "api/cursor/NvxEngCursor.h"

namespace nvx::dataset {

class TNvxCursorCloser {
public:
  explicit TNvxCursorCloser(int16_t Cursor) noexcept : cursor_(Cursor) {}
  TNvxCursorCloser(const TNvxCursorCloser&) = delete;
  TNvxCursorCloser& operator=(const TNvxCursorCloser&) = delete;
  ~TNvxCursorCloser() {
    if (cursor_ > 0) (void)NvxCursorClose(cursor_);
  }

private:
  int16_t cursor_;
};

} // namespace nvx::dataset
