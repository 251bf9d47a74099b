// The numeric built-ins (group 202) against Python's math on a table of
// inputs, domain errors by pass, characters from codes, digit words, random
// numbers, the current directory and the command line; and the language's
// two roundings against Python: ";n" rounds the 15-digit decimal text half
// up (decimal's ROUND_HALF_UP), a Real made Integer rounds halves to even
// (round()).

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include "foundation/NvxErrors.h"
#include "platform/Environment.h"
#include "platform/ProgramPath.h"
#include "tests/language/BuiltinTestSupport.h"

namespace {

using nvxtest::IntValue;
using nvxtest::RealValue;

// Most tests hand one built-in its arguments through Call with a group, a number and a pass, and
// compare the Error and the Value of the TResult; the rounding tests evaluate source text through
// Eval instead. The tests that read oracle lines are built only where NVX_BUILTIN_ORACLE is
// defined, while the others carry their expected values in tables. The fixture's evaluator owns
// the random numbers, so seeding it fixes what later calls draw.
constexpr uint8_t kNumbers = NvxCode::GroupNumeric;
using nvxtest::kCheck;
// These numbers have a meaning only together with kNumbers. Those that also occur in the oracle's
// name table, such as Int = 3 and Ceil = 28, must agree with it.
enum : uint8_t { kInt = 3, kRandom = 4, kLog = 7, kExp = 8, kSqrt = 9, kChr = 10, kDigitStr = 11, kGetDir = 17,
                 kDelMemo = 24, kParamStr = 25, kCeil = 28 };

class NumberBuiltinTest : public nvxtest::BuiltinTest {};

#ifdef NVX_BUILTIN_ORACLE
// Field 1 of an oracle line names the function, field 2 is the argument, and field 3 is the result
// or ERR.
TEST_F(NumberBuiltinTest, MathFunctionsEqualPythonsMath) {
  const std::map<std::string, uint8_t> numbers = {{"Abs", 1}, {"Frac", 2}, {"Int", 3}, {"Sin", 5},
                                                  {"Cos", 6}, {"Log", 7}, {"Exp", 8}, {"Sqrt", 9},
                                                  {"Arctan", 27}, {"Ceil", 28}, {"Floor", 29}};
  const auto lines = nvxtest::OracleLines(NVX_BUILTIN_ORACLE, "M");
  // Without a lower bound, an oracle that printed little or nothing would let the loop pass with
  // nothing compared.
  ASSERT_GT(lines.size(), 200u);
  for (const auto& line : lines) {
    // A name absent from the table makes at() throw, so a function known only to the oracle fails
    // the test instead of being skipped.
    const uint8_t number = numbers.at(line[1]);
    const double x = std::strtod(line[2].c_str(), nullptr);
    SCOPED_TRACE(line[1] + "(" + line[2] + ")");
    const TResult result = Call(kNumbers, number, {RealValue(x)});
    if (line[3] == "ERR") {
      EXPECT_EQ(result.Error, NvxErr::ValueOutsideAllowedRange);
      // After a domain error the Real functions still deliver Real 0. For Int only the error is
      // compared.
      if (number != kInt) {
        EXPECT_EQ(result.Value.Real(), 0.0);
      }
      continue;
    }
    ASSERT_EQ(result.Error, 0);
    if (number == kInt) {
      EXPECT_EQ(result.Value.Kind(), kEasyTypeInteger);
      // Compared as 64-bit integers, because a double cannot tell neighbouring whole numbers apart
      // above 2^53.
      EXPECT_EQ(result.Value.Integer(), std::stoll(line[3]));
    } else {
      EXPECT_EQ(result.Value.Kind(), kEasyTypeReal);
      EXPECT_EQ(result.Value.Real(), std::strtod(line[3].c_str(), nullptr)); // bit for bit
    }
  }
}

TEST_F(NumberBuiltinTest, SemicolonRoundingIsHalfUpOnTheDecimalText) {
  const auto lines = nvxtest::OracleLines(NVX_BUILTIN_ORACLE, "R");
  ASSERT_FALSE(lines.empty());
  for (const auto& line : lines) {
    // With 2.675 and 2 the source is "2.675;2". The nearest double lies just below 2.675, so
    // rounding the binary value would give 2.67, while the decimal text rounds half up to 2.68.
    const std::u16string source = NvxUtf8ToUtf16(line[1] + ";" + line[2]);
    const TResult result = Eval(source);
    ASSERT_EQ(result.Error, 0) << line[1];
    EXPECT_EQ(static_cast<double>(result.Value.ToFloat()), std::strtod(line[3].c_str(), nullptr))
        << line[1] << ";" << line[2];
  }
}

TEST_F(NumberBuiltinTest, RealsMadeIntegerRoundHalvesToEven) {
  const auto lines = nvxtest::OracleLines(NVX_BUILTIN_ORACLE, "E");
  ASSERT_FALSE(lines.empty());
  for (const auto& line : lines) {
    // Halves go to the even neighbour, so 2.5 becomes 2 and 3.5 becomes 4.
    const TResult result = Eval(NvxUtf8ToUtf16(line[1] + " as Integer"));
    ASSERT_EQ(result.Error, 0) << line[1];
    EXPECT_EQ(result.Value.Integer(), std::stoll(line[2])) << line[1];
  }
}
#endif

// Log and Sqrt outside their domain fail in the run pass only, whereas an overflowing Exp and an
// Int out of range fail in both. The Int limits are not symmetric: 2^63 is one too large for an
// Integer, but -2^63 is exactly the smallest one. NaN needs its own row because every ordered
// comparison with it is false, so a plain range test would not catch it.
TEST_F(NumberBuiltinTest, DomainErrorsByPass) {
  const struct {
    uint8_t Number;
    double X;
    int16_t RunError, CheckError;
  } cases[] = {
      {kLog, 0.0, NvxErr::ValueOutsideAllowedRange, 0},
      {kLog, -1.0, NvxErr::ValueOutsideAllowedRange, 0},
      {kSqrt, -4.0, NvxErr::ValueOutsideAllowedRange, 0},
      {kExp, 1000.0, NvxErr::ValueOutsideAllowedRange, NvxErr::ValueOutsideAllowedRange},
      {kInt, 1e30, NvxErr::ValueOutsideAllowedRange, NvxErr::ValueOutsideAllowedRange},
      {kInt, 9223372036854775808.0, NvxErr::ValueOutsideAllowedRange, NvxErr::ValueOutsideAllowedRange},
      {kInt, -9223372036854775808.0, 0, 0},
      {kInt, NAN, NvxErr::ValueOutsideAllowedRange, NvxErr::ValueOutsideAllowedRange},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Call(kNumbers, c.Number, {RealValue(c.X)}).Error, c.RunError) << int(c.Number) << " " << c.X;
    EXPECT_EQ(Call(kNumbers, c.Number, {RealValue(c.X)}, kCheck).Error, c.CheckError) << int(c.Number) << " " << c.X;
  }
  // Int cuts toward zero, so -2.7 gives -2, where rounding down would give -3.
  EXPECT_EQ(Call(kNumbers, kInt, {RealValue(-2.7)}).Value.Integer(), -2);
  EXPECT_EQ(Call(kNumbers, kInt, {RealValue(2.7)}).Value.Integer(), 2);
  // Ceil yields a whole number but keeps the kind Real, unlike Int.
  const TResult ceil = Call(kNumbers, kCeil, {RealValue(-1.5)});
  EXPECT_EQ(ceil.Value.Kind(), kEasyTypeReal);
  EXPECT_EQ(ceil.Value.Real(), -1.0);
  // An Integer argument is read as a Real.
  EXPECT_EQ(Call(kNumbers, kSqrt, {IntValue(16)}).Value.Real(), 4.0);
}

