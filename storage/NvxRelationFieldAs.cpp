// Field access of the relation: values in the engine interface's field
// buffers (GetFieldAs, SetFieldFrom). The caller's buffer is written only
// through a checked view of its MaxLength bytes; texts from the caller are
// read no further than their terminator or what the column can hold.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/NvxCodePage.h"
#include "foundation/NvxErrors.h"
#include "foundation/NvxString.h"
#include "platform/AsciiCase.h"
#include "storage/NvxFieldCodec.h"
#include "storage/NvxRelation.h"
#include "storage/NvxRelationValueRules.h"

namespace {

constexpr size_t kShortStringMax = 255;
// Number, date and GUID texts from the caller are read up to this many bytes.
constexpr size_t kValueTextMax = 255;
constexpr std::string_view kTrueText = "True";
constexpr std::string_view kFalseText = "False";

// A representation the column's type does not offer or take: no field for it.
TNvxResult BadMode() { return TNvxResult::Error(NvxErr::NotAColumn); }
TNvxResult OutOfRange() { return TNvxResult::Error(NvxErr::ValueOutsideAdmittedRange); }

// ---- the caller's buffer

// Writes into the caller's MaxLength bytes; what does not fit is refused
// (BadMode) before a byte is written, or cut where a text may be cut.
class FieldBuffer {
public:
  FieldBuffer(void* Dest, int32_t MaxLength) : view_(Dest, static_cast<size_t>(std::max(MaxLength, 0))) {}

  size_t Size() const noexcept { return view_.Size(); }

  TNvxResult PutBytes(const void* Bytes, size_t Count) const {
    if (Count > Size()) return BadMode();
    view_.WriteBytes(0, Bytes, static_cast<int32_t>(Count));
    return TNvxResult::Success();
  }
  template <class T>
  TNvxResult Put(T Value) const {
    return PutBytes(&Value, sizeof Value);
  }

  // Mode 3: the text and a zero byte; mode 4: a length byte and at most 255
  // characters. Cuttable texts are cut to the buffer, others must fit.
  TNvxResult PutText(std::string_view Text, TNvxFieldMode Mode, bool Cuttable) const {
    if (Size() < 1) return BadMode();
    size_t room = Size() - 1;
    if (Mode == fmShortText) room = std::min(room, kShortStringMax);
    if (Text.size() > room) {
      if (!Cuttable) return BadMode();
      Text = Text.substr(0, room);
    }
    if (Mode == fmShortText) {
      view_.WriteByte(0, static_cast<uint8_t>(Text.size()));
      view_.WriteBytes(1, Text.data(), static_cast<int32_t>(Text.size()));
    } else {
      view_.WriteBytes(0, Text.data(), static_cast<int32_t>(Text.size()));
      view_.WriteByte(static_cast<int32_t>(Text.size()), 0);
    }
    return TNvxResult::Success();
  }

