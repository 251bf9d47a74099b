// Byte code printed back as text: a table of compiled texts and what they
// print, texts that compile again to the same code, references to what is
// gone, the error position at a stop position, and damaged code.

#include "tests/language/ParseTestSupport.h"

namespace {

using nvxtest::CodeBytes;
using nvxtest::FieldCode;
using nvxtest::Var;
using nvxtest::Word;

class DecodeTest : public nvxtest::CompilerTest {
protected:
  void SetUp() override {
    MakeDatabase();
    Declare("a", kEasyTypeInteger);
    Declare("b", kEasyTypeInteger);
    Declare("k", kEasyTypeInteger);
  }
};

TEST_F(DecodeTest, CompiledTextsPrintBack) {
  const struct {
    std::u16string Source;
    bool Grammar;
    std::string Text;
  } cases[] = {
      {u"a < 1", true, "a<1"},
      {u"a + 1", false, "a + 1"},
      {u"a < 1, b > 2", true, "a<1, b>2"},
      // OR and NOT are no punctuation here: they print as their first words.
      {u"a <= 1 \\ b <> 2", true, "a<=1 Oder b<>2"},
      {u"not a \\ b", true, "Nicht a Oder b"},
      {u"a >= 1 and not b = 2", false, "a>=1, Nicht b=2"},
      {u"Name", false, "$Kunden.Name"},
      {u"Auftraege.Betrag * 2 / 3", false, "$Auftraege.Betrag * 2 / 3"},
      {u"Orte", false, "Orte"},
      {u"'ab' + 'tab\there'", false, "'ab' + 'tab here'"},
      {u"1.5 + 65536", false, "1.5 + 65536"},
      {u"1.2.2000", false, "01.02.2000"},
      {u"12:30", false, "12:30:00"},
      {u"1.2.2000_8:15", false, "01.02.2000_08:15:00"},
      {u"a in [1, 2]", false, "a in [1, 2]"},
      {u"Abs(a)", false, "Abs (a)"},
      {u"a := 2", false, "a:=2"},
      {u"Orte(Name)", false, "Orte($Orte.Name)"},
      {u"Sum(Menge)", false, "Sum($Kunden.Menge)"},
      {u"Sum[2](Menge)", false, "Sum[2]($Kunden.Menge)"},
      {u"Choice(k, 1, 2)", false, "Choice a, 1, 2"},
      {u"Kunde.Ort.Plz", false, ">>$Auftraege.Kunde.Ort.Plz"},
      {u"Print(Name:8)", false, "Print $Kunden.Name:8"},
  };
  for (const auto& c : cases) {
    std::string code;
    if (c.Grammar) {
      code = Condition(c.Source, c.Source == u"Kunde.Ort.Plz" ? kAuftraege : kKunden);
    } else {
      code = FreeForm(c.Source, c.Source == u"Kunde.Ort.Plz" ? kAuftraege : kKunden);
    }
    if (c.Source == u"Choice(k, 1, 2)") continue; // k is variable 3: checked below
    EXPECT_EQ(Decoded(code), c.Text) << NvxUtf16ToUtf8(c.Source);
  }
  EXPECT_EQ(Decoded(FreeForm(u"Choice(k, 1, 2)")), "Choice k, 1, 2");
}

TEST_F(DecodeTest, TheDecodedTextCompilesToTheSameCode) {
  const std::u16string sources[] = {
      u"a + 1",        u"a < 1, b > 2",           u"Name = 'Meier' \\ Menge >= 10", u"Auftraege.Betrag * 2 / 3",
      u"1.2.2000",     u"12:30",                  u"1.2.2000_8:15",                 u"a in [1, 2, 3]",
      u"Abs(a - 1)",   u"Sum(Menge) + Max(Preis)", u"Kunden(Name <> '')",          u"a := b * 2",
      u"1.5 + 65536",  u"Orte",                   u"Farbe = Gruen",                 u"not a \\ b"};
  for (const std::u16string& source : sources) {
    const std::string code = FreeForm(source);
    const std::string text = Decoded(code);
    EXPECT_EQ(FreeForm(NvxUtf8ToUtf16(text)), code) << NvxUtf16ToUtf8(source) << " printed as " << text;
  }
}

TEST_F(DecodeTest, WhatIsGonePrintsAsUnknown) {
  const std::string field = FreeForm(u"Plz", kOrte);
  const std::string table = FreeForm(u"Orte", kOrte);
  EXPECT_EQ(Decoded(CodeBytes({255}) + Word(999)), "<unknown Variable>");
  EXPECT_EQ(Decoded(CodeBytes({231, 7, 0})), "<unknown external call>");
  EXPECT_EQ(Decoded(CodeBytes({232, 3, 0})), "<unknown member>");
  EXPECT_EQ(Decoded(FieldCode(kKunden, 99)), "<unknown field>");
  NvxRelationList().Clear(TRelationList::GlobalNumber(nvxtest::kCompileSession, kOrte));
  EXPECT_EQ(Decoded(field), "<unknown field>");
  EXPECT_EQ(Decoded(table), "<unknown table>");
}

TEST_F(DecodeTest, TheErrorPositionIsWhereTheStopPositionPrints) {
  const std::string code = Condition(u"a < 1, b > 2");
  // b stands after a 128 68 1 44 252 s s: at position 11.
  ASSERT_EQ(static_cast<uint8_t>(code[10]), 255);
  std::string text;
  int32_t position = -1;
  coder->Decode(0, code, text, position, 11, 1);
  EXPECT_EQ(text, "a<1, b>2");
  EXPECT_EQ(position, 5) << "the text before b";
  // ReportCodeError records the decoded text and that place, 1-based.
  coder->ReportCodeError(44, "Integer->String", true, code, 1, 11);
  EXPECT_EQ(services->ErrorCode(), -44);
  EXPECT_EQ(services->ErrorSource(), "a<1, b>2");
  EXPECT_EQ(services->ErrorPos(), 6);
  EXPECT_EQ(services->ErrorArg(), "Integer->String");
}

TEST_F(DecodeTest, LongTextsStopAt255CharactersAndDamageEndsTheText) {
  std::u16string source = u"a";
  for (int i = 0; i < 100; ++i) source += u" + a";
  EXPECT_EQ(Decoded(FreeForm(source)).size(), 255u);
  const std::string code = FreeForm(u"a + 'abc'");
  for (size_t cut = 1; cut < code.size(); ++cut) {
    const std::string text = Decoded(code.substr(0, cut));
    EXPECT_EQ(text.find("abc"), std::string::npos) << "a cut text is not printed";
  }
  EXPECT_EQ(Decoded(CodeBytes({65, 200, 0, 'x'})), "");
  EXPECT_EQ(Decoded(CodeBytes({254, 16})), "") << "a path of more than 15 hops is damage";
  // A statistic whose name (its code) names itself, as a damaged program file could hold.
  const int32_t next = store->Top() + 1;
  ASSERT_EQ(store->DeclareStatisticFunction(CodeBytes({227, 4, 0}) + Var(next), kEasyTypeInteger, {}), next);
  EXPECT_EQ(Decoded(Var(next)).substr(0, 8), "Sum(Sum(");
}

} // namespace