TEST_F(NumberBuiltinTest, CharactersAndDigitWords) {
  // The code is reduced modulo 65535, not 65536, so 65535 gives character 0 and 65536 gives 1. A
  // negative remainder is raised by 65535: -1 becomes 65534, and INT64_MIN leaves -32768 and
  // becomes 32767. A remainder of 0 stays 0.
  const struct {
    int64_t Code;
    char16_t Expected;
  } characters[] = {{65, u'A'}, {65535, 0}, {65536, 1}, {0, 0}, {-1, char16_t(65534)}, {-65535, 0},
                    {INT64_MIN, char16_t((INT64_MIN % 65535) + 65535)}};
  for (const auto& c : characters) {
    const TResult result = Call(kNumbers, kChr, {IntValue(c.Code)});
    ASSERT_EQ(result.Error, 0);
    // Code 0 gives a text of one NUL character, not an empty text.
    EXPECT_EQ(result.Value.Text(), std::u16string(1, c.Expected)) << c.Code;
  }
  // The sign is dropped, so -305 reads as 305. INT64_MAX is spelled as 2147483647, the largest
  // 32-bit value; keeping its low 32 bits would have left -1.
  const struct {
    int64_t Number;
    std::u16string Expected;
  } words[] = {{-305, u"drei*null*fünf"}, {0, u"null"}, {19, u"eins*neun"},
               {INT64_MAX, u"zwei*eins*vier*sieben*vier*acht*drei*sechs*vier*sieben"}};
  for (const auto& w : words) EXPECT_EQ(Call(kNumbers, kDigitStr, {IntValue(w.Number)}).Value.Text(), w.Expected);
  EXPECT_EQ(Call(kNumbers, kDelMemo, {IntValue(0)}).Value.Integer(), 1);
}

