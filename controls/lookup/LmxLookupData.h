#pragma once
// What the lookup and relation edits ask of the bound data set: a column's
// engine type and specification, and the index and column names of the
// tables attached to the same database. Every failure while asking answers
// "nothing" (the definitions may not be readable yet).

#include <optional>
#include <string>
#include <vector>

#include "api/dataset/NvxDataTypes.h"

namespace platform::dataset {
class TDataSource;
class TDataSet;
} // namespace platform::dataset

namespace controls {

struct TLmxColumnInfo {
  nvx::dataset::TNvxDataType Type = nvx::dataset::TNvxDataType::dtUnknown;
  std::string Specification;
};

// The definition of column Name of Source's data set, or none.
std::optional<TLmxColumnInfo> LookupColumnInfo(const platform::dataset::TDataSource* Source, const std::string& Name);
// The data set's column names in definition order whose type Keep accepts.
std::vector<std::string> LookupColumnNames(const platform::dataset::TDataSource* Source,
                                           bool (*Keep)(nvx::dataset::TNvxDataType));
// Index names of every table attached to the database of Source's data set
// whose base name equals the base name of Table (ignoring case).
std::vector<std::string> LookupIndexNames(const platform::dataset::TDataSource* Source, const std::string& Table);
// Column names of every such table whose file name without folder and
// extension equals Table (ignoring case).
std::vector<std::string> LookupTableColumnNames(const platform::dataset::TDataSource* Source, const std::string& Table);

} // namespace controls
