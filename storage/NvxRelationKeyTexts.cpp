// Keys made from search texts and values, and the way back: range bounds,
// a key's parts written into a record, a key as display text, sorting record
// numbers by a key, and lookups of a record by its key.
//
// The open end of a range (a part left empty in a search text, or beyond the
// parts a bound fixes) is the highest or lowest value the part can hold,
// written straight into the key, so that every stored value lies inside it.

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "foundation/NvxBookmarks.h"
#include "foundation/NvxCodePage.h"
#include "foundation/NvxDate.h"
#include "foundation/NvxErrors.h"
#include "foundation/NvxSort.h"
#include "foundation/NvxString.h"
#include "storage/NvxCoder.h"
#include "storage/NvxFieldCodec.h"
#include "storage/NvxIndexFile.h"
#include "storage/NvxRelation.h"
#include "storage/NvxRelationKeyRules.h"
#include "storage/NvxRelationList.h"
#include "storage/NvxServices.h"

namespace {

// Caps both directions alike: TextToKey reads no text for parts past this count and leaves them
// open, and GetIndexKeyText stops showing parts at the same point.
constexpr size_t kShownKeyParts = kNvxShortIndexParts;
constexpr std::u16string_view kPartSeparator = u", ";

bool IsBlank(char16_t C) { return C == u' ' || C == u'\t'; }

// Leaves Position at Text.size() when nothing but blanks follows, a value that find and substr
// still accept.
void SkipBlanks(std::u16string_view Text, size_t& Position) {
  while (Position < Text.size() && IsBlank(Text[Position])) ++Position;
}

// One part's text of a search text from Position on: a part in brackets
// taken whole, then everything up to the next Separator (which is skipped),
// without trailing blanks.
std::u16string NextPartText(std::u16string_view Text, size_t& Position, char16_t Separator) {
  // With ',' as Separator, "(Smith, John), 12" yields "Smith, John" and leaves Position on the
  // blank before 12. The brackets keep the inner comma from ending the part, and text between the
  // closing bracket and the next separator is appended to it.
  std::u16string part;
  // A lone bracket as the last character of the text fails this test and is taken as ordinary
  // text.
  if (Position + 1 < Text.size() && Text[Position] == u'(') {
    ++Position;
    SkipBlanks(Text, Position);
    // Without a closing bracket the whole rest of the text becomes the part, separators included.
    const size_t close = Text.find(u')', Position);
    const size_t end = close == std::u16string_view::npos ? Text.size() : close;
    part.assign(Text.substr(Position, end - Position));
    Position = close == std::u16string_view::npos ? Text.size() : close + 1;
    SkipBlanks(Text, Position);
  }
  // At the end of the text find gives npos and substr an empty view, so asking for more parts than
  // the text holds yields empty ones. This relies on Position never passing Text.size().
  const size_t separator = Text.find(Separator, Position);
  const size_t end = separator == std::u16string_view::npos ? Text.size() : separator;
  part.append(Text.substr(Position, end - Position));
  Position = separator == std::u16string_view::npos ? Text.size() : separator + 1;
  while (!part.empty() && part.back() == u' ') part.pop_back();
  return part;
}

// The parsed number is dropped; what counts is the zero return code, which ParseKeyValue also
// takes as success.
bool IsIntegerText(std::u16string_view Text) {
  int64_t value;
  return NvxValInt64W(Text, value) == 0;
}

// The last day of the calendar.
int32_t LastCalendarDate() { return NvxPackDate(9999, 12, 31); }
// 24 * 60 * 60 * 1000 = 86,400,000 milliseconds in a day, less one because counting starts at 0.
constexpr int32_t kLastMillisecond = 86'399'999;

} // namespace

// ---------------------------------------------------------------------------
// Extremes

