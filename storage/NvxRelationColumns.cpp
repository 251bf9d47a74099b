/*
 * Builds, copies and streams the column definitions of a relation, and packs a column description
 * into a fixed block of bytes and back. The facts of a type choose the subclass. The base
 * constructor sets a default Size, the string and time constructors replace it, and the factory
 * for file columns finally puts the file's own size over both. In a stream the type code comes
 * first because it decides the class, followed by the base fields and then those of the subclass,
 * so each load must read in the order of its save. The null-flag bit and the byte it adds to Size
 * have to change together.
 */
#include "storage/NvxRelationColumns.h"

#include <algorithm>
#include <cstring>

#include "foundation/NvxCodePage.h"
#include "foundation/hvMemory.h"
#include "storage/NvxFieldCodec.h"
#include "storage/NvxRelationCalculations.h"

namespace {

constexpr int32_t kDefaultStringLength = 80;
constexpr int16_t kDefaultDecimals = 2;
constexpr int16_t kDefaultTimePrecision = 4;
// Stands in for a precision outside 1 to 4: a column made with 0 or 7 gets precision 2 and two
// data bytes.
constexpr int16_t kFallbackTimePrecision = 2;

std::string CutShort(std::string_view Text) { return std::string(Text.substr(0, kShortStringMax)); }

// The values of an Enum column of a table file, one per line, as identifiers.
std::vector<std::string> EnumValueNames(std::u16string_view Values) {
  std::vector<std::string> names;
  size_t start = 0;
  while (start <= Values.size()) {
    // Without a further line break find gives npos, which min turns into the text's length. The
    // next start is then one past the end and the loop stops.
    const size_t end = std::min(Values.find(u'\n', start), Values.size());
    std::u16string_view value = Values.substr(start, end - start);
    if (!value.empty() && value.back() == u'\r') value.remove_suffix(1);
    // An empty line between others is kept as an empty name because ordinals count positions: in
    // "A", "", "B" the last value stays number 3. Only an empty last line is dropped, so "A" with
    // a closing line break gives one name, and an empty text gives none.
    if (!value.empty() || end < Values.size()) names.push_back(NvxEnumValueName(NvxWideToAnsi(value)));
    start = end + 1;
  }
  return names;
}

// ---- the column stream: little-endian numbers, texts as a 32-bit count and UTF-16 units

void WriteInt16(platform::Stream& Stream, int16_t Value) { Stream.WriteBuffer(&Value, sizeof Value); }
void WriteInt32(platform::Stream& Stream, int32_t Value) { Stream.WriteBuffer(&Value, sizeof Value); }
void WriteText(platform::Stream& Stream, std::string_view Text) { hvStreamWriteWideStr32(Stream, NvxAnsiToWide(Text)); }

int16_t ReadInt16(platform::Stream& Stream) {
  int16_t value = 0;
  Stream.ReadBuffer(&value, sizeof value);
  return value;
}
int32_t ReadInt32(platform::Stream& Stream) {
  int32_t value = 0;
  Stream.ReadBuffer(&value, sizeof value);
  return value;
}
std::string ReadText(platform::Stream& Stream) { return NvxWideToAnsi(hvStreamReadWideStr32(Stream)); }
// Applies the limit of the constructors to streamed texts too, as loading assigns the fields
// directly.
std::string ReadShortText(platform::Stream& Stream) { return CutShort(ReadText(Stream)); }

// ---- the column info record's texts

void PutText(std::span<uint8_t> Field, std::string_view Text) {
  // One byte stays free for the zero: in the 41-byte name field a text of 45 characters is cut to
  // 40 and the zero goes to index 40. The field must not be empty, or the subtraction would wrap.
  const size_t n = std::min(Text.size(), Field.size() - 1);
  std::memcpy(Field.data(), Text.data(), n);
  Field[n] = 0;
}

std::string GetText(std::span<const uint8_t> Field, size_t MaxLength) {
  const auto* begin = reinterpret_cast<const char*>(Field.data());
  const size_t limit = std::min(Field.size(), MaxLength);
  // strnlen stops at the limit, so a field without a zero byte is not read past its end.
  return std::string(begin, strnlen(begin, limit));
}

} // namespace

