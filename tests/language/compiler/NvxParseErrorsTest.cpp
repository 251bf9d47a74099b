// Compile errors as the session records them (number, argument text, source
// text and 1-based position), for a table of faulty texts of both compilers
// and of source variables, and the limits that are refused rather than
// wrapped: nesting, code and sub-code lengths, Choice and link paths.

#include <random>

#include "tests/language/ParseTestSupport.h"

namespace {

using nvxtest::CodeBytes;

class CompileErrorsTest : public nvxtest::CompilerTest {
protected:
  void SetUp() override {
    MakeDatabase();
    Declare("a", kEasyTypeInteger);
    Declare("k", kEasyTypeInteger);
  }

  struct Expected {
    int16_t Error;
    std::string Argument; // UTF-8
    int32_t Position;
  };

  // The recorded error after a failed compilation of Source.
  void ExpectRecorded(int16_t Result, std::u16string_view Source, const Expected& E) {
    const std::string source = NvxUtf16ToUtf8(Source);
    EXPECT_EQ(Result, -E.Error) << source;
    EXPECT_EQ(services->ErrorState(), TNvxServices::kCompileError) << source;
    EXPECT_EQ(services->ErrorCode(), -E.Error) << source;
    EXPECT_EQ(NvxAnsiToUtf8(services->ErrorArg()), E.Argument) << source;
    EXPECT_EQ(services->ErrorPos(), E.Position) << source;
    EXPECT_EQ(NvxAnsiToUtf8(services->ErrorSource()), source) << source;
  }
};

TEST_F(CompileErrorsTest, FreeFormErrorsAreRecordedWithTextAndPosition) {
  const struct {
    std::u16string Source;
    TNvxRltnIdx Slot;
    Expected E;
  } cases[] = {
      {u"Name + Unbekannt", kKunden, {50, "Unbekannt", 8}},
      {u"Name \u00A7 1", kKunden, {45, "\u00A7", 6}},
      {u"Name = 'abc", kKunden, {41, "'abc", 8}},
      {u"(Name + 1", kKunden, {41, ")", 1}},
      {u"Name + D'31.2.2000'", kKunden, {137, "31.2.2000", 8}},
      {u"1 + Choice()", kKunden, {177, "Choice", 5}},
      {u"Sum[2(Menge)", kKunden, {56, "]", 1}},
      {u"Menge as Zahl", kKunden, {164, "Zahl", 7}},
      {u"Vorname.Name", kKunden, {25, "Vorname.Name", 1}},
      {u"Kunde.Unbekannt", kAuftraege, {14, "Unbekannt", 1}},
      {u"Kunde.Ort.Name.Plz", kAuftraege, {25, "Kunde.Ort.Name.Plz", 1}},
      {u"a + ^", kKunden, {45, "^", 5}},
      {u"{abc", kKunden, {45, "<end of file>", 1}},
      {u"Avg(Name)", kKunden, {139, "", 1}},
      {u"ExecMacro(modul.mod, 1)", kKunden, {20, "modul.mod", 1}},
      {u"@Arial", kKunden, {50, "@Arial", 1}},
      {u"1.2.3.4", kKunden, {41, "1.2.3.4", 1}},
      {u"Name: 5 + Sum(x)", kKunden, {50, "x", 15}},
      {u"Name, Farbe in [1, Blau, Unbekannt]", kKunden, {50, "Unbekannt", 26}},
  };
  for (const auto& c : cases) {
    std::string code;
    ExpectRecorded(FreeForm(c.Source, code, c.Slot), c.Source, c.E);
  }
}

TEST_F(CompileErrorsTest, GrammarErrorsAreRecordedWithTextAndPosition) {
  const struct {
    std::u16string Source;
    TNvxRltnIdx Slot;
    Expected E;
  } cases[] = {
      {u"(a", kKunden, {56, ")", 3}},
      {u"a \u00A7 1", kKunden, {45, "\u00A7", 3}},
      {u"a +", kKunden, {41, "", 4}},
      {u"a from 1", kKunden, {25, "a from 1", 9}},
      {u"Unbekannt", 0, {14, "Unbekannt", 1}},
      {u"Name.Vorname", kKunden, {144, "Name", 5}},
      {u"Kunde.Unbekannt", kAuftraege, {50, "Unbekannt", 7}},
      {u"a in [1", kKunden, {56, "]", 8}},
      {u"Choice(k)", kKunden, {177, "", 9}},
      {u"Sum[-1](Menge)", kKunden, {25, "Sum[-1](Menge)", 5}},
      {u"P(1 2)", kKunden, {56, ",", 5}},
      {u"Print(a)", kKunden, {50, "Print", 1}},
      {u"a.b", kKunden, {56, ".", 2}},
  };
  int16_t error = 0;
  ASSERT_NE(store->AddProcedure("P", error), nullptr);
  for (const auto& c : cases) {
    std::string code;
    ExpectRecorded(Condition(c.Source, code, c.Slot), c.Source, c.E);
  }
  // An assignment needs a variable and ":=".
  ASSERT_EQ(coder->BeginScan(kKunden, 1, u"Name := 1"), 0);
  ExpectRecorded(coder->CodeAssignment(), u"Name := 1", {89, "Name", 1});
  ASSERT_EQ(coder->BeginScan(kKunden, 1, u"a = 1"), 0);
  ExpectRecorded(coder->CodeAssignment(), u"a = 1", {56, ":=", 3});
}

TEST_F(CompileErrorsTest, SourceVariables) {
  TSourceVarRec rec;
  coder->ParseSourceVariable(0, "X", rec);
  EXPECT_EQ(rec.CompileError, 54);
  EXPECT_EQ(services->ErrorCode(), -54);
  coder->ParseSourceVariable(0, "  Total = Menge * Preis", rec);
  EXPECT_EQ(rec.CompileError, 0);
  EXPECT_EQ(rec.Name, "Total");
  EXPECT_EQ(rec.ValueType, kEasyTypeInteger) << "the type of the check pass's value";
  EXPECT_TRUE(RltnSetContains(rec.Relations, kKunden));
  coder->ParseSourceVariable(0, "Y=Menge + Unbekannt", rec);
  EXPECT_EQ(rec.CompileError, 50);
  EXPECT_EQ(rec.Position, 11) << "the error's place in the whole text";
  // Defined: declared once, defined again on the second definition.
  int16_t error = 0;
  TNvxRltnSet relations;
  const int32_t total = coder->DefineSourceVariable(0, "Total=Menge * 2", error, relations);
  ASSERT_GT(total, 0);
  EXPECT_EQ(error, 0);
  EXPECT_TRUE(RltnSetContains(relations, kKunden));
  EXPECT_EQ(coder->DefineSourceVariable(0, "Total=Preis", error, relations), total);
  // Naming it adds its tables while the dependency flag is set.
  TNvxRltnSet used;
  std::string code;
  ASSERT_EQ(coder->CompileInSession(0, kOrte, u"Total + 1", used, code), 0);
  EXPECT_TRUE(RltnSetContains(used, kKunden));
  coder->DependencyFlag = false;
  ASSERT_EQ(coder->CompileInSession(0, kOrte, u"Total + 1", used, code), 0);
  EXPECT_FALSE(RltnSetContains(used, kKunden));
  for (const auto& run : solver->Runs) EXPECT_EQ(run.Mode, 0) << "source variables run in the check pass only";
}

// ---------------------------------------------------------------------------
// Limits

TEST_F(CompileErrorsTest, DeepNestingIsRefusedWith60) {
  const auto nested = [](int32_t Depth) {
    return std::u16string(size_t(Depth), u'(') + u"1" + std::u16string(size_t(Depth), u')');
  };
  std::string code;
  for (std::u16string_view shape : {u"condition", u"expression"}) {
    for (const int32_t depth : {kMaxCompileDepth - 2, 100'000}) {
      const std::u16string source = nested(depth);
      ASSERT_EQ(coder->BeginScan(kKunden, 1, source), 0);
      const int16_t result = shape == u"condition" ? coder->CodeCondition() : coder->CodeExpression();
      EXPECT_EQ(result, depth < kMaxCompileDepth ? 0 : -60) << NvxUtf16ToUtf8(shape) << " " << depth;
    }
  }
  EXPECT_EQ(FreeForm(nested(100), code), 0);
  EXPECT_EQ(FreeForm(nested(100'000), code), -60);
  EXPECT_EQ(FreeForm(u"Print(" + nested(100'000) + u")", code), -60);
}

TEST_F(CompileErrorsTest, CodeAndSubCodeLengths) {
  std::string code;
  const std::u16string text(40'000, u'x');
  EXPECT_EQ(FreeForm(u"'" + text + u"' + '" + text + u"'", code), -60) << "more than 65,535 bytes of code";
  EXPECT_EQ(FreeForm(u"'" + std::u16string(70'000, u'x') + u"'", code), -60) << "a text of more than 65,535 units";
  ASSERT_EQ(coder->BeginScan(kKunden, 1, u"'" + text + u"' + '" + text + u"'"), 0);
  EXPECT_EQ(coder->CodeExpression(), -60);
  const std::u16string long250(125, u'y');
  EXPECT_EQ(FreeForm(u"Print('" + long250 + u"y')", code), 0) << "3 + 252 bytes of sub-code fit";
  EXPECT_EQ(FreeForm(u"Print('" + long250 + u"yy')", code), -60) << "3 + 254 bytes do not";
  EXPECT_EQ(FreeForm(u"CountRecs(Name = '" + long250 + u"')", code), -60);
  ASSERT_EQ(coder->BeginScan(kKunden, 1, u"CountRecs(Name = '" + long250 + u"')"), 0);
  EXPECT_EQ(coder->CodeCondition(), -60);
}

TEST_F(CompileErrorsTest, ChoiceTakesAtMost100Choices) {
  const auto choice = [](int32_t Count) {
    std::u16string text = u"Choice(k";
    for (int32_t i = 0; i < Count; ++i) text += u", 1";
    return text + u")";
  };
  std::string code;
  EXPECT_EQ(FreeForm(choice(100), code), 0);
  EXPECT_EQ(FreeForm(choice(101), code), -60);
  EXPECT_EQ(Condition(choice(100), code), 0);
  EXPECT_EQ(Condition(choice(101), code), -60);
}

TEST_F(CompileErrorsTest, LinkPathsTakeAtMost15Hops) {
  const auto path = [](int32_t Hops) {
    std::u16string text;
    for (int32_t i = 0; i < Hops; ++i) text += u"Chef.";
    return text + u"Name";
  };
  std::string code;
  ASSERT_EQ(FreeForm(path(15), code), 0);
  EXPECT_EQ(static_cast<uint8_t>(code[1]), 15);
  EXPECT_EQ(FreeForm(path(16), code), -60);
  ASSERT_EQ(Condition(path(15), code), 0);
  EXPECT_EQ(static_cast<uint8_t>(code[1]), 15);
  EXPECT_EQ(Condition(path(16), code), -60);
}

TEST_F(CompileErrorsTest, ALinkToATableThatIsNotOpenIs88) {
  LinkColumn(kKunden, 4).TargetSlot = 40;
  std::string code;
  ExpectRecorded(FreeForm(u"Ort.Plz", code), u"Ort.Plz", {88, "Orte", 1});
}

} // namespace

namespace {

// ---------------------------------------------------------------------------
// Bad input

TEST_F(CompileErrorsTest, RandomTextsGiveErrorsOrCodeNeverAFault) {
  // Pieces of the language and stray characters, shuffled with a fixed seed.
  const std::u16string pieces[] = {u"Name", u"Kunde", u".", u"(", u")", u"[", u"]", u"'", u"\"", u",", u" ",
                                   u"+",    u"*",     u":", u"=", u"<", u">", u"?", u"??", u"$", u"{", u"}",
                                   u"^",    u"@",     u"1", u"1.2.2000", u"D'", u"Sum", u"Choice", u"NLoop",
                                   u"in",   u"from",  u"upto", u"not", u"..", u"a", u"as", u"Real", u"L 5",
                                   u"Print", u"CountRecs", u"ExecMacro", u"Farbe", u"Gruen", u"\u00C4", u"\u00DF"};
  std::mt19937 random(20240521);
  std::uniform_int_distribution<size_t> pick(0, std::size(pieces) - 1);
  std::uniform_int_distribution<int> length(1, 24);
  for (int round = 0; round < 4000; ++round) {
    std::u16string source;
    for (int n = length(random); n > 0; --n) source += pieces[pick(random)];
    std::string code;
    const int16_t freeForm = FreeForm(source, code);
    EXPECT_LE(freeForm, 0);
    if (freeForm < 0) {
      EXPECT_EQ(services->ErrorCode(), freeForm) << NvxUtf16ToUtf8(source);
    }
    if (coder->BeginScan(kKunden, 1, source) == 0) {
      const int16_t grammar = coder->CodeCondition();
      if (grammar < 0) {
        EXPECT_EQ(services->ErrorCode(), grammar) << NvxUtf16ToUtf8(source);
      }
    }
    (void)Decoded(code);
  }
}

TEST_F(CompileErrorsTest, RandomCodeDecodesWithoutReadingPastItsEnd) {
  std::mt19937 random(77);
  std::uniform_int_distribution<int> byte(0, 255);
  std::uniform_int_distribution<int> length(1, 40);
  for (int round = 0; round < 3000; ++round) {
    std::string code;
    for (int n = length(random); n > 0; --n) code.push_back(static_cast<char>(byte(random)));
    EXPECT_LE(Decoded(code).size(), 255u);
    for (int32_t pos = 1; pos <= static_cast<int32_t>(code.size());) {
      const int32_t before = pos;
      if (SkipCodeItem(code, pos) != 0) break;
      ASSERT_GT(pos, before);
      ASSERT_LE(pos, static_cast<int32_t>(code.size()) + 1);
    }
  }
}

} // namespace