  // UTF-16: zero-terminated, or counted (a 16-bit count first); at most
  // MaxChars characters and what the buffer holds.
  TNvxResult PutWide(std::u16string_view Text, bool Counted, int64_t MaxChars, bool Cuttable) const {
    const int64_t fits = static_cast<int64_t>(Size() / 2) - 1;
    const int64_t room = std::min(MaxChars, fits);
    if (room < 0) return BadMode();
    if (static_cast<int64_t>(Text.size()) > room) {
      if (!Cuttable) return BadMode();
      Text = Text.substr(0, static_cast<size_t>(room));
    }
    const auto bytes = static_cast<int32_t>(Text.size() * 2);
    if (Counted) {
      view_.WriteWord(0, static_cast<uint16_t>(Text.size()));
      view_.WriteBytes(2, Text.data(), bytes);
    } else {
      view_.WriteBytes(0, Text.data(), bytes);
      view_.WriteWord(bytes, 0);
    }
    return TNvxResult::Success();
  }

private:
  ThvMemoryView view_;
};

// ---- the caller's source

const uint8_t* Bytes(const void* Source) { return static_cast<const uint8_t*>(Source); }

template <class T>
T Take(const void* Source) {
  T value;
  std::memcpy(&value, Source, sizeof value);
  return value;
}

// A zero-terminated text of at most Max bytes.
std::string_view TakeText(const void* Source, size_t Max) {
  const auto* text = static_cast<const char*>(Source);
  return std::string_view(text, strnlen(text, Max));
}

std::string_view TakeShortText(const void* Source) {
  return std::string_view(reinterpret_cast<const char*>(Bytes(Source) + 1), Bytes(Source)[0]);
}

// A zero-terminated UTF-16 text of at most Max units.
std::u16string TakeWideText(const void* Source, size_t Max) {
  std::u16string text;
  for (size_t i = 0; i < Max; ++i) {
    const auto unit = Take<char16_t>(Bytes(Source) + 2 * i);
    if (unit == 0) break;
    text += unit;
  }
  return text;
}

// A text in the form of Mode: 3 zero-terminated, 4 short, 5 zero-terminated UTF-16.
std::string TakeModeText(const void* Source, TNvxFieldMode Mode, size_t Max) {
  switch (Mode) {
    case fmText:
      return std::string(TakeText(Source, Max));
    case fmShortText:
      return std::string(TakeShortText(Source).substr(0, Max));
    default:
      return NvxWideToAnsi(TakeWideText(Source, Max));
  }
}

bool IsTextMode(TNvxFieldMode Mode) { return Mode == fmText || Mode == fmShortText || Mode == fmWideText; }

// ---- value texts

std::string Decimal(int64_t Value) { return std::to_string(Value); }

bool IsCalendarDate(int32_t Date) {
  const TNvxDateParts parts = NvxUnpackDate(Date);
  return NvxEncodeDateChecked(parts.Year, parts.Month, parts.Day) == Date;
}

bool IsCalendarStamp(const TNvxTimeStampRec& Stamp) {
  return IsCalendarDate(Stamp.Date) && Stamp.Time >= 0 && Stamp.Time < kNvxMsPerDay;
}

} // namespace

// ---------------------------------------------------------------------------
// GetFieldAs

