/*
 * Turns values and constructs into a compact byte string and reads them back under bounds checks.
 * Multi-byte numbers are stored lowest byte first, whatever the host, and positions count from 1.
 * The exported readers work on a copy of the position or check the length first, so a failed read
 * leaves the caller's position alone, though output parameters may be partly filled. Lengths known
 * only later are handled in two steps: reserve and patch, or insert the table once the choices are
 * written.
 */
#include "language/lexicon/Nvx02Code.h"

#include <bit>

#include "foundation/NvxErrors.h"
#include "foundation/hvUtils.h"

namespace {

// Works on the unsigned type, so a negative value goes out as its two's complement: int32 -2
// becomes FE FF FF FF.
template <class T>
void AppendLittleEndian(std::string& Code, T Value) {
  using U = std::make_unsigned_t<T>;
  auto bits = static_cast<U>(Value);
  for (size_t i = 0; i < sizeof(T); ++i) {
    Code.push_back(static_cast<char>(bits & 0xFF));
    bits = static_cast<U>(bits >> 8);
  }
}

// True when Count bytes lie at the 1-based Pos.
bool Holds(std::string_view Code, int32_t Pos, int64_t Count) {
  // Summed in 64 bits, so a large count cannot wrap. In 4 bytes, Count 2 fits at Pos 3 (3 - 1 + 2
  // = 4) and not at Pos 4; Count 0 still fits at Pos 5, just past the end.
  return Pos >= 1 && Count >= 0 && int64_t(Pos) - 1 + Count <= int64_t(Code.size());
}

template <class T>
int16_t ReadLittleEndian(std::string_view Code, int32_t& Pos, T& Value) {
  if (!Holds(Code, Pos, sizeof(T))) return NvxErr::IncompleteExpression;
  std::make_unsigned_t<T> bits = 0;
  for (size_t i = 0; i < sizeof(T); ++i) {
    // The byte passes through uint8_t because char may be signed and 0x80 would then spread ones
    // into the higher bytes; it is widened before the shift so that 8-byte values keep their upper
    // half.
    bits |= static_cast<std::make_unsigned_t<T>>(static_cast<uint8_t>(Code[Pos - 1 + i])) << (8 * i);
  }
  Value = static_cast<T>(bits);
  Pos += static_cast<int32_t>(sizeof(T));
  return 0;
}

// Does not check Pos; callers have made sure that the byte exists.
uint8_t ByteAt(std::string_view Code, int32_t Pos) { return static_cast<uint8_t>(Code[Pos - 1]); }

// Reads a field reference (slot byte, column word) from Pos on.
int16_t ReadFieldRef(std::string_view Code, int32_t& Pos, TNvxFieldRef& Field) {
  // Pos moves past the slot even if the column is missing, so callers pass a copy.
  if (int16_t e = ReadCodeByte(Code, Pos, Field.Slot)) return e;
  return ReadCodeWord(Code, Pos, Field.Column);
}

// A count of type Count, then that many bytes (a negative count is damage).
template <class Count>
int16_t ReadCountedBytes(std::string_view Code, int32_t& Pos, std::string& Value) {
  int32_t pos = Pos;
  Count count = 0;
  if (int16_t e = ReadLittleEndian(Code, pos, count)) return e;
  if (!Holds(Code, pos, count)) return NvxErr::IncompleteExpression;
  Value.assign(Code.substr(size_t(pos - 1), size_t(count)));
  Pos = pos + static_cast<int32_t>(count);
  return 0;
}

// Pos stands on the expected byte: moves past it.
int16_t Expect(std::string_view Code, int32_t& Pos, uint8_t Byte) {
  // Steps over the byte even when it is a different one; callers pass a copy of their position.
  uint8_t found = 0;
  if (int16_t e = ReadCodeByte(Code, Pos, found)) return e;
  return found == Byte ? 0 : NvxErr::IncompleteExpression;
}

} // namespace

// ---- writing

void EmitByte(std::string& Code, uint8_t Byte) { Code.push_back(static_cast<char>(Byte)); }

void EmitByteAndWord(std::string& Code, uint8_t Byte, uint16_t Word) {
  EmitByte(Code, Byte);
  AppendLittleEndian(Code, Word);
}

void EmitInt64Constant(std::string& Code, int64_t Value) {
  EmitByte(Code, NvxCode::Int64Const);
  AppendLittleEndian(Code, Value);
}