void TNvxRelation::TypeMaxValue(int16_t PartType, int32_t Length, TNvxVariant& Value) {
  // Length matters just for the two string types. A type without a case leaves Value as the caller
  // passed it.
  switch (PartType) {
    case ctChar:
      Value.SetString(TNvxServices::HighWideString(1));
      break;
    case ctString:
    case ctWideString:
      Value.SetString(TNvxServices::HighWideString(Length));
      break;
    case ctSmallInt:
      Value.SetInteger(INT16_MAX);
      break;
    case ctFloat:
      // Real48 has no encoding for infinity, so at kNvxOemLevel the bound has to be a finite
      // number; at other levels infinity orders above every finite double.
      Value.SetReal(GetLevel() == kNvxOemLevel ? ThvMemory::Real48ToDouble({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F})
                                               : std::numeric_limits<double>::infinity());
      break;
    case ctByte:
      Value.SetInteger(255);
      break;
    case ctBoolean:
      Value.SetInteger(1);
      break;
    case ctEnum:
      Value.SetInteger(15);
      break;
    case ctDate:
      Value.SetDate(NvxDateToDayNumber(LastCalendarDate()));
      break;
    case ctRecordId:
    case ctLink:
    case ctLongInt:
    case kNvxLinkedRecordType:
      Value.SetInteger(INT32_MAX);
      break;
    case ctTime:
      // The last tick before midnight: the tick count of the full 86,400,000 milliseconds, less
      // one. Converting kLastMillisecond itself would give the start of the last millisecond and
      // leave later ticks within it above the bound.
      Value.SetTime(NvxMsToTicks(kLastMillisecond + 1) - 1);
      break;
    case ctTimeStamp:
      Value.SetTimeStamp(NvxMakeTimeStamp(LastCalendarDate(), kLastMillisecond));
      break;
    case ctHugeInt:
      Value.SetInteger(INT64_MAX);
      break;
    case ctGuid:
      Value.SetString(u"{FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF}");
      break;
    default:
      break;
  }
}

void TNvxRelation::TypeMinValue(int16_t PartType, int32_t Length, TNvxVariant& Value, bool HasNullFlag) {
  (void)Length;
  // Null orders before every value here, so it is the lower bound where the part can hold it.
  // Below level 4, or without a null flag, the lowest real value of the type is used instead.
  if (HasNullFlag && GetLevel() >= 4) {
    Value.SetNull();
    return;
  }
  switch (PartType) {
    case ctChar:
    case ctString:
    case ctWideString:
      Value.SetString(u"");
      break;
    case ctSmallInt:
      Value.SetInteger(INT16_MIN);
      break;
    case ctFloat:
      Value.SetReal(GetLevel() == kNvxOemLevel ? ThvMemory::Real48ToDouble({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})
                                               : -std::numeric_limits<double>::infinity());
      break;
    case ctByte:
    case ctBoolean:
    case ctEnum:
      Value.SetInteger(0);
      break;
    case ctDate:
      Value.SetDate(0);
      break;
    case ctRecordId:
    case ctLink:
    case ctLongInt:
    case kNvxLinkedRecordType:
      Value.SetInteger(INT32_MIN);
      break;
    case ctTime:
      Value.SetTime(0);
      break;
    case ctTimeStamp:
      Value.SetTimeStamp({});
      break;
    case ctHugeInt:
      Value.SetInteger(INT64_MIN);
      break;
    case ctGuid:
      Value.SetString(u"{00000000-0000-0000-0000-000000000000}");
      break;
    default:
      break;
  }
}

// Fills in just the parts after FixedParts. The record number and the fixed parts must already
// stand in Key, and they stay as they are: with FixedParts 1 on a three-part index, parts 2 and 3
// are overwritten. If the index cannot be opened, Key is not touched.
TNvxResult TNvxRelation::BuildRangeKey(uint8_t Slot, uint8_t* Key, bool Upper, int16_t FixedParts) {
  if (!EnsureIndexOpen(Slot)) return TNvxResult::Error(NvxErr::IndexDamaged);
  const int16_t level = GetLevel();
  NvxForEachKeyPart(GetIndex(Slot)->Description(), [&](int32_t I, const TNvxKeyPart& Part, int32_t Offset) {
    if (I > FixedParts) {
      const TNvxColumnDef* column =
          Part.Kind == TNvxKeyPart::TKind::Column ? GetColumnDef(static_cast<int16_t>(Part.Number)) : nullptr;
      // In a descending part the highest value comes first, so the ends trade places: an upper
      // bound (Upper true) on a descending part gets the lowest value, and a lower bound the
      // highest.
      NvxWritePartExtreme(Key + Offset, level, NvxPartForm(Part, column), Upper != Part.Descending);
    }
    return true;
  });
  return TNvxResult::Success();
}

// ---------------------------------------------------------------------------
// Search texts

