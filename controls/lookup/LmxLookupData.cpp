/*
 * Answers questions about columns and indexes by going from a data source to its data set and, for
 * other tables, on to the database that data set belongs to. Nothing is cached, so each call reads
 * the definitions as they are at that moment. Standard exceptions end here and become an empty or
 * shortened answer, so callers cannot tell a failure from a lack of matches.
 */
#include "controls/lookup/LmxLookupData.h"

#include <exception>
#include <functional>

#include "api/dataset/NvxDatabase.h"
#include "api/dataset/NvxTable.h"
#include "foundation/NvxString.h"
#include "foundation/hvUtils.h"
#include "platform/dataset/DataSource.h"
#include "platform/dataset/IndexDef.h"

namespace controls {

using nvx::dataset::TNvxDataSet;
using nvx::dataset::TNvxTable;

namespace {

// Null for a missing source, a source without a data set and a data set of another class alike, so
// callers need a single test.
TNvxDataSet* LookupDataSetOf(const platform::dataset::TDataSource* Source) {
  if (Source == nullptr) return nullptr;
  return dynamic_cast<TNvxDataSet*>(Source->DataSet());
}

bool LookupSameName(const std::string& A, const std::string& B) { return NvxSameText(A, B); }

// Calls Visit for every table attached to the bound data set's database
// whose name Matches; errors stop the walk.
void ForEachAttachedTable(const platform::dataset::TDataSource* Source,
                          const std::function<void(TNvxTable&)>& Visit) {
  // The try also covers Visit: when reading one table's definitions throws, the tables after it
  // are skipped, but names collected before stay in the caller's list.
  try {
    TNvxDataSet* dataSet = LookupDataSetOf(Source);
    if (dataSet == nullptr) return;
    nvx::dataset::TNvxDatabase& database = dataSet->GetDatabase();
    for (int32_t i = 0; i < database.DataSetCount(); ++i) {
      if (auto* table = dynamic_cast<TNvxTable*>(database.DataSets(i))) Visit(*table);
    }
  } catch (const std::exception&) {
  }
}

} // namespace

std::optional<TLmxColumnInfo> LookupColumnInfo(const platform::dataset::TDataSource* Source, const std::string& Name) {
  try {
    TNvxDataSet* dataSet = LookupDataSetOf(Source);
    if (dataSet == nullptr || Name.empty()) return std::nullopt;
    const auto* def = dataSet->FieldDefsNvx().FindFieldDef(Name);
    if (def == nullptr) return std::nullopt;
    // The specification is held as a string of the result's own, so the answer does not depend on
    // the definition staying alive.
    return TLmxColumnInfo{def->DataTypeNvx(), def->Specification()};
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::vector<std::string> LookupColumnNames(const platform::dataset::TDataSource* Source,
                                           bool (*Keep)(nvx::dataset::TNvxDataType)) {
  std::vector<std::string> names;
  try {
    TNvxDataSet* dataSet = LookupDataSetOf(Source);
    if (dataSet == nullptr) return names;
    auto& defs = dataSet->FieldDefsNvx();
    for (int32_t i = 0; i < defs.GetCount(); ++i) {
      auto& def = defs.GetItem(i);
      // Keep is called unchecked and must not be null; as a plain function pointer it takes only
      // lambdas without captures.
      if (Keep(def.DataTypeNvx())) names.push_back(def.Name());
    }
  } catch (const std::exception&) {
  }
  return names;
}

std::vector<std::string> LookupIndexNames(const platform::dataset::TDataSource* Source, const std::string& Table) {
  std::vector<std::string> names;
  const std::string wanted = hvExtractBaseName(Table);
  ForEachAttachedTable(Source, [&](TNvxTable& Attached) {
    // Both sides are reduced to base names, so Table may come with folder and extension. Two
    // attached tables of the same base name both add their indexes, and names can repeat.
    if (!LookupSameName(hvExtractBaseName(Attached.TableName()), wanted)) return;
    auto& defs = Attached.IndexDefs();
    for (int32_t i = 0; i < defs.Count(); ++i) names.push_back(defs.Items(i).Name());
  });
  return names;
}

std::vector<std::string> LookupTableColumnNames(const platform::dataset::TDataSource* Source, const std::string& Table) {
  std::vector<std::string> names;
  ForEachAttachedTable(Source, [&](TNvxTable& Attached) {
    // Unlike in LookupIndexNames, Table is compared as given and has to be a base name already.
    if (!LookupSameName(hvExtractBaseName(Attached.TableName()), Table)) return;
    auto& defs = Attached.FieldDefsNvx();
    for (int32_t i = 0; i < defs.GetCount(); ++i) names.push_back(defs.GetItem(i).Name());
  });
  return names;
}

} // namespace controls
