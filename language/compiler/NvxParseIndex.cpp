// Index descriptions into key descriptions, and those into the index parts
// that the index files store.
//
// A part of a field list is a column of the table (its size, or for ":n" on
// a string or WideString column the size of a field of n characters, see
// TextPartLength) or a language variable. An
// expression key and a variable part hold the value the relation writes for
// them: the value's own bytes followed by a null-flag byte, so their length
// is the value type's field size plus 1 (Integer, Real, Time and DateTime 9,
// Date 5, a Real of a level-1 table 7); a String value is a WideString part
// of 2n + 3 bytes for ":n" characters, or 256 bytes (the most an expression
// part has) without ":n".

#include <algorithm>

#include "foundation/NvxCodePage.h"
#include "foundation/NvxErrors.h"
#include "foundation/NvxString.h"
#include "foundation/hvMemory.h"
#include "language/lexicon/Nvx02Code.h"
#include "language/values/Nvx02Values.h"
#include "language/compiler/NvxParse.h"
#include "language/compiler/NvxParseInternal.h"
#include "language/variables/NvxVars.h"
#include "storage/NvxFieldCodec.h"
#include "storage/NvxIndexFile.h"
#include "storage/NvxRelation.h"
#include "storage/NvxServices.h"

namespace {

constexpr int16_t kExpressionColumn = -1;
constexpr uint16_t kDescendingBit = 0x8000;
constexpr uint16_t kVariableBit = 0x4000;

std::string_view Trimmed(std::string_view Text) {
  const size_t first = Text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  return Text.substr(first, Text.find_last_not_of(" \t\r\n") - first + 1);
}

// The bytes a part holds for a value of Type: see the note at the top.
int16_t ValuePartLength(uint16_t Type, int32_t Colon, int16_t Level) {
  switch (Type) {
  case kEasyTypeString:
    return static_cast<int16_t>(Colon > 0 ? std::min(2 * (Colon - 1) + 3, kNvxExpressionPartLength)
                                          : kNvxExpressionPartLength);
  case kEasyTypeReal: return static_cast<int16_t>(NvxFloatFieldBytes(Level) + 1);
  case kEasyTypeDate: return 5;
  default: return 9; // Integer, Time, DateTime
  }
}

// The bytes of a column part: a text column shortened by ":Characters" gets
// the size of a field of that many characters (their length byte or length
// word added), the length the engine shows when it writes a description back
// as text; any other column, and a text whose ":n" reaches its size, keeps
// the column's size. The key holds the value in the column's field form, so
// a column's null-flag byte takes one of those bytes: "S:5" keys 5
// characters of a column without null flag, 4 of one that admits NULL.
int16_t TextPartLength(int16_t ColumnType, int32_t Characters, int16_t ColumnSize) {
  int32_t bytes = ColumnSize;
  if (ColumnType == ctString) bytes = Characters + 1;
  else if (ColumnType == ctWideString) bytes = 2 * (Characters + 1);
  return Characters > 0 && bytes < ColumnSize ? static_cast<int16_t>(bytes) : ColumnSize;
}

// A field list whose bare words that name a column of Table are written as
// names ("$Wert"): a column may be called like a reserved word of the
// language (Wert, Jahr, Count), and in a field list it is still the column.
std::string ColumnsAsNames(std::string_view FieldList, const TNvxRelation& Table) {
  std::string written;
  size_t at = 0;
  while (at <= FieldList.size()) {
    const size_t comma = std::min(FieldList.find(',', at), FieldList.size());
    const std::string_view part = FieldList.substr(at, comma - at);
    const size_t lead = part.find_first_not_of(" \t+-");
    size_t end = lead;
    while (end < part.size() && NvxIsIdentChar(part[end])) ++end;
    const size_t after = part.find_first_not_of(" \t", end);
    const bool bareWord = lead != std::string_view::npos && end > lead &&
                          (after == std::string_view::npos || part[after] == ':');
    if (bareWord && Table.FindColumn(part.substr(lead, end - lead)) > 0) {
      written.append(part.substr(0, lead)).append("$").append(part.substr(lead));
    } else {
      written.append(part);
    }
    if (comma < FieldList.size()) written += ',';
    at = comma + 1;
  }
  return written;
}

} // namespace