TNvxResult TNvxRelation::ParseKeyValue(int16_t Mode, uint8_t Slot, bool LowBound, char16_t Separator, uint8_t* Key,
                                       std::u16string_view Text) {
  // Mode 2 reads the text as key parts; any other mode reads it as a plain record number and
  // writes just that number, leaving the rest of Key alone.
  std::u16string text(Text);
  if (services_.SwapCaretText != 0) NvxSwapCaretPartsW(text);
  // The record number has two uses. It tells TextToKey which end the open parts take, and it
  // orders keys of equal parts, so that record numbers from 1 to INT32_MAX fall between the two
  // bounds.
  if (Mode == 2) return TextToKey(Slot, text, Key, Separator, LowBound ? 1 : INT32_MAX);
  int64_t recordNo = 0;
  // The range is checked on the 64-bit value, since the cast below would turn a larger number into
  // a different record number.
  if (NvxValInt64W(text, recordNo) != 0 || recordNo < INT32_MIN || recordNo > INT32_MAX)
    return TNvxResult::Error(NvxErr::InvalidNumber);
  NvxSetKeyRecordNo(Key, static_cast<int32_t>(recordNo));
  return TNvxResult::Success();
}

// Writes the value alone, behind the four bytes of the record number. The caller clears Key
// beforehand and sets the record number afterwards.
TNvxResult TNvxRelation::ExpressionTextToKey(const TNvxIndexFile& Index, std::u16string_view Text, uint8_t* Key) {
  const TNvxKeyPart part = TNvxKeyPart::Of(NvxIndexDescPart(Index.Description(), 1));
  const TNvxPartForm form = NvxPartForm(part, nullptr);
  uint8_t* dest = Key + 4;
  if (part.Type == ctWideString) {
    // Wide text is written directly, because the route below passes through NvxWideToAnsi and
    // would lose characters the code page lacks.
    NvxWriteWideStringField(dest, {0, form.Length, GetLevel(), true}, false, Text);
    return TNvxResult::Success();
  }
  // The text goes in as a column of the part's type would take it.
  TNvxColumnDef def("", kNvxColNullFlag | kNvxColNullable, part.Type);
  def.Size = form.Length;
  return StoreTextValue(dest, def, Text.empty(), NvxWideToAnsi(Text));
}

// Column values take the way through RecordBuffer(): each part text is stored in its column, then
// BuildKey makes the key from the record. The buffer's former values in those columns are lost, so
// callers must not keep a record there that they still need.
TNvxResult TNvxRelation::TextToKey(uint8_t Slot, std::u16string_view Text, uint8_t* Key, char16_t Separator,
                                   int32_t RecordNo) {
  if (!EnsureIndexOpen(Slot)) return TNvxResult::Error(NvxErr::BadDefinitionForIndex);
  const TNvxIndexFile& index = *GetIndex(Slot);
  const std::span<const uint8_t> desc = index.Description();
  // The expression branch writes one value and the record number, so whatever the buffer held
  // before must be wiped first.
  NvxClearKey(Key, index.KeyLength());
  // An expression index takes the whole text as its one value, without splitting at Separator. The
  // record number is set even when the text cannot be converted.
  if (NvxIndexDescIsExpression(desc)) {
    const TNvxResult result = ExpressionTextToKey(index, Text, Key);
    NvxSetKeyRecordNo(Key, RecordNo);
    return result.Failed() ? result : TNvxResult::Success();
  }

  // Part texts into the columns of RecordBuffer; parts left open are marked.
  const int32_t partCount = NvxIndexPartCount(desc);
  // Indexed by part number, which starts at 1; element 0 is unused.
  std::vector<bool> open(static_cast<size_t>(partCount) + 1, false);
  TNvxResult result = TNvxResult::Success();
  size_t position = 0;
  for (int32_t i = 1; i <= partCount; ++i) {
    const TNvxKeyPart part = TNvxKeyPart::Of(NvxIndexDescPart(desc, i), i);
    // Such a part is left open without using up any text. For column, variable, column and the
    // text "A, B", A goes to part 1 and B to part 3.
    if (static_cast<size_t>(i) > kShownKeyParts || part.Kind != TNvxKeyPart::TKind::Column) {
      open[static_cast<size_t>(i)] = true;
      continue;
    }
    // Blanks after a separator are dropped, while those in front of the first part are kept as
    // part of its value.
    if (i > 1) SkipBlanks(Text, position);
    std::u16string partText = NextPartText(Text, position, Separator);
    // Only later parts can be left open by an empty text. An empty first part is stored as an
    // empty value, so ", 5" searches for an empty first part followed by 5.
    if (i > 1 && partText.empty()) {
      open[static_cast<size_t>(i)] = true;
      continue;
    }
    // Digits are taken as the link's number itself; other text is looked up in the linked table
    // first.
    if (part.Type == ctLink && !partText.empty() && !IsIntegerText(partText))
      partText = LinkedIdText(static_cast<int16_t>(part.Number), partText, Separator);
    result = SetFieldFromWideText(RecordBuffer(), static_cast<int16_t>(part.Number), false, partText);
    if (result.Failed()) break;
  }
  // The key is built even after a part has failed, but the earlier failure is the one returned.
  const TNvxResult built = BuildKey(RecordBuffer(), desc, Key, RecordNo);
  if (result.Ok()) result = built;

  const int16_t level = GetLevel();
  // Must come after BuildKey, which fills the open parts too, for a column with whatever
  // RecordBuffer() happened to hold.
  NvxForEachKeyPart(desc, [&](int32_t I, const TNvxKeyPart& Part, int32_t Offset) {
    if (!open[static_cast<size_t>(I)]) return true;
    // For RecordNo 1, the low bound, an ascending part gets its lowest value and a descending one
    // its highest. For INT32_MAX it is the other way round.
    const bool highest = Part.Descending ? RecordNo == 1 : RecordNo == INT32_MAX;
    const TNvxColumnDef* column =
        Part.Kind == TNvxKeyPart::TKind::Column ? GetColumnDef(static_cast<int16_t>(Part.Number)) : nullptr;
    NvxWritePartExtreme(Key + Offset, level, NvxPartForm(Part, column), highest);
    return true;
  });
  return result;
}