TNvxResult TNvxRelation::GetFieldAs(const uint8_t* Record, int16_t Column, bool& Present, int32_t MaxLength,
                                    void* Dest, TNvxFieldMode Mode) {
  Present = true;
  const TNvxColumnDef* def = GetColumnDef(Column);
  if (def == nullptr) return Fail(NvxErr::ColumnNotFound, std::to_string(Column));
  const TNvxFieldPlace f = TNvxFieldPlace::Of(*def, GetLevel());
  const FieldBuffer out(Dest, MaxLength);
  const auto text = [&](std::string_view Text, bool Cuttable) { return out.PutText(Text, Mode, Cuttable); };
  switch (def->ColumnType) {
    case ctChar: {
      const uint8_t stored = ThvMemory::ReadByte(Record, f.Offset);
      char ch = 0;
      Present = NvxReadCharField(Record, f.Offset, f.Size, f.Level, f.HasNullFlag, ch);
      switch (Mode) {
        case fmText:
        case fmShortText:
          if (out.Size() < 2) return BadMode();
          return text(ch == 0 ? std::string() : std::string(1, ch), true);
        case fmWideText:
          if (out.Size() < 4) return BadMode();
          return out.PutWide(NvxAnsiToWide(std::string(1, ch)), false, 1, false);
        default:
          Present = Present && stored != 0;
          if (Mode == fmStored) return out.Put(stored);
          if (Mode == fmInteger) return out.Put(int32_t{stored});
          if (Mode == fmDouble) return out.Put(double{static_cast<double>(stored)});
          return BadMode();
      }
    }
    case ctString: {
      std::string value;
      Present = NvxReadStringField(Record, f.Offset, f.Size, f.Level, f.HasNullFlag, value);
      if (Mode == fmText || Mode == fmShortText) return text(value, true);
      if (Mode != fmStored) return BadMode();
      if (NvxStringFieldLengthBytes(f.Size, f.HasNullFlag) < 2) return out.PutText(value, fmShortText, true);
      // A long column's stored form: a 16-bit length and the text.
      if (out.Size() < 2) return BadMode();
      value.resize(std::min(value.size(), out.Size() - 2));
      std::string counted(2 + value.size(), '\0');
      ThvMemory::WriteWord(counted.data(), 0, static_cast<uint16_t>(value.size()));
      std::memcpy(counted.data() + 2, value.data(), value.size());
      return out.PutBytes(counted.data(), counted.size());
    }
    case ctSmallInt: {
      int16_t v = 0;
      Present = NvxReadSmallIntField(Record, f.Offset, f.Size, f.Level, f.HasNullFlag, v);
      if (Mode == fmStored) return out.Put(v);
      if (Mode == fmInteger) return out.Put(int32_t{v});
      if (Mode == fmDouble) return out.Put(double{static_cast<double>(v)});
      if (Mode == fmText || Mode == fmShortText) return text(Decimal(v), false);
      return BadMode();
    }
    case ctByte:
    case ctBoolean: {
      uint8_t v = 0;
      Present = NvxReadByteField(Record, f.Offset, f.Size, f.Level, f.HasNullFlag, v);
      if (Mode == fmStored) return out.Put(v);
      if (Mode == fmInteger) return out.Put(int32_t{v});
      if (Mode == fmDouble) return out.Put(double{static_cast<double>(v)});
      if (Mode == fmText || Mode == fmShortText)
        return text(def->ColumnType == ctByte ? Decimal(v) : std::string(v != 0 ? kTrueText : kFalseText), false);
      return BadMode();
    }
    case ctLongInt:
    case ctLink:
    case ctRecordId: {
      int32_t v = 0;
      Present = def->ColumnType == ctLink ? NvxReadLinkField(Record, f.Offset, f.Size, f.Level, false, v)
                                          : NvxReadIntegerField(Record, f.Offset, f.Size, f.Level, f.HasNullFlag, v);
      if (Mode == fmStored || Mode == fmInteger) return out.Put(v);
      if (Mode == fmDouble && def->ColumnType == ctRecordId) return out.Put(double{static_cast<double>(v)});
      if (Mode == fmShortText || (Mode == fmText && def->ColumnType != ctRecordId)) return text(Decimal(v), false);
      return BadMode();
    }
    case ctHugeInt: {
      int64_t v = 0;
      Present = NvxReadInt64Field(Record, f.Offset, f.Size, f.Level, f.HasNullFlag, v);
      if (Mode == fmStored || Mode == fmInt64) return out.Put(v);
      if (Mode == fmInteger) return NvxIntegerFitsType(ctLongInt, v) ? out.Put(static_cast<int32_t>(v)) : OutOfRange();
      if (Mode == fmText || Mode == fmShortText) return text(Decimal(v), false);
      return BadMode();
    }
    case ctFloat: {
      double v = 0.0;
      Present = NvxReadFloatField(Record, f.Offset, f.Size, f.Level, f.HasNullFlag, v);
      if (Mode == fmStored || Mode == fmDouble) return out.Put(v);
      if (Mode == fmText) return text(NvxFloatToStrDec(v, 15), false);
      if (Mode == fmShortText) {
        const auto* number = dynamic_cast<const TNvxNumberColumnDef*>(def);
        return text(NvxFloatToStrDec(v, number != nullptr ? number->Decimals : -1), false);
      }
      return BadMode();
    }
    case ctDate: {
      int32_t date = 0;
      NvxReadIntegerField(Record, f.Offset, f.Size, f.Level, f.HasNullFlag, date);
      Present = date != 0;
      if (Mode == fmStored || Mode == fmInteger) return out.Put(date);
      if (Mode == fmDouble) {
        if (date == 0) return out.Put(0.0);
        if (!IsCalendarDate(date)) return BadMode();
        return out.Put(NvxTimeStampToDateTime({date, 0}));
      }
      if (Mode == fmText || Mode == fmShortText) return text(NvxDateToStr(date), false);
      return BadMode();
    }
    case ctMemo:
    case ctWideMemo:
    case ctBlob: {
      const int32_t block = ThvMemory::ReadInteger(Record, f.Offset);
      Present = block != 0;
      if (Mode == fmStored || Mode == fmInteger) return out.Put(block);
      if (Mode != fmText && Mode != fmShortText) return BadMode();
      if (def->ColumnType == ctBlob) return text(block != 0 ? "(BLOB)" : "(Blob)", true);
      return text(block != 0 ? "Memo" : "", true);
    }
    case ctEnum: {
      uint8_t v = 0;
      Present = NvxReadEnumField(Record, f.Offset, f.Size, f.Level, f.HasNullFlag, v);
      if (Mode == fmStored) return out.Put(v);
      if (Mode == fmInteger) return out.Put(int32_t{v});
      if (Mode == fmText || Mode == fmShortText) {
        std::string value;
        GetEnumValue(Column, v, value);
        return text(value, true);
      }
      return BadMode();
    }
    case ctRelation:
      if (Mode == fmStored) return TNvxResult::Success();
      if (Mode == fmText || Mode == fmShortText) return text("", true);
      if (Mode == fmWideText) return out.PutWide(u"", false, 0, true);
      return BadMode();
    case ctTime: {
      int64_t ticks = 0;
      Present = NvxReadTimeField(Record, f.Offset, f.Size, f.Level, f.HasNullFlag, ticks);
      if (Mode == fmStored) return out.PutBytes(Record + f.Offset, static_cast<size_t>(def->DataSize()));
      if (Mode == fmInteger) return out.Put(static_cast<int32_t>(ticks / kNvxTicksPerMs));
      if (Mode == fmDouble) return out.Put(static_cast<double>(ticks) / static_cast<double>(kNvxTicksPerDay));
      if (Mode == fmText || Mode == fmShortText)
        return text(Present ? NvxTicksToStr(ticks, TNvxTimePrecision::Milliseconds) : std::string(), false);
      return BadMode();
    }
    case ctTimeStamp: {
      TNvxTimeStampRec stamp;
      Present = NvxReadTimeStampField(Record, f.Offset, f.Size, f.Level, f.HasNullFlag, stamp);
      if (Mode == fmStored) return out.PutBytes(Record + f.Offset, sizeof stamp);
      if (Mode == fmDouble) {
        Present = Present && stamp.Date != 0 && IsCalendarStamp(stamp);
        return out.Put(Present ? NvxTimeStampToDateTime(stamp) : 0.0);
      }
      if (Mode == fmText || Mode == fmShortText)
        return text(Present ? NvxTimeStampToStr(stamp, TNvxTimePrecision::Minutes) : std::string(), false);
      return BadMode();
    }
    case ctWideString: {
      std::u16string value;
      Present = NvxReadWideStringField(Record, f.Offset, f.Size, f.Level, f.HasNullFlag, value);
      const int64_t maxChars = static_cast<int64_t>(out.Size() / 2) - 2;
      if (Mode == fmStored) return out.PutWide(value, true, maxChars, true);
      if (Mode == fmWideText) return out.PutWide(value, false, maxChars, true);
      if (Mode == fmText || Mode == fmShortText) return text(NvxWideToAnsi(value), true);
      return BadMode();
    }
    case ctGuid: {
      TGUID guid{};
      Present = NvxReadGuidField(Record, f.Offset, f.Size, f.Level, f.HasNullFlag, guid);
      const std::string value = Present ? NvxGuidToText(guid) : std::string();
      if (Mode == fmStored) return out.Put(guid);
      if (Mode == fmText || Mode == fmShortText) return text(value, false);
      if (Mode == fmWideText) return out.PutWide(NvxAnsiToWide(value), true, INT64_MAX, false);
      return BadMode();
    }
    default:
      return BadMode();
  }
}