TNvxKeyDescEntry KeyDescEntry(const TNvxKeyDescription& Desc, int32_t I) {
  const size_t at = size_t(I - 1) * kKeyDescEntrySize;
  return {static_cast<int16_t>(ThvMemory::ReadWord(Desc.data(), at)),
          static_cast<int16_t>(ThvMemory::ReadWord(Desc.data(), at + 2)),
          static_cast<int16_t>(ThvMemory::ReadWord(Desc.data(), at + 4)), Desc[at + 6]};
}

void SetKeyDescEntry(TNvxKeyDescription& Desc, int32_t I, const TNvxKeyDescEntry& Entry) {
  const size_t at = size_t(I - 1) * kKeyDescEntrySize;
  ThvMemory::WriteWord(Desc.data(), at, static_cast<uint16_t>(Entry.Slot));
  ThvMemory::WriteWord(Desc.data(), at + 2, static_cast<uint16_t>(Entry.Column));
  ThvMemory::WriteWord(Desc.data(), at + 4, static_cast<uint16_t>(Entry.Length));
  Desc[at + 6] = Entry.Type;
  Desc[at + 7] = 0;
}

// ---------------------------------------------------------------------------
// The colon suffix

namespace {

// The value of the ":" operand at Pos (a constant, or a variable's value) +
// 1, Pos moved past it; 0 when none stands there.
int32_t ReadColonOperand(std::string_view Code, int32_t& Pos, TNvxCoreVariables* Store) {
  int32_t pos = Pos;
  uint8_t colon = 0;
  uint8_t kind = 0;
  if (ReadCodeByte(Code, pos, colon) != 0 || colon != NvxCode::Colon) return 0;
  if (ReadCodeByte(Code, pos, kind) != 0) return 0;
  int64_t value = 0;
  if (kind == NvxCode::ByteConst || kind == NvxCode::WordConst) {
    if (ReadCodeInteger(Code, pos, value) != 0) return 0;
  } else if (kind == NvxCode::Variable && Store != nullptr) {
    uint16_t number = 0;
    int16_t level = 0;
    TNvxVariant current;
    if (ReadCodeWord(Code, pos, number) != 0 || Store->GetValue(number, 3, level, current) != 0 ||
        current.Kind() != kEasyTypeInteger)
      return 0;
    value = current.Integer();
  } else {
    return 0;
  }
  if (value < 0 || value >= INT32_MAX) return 0;
  Pos = pos;
  return static_cast<int32_t>(value) + 1;
}

// The colon operand that ends the first expression of Code: the first ":"
// outside brackets followed by a number or a variable.
int32_t ExpressionColon(std::string_view Code, TNvxCoreVariables* Store) {
  int32_t depth = 0;
  for (int32_t pos = 1; pos <= static_cast<int32_t>(Code.size());) {
    const auto byte = static_cast<uint8_t>(Code[size_t(pos - 1)]);
    if (depth == 0 && byte == NvxCode::Colon) {
      int32_t at = pos;
      if (const int32_t colon = ReadColonOperand(Code, at, Store); colon > 0) return colon;
    }
    if (byte == NvxCode::Open || byte == NvxCode::OpenBracket) ++depth;
    if (byte == NvxCode::Close || byte == NvxCode::CloseBracket) --depth;
    if (SkipCodeItem(Code, pos) != 0) return 0;
  }
  return 0;
}

} // namespace

// ---------------------------------------------------------------------------
// Key descriptions

int16_t TNvxCoreCoder::RefuseIndex(int16_t Error, std::string_view Argument) {
  return Services().Fail(Error, Argument).Raw();
}

int16_t TNvxCoreCoder::CompileIndexFields(std::string_view Description, TNvxRltnIdx Slot, TNvxKeyDescription& Desc,
                                          const TNvxRltnSet& VisibleSlots) {
  Desc.fill(0);
  const std::string_view text = Trimmed(Description);
  if (text.empty()) return RefuseIndex(NvxErr::IncompleteExpression, Description);
  TNvxRelation* relation = RelationOf(Slot);
  if (relation == nullptr) return RefuseIndex(NvxErr::InvalidTableNameOrNumber, "");
  struct TNoDependencies {
    bool& Flag;
    bool Saved = std::exchange(Flag, false);
    ~TNoDependencies() { Flag = Saved; }
  } const noDependencies{DependencyFlag};
  if (text.front() == '(') return ExpressionKey(text, Slot, Desc, VisibleSlots, relation->GetLevel());
  return FieldListKey(ColumnsAsNames(text, *relation), Slot, Desc, VisibleSlots);
}