// Uses the target's record buffer and key buffers 0 and 1 of its display index, so their contents
// are lost. TextToKey may come back here for a link column within that display index.
std::u16string TNvxRelation::LinkedIdText(int16_t Column, const std::u16string& Text, char16_t Separator) {
  // A display text of the linked table stands for the auto-number of the
  // first record at or after it; the text stays when there is none.
  const TNvxAdlColumnDef* link = GetAdlColumnDef(Column);
  if (link == nullptr) return Text;
  TNvxRelation* target = NvxRelationList().GetRelation(static_cast<int16_t>(services_.Handle()),
                                                       static_cast<int16_t>(link->TargetSlot));
  if (target == nullptr || !target->IsOpen()) return Text;
  const uint8_t display = target->IdDisplayIndexSlot();
  if (!target->EnsureIndexOpen(display)) return Text;
  TNvxIndexFile& index = *target->GetIndex(display);
  uint8_t* searched = index.GetKeyBuffer(0);
  uint8_t* found = index.GetKeyBuffer(1);
  // Record number 0 orders before the numbers of stored records, so the search stops at the first
  // of several keys with equal parts.
  if (target->TextToKey(display, Text, searched, Separator, 0).Failed()) return Text;
  NvxCopyKey(found, searched, index.KeyLength());
  // Any nonzero step, whether no key follows or the search failed, leaves the text unchanged.
  if (index.FindNearest(found) != 0) return Text;
  const TNvxNumberResult id = target->RecordIdOfRecordNo(NvxKeyRecordNo(found));
  return id.Ok() ? NvxAnsiToWide(std::to_string(id.Value())) : Text;
}

// ---------------------------------------------------------------------------
// Values and records

