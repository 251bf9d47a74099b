#pragma once
// Writers and readers of the language's byte code (byte values in
// language/lexicon/Nvx02CodeBytes.h).
//
// Operands, each a byte and what follows it:
//   63 Nothing; 64 double; 65 uint16 n + n UTF-16 units; 66 int64; 67 uint16;
//   68 byte; 69 slot byte (a table); 72 short string (a host name); 94 int64
//   ticks; 95 int32 packed date; 96 int32 packed date + int32 milliseconds;
//   181/255 uint16 variable; 182/183 uint16 member (after 46); 184 uint16 n +
//   n units (an automation member, after 46); 185 slot byte + uint16 column;
//   186 uint16 value type (a conversion after an expression); 223 uint16
//   procedure; 224 int32 n + n bytes; 231 uint16 routine; 232 uint16 member
//   code; 236 uint16 class id + code; 251 uint16 variable + dimension byte;
//   253 ":="; 254 byte n + (n + 1) x (slot byte, uint16 column).
// The right operand of AND (44) and OR (92) is preceded by 252 and a uint16
// count of its bytes, so that the evaluator can skip it. Choice (213) holds
// uint16 n and n uint16 offsets, then the selector and the choices separated
// by 44. Record loops (216-219, 222) hold a 32-byte relation set, a length
// byte and that many bytes of code; NLoop (215) holds 250, a length byte,
// that many bytes and a 0.
//
// Writers append to a code string. Readers take the code and a 1-based
// position that they advance past what they read; they check every length
// against the code they hold and answer 41 ("Ausdruck nicht vollständig") on
// truncated or damaged code, never reading past its end. Like the limits
// checks they return positive engine error numbers (0 for success); callers
// negate them where their interface says so.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "foundation/NvxDate.h"
#include "foundation/NvxVariant.h"
#include "language/lexicon/Nvx02CodeBytes.h"
#include "storage/NvxServicesSlots.h"

// ---- writing

void EmitByte(std::string& Code, uint8_t Byte);
// The byte and a uint16: 3 bytes.
void EmitByteAndWord(std::string& Code, uint8_t Byte, uint16_t Word);
// 66 and 8 bytes.
void EmitInt64Constant(std::string& Code, int64_t Value);
// 64 and 8 bytes.
void EmitRealConstant(std::string& Code, double Value);
// 67 and the word for 256 and above, else 68 and the byte.
void EmitSmallInteger(std::string& Code, uint16_t Value);
// uint16 length and the units (without a leading 65); 60 when longer than 65,535 units.
[[nodiscard]] int16_t EmitWideText(std::string& Code, std::u16string_view Text);
// Length byte and bytes; 60 when longer than 255 bytes.
[[nodiscard]] int16_t EmitShortString(std::string& Code, std::string_view Text);
void EmitRelationSet(std::string& Code, const TNvxRltnSet& Set);
// A constant value: Integer (68/67 for 0..65,535, else 66), Real 64, String
// 65, Time 94, Date 95 (its packed date), DateTime 96; other kinds append
// nothing. 60 for a text longer than 65,535 units.
[[nodiscard]] int16_t EmitConstant(std::string& Code, const TNvxVariant& Value);
// The pieces of the 224 form: an int32, an int32 length and bytes, and an
// int32 written over the 4 bytes at a 1-based position.
void AppendInt32Placeholder(std::string& Code, int32_t Value);
void AppendCountedAnsi(std::string& Code, std::string_view Text);
void PatchInt32(std::string& Code, int32_t Value, int32_t Position);

// The skip marker before the right operand of AND/OR: BeginSkipMarker appends
// 252 and a placeholder and returns the code length after it; EndSkipMarker
// stores the length of what was appended since. 60 when it exceeds 65,535.
size_t BeginSkipMarker(std::string& Code);
[[nodiscard]] int16_t EndSkipMarker(std::string& Code, size_t Start);
// Choice: inserts n and the n offsets at the 1-based TablePosition (right
// after the 213 byte). 60 for more than 100 choices.
[[nodiscard]] int16_t InsertChoiceTable(std::string& Code, int32_t TablePosition, std::span<const uint16_t> Entries);
// A record loop (216-219, 222): the construct byte, the relation set, the
// length and the argument code. 60 when the argument exceeds 255 bytes.
[[nodiscard]] int16_t EmitRecordLoop(std::string& Code, uint8_t Construct, const TNvxRltnSet& Slots,
                                     std::string_view Argument);