void EmitRealConstant(std::string& Code, double Value) {
  EmitByte(Code, NvxCode::RealConst);
  AppendLittleEndian(Code, std::bit_cast<uint64_t>(Value));
}

void EmitSmallInteger(std::string& Code, uint16_t Value) {
  if (Value >= 256) {
    EmitByteAndWord(Code, NvxCode::WordConst, Value);
  } else {
    EmitByte(Code, NvxCode::ByteConst);
    EmitByte(Code, static_cast<uint8_t>(Value));
  }
}

int16_t EmitWideText(std::string& Code, std::u16string_view Text) {
  // Checked before the first append, so a refused text leaves Code unchanged.
  if (Text.size() > NvxCode::MaxStringUnits) return NvxErr::ExpressionTooLongOrDeep;
  AppendLittleEndian(Code, static_cast<uint16_t>(Text.size()));
  for (char16_t unit : Text) AppendLittleEndian(Code, static_cast<uint16_t>(unit));
  return 0;
}

int16_t EmitShortString(std::string& Code, std::string_view Text) {
  if (Text.size() > NvxCode::MaxShortString) return NvxErr::ExpressionTooLongOrDeep;
  EmitByte(Code, static_cast<uint8_t>(Text.size()));
  Code.append(Text);
  return 0;
}

// Bit s of the set is bit s mod 8 of byte s div 8.
void EmitRelationSet(std::string& Code, const TNvxRltnSet& Set) {
  // Low byte first is what makes this rule hold: bit 10 of the first word lands in byte 1 as bit
  // 2.
  for (uint32_t word : Set.Words) AppendLittleEndian(Code, word);
}

int16_t EmitConstant(std::string& Code, const TNvxVariant& Value) {
  switch (Value.Kind()) {
  case kNvxVarInteger:
    // 300 takes 3 bytes as a word, while -1 and 70000 take the 9 bytes of the 64-bit form.
    if (Value.Integer() >= 0 && Value.Integer() <= UINT16_MAX) {
      EmitSmallInteger(Code, static_cast<uint16_t>(Value.Integer()));
    } else {
      EmitInt64Constant(Code, Value.Integer());
    }
    return 0;
  case kNvxVarReal: EmitRealConstant(Code, Value.Real()); return 0;
  case kNvxVarString:
    // EmitWideText tests this too, but by then the StringConst byte would already be in Code.
    if (Value.Text().size() > NvxCode::MaxStringUnits) return NvxErr::ExpressionTooLongOrDeep;
    EmitByte(Code, NvxCode::StringConst);
    return EmitWideText(Code, Value.Text());
  case kNvxVarTime:
    EmitByte(Code, NvxCode::TimeConst);
    AppendLittleEndian(Code, Value.Ticks());
    return 0;
  case kNvxVarDate:
    EmitByte(Code, NvxCode::DateConst);
    // Stored packed, not as a day number; ReadCodeConstant converts it back.
    AppendLittleEndian(Code, NvxDayNumberToDate(static_cast<int32_t>(Value.DayNumber())));
    return 0;
  case kNvxVarTimeStamp:
    EmitByte(Code, NvxCode::DateTimeConst);
    AppendLittleEndian(Code, Value.TimeStamp().Date);
    AppendLittleEndian(Code, Value.TimeStamp().Time);
    return 0;
  default: return 0;
  }
}

void AppendInt32Placeholder(std::string& Code, int32_t Value) { AppendLittleEndian(Code, Value); }

void AppendCountedAnsi(std::string& Code, std::string_view Text) {
  AppendLittleEndian(Code, static_cast<int32_t>(Text.size()));
  Code.append(Text);
}

// Overwrites 4 bytes in place, so nothing behind them moves. For a placeholder, Position is the
// code length before AppendInt32Placeholder plus 1.
void PatchInt32(std::string& Code, int32_t Value, int32_t Position) {
  hvPrecondition(Holds(Code, Position, 4), "PatchInt32 outside the code");
  std::string bytes;
  AppendLittleEndian(bytes, Value);
  Code.replace(size_t(Position - 1), 4, bytes);
}

// With 10 bytes of code the marker fills positions 11 to 13 and 13 is returned. After an operand
// of 5 bytes EndSkipMarker finds 18 - 13 = 5 and writes it into positions 12 and 13. Nothing may
// be inserted before the marker in between, or Start would point elsewhere.
size_t BeginSkipMarker(std::string& Code) {
  EmitByteAndWord(Code, NvxCode::SkipMarker, 0);
  return Code.size();
}