int16_t TNvxCoreCoder::ExpressionKey(std::string_view Description, TNvxRltnIdx Slot, TNvxKeyDescription& Desc,
                                     const TNvxRltnSet& VisibleSlots, int16_t Level) {
  int32_t after = 1;
  std::u16string closer;
  if (SkipBalanced(Description, after, closer) != 0 || after <= static_cast<int32_t>(Description.size()))
    return RefuseIndex(NvxErr::BadIndexDefinition, Description);
  const std::string_view stored = Trimmed(Description.substr(1, size_t(after - 3)));
  if (stored.empty()) return RefuseIndex(NvxErr::BadIndexDefinition, Description);
  std::string_view expression = stored;
  if (Level > 4) {
    if (expression.front() != '@') return RefuseIndex(NvxErr::Expected, "@");
    expression = Trimmed(expression.substr(1));
    if (expression.empty()) return RefuseIndex(NvxErr::BadIndexDefinition, Description);
  }
  if (stored.size() > NvxCode::MaxShortString) return RefuseIndex(NvxErr::ExpressionTooLongOrDeep, "");
  int32_t position = 1;
  TNvxRltnSet used;
  std::string code;
  if (const int16_t compiled = Compile(0, Slot, position, NvxAnsiToWide(expression), used, code, VisibleSlots))
    return compiled;
  std::string run = code;
  TNvxVariant value;
  if (const int16_t e = EvaluateOnce(run, value)) {
    ReportError(e, NvxWideToAnsi(Scanner.ErrorText), 1, NvxAnsiToWide(expression));
    return static_cast<int16_t>(-e);
  }
  const int16_t columnType = EasyTypeToColumnType(value.Kind());
  if (value.Kind() == kEasyTypeEmpty) return RefuseIndex(NvxErr::ExpressionHasNoValue, "");
  if (columnType < 0) return RefuseIndex(NvxErr::BadIndexDefinition, Description);
  const int32_t colon = ExpressionColon(code, Store());
  SetKeyDescEntry(Desc, 1,
                  {Slot, kExpressionColumn, ValuePartLength(value.Kind(), colon, Level), static_cast<uint8_t>(columnType)});
  Desc[kKeyDescTextOffset] = static_cast<uint8_t>(stored.size());
  std::copy(stored.begin(), stored.end(), Desc.begin() + kKeyDescTextOffset + 1);
  return 0;
}

