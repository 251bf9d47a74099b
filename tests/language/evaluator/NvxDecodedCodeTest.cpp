// The decoded form of codes against the reference walker: a corpus of
// generated expressions (built-in calls among them) and small programs (fixed seed) runs once through
// each, from the same variables, and both give the same value, error number,
// error position, error text, dependency level and variables afterwards.
// Which codes the translator covers is checked too, so that the corpus does
// exercise the decoded form.

#include <random>
#include <span>
#include <string>
#include <vector>

#include "foundation/NvxErrors.h"
#include "language/evaluator/NvxDecodedCode.h"
#include "language/evaluator/NvxDecodedCondition.h"
#include "language/external/NvxExtCalls.h"
#include "language/lexicon/Nvx02Code.h"
#include "language/lexicon/Nvx02CodeBytes.h"
#include "tests/language/DecodedRunSupport.h"
#include "tests/language/LanguageTestSupport.h"
#include "tests/language/SolverTestSupport.h"

namespace {

class DecodedCodeTest : public nvxtest::EvaluatorTest {
protected:
  void SetUp() override {
    MakeTables();
    // One record, Menge left null, linked to the one place.
    AddRecord(kOrte, {{2, nvxtest::Text("Berlin")}, {3, nvxtest::Text("10115")}});
    AddRecord(kKunden, {{2, nvxtest::Text("Meier")}, {4, nvxtest::Int(1)}, {6, nvxtest::Real(12.5)}});
    ASSERT_EQ(session.Accessor(kKunden).First(), 0);
    for (const auto& [name, kind] : kVariables) numbers_.push_back(static_cast<uint16_t>(Declare(name, kind)));
    evaluator->SetClock(&clock_); // Today and Now alike both ways
    ASSERT_GT(store->DeclareConstant("k", nvxtest::Int(1)), 0);
  }

  static constexpr std::pair<const char*, uint16_t> kVariables[] = {
      {"i", kEasyTypeInteger}, {"j", kEasyTypeInteger}, {"m", kEasyTypeInteger}, {"r", kEasyTypeReal},
      {"t", kEasyTypeString},  {"d", kEasyTypeDate},    {"h", kEasyTypeTime},    {"z", kEasyTypeDateTime},
  };