int16_t EndSkipMarker(std::string& Code, size_t Start) {
  hvPrecondition(Start >= 3 && Start <= Code.size(), "EndSkipMarker without its marker");
  const size_t length = Code.size() - Start;
  if (length > UINT16_MAX) return NvxErr::ExpressionTooLongOrDeep;
  Code[Start - 2] = static_cast<char>(length & 0xFF);
  Code[Start - 1] = static_cast<char>(length >> 8);
  return 0;
}

// The offsets are known only after the choices are written, so the table goes in afterwards and
// pushes them back by 2 + 2n bytes, 8 for 3 entries. The offsets stay right because they count
// from the selector, not from the start of the code. Positions that the caller noted behind
// TablePosition shift as well.
int16_t InsertChoiceTable(std::string& Code, int32_t TablePosition, std::span<const uint16_t> Entries) {
  hvPrecondition(TablePosition >= 1 && size_t(TablePosition) <= Code.size() + 1, "choice table outside the code");
  if (Entries.empty() || Entries.size() > size_t(NvxCode::MaxChoiceArguments) + 1)
    return NvxErr::ExpressionTooLongOrDeep;
  std::string table;
  AppendLittleEndian(table, static_cast<uint16_t>(Entries.size()));
  for (uint16_t entry : Entries) AppendLittleEndian(table, entry);
  Code.insert(size_t(TablePosition - 1), table);
  return 0;
}

int16_t EmitRecordLoop(std::string& Code, uint8_t Construct, const TNvxRltnSet& Slots, std::string_view Argument) {
  // The length has one byte only, and the test comes before any append.
  if (Argument.size() > NvxCode::MaxSubCodeLength) return NvxErr::ExpressionTooLongOrDeep;
  EmitByte(Code, Construct);
  EmitRelationSet(Code, Slots);
  EmitByte(Code, static_cast<uint8_t>(Argument.size()));
  Code.append(Argument);
  return 0;
}

int16_t CheckCodeLength(std::string_view Code) {
  return Code.size() > NvxCode::MaxCodeLength ? NvxErr::ExpressionTooLongOrDeep : 0;
}

// ---- reading

int16_t ReadCodeByte(std::string_view Code, int32_t& Pos, uint8_t& Value) { return ReadLittleEndian(Code, Pos, Value); }

int16_t ReadCodeWord(std::string_view Code, int32_t& Pos, uint16_t& Value) { return ReadLittleEndian(Code, Pos, Value); }

int16_t ReadCodeInt32(std::string_view Code, int32_t& Pos, int32_t& Value) { return ReadLittleEndian(Code, Pos, Value); }

int16_t ReadCodeInt64(std::string_view Code, int32_t& Pos, int64_t& Value) { return ReadLittleEndian(Code, Pos, Value); }

int16_t ReadCodeReal(std::string_view Code, int32_t& Pos, double& Value) {
  uint64_t bits = 0;
  if (int16_t e = ReadLittleEndian(Code, Pos, bits)) return e;
  Value = std::bit_cast<double>(bits);
  return 0;
}

int16_t ReadCodeTimeStamp(std::string_view Code, int32_t& Pos, TNvxTimeStampRec& Value) {
  Value = TNvxTimeStampRec{};
  // Tests both halves at once, so the two results below can be ignored and no half-read stamp
  // comes back.
  if (!Holds(Code, Pos, 8)) return NvxErr::IncompleteExpression;
  ReadLittleEndian(Code, Pos, Value.Date);
  ReadLittleEndian(Code, Pos, Value.Time);
  return 0;
}

int16_t ReadCodeWideString(std::string_view Code, int32_t& Pos, std::u16string& Value) {
  int32_t pos = Pos;
  uint16_t count = 0;
  if (int16_t e = ReadCodeWord(Code, pos, count)) return e;
  // The count is in units of 2 bytes; Value is resized only once the bytes are known to exist.
  if (!Holds(Code, pos, int64_t(count) * 2)) return NvxErr::IncompleteExpression;
  Value.resize(count);
  for (uint16_t i = 0; i < count; ++i) {
    Value[i] = static_cast<char16_t>(ByteAt(Code, pos) | (ByteAt(Code, pos + 1) << 8));
    pos += 2;
  }
  Pos = pos;
  return 0;
}