TNvxResult TNvxRelation::BuildKeyFromValues(uint8_t Slot, std::span<const TNvxVariant> Values, uint8_t* Key,
                                            int32_t RecordNo) {
  // Values are matched to parts by position and pass through RecordBuffer(). Column parts without
  // a value are built from what the buffer already holds, so a caller giving fewer values than
  // parts must have prepared it.
  if (!EnsureIndexOpen(Slot)) {
    const std::string argument = "#" + std::to_string(Slot);
    return Fail(NvxErr::IndexNotPresent, argument);
  }
  const TNvxIndexFile& index = *GetIndex(Slot);
  const std::span<const uint8_t> desc = index.Description();
  const int16_t level = GetLevel();
  if (NvxIndexDescIsExpression(desc)) {
    NvxClearKey(Key, index.KeyLength());
    NvxSetKeyRecordNo(Key, RecordNo);
    // Without a value the key keeps its cleared bytes and the record number.
    if (Values.empty()) return TNvxResult::Success();
    const TNvxKeyPart part = TNvxKeyPart::Of(NvxIndexDescPart(desc, 1));
    // A copy, because ConvertToPart changes the variant in place and Values belongs to the caller.
    TNvxVariant value = Values.front();
    if (const TNvxResult converted = ConvertToPart(value, part.Type, true); converted.Failed()) return converted;
    return NvxFieldFromVariant(Key + 4, part.Type, 0, value, level, true, NvxPartForm(part, nullptr).Length);
  }
  TNvxResult result = TNvxResult::Success();
  for (size_t i = 0; i < Values.size() && result.Ok(); ++i) {
    const TNvxIndexPart raw = NvxIndexDescPart(desc, static_cast<int32_t>(i + 1));
    // Values beyond the last part are ignored.
    if (raw.Column == 0) break;
    const TNvxKeyPart part = TNvxKeyPart::Of(raw, static_cast<int32_t>(i + 1));
    const TNvxColumnDef* column =
        part.Kind == TNvxKeyPart::TKind::Column ? GetColumnDef(static_cast<int16_t>(part.Number)) : nullptr;
    // A part that is no column still uses up its value: if part 2 is a variable, Values[1] is
    // skipped and Values[2] goes to part 3.
    if (column == nullptr) continue;
    TNvxVariant value = Values[i];
    result = ConvertToPart(value, static_cast<uint8_t>(column->ColumnType), column->HasNullFlag());
    if (result.Ok())
      result = NvxFieldFromVariant(RecordBuffer(), column->ColumnType, column->Offset, value, level,
                                   column->HasNullFlag(), column->Size);
  }
  const TNvxResult built = BuildKey(RecordBuffer(), desc, Key, RecordNo);
  return result.Failed() ? result : built;
}

// Overwrites just the columns that occur in the key; the other columns of Record keep their
// contents, as does the whole record when the index cannot be opened.
void TNvxRelation::KeyToRecord(uint8_t Slot, const uint8_t* Key, uint8_t* Record) {
  if (!EnsureIndexOpen(Slot)) return;
  const int16_t level = GetLevel();
  const bool swapCarets = services_.SwapCaretText != 0;
  NvxForEachKeyPart(GetIndex(Slot)->Description(), [&](int32_t, const TNvxKeyPart& Part, int32_t Offset) {
    // A linked record's number is no value of its column.
    if (Part.Kind != TNvxKeyPart::TKind::Column || Part.Type == kNvxLinkedRecordType) return true;
    const TNvxColumnDef* column = GetColumnDef(static_cast<int16_t>(Part.Number));
    if (column == nullptr) return true;
    const bool text = Part.Type == ctString || Part.Type == ctWideString;
    // Bytes can be copied as they are only when type and length agree and no caret parts need
    // swapping. A 21-byte part of a 41-byte column, for example, goes through a variant, read in
    // the part's form and written in the column's.
    if (column->ColumnType == Part.Type && column->Size == Part.Length && !(text && swapCarets)) {
      std::memcpy(Record + column->Offset, Key + Offset, static_cast<size_t>(Part.Length));
      return true;
    }
    TNvxVariant value;
    NvxFieldToVariant(Key + Offset, Part.Type, 0, value, level, column->HasNullFlag(), Part.Length);
    // The kind is checked because a null text comes back as another kind and has no parts to swap.
    if (text && swapCarets && value.Kind() == kNvxVarString) {
      std::u16string swapped = value.Text();
      NvxSwapCaretPartsW(swapped);
      value.SetString(std::move(swapped));
    }
    (void)NvxFieldFromVariant(Record, column->ColumnType, column->Offset, value, level, column->HasNullFlag(),
                              column->Size);
    return true;
  });
}

// Value stays untouched when the result is false: for a Mode other than 2, a column that is not in
// the index, or an unknown column.
bool TNvxRelation::GetKeyFieldValue(const uint8_t* Key, uint8_t Slot, TNvxVariant& Value, int16_t Column,
                                    int16_t Mode) {
  if (Mode != 2) return false;
  int32_t offset = 0;
  const int16_t part = FindKeyPart(Column, Slot, offset);
  const TNvxColumnDef* column = GetColumnDef(Column);
  if (part < 1 || column == nullptr) return false;
  // FindKeyPart counts its offset from behind the record number, hence the 4 added here; the
  // offsets given by NvxForEachKeyPart already include it.
  NvxFieldToVariant(Key + 4 + offset, column->ColumnType, 0, Value, GetLevel(), column->HasNullFlag(), column->Size);
  return true;
}