// ---------------------------------------------------------------------------
// Type codes

std::string_view NvxColumnTypeName(int16_t Type) noexcept { return NvxTypeFacts(Type).Name; }

std::string_view NvxColumnConversionName(int16_t Type) noexcept { return NvxTypeFacts(Type).ConversionName; }

// The table file's rule for new columns is this rule.
bool NvxTypeHasNullFlag(int16_t Type, int16_t Level) noexcept { return NvxTypeGetsNullFlag(Type, Level); }

// ---------------------------------------------------------------------------
// TNvxColumnDef

TNvxColumnDef::TNvxColumnDef(std::string_view Name, int32_t Flags, int16_t ColumnType)
    : Name(CutShort(Name)),
      ColumnType(ColumnType),
      Size(static_cast<int16_t>(NvxTypeDefaultSize(ColumnType, kNvxNewestLevel) +
                                ((Flags & kNvxColNullFlag) != 0 ? 1 : 0))),
      Flags(Flags) {}

// Written out because the calculation is held by a unique_ptr and cannot be copied. Members not
// listed here start from their initialisers, so a new field that clones should carry must be added
// to this list; the copy constructors of the subclasses pass through it as well.
TNvxColumnDef::TNvxColumnDef(const TNvxColumnDef& Source)
    : TObject(),
      Name(Source.Name),
      ColumnType(Source.ColumnType),
      Size(Source.Size),
      Flags(Source.Flags),
      Offset(Source.Offset) {}

// Defined here because destroying the calculation needs its complete class, which the header only
// declares.
TNvxColumnDef::~TNvxColumnDef() = default;

std::unique_ptr<TNvxColumnDef> TNvxColumnDef::CreateOfType(int16_t ColumnType, std::string_view Name, int32_t Flags) {
  const TNvxTypeFacts& facts = NvxTypeFacts(ColumnType);
  if (!facts.IsColumn) return nullptr;
  // The flag has to be set before construction, since the constructors work out Size from it. A
  // WideString of the default length takes 80 * 2 + 2 = 162 bytes, and 163 with the flag.
  if ((Flags & kNvxColNullable) != 0 && NvxTypeHasNullFlag(ColumnType, kNvxNewestLevel)) Flags |= kNvxColNullFlag;
  switch (facts.Definition) {
    case TNvxColumnDefKind::String: {
      const int32_t length = ColumnType == ctChar ? 1 : kDefaultStringLength;
      return std::make_unique<TNvxStringColumnDef>(Name, length, Flags, ColumnType);
    }
    case TNvxColumnDefKind::Number:
      return std::make_unique<TNvxNumberColumnDef>(Name, kDefaultDecimals, Flags, ColumnType);
    case TNvxColumnDefKind::Enum:
      return std::make_unique<TNvxEnumColumnDef>(Name, std::vector<std::string>{}, Flags, ColumnType);
    case TNvxColumnDefKind::RecordId:
      return std::make_unique<TNvxRecordIdColumnDef>(Name, "", Flags, ColumnType);
    case TNvxColumnDefKind::Adl:
      return std::make_unique<TNvxAdlColumnDef>(Name, "", Flags, ColumnType);
    case TNvxColumnDefKind::Time:
      return std::make_unique<TNvxTimeColumnDef>(Name, kDefaultTimePrecision, Flags, ColumnType);
    case TNvxColumnDefKind::Plain:
      break;
  }
  return std::make_unique<TNvxColumnDef>(Name, Flags, ColumnType);
}