int16_t ReadCodeShortString(std::string_view Code, int32_t& Pos, std::string& Value) {
  return ReadCountedBytes<uint8_t>(Code, Pos, Value);
}

int16_t ReadCodeAnsiString(std::string_view Code, int32_t& Pos, std::string& Value) {
  return ReadCountedBytes<int32_t>(Code, Pos, Value);
}

int16_t ReadCodeRelationSet(std::string_view Code, int32_t& Pos, TNvxRltnSet& Value) {
  if (!Holds(Code, Pos, int64_t(sizeof(TNvxRltnSet)))) return NvxErr::IncompleteExpression;
  for (uint32_t& word : Value.Words) ReadLittleEndian(Code, Pos, word);
  return 0;
}

int16_t ReadCodeInteger(std::string_view Code, int32_t& Pos, int64_t& Value) {
  // The kind byte at Pos - 1 must exist; Pos itself may be one past the end, which the matching
  // read below then refuses.
  if (Pos < 2 || Pos - 1 > static_cast<int32_t>(Code.size())) return NvxErr::IncompleteExpression;
  switch (ByteAt(Code, Pos - 1)) {
  case NvxCode::ByteConst: {
    uint8_t v = 0;
    if (int16_t e = ReadCodeByte(Code, Pos, v)) return e;
    Value = v;
    return 0;
  }
  case NvxCode::WordConst: {
    uint16_t v = 0;
    if (int16_t e = ReadCodeWord(Code, Pos, v)) return e;
    Value = v;
    return 0;
  }
  case NvxCode::Int64Const: return ReadCodeInt64(Code, Pos, Value);
  default: return NvxErr::NumberExpected;
  }
}

// Reads back what EmitConstant wrote, and also Null. Value and Pos are set only once the operand
// has been read whole.
int16_t ReadCodeConstant(std::string_view Code, int32_t& Pos, TNvxVariant& Value) {
  int32_t pos = Pos;
  uint8_t kind = 0;
  if (int16_t e = ReadCodeByte(Code, pos, kind)) return e;
  switch (kind) {
  case NvxCode::Null: Value.SetNull(); break;
  case NvxCode::RealConst: {
    double v = 0;
    if (int16_t e = ReadCodeReal(Code, pos, v)) return e;
    Value.SetReal(v);
    break;
  }
  case NvxCode::StringConst: {
    std::u16string text;
    if (int16_t e = ReadCodeWideString(Code, pos, text)) return e;
    Value.SetString(std::move(text));
    break;
  }
  case NvxCode::Int64Const:
  case NvxCode::WordConst:
  case NvxCode::ByteConst: {
    int64_t v = 0;
    // pos is already past the kind byte, where ReadCodeInteger expects it.
    if (int16_t e = ReadCodeInteger(Code, pos, v)) return e;
    Value.SetInteger(v);
    break;
  }
  case NvxCode::TimeConst: {
    int64_t ticks = 0;
    if (int16_t e = ReadCodeInt64(Code, pos, ticks)) return e;
    Value.SetTime(ticks);
    break;
  }
  case NvxCode::DateConst: {
    int32_t packed = 0;
    if (int16_t e = ReadCodeInt32(Code, pos, packed)) return e;
    // A negative packed date does not go through the conversion and becomes day 0.
    Value.SetDate(packed < 0 ? 0 : NvxDateToDayNumber(packed));
    break;
  }
  case NvxCode::DateTimeConst: {
    TNvxTimeStampRec stamp;
    if (int16_t e = ReadCodeTimeStamp(Code, pos, stamp)) return e;
    Value.SetTimeStamp(stamp);
    break;
  }
  default: return NvxErr::IncompleteExpression;
  }
  Pos = pos;
  return 0;
}

int16_t ReadCodeField(std::string_view Code, int32_t& Pos, TNvxFieldRef& Field) {
  int32_t pos = Pos;
  if (int16_t e = Expect(Code, pos, NvxCode::Field)) return e;
  if (int16_t e = ReadFieldRef(Code, pos, Field)) return e;
  Pos = pos;
  return 0;
}