TEST_F(NumberBuiltinTest, RandomNumbersAreSeededDeferredAndNeverDivideByZero) {
  // The bound is exclusive: draw(6) lies in 0 to 5, and draw(1) can only be 0. A bound of 0 or
  // less gives 0 without an error.
  const auto draw = [&](int64_t High) {
    const TResult result = Call(kNumbers, kRandom, {IntValue(High)});
    EXPECT_EQ(result.Error, 0);
    EXPECT_EQ(result.Value.Kind(), kEasyTypeInteger);
    return result.Value.Integer();
  };
  for (int i = 0; i < 50; ++i) {
    EXPECT_EQ(draw(1), 0);
    const int64_t value = draw(6);
    EXPECT_GE(value, 0);
    EXPECT_LT(value, 6);
  }
  EXPECT_EQ(draw(0), 0);
  EXPECT_EQ(draw(-7), 0);

  std::vector<int64_t> first, second;
  // Both runs start from the same seed and must yield the same ten numbers. The wide bound makes
  // an accidental match of two unrelated sequences very unlikely.
  evaluator->RandomNumbers().Seed(7);
  for (int i = 0; i < 10; ++i) first.push_back(draw(1'000'000));
  evaluator->RandomNumbers().Seed(7);
  for (int i = 0; i < 10; ++i) second.push_back(draw(1'000'000));
  EXPECT_EQ(first, second);

  const TResult check = Call(kNumbers, kRandom, {IntValue(10)}, kCheck);
  EXPECT_EQ(check.Error, -1); // deferred to the run pass
}

TEST_F(NumberBuiltinTest, CurrentDirectoryAndCommandLine) {
  const auto text = [&](uint8_t Number, int64_t N, uint8_t Mode = TNvxCoreSolver::kModeRun) {
    const TResult result = Call(kNumbers, Number, {IntValue(N)}, Mode);
    EXPECT_EQ(result.Error, 0);
    return Utf8(result.Value);
  };
  EXPECT_EQ(text(kGetDir, 0), platform::CurrentDirectory());
  EXPECT_EQ(text(kGetDir, 0, kCheck), "");
  EXPECT_EQ(text(kGetDir, 3), ""); // no drive letters here

  // GoogleTest keeps this copy from before it strips its own flags, so it matches the full command
  // line of the process. Entry 0 is compared with ProgramFile instead, since argv[0] need not be a
  // full path.
  const std::vector<std::string> argv = testing::internal::GetArgvs();
  EXPECT_EQ(text(kParamStr, 0), platform::ProgramFile());
  for (size_t i = 1; i < argv.size(); ++i) EXPECT_EQ(text(kParamStr, int64_t(i)), argv[i]);
  // The first index past the end and a negative index both give an empty text without an error.
  EXPECT_EQ(text(kParamStr, int64_t(argv.size())), "");
  EXPECT_EQ(text(kParamStr, -1), "");
}

} // namespace