// Dest needs room for DataSize() bytes and is filled even for a null column. The result tells
// whether there is a value: the flag byte right behind the data is nonzero then, and a column
// without a flag always has one.
bool TNvxRelation::GetColumnBytes(const uint8_t* Record, int16_t Column, uint8_t* Dest) {
  const TNvxColumnDef* column = GetColumnDef(Column);
  if (column == nullptr) return false;
  std::memcpy(Dest, Record + column->Offset, static_cast<size_t>(column->DataSize()));
  return !column->HasNullFlag() || Record[column->Offset + column->DataSize()] != 0;
}

// Text is emptied first and stays empty if the index cannot be opened or the expression cannot be
// computed.
void TNvxRelation::GetIndexKeyText(const uint8_t* Record, uint8_t Slot, std::u16string& Text) {
  Text.clear();
  if (!EnsureIndexOpen(Slot)) return;
  TNvxIndexFile& index = *GetIndex(Slot);
  const std::span<const uint8_t> desc = index.Description();
  if (NvxIndexDescIsExpression(desc)) {
    // The expression's value is obtained by building a key for the record and reading it back,
    // which overwrites key buffer 0 of the index.
    uint8_t* key = index.GetKeyBuffer(0);
    if (BuildKey(Record, desc, key, 0).Failed()) return;
    const TNvxKeyPart part = TNvxKeyPart::Of(NvxIndexDescPart(desc, 1));
    TNvxVariant value;
    NvxFieldToVariant(key + 4, part.Type, 0, value, GetLevel(), true, NvxPartForm(part, nullptr).Length);
    if (value.Kind() == kNvxVarString)
      Text = value.Text();
    else if (value.Kind() == kNvxVarReal)
      Text = NvxAnsiToWide(NvxFloatToStrDec(value.Real(), 4));
    else
      Text = NvxAnsiToWide(value.ToString());
    return;
  }
  NvxForEachKeyPart(desc, [&](int32_t I, const TNvxKeyPart& Part, int32_t) {
    if (static_cast<size_t>(I) > kShownKeyParts) return false;
    if (Part.Kind != TNvxKeyPart::TKind::Column) return true;
    std::u16string value;
    GetFieldAsWideString(Record, static_cast<int16_t>(Part.Number), value);
    // For an empty or all-blank value the search gives npos, which the minimum turns into the full
    // length, so everything is erased.
    value.erase(0, std::min(value.find_first_not_of(u' '), value.size()));
    // Shows no more of a string than the part's length allows: a length of 21 keeps at most 20
    // characters. The minimum with the present size matters, since resize would pad a shorter
    // value with null characters.
    if (Part.Type == ctString) value.resize(std::min<size_t>(value.size(), std::max(Part.Length - 1, 0)));
    // Tests the part number rather than whether Text is empty, so an empty first value before 7
    // shows as ", 7" and 7 still reads as the second part.
    if (I > 1) Text += kPartSeparator;
    Text += value;
    return true;
  });
}

// ---------------------------------------------------------------------------
// Lookups and ranges

TNvxNumberResult TNvxRelation::FindRecordByKey(const uint8_t* Record, uint8_t Slot) {
  // Returns the record number, 0 when no record has this key, or an error.
  if (!EnsureIndexOpen(Slot)) return TNvxNumberResult::Error(NvxErr::IndexDamaged);
  TNvxIndexFile& index = *GetIndex(Slot);
  uint8_t* searched = index.GetKeyBuffer(0);
  uint8_t* found = index.GetKeyBuffer(1);
  // Built with record number 0, the key orders before stored keys of the same parts, so the search
  // lands on the first of them.
  if (const TNvxResult built = BuildIndexKey(index, Record, searched, 0); built.Failed())
    return TNvxNumberResult::From(built);
  // FindNearest replaces the key it is given with the one it finds; the searched key is kept apart
  // for the comparison afterwards.
  NvxCopyKey(found, searched, index.KeyLength());
  const int16_t step = index.FindNearest(found);
  if (step < 0) return TNvxNumberResult::FromRaw(step);
  // A positive step means there is no key at or after the searched one. With step 0 the key found
  // may still belong to a later value, so its parts have to be compared.
  if (step != 0 || !KeyFound(searched, found, index.Description())) return TNvxNumberResult::Value(0);
  return TNvxNumberResult::Value(std::max(NvxKeyRecordNo(found), 0));
}

