/*
 * Pins the byte code down to single bytes, from the emitters that append it to a string to the
 * readers that take it apart. Emitters answer 0, or 60 when something is too long for its length
 * field or limit. Readers take a position counted from 1, move it past what they read and leave it
 * in place on an error: 41 for cut or damaged code, 55 for a byte of the wrong kind. Skip markers
 * and choice tables need an order of calls, since their lengths are known only once the operands
 * are emitted. The last test runs the readers over cut and altered code.
 */
#include "language/lexicon/Nvx02Code.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <vector>

#include "tests/language/CodeBytesSupport.h"

namespace {

using nvxtest::CodeBytes;

std::string Constant(const TNvxVariant& Value) {
  std::string code;
  EXPECT_EQ(EmitConstant(code, Value), 0);
  return code;
}

TEST(ByteCode, ConstantVectors) {
  TNvxVariant v;
  // An integer takes the shortest form that holds it: 68 with one byte up to 255, 67 with two up
  // to 65535, and 66 with eight for the rest. Negative numbers always take the eight bytes. Low
  // bytes come first.
  v.SetInteger(255);
  EXPECT_EQ(Constant(v), CodeBytes({68, 255}));
  v.SetInteger(256);
  EXPECT_EQ(Constant(v), CodeBytes({67, 0, 1}));
  v.SetInteger(65535);
  EXPECT_EQ(Constant(v), CodeBytes({67, 255, 255}));
  v.SetInteger(65536);
  EXPECT_EQ(Constant(v), CodeBytes({66, 0, 0, 1, 0, 0, 0, 0, 0}));
  v.SetInteger(-1);
  EXPECT_EQ(Constant(v), CodeBytes({66, 255, 255, 255, 255, 255, 255, 255, 255}));
  v.SetString(u"ab");
  // The length counts characters, not bytes: 2 is followed by four bytes of UTF-16.
  EXPECT_EQ(Constant(v), CodeBytes({65, 2, 0, 97, 0, 98, 0}));
  v.SetReal(1.0);
  EXPECT_EQ(Constant(v), CodeBytes({64, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F}));
  // The variant holds a day number but the code holds the packed date, so emitting has to convert
  // between them.
  v.SetDate(NvxDateToDayNumber(NvxPackDate(2000, 2, 1)));
  const int32_t packed = NvxPackDate(2000, 2, 1);
  EXPECT_EQ(Constant(v), CodeBytes({95, packed & 0xFF, (packed >> 8) & 0xFF, (packed >> 16) & 0xFF, 0}));
  v.SetTime(kNvxTicksPerMinute);
  // One minute is 600000000 ticks, 0x23C34600, written low byte first in eight bytes.
  EXPECT_EQ(Constant(v), CodeBytes({94, 0x00, 0x46, 0xC3, 0x23, 0, 0, 0, 0}));
  v.SetTimeStamp(NvxMakeTimeStamp(packed, 1000));
  // A time stamp is the packed date in four bytes and then the time in four: 1000 is 0x03E8.
  EXPECT_EQ(Constant(v), CodeBytes({96, packed & 0xFF, (packed >> 8) & 0xFF, (packed >> 16) & 0xFF, 0, 0xE8, 3, 0, 0}));
  v.SetNull();
  // A null variant emits no code and still answers 0; the null byte has to be emitted separately,
  // as the next test does.
  EXPECT_EQ(Constant(v), "");
  // One character more than the 16-bit length can count. The refusal comes before anything is
  // appended.
  v.SetString(std::u16string(65536, u'x'));
  std::string code;
  EXPECT_EQ(EmitConstant(code, v), 60);
  EXPECT_TRUE(code.empty());
}

TEST(ByteCode, ConstantsReadBack) {
  // Covers the three integer widths, with INT64_MIN as the extreme, and a real, a text, a date and
  // a time stamp.
  std::vector<TNvxVariant> values(7);
  values[0].SetInteger(7);
  values[1].SetInteger(40000);
  values[2].SetInteger(INT64_MIN);
  values[3].SetReal(-2.5);
  values[4].SetString(u"Grüße");
  values[5].SetDate(730517);
  values[6].SetTimeStamp(NvxMakeTimeStamp(NvxPackDate(1999, 12, 31), 86399999));
  std::string code;
  for (const TNvxVariant& value : values) ASSERT_EQ(EmitConstant(code, value), 0);
  EmitByte(code, NvxCode::Null);
  // The constants stand back to back, so a reader that moved the position by a wrong amount would
  // spoil the next one.
  int32_t pos = 1;
  for (const TNvxVariant& value : values) {
    TNvxVariant read;
    ASSERT_EQ(ReadCodeConstant(code, pos, read), 0);
    EXPECT_EQ(read.Kind(), value.Kind());
    EXPECT_EQ(read.V(), value.V());
    EXPECT_EQ(read.Text(), value.Text());
  }
  TNvxVariant null;
  ASSERT_EQ(ReadCodeConstant(code, pos, null), 0);
  EXPECT_TRUE(null.IsNull());
  // After the last byte the position is one past the end, which is size + 1 when counting from 1.
  EXPECT_EQ(pos, static_cast<int32_t>(code.size()) + 1);
}

TEST(ByteCode, SkipMarkerOfAnd) {
  // a, b: code of a, 44, 252, s low, s high, code of b
  std::string code = CodeBytes({185, 1, 2, 0});
  EmitByte(code, NvxCode::And);
  // Appends 252 with room for a length and remembers the place. EndSkipMarker fills it in once the
  // right operand has been emitted, so nothing else may be inserted before that place in between.
  const size_t start = BeginSkipMarker(code);
  code += CodeBytes({185, 1, 3, 0});
  ASSERT_EQ(EndSkipMarker(code, start), 0);
  // The 4 is the length of the right operand alone, without the three bytes of the marker.
  EXPECT_EQ(code, CodeBytes({185, 1, 2, 0, 44, 252, 4, 0, 185, 1, 3, 0}));
  // Position 6 is the 252 itself; after its three bytes the position is 9, where the right operand
  // starts.
  int32_t pos = 6;
  uint16_t length = 0;
  ASSERT_EQ(ReadSkipMarker(code, pos, length), 0);
  EXPECT_EQ(length, 4);
  EXPECT_EQ(pos, 9);
  // The marker is whole but two bytes of the operand are gone. A skip of 4 from position 9 would
  // leave the code, so the marker is refused and the position kept.
  std::string cut = code.substr(0, 10);
  pos = 6;
  EXPECT_EQ(ReadSkipMarker(cut, pos, length), 41);
  EXPECT_EQ(pos, 6);

  std::string longRight = CodeBytes({44});
  const size_t longStart = BeginSkipMarker(longRight);
  // The operand is one byte longer than a 16-bit length can tell.
  longRight.append(65536, '\x01');
  EXPECT_EQ(EndSkipMarker(longRight, longStart), 60);
}

TEST(ByteCode, LinkPathsAndFields) {
  // Orders.Customer.Name over one Link column: 254 1 (Orders, Customer) (Customer, Name)
  const std::string code = CodeBytes({254, 1, 3, 4, 0, 5, 2, 0});
  int32_t pos = 1;
  TNvxLinkPath path;
  ASSERT_EQ(ReadCodeLinkPath(code, pos, path), 0);
  EXPECT_EQ(path.Hops, 1);
  EXPECT_EQ(path.Entries[0].Slot, 3);
  EXPECT_EQ(path.Entries[0].Column, 4);
  EXPECT_EQ(path.Entries[1].Slot, 5);
  EXPECT_EQ(path.Entries[1].Column, 2);
  // A path is 254, the number of hops and one entry more than that, each a slot byte and a
  // two-byte column. With one hop that is 2 + 2 * 3 = 8 bytes, so reading ends at position 9.
  EXPECT_EQ(pos, 3 * 1 + 5 + 1);
  TNvxRltnIdx slot = 0;
  // A link path answers with the slot passed in, 9, and not with the first slot of the path. A
  // plain field, 185, answers with its own slot.
  EXPECT_EQ(CodeOperandSlot(9, code, slot), 1);
  EXPECT_EQ(slot, 9);
  EXPECT_EQ(CodeOperandSlot(9, CodeBytes({185, 4, 1, 0}), slot), 1);
  EXPECT_EQ(slot, 4);
  EXPECT_EQ(CodeOperandSlot(9, CodeBytes({69, 6}), slot), 4);
  EXPECT_EQ(slot, 6);
  // A cut operand and a constant both give 0, and the slot is set to 0 as well, so the 6 from
  // before does not linger.
  EXPECT_EQ(CodeOperandSlot(9, CodeBytes({69}), slot), 0);
  EXPECT_EQ(CodeOperandSlot(9, CodeBytes({68, 1}), slot), 0);
  EXPECT_EQ(slot, 0);

  std::string tooLong = CodeBytes({254, 16});
  // All 17 entries of a 16-hop path are present, so the refusal is due to the number of hops and
  // not to missing bytes.
  tooLong.append(17 * 3, '\x01');
  pos = 1;
  EXPECT_EQ(ReadCodeLinkPath(tooLong, pos, path), 41);
}

TEST(ByteCode, ChoiceTableWithASelectorAndTwoChoices) {
  // Choice(s, 10, 20): 213, n = 3, entries, then s , 10 , 20
  std::string code = CodeBytes({213});
  const std::string arguments = CodeBytes({68, 1, 44, 68, 10, 44, 68, 20});
  code += arguments;
  // Entries count from 1 within the arguments: the choices start at bytes 4 and 7, and the last
  // entry is the total length, 8. Being relative to the arguments, they stay right when the table
  // is inserted ahead of them.
  const uint16_t entries[] = {4, 7, 8};
  // Position 2 lies directly behind the 213, so the arguments already emitted move back by the
  // table's eight bytes.
  ASSERT_EQ(InsertChoiceTable(code, 2, entries), 0);
  EXPECT_EQ(code, CodeBytes({213, 3, 0, 4, 0, 7, 0, 8, 0}) + arguments);
  int32_t pos = 1;
  TNvxChoiceTable table;
  ASSERT_EQ(ReadChoiceTable(code, pos, table), 0);
  EXPECT_EQ(table.Count, 3);
  EXPECT_EQ(pos, 10);
  // The arguments begin at position 10, so entry 4 lies at 9 + 4 = 13 and entry 7 at 16.
  EXPECT_EQ(table.ChoiceStart(1), 13); // 68 10
  EXPECT_EQ(table.ChoiceStart(2), 16); // 68 20
  EXPECT_EQ(table.ChoiceStart(0), 16); // outside 1..2: the last choice
  EXPECT_EQ(table.ChoiceStart(3), 16);
  // One past the last argument byte: 10 + 8.
  EXPECT_EQ(table.End(), 18);

  const std::vector<uint16_t> tooMany(102, 1);
  std::string refused = CodeBytes({213});
  EXPECT_EQ(InsertChoiceTable(refused, 2, tooMany), 60);
  for (const std::string& damaged : {CodeBytes({213, 3, 0, 4, 0, 7, 0, 20, 0}) + arguments,  // past the end
                                    CodeBytes({213, 3, 0, 7, 0, 4, 0, 8, 0}) + arguments,   // falling entries
                                    CodeBytes({213, 1, 0, 1, 0}) + arguments}) {            // no choice
    pos = 1;
    EXPECT_EQ(ReadChoiceTable(damaged, pos, table), 41);
  }
}

TEST(ByteCode, RecordLoopsAndLimits) {
  TNvxRltnSet slots;
  RltnSetInclude(slots, 3);
  RltnSetInclude(slots, 200);
  std::string code;
  ASSERT_EQ(EmitRecordLoop(code, NvxCode::CountLoop, slots, CodeBytes({185, 3, 1, 0})), 0);
  // The operation byte, 32 bytes with a bit for each of 256 slots, one length byte and the four
  // bytes of the argument.
  ASSERT_EQ(code.size(), 1u + 32 + 1 + 4);
  EXPECT_EQ(static_cast<uint8_t>(code[1 + 0]), 0x08);     // slot 3: byte 0, bit 3
  EXPECT_EQ(static_cast<uint8_t>(code[1 + 25]), 0x01);    // slot 200: byte 25, bit 0
  int32_t pos = 1;
  TNvxRltnSet read;
  std::string_view argument;
  ASSERT_EQ(ReadRecordLoop(code, pos, read, argument), 0);
  EXPECT_EQ(read, slots);
  EXPECT_EQ(argument, CodeBytes({185, 3, 1, 0}));
  // The argument's length has a single byte, so 256 is the first length refused.
  EXPECT_EQ(EmitRecordLoop(code, NvxCode::CountLoop, slots, std::string(256, 'x')), 60);
  EXPECT_EQ(CheckCodeLength(std::string(65535, 'x')), 0);
  EXPECT_EQ(CheckCodeLength(std::string(65536, 'x')), 60);
  std::string text;
  EXPECT_EQ(EmitShortString(text, std::string(256, 'x')), 60);
}

TEST(ByteCode, IntegersByTheirOperandByte) {
  const std::string code = CodeBytes({68, 7, 67, 1, 1, 66, 1, 0, 0, 0, 0, 0, 0, 0, 69, 1});
  int64_t value = 0;
  // The position is that of the operand, not of the operation byte: the reader looks one byte back
  // to learn the width. At 4 it finds 67 before it and reads 1 + 256 = 257.
  int32_t pos = 2;
  ASSERT_EQ(ReadCodeInteger(code, pos, value), 0);
  EXPECT_EQ(value, 7);
  pos = 4;
  ASSERT_EQ(ReadCodeInteger(code, pos, value), 0);
  EXPECT_EQ(value, 257);
  pos = 7;
  ASSERT_EQ(ReadCodeInteger(code, pos, value), 0);
  EXPECT_EQ(value, 1);
  // The byte before position 16 is 69, which introduces no integer, hence 55. Position 18 lies
  // beyond the 16 bytes and gives 41.
  pos = 16;
  EXPECT_EQ(ReadCodeInteger(code, pos, value), 55);
  pos = 18;
  EXPECT_EQ(ReadCodeInteger(code, pos, value), 41);
}

TEST(ByteCode, Pieces224) {
  std::string code = CodeBytes({224});
  AppendInt32Placeholder(code, 0);
  AppendCountedAnsi(code, "xyz");
  // Writes 7 over the placeholder at position 2, right after the 224; the text appended later
  // keeps its place.
  PatchInt32(code, 7, 2);
  EXPECT_EQ(code, CodeBytes({224, 7, 0, 0, 0, 3, 0, 0, 0, 'x', 'y', 'z'}));
  // One operation byte and four bytes of number come first, so the counted text starts at 6.
  int32_t pos = 6;
  std::string text;
  ASSERT_EQ(ReadCodeAnsiString(code, pos, text), 0);
  EXPECT_EQ(text, "xyz");
  // As a signed length this is -1, which must not be taken for a huge count.
  std::string negative = CodeBytes({0xFF, 0xFF, 0xFF, 0xFF});
  pos = 1;
  EXPECT_EQ(ReadCodeAnsiString(negative, pos, text), 41);
}

// Every reader on every truncation of valid code, and on random mutations,
// answers 0 or an error without reading past the code (the sanitizer build
// reports any stray read); a truncated operand is always 41.
TEST(ByteCode, ReadersSurviveTruncatedAndMutatedCode) {
  std::string valid;
  TNvxVariant v;
  v.SetString(u"text");
  ASSERT_EQ(EmitConstant(valid, v), 0);
  EmitRealConstant(valid, 2.5);
  EmitInt64Constant(valid, -5);
  v.SetTimeStamp(NvxMakeTimeStamp(NvxPackDate(2000, 1, 1), 5));
  ASSERT_EQ(EmitConstant(valid, v), 0);
  valid += CodeBytes({185, 2, 3, 0, 254, 1, 3, 4, 0, 5, 2, 0, 252, 2, 0, 68, 1});
  valid += CodeBytes({213, 3, 0, 4, 0, 7, 0, 8, 0, 68, 1, 44, 68, 10, 44, 68, 20});
  TNvxRltnSet slots;
  ASSERT_EQ(EmitRecordLoop(valid, NvxCode::Exists, slots, CodeBytes({185, 1, 1, 0})), 0);
  ASSERT_EQ(EmitShortString(valid, "host"), 0);
  AppendCountedAnsi(valid, "abc");

  using Reader = std::function<int16_t(std::string_view, int32_t&)>;
  // Wrapped into one signature so that a single loop can run them all. CodeOperandSlot answers a
  // kind and not an error, so its result is multiplied away and just its reads are tried.
  const std::vector<Reader> readers = {
      [](std::string_view c, int32_t& p) { uint8_t v; return ReadCodeByte(c, p, v); },
      [](std::string_view c, int32_t& p) { uint16_t v; return ReadCodeWord(c, p, v); },
      [](std::string_view c, int32_t& p) { int32_t v; return ReadCodeInt32(c, p, v); },
      [](std::string_view c, int32_t& p) { int64_t v; return ReadCodeInt64(c, p, v); },
      [](std::string_view c, int32_t& p) { double v; return ReadCodeReal(c, p, v); },
      [](std::string_view c, int32_t& p) { TNvxTimeStampRec v; return ReadCodeTimeStamp(c, p, v); },
      [](std::string_view c, int32_t& p) { std::u16string v; return ReadCodeWideString(c, p, v); },
      [](std::string_view c, int32_t& p) { std::string v; return ReadCodeShortString(c, p, v); },
      [](std::string_view c, int32_t& p) { std::string v; return ReadCodeAnsiString(c, p, v); },
      [](std::string_view c, int32_t& p) { TNvxRltnSet v; return ReadCodeRelationSet(c, p, v); },
      [](std::string_view c, int32_t& p) { int64_t v; return ReadCodeInteger(c, p, v); },
      [](std::string_view c, int32_t& p) { TNvxVariant v; return ReadCodeConstant(c, p, v); },
      [](std::string_view c, int32_t& p) { TNvxFieldRef v; return ReadCodeField(c, p, v); },
      [](std::string_view c, int32_t& p) { TNvxLinkPath v; return ReadCodeLinkPath(c, p, v); },
      [](std::string_view c, int32_t& p) { uint16_t v; return ReadSkipMarker(c, p, v); },
      [](std::string_view c, int32_t& p) { TNvxChoiceTable v; return ReadChoiceTable(c, p, v); },
      [](std::string_view c, int32_t& p) { TNvxRltnSet s; std::string_view a; return ReadRecordLoop(c, p, s, a); },
      [](std::string_view c, int32_t&) { TNvxRltnIdx s; return static_cast<int16_t>(CodeOperandSlot(1, c, s) * 0); },
  };
  const auto exercise = [&](const std::string& code) {
    // An exact copy on the heap, so that a read one byte past it is caught.
    const std::unique_ptr<char[]> copy(new char[code.size() + 1]);
    std::copy(code.begin(), code.end(), copy.get());
    const std::string_view view(copy.get(), code.size());
    for (const Reader& read : readers) {
      // Starts at 0, which is before the first valid position, and goes on to two past the last
      // byte, so bad starting positions are covered too.
      for (int32_t start = 0; start <= static_cast<int32_t>(code.size()) + 2; ++start) {
        int32_t pos = start;
        const int16_t result = read(view, pos);
        // 55 is allowed beside 41 because ReadCodeInteger gives it when the byte before the
        // position introduces no integer.
        EXPECT_TRUE(result == 0 || result == 41 || result == 55) << result;
        // Success may leave the position at most one past the end; an error must leave it where it
        // was.
        if (result == 0 && pos != start) {
          EXPECT_LE(pos, static_cast<int32_t>(code.size()) + 1);
        } else if (result != 0) {
          EXPECT_EQ(pos, start);
        }
      }
    }
  };
  for (size_t cut = 0; cut <= valid.size(); ++cut) exercise(valid.substr(0, cut));
  // The fixed seed repeats the same mutations on each run, so a failure can be reproduced.
  std::mt19937 random(20260117);
  for (int round = 0; round < 300; ++round) {
    std::string mutated = valid;
    for (int i = 0; i < 4; ++i) mutated[random() % mutated.size()] = static_cast<char>(random());
    // Cuts the altered code at any length from empty to whole, so damage and truncation are also
    // met together.
    exercise(mutated.substr(0, random() % (mutated.size() + 1)));
  }
}

} // namespace
