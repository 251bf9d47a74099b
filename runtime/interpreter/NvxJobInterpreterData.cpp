// The data statements of report jobs (ops 16, 17, 20, 35) in a run of job
// code: their text stands in S; the work is the one translated procedure
// bodies share (NvxJobStatements.h).

#include "access/session/NvxLocSess.h"
#include "runtime/interpreter/NvxJobRun.h"
#include "runtime/interpreter/NvxJobStatements.h"

void TNvxJobRun::SetAccessPath() {
  std::string argument;
  if (const int16_t e = NvxSetJobAccessPath(m_.Context, s_, argument)) Fail(e, argument);
}

void TNvxJobRun::SetFilter() {
  std::string argument;
  if (const int16_t e = NvxSetJobFilter(m_.Context, s_, argument)) Fail(e, argument);
}

void TNvxJobRun::SetRelations() {
  std::string argument;
  if (const int16_t e = NvxSetJobRelations(session_, s_, argument)) Fail(e, argument);
}

void TNvxJobRun::SetSortIndex() {
  std::string argument;
  if (const int16_t e = NvxSetJobSortIndex(m_.Context, s_, argument)) Fail(e, argument);
}