// 0, or 60 when a compiled text exceeds 65,535 bytes.
int16_t CheckCodeLength(std::string_view Code);

// ---- reading

int16_t ReadCodeByte(std::string_view Code, int32_t& Pos, uint8_t& Value);
int16_t ReadCodeWord(std::string_view Code, int32_t& Pos, uint16_t& Value);
int16_t ReadCodeInt32(std::string_view Code, int32_t& Pos, int32_t& Value);
int16_t ReadCodeInt64(std::string_view Code, int32_t& Pos, int64_t& Value);
int16_t ReadCodeReal(std::string_view Code, int32_t& Pos, double& Value);
// 8 bytes; on failure an empty stamp.
int16_t ReadCodeTimeStamp(std::string_view Code, int32_t& Pos, TNvxTimeStampRec& Value);
// uint16 n and n units.
int16_t ReadCodeWideString(std::string_view Code, int32_t& Pos, std::u16string& Value);
// Length byte and bytes.
int16_t ReadCodeShortString(std::string_view Code, int32_t& Pos, std::string& Value);
// int32 n and n bytes (a negative n is damage).
int16_t ReadCodeAnsiString(std::string_view Code, int32_t& Pos, std::string& Value);
int16_t ReadCodeRelationSet(std::string_view Code, int32_t& Pos, TNvxRltnSet& Value);
// Pos stands after a 68, 67 or 66: that constant as int64. 55 ("Zahl
// erwartet") when the byte before Pos is none of them.
int16_t ReadCodeInteger(std::string_view Code, int32_t& Pos, int64_t& Value);
// Pos stands on an operand byte of a constant (63-66, 67, 68, 94-96): its value.
int16_t ReadCodeConstant(std::string_view Code, int32_t& Pos, TNvxVariant& Value);

struct TNvxFieldRef {
  uint8_t Slot = 0;
  uint16_t Column = 0;
};
// Pos stands on a 185: slot and column; moves past the 4 bytes.
int16_t ReadCodeField(std::string_view Code, int32_t& Pos, TNvxFieldRef& Field);

struct TNvxLinkPath {
  uint8_t Hops = 0; // entries - 1, at most 15
  std::array<TNvxFieldRef, NvxCode::MaxLinkHops + 1> Entries{};
};
// Pos stands on a 254: the path; moves past its 3n + 5 bytes. A count above
// 15 is damage.
int16_t ReadCodeLinkPath(std::string_view Code, int32_t& Pos, TNvxLinkPath& Path);

// Pos stands on a 252: the length of the right operand that follows.
int16_t ReadSkipMarker(std::string_view Code, int32_t& Pos, uint16_t& Length);

struct TNvxChoiceTable {
  uint16_t Count = 0; // entries: the choices and one for the end
  std::array<uint16_t, NvxCode::MaxChoiceArguments + 1> Entries{};
  int32_t ArgumentsStart = 0; // 1-based position of the selector's first byte

  // The 1-based position where the code of choice Selector begins (a selector
  // outside 1..Count-1 takes the last choice), and where the construct ends.
  int32_t ChoiceStart(int64_t Selector) const;
  int32_t End() const { return ArgumentsStart + Entries[Count - 1]; }
};
// Pos stands on a 213: the table, checked against the code; Pos ends on the
// selector's first byte.
int16_t ReadChoiceTable(std::string_view Code, int32_t& Pos, TNvxChoiceTable& Table);

// Pos stands on a record loop byte (216-219, 222): its relation set and the
// argument code; Pos ends after the argument.
int16_t ReadRecordLoop(std::string_view Code, int32_t& Pos, TNvxRltnSet& Slots, std::string_view& Argument);

// Pos stands on an item of the code: moves it past the whole item. An
// operand with its inline data; Choice with its table and choices, NLoop,
// Print, Fields, the record loops and the embedded code (224) with their
// sub-codes; a group byte (200-209) with its function number; any other byte
// (punctuation, an operator, a function number of group 0) alone. The byte 95
// counts as a Date constant. 41 for damaged code, Pos then unchanged.
int16_t SkipCodeItem(std::string_view Code, int32_t& Pos);

// The code's first operand: 69 gives its slot and 4 (a table), 185 its slot
// and 1 (a field), 254 the CurrentSlot and 1; anything else 0 (Slot 0).
int32_t CodeOperandSlot(TNvxRltnIdx CurrentSlot, std::string_view Code, TNvxRltnIdx& Slot);
