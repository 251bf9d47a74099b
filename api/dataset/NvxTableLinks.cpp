// TNvxTable: the master/detail link. A master that is a table component is
// followed through the engine's link of two cursors: by the session's
// table-link model (an automatic link), by a link or relation column that
// DetailFields or MasterFields names, or by the two field lists.
#include <algorithm>
#include <array>

#include "api/cursor/NvxEngCursor.h"
#include "api/dataset/NvxCursorCloser.h"
#include "api/dataset/NvxDataSetErrors.h"
#include "api/dataset/NvxTable.h"
#include "api/dataset/NvxTableMessages.h"
#include "api/dataset/NvxTableSpecs.h"
#include "api/record/NvxEngRecord.h"
#include "api/session/NvxEngSession.h"
#include "api/table/NvxEngTable.h"
#include "foundation/NvxCodePage.h"
#include "platform/AsciiCase.h"
#include "platform/Format.h"
#include "platform/dataset/DatabaseError.h"
#include "platform/dataset/Field.h"
#include "storage/NvxColumnTypes.h"
#include "storage/NvxRelationColumns.h"

namespace nvx::dataset {

namespace {

// The column of that name (ignoring case) of the cursor's table; Type -1 when none.
TNvxColumnInfoRec FindColumn(int16_t Cursor, std::string_view Name) {
  const int16_t columns = NvxCursorGetColumnCount(Cursor);
  for (int16_t column = 1; column <= columns; ++column) {
    std::array<uint8_t, TNvxColumnInfoRec::kSize> bytes{};
    if (NvxCursorGetColumnInfo(Cursor, column, bytes.data()) != 0) continue;
    TNvxColumnInfoRec info = TNvxColumnInfoRec::ReadFrom(bytes);
    if (platform::SameTextIgnoringAsciiCase(info.Name, Name)) return info;
  }
  TNvxColumnInfoRec none;
  none.Type = -1;
  return none;
}

// The first auto-number column of the cursor's table, or empty.
std::string FirstAutoIncColumn(int16_t Cursor) {
  const int16_t columns = NvxCursorGetColumnCount(Cursor);
  for (int16_t column = 1; column <= columns; ++column) {
    std::array<uint8_t, TNvxColumnInfoRec::kSize> bytes{};
    if (NvxCursorGetColumnInfo(Cursor, column, bytes.data()) != 0) continue;
    const TNvxColumnInfoRec info = TNvxColumnInfoRec::ReadFrom(bytes);
    if (info.Type == ctRecordId) return info.Name;
  }
  return {};
}

bool IsLinkOrRelation(const TNvxColumnInfoRec& Column) { return Column.Type == ctLink || Column.Type == ctRelation; }

// A table's file name without folder and ".dat".
std::string LinkName(std::string_view TableName) {
  const size_t slash = TableName.find_last_of("/\\");
  std::string name(slash == std::string_view::npos ? TableName : TableName.substr(slash + 1));
  if (name.size() >= 4 && platform::SameTextIgnoringAsciiCase(std::string_view(name).substr(name.size() - 4), ".dat"))
    name.resize(name.size() - 4);
  return name;
}

// "A;B" as "$A,$B"; empty stays empty.
std::string LinkFieldList(std::string_view Fields) {
  if (Fields.empty()) return {};
  std::string list = "$";
  for (const char c : Fields) list += c == ';' ? std::string(",$") : std::string(1, c);
  return list;
}

std::string FormatMasterLinkText(std::string_view Detail, std::string_view DetailFields, std::string_view Master,
                                 std::string_view MasterFields) {
  return platform::StrFormat("$%s[%s]=$%s[%s]", std::string(Detail).c_str(), LinkFieldList(DetailFields).c_str(),
                             std::string(Master).c_str(), LinkFieldList(MasterFields).c_str());
}

// A value as a literal of the native language (texts in code page 1252):
// false for a kind no literal shows.
bool NativeLiteral(const TNvxVariant& Value, std::string& Literal) {
  switch (Value.Kind()) {
    case kNvxVarInteger: Literal = std::to_string(Value.Integer()); return true;
    case kNvxVarReal: Literal = platform::StrFormat("%.17g", Value.Real()); return true;
    case kNvxVarString: {
      Literal = "'";
      for (const char c : NvxWideToAnsi(Value.Text())) Literal += c == '\'' ? std::string("''") : std::string(1, c);
      Literal += "'";
      return true;
    }
    case kNvxVarDate: {
      const TNvxDateParts date = NvxUnpackDate(NvxDayNumberToDate(static_cast<int32_t>(Value.DayNumber())));
      Literal = platform::StrFormat("MakeDate(%d, %d, %d)", date.Year, date.Month, date.Day);
      return true;
    }
    case kNvxVarTime: {
      const TNvxTimeParts time = NvxDecodeTimeMs(static_cast<int32_t>(Value.Ticks() / 10'000));
      Literal = platform::StrFormat("MakeTime(%d, %d, %d, %d)", time.Hour, time.Minute, time.Second, time.MilliSecond);
      return true;
    }
    case kNvxVarTimeStamp: {
      const TNvxTimeStampRec stamp = Value.TimeStamp();
      const TNvxDateParts date = NvxUnpackDate(stamp.Date);
      const TNvxTimeParts time = NvxDecodeTimeMs(stamp.Time);
      Literal = platform::StrFormat("MakeDateTime(%d, %d, %d, %d, %d, %d, %d)", date.Year, date.Month, date.Day,
                                    time.Hour, time.Minute, time.Second, time.MilliSecond);
      return true;
    }
    default: return false;
  }
}

} // namespace

TNvxTable* TNvxTable::MasterTable() const {
  return masterSource_ != nullptr ? dynamic_cast<TNvxTable*>(masterSource_->DataSet()) : nullptr;
}

void TNvxTable::SetMasterSource(platform::dataset::TDataSource* Source) {
  if (Source != nullptr) {
    // Refused when the new master is this table or hangs from it.
    for (const platform::dataset::TDataSet* master = Source->DataSet(); master != nullptr;) {
      if (master == this) platform::dataset::DatabaseError(msg::kCircularLink, this);
      // A table component's master counts before its link is made.
      const auto* table = dynamic_cast<const TNvxTable*>(master);
      const platform::dataset::TDataSource* above = table != nullptr ? table->MasterSource() : master->GetDataSource();
      master = above != nullptr ? above->DataSet() : nullptr;
    }
  }
  if (masterSource_ != nullptr) masterSource_->RemoveFreeNotification(*this);
  masterSource_ = Source;
  if (masterSource_ != nullptr) masterSource_->FreeNotification(*this);
  if (Source == nullptr || tableHandle_ > 0) UpdateMasterLink();
}

std::string TNvxTable::MasterFields() const {
  if (!Active()) return masterFields_;
  return masterLink_.AutomaticLink ? std::string() : masterFields_;
}

void TNvxTable::SetMasterFields(std::string Fields) {
  masterFields_ = std::move(Fields);
  if (MasterTable() == nullptr) masterLink_.SetFieldNames(masterFields_);
}

void TNvxTable::SetDetailFields(std::string Fields) {
  if (Fields == detailFields_) return;
  detailFields_ = std::move(Fields);
  if (IsCursorOpen()) UpdateMasterLink();
}

void TNvxTable::UpdateMasterLink() {
  if (masterSource_ == nullptr) {
    masterLink_.FollowsRecord = false;
    masterLink_.AutomaticLink = false;
    masterLink_.SetDataSource(nullptr);
    return;
  }
  TNvxTable* master = MasterTable();
  masterLink_.FollowsRecord = master != nullptr;
  masterLink_.AutomaticLink = false;
  // Without MasterFields the link model (or the link column DetailFields
  // names) decides; a pair of tables it cannot link fails at LinkToMaster
  // with the engine's reason instead of showing every record.
  masterLink_.AutomaticLink = master != nullptr && masterFields_.empty();
  if (masterLink_.AutomaticLink) master->OpenTableHandle();
  masterLink_.SetDataSource(masterSource_);
  if (master == nullptr) masterLink_.SetFieldNames(masterFields_);
}

std::string TNvxTable::BuildMasterLinkText() {
  TNvxTable* master = MasterTable();
  if (master == nullptr) return {};
  const std::string masterName = LinkName(master->tableName_);
  const std::string detailName = LinkName(tableName_);
  if (masterFields_.empty()) {
    if (detailFields_.empty() || CursorHandle() <= 0) return {};
    const TNvxColumnInfoRec column = FindColumn(CursorHandle(), detailFields_);
    if (!IsLinkOrRelation(column) || !platform::SameTextIgnoringAsciiCase(LinkName(column.Detail), masterName))
      return {};
    const std::string key = column.Type == ctLink ? FindAutoIncColumn(master->tableName_) : std::string();
    return FormatMasterLinkText(detailName, detailFields_, masterName, key);
  }
  std::string detailSide = detailFields_;
  if (detailSide.empty()) {
    detailSide = masterFields_;
    if (master->CursorHandle() > 0) {
      const TNvxColumnInfoRec column = FindColumn(master->CursorHandle(), masterFields_);
      if (IsLinkOrRelation(column) && platform::SameTextIgnoringAsciiCase(LinkName(column.Detail), detailName))
        detailSide = column.Type == ctLink ? FirstAutoIncColumn(CursorHandle()) : std::string();
    }
  }
  return FormatMasterLinkText(detailName, detailSide, masterName, masterFields_);
}

std::string TNvxTable::FindAutoIncColumn(std::string_view TableName) {
  const int16_t table = NvxFindTable(SessionHandle(), NvxAnsiToWide(TableName).c_str());
  if (table <= 0) return {};
  const int16_t cursor = NvxCursorOpen(table, "FindAutoInc_Temp");
  const TNvxCursorCloser closer(cursor);
  return cursor > 0 ? FirstAutoIncColumn(cursor) : std::string();
}

void TNvxTable::LinkToMaster() {
  TNvxTable* master = MasterTable();
  if (masterSource_ == nullptr || masterSource_->DataSet() == nullptr || !masterSource_->DataSet()->Active()) return;
  if (master == nullptr) return LinkToFieldValues(*masterSource_->DataSet());
  master->UpdateCursorPos();
  const std::string link = BuildMasterLinkText();
  master->SyncCursor();
  const std::string order = GetKeyIndexDescription();
  const int32_t masterRecord = master->IsEmpty() ? 0 : std::max(master->GetRecordNumber(), 0);
  const int16_t result = NvxCursorSetLink(CursorHandle(), master->CursorHandle(), masterRecord, link.c_str(),
                                          order.c_str());
  if (result < 0) NvxRaiseApiErrorFmt(SessionHandle(), msg::kLinkingToMaster, NvxAnsiToUtf8(link), result);
}

void TNvxTable::LinkToFieldValues(platform::dataset::TDataSet& Master) {
  MarkMasterChildren(Master);
  // The filter marks again among the children: marking the children has
  // replaced its marks.
  if (Filtered() && HasFilterTexts()) ApplyFilterTexts(FilterWide(), WordFilter(), FilterOptions(), true);
}

platform::dataset::TDataSet* TNvxTable::FieldValueMaster() const {
  if (masterSource_ == nullptr || !masterLink_.Active() || MasterTable() != nullptr) return nullptr;
  platform::dataset::TDataSet* master = masterSource_->DataSet();
  return master != nullptr && master->Active() ? master : nullptr;
}

void TNvxTable::MarkMasterChildren(platform::dataset::TDataSet& Master) {
  if (masterFields_.empty()) platform::dataset::DatabaseError(msg::kMasterFieldsMissing, this);
  if (detailFields_.empty()) detailFields_ = masterFields_;
  const std::vector<std::string> masterNames = NvxSplitFieldList(masterFields_, true);
  const std::vector<std::string> detailNames = NvxSplitFieldList(detailFields_, true);
  std::string condition;
  for (size_t i = 0; i < masterNames.size() && i < detailNames.size(); ++i) {
    const TNvxVariant value = Master.FieldByName(masterNames[i]).AsVariant();
    std::string part;
    if (value.IsNull() || value.IsEmpty()) {
      part = platform::StrFormat("IsUndef(%s)", detailNames[i].c_str());
    } else {
      std::string literal;
      if (!NativeLiteral(value, literal)) platform::dataset::DatabaseError(msg::kMasterFieldType, this);
      part = platform::StrFormat("%s = %s", detailNames[i].c_str(), literal.c_str());
    }
    condition += condition.empty() ? part : " and " + part;
  }
  const int16_t cursor = CursorHandle();
  // A filter's marks shown alone park the list the link marks into.
  SetMarkedOnly(false);
  CheckResult(NvxCursorSetIndex(cursor, "Nummer", 0), msg::kLinkingToFieldValues);
  // The marks of the master's record before would otherwise stay.
  CheckResult(NvxCursorClearMarks(cursor), msg::kLinkingToFieldValues);
  const int32_t marked = NvxCursorMarkMatching(cursor, NvxAnsiToWide(condition).c_str(), 1, nullptr);
  if (marked < 0) NvxRaiseApiErrorFmt(SessionHandle(), msg::kOpeningDetailTable, NvxAnsiToUtf8(tableName_), static_cast<int16_t>(marked));
  // Marked in number order; an index gives its own order.
  if (const std::string order = GetKeyIndexDescription(); !order.empty())
    CheckResult(NvxCursorSortMarks(cursor, order.c_str()), msg::kLinkingToFieldValues);
  CheckResult(NvxCursorSetIndex(cursor, "Markierung", 1), msg::kLinkingToFieldValues);
}

void TNvxTable::InternalInsert() {
  platform::dataset::TDataSet* master = masterSource_ != nullptr ? masterSource_->DataSet() : nullptr;
  if (master == nullptr || !master->Active()) return TNvxDataSet::InternalInsert();
  auto* masterDataSet = dynamic_cast<TNvxDataSet*>(master);
  if (masterDataSet != nullptr) {
    // The engine copies the link values from the master cursor's record, so
    // that record is the one the master shows, with its values as edited.
    // An editing master's cursor already stands on its record, and moving it
    // would drop the edit.
    if (master->State() == platform::dataset::TDataSetState::dsBrowse && !master->IsEmpty())
      masterDataSet->SyncCursor();
    if (const platform::dataset::TRecordBuffer buffer = masterDataSet->GetActiveRecordBuffer();
        buffer != nullptr && !master->IsEmpty()) {
      const int16_t cursor = masterDataSet->CursorHandle();
      CheckResult(NvxCursorSetRecord(cursor, buffer, NvxCursorGetRecordSize(cursor)), msg::kTakingMasterValues);
    }
  }
  TNvxDataSet::InternalInsert();
  // Two field lists name the values themselves (the engine copies the
  // values of the table-link model's link, not of the lists); a master of
  // another kind has no cursor the engine could copy from.
  if (masterDataSet == nullptr || (!masterFields_.empty() && !detailFields_.empty())) CopyMasterValues(*master);
}

void TNvxTable::CopyMasterValues(const platform::dataset::TDataSet& Master) {
  const std::vector<std::string> masterNames = NvxSplitFieldList(masterFields_, true);
  const std::vector<std::string> detailNames =
      NvxSplitFieldList(detailFields_.empty() ? masterFields_ : detailFields_, true);
  // The framework enters the insert state after InternalInsert; the new
  // record's fields take values in it.
  const platform::dataset::TDataSetState before = SetTempState(platform::dataset::TDataSetState::dsInsert);
  for (size_t i = 0; i < masterNames.size() && i < detailNames.size(); ++i) {
    // A pair that does not fit (a field missing, a value of another type)
    // leaves that field for the user to fill.
    try {
      const platform::dataset::TField* from = Master.FindField(masterNames[i]);
      platform::dataset::TField* to = FindField(detailNames[i]);
      if (from != nullptr && to != nullptr) to->SetAsVariant(from->AsVariant());
    } catch (const platform::Exception&) {
    } catch (...) {
      RestoreState(before);
      throw;
    }
  }
  RestoreState(before);
}

void TNvxTable::MasterChanged() {
  CheckBrowseMode();
  const int32_t number = IsEmpty() ? 0 : GetRecordNumber();
  LinkToMaster();
  if (rangeApplied_) NarrowLinkToRange();
  if (number <= 0 || NvxCursorGotoRecordNumber(CursorHandle(), number) <= 0) {
    First();
    return;
  }
  SetPositionState(TNvxPositionState::OnRecord);
  Resync({});
}

void TNvxTable::MasterDisabled() {
  // A fresh cursor shows the whole table again.
  CloseEngineCursor();
  OpenEngineCursor();
  WatchRecordMoves();
  // The fresh cursor has no filter yet.
  ResetFilterApplied();
  ApplyCurrentFilter();
  ApplyIndexName();
  First();
}

} // namespace nvx::dataset
