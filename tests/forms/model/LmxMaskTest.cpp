// The form model: builders, names, searches, settings and formats.

#include <gtest/gtest.h>

#include "forms/model/LmxMask.h"
#include "tests/forms/model/FormBytes.h"

namespace nvx::forms {
namespace {

using dataset::TNvxDataType;

// Returns Count string columns named Spalte0 onward. The third member is the number of decimals
// and the fourth the comma-separated choices of an enum column, as the type test further down
// shows; both stay unset here.
std::vector<TLmxColumnInfo> Columns(int Count) {
  std::vector<TLmxColumnInfo> columns;
  for (int i = 0; i < Count; ++i) columns.push_back({"Spalte" + std::to_string(i), TNvxDataType::dtString, 0, ""});
  return columns;
}

TEST(LmxMask, StandardFormsPlaceColumnsByTheirCount) {
  // The counts cover three layouts: 27 columns go three to a row, 30 and 48 go four to a row on
  // the form's page, and larger counts spread over tabs of at most 48. So 60 gives tabs of 48 and
  // 12, and 144 gives three full tabs.
  const struct {
    int Columns;
    int16_t Width;
    int PerRow;
    std::vector<int> PageColumns;  // empty: the columns sit on the form's page
  } cases[] = {
      {27, 2040, 3, {}},
      {30, 2680, 4, {}},
      {48, 2680, 4, {}},
      {60, 2680, 4, {48, 12}},
      {144, 2680, 4, {48, 48, 48}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Columns);
    const auto columns = Columns(c.Columns);
    TLmxMask form;
    form.BuildStandardForm(&columns);
    EXPECT_EQ(form.FormatCount(), 8);
    ASSERT_EQ(form.PageCount(), 1);
    const TLmxMaskPage& page = form.GetPage(0);
    EXPECT_EQ(page.Width, c.Width);
    const TLmxMaskPage* placed = &page;
    if (!c.PageColumns.empty()) {
      ASSERT_EQ(page.ElementCount(), 1);
      // The cast to a reference throws std::bad_cast when the single element is something other
      // than a page control, so the test fails here instead of going on with a wrong object.
      auto& control = dynamic_cast<TLmxPageControlElement&>(page.GetElement(0));
      EXPECT_EQ(control.AlignClient, 1);
      ASSERT_EQ(control.PageCount(), static_cast<int>(c.PageColumns.size()));
      for (int d = 0; d < control.PageCount(); ++d) {
        EXPECT_EQ(control.GetPage(d).Name, "Seite " + std::to_string(d + 1));
        // A column becomes two elements, a label and then its input, so a tab of 48 columns holds
        // 96 elements.
        EXPECT_EQ(control.GetPage(d).ElementCount(), 2 * c.PageColumns[static_cast<size_t>(d)]);
      }
      // The first tab is the fullest one, so it has the second row that the position checks below
      // index into.
      placed = &control.GetPage(0);
    } else {
      EXPECT_EQ(page.ElementCount(), 2 * c.Columns);
      const auto& last = page.GetElement(page.ElementCount() - 1);
      EXPECT_EQ(page.Height, last.Top + last.Bottom + 25);
    }
    // The first row holds PerRow columns; the next starts 120 units lower.
    const auto& label = dynamic_cast<const TLmxLabelElement&>(placed->GetElement(0));
    EXPECT_EQ(label.Caption, "Spalte0");
    // Labels sit at even indices and inputs at odd ones. With four columns a row, the fourth label
    // is element 6 and its left edge is 25 + 3 * 660 = 2005.
    EXPECT_EQ(placed->GetElement(2 * (c.PerRow - 1)).Left, 25 + (c.PerRow - 1) * 660);
    EXPECT_EQ(placed->GetElement(2 * c.PerRow).Top, 25 + 120);
    const auto& field = dynamic_cast<const TLmxInputField&>(placed->GetElement(1));
    EXPECT_EQ(field.ColumnName, "Spalte0");
    EXPECT_EQ(field.Name, "Spalte0Edit");
    EXPECT_EQ(field.Top, 75);
  }
  TLmxMask small;
  // BuildStandardForm takes a pointer to the list, so the list needs a name; the address of the
  // returned temporary could not be taken.
  const auto one = Columns(1);
  small.BuildStandardForm(&one);
  EXPECT_EQ(small.GetPage(0).Width, 680);
}

TEST(LmxMask, GeneratedFieldsFollowTheirColumnsTypes) {
  // Each column has a type that changes the generated field: decimals, a date picker, choices, a
  // taller memo, an automatic number. The relation column is there for the grid below, which
  // leaves it out.
  const std::vector<TLmxColumnInfo> columns = {
      {"Preis", TNvxDataType::dtFloat, 2, ""},     {"Am", TNvxDataType::dtDate, 0, ""},
      {"Farbe", TNvxDataType::dtEnum, 0, "rot,gruen"}, {"Notiz", TNvxDataType::dtMemo, 0, ""},
      {"Posten", TNvxDataType::dtRelation, 0, ""}, {"Nr", TNvxDataType::dtAutoInc, 0, ""},
  };
  TLmxMask form;
  form.BuildStandardForm(&columns);
  EXPECT_EQ(dynamic_cast<TLmxInputField*>(form.FindElement("PreisEdit"))->DecNum, 2);
  EXPECT_EQ(dynamic_cast<TLmxDateTimePickerField*>(form.FindElement("AmEdit"))->TimePortion, 0);
  // The column's choices arrive as one string and are split at the comma, in their given order.
  EXPECT_EQ(dynamic_cast<TLmxSelectionField*>(form.FindElement("FarbeEdit"))->Choices,
            (std::vector<std::string>{"rot", "gruen"}));
  const auto* memo = form.FindElement("NotizEdit");
  EXPECT_EQ(memo->TypeCode, etMemo);
  EXPECT_EQ(memo->Bottom, memo->Top + 60);
  EXPECT_EQ(form.FindElement("NrEdit")->TypeCode, etAutoNo);

  TLmxMask grid;
  grid.BuildGridLayout(&columns, true);
  ASSERT_EQ(grid.PageCount(), 2);
  EXPECT_EQ(grid.GetPage(0).ElementCount(), 5) << "relation columns are left out of a two-page grid";
  EXPECT_EQ(grid.GetPage(1).ElementCount(), 5);
  EXPECT_EQ(dynamic_cast<TLmxLabelElement&>(grid.GetPage(0).GetElement(0)).Alignment, 2);
  // Five columns remain of the six, and each takes a band of 111 units below a margin of 10, which
  // gives 565.
  EXPECT_EQ(grid.GetPage(0).Height, 10 + 5 * 111);

  const auto many = Columns(120);
  TLmxMask wide;
  wide.BuildGridLayout(&many, false);
  // Of the 120 columns 100 are used, and with a single page the label and the field of a column
  // both land on it, hence 200.
  EXPECT_EQ(wide.GetPage(0).ElementCount(), 200) << "at most 100 columns";
}

TEST(LmxMask, NamesAreFoundWithoutCaseInPageControlsAndSubForms) {
  // The tree has one named element in each kind of place: Kunde on a tab of a page control,
  // Schalter1 in the sub-form of a connection field and Schalter2 directly on the page.
  TLmxMask form;
  auto page = std::make_unique<TLmxMaskPage>();
  auto control = std::make_unique<TLmxPageControlElement>();
  auto inner = std::make_unique<TLmxMaskPage>();
  auto kunde = std::make_unique<TLmxInputField>();
  kunde->Name = "Kunde";
  // Names are set before the move, because the local pointer is empty once the page has taken the
  // element over.
  inner->AddElement(std::move(kunde));
  control->AddPage(std::move(inner));
  page->AddElement(std::move(control));
  auto grid = std::make_unique<TLmxConnectionField>();
  auto sub = std::make_unique<TLmxMaskPage>();
  auto posten = std::make_unique<TLmxMacroField>();
  posten->Name = "Schalter1";
  sub->AddElement(std::move(posten));
  grid->SubForm()->AddPage(std::move(sub));
  page->AddElement(std::move(grid));
  auto second = std::make_unique<TLmxMacroField>();
  second->Name = "Schalter2";
  page->AddElement(std::move(second));
  form.AddPage(std::move(page));

  EXPECT_NE(form.FindElement("KUNDE"), nullptr);
  EXPECT_NE(form.FindElement("schalter1"), nullptr);
  // The whole name has to match; an existing name that is merely a prefix of the one sought does
  // not count.
  EXPECT_EQ(form.FindElement("Kunde2"), nullptr);
  // The argument supplies only its kind, which selects the prefix. Schalter1 in the sub-form and
  // Schalter2 on the page are both taken, so the nested one counts too and 3 is the next free
  // number.
  EXPECT_EQ(form.MakeElementName(TLmxMacroField()), "Schalter3");
  EXPECT_EQ(form.MakeElementName(TLmxLabelElement()), "Beschriftung1");
  EXPECT_THROW(form.GetPage(1), platform::EListError);
}

TEST(LmxMask, SettingsByName) {
  TLmxMask form;
  // WIDTH below is stored in the form's first page, so a page must exist before it is set.
  form.AddPage(std::make_unique<TLmxMaskPage>());
  form.SetPropertyByName("tabformat", "3");
  EXPECT_EQ(form.TabFormat, 0);
  form.SetPropertyByName("showtabs", "true");
  EXPECT_EQ(form.ShowTabs, -1);
  form.SetPropertyByName("ShowTabs", "ja");
  // A text other than "true" switches the setting off; "ja" replaces the -1 set just before
  // instead of leaving it alone.
  EXPECT_EQ(form.ShowTabs, 0);
  form.SetPropertyByName("onopen", "Modul.Start");
  EXPECT_EQ(form.OnOpen, "Modul.Start");
  form.SetPropertyByName("WIDTH", "1234");
  EXPECT_EQ(form.GetPage(0).Width, 1234);
  EXPECT_THROW(form.SetPropertyByName("TABLEPAGE", "x"), platform::EConvertError);
  // An unknown name is ignored: there is nothing to compare, but an exception here would fail the
  // test.
  form.SetPropertyByName("Unbekannt", "1");
}

TEST(LmxMask, FormatsDescribeBoldAtTheWeightTheFontIsMadeBold) {
  TLmxMask form;
  form.CreateDefaultFormats();
  ASSERT_EQ(form.FormatCount(), 8);
  // The literal is split because a hex escape takes in all hex digits that follow it; joined, the
  // "be" of the word would become part of the escape.
  EXPECT_EQ(form.GetFormat(1).Name, "\xDC" "berschrift 1");
  EXPECT_EQ(form.GetFormat(7).Name, "Flie\xDF" "text");
  EXPECT_EQ(form.GetFormat(0).Font.Height, -35);
  EXPECT_EQ(form.GetFormat(1).GetPointSize(), -24);
  // This is a copy, so the changes below do not touch the form's own format.
  TLmxFormat format = form.GetFormat(0);
  // Weight 600 is bold neither in the description nor in the created font, while 700 is bold in
  // both. The two must switch at the same weight, or the text would describe a font that is not
  // drawn.
  format.Font.Weight = 600;
  EXPECT_EQ(format.Description(), "Standard (Arial 10 pt, clBlack)");
  EXPECT_FALSE(format.CreateFont().Bold);
  format.Font.Weight = 700;
  format.Font.Italic = 1;
  // The colour set before is described by its name, clBlack; one without a name is written as $
  // and eight hex digits.
  format.Color = 0x00123456;
  EXPECT_EQ(format.Description(), "Standard (Arial 10 pt, fett, kursiv, $00123456)");
  EXPECT_TRUE(format.CreateFont().Bold);
  EXPECT_EQ(format.CreateFont().PointSize, 10);
  EXPECT_EQ(ParagraphFormatName(12), "Schriftart 2");
  EXPECT_EQ(ParagraphFormatName(9), "Liste 2");
}

TEST(LmxMask, AssignMaskCopiesThroughTheStream) {
  const auto columns = Columns(5);
  TLmxMask source;
  source.BuildStandardForm(&columns);
  source.MenuFilter->NoFilter = false;
  TLmxMask copy;
  // The target already has content, built without columns by passing null, so AssignMask has to
  // replace it and not add to it.
  copy.BuildStandardForm(nullptr);
  copy.AssignMask(source);
  // Comparing the written streams covers whatever a form saves, without naming the members one by
  // one.
  EXPECT_EQ(test::FormStream(copy), test::FormStream(source));
}

} // namespace
} // namespace nvx::forms
