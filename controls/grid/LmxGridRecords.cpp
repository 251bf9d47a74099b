// The grid's records over an engine table.
#include "controls/grid/LmxGridRecords.h"

#include <algorithm>

#include "api/dataset/NvxTable.h"
#include "api/frame/NvxEngine.h"
#include "foundation/NvxCodePage.h"
#include "platform/dataset/Field.h"

namespace controls {

using nvx::dataset::TNvxDataType;
using platform::dataset::TDataSetState;

namespace {

// The value a grid cell shows: the field's text (as the data set gives it;
// the column formats it), a boolean as such, none for null; a memo or blob
// says whether it holds a value: "(MEMO)" or "(Memo)", "(BLOB)" or "(Blob)"
// (its button shows over the focused cell).
QVariant GridCellValue(const nvx::dataset::TNvxDataSet& Owner, const platform::dataset::TField& Field) {
  using platform::dataset::TFieldKind;
  const TNvxDataType type = Owner.DataTypeOf(Field);
  const bool longValue = type == TNvxDataType::dtMemo || type == TNvxDataType::dtWideMemo || type == TNvxDataType::dtBlob;
  // A looked-up one has no value of its own to tell.
  if (longValue && Field.FieldKind() != TFieldKind::fkCalculated)
    return Field.FieldKind() == TFieldKind::fkData ? QVariant(QString::fromStdString(Field.DisplayText())) : QVariant();
  if (Field.IsNull()) return {};
  if (Field.FieldKind() == platform::dataset::TFieldKind::fkCalculated) {
    // A calculated value: a number as such (its column formats it).
    using platform::dataset::TFieldType;
    switch (Field.DataType()) {
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftWord:
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency: return Field.GetAsFloat();
    case TFieldType::ftBoolean: return Field.GetAsBoolean();
    default: return QString::fromStdU16String(NvxAnsiToWide(Field.GetAsString()));
    }
  }
  switch (type) {
  case TNvxDataType::dtBoolean: return Field.GetAsBoolean();
  case TNvxDataType::dtWideString: return QString::fromStdU16String(Field.GetAsWideString());
  default: return QString::fromStdU16String(NvxAnsiToWide(Field.GetAsString()));
  }
}

bool IsDerived(platform::dataset::TFieldKind Kind) {
  return Kind == platform::dataset::TFieldKind::fkCalculated || Kind == platform::dataset::TFieldKind::fkLookup;
}

// Calculated or lookup fields make the data set's fields persistent ones.
bool HasDerivedFields(const platform::dataset::TDataSet& DataSet) {
  for (int32_t i = 0; i < DataSet.FieldCount(); ++i)
    if (IsDerived(DataSet.Fields()[i].FieldKind())) return true;
  return false;
}

bool GridDataSetEdits(TDataSetState State) { return State == TDataSetState::dsEdit || State == TDataSetState::dsInsert; }

} // namespace

TLmxGridTableRecords::TLmxGridTableRecords(nvx::dataset::TNvxTable& Shown) : shown_(Shown) { Reopen(); }

TLmxGridTableRecords::~TLmxGridTableRecords() {
  // The reader goes first: its fields detach from it.
  if (reader_ != nullptr) reader_->Close();
  readerFields_.clear();
  reader_.reset();
}

void TLmxGridTableRecords::Reopen() {
  // The same table, order, master link, filter texts and options.
  if (reader_ != nullptr) reader_->Close();
  readerFields_.clear();  // before their data set
  reader_ = std::make_unique<nvx::dataset::TNvxTable>();
  reader_->Assign(shown_);
  reader_->SetReadOnly(true);
  reader_->SetFilterOptions(shown_.FilterOptions());
  reader_->SetFilterWide(shown_.FilterWide());
  if (HasDerivedFields(shown_)) MirrorFields();
  if (shown_.Active()) reader_->Open();
}

void TLmxGridTableRecords::MirrorFields() {
  for (int32_t i = 0; i < shown_.FieldCount(); ++i) {
    const platform::dataset::TField& field = shown_.Fields()[i];
    const platform::dataset::TFieldKind kind = field.FieldKind();
    if (kind != platform::dataset::TFieldKind::fkData && !IsDerived(kind)) continue;
    const platform::dataset::TFieldClass fieldClass = reader_->GetFieldClass(field.DataType());
    if (fieldClass == nullptr) continue;
    std::unique_ptr<platform::dataset::TField> copy = fieldClass();
    copy->SetFieldName(field.FieldName());
    copy->SetDataType(field.DataType());
    copy->SetSize(field.Size());
    copy->SetFieldKind(kind);
    if (kind == platform::dataset::TFieldKind::fkLookup) {
      copy->SetLookupDataSet(field.LookupDataSet());
      copy->SetKeyFields(field.KeyFields());
      copy->SetLookupKeyFields(field.LookupKeyFields());
      copy->SetLookupResultField(field.LookupResultField());
    }
    copy->SetDataSet(reader_.get());
    readerFields_.push_back(std::move(copy));
  }
  // The data set's calculation, handed the reader.
  if (shown_.OnCalcFields) {
    reader_->OnCalcFields = [this](platform::dataset::TDataSet& Reader) {
      if (shown_.OnCalcFields) shown_.OnCalcFields(Reader);
    };
  }
}

void TLmxGridTableRecords::FollowSettings() {
  if (!reader_->Active() || !shown_.Active()) return;
  if (reader_->IndexName() != shown_.IndexName()) reader_->SetIndexName(shown_.IndexName());
  if (reader_->FilterOptions() != shown_.FilterOptions()) reader_->SetFilterOptions(shown_.FilterOptions());
  if (reader_->FilterWide() != shown_.FilterWide()) reader_->SetFilterWide(shown_.FilterWide());
  if (reader_->Filtered() != shown_.Filtered()) reader_->SetFiltered(shown_.Filtered());
}

int TLmxGridTableRecords::StoredCount() const {
  return shown_.Active() && reader_->Active() ? std::max(shown_.RecordCount(), 0) : 0;
}

// A record being inserted shows as one more row after the stored ones.
int TLmxGridTableRecords::RecordCount() const {
  return StoredCount() + (shown_.Active() && shown_.State() == TDataSetState::dsInsert ? 1 : 0);
}

bool TLmxGridTableRecords::HasField(const std::string& Field) const { return shown_.FindField(Field) != nullptr; }

std::optional<TNvxDataType> TLmxGridTableRecords::FieldType(const std::string& Field) const {
  const platform::dataset::TField* field = shown_.FindField(Field);
  if (field == nullptr) return std::nullopt;
  return shown_.DataTypeOf(*field);
}

std::vector<QVariant> TLmxGridTableRecords::ShownValues(const std::vector<std::string>& Fields) const {
  std::vector<QVariant> row;
  for (const std::string& name : Fields) {
    const platform::dataset::TField* field = shown_.FindField(name);
    row.push_back(field != nullptr ? GridCellValue(shown_, *field) : QVariant());
  }
  return row;
}

bool TLmxGridTableRecords::WalksShownMarks() const { return shown_.MarkedOnly() || shown_.RangeApplied(); }

std::vector<QVariant> TLmxGridTableRecords::ReaderValues(const std::vector<const platform::dataset::TField*>& Fields) const {
  std::vector<QVariant> row;
  for (const platform::dataset::TField* field : Fields)
    row.push_back(field != nullptr ? GridCellValue(*reader_, *field) : QVariant());
  return row;
}

std::vector<std::vector<QVariant>> TLmxGridTableRecords::ReadRecords(int First, int Count,
                                                                     const std::vector<std::string>& Fields) {
  std::vector<std::vector<QVariant>> rows;
  const int total = RecordCount();
  if (First < 0 || First >= total || Count <= 0) return rows;
  const int last = std::min(First + Count, StoredCount());
  if (First < last) {
    if (WalksShownMarks()) ReadMarkedRows(First, last, Fields, rows);
    else ReadStoredRows(First, last, Fields, rows);
  }
  // The record being edited shows what the data set holds; one being
  // inserted is the row after the stored ones.
  const int edited = GridDataSetEdits(shown_.State()) ? CurrentRecord() : -1;
  if (edited >= First && edited < First + static_cast<int>(rows.size()))
    rows[static_cast<size_t>(edited - First)] = ShownValues(Fields);
  else if (edited == First + static_cast<int>(rows.size()) && edited < First + Count)
    rows.push_back(ShownValues(Fields));
  return rows;
}

// The reader's own fields by name; a field only the data set has
// (calculated) is read from the data set's record alone.
void TLmxGridTableRecords::ReadStoredRows(int First, int Last, const std::vector<std::string>& Fields,
                                          std::vector<std::vector<QVariant>>& Rows) {
  std::vector<const platform::dataset::TField*> fields;
  for (const std::string& name : Fields) fields.push_back(reader_->FindField(name));
  reader_->SetRecNo(First + 1);
  for (int record = First; record < Last && !reader_->Eof(); ++record) {
    Rows.push_back(ReaderValues(fields));
    if (record + 1 < Last) reader_->Next();
  }
}

// The rows are Shown's marks in the order it walks them; each is read by
// its record number.
void TLmxGridTableRecords::ReadMarkedRows(int First, int Last, const std::vector<std::string>& Fields,
                                          std::vector<std::vector<QVariant>>& Rows) {
  std::vector<int32_t> numbers(static_cast<size_t>(Last));
  const int32_t got = NvxCursorGetMarks(shown_.CursorHandle(), numbers.data(), Last);
  numbers.resize(static_cast<size_t>(std::clamp(got, 0, Last)));
  std::vector<const platform::dataset::TField*> fields;
  for (const std::string& name : Fields) fields.push_back(reader_->FindField(name));
  for (size_t i = static_cast<size_t>(First); i < numbers.size(); ++i) {
    reader_->GotoRecordNumber(numbers[i]);
    Rows.push_back(reader_->GetRecordNumber() == numbers[i] ? ReaderValues(fields)
                                                            : std::vector<QVariant>(Fields.size()));
  }
}

std::vector<int> TLmxGridTableRecords::MarkedRecords() const {
  // The marks a range or a filter uses to show its records are not the user's.
  if (shown_.RangeApplied() || (shown_.Filtered() && shown_.MarkedOnly())) return {};
  const int16_t shownCursor = shown_.CursorHandle();
  const int32_t shownCount = NvxCursorGetMarkCount(shownCursor);
  if (shown_.MarkedOnly()) {
    std::vector<int> every(static_cast<size_t>(std::max(shownCount, 0)));
    for (size_t i = 0; i < every.size(); ++i) every[i] = static_cast<int>(i);
    return every;
  }
  const int32_t count = shownCount;
  if (count <= 0) return {};
  std::vector<int32_t> numbers(static_cast<size_t>(count));
  const int32_t got = NvxCursorGetMarks(shownCursor, numbers.data(), count);
  numbers.resize(static_cast<size_t>(std::clamp(got, 0, count)));
  // Positions in the shown order, found on the reader's cursor.
  const int16_t readerCursor = reader_->CursorHandle();
  std::vector<int> positions;
  for (int32_t number : numbers) {
    if (NvxCursorGotoRecordNumber(readerCursor, number) != number) continue;
    const int32_t position = NvxCursorGetPosition(readerCursor);
    if (position > 0) positions.push_back(position - 1);
  }
  return positions;
}

int TLmxGridTableRecords::CurrentRecord() const {
  if (!shown_.Active()) return -1;
  if (shown_.State() == TDataSetState::dsInsert) return StoredCount();
  if (shown_.IsEmpty()) return -1;
  return shown_.RecNo() - 1;
}

void TLmxGridTableRecords::GotoRecord(int Record) {
  if (Record < 0 || Record >= StoredCount() || Record == CurrentRecord()) return;
  shown_.SetRecNo(Record + 1);  // an edit is posted first
}

bool TLmxGridTableRecords::Editing() const { return GridDataSetEdits(shown_.State()); }

void TLmxGridTableRecords::PostEdit() {
  if (Editing()) shown_.CheckBrowseMode();
}

} // namespace controls
