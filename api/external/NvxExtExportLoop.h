#pragma once
// The export loop: writes the records of a cursor that meet a condition into
// an external table whose columns are declared and which is not yet open.

#include <cstdint>
#include <string_view>

#include "api/external/NvxExtColumnMap.h"
#include "api/external/NvxExtTable.h"
#include "api/frame/NvxEng.h"

class TNvxCursor;

namespace nvx::external {

// The number of records written, or -204 with the reason recorded in the
// session. Every NvxProgressStep(total) visited records the callback hears
// (visited, total); an answer of 1 stops the export, which then ends the
// file properly with the records written so far, records engine error 114
// and answers their number. A failure drops the file (the target stays as
// it was). A RowLimit of 0 or more ends the export, as complete, once that
// many records are written.
int32_t NvxExportCursor(TNvxCursor& Cursor, TExternalTable& Table, const TNvxColumnList& Map,
                        std::string_view Condition, TNvxApiProgress Progress, int32_t RowLimit = -1);

} // namespace nvx::external
