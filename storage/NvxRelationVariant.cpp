// Field access of the relation: values as tagged values, copies between
// record layouts, and whether a value fits a column.

#include <cstring>

#include "foundation/NvxCodePage.h"
#include "foundation/NvxErrors.h"
#include "storage/NvxFieldCodec.h"
#include "storage/NvxRelation.h"
#include "storage/NvxRelationValueRules.h"
#include "storage/NvxRelationVariant.h"
#include "storage/NvxServices.h"
#include "storage/NvxSolver.h"

namespace {

TNvxResult Refused(int16_t Code) { return TNvxResult::Error(Code); }

// A string value's text in code page 1252 ("?" for characters it lacks).
std::string AnsiText(const TNvxVariant& Value) { return NvxWideToAnsi(Value.Text()); }

// The text converted to code page 1252 and back must equal itself. A character the page lacks
// comes back as "?" and differs, while a "?" that was in the text from the start passes.
bool SurvivesCodePage(std::u16string_view Text) { return NvxAnsiToWide(NvxWideToAnsi(Text)) == Text; }

} // namespace

// ---------------------------------------------------------------------------
// Raw buffers

void NvxFieldToVariant(const uint8_t* Record, int16_t ColumnType, int32_t Offset, TNvxVariant& Value, int16_t Level,
                       bool HasNullFlag, int16_t Size) {
  // Offset, size, level and null flag come as plain arguments, not as a column definition, so
  // CopyColumnValue can read a record whose layout and level differ from this relation's.
  const TNvxFieldPlace f{Offset, Size, Level, HasNullFlag};
  if (NvxReadsAsInteger(ColumnType)) {
    const auto read = NvxReadIntegerValue(Record, ColumnType, f);
    if (read.Present) Value.SetInteger(read.Value);
    else Value.SetNull();
    return;
  }
  // Each case below sets the value first and only then settles whether it is present; the SetNull
  // after the switch discards what an absent field produced. Link and Relation never clear the
  // flag, so they never give null.
  bool present = true;
  switch (ColumnType) {
    case ctChar:
    case ctString: {
      const auto read = NvxReadField(NvxReadStringField, Record, f);
      Value.SetString(NvxAnsiToWide(read.Value));
      present = read.Present;
      break;
    }
    case ctWideString: {
      auto read = NvxReadField(NvxReadWideStringField, Record, f);
      Value.SetString(std::move(read.Value));
      present = read.Present;
      break;
    }
    case ctLink: // no link is the integer 0
      Value.SetInteger(NvxReadIntegerValue(Record, ColumnType, f).Value);
      break;
    case ctFloat: {
      const auto read = NvxReadField(NvxReadFloatField, Record, f);
      Value.SetReal(read.Value);
      present = read.Present;
      break;
    }
    case ctDate: {
      const auto read = NvxReadField(NvxReadIntegerField, Record, f);
      Value.SetDate(NvxDateToDayNumber(read.Value));
      // Date 0 means no date, so the value becomes null even when the null flag says present.
      present = read.Present && read.Value != 0;
      break;
    }
    case ctTime: {
      const auto read = NvxReadField(NvxReadTimeField, Record, f);
      Value.SetTime(read.Value);
      present = read.Present;
      break;
    }
    case ctTimeStamp: {
      const auto read = NvxReadField(NvxReadTimeStampField, Record, f);
      Value.SetTimeStamp(read.Value);
      // The date part alone decides: a stamp with date 0 becomes null whatever its time part
      // holds.
      present = read.Present && read.Value.Date != 0;
      break;
    }
    case ctGuid: {
      const auto read = NvxReadField(NvxReadGuidField, Record, f);
      Value.SetString(NvxAnsiToWide(NvxGuidToText(read.Value)));
      present = read.Present;
      break;
    }
    case ctRelation:
      Value.SetInteger(0);
      break;
    default: // Memo, Blob, WideMemo and the pseudo-columns hold no value here
      // Value is left exactly as the caller passed it, not set to null. CopyColumnValue relies on
      // this: it passes a fresh variant and takes IsEmpty afterwards as the sign of a long value.
      return;
  }
  if (!present) Value.SetNull();
}