std::unique_ptr<TNvxColumnDef> TNvxColumnDef::CreateOfColumn(const TColumnDefinition& Column, int32_t Offset) {
  const auto type = static_cast<int16_t>(Column.TypeCode);
  const std::string& name = Column.Name;
  std::unique_ptr<TNvxColumnDef> def;
  // Every definition kind needs a case that sets def, because the lines after the switch
  // dereference it without a test.
  switch (NvxTypeFacts(type).Definition) {
    case TNvxColumnDefKind::String:
      def = std::make_unique<TNvxStringColumnDef>(name, std::max(NvxColumnMaxChars(Column), 1), Column.Flags, type);
      break;
    case TNvxColumnDefKind::Number:
      // Keeps the low four bits, so the decimals lie between 0 and 15: a precision of 18 gives 2.
      def = std::make_unique<TNvxNumberColumnDef>(name, static_cast<int16_t>(Column.Precision & 15), Column.Flags,
                                                  type);
      break;
    case TNvxColumnDefKind::Enum:
      def = std::make_unique<TNvxEnumColumnDef>(name, EnumValueNames(Column.EnumValues), Column.Flags, type);
      break;
    case TNvxColumnDefKind::RecordId:
      def = std::make_unique<TNvxRecordIdColumnDef>(name, "", Column.Flags, type);
      break;
    case TNvxColumnDefKind::Adl:
      def = std::make_unique<TNvxAdlColumnDef>(name, Column.LinkTarget, Column.Flags, type);
      break;
    case TNvxColumnDefKind::Time:
      def = std::make_unique<TNvxTimeColumnDef>(name, Column.Precision, Column.Flags, type);
      break;
    case TNvxColumnDefKind::Plain:
      def = std::make_unique<TNvxColumnDef>(name, Column.Flags, type);
      break;
  }
  // Must follow construction: the field size of the file replaces the one the constructor derived
  // from length or precision.
  def->Size = static_cast<int16_t>(Column.FieldSize());
  def->Offset = Offset;
  return def;
}

std::unique_ptr<TNvxColumnDef> TNvxColumnDef::ReadFromStream(platform::Stream& Stream) {
  const int16_t type = ReadInt16(Stream);
  // Only the class matters at this point, as loading overwrites name, flags and size. A string
  // definition starts with 81 bytes for 80 characters and then takes the streamed Size, from which
  // MaxLength works, so the length needs no place of its own in the stream.
  std::unique_ptr<TNvxColumnDef> def = CreateOfType(type, "", 0);
  if (def == nullptr) throw platform::EReadError("Column stream names type " + std::to_string(type));
  def->LoadFromStream(Stream);
  return def;
}

std::unique_ptr<TNvxColumnDef> TNvxColumnDef::Clone() const {
  // make_unique cannot reach the protected copy constructor. A subclass has to override this
  // method, otherwise its clone would be a plain definition without the subclass's fields.
  return std::unique_ptr<TNvxColumnDef>(new TNvxColumnDef(*this));
}

void TNvxColumnDef::SaveToStream(platform::Stream& Stream) const {
  // LoadFromStream does not read this code back; ReadFromStream takes it off the stream first.
  // Offset and the calculation are not written, so a definition read from a stream has offset 0
  // until its owner sets it.
  WriteInt16(Stream, ColumnType);
  WriteText(Stream, Name);
  WriteInt32(Stream, Flags);
  WriteInt16(Stream, Size);
}

void TNvxColumnDef::LoadFromStream(platform::Stream& Stream) {
  Name = ReadText(Stream);
  Flags = ReadInt32(Stream);
  Size = ReadInt16(Stream);
}

uint8_t TNvxColumnDef::CalcKind() const noexcept {
  if (Calculation == nullptr) return kNvxCalcNone;
  // The formula bit is tested before the bit for posting, which has no effect alone. With a
  // calculation present, flags 0x04 give kNvxCalcInitial, 0x05 kNvxCalcOnPost and 0x01
  // kNvxCalcOnWrite.
  if ((Flags & kNvxColCalculation) == 0) return kNvxCalcInitial;
  return (Flags & kNvxColEvaluateOnPost) != 0 ? kNvxCalcOnPost : kNvxCalcOnWrite;
}

void TNvxColumnDef::SetCalculation(std::unique_ptr<TNvxCalculation> Value) { Calculation = std::move(Value); }

