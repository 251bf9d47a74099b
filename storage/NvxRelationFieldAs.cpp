// Field access of the relation: a column's value into the engine interface's
// field buffer (GetFieldAs), a function per column type. The caller's buffer
// is written only through a checked view of its MaxLength bytes
// (NvxRelationFieldAsBuffers.h); SetFieldFrom is in NvxRelationFieldAsFrom.cpp.

#include <algorithm>
#include <cstring>

#include "foundation/NvxCodePage.h"
#include "foundation/NvxErrors.h"
#include "foundation/NvxString.h"
#include "storage/NvxFieldCodec.h"
#include "storage/NvxRelation.h"
#include "storage/NvxRelationFieldAsBuffers.h"
#include "storage/NvxRelationValueRules.h"

namespace {

// One GetFieldAs call: the column's field, the caller's buffer and the
// representation asked for. Present tells whether the column holds a value.
struct TFieldAs {
  TNvxRelation& Relation;
  int16_t Column;
  const TNvxColumnDef& Def;
  const uint8_t* Record;
  TNvxFieldPlace Field;
  TNvxFieldBuffer Out;
  TNvxFieldMode Mode;
  bool Present = true;

  // Modes 3 and 4, which the text representations of values take.
  bool AsText() const noexcept { return Mode == fmText || Mode == fmShortText; }
  TNvxResult Text(std::string_view Value, bool Cuttable) const { return Out.PutText(Value, Mode, Cuttable); }
  // A number as its stored form's neighbours: a 32-bit integer or a double.
  template <class T>
  TNvxResult Number(T Value) const {
    if (Mode == fmInteger) return Out.Put(static_cast<int32_t>(Value));
    if (Mode == fmDouble) return Out.Put(static_cast<double>(Value));
    return NvxNoFieldForMode();
  }
};

std::string Decimal(int64_t Value) { return std::to_string(Value); }

bool IsCalendarDate(int32_t Date) {
  const TNvxDateParts parts = NvxUnpackDate(Date);
  return NvxEncodeDateChecked(parts.Year, parts.Month, parts.Day) == Date;
}

bool IsCalendarStamp(const TNvxTimeStampRec& Stamp) {
  return IsCalendarDate(Stamp.Date) && Stamp.Time >= 0 && Stamp.Time < kNvxMsPerDay;
}

// A stored character of 0 is no value for the number modes.
TNvxResult CharAs(TFieldAs& As) {
  const uint8_t stored = ThvMemory::ReadByte(As.Record, As.Field.Offset);
  char ch = 0;
  As.Present = NvxReadCharField(As.Record, As.Field, ch);
  switch (As.Mode) {
    case fmText:
    case fmShortText:
      if (As.Out.Size() < 2) return NvxNoFieldForMode();
      return As.Text(ch == 0 ? std::string() : std::string(1, ch), true);
    case fmWideText:
      if (As.Out.Size() < 4) return NvxNoFieldForMode();
      return As.Out.PutWide(NvxAnsiToWide(std::string(1, ch)), false, 1, false);
    default:
      As.Present = As.Present && stored != 0;
      if (As.Mode == fmStored) return As.Out.Put(stored);
      return As.Number(stored);
  }
}

// The stored form of a long column (256 characters or more): a 16-bit length
// and the text; of a short one: a length byte and the text.
TNvxResult StringAs(TFieldAs& As) {
  std::string value;
  As.Present = NvxReadStringField(As.Record, As.Field, value);
  if (As.AsText()) return As.Text(value, true);
  if (As.Mode != fmStored) return NvxNoFieldForMode();
  if (NvxStringFieldLengthBytes(As.Field.Size, As.Field.HasNullFlag) < 2)
    return As.Out.PutText(value, fmShortText, true);
  if (As.Out.Size() < 2) return NvxNoFieldForMode();
  value.resize(std::min(value.size(), As.Out.Size() - 2));
  std::string counted(2 + value.size(), '\0');
  ThvMemory::WriteWord(counted.data(), 0, static_cast<uint16_t>(value.size()));
  std::memcpy(counted.data() + 2, value.data(), value.size());
  return As.Out.PutBytes(counted.data(), counted.size());
}

TNvxResult SmallIntAs(TFieldAs& As) {
  int16_t v = 0;
  As.Present = NvxReadSmallIntField(As.Record, As.Field, v);
  if (As.Mode == fmStored) return As.Out.Put(v);
  if (As.AsText()) return As.Text(Decimal(v), false);
  return As.Number(v);
}

// Byte and Boolean; a Boolean's text is "True" or "False".
TNvxResult ByteAs(TFieldAs& As) {
  uint8_t v = 0;
  As.Present = NvxReadByteField(As.Record, As.Field, v);
  if (As.Mode == fmStored) return As.Out.Put(v);
  if (As.AsText())
    return As.Text(As.Def.ColumnType == ctByte ? Decimal(v) : std::string(v != 0 ? kNvxTrueText : kNvxFalseText), false);
  return As.Number(v);
}

// LongInt, Link and RecordId. A Link is always present here (0 is no link);
// only a RecordId has a double, and no text of mode 3.
TNvxResult Int32As(TFieldAs& As) {
  const bool recordId = As.Def.ColumnType == ctRecordId;
  int32_t v = 0;
  if (As.Def.ColumnType == ctLink)
    (void)NvxReadLinkField(As.Record, As.Field, v);
  else
    As.Present = NvxReadIntegerField(As.Record, As.Field, v);
  if (As.Mode == fmStored || As.Mode == fmInteger) return As.Out.Put(v);
  if (As.Mode == fmDouble && recordId) return As.Out.Put(static_cast<double>(v));
  if (As.Mode == fmShortText || (As.Mode == fmText && !recordId)) return As.Text(Decimal(v), false);
  return NvxNoFieldForMode();
}

// A 32-bit integer only when the value fits one.
TNvxResult HugeIntAs(TFieldAs& As) {
  int64_t v = 0;
  As.Present = NvxReadInt64Field(As.Record, As.Field, v);
  if (As.Mode == fmStored || As.Mode == fmInt64) return As.Out.Put(v);
  if (As.Mode == fmInteger)
    return NvxIntegerFitsType(ctLongInt, v) ? As.Out.Put(static_cast<int32_t>(v)) : NvxValueOutOfRange();
  if (As.AsText()) return As.Text(Decimal(v), false);
  return NvxNoFieldForMode();
}

// Mode 3 shows 15 decimals, mode 4 the column's.
TNvxResult FloatAs(TFieldAs& As) {
  double v = 0.0;
  As.Present = NvxReadFloatField(As.Record, As.Field, v);
  if (As.Mode == fmStored || As.Mode == fmDouble) return As.Out.Put(v);
  if (As.Mode == fmText) return As.Text(NvxFloatToStrDec(v, 15), false);
  if (As.Mode == fmShortText) {
    const auto* number = As.Def.As<TNvxNumberColumnDef>();
    return As.Text(NvxFloatToStrDec(v, number != nullptr ? number->Decimals : -1), false);
  }
  return NvxNoFieldForMode();
}

// A date of 0 is none; as a double, a date that is no calendar day has no field.
TNvxResult DateAs(TFieldAs& As) {
  int32_t date = 0;
  NvxReadIntegerField(As.Record, As.Field, date);
  As.Present = date != 0;
  if (As.Mode == fmStored || As.Mode == fmInteger) return As.Out.Put(date);
  if (As.Mode == fmDouble) {
    if (date == 0) return As.Out.Put(0.0);
    if (!IsCalendarDate(date)) return NvxNoFieldForMode();
    return As.Out.Put(NvxTimeStampToDateTime({date, 0}));
  }
  if (As.AsText()) return As.Text(NvxDateToStr(date), false);
  return NvxNoFieldForMode();
}

// Memo, WideMemo and Blob: the first block, or a word that stands for the value.
TNvxResult LongValueAs(TFieldAs& As) {
  const int32_t block = ThvMemory::ReadInteger(As.Record, As.Field.Offset);
  As.Present = block != 0;
  if (As.Mode == fmStored || As.Mode == fmInteger) return As.Out.Put(block);
  if (!As.AsText()) return NvxNoFieldForMode();
  if (As.Def.ColumnType == ctBlob) return As.Text(block != 0 ? "(BLOB)" : "(Blob)", true);
  return As.Text(block != 0 ? "Memo" : "", true);
}

TNvxResult EnumAs(TFieldAs& As) {
  uint8_t v = 0;
  As.Present = NvxReadEnumField(As.Record, As.Field, v);
  if (As.Mode == fmStored) return As.Out.Put(v);
  if (As.Mode == fmInteger) return As.Out.Put(int32_t{v});
  if (!As.AsText()) return NvxNoFieldForMode();
  std::string value;
  As.Relation.GetEnumValue(As.Column, v, value);
  return As.Text(value, true);
}

// A Relation column has no field: an empty text, or nothing in its stored form.
TNvxResult RelationAs(TFieldAs& As) {
  if (As.Mode == fmStored) return TNvxResult::Success();
  if (As.AsText()) return As.Text("", true);
  if (As.Mode == fmWideText) return As.Out.PutWide(u"", false, 0, true);
  return NvxNoFieldForMode();
}

// Milliseconds as an integer, a fraction of a day as a double.
TNvxResult TimeAs(TFieldAs& As) {
  int64_t ticks = 0;
  As.Present = NvxReadTimeField(As.Record, As.Field, ticks);
  if (As.Mode == fmStored) return As.Out.PutBytes(As.Record + As.Field.Offset, static_cast<size_t>(As.Def.DataSize()));
  if (As.Mode == fmInteger) return As.Out.Put(static_cast<int32_t>(ticks / kNvxTicksPerMs));
  if (As.Mode == fmDouble) return As.Out.Put(static_cast<double>(ticks) / static_cast<double>(kNvxTicksPerDay));
  if (As.AsText())
    return As.Text(As.Present ? NvxTicksToStr(ticks, TNvxTimePrecision::Milliseconds) : std::string(), false);
  return NvxNoFieldForMode();
}

// As a double, a stamp without a date or outside the calendar is none.
TNvxResult TimeStampAs(TFieldAs& As) {
  TNvxTimeStampRec stamp;
  As.Present = NvxReadTimeStampField(As.Record, As.Field, stamp);
  if (As.Mode == fmStored) return As.Out.PutBytes(As.Record + As.Field.Offset, sizeof stamp);
  if (As.Mode == fmDouble) {
    As.Present = As.Present && stamp.Date != 0 && IsCalendarStamp(stamp);
    return As.Out.Put(As.Present ? NvxTimeStampToDateTime(stamp) : 0.0);
  }
  if (As.AsText())
    return As.Text(As.Present ? NvxTimeStampToStr(stamp, TNvxTimePrecision::Minutes) : std::string(), false);
  return NvxNoFieldForMode();
}

// The stored form is counted UTF-16, mode 5 zero-terminated UTF-16.
TNvxResult WideStringAs(TFieldAs& As) {
  std::u16string value;
  As.Present = NvxReadWideStringField(As.Record, As.Field, value);
  const int64_t maxChars = static_cast<int64_t>(As.Out.Size() / 2) - 2;
  if (As.Mode == fmStored) return As.Out.PutWide(value, true, maxChars, true);
  if (As.Mode == fmWideText) return As.Out.PutWide(value, false, maxChars, true);
  if (As.AsText()) return As.Text(NvxWideToAnsi(value), true);
  return NvxNoFieldForMode();
}

// The brace form as text; counted UTF-16 in mode 5.
TNvxResult GuidAs(TFieldAs& As) {
  TGUID guid{};
  As.Present = NvxReadGuidField(As.Record, As.Field, guid);
  const std::string value = As.Present ? NvxGuidToText(guid) : std::string();
  if (As.Mode == fmStored) return As.Out.Put(guid);
  if (As.AsText()) return As.Text(value, false);
  if (As.Mode == fmWideText) return As.Out.PutWide(NvxAnsiToWide(value), true, INT64_MAX, false);
  return NvxNoFieldForMode();
}

TNvxResult FieldAs(TFieldAs& As) {
  switch (As.Def.ColumnType) {
    case ctChar: return CharAs(As);
    case ctString: return StringAs(As);
    case ctSmallInt: return SmallIntAs(As);
    case ctByte:
    case ctBoolean: return ByteAs(As);
    case ctLongInt:
    case ctLink:
    case ctRecordId: return Int32As(As);
    case ctHugeInt: return HugeIntAs(As);
    case ctFloat: return FloatAs(As);
    case ctDate: return DateAs(As);
    case ctMemo:
    case ctWideMemo:
    case ctBlob: return LongValueAs(As);
    case ctEnum: return EnumAs(As);
    case ctRelation: return RelationAs(As);
    case ctTime: return TimeAs(As);
    case ctTimeStamp: return TimeStampAs(As);
    case ctWideString: return WideStringAs(As);
    case ctGuid: return GuidAs(As);
    default: return NvxNoFieldForMode();
  }
}

} // namespace

TNvxResult TNvxRelation::GetFieldAs(const uint8_t* Record, int16_t Column, bool& Present, int32_t MaxLength,
                                    void* Dest, TNvxFieldMode Mode) {
  Present = true;
  const TNvxColumnDef* def = GetColumnDef(Column);
  if (def == nullptr) return Fail(NvxErr::ColumnNotFound, std::to_string(Column));
  TFieldAs as{*this, Column, *def, Record, def->PlaceAt(GetLevel()), TNvxFieldBuffer(Dest, MaxLength), Mode};
  const TNvxResult result = FieldAs(as);
  Present = as.Present;
  return result;
}