// Stores a value without converting its kind: a wrong kind gives TypeMismatch, except that Float
// also takes an integer. Kind and range are tested before the write, so those refusals leave the
// record as it was. Whether the column may hold null is not tested here; SetFieldFromVariant does
// that before it calls. A text that is no GUID leaves by exception, not by result.
TNvxResult NvxFieldFromVariant(uint8_t* Record, int16_t ColumnType, int32_t Offset, const TNvxVariant& Value,
                               int16_t Level, bool HasNullFlag, int16_t Size) {
  const TNvxFieldPlace f{Offset, Size, Level, HasNullFlag};
  const bool isNull = Value.IsNull();
  const uint16_t kind = Value.Kind();
  // A null has no kind to match, so it passes for every column type; the cases must then test
  // isNull before they take the value out.
  const auto ofKind = [&](uint16_t expected) { return isNull || kind == expected; };
  switch (ColumnType) {
    case ctChar: {
      if (!ofKind(kNvxVarString)) return Refused(NvxErr::TypeMismatch);
      const bool none = isNull || Value.Text().empty();
      // Only the first UTF-16 unit is stored: "Abc" writes "A". An empty text has no first unit
      // and is written as null. A negative code means the code page lacks the character, and the
      // replacement character is stored instead.
      const int ch = none ? 0 : NvxUtf16ToCodePageChar(Value.Text().front(), TNvxCodePage::Ansi1252);
      NvxWriteCharField(Record, f, none, ch < 0 ? kCodePageReplacement : static_cast<char>(ch));
      return TNvxResult::Success();
    }
    case ctString:
      if (!ofKind(kNvxVarString)) return Refused(NvxErr::TypeMismatch);
      // The null state follows isNull alone, so an empty text is written as a present value.
      // StoreTextValue differs: there an empty text counts as no value.
      NvxWriteStringField(Record, f, isNull, isNull ? std::string() : AnsiText(Value));
      return TNvxResult::Success();
    case ctWideString:
      if (!ofKind(kNvxVarString)) return Refused(NvxErr::TypeMismatch);
      NvxWriteWideStringField(Record, f, isNull, isNull ? std::u16string_view(u"") : std::u16string_view(Value.Text()));
      return TNvxResult::Success();
    case ctSmallInt:
    case ctByte:
    case ctBoolean:
    case ctEnum:
    case ctMemo:
    case ctBlob:
    case ctRecordId:
    case ctLink:
    case ctLongInt:
    case ctHugeInt:
    case kNvxLinkedRecordType: {
      if (!ofKind(kNvxVarInteger)) return Refused(NvxErr::TypeMismatch);
      // A null goes on as 0 and passes through the same range check as a real value.
      const int64_t value = isNull ? 0 : Value.Integer();
      if (!NvxIntegerFitsType(ColumnType, value)) return Refused(NvxErr::ValueOutsideAdmittedRange);
      NvxWriteIntegerValue(Record, ColumnType, f, isNull, value);
      return TNvxResult::Success();
    }
    case ctFloat: {
      if (!isNull && kind != kNvxVarReal && kind != kNvxVarInteger) return Refused(NvxErr::TypeMismatch);
      // An integer above 2^53 may lose its last digits as a double: 9007199254740993 becomes
      // 9007199254740992.
      const double value = isNull ? 0.0 : kind == kNvxVarInteger ? static_cast<double>(Value.Integer()) : Value.Real();
      try {
        // The writer reports a number the field cannot take by throwing; it is turned into a
        // result here so that callers see a range error like that of the other types.
        NvxWriteFloatField(Record, f, isNull, value);
      } catch (const platform::EConvertError&) {
        return Refused(NvxErr::ValueOutsideAdmittedRange);
      }
      return TNvxResult::Success();
    }
    case ctDate: {
      if (!ofKind(kNvxVarDate)) return Refused(NvxErr::TypeMismatch);
      // This test must come before the cast below, which narrows the day number to 32 bits.
      if (!isNull && !NvxIsCalendarDay(Value.DayNumber())) return Refused(NvxErr::ValueOutsideAdmittedRange);
      const int32_t date = isNull ? 0 : NvxDayNumberToDate(static_cast<int32_t>(Value.DayNumber()));
      NvxWriteIntegerField(Record, f, isNull, date);
      return TNvxResult::Success();
    }
    case ctTime: {
      if (!ofKind(kNvxVarTime)) return Refused(NvxErr::TypeMismatch);
      const int64_t ticks = isNull ? 0 : Value.Ticks();
      // The field's size sets the range of ticks it can hold, so the caller has to pass the
      // column's real Size.
      if (!NvxTicksFitTimeField(ticks, Size)) return Refused(NvxErr::ValueOutsideAdmittedRange);
      NvxWriteTimeField(Record, f, isNull, ticks);
      return TNvxResult::Success();
    }
    case ctTimeStamp:
      if (!ofKind(kNvxVarTimeStamp)) return Refused(NvxErr::TypeMismatch);
      NvxWriteTimeStampField(Record, f, isNull, isNull ? TNvxTimeStampRec{} : Value.TimeStamp());
      return TNvxResult::Success();
    case ctGuid: {
      if (!ofKind(kNvxVarString)) return Refused(NvxErr::TypeMismatch);
      const bool none = isNull || Value.Text().empty();
      TGUID guid{};
      // SetFieldFromVariant catches this exception and records NumberExpected in its place. Other
      // callers of NvxFieldFromVariant must be ready for it themselves.
      if (!none && !NvxTextToGuid(AnsiText(Value), guid))
        throw platform::EConvertError("'" + NvxUtf16ToUtf8(Value.Text()) + "' is not a valid GUID value");
      NvxWriteGuidField(Record, f, none, guid);
      return TNvxResult::Success();
    }
    default: // Relation, WideMemo and the pseudo-columns take nothing
      return TNvxResult::Success();
  }
}

