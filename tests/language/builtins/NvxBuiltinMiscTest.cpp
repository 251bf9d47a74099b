// The miscellaneous built-ins (group 207): texts, Str's formatting, bits and
// shifts, Round against Python, arrays, values and objects, the clock, the
// clipboard through the RAM text, GUIDs read back by Python's uuid, and the
// session's facts.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>

#include "foundation/NvxErrors.h"
#include "language/files/NvxClipboard.h"
#include "language/files/NvxRamFiles.h"
#include "storage/NvxServices.h"
#include "tests/language/BuiltinTestSupport.h"

namespace {

using nvxtest::IntValue;
using nvxtest::RealValue;

// The group byte is needed where Round is called by number; the other tests here go through source
// text and find their functions by name.
constexpr uint8_t kMisc = NvxCode::GroupMisc;
using nvxtest::kCheck;
// Has to agree with the engine's number for Round, since no name is looked up on that path.
constexpr uint8_t kRound = 22;

// The helpers report a failure with the source text and then return a value all the same, so one
// bad row in a table does not hide the rows after it.
class MiscBuiltinTest : public nvxtest::BuiltinTest {
protected:
  // The text of a run that must succeed.
  std::string TextOf(std::u16string_view Source, uint8_t Mode = TNvxCoreSolver::kModeRun) {
    const TResult result = Eval(Source, Mode);
    EXPECT_EQ(result.Error, 0) << NvxUtf16ToUtf8(Source);
    return Utf8(result.Value);
  }
  int64_t IntegerOf(std::u16string_view Source) {
    const TResult result = Eval(Source);
    EXPECT_EQ(result.Error, 0) << NvxUtf16ToUtf8(Source);
    // The kind is checked as well as the value, so a Real or a text holding the same number does
    // not pass.
    EXPECT_EQ(result.Value.Kind(), kEasyTypeInteger) << NvxUtf16ToUtf8(Source);
    return result.Value.Integer();
  }
  // Bound is the highest index, not the number of elements: an array declared with 3 answers High
  // with 3. The span of length 1 makes it one-dimensional.
  int32_t DeclareArrayOf(const std::string& Name, uint16_t Type, int32_t Bound) {
    TNvxArrayBounds bounds;
    EXPECT_EQ(TNvxArrayBounds::Make({&Bound, 1}, Type, bounds), 0);
    const int32_t number = store->DeclareArray(Name, false, bounds, Type);
    EXPECT_GT(number, 0);
    return number;
  }
};

// Counts and lengths outside the text are no errors: a negative count gives an empty text, and a
// length beyond the end gives the whole text.
TEST_F(MiscBuiltinTest, TextMembers) {
  // Exchange respects case, and an empty search text leaves the source as it is. FillStr repeats
  // its pattern and also cuts: 'a' filled with 'xy' to 6 gives "axyxyx", 'abc' filled to 2 gives
  // "ab". The second argument of ToHtml lists characters to leave alone.
  const struct {
    const char16_t* Source;
    const char* Expected;
  } cases[] = {
      {u"NTimes('ab', 3)", "ababab"},
      {u"NTimes('ab', 0)", ""},
      {u"XMal('ab', -4)", ""},
      {u"Exchange('a-b-c', '-', '+=')", "a+=b+=c"},
      {u"Exchange('aAa', 'a', 'b')", "bAb"},
      {u"Exchange('abc', '', 'x')", "abc"},
      {u"LeftStr('Hallo', 2)", "Ha"},
      {u"Links('Hallo', 9)", "Hallo"},
      {u"LeftStr('Hallo', -1)", ""},
      {u"RightStr('Hallo', 3)", "llo"},
      {u"Rechts('Hallo', 99)", "Hallo"},
      {u"RightStr('Hallo', 0)", ""},
      {u"FillStr('abc', '-', 5)", "abc--"},
      {u"FillStr('abc', '-', 2)", "ab"},
      {u"FillStr('a', 'xy', 6)", "axyxyx"},
      {u"FillStr('abc', '', 9)", "abc"},
      {u"FillStr('abc')", "abc"},
      {u"ToHtml('<a & b>')", "&lt;a &amp; b&gt;"},
      {u"ToHtml('<a & b>', '<&')", "<a & b&gt;"},
      {u"HexStr(255)", "FF"},
      {u"HexStr(255, 4)", "00FF"},
      {u"HexStr(-1)", "FFFFFFFF"},
      {u"HexStr(4294967306, 1)", "A"},
  };
  // HexStr works on the low 32 bits: -1 gives eight F, and 4294967306, which is 2^32 + 10, gives
  // "A". Its second argument pads with zeros on the left.
  for (const auto& c : cases) EXPECT_EQ(TextOf(c.Source), c.Expected) << NvxUtf16ToUtf8(c.Source);
}

TEST_F(MiscBuiltinTest, StrFormatsWithWidthPrecisionAndSeparators) {
  // The arguments are value, width, decimals, thousands separator, fill character and decimal
  // separator. Width is a minimum: 3.14159 with width 8 and 2 decimals gets four blanks in front,
  // while width 1 cuts nothing. A request for 20 decimals yields fewer, as the last row shows.
  const struct {
    const char16_t* Source;
    const char* Expected;
  } cases[] = {
      {u"Str(42)", "42"},
      {u"Str(3.14159, 8, 2, '', ' ', '.')", "    3.14"},
      {u"Str(3.14159, 1, 3, '', ' ', ',')", "3,142"},
      {u"Str(1234567, 1, 0, '.', ' ', ',')", "1.234.567"},
      {u"Str(1234567.5, 1, 1, '.', ' ', ',')", "1.234.567,5"},
      {u"Str(7, 5, 1, '', '*', '.')", "**7.0"},
      {u"Str(2, 1, 20, '', ' ', '.')", "2.00000000000"},
  };
  for (const auto& c : cases) EXPECT_EQ(TextOf(c.Source), c.Expected) << NvxUtf16ToUtf8(c.Source);
  // Width stops at 80.
  EXPECT_EQ(TextOf(u"Str(1, 500)").size(), 80u);
  // Str takes numbers; a text is refused and not passed through.
  const TResult text = Eval(u"Str('abc')");
  EXPECT_EQ(text.Error, NvxErr::TypeMismatch);
}

TEST_F(MiscBuiltinTest, NoteKeepsTheLastText) {
  // The calls build on each other, since the note outlives a single evaluation. It starts empty.
  EXPECT_EQ(TextOf(u"Note"), "");
  EXPECT_EQ(TextOf(u"Note('Merkzettel')"), "Merkzettel");
  EXPECT_EQ(TextOf(u"Note"), "Merkzettel");
  // The check pass stores the note too, as the next call shows. This differs from functions such
  // as Halt or Clip2Text, where the two passes have different effects.
  EXPECT_EQ(TextOf(u"Note('zweiter')", kCheck), "zweiter");
  EXPECT_EQ(TextOf(u"Note"), "zweiter");
}

// Results that would need more memory than texts may take are refused with
// 99 before anything is allocated.
TEST_F(MiscBuiltinTest, HugeTextsAreRefused) {
  // Twice 9223372036854775807 does not fit in 64 bits, so a size that wrapped around would look
  // small and slip past the limit. For Exchange the size depends on the matches: ten million of
  // them, replaced by ten characters each, would make 100,000,000.
  for (const char16_t* source : {u"NTimes('ab', 100000000000)", u"NTimes('ab', 9223372036854775807)",
                                 u"FillStr('a', 'b', 1000000000000)", u"HexStr(1, 1000000000000)",
                                 u"Exchange(NTimes('a', 10000000), 'a', NTimes('b', 10))"})
    EXPECT_EQ(Eval(source).Error, NvxErr::OutOfMemory) << NvxUtf16ToUtf8(source);
}

TEST_F(MiscBuiltinTest, BitsAndShifts) {
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  // TestBit counts its bit number modulo 32: 34 means bit 2, which is set in 5. The other
  // functions work on 64 bits. BitShr fills with zeros, so -1 shifted by 63 leaves 1. The shift
  // count defaults to 1, and counts below 0 or above 63 give 0, where a plain C++ shift would be
  // undefined.
  const struct {
    const char16_t* Source;
    int64_t Expected;
  } cases[] = {
      {u"TestBit(5, 0)", 1},          {u"TestBit(5, 1)", 0},          {u"TestBit(5, 34)", 1},
      {u"TestBit(-1, -1)", 1},        {u"TestBit(4294967296, 0)", 0}, {u"BitAnd(12, 10)", 8},
      {u"BitAndNot(12, 10)", 4},      {u"BitOr(12, 10)", 14},         {u"BitXor(12, 10)", 6},
      {u"BitNot(0)", -1},             {u"BitNot(kMin)", kMax},        {u"BitShl(1, 3)", 8},
      {u"BitShl(1)", 2},              {u"BitShl(1, 63)", kMin},       {u"BitShl(1, 64)", 0},
      {u"BitShl(1, 1000)", 0},        {u"BitShl(1, -1)", 0},          {u"BitShr(-1, 63)", 1},
      {u"BitShr(-1)", kMax},          {u"BitShr(-1, 64)", 0},         {u"BitShr(-1, -5)", 0},
      {u"BitAnd(-1, 1099511627776)", 1099511627776},
  };
  // One row uses kMin by name inside its source text, so the constant has to be in the store
  // before the loop runs.
  ASSERT_GT(store->DeclareConstant("kMin", IntValue(kMin)), 0);
  for (const auto& c : cases) EXPECT_EQ(IntegerOf(c.Source), c.Expected) << NvxUtf16ToUtf8(c.Source);
}

#ifdef NVX_MISC_ORACLE
TEST_F(MiscBuiltinTest, RoundEqualsPython) {
  const auto lines = nvxtest::OracleLines(NVX_MISC_ORACLE, "O");
  // Without a minimum number of lines a failing oracle would let the test pass with nothing
  // compared.
  ASSERT_GT(lines.size(), 50u);
  for (const auto& line : lines) {
    const double x = std::strtod(line[1].c_str(), nullptr);
    const int64_t places = std::stoll(line[2]);
    SCOPED_TRACE("Round(" + line[1] + ", " + line[2] + ")");
    const TResult result = Call(kMisc, kRound, {RealValue(x), IntValue(places)});
    ASSERT_EQ(result.Error, 0);
    // The number of places decides the kind of the result: 0 places gives an Integer, other
    // numbers a Real.
    if (places == 0) {
      EXPECT_EQ(result.Value.Kind(), kEasyTypeInteger);
      EXPECT_EQ(result.Value.Integer(), std::stoll(line[3]));
    } else {
      EXPECT_EQ(result.Value.Kind(), kEasyTypeReal);
      // Compared exactly, without a tolerance: the result must be the same double that Python's
      // text reads back as.
      EXPECT_EQ(result.Value.Real(), std::strtod(line[3].c_str(), nullptr));
    }
  }
}
#endif

TEST_F(MiscBuiltinTest, RoundOutsideTheIntegerRangeIsRefused) {
  // Without places the result is an Integer, and neither 1e300 nor a NaN has one. Converting them
  // in C++ would be undefined, so they have to be refused first.
  EXPECT_EQ(Call(kMisc, kRound, {RealValue(1e300)}).Error, NvxErr::ValueOutsideAllowedRange);
  EXPECT_EQ(Call(kMisc, kRound, {RealValue(std::numeric_limits<double>::quiet_NaN())}).Error,
            NvxErr::ValueOutsideAllowedRange);
  // Halves go to the even neighbour, as in Python: 2.5 gives 2 and 3.5 gives 4.
  EXPECT_EQ(IntegerOf(u"Round(2.5)"), 2);
  EXPECT_EQ(IntegerOf(u"Round(3.5)"), 4);
}

TEST_F(MiscBuiltinTest, ArrayMembers) {
  DeclareArrayOf("A", kEasyTypeInteger, 3);
  DeclareArrayOf("S", kEasyTypeString, 3);
  EXPECT_EQ(IntegerOf(u"High(1, A)"), 3);
  // The first argument is the dimension, counted from 1. A wrong dimension and a second argument
  // that is no whole array give different errors; an indexed element counts as a plain value.
  EXPECT_EQ(Eval(u"High(0, A)").Error, NvxErr::InvalidParameterValue);
  EXPECT_EQ(Eval(u"High(11, A)").Error, NvxErr::InvalidParameterValue);
  EXPECT_EQ(Eval(u"High(1, 5)").Error, NvxErr::ArrayExpected);
  EXPECT_EQ(Eval(u"High(1, A[1])").Error, NvxErr::ArrayExpected);

  ASSERT_EQ(Eval(u"A[2] := 7").Error, 0);
  EXPECT_EQ(IntegerOf(u"InArray(7, A)"), 1);
  EXPECT_EQ(IntegerOf(u"InArray(8, A)"), 0);
  // A text cannot be in an Integer array, and this is reported as an error and not answered with
  // 0.
  EXPECT_EQ(Eval(u"InArray('x', A)").Error, NvxErr::TypeMismatch);
  // The check pass does not search: 7 is in the array at this point and the answer is still 0.
  EXPECT_EQ(Eval(u"InArray(7, A)", kCheck).Value.Integer(), 0);

  EXPECT_EQ(Eval(u"Redim(A, 5)").Error, 0);
  EXPECT_EQ(IntegerOf(u"High(1, A)"), 5);
  // A size that cannot be had gives error 127. The array stays usable afterwards, as the next
  // assignment shows.
  EXPECT_EQ(Eval(u"Redim(A, 2000000000)").Error, 127);

  // Written again after Redim, so that the 0 from InArray below can be put down to ClrArray alone.
  ASSERT_EQ(Eval(u"A[2] := 7").Error, 0);
  EXPECT_EQ(Eval(u"ClrArray(A)").Error, 0);
  EXPECT_EQ(IntegerOf(u"InArray(7, A)"), 0);

  ASSERT_EQ(Eval(u"S[0] := 'Cäsar'").Error, 0);
  ASSERT_EQ(Eval(u"S[1] := 'Anton'").Error, 0);
  ASSERT_EQ(Eval(u"S[2] := 'Berta'").Error, 0);
  // The second argument is the last index to sort, not a count: with a count of 2 'Berta' would
  // stay behind 'Cäsar'. S[3] is empty and lies outside the range, or it would move to the front.
  EXPECT_EQ(IntegerOf(u"StrSort(S, 2)"), 0);
  EXPECT_EQ(TextOf(u"S[0] + S[1] + S[2]"), "AntonBertaCäsar");
  EXPECT_EQ(IntegerOf(u"InArray('Berta', S)"), 1);
  const TResult sortNumbers = Eval(u"StrSort(A, 2)");
  EXPECT_EQ(sortNumbers.Error, NvxErr::TypeMismatch);
}

// With whole arrays the functions return 0 and leave the result in the first one, so the steps
// below depend on their order. B starts with bits 1 and 2, C with 2 and 9. BitOr gives B 1, 2 and
// 9, BitAndNot leaves 1, and BitAnd with C leaves none of them.
TEST_F(MiscBuiltinTest, BitArraysCombineInPlace) {
  DeclareArrayOf("B", kEasyTypeBit, 15);
  DeclareArrayOf("C", kEasyTypeBit, 15);
  DeclareArrayOf("N", kEasyTypeInteger, 3);
  for (const char16_t* set : {u"B[1] := 1", u"B[2] := 1", u"C[2] := 1", u"C[9] := 1"})
    ASSERT_EQ(Eval(set).Error, 0) << NvxUtf16ToUtf8(set);
  EXPECT_EQ(IntegerOf(u"BitOr(B, C)"), 0);
  EXPECT_EQ(TextOf(u"Str(B[1]) + Str(B[2]) + Str(B[9]) + Str(B[3])"), "1110");
  EXPECT_EQ(IntegerOf(u"BitAndNot(B, C)"), 0);
  EXPECT_EQ(TextOf(u"Str(B[1]) + Str(B[2]) + Str(B[9])"), "100");
  EXPECT_EQ(IntegerOf(u"BitAnd(B, C)"), 0);
  EXPECT_EQ(TextOf(u"Str(B[1])"), "0");
  // Both arrays have to be of type Bit.
  EXPECT_EQ(Eval(u"BitAnd(B, N)").Error, NvxErr::TypeMismatch);
  // An indexed element is an Integer operand.
  EXPECT_EQ(IntegerOf(u"BitOr(C[2], 4)"), 5);
}

TEST_F(MiscBuiltinTest, ValuesAndObjects) {
  EXPECT_EQ(IntegerOf(u"IsUndef(1)"), 0);
  // The argument is itself source text, which is evaluated in turn; Wert does the same and can
  // return a text.
  EXPECT_EQ(IntegerOf(u"Calc('1 + 2')"), 3);
  EXPECT_EQ(TextOf(u"Wert('\"a\" + \"b\"')"), "ab");

  const TResult unknown = Eval(u"CreateObject('KeineKlasse')");
  EXPECT_EQ(unknown.Error, NvxErr::UnknownClass);
  EXPECT_EQ(evaluator->ErrorText, u"KeineKlasse");
  // No automation provider: refused when acting, an empty object otherwise.
  EXPECT_EQ(Eval(u"CreateOleObject('Excel.Application')").Error, NvxErr::UnknownClass);
  // The check pass still gives a value of the right kind, so that the code around the call can be
  // checked against it.
  const TResult ole = Eval(u"CreateOleObject('Excel.Application')", kCheck);
  EXPECT_EQ(ole.Error, 0);
  EXPECT_EQ(ole.Value.Kind(), kEasyTypeOleObject);
  // A value that is no object: 0, an error when acting only.
  EXPECT_EQ(Eval(u"Assigned(5)").Error, NvxErr::TypeMismatch);
  const TResult checked = Eval(u"Assigned(5)", kCheck);
  EXPECT_EQ(checked.Error, 0);
  EXPECT_EQ(checked.Value.Integer(), 0);
}

TEST_F(MiscBuiltinTest, ClockSessionAndHost) {
  // Today is a date and Now a time of day without a date. Both come from the fixture's fixed
  // clock, so exact comparison is possible.
  const TResult today = Eval(u"Today");
  EXPECT_EQ(today.Value.Kind(), kEasyTypeDate);
  EXPECT_EQ(today.Value.DayNumber(), NvxDateToDayNumber(kToday));
  const TResult now = Eval(u"Now");
  EXPECT_EQ(now.Value.Kind(), kEasyTypeTime);
  EXPECT_EQ(now.Value.Ticks(), kNow);

  // FileNo and FileNr are two names for the current table's number, while MaxFile gives the
  // highest one. FindTable answers 0 for an unknown name instead of raising an error.
  EXPECT_EQ(IntegerOf(u"FileNo"), kKunden);
  EXPECT_EQ(IntegerOf(u"FileNr"), kKunden);
  EXPECT_EQ(IntegerOf(u"MaxFile"), kOrte);
  EXPECT_EQ(IntegerOf(u"FindTable('Auftraege')"), kAuftraege);
  EXPECT_EQ(IntegerOf(u"FindTable('gibtesnicht')"), 0);
  EXPECT_EQ(IntegerOf(u"NHandles"), 100);
  EXPECT_EQ(IntegerOf(u"UserNo"), 0);
  EXPECT_EQ(TextOf(u"NetId"), "");
  EXPECT_EQ(TextOf(u"PrivDir"), services->PrivateDir());
  // Without a print-out the host's neutral answers.
  EXPECT_EQ(IntegerOf(u"GotoXY(3, 4)"), 1);
  // The position stays at 0 although GotoXY was just called with 3 and 4.
  EXPECT_EQ(IntegerOf(u"WhereX"), 0);
  EXPECT_EQ(IntegerOf(u"WhereY"), 0);
  // The check pass accepts the import that the run pass refuses.
  EXPECT_EQ(Eval(u"DbfToDat('kunden.dbf', 'Kunden2')", kCheck).Error, 0);
}

TEST_F(MiscBuiltinTest, DbaseImportIsRefusedClearly) {
  const TResult refused = Eval(u"DbfToDat('kunden.dbf', 'Kunden2')");
  EXPECT_EQ(refused.Error, NvxErr::FeatureNotSupported);
  EXPECT_EQ(evaluator->ErrorText, u"dBase");
}

TEST_F(MiscBuiltinTest, HaltSetsTheSessionFlagOnlyWhenActing) {
  const TResult run = Eval(u"Halt");
  EXPECT_EQ(run.Error, 0);
  EXPECT_EQ(run.Value.Integer(), 1);
  // The flag has to be set at this point, or the clearing in the check pass below could not be
  // seen.
  EXPECT_EQ(session.Halt, 1);
  // The check pass clears it instead.
  const TResult check = Eval(u"Halt", kCheck);
  EXPECT_EQ(check.Error, 0);
  EXPECT_EQ(session.Halt, 0);
}

TEST_F(MiscBuiltinTest, ColumnsOfTheCurrentRecord) {
  // Column 2 is Name, 5 the enumeration Farbe, 6 Preis and 7 Menge. The record gets number 1,
  // which the next step relies on.
  ASSERT_EQ(AddRecord(kKunden, {{2, nvxtest::TextValue(u"Meier")}, {5, IntValue(2)}, {6, RealValue(2.5)},
                                {7, IntValue(4)}}),
            1);
  // The column functions read the current record, so one has to be selected before they are
  // called.
  ASSERT_EQ(session.DefaultAccessor(kKunden)->GoToRecord(1), 0);
  // Preis and Menge are added, Notiz skipped; the count stops at the last column.
  EXPECT_EQ(Eval(u"FSum(Preis, 3)").Value.Real(), 6.5);
  EXPECT_EQ(Eval(u"FSum(Preis, 1000)").Value.Real(), 6.5);
  // The count includes the named column itself: 1 adds Menge alone, 0 adds nothing.
  EXPECT_EQ(Eval(u"FSum(Menge, 1)").Value.Real(), 4.0);
  EXPECT_EQ(Eval(u"FSum(Name, 0)").Value.Real(), 0.0);
  // The first argument must be a column; a plain number is not taken as a column number.
  EXPECT_EQ(Eval(u"FSum(3, 2)").Error, NvxErr::ColumnNotFound);
  // An enumeration column gives its text, a number made of it does not.
  EXPECT_EQ(TextOf(u"Str(Farbe)"), "Gruen");
  EXPECT_EQ(TextOf(u"Str(Menge)"), "4");

  // Subst replaces in the RAM text, by a text or by a column's text.
  RamTextReset();
  // The RAM text belongs to the process and not to the fixture, so it is reset before and after,
  // or other tests would see this text.
  ProcessRamText().Text = u"Hallo NAME, hallo ORT!";
  // The rows run in order on the same text: 'Welt' can be found in the third row because the first
  // one put it there. With three arguments the replacement comes from a table and a column, here 1
  // and 2, which hold "Meier". The result is 0 after a replacement, 1 if the text is not found, -2
  // for an unknown table and -3 for an unknown column.
  const struct {
    const char16_t* Source;
    int64_t Result;
    const char16_t* Text;
  } substitutions[] = {
      {u"Subst('NAME', 'Welt')", 0, u"Hallo Welt, hallo ORT!"},
      {u"Subst('fehlt', 'x')", 1, u"Hallo Welt, hallo ORT!"},
      {u"Subst('Welt', 1, 2)", 0, u"Hallo Meier, hallo ORT!"},
      {u"Subst('ORT', 9, 2)", -2, u"Hallo Meier, hallo ORT!"},
      {u"Subst('ORT', 1, 99)", -3, u"Hallo Meier, hallo ORT!"},
  };
  for (const auto& c : substitutions) {
    EXPECT_EQ(IntegerOf(c.Source), c.Result) << NvxUtf16ToUtf8(c.Source);
    EXPECT_EQ(ProcessRamText().Text, c.Text) << NvxUtf16ToUtf8(c.Source);
  }
  // 'ORT' is still in the text, so the unchanged text below shows that the check pass does not
  // replace.
  EXPECT_EQ(Eval(u"Subst('ORT', 'x')", kCheck).Error, 0);
  EXPECT_EQ(ProcessRamText().Text, u"Hallo Meier, hallo ORT!");
  RamTextReset();
}

// The clipboard is process-wide: the test gives it back empty.
TEST_F(MiscBuiltinTest, TextTravelsThroughTheClipboard) {
  NvxSetClipboard(std::make_unique<TNvxProcessClipboard>());
  RamTextReset();
  ProcessRamText().Text = u"Grüße\r\nZeile 2";
  EXPECT_EQ(IntegerOf(u"Text2Clip"), 0);
  EXPECT_EQ(NvxClipboard().GetText(), u"Grüße\r\nZeile 2");
  // Emptied first, so that the text found afterwards must have come from the clipboard.
  RamTextReset();
  EXPECT_EQ(IntegerOf(u"Clip2Text"), 0);
  EXPECT_EQ(ProcessRamText().Text, u"Grüße\r\nZeile 2");
  // Outside actions nothing moves.
  NvxClipboard().SetText(u"anders");
  // The clipboard now holds a different text, so a copy made in the check pass would show in the
  // RAM text.
  EXPECT_EQ(Eval(u"Clip2Text", kCheck).Error, 0);
  EXPECT_EQ(ProcessRamText().Text, u"Grüße\r\nZeile 2");
  RamTextReset();
  NvxSetClipboard(nullptr);
}

// Python's uuid reads the text back as a version 4 GUID.
TEST_F(MiscBuiltinTest, NewGuidIsARandomGuid) {
  const std::string first = TextOf(u"NewGuid");
  const std::string second = TextOf(u"NewGuid");
  // 32 hex digits, four hyphens and the two braces.
  ASSERT_EQ(first.size(), 38u);
  EXPECT_EQ(first.front(), '{');
  EXPECT_EQ(first.back(), '}');
  EXPECT_NE(first, second);
  // The check pass gives the zero GUID, which has the same length and form as a real one.
  EXPECT_EQ(TextOf(u"NewGuid", kCheck), "{00000000-0000-0000-0000-000000000000}");
  for (const char ch : first.substr(1, 36)) EXPECT_TRUE(std::isxdigit(ch) || ch == '-') << first;
  // The text goes to Python as an argument, and the single quotes keep the shell from touching the
  // braces. uuid.UUID accepts the braces.
  const std::string command = "python3 -c \"import uuid, sys; g = uuid.UUID(sys.argv[1]); "
                              "print(g.version, g.variant == uuid.RFC_4122)\" '" + first + "' 2>/dev/null";
  // The deleter is pclose, so the pipe is closed on each way out of the test, including the skip
  // below.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  ASSERT_NE(pipe, nullptr);
  char answer[64] = {};
  // popen starts a shell and so succeeds even without Python. A missing interpreter shows as empty
  // output, and the test is then skipped and not failed.
  if (std::fgets(answer, sizeof answer, pipe.get()) == nullptr) GTEST_SKIP() << "python3 is not available";
  // fgets keeps the line end, so it is part of the expected answer.
  EXPECT_STREQ(answer, "4 True\n");
}

} // namespace
