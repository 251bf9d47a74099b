#pragma once
// The built-in functions' tests: the evaluator of the compilers' small
// database with a fixed clock and a seeded random generator, code of one
// built-in call written byte by byte (for the tables of reference values),
// and the reference files made at build time.

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "language/lexicon/Nvx02CodeBytes.h"
#include "language/evaluator/NvxBuiltinServices.h"
#include "tests/language/SolverTestSupport.h"

namespace nvxtest {

class BuiltinTest : public EvaluatorTest {
protected:
  // 15 March 2024, 10:30.
  static constexpr int32_t kToday = (2024 << 9) | (3 << 5) | 15;
  static constexpr int64_t kNow = 10 * 36'000'000'000LL + 30 * 600'000'000LL;

  void SetUp() override {
    MakeTables();
    evaluator->SetClock(&clock);
    evaluator->RandomNumbers().Seed(20241215);
  }

  // Code of a call: the group byte, the function number, "(" the arguments
  // joined by "," and ")".
  static std::string CallCode(uint8_t Group, uint8_t Number, std::initializer_list<TNvxVariant> Arguments) {
    std::string code{char(Group), char(Number)};
    char separator = char(NvxCode::Open);
    for (const TNvxVariant& argument : Arguments) {
      code.push_back(separator);
      separator = char(NvxCode::And);
      EXPECT_EQ(EmitConstant(code, argument), 0);
    }
    code.push_back(char(NvxCode::Close));
    return code;
  }
  TResult Call(uint8_t Group, uint8_t Number, std::initializer_list<TNvxVariant> Arguments,
               uint8_t Mode = TNvxCoreSolver::kModeRun) {
    return Run(CallCode(Group, Number, Arguments), Mode);
  }

  static std::string Utf8(const TNvxVariant& Value) { return NvxUtf16ToUtf8(Value.Text()); }

  TNvxFixedClock clock{kToday, kNow};
};

inline TNvxVariant DateValue(int32_t DayNumber) {
  TNvxVariant value;
  value.SetDate(DayNumber);
  return value;
}
inline TNvxVariant StampValue(int32_t PackedDate, int32_t Ms) {
  TNvxVariant value;
  value.SetTimeStamp({PackedDate, Ms});
  return value;
}
inline TNvxVariant TimeValue(int64_t Ticks) {
  TNvxVariant value;
  value.SetTime(Ticks);
  return value;
}

// The lines of a reference file whose first word is Kind, split at blanks.
inline std::vector<std::vector<std::string>> OracleLines(const char* Path, std::string_view Kind) {
  std::vector<std::vector<std::string>> lines;
  std::ifstream in(Path);
  EXPECT_TRUE(in.good()) << Path;
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::vector<std::string> fields;
    for (std::string word; words >> word;) fields.push_back(word);
    if (!fields.empty() && fields[0] == Kind) lines.push_back(std::move(fields));
  }
  return lines;
}

} // namespace nvxtest
