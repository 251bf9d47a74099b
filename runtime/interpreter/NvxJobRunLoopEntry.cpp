// A data loop run for a translated procedure body (NvxJobRun.h): the
// interpreter's own loop, its walk and its nested runs of the loop's body.

#include "storage/NvxServicesSlots.h" // before NvxJobRun.h, which names the sets of slots
#include "runtime/interpreter/NvxJobRun.h"

int16_t TNvxJobRun::RunDataLoopAt(int32_t Position, bool& C, std::string& ErrorArgument) {
  pos_ = Position;
  c_ = C; // a loop's condition leaves its last verdict in C
  DataLoop();
  C = c_;
  ErrorArgument = errorArgument_;
  return error_;
}
