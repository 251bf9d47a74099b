/*
 * Message texts for the batch move, kept as format strings whose "%s" places the caller fills in
 * the order they stand. The inline constants give the program a single definition of each, however
 * many sources include them. Arguments must be UTF-8 like the texts, so a table name in the ANSI
 * code page is converted first, as ReplaceTarget does.
 */
#pragma once
// The texts the batch move raises with (UTF-8).

namespace nvx::external::msg {

inline constexpr const char* kNoNvxDataSet = "No Norvex data set defined for batch move %s.";
inline constexpr const char* kNoDatabase = "Norvex data set %s must be open or have database set.";
inline constexpr const char* kNoFileOrDataSet = "%s: Either FileName or DataSet must be set for batch move.";
inline constexpr const char* kDataSetNotOpen = "Norvex data set %s is not open.";
inline constexpr const char* kCannotExport = "Cannot export to this data format.";
inline constexpr const char* kCannotImport = "Cannot import from this table format.";
inline constexpr const char* kNotADatabaseTable =
    "%s: \"%s\" must be an open database table (not a result set and not a detail table).";
inline constexpr const char* kExporting = "Exporting from table \"%s\" into file \"%s\"";
// The file comes first here and the table second, the reverse of kExporting; both are plain
// strings, so swapped arguments would compile and only read wrongly.
inline constexpr const char* kImporting = "Importing from file %s into table %s";
inline constexpr const char* kWrongTarget = "Wrong target column name '%s'";
inline constexpr const char* kWrongSource = "Wrong source column name '%s'";
inline constexpr const char* kImportIntoAutoInc =
    "Must not import into AutoInc field \"%s\" if property RecalcAutoInc is set";
inline constexpr const char* kAppendOnly = "Export to non-Norvex table only works in append mode";
inline constexpr const char* kSourceNotOpen = "Source data set must be open for the batch move";
inline constexpr const char* kUnknownTarget = "Unknown target column name \"%s\".";
inline constexpr const char* kUnknownSource = "Unknown source column name \"%s\".";
inline constexpr const char* kMovingRecords = "Moving records into the target data set";
// ReplaceTarget raises with this when the swap of a local table fails, after trying to reopen the
// target.
inline constexpr const char* kReplacingTable = "Replacing table %s by its copy";
inline constexpr const char* kAssignToAutoInc =
    "NvxBatchMove cannot assign to AutoInc field \"%s\", if property RecalcAutoInc is set";

} // namespace nvx::external::msg
