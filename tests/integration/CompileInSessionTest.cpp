// The compilers of a local session: byte code of the compilers' edge cases
// against a small database made, opened and named through the session, with
// names resolving among the tables open in the session's slots.

#include <gtest/gtest.h>

#include <initializer_list>

#include "language/values/Nvx02Values.h"
#include "language/lexicon/NvxResWords.h"
#include "tests/integration/SessionDatabase.h"

namespace {

using namespace integration;

// Code bytes written out, each number one byte.
std::string Code(std::initializer_list<int> Values) {
  std::string code;
  for (const int value : Values) code.push_back(static_cast<char>(value));
  return code;
}
// A field operand: 185, slot, 16-bit column.
std::string Field(int Slot, int Column) { return Code({185, Slot, Column & 0xFF, Column >> 8}); }
// A variable operand: 255, 16-bit number.
std::string Var(int Number) { return Code({255, Number & 0xFF, Number >> 8}); }
// A skip marker of AND and OR: 252, the 16-bit length of the right operand, the operand.
std::string Marker(const std::string& Right) {
  const auto size = static_cast<int>(Right.size());
  return Code({252, size & 0xFF, size >> 8}) + Right;
}

class CompileInSessionTest : public SessionDatabase {
protected:
  void SetUp() override {
    MakeSmallDatabase();
    int16_t error = 0;
    const int16_t unit = Store().AddUnit("test.mod", "test.mod", error, kUnitModule, "", "");
    ASSERT_GT(unit, 0);
    Store().SetCurrentUnit(unit);
    Store().AppendUsedUnit(unit);
  }
  int32_t Declare(std::string_view Name) {
    const int32_t number = Store().DeclareVariable(Name, false, kEasyTypeInteger);
    EXPECT_GT(number, 0);
    return number;
  }
  // The free-form compiler with every open table visible.
  int16_t FreeForm(std::u16string_view Text, std::string& Code, TNvxRltnIdx Slot) {
    TNvxRltnSet used;
    return Coder().CompileInSession(0, Slot, Text, used, Code);
  }
  // The grammar compiler's condition; the whole text must compile.
  int16_t Condition(std::u16string_view Text, std::string& Code, TNvxRltnIdx Slot) {
    if (const int16_t error = Coder().BeginScan(Slot, 1, Text)) return error;
    const int16_t result = Coder().CodeCondition();
    Code = Coder().Code;
    if (result == 0 && Coder().Scanner.TokenKind != kTokEnd) return -1;
    return result;
  }
};

struct TCase {
  std::u16string Text;
  TNvxRltnIdx Slot;
  std::string Expected;
};

TEST_F(CompileInSessionTest, FreeFormCodeOfFieldsTablesLinkPathsAndBrackets) {
  const int32_t a = Declare("a");
  const TCase cases[] = {
      {u"Vorname", kKunden, Field(kKunden, 3)},
      {u"Kunden.Vorname", kAuftraege, Field(kKunden, 3)},
      {u"$Auftraege.Name", kKunden, Field(kAuftraege, 4)},
      {u"${Orte}", kKunden, Code({69, kOrte})},
      {u"$Kunden", kKunden, Field(kAuftraege, 7)}, // a column of one visible table before a table
      {u"Kunde.Ort.Plz", kAuftraege, Code({254, 2, kAuftraege, 2, 0, kKunden, 4, 0, kOrte, 3, 0})},
      {u"Orte(Name = 1), Name", kKunden,
       Code({69, kOrte, 40}) + Field(kOrte, 2) + Code({130, 68, 1, 41, 44}) + Field(kKunden, 2)},
      {u"Orte(Auftraege(Name), Name), Name", kKunden,
       Code({69, kOrte, 40, 69, kAuftraege, 40}) + Field(kAuftraege, 4) + Code({41, 44}) + Field(kOrte, 2) +
           Code({41, 44}) + Field(kKunden, 2)},
      {u"Name, Vorname, Ort.Plz", kKunden,
       Field(kKunden, 2) + Code({44}) + Field(kKunden, 3) + Code({44, 254, 1, kKunden, 4, 0, kOrte, 3, 0})},
      {u"Plz", 0, Field(kOrte, 3)}, // a column of exactly one open table
      {u"Farbe = Gruen", kKunden, Field(kKunden, 5) + Code({130, 68, 2})},
      {u"Auftraege.Groesse # Mittel", kKunden, Field(kAuftraege, 6) + Code({131, 68, 2})},
      {u"Mittel", kOrte, Code({68, 2})}, // the Enum value of any open table
      {u"a in [Menge, 2]", kKunden, Var(a) + Code({138, 224, 7, 0, 0, 0}) + Field(kKunden, 7) + Code({44, 68, 2})},
      {u"(a + 1) * 2 / 3 - ~a", kKunden,
       Code({40}) + Var(a) + Code({43, 68, 1, 41, 42, 68, 2, 47, 68, 3, 45, 126}) + Var(a)},
      {u"255 + 256 + 65536", kKunden, Code({68, 255, 43, 67, 0, 1, 43, 66, 0, 0, 1, 0, 0, 0, 0, 0})},
      {u"Menge as Real", kKunden, Field(kKunden, 7) + Code({186, kEasyTypeReal, 0})},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(NvxUtf16ToUtf8(c.Text));
    std::string code;
    ASSERT_EQ(FreeForm(c.Text, code, c.Slot), 0) << Error();
    EXPECT_EQ(code, c.Expected);
  }
}

TEST_F(CompileInSessionTest, GrammarCodeOfConditionsWithMarkersAndLinkPaths) {
  const int32_t a = Declare("a");
  const int32_t b = Declare("b");
  const int32_t c = Declare("c");
  const std::string inner = Code({40}) + Var(b) + Code({92}) + Marker(Var(c)) + Code({41});
  const TCase cases[] = {
      {u"a < 1, b > 2 \\ c", kKunden,
       Var(a) + Code({128, 68, 1, 44}) + Marker(Var(b) + Code({133, 68, 2})) + Code({92}) + Marker(Var(c))},
      {u"a and (b or c)", kKunden, Var(a) + Code({44}) + Marker(inner)},
      {u"Preis from 10 upto 20", kKunden, Field(kKunden, 6) + Code({127, 68, 10, 129, 68, 20})},
      {u"{Auftraege}.Betrag", kKunden, Field(kAuftraege, 3)},
      {u"Auftraege.Kunde.Name", kKunden, Code({254, 1, kAuftraege, 2, 0, kKunden, 2, 0})},
      {u"Kunde.Ort.Plz", kAuftraege, Code({254, 2, kAuftraege, 2, 0, kKunden, 4, 0, kOrte, 3, 0})},
      {u"Orte", kKunden, Code({69, kOrte})},
  };
  for (const TCase& t : cases) {
    SCOPED_TRACE(NvxUtf16ToUtf8(t.Text));
    std::string code;
    ASSERT_EQ(Condition(t.Text, code, t.Slot), 0) << Error();
    EXPECT_EQ(code, t.Expected);
  }
}

TEST_F(CompileInSessionTest, NamesResolveAmongTheTablesOpenInTheSession) {
  std::string code;
  EXPECT_EQ(FreeForm(u"Name", code, 0), -174) << "a column of several open tables is ambiguous";
  EXPECT_EQ(Services().ErrorArg(), "Name");

  // Strict typing: tables before fields; without it fields before tables.
  ASSERT_EQ(FreeForm(u"Kunden", code, kAuftraege), 0);
  EXPECT_EQ(code, Field(kAuftraege, 7));
  const bool strict = Solver().SetStrictTyping(true);
  ASSERT_EQ(FreeForm(u"Kunden", code, kAuftraege), 0);
  EXPECT_EQ(code, Code({69, kKunden}));
  Solver().SetStrictTyping(strict);

  // A table that leaves its slot is no longer a name; one opened later is.
  ASSERT_EQ(S().CloseRelation(kOrte, false, true), TNvxResult::Success()) << Error();
  EXPECT_LT(FreeForm(u"Orte.Plz", code, kKunden), 0);
  EXPECT_LT(FreeForm(u"Ort.Plz", code, kKunden), 0) << "the link's target is closed";
  Create(NewTable("Lager", {Column("Fach", ctLongInt)}));
  const TNvxRltnIdx lager = OpenTable("Lager");
  ASSERT_EQ(FreeForm(u"Lager.Fach + 1", code, kKunden), 0) << Error();
  EXPECT_EQ(code, Field(lager, 1) + Code({43, 68, 1}));
}

TEST_F(CompileInSessionTest, CompileErrorsAreRecordedInTheSessionWithTheirPosition) {
  const struct {
    std::u16string Text;
    int16_t Error;
    int32_t Position;
  } cases[] = {
      {u"Name + Unbekannt", -50, 8},
      {u"D'kein Datum'", -137, 1},
      {u"Choice()", -177, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(NvxUtf16ToUtf8(c.Text));
    std::string code;
    EXPECT_EQ(FreeForm(c.Text, code, kKunden), c.Error);
    EXPECT_EQ(Services().ErrorCode(), c.Error);
    EXPECT_EQ(Services().ErrorPos(), c.Position);
  }
}

} // namespace