bool TNvxColumnDef::SetNullable(bool On, int16_t Level) {
  const bool hasFlagByte = NvxTypeHasNullFlag(ColumnType, Level);
  if (On) {
    Flags |= kNvxColNullable;
    // The test of the present flag makes repeated calls harmless to Size: 4 becomes 5 on the first
    // call and stays 5 on the second. For a type without a flag byte at this level only the
    // nullable bit changes.
    if (hasFlagByte && !HasNullFlag()) {
      Flags |= kNvxColNullFlag;
      ++Size;
    }
  } else {
    Flags &= ~kNvxColNullable;
    // The byte is removed only where Level grants one, so switching on and off should use the same
    // level. Offset is not touched here; after a change of Size the positions of the following
    // columns are the owner's to set.
    if (hasFlagByte && HasNullFlag()) {
      Flags &= ~kNvxColNullFlag;
      --Size;
    }
  }
  return hasFlagByte;
}

// ---------------------------------------------------------------------------
// Subclasses

TNvxStringColumnDef::TNvxStringColumnDef(std::string_view Name, int32_t Length, int32_t Flags, int16_t ColumnType)
    : TNvxColumnDef(Name, Flags, ColumnType) {
  int32_t size;
  switch (ColumnType) {
    case ctChar:
      size = 1;
      break;
    case ctWideString:
      size = Length * 2 + 2;
      break;
    default:
      // The length prefix grows from one byte to two at 256 characters: 255 characters need 256
      // bytes, 256 need 258.
      size = Length < kNvxLongStringLength ? Length + 1 : Length + 2;
      break;
  }
  // Replaces the base constructor's Size as a whole, so the flag byte is counted again here. Size
  // is a signed 16-bit number: a WideString of 16382 characters takes 32766 bytes, or 32767 with
  // the flag byte, the largest value that fits.
  Size = static_cast<int16_t>(size + (HasNullFlag() ? 1 : 0));
}

int32_t TNvxStringColumnDef::MaxLength() const noexcept {
  switch (ColumnType) {
    case ctChar:
      return 1;
    case ctString:
      // The capacity is worked out from Size at each call, so it follows a Size set by a file, a
      // stream or SetNullable. The flag is passed along because Size includes its byte.
      return NvxStringFieldCapacity(Size, HasNullFlag());
    case ctWideString:
      return NvxWideStringFieldCapacity(Size, HasNullFlag());
    default:
      return 0;
  }
}

TNvxNumberColumnDef::TNvxNumberColumnDef(std::string_view Name, int16_t Decimals, int32_t Flags, int16_t ColumnType)
    : TNvxColumnDef(Name, Flags, ColumnType), Decimals(Decimals) {}

void TNvxNumberColumnDef::SaveToStream(platform::Stream& Stream) const {
  TNvxColumnDef::SaveToStream(Stream);
  WriteInt16(Stream, Digits);
  WriteInt16(Stream, Decimals);
}

void TNvxNumberColumnDef::LoadFromStream(platform::Stream& Stream) {
  TNvxColumnDef::LoadFromStream(Stream);
  // Both numbers have 16 bits, so an order different from the one in SaveToStream would raise no
  // error and only swap the values.
  Digits = ReadInt16(Stream);
  Decimals = ReadInt16(Stream);
}

TNvxTimeColumnDef::TNvxTimeColumnDef(std::string_view Name, int16_t Precision, int32_t Flags, int16_t ColumnType)
    : TNvxColumnDef(Name, Flags, ColumnType),
      Precision(Precision >= 1 && Precision <= 4 ? Precision : kFallbackTimePrecision) {
  // Uses the member, since the bare name means the parameter, which may be out of range. For a
  // parameter of 7 the member is 2 and the data size 2, where the parameter itself would give 4.
  Size = static_cast<int16_t>((this->Precision <= 2 ? 2 : 4) + (HasNullFlag() ? 1 : 0));
}

void TNvxTimeColumnDef::SaveToStream(platform::Stream& Stream) const {
  TNvxColumnDef::SaveToStream(Stream);
  WriteInt16(Stream, Precision);
}