int16_t TNvxCoreCoder::FieldListKey(std::string_view Description, TNvxRltnIdx Slot, TNvxKeyDescription& Desc,
                                    const TNvxRltnSet& VisibleSlots) {
  int32_t position = 1;
  TNvxRltnSet used;
  std::string code;
  if (const int16_t compiled = Compile(0, Slot, position, NvxAnsiToWide(Description), used, code, VisibleSlots))
    return compiled;
  const int16_t level = RelationOf(Slot)->GetLevel();
  TNvxCoreVariables* store = Store();
  const auto bad = [&] { return RefuseIndex(NvxErr::BadIndexDefinition, Description); };
  const auto byteAt = [&](int32_t Pos) {
    return Pos <= static_cast<int32_t>(code.size()) ? static_cast<uint8_t>(code[size_t(Pos - 1)]) : uint8_t{0};
  };
  int32_t pos = 1;
  int32_t parts = 0;
  while (pos <= static_cast<int32_t>(code.size())) {
    const bool descending = byteAt(pos) == NvxCode::Minus;
    if (descending || byteAt(pos) == NvxCode::Plus) ++pos;
    // More parts than a description holds: the definition is too long.
    if (++parts > kKeyDescMaxParts) return RefuseIndex(NvxErr::LongerThan255Characters, Description);
    TNvxKeyDescEntry entry;
    if (byteAt(pos) == NvxCode::Variable) {
      uint16_t number = 0;
      ++pos;
      if (ReadCodeWord(code, pos, number) != 0) return bad();
      // A local variable's number and a descending order do not fit the part's column word.
      const TNvxVariable* variable = store != nullptr ? store->GetVariable(number) : nullptr;
      if (variable == nullptr || (number & (kDescendingBit | kVariableBit)) != 0 || descending) return bad();
      const int16_t type = EasyTypeToColumnType(variable->ValueType);
      if (type < 0) return bad();
      const int32_t colon = ReadColonOperand(code, pos, store);
      entry = {0, static_cast<int16_t>(number | kVariableBit), ValuePartLength(variable->ValueType, colon, level),
               static_cast<uint8_t>(type)};
    } else if (byteAt(pos) == NvxCode::Field) {
      TNvxFieldRef field;
      if (ReadCodeField(code, pos, field) != 0) return bad();
      const TNvxColumnDef* def = RelationOf(field.Slot)->GetColumnDef(static_cast<int16_t>(field.Column));
      if (!TNvxRelation::IsScalarType(def->ColumnType)) return RefuseIndex(NvxErr::WrongColumnType, def->Name);
      const int32_t colon = ReadColonOperand(code, pos, store);
      const int16_t length = TextPartLength(def->ColumnType, colon - 1, def->Size);
      entry = {static_cast<int16_t>(field.Slot),
               static_cast<int16_t>(field.Column | (descending ? kDescendingBit : 0)), length,
               static_cast<uint8_t>(def->ColumnType)};
    } else {
      return bad();
    }
    SetKeyDescEntry(Desc, parts, entry);
    if (pos <= static_cast<int32_t>(code.size()) && byteAt(pos++) != NvxCode::And) return bad();
  }
  if (parts == 0) return bad();
  return 0;
}

// ---------------------------------------------------------------------------
// Index parts

int16_t TNvxCoreCoder::IndexKeyParts(std::string_view Description, TNvxRltnIdx Slot, std::span<uint8_t> Key,
                                     int32_t MaxParts) {
  std::fill(Key.begin(), Key.end(), uint8_t{0});
  TNvxKeyDescription desc;
  if (const int16_t e = CompileIndexFields(Description, Slot, desc, RltnSetOf(Slot))) return e;
  const int16_t level = RelationOf(Slot)->GetLevel();
  const TNvxKeyDescEntry first = KeyDescEntry(desc, 1);
  if (first.Column == kExpressionColumn) {
    const size_t textLength = desc[kKeyDescTextOffset];
    const size_t room = Key.size() - size_t(kNvxExpressionTextOffset) - 1;
    if (MaxParts == kNvxShortIndexParts &&
        textLength > std::min<size_t>(size_t(TNvxRelation::MaxKeyExpressionLength(level)), room))
      return RefuseIndex(NvxErr::ExpressionTooLongOrDeep, Description);
    NvxSetIndexDescPart(Key, 1, {first.Column, first.Length, first.Type});
    std::copy_n(desc.begin() + kKeyDescTextOffset, textLength + 1, Key.begin() + kNvxExpressionTextOffset);
    return 0;
  }
  int32_t keyLength = 0;
  for (int32_t i = 1; i <= kKeyDescMaxParts; ++i) {
    const TNvxKeyDescEntry entry = KeyDescEntry(desc, i);
    if (entry.Column == 0) break;
    if (i > MaxParts) return RefuseIndex(NvxErr::LongerThan255Characters, Description); // too many parts
    keyLength += entry.Length;
    NvxSetIndexDescPart(Key, i, {entry.Column, entry.Length, entry.Type});
  }
  if (keyLength > TNvxRelation::MaxKeyLength(level)) {
    std::fill(Key.begin(), Key.end(), uint8_t{0});
    return RefuseIndex(NvxErr::IndexInfoTooLarge, Description);
  }
  return 0;
}

int16_t TNvxCoreCoder::CompileIndexKey(std::string_view Description, TNvxRltnIdx Slot, TNvxIndexFieldList& Key) {
  return IndexKeyParts(Description, Slot, Key, kNvxIndexMaxParts);
}

int16_t TNvxCoreCoder::CompileShortIndexKey(std::string_view Description, TNvxRltnIdx Slot,
                                            TNvxShortIndexFieldList& Key) {
  return IndexKeyParts(Description, Slot, Key, kNvxShortIndexParts);
}