// ---------------------------------------------------------------------------
// The relation's columns

void TNvxRelation::GetFieldAsVariant(const uint8_t* Record, int16_t Column, TNvxVariant& Value) {
  const TNvxColumnDef* def = GetColumnDef(Column);
  // An unknown column records no error and leaves Value unchanged, unlike SetFieldFromVariant,
  // which fails with ColumnNotFound.
  if (def == nullptr) return;
  NvxFieldToVariant(Record, def->ColumnType, def->Offset, Value, GetLevel(), def->HasNullFlag(), def->Size);
}

TNvxResult TNvxRelation::SetFieldFromVariant(uint8_t* Record, int16_t Column, const TNvxVariant& Value) {
  const TNvxColumnDef* def = GetColumnDef(Column);
  if (def == nullptr) return Fail(NvxErr::ColumnNotFound, std::to_string(Column));
  const int16_t type = def->ColumnType;
  const auto store = [&](const TNvxVariant& V) {
    return NvxFieldFromVariant(Record, type, def->Offset, V, GetLevel(), def->HasNullFlag(), def->Size);
  };
  // Tested ahead of the type switch, so it also covers links, relations and long values, which
  // return from the switch on their own.
  if (Value.IsNull() && !def->IsNullable()) return Fail(NvxErr::CannotHoldNull, def->Name);
  // The evaluator may be absent. It is demanded only where a conversion is needed, so a value
  // already of the column's kind is stored without one.
  TNvxSolver* solver = Services().Solver();
  switch (type) {
    case ctLink: {
      TNvxVariant id;
      if (Value.Kind() == kNvxVarInteger) {
        id = Value;
      } else if (Value.Kind() == kNvxVarString) {
        // A text is resolved to the id of the linked record, and a failed lookup is returned
        // before the record is touched.
        const TNvxNumberResult linked = LinkIdOfText(Column, Value.Text());
        if (linked.Failed()) return linked.Status();
        id.SetInteger(linked.Value());
      } else if (Value.Kind() == kNvxVarReal) {
        hvPrecondition(solver != nullptr, "values are converted by the session's evaluator");
        const int16_t converted = solver->ConvertValue(id, Value, false, kNvxVarInteger);
        if (converted < 0) return TNvxResult::FromRaw(converted);
      } else {
        // A null, which only a nullable column lets through to here, and the remaining kinds such
        // as dates are stored as link 0, meaning no link.
        id.SetInteger(0);
      }
      return store(id);
    }
    case ctRelation:
      // The text goes to the relation column itself and Record is not written; a null is passed on
      // as an empty text.
      return SetRelationFromText(Column, Value.IsNull() ? std::u16string_view() : std::u16string_view(Value.Text()));
    case ctMemo:
    case ctBlob:
    case ctWideMemo:
      return TNvxResult::Success();
    default:
      break;
  }
  const uint16_t columnKind = NvxColumnValueKind(type);
  TNvxVariant converted;
  TNvxResult result = TNvxResult::Success();
  // Points at the caller's value or at the converted one, so a value of the right kind is stored
  // without a copy. A null is never converted.
  const TNvxVariant* stored = &Value;
  if (!Value.IsNull() && Value.Kind() != columnKind) {
    if (type == ctEnum && Value.Kind() == kNvxVarString) {
      const int16_t ordinal = GetEnumOrdinal(Column, AnsiText(Value));
      // A text that names none of the values is an unknown identifier.
      if (ordinal == 0) return TNvxResult::Error(NvxErr::UnknownIdentifier);
      converted.SetInteger(ordinal);
      // The caller learns which value the text named: a text with ordinal 3 returns Value(3),
      // while the integer 3 stored directly returns a plain success.
      result = TNvxResult::Value(ordinal);
    } else {
      hvPrecondition(solver != nullptr, "values are converted by the session's evaluator");
      const int16_t status = solver->ConvertValue(converted, Value, def->HasNullFlag(), columnKind);
      if (status < 0) return TNvxResult::FromRaw(status);
    }
    stored = &converted;
  }
  try {
    const TNvxResult written = store(*stored);
    // A failed write takes precedence over the ordinal kept in result.
    return written.Failed() ? written : result;
  } catch (const platform::EConvertError&) {
    // A value that is none of the type's is refused as NumberExpected, whatever the type.
    return Fail(NvxErr::NumberExpected, AnsiText(*stored) + " -> " + std::string(NvxColumnConversionName(type)));
  }
}

