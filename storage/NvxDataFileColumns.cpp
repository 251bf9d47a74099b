// Defining the columns of a new table: the checks a column passes, in their
// fixed order, and the column, range and table flags it leaves behind.

#include <algorithm>

#include "foundation/NvxCodePage.h"
#include "foundation/NvxErrors.h"
#include "foundation/NvxString.h"
#include "storage/NvxDataFile.h"

namespace {

constexpr int32_t kMaxIndexedLinks = 9;
constexpr int32_t kMaxEnumValues = 15;
constexpr int32_t kMaxStringLength = 32765;
constexpr int32_t kMaxWideStringLength = 16382;
constexpr int32_t kMaxOldStringLength = 255; // string and WideString below level 4

bool HoldsLongText(int16_t type) { return type == ctMemo || type == ctBlob || type == ctRelation || type == ctWideMemo; }

// The precision a new column gets from its type and size.
int16_t NewColumnPrecision(int16_t type, int32_t size) {
  switch (type) {
    case ctString:
    case ctWideString:
      return static_cast<int16_t>(std::min(size, kNvxMaxColumnName));
    case ctFloat:
      return static_cast<int16_t>(size & 0x0F);
    case ctTime:
      return static_cast<int16_t>(size >= 1 && size <= 4 ? size : 2); // 1 hours to 4 milliseconds
    case ctRecordId:
      return size >= 0 ? 10 : 0;
    case ctLink:
      return 1;
    case ctRelation:
      return 0;
    default:
      return 2;
  }
}

// The values of a comma list, separated by line feeds; false above 15 values.
bool EnumValues(std::u16string_view list, std::u16string& values, int16_t& count) {
  values.clear();
  count = 0;
  std::u16string token;
  for (int32_t pos = 1; hvNextTokenW(list, u',', u'\0', token, pos);) {
    if (++count > kMaxEnumValues) return false;
    if (count > 1) values += u'\n';
    values += token;
  }
  return true;
}

} // namespace

bool TNvxDataFile1::IsValidName(std::string_view Name) const {
  if (Name.empty() || !NvxIsPrintable(Name.front())) return false;
  const bool old = header_.Level < 4;
  if (old && !NvxIsLetter(Name.front())) return false;
  return std::all_of(Name.begin() + 1, Name.end(),
                     [old](char c) { return old ? NvxIsIdentChar(c) : NvxIsPrintable(c); });
}