// ---------------------------------------------------------------------------
// SetFieldFrom

TNvxResult TNvxRelation::SetFieldFrom(uint8_t* Record, int16_t Column, bool IsNull, const void* Source,
                                      TNvxFieldMode Mode) {
  const TNvxColumnDef* def = GetColumnDef(Column);
  if (def == nullptr) return Fail(NvxErr::ColumnNotFound, std::to_string(Column));
  const int16_t type = def->ColumnType;
  const TNvxFieldPlace f = TNvxFieldPlace::Of(*def, GetLevel());
  // A null value is stored without reading Source.
  const auto value = [&](auto Read) { return IsNull ? decltype(Read()){} : Read(); };
  const auto integerInto = [&](int64_t v) -> TNvxResult {
    if (!NvxIntegerFitsType(type, v)) return OutOfRange();
    NvxWriteIntegerValue(Record, type, f, IsNull, v);
    return TNvxResult::Success();
  };
  const auto roundedInto = [&](double d) -> TNvxResult {
    const std::optional<int64_t> rounded = NvxRoundToInt64(d);
    return rounded ? integerInto(*rounded) : OutOfRange();
  };
  const auto integerTextInto = [&]() -> TNvxResult {
    if (IsNull) return integerInto(0);
    const std::optional<int64_t> number = NvxReadIntegerText(TakeModeText(Source, Mode, kValueTextMax));
    return number ? integerInto(*number) : BadMode();
  };

  switch (type) {
    case ctChar: {
      char ch = 0;
      if (Mode == fmStored) {
        ch = value([&] { return Take<char>(Source); });
        // The stored byte as it is.
        ThvMemory::WriteChar(Record, f.Offset, ch);
        if (f.HasNullFlag) ThvMemory::WriteByte(Record, f.Offset + def->DataSize(), IsNull ? 0 : 1);
        return TNvxResult::Success();
      }
      if (Mode != fmText && Mode != fmShortText) return BadMode();
      if (!IsNull) {
        const std::string_view text = Mode == fmText ? TakeText(Source, 1) : TakeShortText(Source);
        ch = text.empty() ? '\0' : text.front();
      }
      NvxWriteCharField(Record, f.Offset, f.Size, f.Level, f.HasNullFlag, IsNull, ch);
      return TNvxResult::Success();
    }
    case ctString: {
      const auto maxLength = static_cast<size_t>(NvxStringFieldCapacity(f.Size, f.HasNullFlag));
      const bool longColumn = NvxStringFieldLengthBytes(f.Size, f.HasNullFlag) == 2;
      std::string text;
      if (!IsNull) {
        if (Mode == fmStored && longColumn) {
          const uint16_t length = Take<uint16_t>(Source);
          text.assign(reinterpret_cast<const char*>(Bytes(Source) + 2), std::min<size_t>(length, maxLength));
        } else if (Mode == fmStored || Mode == fmShortText) {
          text = TakeShortText(Source).substr(0, maxLength);
        } else if (Mode == fmText || Mode == fmWideText) {
          text = TakeModeText(Source, Mode, maxLength);
        } else {
          return BadMode();
        }
      } else if (Mode != fmStored && !IsTextMode(Mode)) {
        return BadMode();
      }
      NvxWriteStringField(Record, f.Offset, f.Size, f.Level, f.HasNullFlag, IsNull, text);
      return TNvxResult::Success();
    }
    case ctSmallInt:
      if (Mode == fmStored) return integerInto(value([&] { return Take<int16_t>(Source); }));
      if (Mode == fmInteger) return integerInto(value([&] { return Take<int32_t>(Source); }));
      if (IsTextMode(Mode)) return integerTextInto();
      return BadMode();
    case ctByte:
      if (Mode == fmStored) return integerInto(value([&] { return Take<uint8_t>(Source); }));
      if (Mode == fmInteger) return integerInto(value([&] { return Take<int32_t>(Source); }));
      if (Mode == fmDouble) return roundedInto(value([&] { return Take<double>(Source); }));
      if (Mode == fmText || Mode == fmShortText) return integerTextInto();
      return BadMode();
    case ctLongInt:
      if (Mode == fmStored || Mode == fmInteger) return integerInto(value([&] { return Take<int32_t>(Source); }));
      if (Mode == fmDouble) return roundedInto(value([&] { return Take<double>(Source); }));
      if (Mode == fmText || Mode == fmShortText) return integerTextInto();
      return BadMode();
    case ctRecordId:
      if (Mode == fmStored || Mode == fmInteger) return integerInto(value([&] { return Take<int32_t>(Source); }));
      if (Mode == fmDouble) return roundedInto(value([&] { return Take<double>(Source); }));
      if (Mode == fmShortText || Mode == fmWideText) return integerTextInto();
      return BadMode();
    case ctHugeInt:
      if (Mode == fmStored || Mode == fmInt64) return integerInto(value([&] { return Take<int64_t>(Source); }));
      if (Mode == fmInteger) return integerInto(value([&] { return int64_t{Take<int32_t>(Source)}; }));
      if (Mode == fmDouble) return roundedInto(value([&] { return Take<double>(Source); }));
      if (Mode == fmText || Mode == fmShortText) return integerTextInto();
      return BadMode();
    case ctFloat: {
      double number = 0.0;
      if (Mode == fmStored || Mode == fmDouble) {
        number = value([&] { return Take<double>(Source); });
      } else if (Mode == fmInteger) {
        number = value([&] { return static_cast<double>(Take<int32_t>(Source)); });
      } else if (Mode == fmText || Mode == fmShortText) {
        if (!IsNull) {
          const std::optional<double> read =
              NvxReadNumberText(TakeModeText(Source, Mode, kValueTextMax), Services().DecimalSeparator);
          if (!read) return BadMode();
          number = *read;
        }
      } else {
        return BadMode();
      }
      if (!std::isfinite(number)) return OutOfRange();
      try {
        NvxWriteFloatField(Record, f.Offset, f.Size, f.Level, f.HasNullFlag, IsNull, number);
      } catch (const platform::EConvertError&) {
        return OutOfRange();
      }
      return TNvxResult::Success();
    }
    case ctBoolean:
      if (Mode == fmStored) return integerInto(value([&] { return Take<uint8_t>(Source); }));
      if (Mode == fmInteger) return integerInto(value([&] { return Take<int32_t>(Source) != 0 ? 1 : 0; }));
      if (Mode == fmText || Mode == fmShortText)
        return integerInto(value([&] {
          return platform::SameTextIgnoringAsciiCase(TakeModeText(Source, Mode, kValueTextMax), kTrueText) ? 1 : 0;
        }));
      return BadMode();
    case ctDate: {
      int32_t date = 0;
      if (Mode == fmStored) {
        date = value([&] { return Take<int32_t>(Source); });
      } else if (Mode == fmDouble) {
        if (!IsNull) {
          const double number = Take<double>(Source);
          date = NvxDateTimeToTimeStamp(number).Date;
          if (date == 0) return OutOfRange();
        }
      } else if (Mode == fmText || Mode == fmShortText) {
        if (!IsNull && NvxStrToDate(TakeModeText(Source, Mode, kValueTextMax), date) != 0) return BadMode();
      } else {
        return BadMode();
      }
      NvxWriteIntegerField(Record, f.Offset, f.Size, f.Level, f.HasNullFlag, IsNull, date);
      return TNvxResult::Success();
    }
    case ctMemo:
    case ctBlob:
    case ctWideMemo:
      if (Mode != fmStored) return BadMode();
      ThvMemory::WriteInteger(Record, f.Offset, value([&] { return Take<int32_t>(Source); }));
      return TNvxResult::Success();
    case ctEnum: {
      if (Mode == fmStored) return integerInto(value([&] { return Take<uint8_t>(Source); }));
      if (Mode == fmInteger) return integerInto(value([&] { return Take<int32_t>(Source); }));
      if (Mode != fmText && Mode != fmShortText) return BadMode();
      if (IsNull) return integerInto(0);
      const std::string text = TakeModeText(Source, Mode, kShortStringMax);
      const int16_t ordinal = GetEnumOrdinal(Column, text);
      // A text that names none of the values is an unknown identifier.
      if (ordinal == 0 && !text.empty()) return TNvxResult::Error(NvxErr::UnknownIdentifier);
      return integerInto(ordinal);
    }
    case ctLink: {
      if (Mode == fmStored || Mode == fmInteger) return integerInto(value([&] { return Take<int32_t>(Source); }));
      if (!IsTextMode(Mode)) return BadMode();
      if (IsNull) return integerInto(0);
      const std::u16string text = Mode == fmWideText ? TakeWideText(Source, kShortStringMax)
                                                     : NvxAnsiToWide(TakeModeText(Source, Mode, kShortStringMax));
      const TNvxNumberResult id = LinkIdOfText(Column, text);
      return id.Failed() ? id.Status() : integerInto(id.Value());
    }
    case ctRelation:
      if (Mode != fmText && Mode != fmShortText) return BadMode();
      return SetRelationFromText(Column,
                                 IsNull ? std::u16string() : NvxAnsiToWide(TakeModeText(Source, Mode, kShortStringMax)));
    case ctTime: {
      int64_t ticks = 0;
      if (Mode == fmStored) {
        if (!IsNull) std::memcpy(Record + f.Offset, Source, static_cast<size_t>(def->DataSize()));
        if (f.HasNullFlag) ThvMemory::WriteByte(Record, f.Offset + def->DataSize(), IsNull ? 0 : 1);
        return TNvxResult::Success();
      }
      if (Mode == fmInteger) {
        ticks = value([&] { return NvxMsToTicks(Take<int32_t>(Source)); });
      } else if (Mode == fmDouble) {
        if (!IsNull) {
          const std::optional<int64_t> rounded =
              NvxRoundToInt64(Take<double>(Source) * static_cast<double>(kNvxTicksPerDay));
          if (!rounded) return OutOfRange();
          ticks = *rounded;
        }
      } else if (Mode == fmText || Mode == fmShortText) {
        if (!IsNull && NvxStrToTicks(TakeModeText(Source, Mode, kValueTextMax), ticks) != 0) return BadMode();
      } else {
        return BadMode();
      }
      if (!NvxTicksFitTimeField(ticks, f.Size)) return OutOfRange();
      NvxWriteTimeField(Record, f.Offset, f.Size, f.Level, f.HasNullFlag, IsNull, ticks);
      return TNvxResult::Success();
    }
    case ctTimeStamp: {
      TNvxTimeStampRec stamp;
      if (Mode == fmStored) {
        stamp = value([&] { return Take<TNvxTimeStampRec>(Source); });
      } else if (Mode == fmDouble) {
        if (!IsNull) {
          const double number = Take<double>(Source);
          stamp = NvxDateTimeToTimeStamp(number);
          if (stamp.Date == 0) return OutOfRange();
        }
      } else if (Mode == fmText || Mode == fmShortText) {
        if (!IsNull && NvxStrToTimeStamp(TakeModeText(Source, Mode, kValueTextMax), stamp) != 0) return BadMode();
      } else if (Mode == fmWideText) {
        if (!IsNull && NvxStrToTimeStampW(TakeWideText(Source, kValueTextMax), stamp) != 0) return BadMode();
      } else {
        return BadMode();
      }
      NvxWriteTimeStampField(Record, f.Offset, f.Size, f.Level, f.HasNullFlag, IsNull, stamp);
      return TNvxResult::Success();
    }
    case ctWideString: {
      const auto maxLength = static_cast<size_t>(NvxWideStringFieldCapacity(f.Size, f.HasNullFlag));
      std::u16string text;
      if (!IsNull) {
        if (Mode == fmStored) {
          text.resize(std::min<size_t>(Take<uint16_t>(Source), maxLength));
          std::memcpy(text.data(), Bytes(Source) + 2, text.size() * 2);
        } else if (Mode == fmText) {
          text = NvxAnsiToWide(TakeText(Source, maxLength));
        } else if (Mode == fmShortText) {
          text = NvxAnsiToWide(TakeShortText(Source).substr(0, maxLength));
        } else if (Mode == fmWideText) {
          text = TakeWideText(Source, maxLength);
        } else {
          return BadMode();
        }
      } else if (Mode != fmStored && !IsTextMode(Mode)) {
        return BadMode();
      }
      NvxWriteWideStringField(Record, f.Offset, f.Size, f.Level, f.HasNullFlag, IsNull, text);
      return TNvxResult::Success();
    }
    case ctGuid: {
      TGUID guid{};
      if (Mode == fmStored) {
        guid = value([&] { return Take<TGUID>(Source); });
      } else if (Mode == fmText || Mode == fmShortText) {
        if (!IsNull && !NvxTextToGuid(TakeModeText(Source, Mode, kValueTextMax), guid)) return BadMode();
      } else {
        return BadMode();
      }
      NvxWriteGuidField(Record, f.Offset, f.Size, f.Level, f.HasNullFlag, IsNull, guid);
      return TNvxResult::Success();
    }
    default:
      return BadMode();
  }
}