TNvxResult TNvxRelation::CopyColumnValue(const uint8_t* SourceRecord, const TNvxColumnDef& SourceDef,
                                         int16_t TargetColumn, uint8_t* TargetRecord, int16_t SourceLevel) {
  const TNvxColumnDef* target = GetColumnDef(TargetColumn);
  if (target == nullptr) return Fail(NvxErr::ColumnNotFound, std::to_string(TargetColumn));
  const int16_t level = GetLevel();
  // For types whose stored form depends on the level, all that counts is whether each side is at
  // kNvxOemLevel. Two different levels that are both not that one still share a form, and their
  // bytes can be copied as they stand.
  const bool levelForm = NvxTypeFormFollowsLevel(SourceDef.ColumnType);
  const bool sameForm = SourceDef.ColumnType == target->ColumnType && SourceDef.DataSize() == target->DataSize() &&
                        (!levelForm || (SourceLevel == kNvxOemLevel) == (level == kNvxOemLevel));
  if (sameForm) {
    std::memcpy(TargetRecord + target->Offset, SourceRecord + SourceDef.Offset, static_cast<size_t>(target->DataSize()));
    // The flag byte follows the data directly: with 4 data bytes at offset 10, it is byte 14. A
    // source without a flag always counts as present, and the target's flag is written as exactly
    // 0 or 1.
    const bool present =
        !SourceDef.HasNullFlag() || SourceRecord[SourceDef.Offset + SourceDef.DataSize()] != 0;
    if (target->HasNullFlag()) TargetRecord[target->Offset + target->DataSize()] = present ? 1 : 0;
    return TNvxResult::Success();
  }
  // Differing forms go through a tagged value, with no help from the evaluator. A LongInt copied
  // to a Float column is stored, whereas a non-null String copied to a LongInt column gives
  // TypeMismatch.
  TNvxVariant value;
  NvxFieldToVariant(SourceRecord, SourceDef.ColumnType, SourceDef.Offset, value, SourceLevel, SourceDef.HasNullFlag(),
                    SourceDef.Size);
  if (value.IsEmpty()) return TNvxResult::Success(); // a long value: its chain is copied elsewhere
  return NvxFieldFromVariant(TargetRecord, target->ColumnType, target->Offset, value, level, target->HasNullFlag(),
                             target->Size);
}

