#pragma once
// The import loop: reads the rows of an external table (not yet open) and
// appends, updates or deletes the cursor table's records by a batch mode.

#include <cstdint>
#include <string_view>

#include "api/external/NvxBatchMoveMode.h"
#include "api/external/NvxExtColumnMap.h"
#include "api/external/NvxExtTable.h"
#include "api/frame/NvxEng.h"

class TNvxCursor;

namespace nvx::external {

struct TNvxImportSettings {
  TNvxBatchMode Mode = TNvxBatchMode::tbmAppend;
  // RecordId columns imported as they are (the counter moves past them).
  bool KeepIds = false;
};

// The number of rows stored, -30 when the cursor's table cannot be changed,
// or -205 with the reason recorded in the session. Problems gets the rows
// that could not be stored (a damaged row, a refused post).
//
// The whole import is one transaction (or part of the caller's running
// one): a failure or a stop leaves the table as it was, so tbmCopy (which
// empties the table first) never loses it. tbmUpdate, tbmAppendUpdate and tbmDelete
// match rows by the key of the cursor's index and refuse a cursor in another
// order (engine error 36).
int32_t NvxImportIntoCursor(TNvxCursor& Cursor, TExternalTable& Table, const TNvxColumnList& Map,
                            std::string_view Condition, const TNvxImportSettings& Settings,
                            TNvxApiProgress Progress, int32_t& Problems);

} // namespace nvx::external
