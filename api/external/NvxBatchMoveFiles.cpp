// TNvxBatchMove: moves between the engine data set and a file, through the
// engine's import and export functions.

#include <array>

#include "api/dataset/NvxDataSet.h"
#include "api/dataset/NvxDataSetErrors.h"
#include "api/dataset/NvxDatabase.h"
#include "api/dataset/NvxDataTypes.h"
#include "api/dataset/NvxTable.h"
#include "api/external/NvxBatchMove.h"
#include "api/external/NvxBatchMoveMappings.h"
#include "api/external/NvxBatchMoveMessages.h"
#include "api/external/NvxEngImpExp.h"
#include "api/frame/NvxEngCodes.h"
#include "api/record/NvxEngRecord.h"
#include "api/session/NvxEngSession.h"
#include "foundation/NvxCodePage.h"
#include "platform/Format.h"
#include "platform/dataset/DatabaseError.h"
#include "storage/NvxRelationColumns.h"

namespace nvx::external {

using platform::dataset::DatabaseError;
using platform::dataset::DatabaseErrorFmt;

namespace {

// Held as int32_t, the type of the export results it is compared with in CheckExported.
constexpr int32_t kBadCursor = NvxApiRaw(TNvxApiCode::BadCursorHandle);

// The name the messages give the engine side: its table, or the component.
std::string TableNameOf(const dataset::TNvxDataSet& DataSet) {
  // A table's name is kept in ANSI and is converted here, since the messages also carry the UTF-8
  // file name.
  if (const auto* table = dynamic_cast<const dataset::TNvxTable*>(&DataSet))
    return NvxAnsiToUtf8(table->TableName());
  return DataSet.Name();
}

// The engine side's protection, so that a native export carries it.
std::u16string PasswordOf(const dataset::TNvxDataSet& DataSet) {
  // Only a TNvxTable has a key to hand on; for other data sets the result is empty.
  if (const auto* table = dynamic_cast<const dataset::TNvxTable*>(&DataSet)) return table->TableKey;
  return {};
}

// Called before the cursor handle is fetched, so a closed data set is reported by name and not as
// an engine failure.
void RequireOpen(const dataset::TNvxDataSet& DataSet) {
  if (!DataSet.Active()) DatabaseErrorFmt(msg::kDataSetNotOpen, DataSet.Name());
}

} // namespace

// One engine call does the whole export and returns either the number of records written or a
// negative code. movedCount_ is set only after both checks below have passed, so a failing export
// leaves it as it was on entry.
void TNvxBatchMove::ExportToFile() {
  dataset::TNvxDataSet& source = *nvxDataSet_;
  RequireOpen(source);
  // The enum is a plain byte and can hold values beyond its last name. Such a value would match no
  // case in the switch, leave written at 0 and pass as a successful export of no records.
  if (static_cast<uint8_t>(FileType) > static_cast<uint8_t>(TNvxTableFormat::tffNvx)) DatabaseError(msg::kCannotExport);
  // Every column onto itself, in column order: mappings do not apply here.
  const int16_t cursor = source.CursorHandle();
  // The converted strings are locals because the engine gets bare pointers into them, which must
  // stay valid until the call returns.
  const std::string file = NvxUtf8ToAnsi(FileName);
  const std::string condition = NvxWideToAnsi(filter_);
  const uint8_t charSet = static_cast<uint8_t>(CharSet);
  int32_t written = 0;
  switch (FileType) {
  case TNvxTableFormat::tffDBase:
    written = NvxExportDBase(cursor, file.c_str(), charSet, nullptr, 0, condition.c_str(), &EngineProgress);
    break;
  case TNvxTableFormat::tffSDF:
    written = NvxExportText(cursor, file.c_str(), Quote, Separator, ColumnNames ? 1 : 0, charSet, nullptr, 0,
                            condition.c_str(), &EngineProgress);
    break;
  case TNvxTableFormat::tffMyBase:
    written = NvxExportXml(cursor, file.c_str(), nullptr, 0, condition.c_str(), &EngineProgress);
    break;
  case TNvxTableFormat::tffNvx:
    // The password string is a temporary that lives until the end of this full expression, so its
    // pointer holds for the call but must not be stored.
    written = NvxExportNative(cursor, file.c_str(), PasswordOf(source).c_str(), 0, nullptr, 0, condition.c_str(),
                              &EngineProgress);
    break;
  }
  // Comes before the result check: an exception from OnProgress was held back while the engine
  // ran, and a negative result raised first would hide it.
  RethrowProgressError();
  CheckExported(written, FileName);
  movedCount_ = written;
}

// Shared by ExportToFile and TextExportPreview. A result of 0 or more returns quietly, so an
// export of no records is a success.
void TNvxBatchMove::CheckExported(int32_t Written, const std::string& Into) const {
  dataset::TNvxDataSet& source = *nvxDataSet_;
  // Tested ahead of the general negative case, so that this code gets its own message naming both
  // components.
  if (Written == kBadCursor) {
    DatabaseError(platform::StrFormat(msg::kNotADatabaseTable, Name().c_str(), source.Name().c_str()));
  }
  if (Written < 0) {
    const std::string action = platform::StrFormat(msg::kExporting, TableNameOf(source).c_str(), Into.c_str());
    dataset::NvxRaiseApiError(source.GetDatabase().SessionHandle(), action, static_cast<int16_t>(Written));
  }
}

// Checks the data set itself, being public and callable without Execute. The filter and OnProgress
// play no part, MovedCount keeps its value, and FileName serves only as text for a failure
// message.
std::string TNvxBatchMove::TextExportPreview(int32_t Rows) {
  if (nvxDataSet_ == nullptr) DatabaseErrorFmt(msg::kNoNvxDataSet, Name());
  dataset::TNvxDataSet& source = *nvxDataSet_;
  RequireOpen(source);
  std::string text;
  const int32_t written = NvxExportTextPreview(source.CursorHandle(), Quote, Separator, ColumnNames ? 1 : 0,
                                               static_cast<uint8_t>(CharSet), Rows, text);
  CheckExported(written, FileName);
  return text;
}

// Describes the open table's columns in order and lets NvxBuildImportColumnMap work out the map.
// Entry i of the list must be column i + 1, because "$n" targets and the finished map both go by
// position.
std::vector<int16_t> TNvxBatchMove::ImportColumnMap() const {
  const int16_t cursor = nvxDataSet_->CursorHandle();
  std::vector<TNvxImportColumn> columns;
  const int16_t count = NvxCursorGetColumnCount(cursor);
  for (int16_t column = 1; column <= count; ++column) {
    std::array<uint8_t, TNvxColumnInfoRec::kSize> bytes{};
    // A column that cannot be described keeps its place, nameless.
    TNvxColumnInfoRec info;
    if (NvxCursorGetColumnInfo(cursor, column, bytes.data()) >= 0) info = TNvxColumnInfoRec::ReadFrom(bytes);
    const auto type = dataset::NvxDataTypeOf(dataset::NvxColumnTypeToDataType(static_cast<uint16_t>(info.Type)));
    columns.push_back({NvxAnsiToUtf8(info.Name), type == dataset::TNvxDataType::dtAutoInc});
  }
  std::optional<TNvxImportMapError> error;
  std::vector<int16_t> map = NvxBuildImportColumnMap(columns, mappings_, RecalcAutoInc, error);
  if (error) {
    // Every case raises, so none runs into the next. The map is empty after an error and must not
    // reach the import, where it would be taken for one that names nothing.
    switch (error->Kind) {
    case TNvxImportMapError::TKind::WrongTarget: DatabaseErrorFmt(msg::kWrongTarget, error->Argument);
    case TNvxImportMapError::TKind::WrongSource: DatabaseErrorFmt(msg::kWrongSource, error->Argument);
    case TNvxImportMapError::TKind::AutoIncTarget: DatabaseErrorFmt(msg::kImportIntoAutoInc, error->Argument);
    }
  }
  return map;
}

// The map is built before the engine call, so a wrong mapping line is raised before any row is
// read from the file. The engine returns the rows stored or a negative code, and fills
// problemCount_ through the pointer it is given.
void TNvxBatchMove::ImportFromFile() {
  dataset::TNvxDataSet& target = *nvxDataSet_;
  // XML data packets can be exported but not imported. Refusing out-of-range values here as well
  // leaves the native format as the only one that reaches the default case below.
  if (FileType == TNvxTableFormat::tffMyBase ||
      static_cast<uint8_t>(FileType) > static_cast<uint8_t>(TNvxTableFormat::tffNvx))
    DatabaseError(msg::kCannotImport);
  RequireOpen(target);
  const std::vector<int16_t> map = ImportColumnMap();
  const int16_t cursor = target.CursorHandle();
  const auto mapCount = static_cast<int32_t>(map.size());
  const std::string file = NvxUtf8ToAnsi(FileName);
  const std::string condition = NvxWideToAnsi(filter_);
  const auto mode = static_cast<uint8_t>(Mode);
  const uint8_t charSet = static_cast<uint8_t>(CharSet);
  const uint8_t keepIds = RecalcAutoInc ? 0 : 1;
  // An empty map would read as "every column": a map that names nothing is
  // passed as entries of 0.
  const std::vector<int16_t> entries = map.empty() ? std::vector<int16_t>{0} : map;
  int32_t stored = 0;
  switch (FileType) {
  case TNvxTableFormat::tffDBase:
    // The count has to match entries, not map: the single 0 that replaces an empty map is passed
    // with a count of 1.
    stored = NvxImportDBase(cursor, file.c_str(), mode, charSet, entries.data(), mapCount == 0 ? 1 : mapCount,
                            condition.c_str(), keepIds, &EngineProgress, &problemCount_);
    break;
  case TNvxTableFormat::tffSDF:
    stored = NvxImportText(cursor, file.c_str(), mode, Quote, Separator, ColumnNames ? 1 : 0, charSet,
                           entries.data(), mapCount == 0 ? 1 : mapCount, condition.c_str(), keepIds,
                           &EngineProgress, &problemCount_);
    break;
  default:
    stored = NvxImportNative(cursor, file.c_str(), u"", mode, entries.data(), mapCount == 0 ? 1 : mapCount,
                             condition.c_str(), keepIds, &EngineProgress, &problemCount_);
    break;
  }
  // As in the export, an exception kept from OnProgress goes before the engine's own code.
  RethrowProgressError();
  if (stored < 0) {
    const int16_t session = target.GetDatabase().SessionHandle();
    std::string action = platform::StrFormat(msg::kImporting, FileName.c_str(), TableNameOf(target).c_str());
    // Where the import stopped: the value, its row and its column.
    std::array<char16_t, 512> where{};
    // The size passed is 511 of the 512 units, so the last one stays zero and the text is
    // terminated even when the engine fills the buffer. If the source cannot be had or is empty,
    // the message goes out without it.
    if (NvxGetErrorSource(session, where.data(), static_cast<int32_t>(where.size() - 1)) >= 0 && where[0] != 0)
      action += " (" + NvxUtf16ToUtf8(where.data()) + ")";
    dataset::NvxRaiseApiError(session, action, static_cast<int16_t>(stored));
  }
  movedCount_ = stored;
}

} // namespace nvx::external