int16_t TNvxDataFile1::AddColumn(std::string_view Name, int16_t Type, std::u16string_view Calculation,
                                 std::u16string_view Detail, int32_t Flags, int32_t Size) {
  hvPrecondition(!IsOpen(), "Columns are added before the data file is created");
  const std::string name(Name);
  auto refuse = [this, &name](int16_t code) { return Fail(code, name); };
  const bool isString = Type == ctString || Type == ctWideString;
  const bool isRange = (Flags & kNvxColRange) != 0;

  // The checks, in this order.
  if (header_.Columns.size() >= static_cast<size_t>(kNvxMaxColumns))
    return refuse(NvxErr::TooManyColumnsOrRecordTooLarge);
  // Types 14 and 15 only lay out old forms; they have no field.
  if (Type < 0 || Type > kNvxLastColumnType || Type == ctDirect || Type == ctHLine)
    return refuse(NvxErr::UnknownFieldType);
  if (Type == ctString && (Size > kMaxStringLength || (header_.Level < 4 && Size > kMaxOldStringLength)))
    return refuse(NvxErr::NotSupportedAtLevel);
  if (Type == ctWideString && (Size > kMaxWideStringLength || (header_.Level < 4 && Size > kMaxOldStringLength)))
    return refuse(NvxErr::NotSupportedAtLevel);
  if (isString && Size <= 0) return refuse(NvxErr::FieldSizeZero);
  if (NvxTypeMinLevel(Type) > header_.Level) return refuse(NvxErr::NotSupportedAtLevel);
  if (Type == ctLink && std::count_if(header_.Columns.begin(), header_.Columns.end(), [](const TColumnDefinition& c) {
                          return c.TypeCode == ctLink && (c.Flags & kNvxColOldBit3) == 0;
                        }) >= kMaxIndexedLinks)
    return refuse(NvxErr::TooManyIndexedLinks);
  // With the range flag the text is the range, not a calculation.
  if (!Calculation.empty() && !isRange && header_.Level < 4 && (Flags & kNvxColCalculation) == 0)
    return refuse(NvxErr::NotSupportedAtLevel);
  if (!Calculation.empty() && !isRange && HoldsLongText(Type)) return refuse(NvxErr::NotSupportedAtLevel);
  if (!IsValidName(Name)) return refuse(NvxErr::InvalidIdentifier);
  const std::string stored = name.substr(0, static_cast<size_t>(kNvxMaxColumnName));
  if (std::any_of(header_.Columns.begin(), header_.Columns.end(),
                  [&stored](const TColumnDefinition& c) { return NvxCompareStr(c.Name, stored) == 0; }))
    return refuse(NvxErr::DuplicateIdentifier);

  // The column as it will be; nothing changes before every check has passed.
  const auto number = static_cast<int32_t>(header_.Columns.size()) + 1;
  TColumnDefinition column;
  column.Mark = 1;
  column.Ordinal = static_cast<uint8_t>(number);
  column.Name = stored;
  column.TypeCode = static_cast<uint8_t>(Type);
  if (NvxIsLinkType(Type)) column.LinkTarget = NvxExtractBaseNameShort(NvxWideToAnsi(Detail));
  int32_t flags = Flags & ~kNvxColCurrentForm;
  if (!NvxTypeAllowsNullFlag(Type, header_.Level)) flags &= ~kNvxColNullable;
  if (!NvxTypeGetsNullFlag(Type, header_.Level))
    flags &= ~kNvxColNullFlag;
  else if ((flags & kNvxColNullable) != 0)
    flags |= kNvxColNullFlag;
  column.Flags = flags;
  column.Precision = NewColumnPrecision(Type, Size);
  if (Type == ctEnum && !EnumValues(Detail, column.EnumValues, column.Precision))
    return refuse(NvxErr::NotSupportedAtLevel);
  column.SizeLessOne = NvxNewColumnSizeLessOne(Type, header_.Level, isString ? Size : 0, column.Precision,
                                               column.HasNullFlag());

  const int32_t recordSize = header_.RecordSize + column.FieldSize();
  if (recordSize > kNvxMaxRecordSize) return refuse(NvxErr::TooManyColumnsOrRecordTooLarge);

  TNvxValueRange range;
  if (isRange) {
    range.ColumnNo = static_cast<int16_t>(number);
    if (!NvxParseRangeText(Calculation, range.Minimum, range.Maximum)) return refuse(NvxErr::InvalidRangeCheck);
  } else {
    column.Calculation = Calculation;
    if (header_.Level < kNvxMaxTableLevel && column.Calculation.starts_with(u'@')) column.Calculation.erase(0, 1);
  }

  // Every check passed.
  if (isRange) header_.Ranges.push_back(range);
  if (Type == ctRecordId) {
    header_.Counter = Size >= 0 ? Size : 1;
    // A negative start leaves the table without RecordId column until it is
    // opened again; the first RecordId column is the table's.
    if (Size >= 0 && recordIdColumn_ == 0) recordIdColumn_ = number;
    hasRecordId_ = true;
  }
  if (Type == ctMemo) hasMemo_ = true;
  if (Type == ctBlob || Type == ctWideMemo) hasBlob_ = true;
  header_.FieldOffsets.push_back(static_cast<int16_t>(header_.RecordSize));
  header_.RecordSize = static_cast<uint16_t>(recordSize);
  header_.Columns.push_back(std::move(column));
  return 0;
}