  // Every variable back to its kind and starting value.
  void ResetVariables() {
    TNvxVariant v;
    for (size_t k = 0; k < numbers_.size(); ++k) {
      store->GetVariable(numbers_[k])->SetType(kVariables[k].second);
      switch (k) {
        case 0: v.SetInteger(7); break;
        case 1: v.SetInteger(-3); break;
        case 2: v.SetInteger(INT64_MAX); break;
        case 3: v.SetReal(2.5); break;
        case 4: v.SetString(u"ab"); break;
        case 5: v.SetDate(738000); break;
        case 6: v.SetTime(int64_t{36'000'000'000}); break;
        default: v.SetTimeStamp(NvxTimeStampFromDayTicks(738000, 0)); break;
      }
      store->SetValue(numbers_[k], v);
    }
  }

  struct TOutcome {
    int16_t Error = 0;
    int32_t Position = 0;
    uint16_t Level = 0;
    std::string Value;
    std::u16string ErrorText;
    std::string Variables;
    bool operator==(const TOutcome&) const = default;
  };
  static std::string Show(const TNvxVariant& Value) { return nvxtest::ShowValue(Value); }
  // The place's record back to its starting values (link paths assigned write it).
  void ResetPlace() {
    nvxtest::TableAccessor& places = session.Accessor(kOrte);
    places.PushState();
    ASSERT_GE(places.GoToRecord(1), 0);
    ASSERT_GE(places.Edit(), 0);
    ASSERT_GE(places.SetColumnValue(2, nvxtest::Text("Berlin")), 0);
    ASSERT_GE(places.SetColumnValue(3, nvxtest::Text("10115")), 0);
    ASSERT_GE(places.Post(), 0);
    places.PopState();
  }
  TOutcome RunThrough(const std::string& Code, bool Decoded) {
    ResetVariables();
    ResetPlace();
    FillArrays();
    evaluator->RandomNumbers().Seed(39); // each way draws the same numbers
    evaluator->ErrorText.clear();
    const nvxtest::DecodedRun run = nvxtest::RunOneWay(*evaluator, Code, Decoded);
    TOutcome outcome;
    outcome.Error = run.Error;
    outcome.Position = run.Position;
    outcome.Level = run.Level;
    outcome.Value = Show(run.Value);
    if (outcome.Error != 0) outcome.ErrorText = evaluator->ErrorText;
    for (const uint16_t number : numbers_) {
      TNvxVariant v;
      int16_t level = 0;
      store->GetValue(number, TNvxCoreSolver::kModeRun, level, v);
      outcome.Variables += Show(v) + ";";
    }
    outcome.Variables += ArrayContents();
    TNvxVariant place;
    (void)session.Accessor(kOrte).GetFieldValue(TNvxCoreSolver::kModeRun, 2, place);
    outcome.Variables += Show(place);
    return outcome;
  }

  // Runs the code through the walker alone and with the decoded form, expects
  // the same outcome and gives the walker's.
  TOutcome ExpectBothWaysAlike(const std::string& Code) {
    const TOutcome reference = RunThrough(Code, false);
    const TOutcome fast = RunThrough(Code, true);
    EXPECT_EQ(fast.Error, reference.Error);
    EXPECT_EQ(fast.Position, reference.Position);
    EXPECT_EQ(fast.Level, reference.Level);
    EXPECT_EQ(fast.Value, reference.Value);
    EXPECT_EQ(NvxUtf16ToUtf8(fast.ErrorText), NvxUtf16ToUtf8(reference.ErrorText));
    EXPECT_EQ(fast.Variables, reference.Variables);
    return reference;
  }

  struct TConditionOutcome {
    bool Decoded = false; // the condition, with its skip markers, has a decoded form
    bool Failed = false;  // the walker reported an error
  };
  // Decides the compiled condition twice (as a filter does record by record:
  // the first run inserts the skip markers) by the walker alone and with the
  // decoded form; expects the same flag, error, error text and level pair.
  TConditionOutcome ExpectConditionBothWaysAlike(const std::string& Compiled) {
    struct {
      bool Flag = false;
      int16_t Error = 0;
      uint16_t Levels = 0;
      std::string ErrorText;
    } outcomes[2][2];
    std::string marked;
    for (const bool decodedForm : {false, true}) {
      evaluator->SetPreDecoded(decodedForm);
      std::string code = Compiled;
      for (auto& outcome : outcomes[decodedForm]) {
        evaluator->ErrorText.clear();
        outcome.Flag = Holds(code, TNvxCoreSolver::kModeRun, &outcome.Error, &outcome.Levels);
        if (outcome.Error != 0) outcome.ErrorText = NvxUtf16ToUtf8(evaluator->ErrorText);
      }
      marked = code;
    }
    evaluator->SetPreDecoded(true);
    for (int run = 0; run < 2; ++run) {
      EXPECT_EQ(outcomes[1][run].Flag, outcomes[0][run].Flag) << "run " << run;
      EXPECT_EQ(outcomes[1][run].Error, outcomes[0][run].Error) << "run " << run;
      EXPECT_EQ(outcomes[1][run].Levels, outcomes[0][run].Levels) << "run " << run;
      EXPECT_EQ(outcomes[1][run].ErrorText, outcomes[0][run].ErrorText) << "run " << run;
    }
    return {TNvxDecodedCondition::Translate(marked, 1) != nullptr, outcomes[0][1].Error > 0};
  }

  struct TCodeTally {
    int32_t Compared = 0, Decoded = 0, Failed = 0;
  };
  // Compiles Count codes made by Make and runs each one that compiles both
  // ways alike.
  template <typename MakeSource>
  TCodeTally CompareCodesBothWays(int Count, MakeSource&& Make) {
    TCodeTally tally;
    for (int n = 0; n < Count; ++n) {
      const std::u16string source = Make();
      std::string code;
      if (FreeForm(source, code) != 0) continue; // refused by the compiler's check pass
      SCOPED_TRACE(NvxUtf16ToUtf8(source));
      if (ExpectBothWaysAlike(code).Error > 0) ++tally.Failed;
      ++tally.Compared;
      if (TNvxDecodedCode::Translate(code, 1) != nullptr) ++tally.Decoded;
    }
    return tally;
  }

  struct TConditionTally {
    int32_t Compared = 0, Decoded = 0, Failed = 0;
  };
  // Compiles Count conditions made by MakeSource (n) and decides each one
  // that compiles both ways alike.
  template <typename MakeSource>
  TConditionTally CompareConditionsBothWays(int Count, MakeSource&& Make) {
    TConditionTally tally;
    for (int n = 0; n < Count; ++n) {
      const std::u16string source = Make(n);
      std::string compiled;
      if (FreeForm(source, compiled) != 0) continue;
      SCOPED_TRACE(NvxUtf16ToUtf8(source));
      const TConditionOutcome outcome = ExpectConditionBothWaysAlike(compiled);
      ++tally.Compared;
      tally.Decoded += outcome.Decoded ? 1 : 0;
      tally.Failed += outcome.Failed ? 1 : 0;
    }
    return tally;
  }

  // Expressions over every value kind, signs, brackets and the arithmetic
  // operators; programs of assignments, text appends and NLoops.
  class TGenerator {
  public:
    explicit TGenerator(uint32_t Seed) : random_(Seed) {}

    std::u16string Expression(int Depth) {
      static const char16_t* leaves[] = {u"0",    u"1",     u"7",  u"3037000500", u"9223372036854775807",
                                         u"2.5",  u"0.0",   u"1e300", u"'x'",     u"''",
                                         u"NULL", u"i",     u"j",  u"m",          u"r",
                                         u"t",    u"d",     u"h",  u"z",          u"k",
                                         u"Name", u"Preis", u"Menge", u"Kunden.Ort.Plz"};
      static const char16_t* operators[] = {u" + ", u" - ", u" * ", u" / ", u" div ", u" mod "};
      if (Depth <= 0 || Pick(3) == 0) return leaves[Pick(std::size(leaves))];
      switch (Pick(6)) {
        case 0: return u"(" + Expression(Depth - 1) + u")";
        case 1: return u"-" + Expression(Depth - 1);
        case 2: return Call(Depth - 1);
        default: return Expression(Depth - 1) + operators[Pick(std::size(operators))] + Expression(Depth - 1);
      }
    }
    // Built-ins of one and two texts, pure ones and others, with arguments
    // of every kind (which the walker converts or refuses).
    std::u16string Call(int Depth) {
      static const char16_t* oneText[] = {u"Length", u"Upper", u"Lower", u"Asc", u"Soundex", u"LTrim", u"RealVal"};
      static const char16_t* twoTexts[] = {u"Pos", u"Scan", u"SubPath", u"LTrim", u"RTrim"};
      if (Pick(2) == 0) return std::u16string(oneText[Pick(std::size(oneText))]) + u"(" + Argument(Depth) + u")";
      return std::u16string(twoTexts[Pick(std::size(twoTexts))]) + u"(" + Argument(Depth) + u", " +
             Argument(Depth) + u")";
    }
    std::u16string Argument(int Depth) {
      static const char16_t* texts[] = {u"t", u"'x'", u"''", u"'  ab  '", u"'Meier'", u"Name", u"t + 'b'"};
      return Pick(4) == 0 ? Expression(Depth) : std::u16string(texts[Pick(std::size(texts))]);
    }
    std::u16string Statement(int Depth) {
      static const char16_t* targets[] = {u"i", u"j", u"r", u"t", u"d", u"k", u"m"};
      switch (Pick(4)) {
        case 0: return Expression(Depth);
        case 1: return std::u16string(targets[Pick(std::size(targets))]) + u" := " + Expression(Depth);
        case 2: return u"t := t + " + Expression(Depth);
        default: return u"j := j + " + Expression(Depth);
      }
    }
    // Or-lists of and-lists of comparisons (every operator but "in"), "not",
    // brackets and a value standing alone, over the expressions above.
    std::u16string Condition(int Depth) {
      static const char16_t* comparisons[] = {u" < ", u" <= ", u" = ", u" <> ", u" >= ", u" > ",
                                              u" contains ", u" like ", u" similar "};
      switch (Depth <= 0 ? 3 + Pick(2) : Pick(5)) {
        case 0: return u"not " + Condition(Depth - 1);
        case 1: return u"(" + Condition(Depth - 1) + (Pick(2) == 0 ? u" and " : u" or ") + Condition(Depth - 1) + u")";
        case 2: return Condition(Depth - 1) + (Pick(2) == 0 ? u" and " : u" or ") + Condition(Depth - 1);
        case 3:
          if (Pick(6) == 0) return Expression(1) + u" from " + Expression(1) + u" upto " + Expression(1);
          if (Pick(8) == 0) return Expression(1);
          [[fallthrough]];
        default: return Expression(1) + comparisons[Pick(std::size(comparisons))] + Expression(1);
      }
    }
    // Substrings of texts (and of values that are none) with starts and
    // counts of every kind, inside expressions, assignments and loops.
    std::u16string Substring() {
      static const char16_t* texts[] = {u"t", u"Name", u"'Meier'", u"(t + 'xyz')", u"Upper(t)", u"i", u"r", u"NULL"};
      static const char16_t* indexes[] = {u"1",  u"2",   u"0",   u"-1",  u"i - 5", u"j",  u"m",  u"2.5",
                                          u"'2'", u"NULL", u"1 div 0", u"m + 1", u"Length(t)", u"r", u"9223372036854775807"};
      std::u16string sub = std::u16string(texts[Pick(std::size(texts))]) + u"[" + indexes[Pick(std::size(indexes))];
      if (Pick(2) == 0) sub += std::u16string(u", ") + indexes[Pick(std::size(indexes))];
      sub += u"]";
      switch (Pick(5)) {
        case 0: return u"t := " + sub;
        case 1: return u"t := t + " + sub;
        case 2: return sub + u" + " + Expression(1);
        case 3: return u"NLoop(i, 3, t := t + " + sub + u")";
        default: return sub;
      }
    }
    // Elements read from the arrays of DeclareArrays, with indexes of every
    // kind and out of bounds, inside expressions, assignments and loops.
    std::u16string Element() {
      static const char16_t* indexes[] = {u"0", u"1", u"4", u"5", u"-1", u"i - 5", u"j + 3", u"m", u"2.5",
                                          u"'1'", u"NULL", u"1 div 0", u"Length(t)", u"ai[1] - 10"};
      const auto index = [&] { return std::u16string(indexes[Pick(std::size(indexes))]); };
      std::u16string element;
      switch (Pick(4)) {
        case 0: element = u"ai[" + index() + u"]"; break;
        case 1: element = u"as[" + index() + u", " + index() + u"]"; break;
        case 2: element = u"a3[" + index() + u", " + index() + u", " + index() + u"]"; break;
        default: element = u"ar[" + index() + u"]"; break;
      }
      // Assigned: values of every kind, some the element refuses.
      static const char16_t* values[] = {u"7", u"i * 3", u"'neu'", u"t + 'z'", u"2.5", u"1 div 0", u"NULL",
                                         u"m + 1", u"Length(t)", u"d"};
      const auto value = [&] { return std::u16string(values[Pick(std::size(values))]); };
      switch (Pick(8)) {
        case 5: return element + u" := " + value();
        case 6: return u"NLoop(i, 3, " + element + u" := " + value() + u")";
        case 7: return u"NLoop(i, 2, j := j + 1, " + element + u" := j * 10)";
        default: break;
      }
      switch (Pick(5)) {
        case 0: return u"j := " + element;
        case 1: return u"t := t + " + element;
        case 2: return element + u" * 2";
        case 3: return u"NLoop(i, 3, j := j + " + element + u")";
        default: return element;
      }
    }
    // Choice with selectors of every kind and in and out of range, its
    // choices the expressions above.
    std::u16string Choice() {
      static const char16_t* selectors[] = {u"1", u"2", u"3", u"0", u"9", u"-1", u"i - 6", u"j", u"m",
                                            u"2.5", u"'1'", u"NULL", u"1 div 0", u"Length(t)"};
      // The choices of one kind each (the compiler's check refuses others).
      static const std::vector<std::u16string> families[] = {
          {u"i", u"j", u"m", u"7", u"i * 2", u"1 div 0", u"m + 1", u"Length(t)", u"Menge"},
          {u"'a'", u"t", u"Name", u"t + 'b'", u"Upper(t)", u"''", u"t[2]"},
          {u"r", u"2.5", u"Preis", u"r / 0", u"r * 1e300 * 1e300", u"NULL"}};
      const std::vector<std::u16string>& family = families[Pick(std::size(families))];
      std::u16string choice = u"Choice(" + std::u16string(selectors[Pick(std::size(selectors))]);
      for (size_t n = 2 + Pick(3); n > 0; --n) choice += u", " + family[Pick(family.size())];
      choice += u")";
      switch (Pick(4)) {
        case 0: return u"t := t + " + choice;
        case 1: return choice + u" * 2";
        case 2: return u"NLoop(i, 3, j := j + " + choice + u")";
        default: return choice;
      }
    }
    // Built-ins of dates, numbers and texts bound to their group, actions
    // among them (a text evaluated, a random number, the environment), with
    // arguments of every kind and left out; often followed by an error, so
    // that a statement is handed back after the call acted.
    std::u16string GroupCall() {
      static const char16_t* calls[] = {
          u"Year(d)",         u"Month(z)",          u"Day(t)",           u"DateStr(d)",      u"DateStr(NULL)",
          u"DateTimeStr(z)",  u"DateTimeVal('1.2.2020')", u"DateTimeVal(t)", u"MakeDate(2020, 2, 30)",
          u"MakeDate(2020, 2, 3)", u"MakeTime(1, 2, 3)", u"Hour(h)",        u"IntervalBound(z, 2)",
          u"Abs(j)",          u"Abs(r)",            u"Sqrt(r)",          u"Sqrt(-1.0)",      u"Ln(0.0)",
          u"Int(r)",          u"Frac(t)",           u"Chr(65 + i)",      u"DigitStr(j)",     u"Random(10)",
          u"Random(i)",       u"Exp(1e300)",        u"Sin(i)",           u"Ceil(r)",         u"GetDir(0)",
          u"RealVal('2.5')",  u"RealVal(t)",        u"RealVal(i)",       u"Val('j := j + 1')",
          u"Val('1 div 0')",  u"ValStr('t + ''y''')", u"Val(t)",         u"GetEnv('NVX_NOT_SET')",
          u"LTrim(t)",        u"RTrim('  ab  ')",   u"LTrim(i)",         u"Pos(t, 'xab')",
          u"Length(i)",       u"Upper(r)",          u"Soundex(d)",       u"Str(r, 5, 2)",    u"Str(Preis)",
          u"Str(t)",          u"Str(NULL, i)",      u"Str(j, 8, 1, '.', '*')", u"LeftStr(t, i)", u"RightStr(t, -1)",
          u"FillStr(t, '.', 5)", u"FillStr(t)",     u"HexStr(j)",        u"HexStr(r, 4)",    u"NTimes('ab', 3)",
          u"NTimes(t, m)",    u"Exchange(t, 'a', 'xy')", u"ToHtml('<a>')", u"Note('n')",     u"Note",
          u"Today",           u"Now",               u"FileNo",           u"FindTable('Kunden')", u"Round(r, 1)",
          u"BitAnd(j, 6)",    u"BitShl(i, 2)",      u"TestBit(j, 1)"};
      static const char16_t* after[] = {u"", u"", u" * 2", u" + (1 div 0)", u" + m * 2", u" + t"};
      return Placed(calls[Pick(std::size(calls))], after, kCallPlaces);
    }
    // Conversions and roundings after an expression, assignments of
    // variables and elements inside an expression, now and then followed by
    // an error once they assigned, and link paths read.
    std::u16string Inner() {
      static const char16_t* kinds[] = {u"Integer", u"Real", u"String", u"Date", u"Time"};
      static const char16_t* decimals[] = {u"0", u"2", u"12", u"j", u"i", u"t"};
      static const char16_t* targets[] = {u"j", u"r", u"t", u"k", u"d"};
      static const char16_t* elements[] = {u"ai[1]", u"ai[i - 5]", u"as[1, 0]", u"ar[9]"};
      static const char16_t* after[] = {u"", u" * 2", u" + (1 div 0)", u" + m", u" + j", u" + t"};
      static const char16_t* paths[] = {u"Kunden.Ort.Name", u"Kunden.Ort.Plz", u"Upper(Kunden.Ort.Name)",
                                        u"(Kunden.Ort.Name := t + 'x')", u"(Kunden.Ort.Name := Kunden.Ort.Name + 'y')",
                                        u"(Kunden.Ort.Plz := i)", u"(Kunden.Ort.Name := 1 div 0)",
                                        u"(Kunden.Ort.Name := Val('j := j + 1') + 'z')", u"(Kunden.Ort.Name := NULL)",
                                        u"Kunden.Ort.Name := t + 'q'"};
      std::u16string inner;
      switch (Pick(5)) {
        case 4: inner = std::u16string(paths[Pick(std::size(paths))]); break;
        case 0: inner = u"(" + Expression(2) + u" as " + kinds[Pick(std::size(kinds))] + u")"; break;
        case 1: inner = u"(" + Expression(2) + u";" + decimals[Pick(std::size(decimals))] + u")"; break;
        case 2:
          inner = u"(" + std::u16string(targets[Pick(std::size(targets))]) + u" := " + Expression(2) + u")";
          break;
        default:
          inner = u"(" + std::u16string(elements[Pick(std::size(elements))]) + u" := " + Expression(1) + u")";
          break;
      }
      inner += after[Pick(std::size(after))];
      switch (Pick(4)) {
        case 0: return u"j := " + inner;
        case 1: return u"NLoop(i, 2, j := j + 1, " + inner + u")";
        default: return inner;
      }
    }
    // Record loops over the table of customers (and over a linked table,
    // which fails), their conditions and summed values of every kind, with
    // errors inside and after them, in expressions, assignments and loops.
    std::u16string RecordLoop() {
      static const char16_t* conditions[] = {
          u"Preis > 10",   u"Preis > i",        u"Menge = NULL",     u"Name like 'M*'", u"Preis * 2 > r + j",
          u"Preis > 1 div 0", u"Name > t",      u"Preis / 0 > 1",    u"Val('Preis') > 10", u"Upper(Name) = 'MEIER'",
          u"Menge + m > 0", u"Kunden.Ort.Name = 'Berlin'", u"Auftraege.Betrag > 1", u"i > 3 and Preis < 20",
          u"Val('j := j + 1') > 2", u"Preis > Val('r := r + 1')"};
      static const char16_t* summed[] = {u"Preis", u"Menge", u"i", u"Preis * i", u"Name", u"1 div 0", u"Preis / 0",
                                         u"r", u"m", u"Val('Preis + 1')", u"Auftraege.Betrag", u"Val('j := j + 2')"};
      static const char16_t* constructs[] = {u"CountRecs", u"Exists", u"Sel", u"LoopRecs"};
      std::u16string loop = Pick(4) == 0 ? u"SumRecs(" + std::u16string(summed[Pick(std::size(summed))]) + u")"
                                          : std::u16string(constructs[Pick(std::size(constructs))]) + u"(" +
                                                conditions[Pick(std::size(conditions))] + u")";
      static const char16_t* after[] = {u"", u"", u" * 2", u" + m", u" + (1 div 0)", u" + t", u" + j"};
      static const TPlace places[] = {
          {u"j := ", u""}, {u"r := ", u""}, {u"NLoop(i, 2, j := j + 1, ", u")"}, {u"t := t + Str(", u")"}};
      return Placed(loop, after, places);
    }
    // Built-ins of tables (the table by number, right or wrong, arguments
    // of every kind) and of arrays (an array named whole, or a value that is
    // none), often followed by an error, so that a statement is handed back
    // after a member acted.
    std::u16string TableOrArrayCall() {
      static const char16_t* calls[] = {
          u"RecNo(1)",         u"RecNo(i)",           u"RecNo(0)",          u"RecNo(t)",        u"FileSize(1)",
          u"FileSize(300)",    u"FirstRec(1)",        u"NextRec(1)",        u"LastRec(j)",      u"IndNo(1)",
          u"IndName(1, -1)",   u"IndName(1, t)",      u"GetType(1, 6)",     u"GetType(1, 99)",  u"GetType(1, i)",
          u"GetField(1, 2)",   u"GetField(1, 1 div 0)", u"Label(1, 2)",     u"EnumStr(1, 5, 2)", u"EnumVal(1, 5, 'Blau')",
          u"IsMark(1, 1)",     u"SetMark(1, i)",      u"DelMark(1, 1)",     u"NMarks(1)",       u"DelMarks(1)",
          u"DbName(1)",        u"MaxLabel(1)",        u"CurrentRecordId(1)", u"ReadRec(1, 1)",  u"RecNo(1, 2)",
          u"Contains(1, 'x')", u"SetMark(1, Val('j := j + 1'))", u"RecNo(Val('1'))", u"FindRec(1, t, '')",
          u"High(ai)",         u"High(1, ai)",        u"High(2, as)",       u"High(i, ai)",     u"High(1, i)",
          u"InArray(11, ai)",  u"InArray(t, ai)",     u"InArray('r0c1', as)", u"InArray(j, ar)", u"InArray(i, j)",
          u"StrSort(as)",      u"StrSort(ai)",        u"Calc('j := j + 5')", u"Calc('1 div 0')", u"Calc(t)",
          u"Redim(ai, 6)",     u"Redim(ai, 1 div 0)", u"ClrArray(ar)",      u"ClrArray(j)",     u"IsUndef(NULL)",
          u"BitAnd(ai, ai)",   u"Assigned(i)"};
      static const char16_t* after[] = {u"", u"", u" * 2", u" + (1 div 0)", u" + m", u" + t"};
      return Placed(calls[Pick(std::size(calls))], after, kCallPlaces);
    }
    std::u16string Program() {
      if (Pick(3) != 0) return Statement(3);
      static const char16_t* counts[] = {u"-1", u"0", u"3", u"4", u"j + 5"};
      std::u16string loop = u"NLoop(i, " + std::u16string(counts[Pick(std::size(counts))]);
      for (size_t n = 1 + Pick(3); n > 0; --n) loop += u", " + Statement(2);
      return loop + u")";
    }

    // NLoop and Choice with more of the expression after them (operators,
    // a conversion, a rounding), their last statement or choice often an
    // assignment whose value takes the construct's closing 0; alone, assigned
    // or inside a loop's body.
    std::u16string ConstructFollowed() {
      static const char16_t* lasts[] = {u"j := j + i", u"t := t + 'x'", u"j := i * 2",
                                        u"j := j + 1 div (2 - i)", u"j", u"r := r / 2"};
      static const char16_t* counts[] = {u"-1", u"0", u"2", u"j + 5", u"1.5"};
      static const char16_t* after[] = {u" + 1",     u" * j",        u" - Length(t := t + 'y')", u" + (1 div 0)",
                                        u" as Real", u" + r;1",      u" div 2 + j",              u" + t",
                                        u""};
      static const std::vector<std::u16string> choices[] = {
          {u"j := j + 1", u"j := 5", u"i * 2", u"j := 1 div 0", u"j := j + i"},
          {u"t := t + 'x'", u"t", u"t := 'neu'", u"Upper(t)"}};
      std::u16string construct;
      if (Pick(3) == 0) {
        const std::vector<std::u16string>& family = choices[Pick(std::size(choices))];
        construct = u"Choice(" + std::u16string(counts[Pick(std::size(counts))]);
        for (size_t n = 2 + Pick(2); n > 0; --n) construct += u", " + family[Pick(family.size())];
      } else {
        construct = u"NLoop(i, " + std::u16string(counts[Pick(std::size(counts))]);
        if (Pick(2) == 0) construct += u", " + Statement(1);
        construct += u", " + std::u16string(lasts[Pick(std::size(lasts))]);
      }
      construct += u")" + std::u16string(after[Pick(std::size(after))]);
      switch (Pick(4)) {
        case 0: return u"j := " + construct;
        case 1: return u"NLoop(m, 1, " + construct + u")";
        default: return construct;
      }
    }

    // NLoops of integer statements (the loops that run on cells), now and
    // then with a statement of another kind; long enough to pass a cancel
    // check, with overflows and divisions by zero on the way.
    std::u16string IntegerLoop() {
      static const char16_t* counts[] = {u"-1", u"0", u"3", u"300", u"j + 5"};
      std::u16string loop = u"NLoop(i, " + std::u16string(counts[Pick(std::size(counts))]);
      for (size_t n = 1 + Pick(3); n > 0; --n) loop += u", " + IntegerStatement();
      return loop + u")";
    }
    std::u16string IntegerStatement() {
      static const char16_t* targets[] = {u"j", u"j", u"m", u"i", u"k", u"r"};
      switch (Pick(8)) {
        case 0: return IntegerExpression(2);
        case 1: return u"t := t + 'x'";
        default: return std::u16string(targets[Pick(std::size(targets))]) + u" := " + IntegerExpression(2);
      }
    }
    std::u16string IntegerExpression(int Depth) {
      static const char16_t* leaves[] = {u"0", u"1", u"7", u"-2", u"3037000500", u"9223372036854775807",
                                         u"i", u"j", u"m", u"k", u"Length(t)", u"Pos('b', t)", u"Upper(t)"};
      static const char16_t* operators[] = {u" + ", u" - ", u" * ", u" div ", u" mod "};
      if (Depth <= 0 || Pick(3) == 0) return leaves[Pick(std::size(leaves))];
      if (Pick(5) == 0) return u"-(" + IntegerExpression(Depth - 1) + u")";
      return u"(" + IntegerExpression(Depth - 1) + operators[Pick(std::size(operators))] +
             IntegerExpression(Depth - 1) + u")";
    }

    // Members of the object "o" (read, assigned, called, in chains; some
    // acting on j), of the global class and outside routines, with arguments
    // of every kind, left out, too few and VAR; often followed by an error,
    // so that a statement is handed back after the member acted.
    std::u16string MemberCall() {
      static const char16_t* calls[] = {
          u"o.Wert",            u"o.Wert := i",       u"o.Wert := t",       u"o.Wert := 1 div 0", u"o.Plus(3)",
          u"o.Plus(3, j)",      u"o.Plus(t)",         u"o.Plus(r)",         u"o.Plus",            u"o.Plus(1 div 0)",
          u"o.Halb(r)",         u"o.Halb(i)",         u"o.Halb(t)",         u"o.Gruss + t",       u"o.Scheitert",
          u"o.Klammer(t)",      u"o.Klammer(i)",      u"o.Morgen(d)",       u"o.Morgen(t)",       u"Objekt.Wert",
          u"Objekt.Plus(2)",    u"Objekt.Plus(o.Wert)", u"o.Zaehle",          u"o.Wert + o.Plus(1)", u"Doppelt(i)",
          u"Doppelt(1 div 0)",  u"Doppelt(t)",        u"Merke(2) + j",      u"Doppelt(o.Plus(1))", u"floor(r)",
          u"floor(i)",          u"floor(t)",          u"pow(r, 2)",         u"pow(2, 1e300)",     u"strlen(t)",
          u"strlen(Name)",      u"frexp(r, i)",       u"frexp(r, j) + j",   u"frexp(r, t)",       u"Upper(o.Gruss)"};
      static const char16_t* after[] = {u"", u"", u" * 2", u" + (1 div 0)", u" + m", u" + t", u" + j"};
      return Placed(calls[Pick(std::size(calls))], after, kCallPlaces);
    }

  private:
    size_t Pick(size_t N) { return static_cast<size_t>(random_() % N); }

    // What a call is put between to make a statement of it.
    struct TPlace {
      const char16_t* Before;
      const char16_t* After;
    };
    static constexpr TPlace kCallPlaces[] = {
        {u"j := ", u""}, {u"t := t + ", u""}, {u"NLoop(i, 2, ", u", j := j + 1)"}};
    // Call with one of After behind it (often something failing, so that a
    // statement is handed back after the call acted), put in one of Places
    // or left alone: one draw of five, a place for each of the first ones.
    std::u16string Placed(std::u16string Call, std::span<const char16_t* const> After,
                          std::span<const TPlace> Places) {
      Call += After[Pick(After.size())];
      const size_t place = Pick(5);
      return place < Places.size() ? Places[place].Before + Call + Places[place].After : Call;
    }
    std::mt19937 random_;
  };

  // "ai": Integers 0 to 4 holding 10, 11, ...; "as": texts of 3 x 2 elements
  // holding "r0c0", ...; "ar": Reals 0 to 1; "a3": Integers of 2 x 3 x 2
  // holding 100 * i + 10 * j + k.
  void DeclareArrays() {
    const auto declare = [&](const char* Name, std::vector<int32_t> Bounds, uint16_t Kind) {
      TNvxArrayBounds bounds;
      EXPECT_EQ(TNvxArrayBounds::Make(Bounds, Kind, bounds), 0);
      const int32_t number = store->DeclareArray(Name, false, bounds, Kind);
      EXPECT_GT(number, 0);
      if (arrayNumbers_.empty()) arrayNumbers_.push_back(number); // "ai", which Redim changes
      return store->ArrayOf(number);
    };
    arrays_ = {declare("ai", {4}, kEasyTypeInteger), declare("as", {2, 1}, kEasyTypeString),
               declare("ar", {1}, kEasyTypeReal), declare("a3", {1, 2, 1}, kEasyTypeInteger)};
    for (const TNvxArrayVariable* array : arrays_) ASSERT_TRUE(array != nullptr);
    FillArrays();
  }

  // The arrays back to their starting elements (element assignments change them).
  void FillArrays() {
    if (arrays_.empty()) return;
    ASSERT_EQ(store->RedimArray(arrayNumbers_[0], {4}), 0); // Redim may have changed its bounds
    for (int64_t k = 0; k <= 4; ++k) ASSERT_EQ(arrays_[0]->SetElement(std::vector<int64_t>{k}, nvxtest::Int(10 + k)), 0);
    for (int64_t row = 0; row <= 2; ++row)
      for (int64_t column = 0; column <= 1; ++column) {
        const std::string text = "r" + std::to_string(row) + "c" + std::to_string(column);
        ASSERT_EQ(arrays_[1]->SetElement(std::vector<int64_t>{row, column}, nvxtest::Text(text)), 0);
      }
    ASSERT_EQ(arrays_[2]->SetElement(std::vector<int64_t>{0}, nvxtest::Real(0)), 0);
    ASSERT_EQ(arrays_[2]->SetElement(std::vector<int64_t>{1}, nvxtest::Real(0.5)), 0);
    for (int64_t i = 0; i <= 1; ++i)
      for (int64_t j = 0; j <= 2; ++j)
        for (int64_t k = 0; k <= 1; ++k)
          ASSERT_EQ(arrays_[3]->SetElement(std::vector<int64_t>{i, j, k}, nvxtest::Int(100 * i + 10 * j + k)), 0);
  }

  // Every element of the arrays, as text.
  std::string ArrayContents() {
    std::string text;
    const auto add = [&](TNvxArrayVariable* Array, std::vector<int64_t> At) {
      TNvxVariant v;
      (void)Array->GetElement(At, v);
      text += Show(v) + ",";
    };
    if (arrays_.empty()) return text;
    for (int64_t k = 0; k <= 4; ++k) add(arrays_[0], {k});
    for (int64_t row = 0; row <= 2; ++row)
      for (int64_t column = 0; column <= 1; ++column) add(arrays_[1], {row, column});
    for (int64_t k = 0; k <= 1; ++k) add(arrays_[2], {k});
    for (int64_t i = 0; i <= 1; ++i)
      for (int64_t j = 0; j <= 2; ++j)
        for (int64_t k = 0; k <= 1; ++k) add(arrays_[3], {i, j, k});
    return text;
  }

  std::vector<TNvxArrayVariable*> arrays_;
  std::vector<int32_t> arrayNumbers_;
  std::vector<uint16_t> numbers_;
  TNvxFixedClock clock_{(2024 << 9) | (3 << 5) | 15, 10 * 36'000'000'000LL};
};

TEST_F(DecodedCodeTest, TheDecodedFormActsAsTheReferenceWalker) {
  TGenerator generator(39);
  int32_t compared = 0, decoded = 0, failed = 0;
  for (int n = 0; n < 3000; ++n) {
    const std::u16string source = generator.Program();
    std::string code;
    if (FreeForm(source, code) != 0) continue; // refused by the compiler's check pass
    SCOPED_TRACE(NvxUtf16ToUtf8(source));
    const TOutcome reference = ExpectBothWaysAlike(code);
    ++compared;
    if (TNvxDecodedCode::Translate(code, 1) != nullptr) ++decoded;
    if (reference.Error > 0) ++failed;
  }
  EXPECT_GE(compared, 2000);
  EXPECT_GE(decoded, compared / 2) << "most of the corpus runs in the decoded form";
  EXPECT_GE(failed, 100) << "errors (overflow, division by zero, kinds) are part of the corpus";
}

// Substrings, array elements and Choice, each from a generator of its own:
// values, errors, positions and levels as the walker's.
TEST_F(DecodedCodeTest, SubstringsElementsAndChoicesActAsTheReferenceWalker) {
  DeclareArrays();
  TGenerator generator(3942);
  const struct {
    const char* Construct;
    std::u16string (TGenerator::*Make)();
    int32_t MinimumCompared;
  } cases[] = {
      {"substrings", &TGenerator::Substring, 400},
      {"array elements", &TGenerator::Element, 400},
      {"choices", &TGenerator::Choice, 300},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Construct);
    const TCodeTally tally = CompareCodesBothWays(800, [&] { return (generator.*c.Make)(); });
    EXPECT_GE(tally.Compared, c.MinimumCompared);
    EXPECT_GE(tally.Decoded, tally.Compared / 2) << "most of them run in the decoded form";
    EXPECT_GE(tally.Failed, 20) << "indexes and selectors of other kinds, errors inside";
  }
}

// Built-ins bound to their group, conversions, roundings and assignments
// inside expressions, each from a generator of its own: values, errors,
// positions, levels and variables as the walker's, also where a statement
// hands back after a call acted or an assignment was made.
TEST_F(DecodedCodeTest, BuiltinsConversionsAndInnerAssignmentsActAsTheReferenceWalker) {
  DeclareArrays();
  TGenerator generator(3943);
  const struct {
    const char* Construct;
    std::u16string (TGenerator::*Make)();
  } cases[] = {
      {"built-ins of their group", &TGenerator::GroupCall},
      {"conversions, roundings, inner assignments and link paths", &TGenerator::Inner},
      {"built-ins of tables and arrays", &TGenerator::TableOrArrayCall},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Construct);
    const TCodeTally tally = CompareCodesBothWays(800, [&] { return (generator.*c.Make)(); });
    EXPECT_GE(tally.Compared, 400);
    EXPECT_GE(tally.Decoded, tally.Compared / 2) << "most of them run in the decoded form";
    EXPECT_GE(tally.Failed, 40) << "arguments of other kinds, errors inside and after";
  }
}

// Record loops from a generator of their own over a few customers: values,
// errors (in the condition, the summed value, after the loop; a linked
// table the fixture cannot walk), positions, levels and variables as the
// walker's, and the walker's own loop does not run again on a replay.
TEST_F(DecodedCodeTest, RecordLoopsActAsTheReferenceWalker) {
  for (const auto& [name, price] : {std::pair{"Abel", 5.0}, {"Nagel", 25.0}, {"Ober", -7.5}})
    AddRecord(kKunden, {{2, nvxtest::Text(name)}, {4, nvxtest::Int(1)}, {6, nvxtest::Real(price)}, {7, nvxtest::Int(3)}});
  ASSERT_EQ(session.Accessor(kKunden).First(), 0);
  TGenerator generator(3944);
  const TCodeTally tally = CompareCodesBothWays(800, [&] { return generator.RecordLoop(); });
  EXPECT_GE(tally.Compared, 400);
  EXPECT_GE(tally.Decoded, tally.Compared / 2) << "most of them run in the decoded form";
  EXPECT_GE(tally.Failed, 40) << "errors inside and after the loops";
  // The loops put the record back and release their locks, both ways.
  EXPECT_EQ(session.Accessor(kKunden).RecordNo(), 1);
  EXPECT_EQ(Table(kKunden).ReadLocks, 0);
}

// The position list (the form the compiler's check gives Choice: its
// selector and every choice after a ",", its value the text of their
// positions): built from compiled expressions of the corpus, values,
// errors, positions and levels as the walker's.
TEST_F(DecodedCodeTest, PositionListsActAsTheReferenceWalker) {
  TGenerator generator(4711);
  static const char16_t* selectors[] = {u"1", u"2", u"i - 6", u"2.5", u"'1'", u"NULL", u"1 div 0", u"j"};
  TCodeTally tally;
  for (int n = 0; n < 400; ++n) {
    std::string code(1, static_cast<char>(NvxCode::ChoiceTable));
    std::string part;
    if (FreeForm(selectors[n % std::size(selectors)], part) != 0) continue;
    code += part;
    bool compiled = true;
    for (int k = 1 + n % 3; k > 0 && compiled; --k) {
      compiled = FreeForm(generator.Expression(2), part) == 0;
      code += static_cast<char>(NvxCode::And) + part;
    }
    if (!compiled) continue;
    SCOPED_TRACE(n);
    if (ExpectBothWaysAlike(code).Error > 0) ++tally.Failed;
    ++tally.Compared;
    if (TNvxDecodedCode::Translate(code, 1) != nullptr) ++tally.Decoded;
  }
  EXPECT_GE(tally.Compared, 300);
  EXPECT_GE(tally.Decoded, tally.Compared / 2);
  EXPECT_GE(tally.Failed, 20) << "selectors of other kinds, errors in the choices";
}

// NLoop and Choice with more of the expression after them, the last
// statement or choice often an assignment that takes the construct's
// closing 0: what follows runs once, after the construct, both ways, and the
// translator reads every one.
TEST_F(DecodedCodeTest, ConstructsFollowedByMoreActAsTheReferenceWalker) {
  TGenerator generator(3945);
  const TCodeTally tally = CompareCodesBothWays(800, [&] { return generator.ConstructFollowed(); });
  EXPECT_GE(tally.Compared, 400);
  EXPECT_EQ(tally.Decoded, tally.Compared) << "the translator reads every one";
  EXPECT_GE(tally.Failed, 40) << "errors inside the constructs and after them";
}

// Integer loops run on cells until a statement fails; from there the body
// walk goes on. Each program also runs with the session cancelling, which
// stops a loop at its first step.
TEST_F(DecodedCodeTest, IntegerLoopsActAsTheReferenceWalker) {
  TGenerator generator(3940);
  int32_t compared = 0, onCells = 0, failed = 0;
  for (int n = 0; n < 1000; ++n) {
    const std::u16string source = generator.IntegerLoop();
    std::string code;
    if (FreeForm(source, code) != 0) continue;
    SCOPED_TRACE(NvxUtf16ToUtf8(source));
    if (ExpectBothWaysAlike(code).Error > 0) ++failed;
    if (n % 10 == 0) {
      session.Cancel = true;
      ExpectBothWaysAlike(code);
      session.Cancel = false;
    }
    ++compared;
    if (const auto decoded = TNvxDecodedCode::Translate(code, 1)) {
      const TNvxDecodedStatement& loop = decoded->Statement(decoded->Root());
      bool programs = loop.Kind == TNvxDecodedStatement::TKind::Loop;
      for (int32_t k = 0; programs && k < loop.BodyCount; ++k) programs = decoded->BodyStatement(loop, k).Program.Present;
      if (programs) ++onCells;
    }
  }
  EXPECT_GE(compared, 500);
  EXPECT_GE(onCells, compared / 4) << "many bodies are integer programs only";
  EXPECT_GE(failed, 50) << "overflows and divisions by zero end some loops";
}

// Generated conditions decided by the walker alone and with the decoded
// form: the same flag, error, error text and level pair. Each runs twice, as
// a filter runs it per record: the first run inserts the skip markers, the
// second finds the code with them.
TEST_F(DecodedCodeTest, DecodedConditionsDecideAsTheReferenceWalker) {
  ResetVariables();
  TGenerator generator(3939);
  const TConditionTally tally = CompareConditionsBothWays(1500, [&](int) { return generator.Condition(3); });
  EXPECT_GE(tally.Compared, 1000);
  EXPECT_GE(tally.Decoded, tally.Compared / 3) << "many conditions run in the decoded form";
  EXPECT_GE(tally.Failed, 50) << "errors are part of the corpus";
}

// "in" an embedded list: elements of every kind, Nothing and errors among
// them; the first equal element decides, later ones are not evaluated.
TEST_F(DecodedCodeTest, InListsDecideAsTheReferenceWalker) {
  ResetVariables();
  TGenerator generator(3941);
  const TConditionTally tally = CompareConditionsBothWays(600, [&](int n) {
    std::u16string source = generator.Expression(1) + u" in [" + generator.Expression(1);
    for (int more = n % 4; more > 0; --more) source += u", " + generator.Expression(1);
    source += n % 3 == 0 ? u"] and i > 0" : u"]";
    return source;
  });
  EXPECT_GE(tally.Compared, 300);
  EXPECT_GE(tally.Decoded, tally.Compared / 3) << "many in-lists run in the decoded form";
  EXPECT_GE(tally.Failed, 10) << "errors are part of the corpus";
}

// Conditions reach the decoded form through their operands; comparisons with
// Nothing and the short-circuit markers stay the walker's.
TEST_F(DecodedCodeTest, ConditionsDecideAsTheReferenceWalker) {
  ResetVariables();
  const char16_t* conditions[] = {u"i + 1 > 7",        u"i * 2 = 14 and j < 0", u"r / 0 > 1",
                                  u"NULL = i",         u"i <> NULL",           u"t + 'c' = 'abc' or i div 0 = 1",
                                  u"m + 1 > 0",        u"(i - 1) * 2 >= 12",   u"not (j - 1 < -3)",
                                  u"Menge > -5",       u"Preis * 2 = 25",      u"Name + 'x' = 'Meierx'",
                                  u"i in [1, 7, 1 div 0]", u"i in [1 div 0, 7]",  u"NULL in [NULL, 1]",
                                  u"t in [1, 'ab']",   u"Name in ['Meier']"};
  for (const char16_t* condition : conditions) {
    SCOPED_TRACE(NvxUtf16ToUtf8(condition));
    const std::string compiled = Compiled(condition);
    int16_t errors[2] = {};
    bool flags[2] = {};
    for (const bool decodedForm : {false, true}) {
      evaluator->SetPreDecoded(decodedForm);
      std::string code = compiled;
      flags[decodedForm] = Holds(code, 3, &errors[decodedForm]);
    }
    evaluator->SetPreDecoded(true);
    EXPECT_EQ(flags[1], flags[0]);
    EXPECT_EQ(errors[1], errors[0]);
  }
}

// A code running in the decoded form evaluates more distinct texts (each
// Val a code of its own, decoded in a run nested in the running one) than
// the decoded cache keeps. The cache must not put out the running code's
// entry: the nested runs that would push one out run on the walker, and the
// outer loop goes on over its own nodes (the sanitizer build sees a freed
// node otherwise).
TEST_F(DecodedCodeTest, NestedRunsFillingTheCacheLeaveTheRunningCodeAlive) {
  for (const std::u16string source : {u"NLoop(i, 599, j := j + Val(Str(i) + ' + 1'))",
                                      u"NLoop(i, 599, t := Str(i) + ' * 2', m := Val(t) + Val(t + ' + 0') * 0)"}) {
    SCOPED_TRACE(NvxUtf16ToUtf8(source));
    std::string code;
    ASSERT_EQ(FreeForm(source, code), 0);
    ASSERT_NE(TNvxDecodedCode::Translate(code, 1), nullptr) << "the outer code runs decoded";
    const TOutcome outcome = ExpectBothWaysAlike(code);
    EXPECT_EQ(outcome.Error, 0);
  }
  // After the loop the cache serves codes as before.
  EXPECT_EQ(ExpectBothWaysAlike(Compiled(u"j := j + Val('1 + 1')")).Error, 0);
}

// "i + i + ... + i" with Operators operators, a left-deep tree as tall.
std::u16string Chain(int32_t Operators) {
  std::u16string chain = u"i";
  for (int32_t k = 0; k < Operators; ++k) chain += u" + i";
  return chain;
}

// A long chain of operators, which the walker reads in a loop, is the
// walker's: the decoded form would recurse once per operator.
TEST_F(DecodedCodeTest, ALongChainOfOperatorsRunsAsTheWalkerRunsIt) {
  for (const int32_t operators : {TNvxDecodedCode::kMaxHeight - 1, 300'000}) {
    SCOPED_TRACE(operators);
    std::string code; // "j := 1 + 1 + ... + 1", longer than the compiler writes
    EmitByteAndWord(code, NvxCode::Variable, numbers_[1]);
    EmitByte(code, NvxCode::Assign);
    EmitSmallInteger(code, 1);
    for (int32_t k = 0; k < operators; ++k) {
      EmitByte(code, NvxCode::Plus);
      EmitSmallInteger(code, 1);
    }
    EXPECT_EQ(ExpectBothWaysAlike(code).Error, 0);
  }
}

TEST_F(DecodedCodeTest, TheTranslatorCoversTheCommonConstructsOnly) {
  DeclareArrays();
  const struct {
    std::u16string Source;
    bool Covered;
  } cases[] = {
      {u"1 + 2 * (i - 3) div 4 mod 5", true},
      {u"-r / 2.5", true},
      {u"t := t + 'x'", true},
      {u"NLoop(i, 10, j := j + i * 3 mod 7, t := t + 'y')", true},
      {u"Length(Upper(t)) + Pos('b', t + 'b')", true}, // pure built-ins of texts
      {u"LTrim(t)", true},     // a pure built-in with its optional argument left out
      {u"GetEnv('x')", true},  // a built-in with an action
      {u"Year(d) + Sqrt(r) + Length(DateStr(d)) + Random(5)", true}, // dates and numbers
      {u"Str(r, 5, 2) + LeftStr(t, i) + DateStr(Today)", true}, // miscellaneous ones
      {u"High(ai) + InArray(3, ai)", true}, // members of arrays, the array named whole
      {u"RecNo(1) + FileSize(1)", true},    // the group of tables
      {u"MemoLen(Notiz)", true}, // a member of memos, its column read with the code
      {u"Preis * Menge", true}, // fields
      {u"Kunden.Ort.Name + Upper(Kunden.Ort.Plz)", true}, // link paths read
      {u"Kunden.Ort.Name := 'x'", true}, // a link path assigned writes a record
      {u"CountRecs(Preis > 10) + SumRecs(Preis) * 2", true}, // record loops
      {u"Exists(Name = t) + Sel(Preis > i) + LoopRecs(Preis > 1)", true},
      {u"t[1]", true},         // substrings
      {u"(t + 'xyz')[i - 5, 2] + Upper(Name)[2]", true},
      {u"ai[i - 5] * 2 + Length(as[1, 0])", true}, // elements of one and two dimensions
      {u"a3[1, 2, i - 7] * 2", true}, // elements of three dimensions
      {u"as[1, 0] := t + 'x'", true}, // an element assigned as a statement
      {u"NLoop(i, 3, ai[i] := i * 2)", true},
      {u"j + (ai[1] := 5)", true}, // an element assigned inside an expression
      {u"Choice(i - 5, 'a', t + 'b', Name) + 'x'", true},
      {u"2.345;2", true},      // rounding after the expression
      {u"r * 3;j", true},      // rounding by a variable's decimals
      {u"('12' as Integer) + 1", true}, // a conversion
      {u"i + (j := 2)", true},  // an assignment inside an expression
      {Chain(TNvxDecodedCode::kMaxHeight - 1), true},
      {Chain(TNvxDecodedCode::kMaxHeight), false}, // a tree taller than runs may recurse
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(NvxUtf16ToUtf8(c.Source));
    std::string code;
    if (FreeForm(c.Source, code) != 0) continue;
    EXPECT_EQ(TNvxDecodedCode::Translate(code, 1) != nullptr, c.Covered);
  }
}

// A condition is decoded once its and/or operands carry their skip markers
// (after a first run by the walker), and only with constructs it models.
TEST_F(DecodedCodeTest, TheConditionTranslatorCoversMarkedConditionsOnly) {
  ResetVariables();
  const struct {
    std::u16string Source;
    bool Covered;
  } cases[] = {
      {u"i > 1", true},
      {u"not (i > 1 or j < 2) and t = 'ab'", true},
      {u"r from 1 upto 3", true},
      {u"(i - 1) * 2 >= 12", true}, // a bracketed operand, not a bracketed condition
      {u"Name like 'M*' and Preis > 10", true},
      {u"i in [1, 2, 7]", true},    // an embedded list, element by element
      {u"t in ['x', Upper(t), t + 'b']", true},
      {u"Kunden.Ort.Name = 'x'", true}, // a link path read in an operand
      {u"(j := 2) > 1", false},     // an assignment in an operand
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(NvxUtf16ToUtf8(c.Source));
    std::string code;
    ASSERT_EQ(FreeForm(c.Source, code), 0);
    const bool hasList = c.Source.find(u" and ") != std::u16string::npos || c.Source.find(u" or ") != std::u16string::npos;
    if (hasList) {
      EXPECT_EQ(TNvxDecodedCondition::Translate(code, 1), nullptr) << "no skip markers yet";
    }
    (void)Holds(code, TNvxCoreSolver::kModeRun);
    EXPECT_EQ(TNvxDecodedCondition::Translate(code, 1) != nullptr, c.Covered);
  }
}

// ---------------------------------------------------------------------------
// Members and outside routines

// Objects of "Zaehler": Wert (a property: variable j itself), Plus(a [, b])
// adds to j and gives j, Halb(r), Gruss, Scheitert (fails), Klammer(VAR t),
// Morgen(d), Zaehle (adds 1 to j, no result).
// The global class ":Werkzeug": Doppelt(a) gives 2a, Merke(a) adds a to j,
// Objekt gives the object of "Zaehler". What they act on lies in a
// variable, so that a member acting twice shows.
class TallyObject : public TEasyObject {
public:
  using TEasyObject::TEasyObject;
  TNvxCoreVariables* Store = nullptr;
  uint16_t Target = 0;
  int32_t Tally = 0; // the handle the global member Objekt gives

  int16_t CallMember(uint16_t Number, TUserStack& Stack, bool, TEasyMemberAccess Access) override {
    if (ClassId != TallyClass) return CallTool(Number, Stack);
    switch (Number) {
      case 1:
        if (Access == TEasyMemberAccess::Read)
          Stack[0].SetInt64(Counted());
        else
          SetCounted(Stack[2].Int64());
        return 0;
      case 2:
        Stack[0].SetInt64(Add(Stack[2].Int64(), Stack[3].Int64()));
        return 0;
      case 3: Stack[0].SetReal(Stack[2].Real() / 2); return 0;
      case 4: {
        char16_t* text = Stack[0].TextBuffer();
        if (SetWideResult(text, u"hallo", 0) != 0) return -99;
        Stack[0].SetPointer(text);
        return 0;
      }
      case 5: return -162;
      case 6: {
        char16_t* text = Stack[2].TextBuffer();
        if (SetWideResult(text, u"[" + Stack.Text(2) + u"]", 0) != 0) return -99;
        Stack[2].SetPointer(text);
        return 0;
      }
      case 7: Stack[0].SetInt64(Stack[2].Int64() + 1); return 0;
      case 8: Add(1, 0); return 0;
      default: return 0;
    }
  }
  static inline uint16_t TallyClass = 0;

private:
  int16_t CallTool(uint16_t Number, TUserStack& Stack) {
    switch (Number) {
      case 1: Stack[0].SetInt64(static_cast<int64_t>(static_cast<uint64_t>(Stack[2].Int64()) * 2)); return 0;
      case 2: Stack[0].SetInt64(Add(Stack[2].Int64(), 0)); return 0;
      default: Stack[0].SetInt64(Tally); return 0;
    }
  }
  int64_t Counted() {
    TNvxVariant value;
    int16_t level = 0;
    Store->GetValue(Target, TNvxCoreSolver::kModeRun, level, value);
    return value.Integer();
  }
  void SetCounted(int64_t Value) { (void)Store->SetValue(Target, nvxtest::Int(Value)); }
  // j + A + B, wrapping as the machine does; stored and given.
  int64_t Add(int64_t A, int64_t B) {
    const auto sum = static_cast<int64_t>(static_cast<uint64_t>(Counted()) + static_cast<uint64_t>(A) +
                                          static_cast<uint64_t>(B));
    SetCounted(sum);
    return sum;
  }
};

using nvxtest::Member;
using nvxtest::Param;

class DecodedCodeMembersTest : public DecodedCodeTest {
protected:
  void SetUp() override {
    using Tally = nvxtest::ObjectClassOf<TallyObject>;
    const uint16_t tally = RegisterEasyObjectClass(std::make_unique<Tally>(
        "Zaehler",
        TMemberAttributesList{
            Member("Wert", kEasyTypeInteger, {}, 0, true),
            Member("Plus", kEasyTypeInteger, {Param(kEasyTypeInteger), Param(kEasyTypeInteger)}, 1),
            Member("Halb", kEasyTypeReal, {Param(kEasyTypeReal)}),
            Member("Gruss", kEasyTypeString, {}),
            Member("Scheitert", 0, {}),
            Member("Klammer", 0, {Param(kEasyTypeString, kEasyParamByReference)}),
            Member("Morgen", kEasyTypeDate, {Param(kEasyTypeDate)}),
            Member("Zaehle", 0, {}),
        },
        ""));
    ASSERT_GT(tally, 0);
    TallyObject::TallyClass = tally;
    const uint16_t tool = RegisterEasyObjectClass(std::make_unique<Tally>(
        ":Werkzeug",
        TMemberAttributesList{Member("Doppelt", kEasyTypeInteger, {Param(kEasyTypeInteger)}),
                              Member("Merke", kEasyTypeInteger, {Param(kEasyTypeInteger)}),
                              Member("Objekt", tally, {})},
        ""));
    ASSERT_GT(tool, 0);
    DecodedCodeTest::SetUp();
    const int32_t counter = evaluator->NewObject(tally);
    const int32_t tools = evaluator->NewObject(tool);
    ASSERT_GT(counter, 0);
    ASSERT_GT(tools, 0);
    for (const int32_t handle : {counter, tools}) {
      auto& object = static_cast<TallyObject&>(*evaluator->ObjectOfHandle(handle));
      object.Store = store;
      object.Target = numbers_[1];
      object.Tally = counter;
    }
    TNvxVariant value;
    value.SetObject(tally, counter);
    ASSERT_EQ(store->SetValue(static_cast<uint16_t>(Declare("o", tally)), value), 0);

    TNvxCoreExternalCalls* calls = TNvxCoreExternalCalls::Of(*services);
    ASSERT_NE(calls, nullptr);
    const TMemberAttributes routines[] = {
        Member("floor", kEasyTypeReal, {Param(kEasyTypeReal)}),
        Member("pow", kEasyTypeReal, {Param(kEasyTypeReal), Param(kEasyTypeReal)}),
        Member("frexp", kEasyTypeReal, {Param(kEasyTypeReal), Param(kEasyTypeInteger, kEasyParamByReference)})};
    for (const TMemberAttributes& routine : routines) ASSERT_EQ(calls->DeclareRoutine("libm.so.6", routine, {}), 1);
    const std::vector<TNvxNativeType> strlenTypes = {tntU8, tntLPStr};
    ASSERT_EQ(calls->DeclareRoutine("libc.so.6", Member("strlen", kEasyTypeInteger, {Param(kEasyTypeString)}),
                                    strlenTypes),
              1);
  }
};

// Members of objects and of the global class and outside routines from a
// generator of their own: values, errors, positions, levels and variables
// as the walker's, also where a statement hands back after a member acted
// (the variable it acts on shows a second call).
TEST_F(DecodedCodeMembersTest, MembersAndOutsideRoutinesActAsTheReferenceWalker) {
  TGenerator generator(3945);
  const TCodeTally tally = CompareCodesBothWays(900, [&] { return generator.MemberCall(); });
  EXPECT_GE(tally.Compared, 400);
  EXPECT_GE(tally.Decoded, tally.Compared / 2) << "most of them run in the decoded form";
  EXPECT_GE(tally.Failed, 40) << "arguments of other kinds, failing members, errors after them";
}

} // namespace
