// The change list before a restructure: every difference of a column is
// listed (rename and enlarge both, decimal places too), deleted and new
// columns, the table's level and protection, and the rows for no change.

#include <gtest/gtest.h>

#include <QStringList>

#include "api/dataset/NvxFieldDefs.h"
#include "designers/tables/NvxTableChanges.h"
#include "designers/tables/NvxTableProperties.h"
#include "platform/dataset/FieldDef.h"

using designers::NvxColumnDifferences;
using designers::NvxListTableChanges;
using designers::TNvxChangeRow;
using designers::TNvxTableProperties;
using designers::TNvxTableState;
using nvx::dataset::TNvxDataType;
using nvx::dataset::TNvxFieldDef;

namespace {

// Defs is given the address of Framework, so Framework must be declared first: it is then built
// before Defs and destroyed after it. One object stands for one complete set of column
// definitions.
struct TChangeDefs {
  platform::dataset::TFieldDefs Framework{nullptr};
  nvx::dataset::TNvxFieldDefs Defs{nullptr, &Framework};
};

// Turns the vector into a QStringList so that it can be compared with a braced list, order
// included.
QStringList ChangeTexts(const std::vector<QString>& Rows) { return QStringList(Rows.begin(), Rows.end()); }

} // namespace

TEST(NvxTableChanges, EveryDifferenceOfAColumnIsListed) {
  const struct {
    const char* Case;
    std::function<void(TNvxFieldDef&)> Change;
    QStringList Expected;
  } cases[] = {
      {"nothing", [](TNvxFieldDef&) {}, {}},
      {"rename and enlarge",
       [](TNvxFieldDef& d) {
         // Name and size are compared independently, so one edit gives two texts. Both carry the
         // old name, \"Name\", because that is the one the user knows from the stored table.
         d.SetName("Nachname");
         d.SetSize(40);
       },
       {u"Name umbenannt."_qs, u"Name vergrößert."_qs}},
      {"rename and shrink",
       [](TNvxFieldDef& d) {
         // A rename that differs in case alone still counts as a rename.
         d.SetName("name");
         d.SetSize(5);
       },
       {u"Name umbenannt."_qs, u"Name verkleinert."_qs}},
      {"string to unicode, smaller",
       [](TNvxFieldDef& d) {
         // The size is compared as a plain number across the change of type: 10 is less than 20,
         // so the column counts as smaller.
         d.SetDataTypeNvx(TNvxDataType::dtWideString);
         d.SetSize(10);
       },
       {u"Name Datentyp geändert."_qs, u"Name verkleinert."_qs}},
      {"empty allowed and calculated",
       [](TNvxFieldDef& d) {
         // The text names the property that differs and does not say in which direction it
         // changed.
         d.SetRequired(true);
         d.SetCalcExpression("Upper(Name)");
       },
       {u"Name Eigenschaft Null-Unterscheidung geändert."_qs, u"Name Berechnungsformel geändert."_qs}},
  };
  for (const auto& c : cases) {
    TChangeDefs old, now;
    old.Defs.Add("Name", TNvxDataType::dtString, false, 20);
    // The new definition starts as a copy of the old one, so the change made on the next line is
    // the whole difference between them.
    now.Defs.Assign(old.Defs);
    c.Change(now.Defs.GetItem(0));
    EXPECT_EQ(ChangeTexts(NvxColumnDifferences(old.Defs.GetItem(0), now.Defs.GetItem(0))), c.Expected) << c.Case;
  }
}

