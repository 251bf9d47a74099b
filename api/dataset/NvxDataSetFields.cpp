// TNvxDataSet: field definitions from the engine's columns, and field values
// moved between the engine record of a buffer and the framework's field
// buffers (formats in platform/dataset/Field.h) with the record field codec.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "api/cursor/NvxEngCursor.h"
#include "api/dataset/NvxDataSet.h"
#include "api/dataset/NvxDataSetEngineValues.h"
#include "api/dataset/NvxDataSetMessages.h"
#include "api/dataset/NvxFieldClasses.h"
#include "api/record/NvxEngRecord.h"
#include "foundation/NvxCodePage.h"
#include "foundation/NvxDate.h"
#include "platform/Abort.h"
#include "platform/CommaText.h"
#include "platform/Format.h"
#include "platform/GuidText.h"
#include "platform/dataset/DataSetMessages.h"
#include "platform/dataset/DatabaseError.h"
#include "platform/dataset/DateTimeFields.h"
#include "storage/NvxRelationColumns.h"

namespace nvx::dataset {

using platform::dataset::TDataSetState;
using platform::dataset::TField;
using platform::dataset::TFieldAttribute;
using platform::dataset::TFieldType;
using platform::dataset::TRecordBuffer;

namespace {

constexpr int32_t kRelationTextLength = 8192;
constexpr int32_t kEnumTextLength = 20;
// The engine record counts time in ticks of 100 ns, the framework's buffers in milliseconds.
constexpr int64_t kTicksPerMs = 10000;
// Equals 864,000,000,000 ticks; a time rounded up to this value wraps to midnight.
constexpr int64_t kTicksPerDay = 0xC92A69C000; // 86,400,000 ms

// Column flags as the engine reports them.
constexpr uint16_t kComputedFlag = 0x01;
constexpr uint16_t kNullFlagByte = 0x08;
constexpr uint16_t kMayBeEmptyFlag = 0x20;

// Copies bytes instead of casting the pointer, so the untyped buffer need not be aligned for T.
template <class T>
T Load(const void* Buffer) {
  T value;
  std::memcpy(&value, Buffer, sizeof value);
  return value;
}

// A null Out only asks whether a value is present. The number of bytes written is the size of T,
// so the caller must pass exactly the type the field's buffer holds.
template <class T>
bool Deliver(void* Out, bool Present, const T& Value) {
  if (Present && Out != nullptr) std::memcpy(Out, &Value, sizeof Value);
  return Present;
}

// Text into a framework text buffer of Capacity bytes, cut before its zero.
bool DeliverText(void* Out, int32_t Capacity, std::string_view Text) {
  if (Out == nullptr) return true;
  // A capacity of 21 takes at most 20 bytes and the closing zero; longer text is cut without an
  // error.
  const size_t length = std::min(Text.size(), static_cast<size_t>(std::max(Capacity - 1, 0)));
  std::memcpy(Out, Text.data(), length);
  static_cast<char*>(Out)[length] = '\0';
  return true;
}

// The text of a framework text buffer of Capacity bytes.
std::string_view BufferText(const void* Buffer, int32_t Capacity) {
  const auto* text = static_cast<const char*>(Buffer);
  // The search stops at Capacity, so a full buffer without a zero is not read past its end. The
  // view points into the buffer and must not outlive it.
  return {text, strnlen(text, static_cast<size_t>(Capacity))};
}

// Ticks of one unit of a time field's precision (1 hours, 2 minutes, 3
// seconds, 4 milliseconds); 0 for a precision the engine does not make.
int64_t TimeUnitTicks(int32_t Precision) noexcept {
  switch (Precision) {
  // An hour is 36,000,000,000 ticks, beyond 32 bits; the 64-bit kTicksPerMs widens the product
  // before it gets that large.
  case 1: return 3600 * 1000 * kTicksPerMs;
  case 2: return 60 * 1000 * kTicksPerMs;
  case 3: return 1000 * kTicksPerMs;
  case 4: return kTicksPerMs;
  default: return 0;
  }
}

} // namespace

// ---- definitions

void TNvxDataSet::InternalInitFieldDefs() {
  // Both lists are emptied first, so a repeated call does not add the columns a second time.
  fieldDefsNvx_.Clear();
  FieldDefs().Clear();
  const int16_t count = NvxCursorGetColumnCount(cursorHandle_);
  CheckResult(count, msg::kReadingFieldDefs);
  // Engine columns count from 1. The number becomes both FieldNo and ColumnNo, which leaves 0 and
  // below to mark calculated fields in the reading and writing code.
  for (int16_t c = 1; c <= count; ++c) {
    std::array<uint8_t, TNvxColumnInfoRec::kSize> block{};
    CheckResult(NvxCursorGetColumnInfo(cursorHandle_, c, block.data()), msg::kReadingFieldDefs);
    const TNvxColumnInfoRec info = TNvxColumnInfoRec::ReadFrom(block);
    const TNvxDataType type = NvxDataTypeOf(NvxColumnTypeToDataType(static_cast<uint16_t>(info.Type)));
    const uint16_t flags = info.Attributes;
    // The engine reports the opposite, that a column may be empty. Flags 0x01 therefore give a
    // computed, read-only and required column, flags 0x20 an ordinary optional one.
    const bool required = (flags & kMayBeEmptyFlag) == 0;
    TNvxFieldDef& def = fieldDefsNvx_.Add(info.Name, type, required, 0);
    def.SetFieldNo(c);
    def.SetInternalCalcField((flags & kComputedFlag) != 0);
    platform::dataset::TFieldAttributes attributes;
    if ((flags & kComputedFlag) != 0) attributes.Include(TFieldAttribute::faReadonly);
    if (required) attributes.Include(TFieldAttribute::faRequired);
    def.SetColumnNo(c);
    // Offset, size and flags are kept here because BuildFieldColumns later makes the codec's field
    // place from them.
    def.SetOffset(info.Offset);
    def.SetRecordSize(info.FieldSize);
    def.SetFlags(flags);
    switch (type) {
    case TNvxDataType::dtString:
    case TNvxDataType::dtWideString: def.SetSize(info.Size); break;
    case TNvxDataType::dtFloat:
    // For a time column this is the unit from 1 to 4 that TimeUnitTicks understands.
    case TNvxDataType::dtTime: def.SetPrecision(info.Size); break;
    case TNvxDataType::dtEnum: {
      // Room for the longest value: a value longer than 20 would be cut.
      size_t longest = kEnumTextLength;
      // Values of 2 and 26 bytes give a size of 26; a list of short ones keeps the minimum of 20.
      for (const std::string& value : platform::CommaTextSplit(info.Detail)) longest = std::max(longest, value.size());
      def.SetSpecification(info.Detail);
      def.SetSize(static_cast<int32_t>(longest));
      break;
    }
    case TNvxDataType::dtAutoInc: {
      std::string joined;
      // Changes the separator: the items A and B of a comma text become "A;B".
      for (const std::string& item : platform::CommaTextSplit(info.Detail)) joined += (joined.empty() ? "" : ";") + item;
      def.SetSpecification(joined);
      attributes.Include(TFieldAttribute::faReadonly);
      break;
    }
    case TNvxDataType::dtLink:
      // The record stores only an id, but the field shows the linked record's text, so its size is
      // that of the longest link text.
      def.SetSize(kLinkTextLength);
      def.SetSpecification(info.Detail);
      break;
    case TNvxDataType::dtRelation:
      def.SetSize(kRelationTextLength);
      def.SetSpecification(info.Detail);
      break;
    case TNvxDataType::dtGuid: def.SetSize(platform::kGuidTextLength); break;
    default: break;
    }
    // Set after the switch, because the auto-number case still adds faReadonly.
    def.SetAttributes(attributes);
    def.SetCalcExpression(info.Formula);
  }
}

// Builds the table that ColumnOf looks up, indexed by column number. It needs the definitions and
// the created fields, as the first loop reads the one and the second the other. Entry 0 and gaps
// in the numbering keep Column at 0, which marks them as unused. Rebuilding invalidates pointers
// that ColumnOf returned earlier.
void TNvxDataSet::BuildFieldColumns() {
  fieldColumns_.assign(1, TFieldColumn{});
  blobFieldCount_ = 0;
  relationKeyColumn_ = 0;
  for (int32_t i = 0; i < fieldDefsNvx_.GetCount(); ++i) {
    TNvxFieldDef& def = fieldDefsNvx_.GetItem(i);
    const int16_t number = def.ColumnNo();
    if (number <= 0) continue;
    // Column 5 needs six entries. The reference below is taken only after this, because growing
    // the vector may move its elements.
    if (static_cast<size_t>(number) >= fieldColumns_.size()) fieldColumns_.resize(static_cast<size_t>(number) + 1);
    TFieldColumn& column = fieldColumns_[static_cast<size_t>(number)];
    column.Type = def.DataTypeNvx();
    column.Column = number;
    // The table level is copied into each place, so tableLevel_ must be set before this runs.
    column.Place = TNvxFieldPlace{def.Offset(), def.RecordSize(), tableLevel_, (def.Flags() & kNullFlagByte) != 0};
    column.Precision = def.Precision();
    column.Required = def.Required();
    // With several auto-number columns the last one keys the relation rows.
    if (def.FieldDataType() == TFieldType::ftAutoInc) relationKeyColumn_ = number;
    if (column.Type == TNvxDataType::dtEnum) column.EnumValues = platform::CommaTextSplit(def.Specification());
  }
  // Slots are numbered 0, 1, 2 in field order and only for blob columns that have a field.
  // Together with a record's BlobEntry, the slot finds the value in the blob cache.
  for (int32_t i = 0; i < FieldCount(); ++i) {
    const TField& field = Fields()[i];
    if (!field.IsBlob() || field.FieldNo() <= 0 || static_cast<size_t>(field.FieldNo()) >= fieldColumns_.size())
      continue;
    fieldColumns_[static_cast<size_t>(field.FieldNo())].BlobSlot = blobFieldCount_++;
  }
}

// Returns null for calculated fields, for numbers past the table and for gaps. The pointer leads
// into fieldColumns_ and holds only until the table is rebuilt.
const TNvxDataSet::TFieldColumn* TNvxDataSet::ColumnOf(const TField& Field) const noexcept {
  const int32_t number = Field.FieldNo();
  if (number <= 0 || static_cast<size_t>(number) >= fieldColumns_.size()) return nullptr;
  const TFieldColumn& column = fieldColumns_[static_cast<size_t>(number)];
  return column.Column > 0 ? &column : nullptr;
}

TNvxDataType TNvxDataSet::DataTypeOf(const TField& Field) const noexcept {
  const TFieldColumn* column = ColumnOf(Field);
  return column != nullptr ? column->Type : TNvxDataType::dtUnknown;
}

platform::dataset::TFieldClass TNvxDataSet::GetFieldClass(TFieldType Type) const {
  switch (Type) {
  // The explicit conversion gives each lambda the base class pointer as its return type, instead
  // of a pointer to the derived field.
  case TFieldType::ftString: return [] { return std::unique_ptr<TField>(std::make_unique<TNvxStringField>()); };
  case TFieldType::ftBlob: return [] { return std::unique_ptr<TField>(std::make_unique<TNvxBlobField>()); };
  case TFieldType::ftMemo: return [] { return std::unique_ptr<TField>(std::make_unique<TNvxMemoField>()); };
  case TFieldType::ftWideString:
    return [] { return std::unique_ptr<TField>(std::make_unique<TNvxWideStringField>()); };
  case TFieldType::ftLargeint: return [] { return std::unique_ptr<TField>(std::make_unique<TNvxLargeIntField>()); };
  default: return TDataSet::GetFieldClass(Type);
  }
}

// ---- reading

bool TNvxDataSet::GetFieldData(const TField& Field, void* Buffer) const {
  // Calculated fields report no value outside these states; stored columns are read in whatever
  // state supplies a record buffer.
  if (Field.FieldNo() <= 0) {
    switch (State()) {
    case TDataSetState::dsBrowse:
    case TDataSetState::dsEdit:
    case TDataSetState::dsInsert:
    case TDataSetState::dsCalcFields:
    case TDataSetState::dsBlockRead: break;
    default: return false;
    }
  }
  return ReadFieldValue(Field, Buffer, GetActiveRecordBuffer());
}

// The result tells whether the field has a value; for stored columns Out is written only when it
// does. A null Out makes the call a plain test for emptiness. Each case must deliver the exact
// buffer type that ConvertAndStore loads for the same column type, since the two are each other's
// reverse.
bool TNvxDataSet::ReadFieldValue(const TField& Field, void* Out, TRecordBuffer Record) const {
  if (Record == nullptr) return false;
  // Calculated values lie in the same buffer, directly behind the engine record.
  if (Field.FieldNo() <= 0) return ReadCalcField(Field, Record + recordSize_, Out);
  const TFieldColumn* column = ColumnOf(Field);
  if (column == nullptr) return false;
  const TNvxFieldPlace& place = column->Place;
  switch (column->Type) {
  case TNvxDataType::dtString: {
    std::string text;
    return NvxReadStringField(Record, place, text) && DeliverText(Out, Field.DataSize(), text);
  }
  case TNvxDataType::dtInteger:
  case TNvxDataType::dtAutoInc: {
    int32_t value = 0;
    const bool present = NvxReadIntegerField(Record, place, value);
    return Deliver(Out, present, value);
  }
  case TNvxDataType::dtSmallInt: {
    int16_t value = 0;
    const bool present = NvxReadSmallIntField(Record, place, value);
    return Deliver(Out, present, value);
  }
  case TNvxDataType::dtFloat: {
    double value = 0;
    const bool present = NvxReadFloatField(Record, place, value);
    return Deliver(Out, present, value);
  }
  case TNvxDataType::dtByte:
  case TNvxDataType::dtBoolean: {
    // The whole 16-bit buffer: a byte in its first half alone would leave
    // the other half as it was.
    uint8_t value = 0;
    // Read in a statement of its own: the order in which arguments are evaluated is not fixed, so
    // inside the call below the value might be converted before it was filled.
    const bool present = NvxReadByteField(Record, place, value);
    return Deliver(Out, present, static_cast<int16_t>(value));
  }
  case TNvxDataType::dtDate: {
    int32_t date = 0;
    // A stored date of 0 or below means no date. Others go through the engine's day number to the
    // framework's day count.
    if (!NvxReadIntegerField(Record, place, date) || date <= 0) return false;
    return Deliver(Out, true, NvxDayToRtlDay(NvxDateToDayNumber(date)));
  }
  case TNvxDataType::dtEnum: {
    uint8_t ordinal = 0;
    // Ordinals count from 1 and the list from 0: of three values, ordinal 3 takes entry 2, while
    // ordinal 4 reports no value.
    if (!NvxReadEnumField(Record, place, ordinal) || ordinal > column->EnumValues.size()) return false;
    return DeliverText(Out, Field.DataSize(), column->EnumValues[ordinal - 1u]);
  }
  case TNvxDataType::dtLink: {
    int32_t id = 0;
    // The record holds the id of the linked record; 0 or less means no link, and the engine is not
    // asked for a text.
    if (!NvxReadLinkField(Record, place, id) || id <= 0) return false;
    std::array<char16_t, kLinkTextLength + 1> wide{};
    const int16_t result = NvxCursorGetLinkText(cursorHandle_, column->Column, id, wide.data(), kLinkTextLength);
    // This one failure is not raised: id 17 shows as "(17)". Other negative results raise in the
    // line below.
    if (result == kUnknownColumn) return DeliverText(Out, Field.DataSize(), "(" + std::to_string(id) + ")");
    CheckResult(result, msg::kReadingData);
    const std::string text = NvxWideToAnsi(std::u16string_view(wide.data()));
    return !text.empty() && DeliverText(Out, Field.DataSize(), text);
  }
  case TNvxDataType::dtTime: {
    int64_t ticks = 0;
    const bool present = NvxReadTimeField(Record, place, ticks);
    // Noon is 432,000,000,000 ticks and gives 43,200,000 ms; a fraction of a millisecond is
    // dropped.
    return Deliver(Out, present, static_cast<int32_t>(ticks / kTicksPerMs));
  }
  case TNvxDataType::dtRelation: {
    // The text comes from the relation rows and not from the record's bytes; missing relations and
    // an empty text both count as no value.
    const TNvxRelations* relations = GetRelations(Field, Record);
    const std::string text = relations != nullptr ? relations->GetText() : std::string();
    return !text.empty() && DeliverText(Out, Field.DataSize(), text);
  }
  case TNvxDataType::dtDateTime: {
    TNvxTimeStampRec stamp;
    if (!NvxReadTimeStampField(Record, place, stamp)) return false;
    const double msecs = platform::dataset::RtlStampToMSecs(NvxTimeStampToRtl(stamp));
    // Negative milliseconds are reported as no value.
    return Deliver(Out, msecs >= 0, msecs);
  }
  case TNvxDataType::dtWideString: {
    std::u16string text;
    if (!NvxReadWideStringField(Record, place, text)) return false;
    if (Out == nullptr) return true;
    // Size counts UTF-16 units, not bytes, and excludes the zero: size 10 needs a buffer of 11
    // units, or 22 bytes.
    const size_t length = std::min(text.size(), static_cast<size_t>(std::max(Field.Size(), 0)));
    auto* units = static_cast<char16_t*>(Out);
    std::copy_n(text.data(), length, units);
    units[length] = u'\0';
    return true;
  }
  case TNvxDataType::dtLargeInt: {
    int64_t value = 0;
    const bool present = NvxReadInt64Field(Record, place, value);
    return Deliver(Out, present, value);
  }
  case TNvxDataType::dtGuid: {
    ThvGuid guid{};
    return NvxReadGuidField(Record, place, guid) && DeliverText(Out, Field.DataSize(), platform::GuidToString(guid));
  }
  case TNvxDataType::dtMemo:
  case TNvxDataType::dtBlob:
  case TNvxDataType::dtWideMemo: {
    // A value changed in the cache counts, the record's reference does not yet.
    const int32_t entry = Bookkeeping(Record).BlobEntry;
    if (const TBlobInfo* info = column->BlobSlot >= 0 ? blobCache_.FindSlot(entry, static_cast<size_t>(column->BlobSlot))
                                                       : nullptr;
        info != nullptr && info->Loaded)
      return !info->Bytes.empty();
    // Without a loaded cache value, a reference other than 0 means that a value is stored. The
    // content itself is not copied to Out in this case.
    int32_t reference = 0;
    return NvxReadIntegerField(Record, place, reference) && reference != 0;
  }
  default: return false;
  }
}

// The engine starts a new record's required dates and time stamps at 1
// January of year 1: read as such they would pass for a date entered and
// escape the required check. Nobody set them: they are empty.
void TNvxDataSet::ClearStartDates(TRecordBuffer Record) const {
  for (const TFieldColumn& column : fieldColumns_) {
    // Skips the unused table entries as well as optional columns.
    if (column.Column <= 0 || !column.Required) continue;
    if (column.Type == TNvxDataType::dtDate) {
      int32_t date = 0;
      // Only the exact start value is cleared; another date, such as one set by a default, stays.
      if (NvxReadIntegerField(Record, column.Place, date) && date == kNvxDateOfYearOne)
        NvxWriteIntegerField(Record, column.Place, true, 0);
    } else if (column.Type == TNvxDataType::dtDateTime) {
      TNvxTimeStampRec stamp;
      // Both parts must match, so a stamp on the same day with a second part other than 0 is kept.
      if (NvxReadTimeStampField(Record, column.Place, stamp) && stamp == TNvxTimeStampRec{kNvxDateOfYearOne, 0})
        NvxWriteTimeStampField(Record, column.Place, true, TNvxTimeStampRec{});
    }
  }
}

// ---- writing

void TNvxDataSet::SetFieldData(TField& Field, const void* Buffer) {
  const TDataSetState state = State();
  // The range test relies on the order of the state enumeration; dsInternalCalc is tested
  // separately.
  const bool editing = (state >= TDataSetState::dsEdit && state <= TDataSetState::dsNewValue) ||
                       state == TDataSetState::dsInternalCalc;
  if (!editing) platform::dataset::DatabaseError(platform::dataset::msg::kNotEditing, this);
  if (Field.FieldNo() <= 0) {
    // A calculated field takes values only while the data set is calculating. The stored columns
    // below have the reverse rule and refuse writes in dsCalcFields.
    if (state != TDataSetState::dsCalcFields && state != TDataSetState::dsInternalCalc)
      platform::dataset::DatabaseErrorFmt(platform::dataset::msg::kFieldReadOnly, Field.DisplayName(), this);
    WriteCalcField(Field, GetActiveRecordBuffer() + recordSize_, Buffer);
  } else {
    if (state == TDataSetState::dsCalcFields) platform::dataset::DatabaseError(platform::dataset::msg::kNotEditing, this);
    // A null Buffer means emptying the field, so a required column is refused before validation or
    // conversion starts.
    if (Field.Required() && Buffer == nullptr)
      platform::dataset::DatabaseErrorFmt(msg::kFieldMustNotBeEmpty, Field.DisplayName(), this);
    // Key and filter states are exempt, so a read-only column such as an auto-number can still
    // receive a search value.
    if (Field.ReadOnly() && state != TDataSetState::dsSetKey && state != TDataSetState::dsFilter)
      platform::dataset::DatabaseErrorFmt(platform::dataset::msg::kFieldReadOnly, Field.DisplayName(), this);
    // Runs before anything is stored: if validation raises, the record keeps its old value.
    Field.Validate(Buffer);
    const TFieldColumn* column = ColumnOf(Field);
    if (column == nullptr)
      platform::dataset::DatabaseErrorFmt(platform::dataset::msg::kFieldNotFound, Field.FieldName(), this);
    // An fkInternalCalc field passes the checks above, but its value is not written to the record
    // here.
    if (Field.FieldKind() != platform::dataset::TFieldKind::fkInternalCalc) StoreChecked(Field, *column, Buffer);
  }
  // No change event goes out for values written while calculating, filtering or supplying new
  // values.
  if (state != TDataSetState::dsCalcFields && state != TDataSetState::dsFilter && state != TDataSetState::dsNewValue)
    DataEvent(platform::dataset::TDataEvent::deFieldChange, {.Field = &Field});
}

// Gives OnWriteFieldError the chance to decide about a failed conversion. The action starts as
// daFail, so a handler that leaves it alone gets the original exception rethrown; daAbort ends the
// operation with an abort instead. With another action the method returns normally and
// SetFieldData carries on.
void TNvxDataSet::StoreChecked(TField& Field, const TFieldColumn& Column, const void* Value) {
  try {
    ConvertAndStore(Field, Column, Value);
  } catch (const platform::EAbort&) {
    // This handler must stand before the general one, as catch clauses are tried in order; an
    // abort thus never reaches the event.
    throw;
  } catch (const std::exception& error) {
    if (!OnWriteFieldError) throw;
    platform::dataset::TDataAction action = platform::dataset::TDataAction::daFail;
    OnWriteFieldError(*this, Field, action, error);
    if (action == platform::dataset::TDataAction::daFail) throw;
    if (action == platform::dataset::TDataAction::daAbort) platform::Abort();
  }
}

// Writes the value into the active record buffer in the engine's format. A null Value stores the
// column as empty. Relation texts, memos and blobs are the exception: they are handed to their own
// stores and reach the engine with the post.
void TNvxDataSet::ConvertAndStore(const TField& Field, const TFieldColumn& Column, const void* Value) {
  uint8_t* record = GetActiveRecordBuffer();
  const TNvxFieldPlace& place = Column.Place;
  const bool empty = Value == nullptr;
  switch (Column.Type) {
  case TNvxDataType::dtString:
    NvxWriteStringField(record, place, empty, empty ? std::string_view("") : BufferText(Value, Field.DataSize()));
    break;
  case TNvxDataType::dtInteger:
  case TNvxDataType::dtAutoInc: NvxWriteIntegerField(record, place, empty, empty ? 0 : Load<int32_t>(Value)); break;
  case TNvxDataType::dtSmallInt: NvxWriteSmallIntField(record, place, empty, empty ? 0 : Load<int16_t>(Value)); break;
  case TNvxDataType::dtFloat: NvxWriteFloatField(record, place, empty, empty ? 0.0 : Load<double>(Value)); break;
  case TNvxDataType::dtByte: {
    const int16_t value = empty ? 0 : Load<int16_t>(Value);
    // The framework's buffer is 16 bits wide: without this test 256 would be stored as 0 and -1 as
    // 255.
    if (value < 0 || value > 255)
      platform::dataset::DatabaseErrorFmt(platform::dataset::msg::kValueTooLarge, Field.DisplayName(), this);
    NvxWriteByteField(record, place, empty, static_cast<uint8_t>(value));
    break;
  }
  case TNvxDataType::dtBoolean:
    // Keeps the low byte only: a buffer of 1 stores 1, one of -1 stores 255.
    NvxWriteByteField(record, place, empty, static_cast<uint8_t>(empty ? 0 : Load<int16_t>(Value) & 0xFF));
    break;
  case TNvxDataType::dtDate:
    NvxWriteIntegerField(record, place, empty, empty ? 0 : NvxDayNumberToDate(NvxRtlDayToDay(Load<int32_t>(Value))));
    break;
  case TNvxDataType::dtEnum: {
    const std::string_view text = empty ? std::string_view() : BufferText(Value, Field.DataSize());
    // An empty text clears the column just as a null value does; no ordinal is looked up.
    if (text.empty()) {
      NvxWriteByteField(record, place, true, 0);
      break;
    }
    const int16_t ordinal = NvxCursorGetEnumOrdinal(cursorHandle_, Column.Column, std::string(text).c_str());
    // Raised before the write, so a text outside the list leaves the old ordinal in the record.
    if (ordinal <= 0) platform::dataset::DatabaseErrorFmt(msg::kInvalidEnumValue, NvxAnsiToUtf8(text), this);
    NvxWriteByteField(record, place, false, static_cast<uint8_t>(ordinal));
    break;
  }
  case TNvxDataType::dtLink: {
    const std::string_view text = empty ? std::string_view() : BufferText(Value, Field.DataSize());
    // An empty text gives id 0, which is stored as empty. For other texts ResolveLink returns a
    // positive id or raises.
    const int32_t id = text.empty() ? 0 : ResolveLink(Field, std::string(text));
    NvxWriteLinkField(record, place, id == 0, id);
    break;
  }
  case TNvxDataType::dtTime: {
    if (empty) {
      NvxWriteTimeField(record, place, true, 0);
      break;
    }
    const int64_t unit = TimeUnitTicks(Column.Precision);
    if (unit == 0) platform::dataset::DatabaseError(msg::kTimePrecision, this);
    // Widened before multiplying, since a day's milliseconds times 10,000 do not fit into 32 bits.
    const int64_t ticks = static_cast<int64_t>(Load<int32_t>(Value)) * kTicksPerMs;
    // Rounds half up to the column's unit, then wraps at midnight. With minutes, 08:30:30 becomes
    // 08:31, and 23:59:30 rounds to 24:00, which is stored as 00:00.
    NvxWriteTimeField(record, place, false, ((ticks + unit / 2) / unit * unit) % kTicksPerDay);
    break;
  }
  case TNvxDataType::dtRelation:
    StoreRelationText(Field, empty ? std::string() : std::string(BufferText(Value, Field.DataSize())));
    break;
  case TNvxDataType::dtDateTime: {
    TNvxTimeStampRec stamp{};
    // The milliseconds arrive as a double and are rounded to whole ones before they are split into
    // date and time.
    if (!empty) stamp = NvxRtlToTimeStamp(platform::dataset::MSecsToRtlStamp(std::round(Load<double>(Value))), false);
    NvxWriteTimeStampField(record, place, empty, stamp);
    break;
  }
  case TNvxDataType::dtWideString: {
    std::u16string_view text = u""; // never a null view: the codec copies from it
    if (!empty) {
      const auto* units = static_cast<const char16_t*>(Value);
      const size_t capacity = static_cast<size_t>(std::max(Field.Size(), 0));
      // The search for the zero ends at the field's size, so a longer text is cut there.
      text = std::u16string_view(units, static_cast<size_t>(std::find(units, units + capacity, u'\0') - units));
    }
    NvxWriteWideStringField(record, place, empty, text);
    break;
  }
  case TNvxDataType::dtLargeInt: NvxWriteInt64Field(record, place, empty, empty ? 0 : Load<int64_t>(Value)); break;
  case TNvxDataType::dtGuid: {
    const std::string_view text = empty ? std::string_view() : BufferText(Value, Field.DataSize());
    const ThvGuid guid = text.empty() ? ThvGuid{} : platform::StringToGuid(text);
    // An empty text is stored as empty, not as a GUID made of zeros.
    NvxWriteGuidField(record, place, text.empty(), guid);
    break;
  }
  default:
    // Memos and blobs travel through the blob cache: emptying one stores an
    // empty value with the post.
    if (empty && Column.BlobSlot >= 0) {
      StoreBlobData(Field, record, {});
      // WriteCachedBlobs skips columns without this mark, so the post would otherwise leave the
      // old content in place.
      MarkBlobModified(Field, record);
    }
    break;
  }
}

// ---- links

int32_t TNvxDataSet::ResolveLink(const TField& Field, const std::string& Text) {
  // Dereferenced without a test: the field must have a column, which SetFieldData has checked on
  // the path through ConvertAndStore.
  const TFieldColumn& column = *ColumnOf(Field);
  const std::u16string wide = NvxAnsiToWide(Text);
  int16_t match = 0;
  int32_t id = NvxCursorLookupLink(cursorHandle_, column.Column, wide.c_str(), &match);
  // A text without a record is no failure yet, as the handler below may still name one.
  if (id < 0 && id != kNoRecord) CheckResult(id, msg::kSearchingLink);
  bool cancel = false;
  // A match below 2 is not accepted on its own, even with a positive id. If alwaysAskLinks_ is
  // set, the handler decides about full matches too.
  if (match < 2 || alwaysAskLinks_) {
    // Refusal is the default: id 42 with match 1 and no handler raises. A handler must clear
    // cancel and leave a positive id for the text to pass.
    cancel = true;
    if (OnResolveLink) OnResolveLink(*this, Field.FieldNo(), wide, id, cancel);
  }
  // A handler that lets the text pass must have named a record.
  if (cancel || id <= 0) {
    throw platform::EConvertError(
        platform::StrFormat(msg::kInvalidLinkValue, NvxAnsiToUtf8(Text).c_str(), Field.DisplayName().c_str()));
  }
  return id;
}

// Gives the stored id without fetching the link text; the result is 0 when there is no active
// record buffer.
int32_t TNvxDataSet::GetLinkValue(const TField& Field) const {
  const TFieldColumn* column = ColumnOf(Field);
  if (column == nullptr || column->Type != TNvxDataType::dtLink)
    platform::dataset::DatabaseErrorFmt(msg::kNotALinkField, Field.FieldName(), this);
  const TRecordBuffer record = GetActiveRecordBuffer();
  int32_t id = 0;
  if (record != nullptr) NvxReadLinkField(record, column->Place, id);
  return id;
}

// Stores an id that is already known, so neither ResolveLink nor its handler runs. The allowed
// states and the change event are the same as in SetFieldData.
void TNvxDataSet::SetLinkValue(TField& Field, int32_t Id) {
  const TFieldColumn* column = ColumnOf(Field);
  if (column == nullptr || column->Type != TNvxDataType::dtLink)
    platform::dataset::DatabaseErrorFmt(msg::kNotALinkField, Field.FieldName(), this);
  const TDataSetState state = State();
  const bool editing = (state >= TDataSetState::dsEdit && state <= TDataSetState::dsNewValue) ||
                       state == TDataSetState::dsInternalCalc;
  if (!editing) platform::dataset::DatabaseError(platform::dataset::msg::kNotEditing, this);
  // An id of 0 or below clears the link.
  NvxWriteLinkField(GetActiveRecordBuffer(), column->Place, Id <= 0, Id);
  if (state != TDataSetState::dsCalcFields && state != TDataSetState::dsFilter && state != TDataSetState::dsNewValue)
    DataEvent(platform::dataset::TDataEvent::deFieldChange, {.Field = &Field});
}

} // namespace nvx::dataset
