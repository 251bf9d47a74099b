// Field access of the relation: a value from the engine interface's field
// buffer into a column (SetFieldFrom), a function per column type. The
// caller's value is read through TNvxFieldSource (NvxRelationFieldAsBuffers.h):
// texts no further than their terminator or what the column can hold, and
// nothing at all for a null value.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/NvxCodePage.h"
#include "foundation/NvxErrors.h"
#include "foundation/NvxString.h"
#include "platform/AsciiCase.h"
#include "platform/Exception.h"
#include "storage/NvxFieldCodec.h"
#include "storage/NvxRelation.h"
#include "storage/NvxRelationFieldAsBuffers.h"
#include "storage/NvxRelationValueRules.h"
#include "storage/NvxServices.h"

namespace {

// Number, date and GUID texts from the caller are read up to this many bytes.
constexpr size_t kValueTextMax = 255;

// One SetFieldFrom call: the column's field that the value goes into.
struct TFieldStore {
  TNvxRelation& Relation;
  int16_t Column;
  const TNvxColumnDef& Def;
  uint8_t* Record;
  TNvxFieldPlace Field;
  bool IsNull;

  // An integer of the column's range, through the codec of its type.
  TNvxResult Integer(int64_t Value) const {
    if (!NvxIntegerFitsType(Def.ColumnType, Value)) return NvxValueOutOfRange();
    NvxWriteIntegerValue(Record, Def.ColumnType, Field, IsNull, Value);
    return TNvxResult::Success();
  }
  // A double rounded half to even.
  TNvxResult Rounded(double Value) const {
    const std::optional<int64_t> rounded = NvxRoundToInt64(Value);
    return rounded ? Integer(*rounded) : NvxValueOutOfRange();
  }
  // Decimal digits (no decimals) in the source's text mode.
  TNvxResult IntegerText(const TNvxFieldSource& Source) const {
    if (IsNull) return Integer(0);
    const std::optional<int64_t> number = NvxReadIntegerText(Source.ModeText(kValueTextMax));
    return number ? Integer(*number) : NvxNoFieldForMode();
  }
  // The null-flag byte of a field written byte for byte.
  void MarkPresence() const {
    if (Field.HasNullFlag) ThvMemory::WriteByte(Record, Field.Offset + Def.DataSize(), IsNull ? 0 : 1);
  }
};

// The stored byte as it is, or the first character of a text.
TNvxResult CharFrom(const TFieldStore& To, const TNvxFieldSource& From) {
  if (From.Mode() == fmStored) {
    ThvMemory::WriteChar(To.Record, To.Field.Offset, From.Take<char>());
    To.MarkPresence();
    return TNvxResult::Success();
  }
  if (From.Mode() != fmText && From.Mode() != fmShortText) return NvxNoFieldForMode();
  const std::string_view text = From.Mode() == fmText ? From.Text(1) : From.ShortText();
  NvxWriteCharField(To.Record, To.Field, To.IsNull, text.empty() ? '\0' : text.front());
  return TNvxResult::Success();
}

// The text a string column of MaxLength characters takes: the stored form of a
// long column is a 16-bit length and the text, of a short one a length byte
// and the text.
std::string StringOfSource(const TNvxFieldSource& From, size_t MaxLength, bool LongColumn) {
  if (From.IsNull()) return {};
  if (From.Mode() == fmStored && LongColumn)
    return std::string(reinterpret_cast<const char*>(From.Bytes() + 2),
                       std::min<size_t>(From.Take<uint16_t>(), MaxLength));
  if (From.Mode() == fmStored || From.Mode() == fmShortText) return std::string(From.ShortText().substr(0, MaxLength));
  return From.ModeText(MaxLength);
}

// The text a WideString column of MaxLength characters takes: the stored form
// is counted UTF-16.
std::u16string WideStringOfSource(const TNvxFieldSource& From, size_t MaxLength) {
  std::u16string text;
  if (From.IsNull()) return text;
  switch (From.Mode()) {
    case fmStored:
      text.resize(std::min<size_t>(From.Take<uint16_t>(), MaxLength));
      std::memcpy(text.data(), From.Bytes() + 2, text.size() * 2);
      return text;
    case fmText:
      return NvxAnsiToWide(From.Text(MaxLength));
    case fmShortText:
      return NvxAnsiToWide(From.ShortText().substr(0, MaxLength));
    default:
      return From.WideText(MaxLength);
  }
}

TNvxResult StringFrom(const TFieldStore& To, const TNvxFieldSource& From) {
  if (From.Mode() != fmStored && !NvxIsTextMode(From.Mode())) return NvxNoFieldForMode();
  const auto maxLength = static_cast<size_t>(NvxStringFieldCapacity(To.Field.Size, To.Field.HasNullFlag));
  const bool longColumn = NvxStringFieldLengthBytes(To.Field.Size, To.Field.HasNullFlag) == 2;
  NvxWriteStringField(To.Record, To.Field, To.IsNull, StringOfSource(From, maxLength, longColumn));
  return TNvxResult::Success();
}

TNvxResult WideStringFrom(const TFieldStore& To, const TNvxFieldSource& From) {
  if (From.Mode() != fmStored && !NvxIsTextMode(From.Mode())) return NvxNoFieldForMode();
  const auto maxLength = static_cast<size_t>(NvxWideStringFieldCapacity(To.Field.Size, To.Field.HasNullFlag));
  NvxWriteWideStringField(To.Record, To.Field, To.IsNull, WideStringOfSource(From, maxLength));
  return TNvxResult::Success();
}

TNvxResult SmallIntFrom(const TFieldStore& To, const TNvxFieldSource& From) {
  if (From.Mode() == fmStored) return To.Integer(From.Take<int16_t>());
  if (From.Mode() == fmInteger) return To.Integer(From.Take<int32_t>());
  if (NvxIsTextMode(From.Mode())) return To.IntegerText(From);
  return NvxNoFieldForMode();
}

TNvxResult ByteFrom(const TFieldStore& To, const TNvxFieldSource& From) {
  if (From.Mode() == fmStored) return To.Integer(From.Take<uint8_t>());
  if (From.Mode() == fmInteger) return To.Integer(From.Take<int32_t>());
  if (From.Mode() == fmDouble) return To.Rounded(From.Take<double>());
  if (From.Mode() == fmText || From.Mode() == fmShortText) return To.IntegerText(From);
  return NvxNoFieldForMode();
}

// LongInt and RecordId: LongInt takes texts of modes 3 and 4, RecordId of 4 and 5.
TNvxResult Int32From(const TFieldStore& To, const TNvxFieldSource& From) {
  const TNvxFieldMode otherText = To.Def.ColumnType == ctRecordId ? fmWideText : fmText;
  if (From.Mode() == fmStored || From.Mode() == fmInteger) return To.Integer(From.Take<int32_t>());
  if (From.Mode() == fmDouble) return To.Rounded(From.Take<double>());
  if (From.Mode() == fmShortText || From.Mode() == otherText) return To.IntegerText(From);
  return NvxNoFieldForMode();
}

TNvxResult HugeIntFrom(const TFieldStore& To, const TNvxFieldSource& From) {
  if (From.Mode() == fmStored || From.Mode() == fmInt64) return To.Integer(From.Take<int64_t>());
  if (From.Mode() == fmInteger) return To.Integer(From.Take<int32_t>());
  if (From.Mode() == fmDouble) return To.Rounded(From.Take<double>());
  if (From.Mode() == fmText || From.Mode() == fmShortText) return To.IntegerText(From);
  return NvxNoFieldForMode();
}

// Any 32-bit integer is true but 0; a text is true when it is "True" in any case.
TNvxResult BooleanFrom(const TFieldStore& To, const TNvxFieldSource& From) {
  if (From.Mode() == fmStored) return To.Integer(From.Take<uint8_t>());
  if (From.Mode() == fmInteger) return To.Integer(From.Take<int32_t>() != 0 ? 1 : 0);
  if (From.Mode() != fmText && From.Mode() != fmShortText) return NvxNoFieldForMode();
  const bool yes = !From.IsNull() && platform::SameTextIgnoringAsciiCase(From.ModeText(kValueTextMax), kNvxTrueText);
  return To.Integer(yes ? 1 : 0);
}

// A number that is no finite double, or one a level-1 field cannot hold, is out of range.
TNvxResult FloatFrom(const TFieldStore& To, const TNvxFieldSource& From) {
  double number = 0.0;
  if (From.Mode() == fmStored || From.Mode() == fmDouble) {
    number = From.Take<double>();
  } else if (From.Mode() == fmInteger) {
    number = static_cast<double>(From.Take<int32_t>());
  } else if (From.Mode() == fmText || From.Mode() == fmShortText) {
    if (!From.IsNull()) {
      const std::optional<double> read =
          NvxReadNumberText(From.ModeText(kValueTextMax), To.Relation.Services().DecimalSeparator);
      if (!read) return NvxNoFieldForMode();
      number = *read;
    }
  } else {
    return NvxNoFieldForMode();
  }
  if (!std::isfinite(number)) return NvxValueOutOfRange();
  try {
    NvxWriteFloatField(To.Record, To.Field, To.IsNull, number);
  } catch (const platform::EConvertError&) {
    return NvxValueOutOfRange();
  }
  return TNvxResult::Success();
}

// A double is a date-time number; one before the first day is out of range.
TNvxResult DateFrom(const TFieldStore& To, const TNvxFieldSource& From) {
  int32_t date = 0;
  if (From.Mode() == fmStored) {
    date = From.Take<int32_t>();
  } else if (From.Mode() == fmDouble) {
    if (!From.IsNull()) {
      date = NvxDateTimeToTimeStamp(From.Take<double>()).Date;
      if (date == 0) return NvxValueOutOfRange();
    }
  } else if (From.Mode() == fmText || From.Mode() == fmShortText) {
    if (!From.IsNull() && NvxStrToDate(From.ModeText(kValueTextMax), date) != 0) return NvxNoFieldForMode();
  } else {
    return NvxNoFieldForMode();
  }
  NvxWriteIntegerField(To.Record, To.Field, To.IsNull, date);
  return TNvxResult::Success();
}

// Memo, Blob and WideMemo take only their first block, without a null-flag byte.
TNvxResult BlockFrom(const TFieldStore& To, const TNvxFieldSource& From) {
  if (From.Mode() != fmStored) return NvxNoFieldForMode();
  ThvMemory::WriteInteger(To.Record, To.Field.Offset, From.Take<int32_t>());
  return TNvxResult::Success();
}

// A text names a value; one that names none is an unknown identifier.
TNvxResult EnumFrom(const TFieldStore& To, const TNvxFieldSource& From) {
  if (From.Mode() == fmStored) return To.Integer(From.Take<uint8_t>());
  if (From.Mode() == fmInteger) return To.Integer(From.Take<int32_t>());
  if (From.Mode() != fmText && From.Mode() != fmShortText) return NvxNoFieldForMode();
  if (From.IsNull()) return To.Integer(0);
  const std::string text = From.ModeText(kShortStringMax);
  const int16_t ordinal = To.Relation.GetEnumOrdinal(To.Column, text);
  if (ordinal == 0 && !text.empty()) return TNvxResult::Error(NvxErr::UnknownIdentifier);
  return To.Integer(ordinal);
}

// A text is the display text of the linked record (LinkIdOfText).
TNvxResult LinkFrom(const TFieldStore& To, const TNvxFieldSource& From) {
  if (From.Mode() == fmStored || From.Mode() == fmInteger) return To.Integer(From.Take<int32_t>());
  if (!NvxIsTextMode(From.Mode())) return NvxNoFieldForMode();
  if (From.IsNull()) return To.Integer(0);
  const std::u16string text = From.Mode() == fmWideText ? From.WideText(kShortStringMax)
                                                        : NvxAnsiToWide(From.ModeText(kShortStringMax));
  const TNvxNumberResult id = To.Relation.LinkIdOfText(To.Column, text);
  return id.Failed() ? id.Status() : To.Integer(id.Value());
}

// The partners' display texts (SetRelationFromText); the record keeps no field.
TNvxResult RelationFrom(const TFieldStore& To, const TNvxFieldSource& From) {
  if (From.Mode() != fmText && From.Mode() != fmShortText) return NvxNoFieldForMode();
  return To.Relation.SetRelationFromText(To.Column, NvxAnsiToWide(From.ModeText(kShortStringMax)));
}

// The stored form byte for byte; milliseconds as an integer, a fraction of a
// day as a double; what the field's form cannot hold is out of range.
TNvxResult TimeFrom(const TFieldStore& To, const TNvxFieldSource& From) {
  int64_t ticks = 0;
  if (From.Mode() == fmStored) {
    if (!From.IsNull()) std::memcpy(To.Record + To.Field.Offset, From.Bytes(), static_cast<size_t>(To.Def.DataSize()));
    To.MarkPresence();
    return TNvxResult::Success();
  }
  if (From.Mode() == fmInteger) {
    ticks = NvxMsToTicks(From.Take<int32_t>());
  } else if (From.Mode() == fmDouble) {
    if (!From.IsNull()) {
      const std::optional<int64_t> rounded =
          NvxRoundToInt64(From.Take<double>() * static_cast<double>(kNvxTicksPerDay));
      if (!rounded) return NvxValueOutOfRange();
      ticks = *rounded;
    }
  } else if (From.Mode() == fmText || From.Mode() == fmShortText) {
    if (!From.IsNull() && NvxStrToTicks(From.ModeText(kValueTextMax), ticks) != 0) return NvxNoFieldForMode();
  } else {
    return NvxNoFieldForMode();
  }
  if (!NvxTicksFitTimeField(ticks, To.Field.Size)) return NvxValueOutOfRange();
  NvxWriteTimeField(To.Record, To.Field, To.IsNull, ticks);
  return TNvxResult::Success();
}

// A double is a date-time number; one before the first day is out of range.
TNvxResult TimeStampFrom(const TFieldStore& To, const TNvxFieldSource& From) {
  TNvxTimeStampRec stamp;
  if (From.Mode() == fmStored) {
    stamp = From.Take<TNvxTimeStampRec>();
  } else if (From.Mode() == fmDouble) {
    if (!From.IsNull()) {
      stamp = NvxDateTimeToTimeStamp(From.Take<double>());
      if (stamp.Date == 0) return NvxValueOutOfRange();
    }
  } else if (From.Mode() == fmText || From.Mode() == fmShortText) {
    if (!From.IsNull() && NvxStrToTimeStamp(From.ModeText(kValueTextMax), stamp) != 0) return NvxNoFieldForMode();
  } else if (From.Mode() == fmWideText) {
    if (!From.IsNull() && NvxStrToTimeStampW(From.WideText(kValueTextMax), stamp) != 0) return NvxNoFieldForMode();
  } else {
    return NvxNoFieldForMode();
  }
  NvxWriteTimeStampField(To.Record, To.Field, To.IsNull, stamp);
  return TNvxResult::Success();
}

TNvxResult GuidFrom(const TFieldStore& To, const TNvxFieldSource& From) {
  TGUID guid{};
  if (From.Mode() == fmStored) {
    guid = From.Take<TGUID>();
  } else if (From.Mode() == fmText || From.Mode() == fmShortText) {
    if (!From.IsNull() && !NvxTextToGuid(From.ModeText(kValueTextMax), guid)) return NvxNoFieldForMode();
  } else {
    return NvxNoFieldForMode();
  }
  NvxWriteGuidField(To.Record, To.Field, To.IsNull, guid);
  return TNvxResult::Success();
}

TNvxResult FieldFrom(const TFieldStore& To, const TNvxFieldSource& From) {
  switch (To.Def.ColumnType) {
    case ctChar: return CharFrom(To, From);
    case ctString: return StringFrom(To, From);
    case ctWideString: return WideStringFrom(To, From);
    case ctSmallInt: return SmallIntFrom(To, From);
    case ctByte: return ByteFrom(To, From);
    case ctLongInt:
    case ctRecordId: return Int32From(To, From);
    case ctHugeInt: return HugeIntFrom(To, From);
    case ctBoolean: return BooleanFrom(To, From);
    case ctFloat: return FloatFrom(To, From);
    case ctDate: return DateFrom(To, From);
    case ctMemo:
    case ctBlob:
    case ctWideMemo: return BlockFrom(To, From);
    case ctEnum: return EnumFrom(To, From);
    case ctLink: return LinkFrom(To, From);
    case ctRelation: return RelationFrom(To, From);
    case ctTime: return TimeFrom(To, From);
    case ctTimeStamp: return TimeStampFrom(To, From);
    case ctGuid: return GuidFrom(To, From);
    default: return NvxNoFieldForMode();
  }
}

} // namespace

TNvxResult TNvxRelation::SetFieldFrom(uint8_t* Record, int16_t Column, bool IsNull, const void* Source,
                                      TNvxFieldMode Mode) {
  const TNvxColumnDef* def = GetColumnDef(Column);
  if (def == nullptr) return Fail(NvxErr::ColumnNotFound, std::to_string(Column));
  const TFieldStore to{*this, Column, *def, Record, def->PlaceAt(GetLevel()), IsNull};
  return FieldFrom(to, TNvxFieldSource(Source, Mode, IsNull));
}