void TNvxTimeColumnDef::LoadFromStream(platform::Stream& Stream) {
  TNvxColumnDef::LoadFromStream(Stream);
  Precision = ReadInt16(Stream);
}

TNvxAdlColumnDef::TNvxAdlColumnDef(std::string_view Name, std::string_view TargetName, int32_t Flags,
                                   int16_t ColumnType)
    : TNvxColumnDef(Name, Flags, ColumnType), TargetName(CutShort(TargetName)) {}

void TNvxAdlColumnDef::SaveToStream(platform::Stream& Stream) const {
  TNvxColumnDef::SaveToStream(Stream);
  // The slot numbers are not streamed because they hold only within a session. A definition made
  // by ReadFromStream has its initial 0, 0 and 255 until the session resolves the links.
  WriteText(Stream, TargetName);
}

void TNvxAdlColumnDef::LoadFromStream(platform::Stream& Stream) {
  TNvxColumnDef::LoadFromStream(Stream);
  TargetName = ReadShortText(Stream);
}

TNvxRecordIdColumnDef::TNvxRecordIdColumnDef(std::string_view Name, std::string_view DisplaySpec, int32_t Flags,
                                             int16_t ColumnType)
    : TNvxColumnDef(Name, Flags, ColumnType), DisplaySpec(CutShort(DisplaySpec)) {}

void TNvxRecordIdColumnDef::SaveToStream(platform::Stream& Stream) const {
  TNvxColumnDef::SaveToStream(Stream);
  WriteText(Stream, DisplaySpec);
}

void TNvxRecordIdColumnDef::LoadFromStream(platform::Stream& Stream) {
  TNvxColumnDef::LoadFromStream(Stream);
  DisplaySpec = ReadShortText(Stream);
}

TNvxEnumColumnDef::TNvxEnumColumnDef(std::string_view Name, const std::vector<std::string>& Values, int32_t Flags,
                                     int16_t ColumnType)
    : TNvxColumnDef(Name, Flags, ColumnType) {
  // The bare name means the parameter here, so the member needs "this->".
  this->Values.reserve(Values.size());
  for (const std::string& value : Values) this->Values.push_back(CutShort(value));
}

void TNvxEnumColumnDef::SaveToStream(platform::Stream& Stream) const {
  TNvxColumnDef::SaveToStream(Stream);
  WriteInt16(Stream, static_cast<int16_t>(Values.size()));
  for (const std::string& value : Values) WriteText(Stream, value);
}

void TNvxEnumColumnDef::LoadFromStream(platform::Stream& Stream) {
  TNvxColumnDef::LoadFromStream(Stream);
  // Taken as unsigned, which undoes the cast in SaveToStream: 40000 values are stored as -25536
  // and read back as 40000.
  const auto count = static_cast<uint16_t>(ReadInt16(Stream));
  // Loading into a definition that already has values replaces them instead of appending.
  Values.clear();
  for (uint16_t i = 0; i < count; ++i) Values.push_back(ReadShortText(Stream));
}

std::string TNvxEnumColumnDef::JoinValues(char Separator) const {
  std::string text;
  for (size_t i = 0; i < Values.size(); ++i) {
    if (i > 0) text += Separator;
    text += Values[i];
  }
  return text;
}

int16_t TNvxEnumColumnDef::ValueOrdinal(std::string_view Text) const {
  // Such a character is returned without a look at Values, so code 5 gives 5 even when there are
  // only three values. The digit "5" has code 53 and is looked up as a text.
  if (Text.size() == 1 && static_cast<uint8_t>(Text[0]) >= 1 && static_cast<uint8_t>(Text[0]) <= 15)
    return static_cast<uint8_t>(Text[0]);
  const auto found = std::find(Values.begin(), Values.end(), Text);
  return found == Values.end() ? int16_t{0} : static_cast<int16_t>(found - Values.begin() + 1);
}

std::string NvxEnumValuesText(const TNvxEnumColumnDef& Def) { return Def.JoinValues(','); }

