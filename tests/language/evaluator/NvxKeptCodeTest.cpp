// A code kept by its caller for many calls (ExecuteKept) gives what the same
// code given anew gives (ExecuteGuarded): value, level, error and error
// text, record by record, and again after its bytes changed in place.

#include <string>

#include "foundation/NvxErrors.h"
#include "language/evaluator/NvxKeptCode.h"
#include "tests/language/SolverTestSupport.h"

namespace {

using nvxtest::kRun;

class KeptCodeTest : public nvxtest::EvaluatorTest {
protected:
  void SetUp() override {
    MakeTables();
    AddRecord(kKunden, {{2, nvxtest::Text("Meier")}, {6, nvxtest::Real(12.5)}, {7, nvxtest::Int(3)}});
    AddRecord(kKunden, {{2, nvxtest::Text("Huber")}, {6, nvxtest::Real(2.25)}, {7, nvxtest::Int(0)}});
  }

  struct TOutcome {
    int16_t Error = 0;
    int16_t Level = 0;
    std::string Value;
    std::string ErrorText;
    bool operator==(const TOutcome&) const = default;
  };
  static std::string Show(const TNvxVariant& Value) {
    if (Value.Kind() == kEasyTypeString) return NvxUtf16ToUtf8(Value.Text());
    return std::to_string(Value.Kind()) + ":" + Value.ToString();
  }
  TOutcome Outcome(int16_t Error, int16_t Level, const TNvxVariant& Value) const {
    return {Error, Level, Show(Value), Error != 0 ? NvxUtf16ToUtf8(evaluator->ErrorText) : std::string()};
  }
  TOutcome Anew(const std::string& Code) {
    evaluator->ErrorText.clear();
    TNvxVariant value;
    int16_t level = 0;
    const int16_t error = evaluator->ExecuteGuarded(Code, kRun, level, value);
    return Outcome(error, level, value);
  }
  TOutcome Kept(TNvxKeptCode& Code) {
    evaluator->ErrorText.clear();
    TNvxVariant value;
    int16_t level = 0;
    const int16_t error = evaluator->ExecuteKept(Code, kRun, level, value);
    return Outcome(error, level, value);
  }
};

TEST_F(KeptCodeTest, AKeptCodeGivesWhatTheCodeGivenAnewGivesOnEveryRecord) {
  // Covered by the decoded form and not, errors of the run and of the code's shape.
  for (const char16_t* source : {u"Menge * 100000 + Menge", u"Preis / Menge", u"Name + ', ' + Vorname",
                                 u"Upper(Name)", u"2 + 3 4", u"Menge div 0"}) {
    SCOPED_TRACE(NvxUtf16ToUtf8(source));
    const std::string code = Compiled(source);
    TNvxKeptCode kept(code);
    for (int32_t at = session.Accessor(kKunden).First(); at == 0; at = session.Accessor(kKunden).Next()) {
      // Twice per record: the second call runs the form the first one kept.
      for (int round = 0; round < 2; ++round) EXPECT_EQ(Kept(kept), Anew(code));
    }
  }
}

TEST_F(KeptCodeTest, AKeptCodeRunFromAPositionEndsWhereTheCodeGivenAnewEnds) {
  // Two expressions in one code, as a statistic's key holds its argument and Pick's condition.
  const std::string first = Compiled(u"Menge * 2");
  const std::string code = first + Compiled(u"Preis + 1");
  TNvxKeptCode kept(code);
  for (int32_t at = session.Accessor(kKunden).First(); at == 0; at = session.Accessor(kKunden).Next()) {
    for (const int32_t start : {1, static_cast<int32_t>(first.size()) + 1}) {
      std::string copy = code;
      TNvxVariant anew, fromKept;
      uint16_t anewLevel = 0, keptLevel = 0;
      int32_t anewPosition = start, keptPosition = start;
      const int16_t anewError = evaluator->Execute(0, copy, anewLevel, anew, kRun, anewPosition);
      for (int round = 0; round < 2; ++round) {
        keptPosition = start;
        EXPECT_EQ(evaluator->ExecuteKept(kept, 0, keptLevel, fromKept, kRun, keptPosition), anewError);
        EXPECT_EQ(keptPosition, anewPosition);
        EXPECT_EQ(keptLevel, anewLevel);
        EXPECT_EQ(Show(fromKept), Show(anew));
      }
    }
  }
}

TEST_F(KeptCodeTest, BytesChangedInPlaceAreTranslatedAgain) {
  ASSERT_EQ(session.Accessor(kKunden).First(), 0);
  const std::string first = Compiled(u"Menge + 1");
  const std::string second = Compiled(u"Menge + 2");
  ASSERT_EQ(first.size(), second.size());
  TNvxKeptCode kept(first);
  EXPECT_EQ(Kept(kept), Anew(first));
  kept.Code() = second;
  EXPECT_EQ(Kept(kept), Anew(second));
  EXPECT_EQ(Kept(kept).Value, std::to_string(kEasyTypeInteger) + ":5");
}

} // namespace