int16_t ReadCodeLinkPath(std::string_view Code, int32_t& Pos, TNvxLinkPath& Path) {
  int32_t pos = Pos;
  if (int16_t e = Expect(Code, pos, NvxCode::LinkPath)) return e;
  if (int16_t e = ReadCodeByte(Code, pos, Path.Hops)) return e;
  // Guards Entries, which has room for MaxLinkHops + 1 references.
  if (Path.Hops > NvxCode::MaxLinkHops) return NvxErr::IncompleteExpression;
  // Hops + 1 references are stored: 2 hops mean 3 of them and 2 + 9 = 11 bytes in all.
  for (int32_t i = 0; i <= Path.Hops; ++i) {
    if (int16_t e = ReadFieldRef(Code, pos, Path.Entries[size_t(i)])) return e;
  }
  Pos = pos;
  return 0;
}

int16_t ReadSkipMarker(std::string_view Code, int32_t& Pos, uint16_t& Length) {
  int32_t pos = Pos;
  if (int16_t e = Expect(Code, pos, NvxCode::SkipMarker)) return e;
  if (int16_t e = ReadCodeWord(Code, pos, Length)) return e;
  // The operand must be there in full, but Pos stops in front of it: the caller can run it or add
  // Length to skip it.
  if (!Holds(Code, pos, Length)) return NvxErr::IncompleteExpression;
  Pos = pos;
  return 0;
}

// An offset of 1 is the selector's first byte. With ArgumentsStart 20 and entries 4, 9, 15, choice
// 1 starts at 20 + 4 - 1 = 23 and choice 2 at 28; selectors 0 and 7 also give 28, and End is 20 +
// 15 = 35. Count must be at least 2, which ReadChoiceTable ensures.
int32_t TNvxChoiceTable::ChoiceStart(int64_t Selector) const {
  const int64_t choices = Count - 1;
  const int64_t k = Selector >= 1 && Selector <= choices ? Selector : choices;
  return ArgumentsStart + Entries[size_t(k - 1)] - 1;
}

int16_t ReadChoiceTable(std::string_view Code, int32_t& Pos, TNvxChoiceTable& Table) {
  int32_t pos = Pos;
  if (int16_t e = Expect(Code, pos, NvxCode::Choice)) return e;
  if (int16_t e = ReadCodeWord(Code, pos, Table.Count)) return e;
  // A selector and at least one choice; entries rise and stay inside the code.
  if (Table.Count < 2 || Table.Count > NvxCode::MaxChoiceArguments + 1) return NvxErr::IncompleteExpression;
  for (uint16_t i = 0; i < Table.Count; ++i) {
    if (int16_t e = ReadCodeWord(Code, pos, Table.Entries[i])) return e;
  }
  Table.ArgumentsStart = pos;
  // Starting from 1 forces the first choice to offset 2 or more, since the selector takes at least
  // one byte.
  uint16_t previous = 1;
  for (uint16_t i = 0; i + 1 < Table.Count; ++i) {
    if (Table.Entries[i] <= previous) return NvxErr::IncompleteExpression;
    previous = Table.Entries[i];
  }
  // The last entry is the length of selector and choices together, so it may equal the offset of
  // the last choice when that is one byte long.
  if (Table.Entries[Table.Count - 1] < previous || !Holds(Code, pos, Table.Entries[Table.Count - 1])) {
    return NvxErr::IncompleteExpression;
  }
  Pos = pos;
  return 0;
}

int16_t ReadRecordLoop(std::string_view Code, int32_t& Pos, TNvxRltnSet& Slots, std::string_view& Argument) {
  int32_t pos = Pos;
  uint8_t construct = 0;
  if (int16_t e = ReadCodeByte(Code, pos, construct)) return e;
  const bool isLoop = construct == NvxCode::Select || construct == NvxCode::LinkLoop || construct == NvxCode::Exists ||
                      construct == NvxCode::CountLoop || construct == NvxCode::SumLoop;
  if (!isLoop) return NvxErr::IncompleteExpression;
  if (int16_t e = ReadCodeRelationSet(Code, pos, Slots)) return e;
  uint8_t length = 0;
  if (int16_t e = ReadCodeByte(Code, pos, length)) return e;
  if (!Holds(Code, pos, length)) return NvxErr::IncompleteExpression;
  // A view into Code, not a copy: it is valid only as long as the code's bytes are.
  Argument = Code.substr(size_t(pos - 1), length);
  Pos = pos + length;
  return 0;
}