std::string NvxEnumValueName(std::string_view Value) {
  std::string name;
  for (const char c : Value) {
    // Since "^" goes without a replacement, "Net ^ value " first becomes "Net__value_" and the
    // trimming below leaves "Net__value". Trimming after the replacement removes trailing blanks
    // and underscores alike, so a value of blanks only ends as an empty name.
    if (c == '^') continue;
    name += c == ' ' ? '_' : c;
  }
  while (!name.empty() && name.back() == '_') name.pop_back();
  return name;
}

// ---------------------------------------------------------------------------
// TNvxColumnDefs

int32_t TNvxColumnDefs::Add(std::unique_ptr<TNvxColumnDef> Def) {
  hvPrecondition(Def != nullptr, "a column definition is added");
  items_.push_back(std::move(Def));
  // Only changes of the list are counted here. A change made to a definition through the reference
  // from GetItem leaves the count as it is.
  ++generation_;
  return Count() - 1;
}

TNvxColumnDef& TNvxColumnDefs::GetItem(int32_t Index) const {
  // The negative case must be caught before the cast, which would turn -1 into a huge index.
  if (Index < 0 || Index >= Count()) throw platform::EListError(Index);
  return *items_[static_cast<size_t>(Index)];
}

// ---------------------------------------------------------------------------
// TNvxColumnInfoRec

void TNvxColumnInfoRec::WriteTo(std::span<uint8_t, kSize> Bytes) const {
  // PutText writes no more than the text and one zero, and nothing below writes the two reserved
  // bytes at 558. Without this fill they would keep what the caller's buffer held before.
  std::fill(Bytes.begin(), Bytes.end(), uint8_t{0});
  ThvMemory::WriteWord(Bytes.data(), kSourceColumnOffset, static_cast<uint16_t>(SourceColumn));
  PutText(Bytes.subspan(kNameOffset, kNameField), Name);
  Bytes[kAttributesOffset] = Attributes;
  PutText(Bytes.subspan(kFormulaOffset, kTextField), Formula);
  PutText(Bytes.subspan(kDetailOffset, kTextField), Detail);
  // The cast keeps the bit pattern, and ReadFrom casts it back: a Type of -1 is stored as 0xFFFF
  // and returns as -1.
  ThvMemory::WriteWord(Bytes.data(), kTypeOffset, static_cast<uint16_t>(Type));
  ThvMemory::WriteInteger(Bytes.data(), kSizeOffset, Size);
  ThvMemory::WriteWord(Bytes.data(), kOffsetOffset, static_cast<uint16_t>(Offset));
  ThvMemory::WriteWord(Bytes.data(), kFieldSizeOffset, static_cast<uint16_t>(FieldSize));
}

TNvxColumnInfoRec TNvxColumnInfoRec::ReadFrom(std::span<const uint8_t, kSize> Bytes) {
  TNvxColumnInfoRec info;
  info.SourceColumn = static_cast<int16_t>(ThvMemory::ReadWord(Bytes.data(), kSourceColumnOffset));
  // Stops at 40 characters even when the last byte of the field is not zero, the same limit
  // WriteTo keeps. A record therefore comes back equal only if its texts fitted their fields and
  // hold no zero byte.
  info.Name = GetText(Bytes.subspan(kNameOffset, kNameField), kNameField - 1);
  info.Attributes = Bytes[kAttributesOffset];
  info.Formula = GetText(Bytes.subspan(kFormulaOffset, kTextField), kTextField - 1);
  info.Detail = GetText(Bytes.subspan(kDetailOffset, kTextField), kTextField - 1);
  info.Type = static_cast<int16_t>(ThvMemory::ReadWord(Bytes.data(), kTypeOffset));
  info.Size = ThvMemory::ReadInteger(Bytes.data(), kSizeOffset);
  info.Offset = static_cast<int16_t>(ThvMemory::ReadWord(Bytes.data(), kOffsetOffset));
  info.FieldSize = static_cast<int16_t>(ThvMemory::ReadWord(Bytes.data(), kFieldSizeOffset));
  return info;
}
