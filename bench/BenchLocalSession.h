#pragma once
// A local session of the process's session list over a directory database in
// a benchmark's folder, with one table created and opened in it. The caller
// starts and registers the language it needs first.

#include <cstdint>
#include <string>

#include "access/session/NvxLocSess.h"

namespace nvxbench {

class BenchLocalSession {
public:
  // Raises std::runtime_error naming the step that failed.
  BenchLocalSession(const std::string& Folder, const TNvxNewTable& Table);
  ~BenchLocalSession();
  BenchLocalSession(const BenchLocalSession&) = delete;
  BenchLocalSession& operator=(const BenchLocalSession&) = delete;

  TNvxLocalSession& Session() { return *session_; }
  int16_t Handle() const { return handle_; }
  TNvxRltnIdx TableSlot() const { return tableSlot_; }

private:
  TNvxLocalSession* session_ = nullptr;
  int16_t handle_ = 0;
  TNvxRltnIdx tableSlot_ = 0;
};

} // namespace nvxbench