int16_t SkipCodeItem(std::string_view Code, int32_t& Pos) {
  uint8_t kind = 0;
  int32_t pos = Pos;
  if (int16_t e = ReadCodeByte(Code, pos, kind)) return e;
  // The bytes of a fixed-size operand after its kind byte.
  const auto fixed = [&](int64_t Count) -> int16_t {
    if (!Holds(Code, pos, Count)) return NvxErr::IncompleteExpression;
    Pos = pos + static_cast<int32_t>(Count);
    return 0;
  };
  // A count of type Count, then that many units of Unit bytes.
  const auto counted = [&](auto Count, int64_t Unit) -> int16_t {
    // The type of the argument alone sets the width of the count: uint8_t{0} reads 1 byte,
    // int32_t{0} reads 4.
    if (int16_t e = ReadLittleEndian(Code, pos, Count)) return e;
    if (Count < 0) return NvxErr::IncompleteExpression;
    return fixed(int64_t(Count) * Unit);
  };
  switch (kind) {
  case NvxCode::RealConst:
  case NvxCode::Int64Const:
  case NvxCode::TimeConst:
  case NvxCode::DateTimeConst: return fixed(8);
  case NvxCode::DateConst: return fixed(4);
  case NvxCode::WordConst:
  case NvxCode::VariableRead:
  case NvxCode::Property:
  case NvxCode::Method:
  case NvxCode::Convert:
  case NvxCode::Procedure:
  case NvxCode::External:
  case NvxCode::GlobalMember:
  case NvxCode::AggregateKey:
  // Skips the marker alone; the operand behind it counts as items of its own.
  case NvxCode::SkipMarker:
  case NvxCode::Variable: return fixed(2);
  case NvxCode::ByteConst:
  case NvxCode::Table: return fixed(1);
  case NvxCode::Field:
  case NvxCode::ArrayElement: return fixed(3);
  case NvxCode::StringConst:
  case NvxCode::OleMember: return counted(uint16_t{0}, 2);
  case NvxCode::HostName:
  case NvxCode::Print:
  case NvxCode::Fields: return counted(uint8_t{0}, 1);
  case NvxCode::Embedded: return counted(int32_t{0}, 1);
  case NvxCode::LinkPath: {
    TNvxLinkPath path;
    // Pos and not pos: the reader wants to stand on the kind byte itself.
    return ReadCodeLinkPath(Code, Pos, path);
  }
  case NvxCode::Choice: {
    TNvxChoiceTable table;
    int32_t start = Pos;
    if (int16_t e = ReadChoiceTable(Code, start, table)) return e;
    // ReadChoiceTable stops at the selector; End goes past the last choice.
    Pos = table.End();
    return 0;
  }
  case NvxCode::NLoop: {
    if (int16_t e = Expect(Code, pos, NvxCode::NLoopMarker)) return e;
    uint8_t length = 0;
    if (int16_t e = ReadCodeByte(Code, pos, length)) return e;
    return fixed(int64_t(length) + 1); // the sub-code and its closing 0
  }
  case NvxCode::Select:
  case NvxCode::LinkLoop:
  case NvxCode::Exists:
  case NvxCode::CountLoop:
  case NvxCode::SumLoop: {
    TNvxRltnSet slots;
    std::string_view argument;
    return ReadRecordLoop(Code, Pos, slots, argument);
  }
  default:
    if (kind >= NvxCode::GroupDateTime && kind <= NvxCode::GroupAttribute) return fixed(1);
    Pos = pos;
    return 0;
  }
}

int32_t CodeOperandSlot(TNvxRltnIdx CurrentSlot, std::string_view Code, TNvxRltnIdx& Slot) {
  Slot = 0;
  if (Code.empty()) return 0;
  int32_t pos = 1;
  switch (ByteAt(Code, 1)) {
  case NvxCode::Table: {
    uint8_t slot = 0;
    // ReadCodeByte needs the position after the Table byte, while ReadCodeField below starts on
    // the kind byte.
    pos = 2;
    if (ReadCodeByte(Code, pos, slot) != 0) return 0;
    Slot = slot;
    return 4;
  }
  case NvxCode::Field: {
    TNvxFieldRef field;
    if (ReadCodeField(Code, pos, field) != 0) return 0;
    Slot = field.Slot;
    return 1;
  }
  case NvxCode::LinkPath: Slot = CurrentSlot; return 1;
  default: return 0;
  }
}