bool TNvxRelation::IsTypeCompatible(int16_t ColumnType, uint16_t ValueKind) const {
  // SetFieldFromVariant looks such texts up itself, as an enum value, a linked record or a
  // relation, so they are accepted without asking the evaluator.
  if (ValueKind == kNvxVarString && (ColumnType == ctEnum || ColumnType == ctLink || ColumnType == ctRelation))
    return true;
  TNvxSolver* solver = Services().Solver();
  hvPrecondition(solver != nullptr, "types are matched by the session's evaluator");
  // The evaluator tells its strict-typing setting only by being set.
  const bool strict = solver->SetStrictTyping(false);
  // The call above switched strict typing off to learn the old setting. It has to be put back
  // before anything else uses the evaluator, which is shared through the services.
  solver->SetStrictTyping(strict);
  return solver->IsAssignable(NvxColumnValueKind(ColumnType), ValueKind, strict);
}

// Tests the value as it stands, with no conversion, so it is stricter than storing: an integer
// does not fit a Float column here, though NvxFieldFromVariant would take it.
bool NvxValueFitsColumn(const TNvxColumnDef& Def, const TNvxVariant& Value) {
  if (Value.IsNull()) return Def.IsNullable();
  const uint16_t kind = Value.Kind();
  const int16_t type = Def.ColumnType;
  switch (type) {
    case ctChar:
      return kind == kNvxVarString && Value.Text().size() <= 1 && SurvivesCodePage(Value.Text());
    case ctString:
    case ctWideString: {
      if (kind != kNvxVarString) return false;
      const auto* text = Def.As<TNvxStringColumnDef>();
      // Without a string definition the limit is 0 and only an empty text fits. Length is counted
      // in UTF-16 units.
      const int32_t maxLength = text != nullptr ? text->MaxLength() : 0;
      return static_cast<int64_t>(Value.Text().size()) <= maxLength &&
             (type == ctWideString || SurvivesCodePage(Value.Text()));
    }
    case ctBoolean:
      return kind == kNvxVarInteger && (Value.Integer() == 0 || Value.Integer() == 1);
    case ctRecordId:
      return kind == kNvxVarInteger && Value.Integer() >= 1 && NvxIntegerFitsType(type, Value.Integer());
    case ctLink:
      // Ids start at 1; 0 stands for no link and fits only a nullable column.
      return kind == kNvxVarInteger && NvxIntegerFitsType(type, Value.Integer()) &&
             (Value.Integer() >= 1 || (Value.Integer() == 0 && Def.IsNullable()));
    case ctEnum: {
      if (kind != kNvxVarInteger) return false;
      const auto* values = Def.As<TNvxEnumColumnDef>();
      const int64_t count = values != nullptr ? static_cast<int64_t>(values->Values.size()) : 0;
      // Ordinals start at 1: with three values, 1 to 3 fit, 4 does not, and 0 needs a nullable
      // column.
      return (Value.Integer() >= 1 && Value.Integer() <= count) || (Value.Integer() == 0 && Def.IsNullable());
    }
    case ctSmallInt:
    case ctByte:
    case ctLongInt:
    case ctHugeInt:
    case ctMemo:
    case ctBlob:
      return kind == kNvxVarInteger && NvxIntegerFitsType(type, Value.Integer());
    case ctFloat:
      return kind == kNvxVarReal;
    case ctDate:
      return kind == kNvxVarDate && NvxIsCalendarDay(Value.DayNumber());
    case ctTime:
      return kind == kNvxVarTime && NvxTicksFitTimeField(Value.Ticks(), Def.Size);
    case ctTimeStamp:
      return kind == kNvxVarTimeStamp;
    case ctGuid: {
      if (kind != kNvxVarString) return false;
      // An empty text is treated as null, in line with NvxFieldFromVariant, which writes it as no
      // value.
      if (Value.Text().empty()) return Def.IsNullable();
      TGUID guid{};
      return NvxTextToGuid(AnsiText(Value), guid) && guid != TGUID{};
    }
    default:
      return false;
  }
}
