// The report object adapters: units, frame sides, band types and filters,
// value texts and the rules that change more than one setting.

#include <memory>

#include <gtest/gtest.h>

#include "designers/reporteditor/LmxReportAdapters.h"

namespace reporteditortest {
namespace {

using namespace designers;
using nvx::report::TLmxBandKind;
using nvx::report::TLmxReportBand;
using nvx::report::TLmxReportPage;
using nvx::report::TLmxReportView;
using nvx::report::TLmxViewKind;

// Checks the adapters that present report views, bands and pages to the object inspector as named
// text properties. A counting host stands in for the designer, and a fixture hands out adapters
// that point at plain model objects, so a test can set a property through the adapter and then
// look at the model, or change the model and read the text back. A shown value takes two steps,
// GetPropertyText for the raw text and GetValue for the caption made from it. The unit, frame and
// band tables underneath are tested as free functions first.
class TAdapterHost final : public ILmxReportAdapterHost {
public:
  void MarkModified() override { ++Modified; }
  void RedrawPage() override { ++Redraws; }
  QStringList TableIdents() const override { return {u"Kunden"_qs, u"Orte"_qs}; }
  QStringList ChildBandNames() const override { return {}; }
  int Modified = 0;
  int Redraws = 0;
};

// One number goes through both directions, so each row holds two independent conversions and not a
// round trip. With 18 mm, UnitsToPixels gives 18 * 3.6 = 64.8, rounded to 65, while PixelsToUnits
// reads the same 18 as pixels and gives 5.
struct TUnitCase {
  int32_t Value;
  TLmxReportUnit Unit;
  int32_t Pixels;      // UnitsToPixels(Value)
  int32_t FromPixels;  // PixelsToUnits(Value)
};

// The ratio is 18 pixels to 5 mm, or 3.6 pixels per mm. The rows with 9 and 27 pixels are the ones
// that pin the rounding mode: they give 2.5 and 7.5 mm, and half to even takes the first down to 2
// and the second up to 8. Plain rounding half up would give 3 for the first.
TEST(LmxReportUnits, ConvertRoundsHalfToEven) {
  const TUnitCase cases[] = {
      {18, TLmxReportUnit::Millimetres, 65, 5},  // 18 px are 5 mm
      {9, TLmxReportUnit::Millimetres, 32, 2},   // 2.5 mm rounds to 2
      {5, TLmxReportUnit::Millimetres, 18, 1},   // 5 mm are 18 px
      {27, TLmxReportUnit::Millimetres, 97, 8},  // 7.5 mm rounds to 8
      {1, TLmxReportUnit::Inches, 91, 0},        // 1 inch is 91.44 px
      {91, TLmxReportUnit::Inches, 8321, 1},
      {7, TLmxReportUnit::Pixels, 7, 7},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(UnitsToPixels(c.Value, c.Unit), c.Pixels) << c.Value << " unit " << int(c.Unit);
    EXPECT_EQ(PixelsToUnits(c.Value, c.Unit), c.FromPixels) << c.Value << " unit " << int(c.Unit);
  }
}

TEST(LmxReportUnits, FrameLinesBitsAndTexts) {
  using nvx::report::LmxFrameSide::Bottom;
  using nvx::report::LmxFrameSide::Left;
  using nvx::report::LmxFrameSide::Right;
  using nvx::report::LmxFrameSide::Top;
  EXPECT_EQ(LmxFrameLinesBits(Left | Bottom), 4 | 2);
  EXPECT_EQ(LmxFrameLinesBits(Top | Right), 8 | 1);
  EXPECT_EQ(LmxModelSidesOfBits(4 | 2), Left | Bottom);
  EXPECT_EQ(LmxFrameLinesText(Left | Bottom), u"[flLeft,flBottom]"_qs);
  // Parsing ignores case, accepts a space after the comma and drops a name it does not know, so
  // the two known sides still come through.
  EXPECT_EQ(LmxModelSidesOfText(u"[flleft, flBottom, unbekannt]"_qs), Left | Bottom);
}

// Types outside the table, negative ones included, must give a fallback text, since the name is
// looked up from a plain int.
TEST(LmxReportUnits, BandTypeNamesAndFilters) {
  EXPECT_EQ(LmxBandTypeName(0), u"Report Titel (Prolog)"_qs);
  EXPECT_EQ(LmxBandTypeName(16), u"Gruppenkopf"_qs);
  EXPECT_EQ(LmxBandTypeName(22), u"Kein"_qs);
  EXPECT_EQ(LmxBandTypeName(99), u"Unbekannt"_qs);
  EXPECT_EQ(LmxBandTypeName(-1), u"Unbekannt"_qs);
  // The filter hides only what does not apply to a type. Height on a master data band stands for
  // the properties that stay visible.
  struct TFilterCase {
    int Type;
    const char16_t* Property;
    bool Shown;
  } cases[] = {
      {kLmxBandGroupFooter, u"GroupCondition", false}, {kLmxBandGroupFooter, u"NewPageAfter", false},
      {kLmxBandGroupHeader, u"GroupCondition", true},  {kLmxBandGroupHeader, u"DataSet", false},
      {kLmxBandPageFooter, u"ChildBand", false},       {kLmxBandPageHeader, u"ChildBand", true},
      {kLmxBandMasterData, u"DataSet", true},          {kLmxBandCrossData, u"DataSet", true},
      {kLmxBandPageHeader, u"NewPageAfter", false},    {kLmxBandMasterData, u"Height", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LmxBandShowsProperty(c.Type, QString::fromUtf16(c.Property)), c.Shown)
        << c.Type << " " << QString::fromUtf16(c.Property).toStdString();
  }
}

class LmxReportAdapters : public ::testing::Test {
protected:
  // The adapter keeps a bare pointer to the view and to the host, so both must outlive it. The
  // unit defaults to pixels, which leaves numbers unconverted in tests that are not about units.
  template <class T>
  std::unique_ptr<T> Adapter(TLmxReportView& V, TLmxReportUnit Unit = TLmxReportUnit::Pixels) {
    auto adapter = std::make_unique<T>();
    adapter->Designer = &host;
    adapter->View = &V;
    adapter->Units = Unit;
    return adapter;
  }
  // GetValue rewrites the text in place, so it has to be given the raw property text first;
  // calling it with an empty string would not show what the inspector row shows.
  QString Shown(controls::ILmxInspectable& A, const QString& Prop) {
    QString text = A.GetPropertyText(Prop);
    A.GetValue(Prop, text);
    return text;
  }
  TAdapterHost host;
};

// Reading rounds to whole units, so writing back all four sides would shift the ones not edited.
// Height 9 reads as 2 mm, and 2 mm would be 7 pixels. Setting one side must therefore leave the
// other three pixel values alone.
TEST_F(LmxReportAdapters, PositionsShowInTheUnitAndSetOnlyTheirOwnPixels) {
  TLmxReportView view;
  view.Name = u"Memo1";
  view.Bounds = {18, 37, 100, 9};
  auto memoPtr = Adapter<TfrMemoViewAsInspectable>(view, TLmxReportUnit::Millimetres);
  auto& memo = *memoPtr;
  EXPECT_EQ(memo.GetPropertyText(u"Left"_qs), u"5"_qs);
  EXPECT_EQ(memo.GetPropertyText(u"Height"_qs), u"2"_qs);
  // 5 mm converts back to exactly 18 pixels, so the bounds do not change, yet the set still counts
  // as a modification and a redraw in the totals below.
  ASSERT_TRUE(memo.SetPropertyText(u"Left"_qs, u"5"_qs));
  EXPECT_EQ(view.Bounds.Left, 18);

  memo.Units = TLmxReportUnit::Inches;
  ASSERT_TRUE(memo.SetPropertyText(u"Width"_qs, u"1"_qs));
  EXPECT_EQ(view.Bounds, (nvx::report::TLmxRect{18, 37, 91, 9})) << "one inch is 91 px; nothing else rounds";
  EXPECT_EQ(host.Modified, 2);
  EXPECT_EQ(host.Redraws, 2);
}

TEST_F(LmxReportAdapters, NamesAndValueTexts) {
  TLmxReportView view;
  view.Frame.Sides = nvx::report::LmxFrameSide::Left | nvx::report::LmxFrameSide::Bottom;
  auto memoPtr = Adapter<TfrMemoViewAsInspectable>(view);
    auto& memo = *memoPtr;
  TLmxReportView lineView;
  lineView.Kind = TLmxViewKind::Line;
  auto linePtr = Adapter<TfrLineViewAsInspectable>(lineView);
  auto& line = *linePtr;
  struct TNameCase {
    controls::ILmxInspectable* Adapter;
    const char16_t* Property;
    const char16_t* Label;
  } names[] = {
      {&memo, u"DataField", u"Formel"},      {&memo, u"FrameColor", u"Rahmenfarbe"},
      {&line, u"FrameColor", u"Farbe"},      {&line, u"FrameWidth", u"Dicke"},
      {&memo, u"VAlignment", u"VertikaleAusrichtung"}, {&memo, u"flBottom", u"Unten"},
      {&memo, u"Name", u"Name"},             {&memo, u"ElementType", u"ElementType"},
  };
  for (const auto& c : names) {
    QString label = QString::fromUtf16(c.Property);
    // The same variable serves as input name and output label. A property without a caption of its
    // own, such as ElementType, comes back as it went in.
    c.Adapter->GetName(label, label);
    EXPECT_EQ(label, QString::fromUtf16(c.Label));
  }
  EXPECT_EQ(Shown(memo, u"FrameLines"_qs), u"[Links,Unten]"_qs);
  EXPECT_EQ(Shown(memo, u"FrameStyle"_qs), u"Linie"_qs);
  EXPECT_EQ(Shown(memo, u"AlignInBand"_qs), u"Keine"_qs);
  EXPECT_EQ(Shown(memo, u"Alignment"_qs), u"Links"_qs);
  EXPECT_EQ(memo.GetElementType(), u"Text"_qs);
  // Read-only here does not block SetPropertyText: DataFieldDropsOnlyTheFinalLineBreak writes this
  // very property through it.
  EXPECT_TRUE(memo.GetReadOnly(u"DataField"_qs));
  EXPECT_FALSE(memo.GetReadOnly(u"Left"_qs));
}

// The rows share one view and build on each other, so their order matters. An unknown AlignInBand
// keeps the Aufgelegt set just before, whereas an unknown FrameStyle falls back to Linie, which
// shows only because the row before it had set Punkte.
TEST_F(LmxReportAdapters, ListValuesSetTheirSettings) {
  TLmxReportView view;
  auto memoPtr = Adapter<TfrMemoViewAsInspectable>(view);
    auto& memo = *memoPtr;
  struct TSetCase {
    const char16_t* Property;
    const char16_t* Value;
    const char16_t* Shown;
  } cases[] = {
      {u"AlignInBand", u"Aufgelegt", u"Aufgelegt"}, {u"AlignInBand", u"Quer", u"Aufgelegt"},
      {u"FrameStyle", u"Punkte", u"Punkte"},         {u"FrameStyle", u"irgendwas", u"Linie"},
      {u"Alignment", u"Zentriert", u"Zentriert"},   {u"VAlignment", u"Unten", u"Unten"},
  };
  for (const auto& c : cases) {
    const QString property = QString::fromUtf16(c.Property);
    // True means that the property was handled, not that the value was known; the rows with
    // unknown values return it too.
    EXPECT_TRUE(memo.SetValue(property, QString::fromUtf16(c.Value))) << "handled";
    EXPECT_EQ(Shown(memo, property), QString::fromUtf16(c.Shown)) << property.toStdString();
  }
  EXPECT_EQ(view.AlignInBand, nvx::report::TLmxAlignInBand::Rest);
  EXPECT_EQ(view.Alignment, nvx::report::TLmxAlignment::Center);
}

// Choosing the double line changes a second setting only when the view is unfilled and its frame
// is black. A coloured frame stays unfilled, and an existing green fill is kept.
TEST_F(LmxReportAdapters, DoubleFrameOnAnUnfilledBlackFrameFillsWhite) {
  struct TCase {
    bool Filled;
    uint32_t FrameColor;
    bool FilledAfter;
    uint32_t FillAfter;
  } cases[] = {
      {false, nvx::report::kLmxBlack, true, 0x00FFFFFF},
      {false, 0x000000FF, false, 0x00FFFFFF},  // red frame: fill stays none
      {true, nvx::report::kLmxBlack, true, 0x0000FF00},
  };
  for (const auto& c : cases) {
    TLmxReportView view;
    view.Name = u"M";
    view.Filled = c.Filled;
    view.FillColor = c.Filled ? 0x0000FF00 : 0x00FFFFFF;
    view.Frame.Color = c.FrameColor;
    auto memoPtr = Adapter<TfrMemoViewAsInspectable>(view);
    auto& memo = *memoPtr;
    // An unfilled view reports a special text instead of its stored FillColor, so the two states
    // can be told apart even when the stored colour is white.
    EXPECT_EQ(memo.GetPropertyText(u"FillColor"_qs), c.Filled ? u"$0000FF00"_qs : u"$1FFFFFFF"_qs);
    ASSERT_TRUE(memo.SetValue(u"FrameStyle"_qs, u"DoppelLinie"_qs));
    EXPECT_EQ(view.Filled, c.FilledAfter);
    if (c.FilledAfter) {
      EXPECT_EQ(view.FillColor, c.FillAfter);
    }
    EXPECT_EQ(Shown(memo, u"FrameStyle"_qs), u"DoppelLinie"_qs);
  }
}

// One trailing line break is cut when reading, not all of them: two stored breaks leave one.
// Writing stores the text as given and appends no break.
TEST_F(LmxReportAdapters, DataFieldDropsOnlyTheFinalLineBreak) {
  TLmxReportView view;
  view.Text = u"[Kunden.Name]\n\n";
  auto memoPtr = Adapter<TfrMemoViewAsInspectable>(view);
    auto& memo = *memoPtr;
  EXPECT_EQ(memo.GetPropertyText(u"DataField"_qs), u"[Kunden.Name]\n"_qs);
  ASSERT_TRUE(memo.SetPropertyText(u"DataField"_qs, u"Summe: [Summe]"_qs));
  EXPECT_EQ(view.Text, u"Summe: [Summe]");
}

TEST_F(LmxReportAdapters, PictureRowAndShowMode) {
  TLmxReportView view;
  view.Kind = TLmxViewKind::Picture;
  auto picturePtr = Adapter<TfrPictureViewAsInspectable>(view);
  auto& picture = *picturePtr;
  EXPECT_EQ(Shown(picture, u"Picture"_qs), u"(Leer)"_qs);
  view.Text = u"[Kunden.Foto]";
  EXPECT_EQ(Shown(picture, u"Picture"_qs), u"(Bild)"_qs) << "bound to a field, without a picture";
  ASSERT_TRUE(picture.SetValue(u"ShowMode"_qs, u"SeitenAnpassen"_qs));
  EXPECT_EQ(view.PictureMode, nvx::report::TLmxPictureMode::StretchFill);
  EXPECT_EQ(Shown(picture, u"ShowMode"_qs), u"SeitenAnpassen"_qs);
  // An unknown mode is reported as handled but leaves the previous mode in place.
  EXPECT_TRUE(picture.SetValue(u"ShowMode"_qs, u"Quatsch"_qs));
  EXPECT_EQ(view.PictureMode, nvx::report::TLmxPictureMode::StretchFill);
}

TEST_F(LmxReportAdapters, BandDataSetAndFilters) {
  TLmxReportBand band;
  band.Kind = TLmxBandKind::MasterData;
  band.Name = u"Hauptdaten1";
  TfrBandViewAsInspectable adapter;
  adapter.Designer = &host;
  adapter.Band = &band;
  // Only a leading FR_ is stripped for display. Names without it come back whole, and ABCKunden
  // shows that it is not simply the first three characters that are cut.
  struct TDataSetCase {
    const char16_t* Stored;
    const char16_t* Shown;
  } cases[] = {{u"FR_Kunden", u"Kunden"}, {u"FR_", u""}, {u"Kunden", u"Kunden"}, {u"ABCKunden", u"ABCKunden"}};
  for (const auto& c : cases) {
    band.DataSet = c.Stored;
    EXPECT_EQ(adapter.GetPropertyText(u"DataSet"_qs), QString::fromUtf16(c.Shown));
  }
  ASSERT_TRUE(adapter.SetPropertyText(u"DataSet"_qs, QString()));
  // Writing puts the prefix back even when no table is chosen, so an emptied data set is stored as
  // the bare prefix.
  EXPECT_EQ(band.DataSet, u"FR_");
  ASSERT_TRUE(adapter.SetPropertyText(u"DataSet"_qs, u"Orte"_qs));
  EXPECT_EQ(band.DataSet, u"FR_Orte");
  EXPECT_EQ(adapter.GetValuesList(u"DataSet"_qs), (QStringList{u"Kunden"_qs, u"Orte"_qs}));
  EXPECT_EQ(Shown(adapter, u"BandType"_qs), u"Hauptdaten"_qs);
  EXPECT_TRUE(adapter.Filter(u"DataSet"_qs));
  EXPECT_FALSE(adapter.Filter(u"GroupCondition"_qs));
  // The kind is changed behind the adapter's back: caption and filter must be worked out from the
  // band at each call and not be remembered.
  band.Kind = TLmxBandKind::GroupHeader;
  EXPECT_EQ(Shown(adapter, u"BandType"_qs), u"Gruppenkopf"_qs);
  EXPECT_TRUE(adapter.Filter(u"GroupCondition"_qs));
  EXPECT_FALSE(adapter.Filter(u"DataSet"_qs));
  band.Kind = TLmxBandKind::GroupFooter;
  EXPECT_EQ(Shown(adapter, u"BandType"_qs), u"Gruppenfuss"_qs);
  ASSERT_TRUE(adapter.SetPropertyText(u"BandType"_qs, u"16"_qs));
  EXPECT_EQ(band.Kind, TLmxBandKind::GroupHeader);
  ASSERT_TRUE(adapter.SetPropertyText(u"BandType"_qs, u"17"_qs));
  EXPECT_EQ(band.Kind, TLmxBandKind::GroupFooter) << "a group footer is a band kind of the model";
  // The band is a group footer at this point, for which the filter hides NewPageAfter. Setting it
  // still works, because filtering only decides what is shown.
  ASSERT_TRUE(adapter.SetPropertyText(u"NewPageAfter"_qs, u"True"_qs));
  EXPECT_TRUE(band.Has(nvx::report::LmxBandFlag::StartNewPage));
}

TEST_F(LmxReportAdapters, PageSettings) {
  TLmxReportPage page;
  TfrPageAsInspectable adapter;
  adapter.Designer = &host;
  adapter.Page = &page;
  adapter.Units = TLmxReportUnit::Millimetres;
  EXPECT_EQ(adapter.GetPropertyText(u"MarginLeft"_qs), u"10"_qs);
  ASSERT_TRUE(adapter.SetPropertyText(u"MarginLeft"_qs, u"15"_qs));
  // The page model counts in tenths of a millimetre, not in pixels: 15 mm are stored as 150, and
  // the A4 width of 210 mm as 2100.
  EXPECT_EQ(page.MarginLeft, 150);
  EXPECT_EQ(adapter.GetPropertyText(u"PaperFormat"_qs), u"A4"_qs);
  EXPECT_FALSE(adapter.SetPropertyText(u"PaperFormat"_qs, u"Briefbogen XL"_qs));
  EXPECT_EQ(page.PaperCode, 9) << "an unknown paper leaves the size";
  EXPECT_EQ(page.PaperWidth, 2100);
  ASSERT_TRUE(adapter.SetValue(u"Orientation"_qs, u"Querformat"_qs));
  EXPECT_EQ(page.PaperWidth, 2970);
  // The page is already landscape, so the new format has to be turned as well: A5 is 148 by 210 mm
  // upright and is stored as 2100 wide and 1480 high.
  ASSERT_TRUE(adapter.SetPropertyText(u"PaperFormat"_qs, u"A5"_qs));
  EXPECT_EQ(page.PaperCode, 11);
  EXPECT_EQ(page.PaperWidth, 2100) << "A5 across";
  EXPECT_EQ(page.PaperHeight, 1480);
  QString shown = adapter.GetPropertyText(u"Orientation"_qs);
  adapter.GetValue(u"Orientation"_qs, shown);
  EXPECT_EQ(shown, u"Querformat"_qs);
  EXPECT_FALSE(adapter.Filter(u"Name"_qs));
}

} // namespace
} // namespace reporteditortest