// Returns the number of another record with equal key parts, 0 when there is none, or an error. It
// takes key buffers 0 to 2 of the index, so no caller may keep a key there across the call.
TNvxNumberResult TNvxRelation::FindKeyConflict(const uint8_t* Record, uint8_t Slot, int32_t RecordNo) {
  if (!EnsureIndexOpen(Slot)) {
    const std::string name = GetIndex(Slot) != nullptr ? NvxWideToAnsi(GetIndex(Slot)->Name()) : std::string();
    return TNvxNumberResult::From(Fail(NvxErr::IndexDamaged, name));
  }
  // Keys of equal parts lie side by side, ordered by record number: only the
  // keys just before and just after the record's own can be its equals. One
  // search finds the first key not before its own; the one before is a step.
  TNvxIndexFile& index = *GetIndex(Slot);
  uint8_t* own = index.GetKeyBuffer(0);
  uint8_t* before = index.GetKeyBuffer(1);
  uint8_t* after = index.GetKeyBuffer(2);
  if (const TNvxResult built = BuildIndexKey(index, Record, own, RecordNo); built.Failed())
    return TNvxNumberResult::From(built);
  const auto equalParts = [&](const uint8_t* Key) { return CompareKeyPartsOf(index, own, Key) == 0; };
  // The step is tested first because a key buffer holds a found key only after step 0.
  const auto conflict = [&](int16_t Step, const uint8_t* Key) {
    return Step == 0 && NvxKeyRecordNo(Key) != RecordNo && equalParts(Key);
  };
  // Example: record 5 with parts K, and stored keys K/3, K/5, K/9. The search lands on K/5 and the
  // step back finds K/3, so 3 is returned. Without K/3, the record's own K/5 is passed over and
  // K/9 gives 9.
  NvxCopyKey(after, own, index.KeyLength());
  int16_t afterStep = index.FindNearest(after);
  if (afterStep < 0) return TNvxNumberResult::FromRaw(afterStep);
  // When a key was found, the step back starts from it. When the record's key would come after all
  // stored ones there is nothing to step from, so PriorBefore starts from the key itself.
  NvxCopyKey(before, afterStep == 0 ? after : own, index.KeyLength());
  const int16_t beforeStep = afterStep == 0 ? index.Prior(before) : index.PriorBefore(before);
  if (beforeStep < 0) return TNvxNumberResult::FromRaw(beforeStep);
  if (conflict(beforeStep, before)) return TNvxNumberResult::Value(std::max(NvxKeyRecordNo(before), 0));
  // The record's own key, when stored, is passed over.
  if (afterStep == 0 && NvxKeyRecordNo(after) == RecordNo && equalParts(after)) {
    // At the end of the index this step is positive, and the conflict test below then fails
    // without looking at the key.
    afterStep = index.Next(after);
    if (afterStep < 0) return TNvxNumberResult::FromRaw(afterStep);
  }
  if (conflict(afterStep, after)) return TNvxNumberResult::Value(std::max(NvxKeyRecordNo(after), 0));
  return TNvxNumberResult::Value(0);
}

// A null bound leaves that side open. If the index cannot be opened the key counts as inside the
// range.
bool TNvxRelation::KeyOutsideRange(uint8_t Slot, const uint8_t* Low, const uint8_t* Key, const uint8_t* High) {
  if (!EnsureIndexOpen(Slot)) return false;
  TNvxIndexFile& index = *GetIndex(Slot);
  uint8_t distinct = 1;
  return (High != nullptr && CompareKeysOf(index, High, Key, distinct)) ||
         (Low != nullptr && CompareKeysOf(index, Key, Low, distinct));
}

// ---------------------------------------------------------------------------
// Lists of record numbers in key order