// The same setter leads to a different text depending on the column's type: SetSpecification is
// reported as options for dtEnum, as display information for dtAutoInc and as a link for dtLink.
TEST(NvxTableChanges, SettingsOfTypesAndDecimalPlaces) {
  const struct {
    TNvxDataType Type;
    std::function<void(TNvxFieldDef&)> Change;
    QString Expected;
  } cases[] = {
      {TNvxDataType::dtFloat, [](TNvxFieldDef& d) { d.SetPrecision(4); }, u"X Nachkommastellen geändert."_qs},
      {TNvxDataType::dtEnum, [](TNvxFieldDef& d) { d.SetSpecification("a,b,c"); }, u"X Auswahloptionen geändert."_qs},
      {TNvxDataType::dtAutoInc, [](TNvxFieldDef& d) { d.SetSpecification("Name"); },
       u"X Anzeigeinformation der AutoNummer-Spalte geändert."_qs},
      {TNvxDataType::dtAutoInc, [](TNvxFieldDef& d) { d.SetIsSpecial(true); },
       u"X Eindeutigkeit-Eigenschaft der AutoNummer-Spalte geändert."_qs},
      {TNvxDataType::dtLink, [](TNvxFieldDef& d) { d.SetSpecification("Orte"); }, u"X Verknüpfung geändert."_qs},
  };
  for (const auto& c : cases) {
    TChangeDefs old, now;
    TNvxFieldDef& def = old.Defs.Add("X", c.Type, false, 0);
    // Start values must be set before Assign copies the definition. The change then goes from
    // \"a,b\" to \"a,b,c\", or from \"Kunden\" to \"Orte\"; the other types start without a
    // specification.
    if (c.Type == TNvxDataType::dtEnum) def.SetSpecification("a,b");
    if (c.Type == TNvxDataType::dtLink) def.SetSpecification("Kunden");
    now.Defs.Assign(old.Defs);
    c.Change(now.Defs.GetItem(0));
    // The list has a single entry, so a second, unwanted message fails the test as well as a
    // missing one.
    EXPECT_EQ(ChangeTexts(NvxColumnDifferences(old.Defs.GetItem(0), now.Defs.GetItem(0))), QStringList{c.Expected});
  }
}

TEST(NvxTableChanges, RowsOfTheWholeTable) {
  TChangeDefs old;
  // The number given here comes back as the first cell of a change row. A new column has no stored
  // number, so its cell is a null QString.
  old.Defs.Add("Nr", TNvxDataType::dtAutoInc, false, 0).SetColumnNo(1);
  old.Defs.Add("Name", TNvxDataType::dtString, false, 20).SetColumnNo(2);
  old.Defs.Add("Ort", TNvxDataType::dtString, false, 20).SetColumnNo(3);
  const TNvxTableState table{3, temRijndael, u"k", ""};

  // Builds a new state equal to the old one in columns, level, method and key, then lets Change
  // alter it. Without the level and the security set here, each call would risk listing
  // differences the case did not make.
  const auto rows = [&](const std::function<void(nvx::dataset::TNvxFieldDefs&, TNvxTableProperties&)>& Change) {
    TChangeDefs now;
    now.Defs.Assign(old.Defs);
    TNvxTableProperties properties;
    properties.SetTableLevel(3);
    properties.SetSecurity(table.Method, table.Key);
    Change(now.Defs, properties);
    return NvxListTableChanges(old.Defs, now.Defs, table, properties);
  };
  using R = std::vector<TNvxChangeRow>;
  // No difference does not give an empty list but two rows, so the user still reads what is going
  // to happen.
  EXPECT_EQ(rows([](auto&, auto&) {}),
            (R{{QString(), u"Keine Änderungen"_qs}, {QString(), u"Die Tabelle wird ohne Änderung reorganisiert."_qs}}));
  // The deletion moves Ort from index 2 to 1 and the rename takes its name away, yet it must be
  // recognised as the old column 3 and not listed as one deleted and one new. The deleted column
  // keeps its old number 2.
  EXPECT_EQ(rows([](auto& defs, auto&) {
              defs.Delete(defs.FindFieldDef("Name")->Index());
              defs.Add("Land", TNvxDataType::dtString, false, 20);
              defs.FindFieldDef("Ort")->SetName("Stadt");
            }),
            (R{{u"2"_qs, u"Name gelöscht."_qs}, {u"3"_qs, u"Ort umbenannt."_qs}, {QString(), u"Land neu."_qs}}));
  EXPECT_EQ(rows([](auto&, TNvxTableProperties& p) { p.SetTableLevel(2); }),
            (R{{QString(), u"Version der Tabelle geändert."_qs}}));
  EXPECT_EQ(rows([](auto&, TNvxTableProperties& p) { p.SetPassword(u"K"); }),
            (R{{QString(), u"Passwort oder Schlüssel geändert."_qs}}))
      << "a password differing in case is another password";
  // Method and password share one text: changing the method while the key stays \"k\" is reported
  // in the same words.
  EXPECT_EQ(rows([](auto&, TNvxTableProperties& p) { p.SetMethod(temBlowfish); }),
            (R{{QString(), u"Passwort oder Schlüssel geändert."_qs}}));
}
