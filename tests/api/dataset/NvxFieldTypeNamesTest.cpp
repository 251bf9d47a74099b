// Field-type names, the identifier rule, MakeIdentifier (cut to 39
// characters and made unique), the one-line description of a field
// definition and the comparison of an old and a new definition, as tables
// taken from the type-name and comparison tables the designers show.

#include <gtest/gtest.h>

#include <string>

#include "api/dataset/NvxFieldDefs.h"
#include "api/dataset/NvxFieldTypeNames.h"
#include "platform/dataset/FieldDef.h"

namespace nvx::dataset {

namespace {

TEST(FieldTypeNames, EveryCodeHasItsNameAndTheHighBitIsIgnored) {
  // The high bit is masked off before the lookup: 129 is 128 + 1 and gives the name of 1, 147 is
  // 128 + 19 and gives that of 19. Codes from 20 up, such as 20 and 127, fall back to "Unbekannt",
  // and so does 255, which masks to 127.
  const struct {
    uint8_t Code;
    const char* Name;
  } cases[] = {{0, "Unbekannt"},     {1, "Zeichenkette"}, {2, "Integer"},     {3, "SmallInt"},  {4, "Float"},
               {5, "Byte"},          {6, "JaNein"},       {7, "Datum"},       {8, "Memo"},      {9, "Auswahl"},
               {10, "AutoNummer"},   {11, "Kopplung"},    {12, "Blob"},       {13, "Zeit"},     {14, "Relation"},
               {15, "DatumZeit"},    {16, "Unicode"},     {17, "UnicodeMemo"}, {18, "LargeInt"}, {19, "GUID"},
               {20, "Unbekannt"},    {127, "Unbekannt"},  {128, "Unbekannt"}, {129, "Zeichenkette"},
               {147, "GUID"},        {255, "Unbekannt"}};
  // The code is printed as an int because a uint8_t would go to the stream as a character.
  for (const auto& c : cases) EXPECT_STREQ(NvxFieldTypeName(c.Code), c.Name) << int(c.Code);
}

TEST(FieldTypeNames, TheIdentifierRule) {
  // 39 characters is the longest length accepted; one more "x" in the table tips it over.
  const std::string longest(39, 'x');
  // Texts hold one byte per character, so an umlaut counts once towards the length. Literals such
  // as "\xDF" "e" are split because a hex escape takes in as many hex digits as follow it, and "e"
  // and "a" are hex digits.
  const struct {
    std::string Text;
    TNvxIdentifierCheck Expected;
  } cases[] = {
      {"", TNvxIdentifierCheck::BadLength},
      {longest, TNvxIdentifierCheck::Valid},
      {longest + "x", TNvxIdentifierCheck::BadLength},
      {"Stra\xDF" "e-2_b", TNvxIdentifierCheck::Valid},                   // ß, hyphen, digit, underscore
      {"\xC4rger\xF6\xFC\xE4\xD6\xDC", TNvxIdentifierCheck::Valid},         // the umlauts are letters
      {"1Kunde", TNvxIdentifierCheck::BadCharacter},                      // leading digit
      {"_Kunde", TNvxIdentifierCheck::BadCharacter},                      // leading underscore
      {"\xDF" "a", TNvxIdentifierCheck::BadCharacter},                    // ß is no letter
      {"Kunden Nr", TNvxIdentifierCheck::BadCharacter},                   // blank
      {"Preis\xE9", TNvxIdentifierCheck::BadCharacter},                   // é is no identifier character
  };
  for (const auto& c : cases) EXPECT_EQ(NvxCheckIdentifier(c.Text), c.Expected) << c.Text;
}

TEST(FieldTypeNames, MakeIdentifierGivesNamesTheRuleAccepts) {
  // A character that may not lead is replaced by "A", even if it would be valid further on: ß
  // stays in the middle of a word but not at its start. In "Preis (\x80)" the blank becomes "_"
  // and the last three characters are dropped. In the last row 46 characters are cut to 39, one
  // "a" and 38 underscores.
  const struct {
    std::string Text;
    std::string Expected;
  } cases[] = {
      {"", ""},
      {"1 Kunde/Nummer", "A_KundeNummer"}, // digit replaced, blank "_", slash dropped
      {"Stra\xDF" "e", "Stra\xDF" "e"},
      {"\xDF" "x", "Ax"},
      {"Preis (\x80)", "Preis_"},
      {std::string(50, 'k'), std::string(39, 'k')}, // cut to 39
      {"a" + std::string(45, ' '), "a" + std::string(38, '_')},
  };
  for (const auto& c : cases) {
    const std::string made = NvxMakeIdentifier(c.Text);
    EXPECT_EQ(made, c.Expected) << c.Text;
    // An empty text stays empty, and the rule refuses an empty name with BadLength, so only
    // non-empty results are held against it.
    if (!made.empty()) {
      EXPECT_EQ(NvxCheckIdentifier(made), TNvxIdentifierCheck::Valid) << made;
    }
  }
}

TEST(FieldTypeNames, TheMakerKeepsNamesApartIgnoringCaseAndWithinTheLimit) {
  // The maker remembers the names it has reserved or given out, so the expected results below
  // depend on the order of the calls.
  TNvxIdentifierMaker maker;
  maker.Reserve("Kunde");
  // The clash with the reserved "Kunde" is found without regard to case, but the new name keeps
  // the spelling it was asked for.
  EXPECT_EQ(maker.Make("kunde"), "kunde_2");
  // Dropping "!" leaves "Kunde", which is taken, and "Kunde_2" is taken as well by the "kunde_2"
  // just given out. The next free number is 3.
  EXPECT_EQ(maker.Make("Kunde!"), "Kunde_3");
  EXPECT_EQ(maker.Make("Ort"), "Ort");
  EXPECT_EQ(maker.Make("\xD6l"), "\xD6l");
  // Both letters differ only in case from the name before: \xD6 and \xF6 are the two cases of ö. A
  // fold limited to ASCII would miss the clash.
  EXPECT_EQ(maker.Make("\xF6L"), "\xF6L_2") << "the umlauts fold too";
  const std::string longName(45, 'n');
  const std::string first = maker.Make(longName);
  // The added "!" does not tell the names apart, so the same 39 characters come out and clash with
  // the first result.
  const std::string second = maker.Make(longName + "!");
  EXPECT_EQ(first, std::string(39, 'n'));
  // The suffix counts towards the limit, so the base is shortened to make room: 37 characters plus
  // the two of "_2" are 39 again.
  EXPECT_EQ(second, std::string(37, 'n') + "_2");
  EXPECT_EQ(NvxCheckIdentifier(second), TNvxIdentifierCheck::Valid);
  // An empty text gets no suffix and no substitute name; the caller has to deal with the empty
  // result.
  EXPECT_EQ(maker.Make(""), "");
}

// Definitions as a table designer edits them: an old and a new collection.
struct FieldDefPair : ::testing::Test {
  // As in any such pair, the framework collections are declared before the engine collections that
  // point to them.
  platform::dataset::TFieldDefs frameworkOld{nullptr}, frameworkNew{nullptr};
  TNvxFieldDefs oldDefs{nullptr, &frameworkOld}, newDefs{nullptr, &frameworkNew};
};

TEST_F(FieldDefPair, TheOneLineDescription) {
  // Only the string rows show the size, and a trailing " U" marks a field that is not required.
  // The specification is shown for enumerations, links and relations; an empty one on a link reads
  // "unbekannt", one beginning with "@" reads "rekursiv". The "$1" of an AutoInc field is left
  // out.
  const struct {
    TNvxDataType Type;
    int32_t Size;
    const char* Specification;
    bool Required;
    const char* Expected;
  } cases[] = {
      {TNvxDataType::dtString, 20, "", true, "Zeichenkette mit 20 Zeichen"},
      {TNvxDataType::dtString, 8, "", false, "Zeichenkette mit 8 Zeichen U"},
      {TNvxDataType::dtEnum, 0, "rot,gr\xFCn", true, "Auswahl aus rot,gr\xFCn"},
      {TNvxDataType::dtLink, 0, "", true, "Kopplung zu unbekannt"},
      {TNvxDataType::dtLink, 0, "@Eltern", false, "Kopplung rekursiv U"},
      {TNvxDataType::dtRelation, 0, "Kunden", true, "Relation zu Kunden"},
      {TNvxDataType::dtDate, 0, "", false, "Datum U"},
      {TNvxDataType::dtAutoInc, 0, "$1", true, "AutoNummer"},
      {TNvxDataType::dtGuid, 0, "", true, "GUID"},
  };
  // The definitions pile up in newDefs from row to row, so the counter gives each its own name,
  // from F1 to F9.
  int32_t number = 0;
  for (const auto& c : cases) {
    TNvxFieldDef& def = newDefs.Add("F" + std::to_string(++number), c.Type, c.Required, c.Size);
    def.SetSpecification(c.Specification);
    EXPECT_EQ(NvxDescribeFieldDef(def), c.Expected);
  }
}

TEST_F(FieldDefPair, TheComparisonTakesTheFirstRuleThatApplies) {
  // One side of a comparison in plain values, so that a row can state the old and the new
  // definition next to each other.
  struct TDef {
    const char* Name;
    TNvxDataType Type;
    int32_t Size;
    const char* Specification;
    bool Required;
    const char* Calc;
  };
  const TDef text{"Name", TNvxDataType::dtString, 20, "", true, ""};
  // Several rows differ in more than one setting to pin down the order. A shorter size wins over a
  // changed specification (-1), and a longer one over both specification and required flag (1). A
  // changed specification is rated by type: -5 for enumerations, -7 for AutoInc, -4 for links and
  // relations, -100 for the date. Losing the required flag gives -3 on the string but -8 on
  // AutoInc.
  const struct {
    TDef Old, New;
    // The result is signed: of the differences listed, only the growing size gives a positive
    // number.
    int8_t Expected;
  } cases[] = {
      {text, text, 0},
      {text, {"name", TNvxDataType::dtString, 10, "", true, ""}, -6}, // names compare with case, before size
      {text, {"Name", TNvxDataType::dtMemo, 20, "", true, ""}, -2},
      {text, {"Name", TNvxDataType::dtString, 10, "x", true, ""}, -1},
      {text, {"Name", TNvxDataType::dtString, 30, "x", false, ""}, 1},
      {{"E", TNvxDataType::dtEnum, 0, "a,b", true, ""}, {"E", TNvxDataType::dtEnum, 0, "a,b,c", true, ""}, -5},
      {{"E", TNvxDataType::dtEnum, 0, "a,b", true, ""}, {"E", TNvxDataType::dtEnum, 0, "A,B", true, ""}, 0},
      {{"I", TNvxDataType::dtAutoInc, 0, "$1", true, ""}, {"I", TNvxDataType::dtAutoInc, 0, "$2", true, ""}, -7},
      {{"L", TNvxDataType::dtLink, 0, "Kunden", true, ""}, {"L", TNvxDataType::dtLink, 0, "Orte", true, ""}, -4},
      {{"R", TNvxDataType::dtRelation, 0, "K", true, ""}, {"R", TNvxDataType::dtRelation, 0, "O", true, ""}, -4},
      {{"D", TNvxDataType::dtDate, 0, "a", true, ""}, {"D", TNvxDataType::dtDate, 0, "b", true, ""}, -100},
      {{"I", TNvxDataType::dtAutoInc, 0, "$1", true, ""}, {"I", TNvxDataType::dtAutoInc, 0, "$1", false, ""}, -8},
      {text, {"Name", TNvxDataType::dtString, 20, "", false, ""}, -3},
      {{"C", TNvxDataType::dtInteger, 0, "", true, "a+1"}, {"C", TNvxDataType::dtInteger, 0, "", true, "a+2"}, -9},
      {{"C", TNvxDataType::dtInteger, 0, "", true, "a+1"}, {"C", TNvxDataType::dtInteger, 0, "", true, "A+1"}, 0},
  };
  // The return type is spelled out as a reference; with plain deduction the lambda would return a
  // copy instead of the definition the collection owns.
  auto make = [](TNvxFieldDefs& Defs, const TDef& D) -> TNvxFieldDef& {
    TNvxFieldDef& def = Defs.Add(D.Name, D.Type, D.Required, D.Size);
    def.SetSpecification(D.Specification);
    def.SetCalcExpression(D.Calc);
    return def;
  };
  for (const auto& c : cases) {
    // Rows reuse the same names, so all four collections start empty each time. The engine
    // collections go first, so that none of their definitions is left over a framework definition
    // that is already gone.
    oldDefs.Clear();
    newDefs.Clear();
    frameworkOld.Clear();
    frameworkNew.Clear();
    // The two make calls may run in either order. They work on separate collections, so the result
    // does not depend on it.
    EXPECT_EQ(NvxCompareFieldDefs(make(oldDefs, c.Old), make(newDefs, c.New)), c.Expected)
        << c.Old.Name << " -> " << c.New.Name << " " << int(c.Old.Type);
  }
}

} // namespace

} // namespace nvx::dataset