TNvxResult TNvxRelation::SortBookmarks(std::string_view Definition, TNvxBookmarkList& List) {
  TNvxCoder* coder = services_.Coder();
  hvPrecondition(coder != nullptr, "key definitions are compiled by the session's compiler");
  TNvxIndexFieldList desc{};
  if (const int16_t compiled = coder->CompileIndexKey(Definition, static_cast<TNvxRltnIdx>(relationNumber_), desc);
      compiled < 0)
    return TNvxResult::FromRaw(compiled);
  // Taken before the first record is read and held until the method returns.
  const TNvxRelationLock lock(*this, TNvxRelationLock::TKind::Read);
  if (!lock.Held()) return lock.Result();

  TNvxSorter& sorter = services_.Sorter();
  sorter.BeginSort();
  sorter.SetContext(desc.data());
  // Ends the sort on every way out, including the early return when memory runs out. It must be
  // declared after BeginSort so that there is a sort to end.
  const struct TEndSort {
    TNvxSorter& Sorter;
    ~TEndSort() { Sorter.EndSort(); }
  } endSort{sorter};
  const int32_t keyLength = NvxIndexKeyLength(desc);
  std::vector<uint8_t> key(static_cast<size_t>(keyLength));
  TNvxResult result = TNvxResult::Success();
  for (int32_t i = List.FirstIndex(); i >= 0; i = List.NextIndex(i)) {
    const int32_t recordNo = List.Items(i);
    TNvxResult read = ReadRecord(recordNo, RecordBuffer());
    // The record number travels at the start of each key, which is how the sorted keys lead back
    // to their records.
    if (read.Ok()) read = BuildKey(RecordBuffer(), desc, key.data(), recordNo);
    if (read.Failed()) {
      // The record keeps its place among the others with an empty key.
      if (result.Ok()) result = read;
      NvxClearKey(key.data(), keyLength);
      NvxSetKeyRecordNo(key.data(), recordNo);
    }
    sorter.Add(key.data(), static_cast<uint16_t>(keyLength));
    // Running out of memory leaves List as it was, since it is cleared only after the sort.
    if (sorter.EofFlag()) return Fail(NvxErr::OutOfMemory, name_);
  }
  sorter.Sort([this, &desc](const uint8_t* A, const uint8_t* B, bool&, void*) {
    uint8_t distinct = 1;
    return CompareKeys(A, B, distinct, desc);
  });
  List.Clear();
  while (!sorter.Eof()) {
    sorter.Next(key.data());
    List.Add(NvxKeyRecordNo(key.data()));
  }
  // May be the first read or key failure even though List has been fully sorted and refilled.
  return result;
}

// List must already be in the order of this index, as the place is found by halving. Each probe
// reads a record into RecordBuffer(), so 1000 entries cost about ten reads instead of 1000. If the
// lock or the index is not to be had, nothing is inserted.
void TNvxRelation::SortedInsert(int32_t RecordNo, TNvxBookmarkList& List, uint8_t Slot) {
  // The search addresses entries by position from 0 to Top() - 1, so the list is packed first.
  List.Pack();
  const TNvxRelationLock lock(*this, TNvxRelationLock::TKind::Read);
  if (!lock.Held() || !EnsureIndexOpen(Slot)) return;
  TNvxIndexFile& index = *GetIndex(Slot);
  const std::span<const uint8_t> desc = index.Description();
  uint8_t* inserted = index.GetKeyBuffer(0);
  uint8_t* other = index.GetKeyBuffer(1);
  const auto keyOf = [&](int32_t Record, uint8_t* Key) {
    if (ReadRecord(Record, RecordBuffer()).Ok()) (void)BuildKey(RecordBuffer(), desc, Key, Record);
  };
  const auto before = [&](int32_t Position) {
    keyOf(List.Items(Position), other);
    uint8_t distinct = 1;
    return CompareKeys(inserted, other, distinct, desc);
  };
  keyOf(RecordNo, inserted);
  int32_t lo = 0, hi = List.Top();
  // Throughout, hi is Top() or an entry the new key comes before, and lo is 0 or an entry it does
  // not come before. With four entries and a place between positions 1 and 2: mid 2 sets hi to 2,
  // mid 1 sets lo to 1, and the loop ends.
  while (lo + 1 < hi) {
    const int32_t mid = (lo + hi) / 2;
    if (before(mid))
      hi = mid;
    else
      lo = mid;
  }
  // Position 0 may not have been compared yet, so lo is tested once more; in the example above it
  // moves from 1 to 2. An empty list skips both loop and test and inserts at 0.
  if (lo < List.Top() && !before(lo)) ++lo;
  List.Insert(lo, RecordNo);
}
