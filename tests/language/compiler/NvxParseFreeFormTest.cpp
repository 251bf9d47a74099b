// The free-form compiler's byte code against a small database of real table
// files: copied punctuation and operators, literals and output formats, the
// order in which names resolve with and without strict typing, table
// brackets, link paths, and the constructs with their compile-time runs.

#include "foundation/NvxDate.h"
#include "tests/language/ParseTestSupport.h"

namespace {

using nvxtest::CodeBytes;
using nvxtest::FieldCode;
using nvxtest::Var;
using nvxtest::Word;

class FreeFormTest : public nvxtest::CompilerTest {
protected:
  void SetUp() override { MakeDatabase(); }
  static std::string Real(double Value) {
    std::string code;
    EmitRealConstant(code, Value);
    return code;
  }
  // The number of the variable a code of 255 and a number names.
  static int32_t VariableOf(const std::string& Code) {
    return Code.size() == 3 && static_cast<uint8_t>(Code[0]) == 255
               ? static_cast<uint8_t>(Code[1]) | (static_cast<uint8_t>(Code[2]) << 8)
               : -1;
  }
};

TEST_F(FreeFormTest, OperatorsAndPunctuationAreCopiedWithoutMarkers) {
  const int32_t a = Declare("a", kEasyTypeInteger);
  const struct {
    std::u16string Text;
    std::string Code;
  } cases[] = {
      {u"a < 1, a > 2 \\ a", Var(a) + CodeBytes({128, 68, 1, 44}) + Var(a) + CodeBytes({133, 68, 2, 92}) + Var(a)},
      {u"a <= 1 & a >= 2", Var(a) + CodeBytes({129, 68, 1, 44}) + Var(a) + CodeBytes({132, 68, 2})},
      {u"a <> 1 # a >< 2", Var(a) + CodeBytes({131, 68, 1, 131}) + Var(a) + CodeBytes({131, 68, 2})},
      {u"a = 1 | a ? 2", Var(a) + CodeBytes({130, 68, 1, 134}) + Var(a) + CodeBytes({135, 68, 2})},
      {u"a and a or not a", Var(a) + CodeBytes({44}) + Var(a) + CodeBytes({92, 126}) + Var(a)},
      {u"(a + 1) * 2 / 3 - ~a", CodeBytes({40}) + Var(a) + CodeBytes({43, 68, 1, 41, 42, 68, 2, 47, 68, 3, 45, 126}) + Var(a)},
      {u"a Div 2 Mod 3", Var(a) + CodeBytes({154, 68, 2, 153, 68, 3})},
      {u"a;2", Var(a) + CodeBytes({59, 68, 2})},
      {u"a := 1", Var(a) + CodeBytes({253, 68, 1})},
      {u"^M", CodeBytes({65, 1, 0, 13, 0})},
      {u"'ab'", CodeBytes({65, 2, 0, 97, 0, 98, 0})},
      {u"\"it's\"", CodeBytes({65, 4, 0, 'i', 0, 't', 0, '\'', 0, 's', 0})},
      {u"a .. the rest is a comment", Var(a)},
      {u"255 + 256 + 65536", CodeBytes({68, 255, 43, 67, 0, 1, 43, 66, 0, 0, 1, 0, 0, 0, 0, 0})},
  };
  for (const auto& c : cases) EXPECT_EQ(FreeForm(c.Text), c.Code) << NvxUtf16ToUtf8(c.Text);
}

TEST_F(FreeFormTest, LiteralsOfDatesTimesAndNumbers) {
  TNvxTimeStampRec stamp;
  ASSERT_EQ(NvxStrToTimeStamp("1.2.2000", stamp), 0);
  EXPECT_EQ(FreeForm(u"D'1.2.2000'"), Real(NvxTimeStampToDouble(stamp)));
  ASSERT_EQ(NvxStrToTimeStamp("1.2.2000_12:30", stamp), 0);
  EXPECT_EQ(FreeForm(u"T\"1.2.2000_12:30\""), Real(NvxTimeStampToDouble(stamp)));
  std::string date;
  TNvxVariant value;
  ASSERT_EQ(ParseValueLiteral(u"1.2.2000", value), 0);
  ASSERT_EQ(EmitConstant(date, value), 0);
  EXPECT_EQ(FreeForm(u"1.2.2000"), date);
  EXPECT_EQ(static_cast<uint8_t>(FreeForm(u"1.2.2000_8:00")[0]), 96);
  EXPECT_EQ(static_cast<uint8_t>(FreeForm(u"12:30")[0]), 94);
  EXPECT_EQ(static_cast<uint8_t>(FreeForm(u"1.5")[0]), 64);
  // A date the parser refuses, the empty one included, is 137 with its text.
  for (const std::u16string text : {u"D''", u"D'31.2.2000'", u"D'kein Datum'"}) {
    std::string code;
    EXPECT_EQ(FreeForm(text, code), -137) << NvxUtf16ToUtf8(text);
  }
  EXPECT_EQ(services->ErrorArg(), "kein Datum");
}

TEST_F(FreeFormTest, OutputFormatsFollowAValue) {
  const int32_t l = Declare("L", kEasyTypeInteger);
  const std::string name = FieldCode(kKunden, 2);
  const struct {
    std::u16string Text;
    std::string Code;
  } cases[] = {
      {u"Name:10", name + CodeBytes({58, 68, 10})},
      {u"Name : 300", name + CodeBytes({58, 67, 44, 1})},
      {u"Name L 5", name + CodeBytes({89, 68, 5})},
      {u"Name R  12 F", name + CodeBytes({90, 68, 12, 70})},
      {u"Name:10.", name + CodeBytes({58, 68, 10, 46})},
      {u"Name:10_", name + CodeBytes({58, 68, 10, 95})},
      {u"Name:Fx", name + CodeBytes({58})} /* ":" before no number is copied; Fx a name */,
      {u"L", Var(l)},
      {u"L+5", Var(l) + CodeBytes({43, 68, 5})},
  };
  for (const auto& c : cases) {
    std::string code;
    const int16_t result = FreeForm(c.Text, code);
    if (c.Text == u"Name:Fx") {
      EXPECT_EQ(result, -50);
      continue;
    }
    EXPECT_EQ(result, 0) << NvxUtf16ToUtf8(c.Text);
    EXPECT_EQ(code, c.Code) << NvxUtf16ToUtf8(c.Text);
  }
}

TEST_F(FreeFormTest, FieldsTablesLinkPathsAndTableBrackets) {
  EXPECT_EQ(FreeForm(u"Vorname"), FieldCode(kKunden, 3));
  EXPECT_EQ(FreeForm(u"Kunden.Vorname", kAuftraege), FieldCode(kKunden, 3));
  EXPECT_EQ(FreeForm(u"$Auftraege.Name"), FieldCode(kAuftraege, 4));
  EXPECT_EQ(FreeForm(u"${Orte}"), CodeBytes({69, kOrte}));
  EXPECT_EQ(FreeForm(u"$Kunden"), FieldCode(kAuftraege, 7)) << "a column of one visible table before a table";
  EXPECT_EQ(FreeForm(u"Kunde.Ort.Plz", kAuftraege), CodeBytes({254, 2, kAuftraege, 2, 0, kKunden, 4, 0, kOrte, 3, 0}));
  // In Orte(Name = 1) the inner Name is a column of Orte; after the bracket the default slot is back.
  EXPECT_EQ(FreeForm(u"Orte(Name = 1), Name"),
            CodeBytes({69, kOrte, 40}) + FieldCode(kOrte, 2) + CodeBytes({130, 68, 1, 41, 44}) + FieldCode(kKunden, 2));
  EXPECT_EQ(FreeForm(u"Orte(Auftraege(Name), Name), Name"),
            CodeBytes({69, kOrte, 40, 69, kAuftraege, 40}) + FieldCode(kAuftraege, 4) + CodeBytes({41, 44}) +
                FieldCode(kOrte, 2) + CodeBytes({41, 44}) + FieldCode(kKunden, 2))
      << "nested table brackets give back their default slots in turn";
  TNvxRltnSet used;
  std::string code;
  ASSERT_EQ(coder->CompileInSession(0, kAuftraege, u"Kunde.Name + Betrag", used, code), 0);
  EXPECT_TRUE(RltnSetContains(used, kAuftraege));
  EXPECT_FALSE(RltnSetContains(used, kKunden)) << "the link path's later slots are in the second set";
  EXPECT_TRUE(RltnSetContains(coder->LinkRelations, kKunden));
}

TEST_F(FreeFormTest, FieldListsHaveTheFormTheEngineReads) {
  // Items separated by 44: a field 185, slot, column; a linked field 254, hops, entries.
  EXPECT_EQ(FreeForm(u"Name, Vorname, Ort.Plz"), FieldCode(kKunden, 2) + CodeBytes({44}) + FieldCode(kKunden, 3) +
                                                     CodeBytes({44, 254, 1, kKunden, 4, 0, kOrte, 3, 0}));
}

TEST_F(FreeFormTest, AColumnOfSeveralVisibleTablesIsAmbiguous) {
  std::string code;
  EXPECT_EQ(FreeForm(u"Name", code, 0), -174);
  EXPECT_EQ(services->ErrorArg(), "Name");
  EXPECT_EQ(FreeForm(u"$Auftraege.Name", 0), FieldCode(kAuftraege, 4));
  EXPECT_EQ(FreeForm(u"Plz", 0), FieldCode(kOrte, 3)) << "a column of exactly one visible table";
  // Only the visible tables count.
  int32_t position = 1;
  TNvxRltnSet used;
  ASSERT_EQ(coder->Compile(0, 0, position, u"Name", used, code, RltnSetOf(kOrte)), 0);
  EXPECT_EQ(code, FieldCode(kOrte, 2));
}

TEST_F(FreeFormTest, StrictTypingChangesTheOrderOfNames) {
  uint8_t group = 0;
  uint8_t number = 0;
  ASSERT_TRUE(LookupResWord("Abs", group, number));
  const int32_t abs = Declare("Abs", kEasyTypeInteger);
  EXPECT_EQ(FreeForm(u"Abs"), CodeBytes({group, number})) << "without strict typing the reserved word comes first";
  EXPECT_EQ(FreeForm(u"Kunden", kAuftraege), FieldCode(kAuftraege, 7)) << "fields before tables";
  solver->SetStrictTyping(true);
  EXPECT_EQ(FreeForm(u"Abs"), Var(abs)) << "with strict typing the variable comes first";
  EXPECT_EQ(FreeForm(u"Kunden", kAuftraege), CodeBytes({69, kKunden})) << "tables before fields";
}

TEST_F(FreeFormTest, EnumerationValuesOfTheFieldJustCompiledAndOfAnyTable) {
  for (bool strict : {false, true}) {
    solver->SetStrictTyping(strict);
    EXPECT_EQ(FreeForm(u"Farbe = Gruen"), FieldCode(kKunden, 5) + CodeBytes({130, 68, 2}));
    EXPECT_EQ(FreeForm(u"Auftraege.Groesse # Mittel"), FieldCode(kAuftraege, 6) + CodeBytes({131, 68, 2}));
    TNvxRltnSet used;
    std::string code;
    ASSERT_EQ(coder->CompileInSession(0, kOrte, u"Mittel", used, code), 0);
    EXPECT_EQ(code, CodeBytes({68, 2}));
    EXPECT_TRUE(RltnSetContains(used, kAuftraege)) << "the table of the value is used";
  }
  // A value that is also a reserved word: the word without strict typing, the value with it.
  uint8_t group = 0;
  uint8_t number = 0;
  ASSERT_TRUE(LookupResWord("Gross", group, number));
  solver->SetStrictTyping(false);
  EXPECT_EQ(FreeForm(u"Groesse = Gross", kAuftraege), FieldCode(kAuftraege, 6) + CodeBytes({130, group, number}));
  solver->SetStrictTyping(true);
  EXPECT_EQ(FreeForm(u"Groesse = Gross", kAuftraege), FieldCode(kAuftraege, 6) + CodeBytes({130, 68, 3}));
}

TEST_F(FreeFormTest, InListsAreEmbeddedCode) {
  const int32_t x = Declare("x", kEasyTypeInteger);
  EXPECT_EQ(FreeForm(u"x in [1, 2]"), Var(x) + CodeBytes({138, 224, 5, 0, 0, 0, 68, 1, 44, 68, 2}));
  EXPECT_EQ(FreeForm(u"x in [Menge, 2]"), Var(x) + CodeBytes({138, 224, 7, 0, 0, 0}) + FieldCode(kKunden, 7) +
                                              CodeBytes({44, 68, 2}));
  EXPECT_EQ(FreeForm(u"x[1]"), Var(x) + CodeBytes({91, 68, 1, 93})) << "a bracket after no in is copied";
}

TEST_F(FreeFormTest, ChoiceRunsOnceInTheCheckPassForItsTable) {
  const int32_t k = Declare("k", kEasyTypeInteger);
  const std::string sub = Var(k) + CodeBytes({44, 68, 1, 44, 68, 2});
  EXPECT_EQ(FreeForm(u"Choice(k, 1, 2)"), CodeBytes({213, 3, 0, 5, 0, 8, 0, 10, 0}) + sub + CodeBytes({0}));
  ASSERT_FALSE(solver->Runs.empty());
  EXPECT_EQ(solver->Runs.back().Code, CodeBytes({214}) + sub);
  EXPECT_EQ(solver->Runs.back().Mode, 0);
  EXPECT_EQ(FreeForm(u"XWert(k, 'a')"), FreeForm(u"Choice(k, 'a')"));
  for (const std::u16string text : {u"Choice()", u"Choice(k)", u"Choice", u"Choice(  )"}) {
    std::string code;
    EXPECT_EQ(FreeForm(text, code), -177) << NvxUtf16ToUtf8(text);
  }
  // An error of the run is the compiler's, with the evaluator's text.
  solver->Script[CodeBytes({214}) + Var(k) + CodeBytes({44, 68, 7})] = {44, {}, u"String->Integer"};
  std::string code;
  EXPECT_EQ(FreeForm(u"Choice(k, 7)", code), -44);
  EXPECT_EQ(services->ErrorArg(), "String->Integer");
}

TEST_F(FreeFormTest, StatisticFunctionsBecomeVariables) {
  const std::string sum = FreeForm(u"Sum(Betrag)", kAuftraege);
  EXPECT_EQ(FreeForm(u"Sum ( Betrag )", kAuftraege), sum);
  const std::string leveled = FreeForm(u"Sum[2](Betrag)", kAuftraege);
  ASSERT_NE(VariableOf(sum), -1);
  ASSERT_NE(VariableOf(leveled), -1);
  EXPECT_NE(VariableOf(sum), VariableOf(leveled));
  EXPECT_EQ(store->GetVariable(VariableOf(leveled))->Name, CodeBytes({227, 4, 2}) + FieldCode(kAuftraege, 3));
  // A statistic over a statistic depends on the inner one's tables and on slot 0.
  const std::string nested = FreeForm(u"Max(Sum(Betrag))", kAuftraege);
  const TNvxRltnSet dependencies = store->GetDependencies(VariableOf(nested));
  EXPECT_TRUE(RltnSetContains(dependencies, 0));
  EXPECT_TRUE(RltnSetContains(dependencies, kAuftraege));
  std::string code;
  EXPECT_EQ(FreeForm(u"Sum[2(Betrag)", code, kAuftraege), -56);
  EXPECT_EQ(FreeForm(u"Sum(Name)", code, kAuftraege), -139);
}

TEST_F(FreeFormTest, RecordLoopsPrintFieldsAndNLoop) {
  std::string set(32, '\0');
  set[0] = static_cast<char>(1 << kAuftraege);
  const std::string betrag = FieldCode(kAuftraege, 3);
  EXPECT_EQ(FreeForm(u"LinkSum(Betrag)", kAuftraege), CodeBytes({222}) + set + CodeBytes({4}) + betrag);
  EXPECT_EQ(FreeForm(u"LinkSum(Betrag)S", kAuftraege), CodeBytes({222}) + set + CodeBytes({4}) + betrag + CodeBytes({71}));
  std::string code;
  EXPECT_EQ(FreeForm(u"LinkSum(Betrag)Summe", code, kAuftraege), -50) << "an S that begins a name is no suffix";
  const std::string condition = betrag + CodeBytes({133, 68, 1});
  EXPECT_EQ(FreeForm(u"?\?(Betrag > 1)", kAuftraege), CodeBytes({216}) + set + CodeBytes({7}) + condition);
  EXPECT_EQ(FreeForm(u"Print(Betrag:8)", kAuftraege), CodeBytes({210, 7}) + betrag + CodeBytes({58, 68, 8}));
  EXPECT_EQ(FreeForm(u"Fields(Betrag)", kAuftraege), CodeBytes({221, 4}) + betrag);
  const int32_t i = Declare("i", kEasyTypeInteger);
  const std::string loop = Var(i) + CodeBytes({44, 68, 3, 44}) + Var(i);
  EXPECT_EQ(FreeForm(u"NLoop(i, 3, i)"), CodeBytes({215, 250, static_cast<int>(loop.size())}) + loop + CodeBytes({0}));
  EXPECT_EQ(solver->Runs.back().Code, CodeBytes({215, 250, static_cast<int>(loop.size())}) + loop + CodeBytes({0}));
  EXPECT_EQ(solver->Runs.back().Mode, 0) << "NLoop is only checked at compile time, never run";
}

TEST_F(FreeFormTest, TypeConversionsMembersAndGlobalMembers) {
  EXPECT_EQ(FreeForm(u"Menge as Real"), FieldCode(kKunden, 7) + CodeBytes({186, kEasyTypeReal, 0}));
  std::string code;
  EXPECT_EQ(FreeForm(u"Menge as Zahlwort", code), -164);
  TMemberAttributesList members(1);
  members[0].Name = "Beep";
  members[0].Signature = {{"", kEasyTypeInteger, 0, 0}, {"Times", kEasyTypeInteger, 0, 0}};
  const uint16_t system = RegisterEasyObjectClass(
      std::make_unique<nvxtest::PlainObjectClass>(":Sys", std::move(members), ""));
  EXPECT_EQ(FreeForm(u"Beep(2)"), CodeBytes({232}) + Word(EncodeMemberCode(system, 1)) + CodeBytes({40, 68, 2, 41}));
  // A class compiled for: its members are names of their own.
  TMemberAttributesList own(1);
  own[0].Name = "Weight";
  own[0].IsProperty = 1;
  own[0].Signature = {{"", kEasyTypeReal, 0, 0}};
  const uint16_t item = RegisterEasyObjectClass(std::make_unique<nvxtest::PlainObjectClass>("Item", std::move(own), ""));
  int32_t position = 1;
  TNvxRltnSet used;
  ASSERT_EQ(coder->Compile(item, kKunden, position, u"Weight * 2", used, code, RltnSetOf(kKunden)), 0);
  EXPECT_EQ(code, CodeBytes({182, 1, 0, 42, 68, 2}));
  EXPECT_EQ(coder->Compile(4711, kKunden, position, u"1", used, code, RltnSetOf(kKunden)), -133);
}

TEST_F(FreeFormTest, ProceduresAndTheirArgumentsAsText) {
  int16_t error = 0;
  ASSERT_NE(store->AddProcedure("Rabatt", error), nullptr);
  const int32_t p = store->FindProcedure("Rabatt");
  EXPECT_EQ(FreeForm(u"Rabatt(Preis, 2)"), CodeBytes({223}) + Word(p) + CodeBytes({40}) + FieldCode(kKunden, 6) +
                                               CodeBytes({44, 68, 2, 41}));
}

TEST_F(FreeFormTest, UserAggregatesAreVariablesWithAnObjectOfTheirClass) {
  int16_t error = 0;
  const int16_t unit = store->AddUnit("Mittelwert.mod", "Mittelwert.mod", error, kUnitModule, "", "");
  const int16_t testUnit = store->CurrentUnitNumber();
  store->SetCurrentUnit(unit);
  ASSERT_NE(store->AddProcedure("Reset", error), nullptr);
  ASSERT_NE(store->AddProcedure("Calculate", error), nullptr);
  store->SetCurrentUnit(testUnit);
  TMemberAttributesList members(2);
  members[0].Name = "Reset";
  members[0].Signature = {{"", 0, 0, 0}};
  members[1].Name = "Calculate";
  members[1].Signature = {{"", kEasyTypeReal, 0, 0}, {"Value", kEasyTypeReal, 0, 0}};
  const uint16_t mean = RegisterEasyObjectClass(
      std::make_unique<nvxtest::PlainObjectClass>("Mittelwert", std::move(members), ""));
  const int32_t objectsBefore = solver->ObjectCount();
  const std::string code = FreeForm(u"Mittelwert(Preis) + Mittelwert(Preis)");
  ASSERT_EQ(code.size(), 7u);
  EXPECT_EQ(code.substr(0, 3), code.substr(4, 3)) << "one variable for both uses";
  const TNvxVariable* variable = store->GetVariable(VariableOf(code.substr(0, 3)));
  ASSERT_NE(variable, nullptr);
  const TNvxUserAggregate* aggregate = variable->AsUserAggregate();
  ASSERT_NE(aggregate, nullptr);
  const std::string arguments = CodeBytes({40}) + FieldCode(kKunden, 6) + CodeBytes({41});
  EXPECT_EQ(aggregate->Name, CodeBytes({236}) + Word(mean) + arguments);
  EXPECT_EQ(aggregate->StartCode, CodeBytes({223}) + Word(store->FindModuleProcedure("Mittelwert", "Reset")));
  EXPECT_EQ(aggregate->StepCode, CodeBytes({223}) + Word(store->FindModuleProcedure("Mittelwert", "Calculate")) + arguments);
  EXPECT_EQ(aggregate->ValueType, kEasyTypeReal);
  EXPECT_EQ(solver->ObjectCount(), objectsBefore + 1);
  EXPECT_EQ(solver->ObjectClassId(aggregate->ObjectHandle), mean);
}

TEST_F(FreeFormTest, OutsideRoutinesHostNamesAndModules) {
  TNvxCoreExternalCalls* languageRoutines = TNvxCoreExternalCalls::Of(*services);
  ASSERT_NE(languageRoutines, nullptr);
  TNvxCoreExternalCalls& routines = *languageRoutines;
  TMemberAttributes strlen;
  strlen.Name = "strlen";
  strlen.Signature = {{"", kEasyTypeInteger, 0, 0}, {"Text", kEasyTypeString, 0, 0}};
  const TNvxNativeType natives[] = {TNvxNativeType::tntI4, TNvxNativeType::tntLPStr};
  ASSERT_EQ(routines.DeclareRoutine("libc.so.6", strlen, natives), 1);
  EXPECT_EQ(FreeForm(u"strlen('ab')"), CodeBytes({231, 1, 0, 40, 65, 2, 0, 'a', 0, 'b', 0, 41}));
  EXPECT_EQ(Decoded(FreeForm(u"strlen('ab')")), "strlen('ab')");

  struct Host : TNvxCoderCallbacks {
    bool OnLookupName(std::string_view Name) override { return Name == "Arial"; }
    bool OnUseModule(std::string_view FileName) override {
      ++Uses;
      return FileName == "Modul.mod";
    }
    void OnEndModule() override { ++Ends; }
    int Uses = 0;
    int Ends = 0;
  } host;
  coder->SetCallbacks(&host);
  std::string code;
  EXPECT_EQ(FreeForm(u"@Arial", code), -50) << "host names only with the coder's host-name flag";
  coder->HostNameFlag = 1;
  EXPECT_EQ(FreeForm(u"@Arial"), CodeBytes({72, 5, 'A', 'r', 'i', 'a', 'l'}));
  EXPECT_EQ(FreeForm(u"@Courier", code), -50);
  std::string module = CodeBytes({220, 40, 65});
  ASSERT_EQ(EmitWideText(module, u"Modul.mod"), 0);
  EXPECT_EQ(FreeForm(u"ExecMacro(Modul.mod, 1)"), module + CodeBytes({44, 68, 1, 41}));
  EXPECT_EQ(FreeForm(u"ExecMacro(Andere.mod)", code), -20);
  EXPECT_EQ(FreeForm(u"ExecMacro(Modul.mod, Unbekannt)", code), -50);
  EXPECT_EQ(host.Uses, 3);
  EXPECT_EQ(host.Ends, 2) << "every module made visible is given back, also after an error";
  coder->SetCallbacks(nullptr);
}

TEST_F(FreeFormTest, TheLinkModelKeepsItsPrimarySlot) {
  context->SetPrimarySlot(kOrte);
  (void)FreeForm(u"Orte(Name)");
  EXPECT_EQ(context->PrimarySlot(), kOrte);
}

} // namespace
