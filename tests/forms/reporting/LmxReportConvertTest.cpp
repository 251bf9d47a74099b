// Old reports (version 43) become band reports: pages to bands, elements to
// views, with the element settings' mappings.

#include <gtest/gtest.h>

#include <algorithm>

#include "forms/reporting/LmxReport.h"
#include "platform/ui/QtPictureDecoder.h"
#include "runtime/renderer/hvPictureDecoder.h"
#include "tests/forms/reporting/ReportFileBytes.h"

namespace nvx::reporting {
namespace {

using namespace nvx::report;
using namespace nvx::forms;

// Right and Bottom are edges, not sizes, in tenths of a millimetre. The page takes ownership, but
// the element stays where it is on the heap, so the returned reference remains usable for setting
// further fields while the page lives, even after the page's own pointer is moved.
template <typename T>
T& AddOldElement(TLmxMaskPage& Page, std::string Name, int16_t Left, int16_t Top, int16_t Right, int16_t Bottom) {
  auto element = std::make_unique<T>();
  T& added = *element;
  added.Name = std::move(Name);
  added.Left = Left;
  added.Top = Top;
  added.Right = Right;
  added.Bottom = Bottom;
  Page.AddElement(std::move(element));
  return added;
}

// Sizes are in tenths of a millimetre: 2970 by 2100 is A4 on its side. At 360 units to 1000
// tenths, the margins of 100 and 200 become 36 and 72 units, which is where the first band is
// expected. The pages are moved into the layout in the order given.
ThvOldReportLayout OldReportOfPages(std::vector<std::unique_ptr<TLmxMaskPage>> Pages) {
  ThvOldReportLayout old;
  old.PageWidth = 2970;
  old.PageHeight = 2100;
  old.Orientation = 2;
  old.MarginLeft = 100;
  old.MarginTop = 200;
  old.Layout = std::make_unique<TLmxMask>();
  old.Layout->CreateDefaultFormats();
  for (auto& page : Pages) old.Layout->AddPage(std::move(page));
  return old;
}

// A group page must really be a TLmxGroupPage, because the caller casts it statically to set its
// expression. The conditional turns that pointer into one to the base class without changing the
// object.
std::unique_ptr<TLmxMaskPage> OldPage(int16_t PageType, int16_t Width, int16_t Height) {
  auto page = PageType == ptGroupPage ? std::make_unique<TLmxGroupPage>() : std::make_unique<TLmxMaskPage>();
  page->PageType = PageType;
  page->Width = Width;
  page->Height = Height;
  return page;
}

// Searches the first page only and returns the first match, or null if there is none. The pointer
// leads into the report and is valid only until its bands or views change.
const TLmxReportView* ViewNamed(const TLmxReport& Report, std::u16string_view Name) {
  for (const auto& band : Report.Pages.at(0).Bands)
    for (const auto& view : band.Views)
      if (view.Name == Name) return &view;
  return nullptr;
}

TEST(LmxReportConvert, PagesBecomeStackedBandsOfTheirKinds) {
  std::vector<std::unique_ptr<TLmxMaskPage>> pages;
  pages.push_back(OldPage(4, 1000, 100));   // page header
  pages.push_back(OldPage(ptGroupPage, 1000, 50));
  static_cast<TLmxGroupPage&>(*pages.back()).GroupExpression = "KUNDEN.Ort";
  pages.push_back(OldPage(0, 1000, 80));    // master data
  // The skipped page still uses up its number: the bands are named after the position of their
  // page, so Band4 is missing and the summary is Band5.
  pages.push_back(OldPage(0, 1000, 0));     // no height: no band
  pages.push_back(OldPage(2, 1000, 60));    // summary
  pages.push_back(OldPage(5, 1000, 40));    // page footer
  pages.push_back(OldPage(3, 1000, 70));    // any other kind: title
  TLmxReport report;
  ConvertOldReport(OldReportOfPages(std::move(pages)), "KUNDEN", report);

  ASSERT_EQ(report.Pages.size(), 1u);
  const TLmxReportPage& page = report.Pages[0];
  // The paper is recognised although width and height are swapped; the orientation is kept
  // separately.
  EXPECT_EQ(page.PaperCode, 9) << "landscape A4";
  EXPECT_EQ(page.Orientation, TLmxOrientation::Landscape);
  EXPECT_EQ(page.MarginTop, 200);
  // Heights are scaled by 0.36 and rounded: 80 tenths are 28.8, so 29 units, and 40 are 14.4, so
  // 14. Each band starts one unit below the end of the one before: 72 + 36 + 1 = 109, then 109 +
  // 18 + 1 = 128.
  const struct {
    const char16_t* Name;
    TLmxBandKind Kind;
    int32_t Top, Height;
  } expected[] = {
      {u"Band1", TLmxBandKind::PageHeader, 72, 36},     {u"Band2", TLmxBandKind::GroupHeader, 109, 18},
      {u"Band3", TLmxBandKind::MasterData, 128, 29},    {u"Band5", TLmxBandKind::ReportSummary, 158, 22},
      {u"Band6", TLmxBandKind::PageFooter, 181, 14},    {u"Band7", TLmxBandKind::ReportTitle, 196, 25},
  };
  ASSERT_EQ(page.Bands.size(), std::size(expected));
  for (size_t i = 0; i < page.Bands.size(); ++i) {
    const TLmxReportBand& band = page.Bands[i];
    SCOPED_TRACE(std::string(band.Name.begin(), band.Name.end()));
    EXPECT_EQ(band.Name, expected[i].Name);
    EXPECT_EQ(band.Kind, expected[i].Kind);
    EXPECT_EQ(band.Bounds, (TLmxRect{36, expected[i].Top, 360, expected[i].Height})) << "100.0 mm is 360 units";
    // The page header is the one kind here that must come without the flag.
    EXPECT_EQ(band.Has(LmxBandFlag::PrintOnFirstPage), band.Kind != TLmxBandKind::PageHeader);
  }
  EXPECT_EQ(page.Bands[1].Condition, u"[KUNDEN.Ort]");
}

TEST(LmxReportConvert, FieldsAndStaticElementsBecomeViews) {
  auto page = OldPage(0, 1000, 500);
  auto& name = AddOldElement<TLmxInputField>(*page, "Name", 100, 20, 600, 70);
  // A column without a table gets the primary table passed to the conversion, giving
  // [KUNDEN.Name]; "ORT.Plz" below already names one and keeps it.
  name.ColumnName = "Name";
  name.Color = 0xFE000000;
  auto& plz = AddOldElement<TLmxLinkField>(*page, "Plz", 0, 0, 100, 50);
  plz.ColumnName = "ORT.Plz";
  plz.Alignment = 2;
  AddOldElement<TLmxMemoField>(*page, "Notiz", 0, 100, 500, 150).ColumnName = "Notiz";
  auto& bild = AddOldElement<TLmxPictureField>(*page, "Bild", 0, 200, 300, 400);
  bild.ColumnName = "Bild";
  // The high byte is set to show that it does not take part: only the low byte, 1, selects the
  // mode.
  bild.ShowMode = 0x0101;
  auto& label = AddOldElement<TLmxLabelElement>(*page, "Titel", 0, 0, 200, 50);
  label.Caption = "Kunden";
  label.Alignment = 1;
  label.Color = 0x0000FFFF;
  AddOldElement<TLmxExpressionElement>(*page, "Summe", 0, 0, 200, 50).Formula = "Anzahl";
  auto& link = AddOldElement<TLmxReferenceElement>(*page, "Verweis", 0, 0, 200, 50);
  link.Formula = "Url";
  // Even with a macro action, the reference becomes an ordinary text view of its formula.
  link.Action.Kind = atMacro;
  auto& text = AddOldElement<TLmxFormattedTextElement>(*page, "Text", 0, 0, 200, 50);
  text.Lines = {"Zeile 1", "Zeile 2"};
  AddOldElement<TLmxFrameElement>(*page, "Rahmen", 0, 0, 200, 50).FrameCode = 6;
  // Leaves no view of its own but makes its band start a new page, as the last check shows.
  AddOldElement<TLmxFormatElement>(*page, "Umbruch", 0, 0, 10, 10);
  AddOldElement<TLmxMacroField>(*page, "Knopf", 0, 0, 10, 10);
  std::vector<std::unique_ptr<TLmxMaskPage>> pages;
  pages.push_back(std::move(page));
  TLmxReport report;
  ConvertOldReport(OldReportOfPages(std::move(pages)), "KUNDEN", report);

  // Only the memo field may stretch, and the lines of the formatted text are joined by a line
  // feed. Together with the count below, looking up these distinct names also rules out additional
  // views.
  const struct {
    const char16_t* Name;
    TLmxViewKind Kind;
    const char16_t* Text;
    bool Stretch;
  } expected[] = {
      {u"Name", TLmxViewKind::Text, u"[KUNDEN.Name]", false}, {u"Plz", TLmxViewKind::Text, u"[ORT.Plz]", false},
      {u"Notiz", TLmxViewKind::Text, u"[KUNDEN.Notiz]", true}, {u"Bild", TLmxViewKind::Picture, u"[KUNDEN.Bild]", false},
      {u"Titel", TLmxViewKind::Text, u"Kunden", false},        {u"Summe", TLmxViewKind::Text, u"[Anzahl]", false},
      {u"Verweis", TLmxViewKind::Text, u"[Url]", false},       {u"Text", TLmxViewKind::Text, u"Zeile 1\nZeile 2", false},
      {u"Rahmen", TLmxViewKind::Text, u"", false},
  };
  ASSERT_EQ(report.Pages[0].Bands[0].Views.size(), std::size(expected)) << "no views for the format element and the button";
  for (const auto& e : expected) {
    const TLmxReportView* view = ViewNamed(report, e.Name);
    ASSERT_NE(view, nullptr) << std::string(e.Name, e.Name + std::char_traits<char16_t>::length(e.Name));
    EXPECT_EQ(view->Kind, e.Kind);
    EXPECT_EQ(view->Text, e.Text);
    EXPECT_EQ(view->Stretch, e.Stretch);
  }
  // Left 100 becomes 36 and top 20 becomes 7.2, so 7; the width is 600 - 100 = 500 tenths, so 180
  // units, and the height of 50 gives 18.
  EXPECT_EQ(ViewNamed(report, u"Name")->Bounds, (TLmxRect{36, 7, 180, 18}));
  EXPECT_EQ(ViewNamed(report, u"Plz")->Alignment, TLmxAlignment::Right);
  EXPECT_EQ(ViewNamed(report, u"Titel")->Alignment, TLmxAlignment::Center);
  EXPECT_TRUE(ViewNamed(report, u"Titel")->Filled);
  EXPECT_EQ(ViewNamed(report, u"Titel")->FillColor, 0x0000FFFFu);
  EXPECT_FALSE(ViewNamed(report, u"Name")->Filled) << "a default colour fills nothing";
  EXPECT_TRUE(ViewNamed(report, u"Plz")->Filled) << "the field's window colour is its own";
  EXPECT_EQ(ViewNamed(report, u"Bild")->PictureMode, TLmxPictureMode::StretchProportional) << "the low byte";
  EXPECT_EQ(ViewNamed(report, u"Rahmen")->Frame, (TLmxFrame{LmxFrameSide::All, 2, kLmxBlack}));
  EXPECT_TRUE(report.Pages[0].Bands[0].Has(LmxBandFlag::StartNewPage)) << "the format element";
}

TEST(LmxReportConvert, SettingsMappings) {
  // Codes 0 and -1 draw no side, yet their width is still 1. Codes 7 and 8 draw the bottom only,
  // and 6 and 8 are the ones with width 2.
  const struct {
    int16_t Code;
    TLmxFrame Frame;
  } frames[] = {
      {0, {0, 1, kLmxBlack}}, {-1, {0, 1, kLmxBlack}}, {6, {LmxFrameSide::All, 2, kLmxBlack}},
      {7, {LmxFrameSide::Bottom, 1, kLmxBlack}}, {8, {LmxFrameSide::Bottom, 2, kLmxBlack}},
      {1, {LmxFrameSide::All, 1, kLmxBlack}}, {5, {LmxFrameSide::All, 1, kLmxBlack}},
  };
  for (const auto& f : frames) EXPECT_EQ(OldFrame(f.Code), f.Frame) << "frame code " << f.Code;
  const struct {
    int Old;
    TLmxAlignment Alignment;
    TLmxPictureMode Mode;
  } settings[] = {
      {0, TLmxAlignment::Left, TLmxPictureMode::Normal},
      {1, TLmxAlignment::Center, TLmxPictureMode::StretchProportional},
      {2, TLmxAlignment::Right, TLmxPictureMode::StretchFill},
      {3, TLmxAlignment::Left, TLmxPictureMode::Normal},
  };
  for (const auto& s : settings) {
    EXPECT_EQ(OldAlignment(s.Old), s.Alignment) << s.Old;
    EXPECT_EQ(OldPictureMode(s.Old), s.Mode) << s.Old;
  }
}

TEST(LmxReportConvert, LinesBecomeOneSideAtTheirPosition) {
  // The view's box is moved so that its top or left side lies on the line, and only that side is
  // drawn. In the middle the top is 36 / 2 = 18; at the bottom it is 36, so the box reaches below
  // the old element. Vertical lines move the left side to 90 or 180 instead and get a box 35 wide.
  // Style 2 doubles the width, while the double style 1 remains a single line.
  const struct {
    const char* Case;
    int16_t Direction, Position, Style;
    TLmxRect Bounds;
    uint8_t Side;
    int32_t Width;
  } cases[] = {
      // element 0,0 .. 500,100 tenths: 180 x 36 units
      {"horizontal at the top", 0, 0, 0, {0, 0, 180, 36}, LmxFrameSide::Top, 1},
      {"horizontal in the middle, thick", 0, 1, 2, {0, 18, 180, 36}, LmxFrameSide::Top, 2},
      {"horizontal at the bottom, double", 0, 2, 1, {0, 36, 180, 36}, LmxFrameSide::Top, 1},
      {"vertical in the middle", 1, 1, 0, {90, 0, 35, 36}, LmxFrameSide::Left, 1},
      {"vertical at the right", 1, 2, 0, {180, 0, 35, 36}, LmxFrameSide::Left, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Case);
    // Built anew for each case, since the conversion takes the page over.
    auto page = OldPage(0, 1000, 500);
    auto& line = AddOldElement<TLmxLineElement>(*page, "Linie", 0, 0, 500, 100);
    line.Direction = c.Direction;
    line.Orientation = c.Position;
    line.Style = c.Style;
    line.Color = 0x000000FF;
    std::vector<std::unique_ptr<TLmxMaskPage>> pages;
    pages.push_back(std::move(page));
    TLmxReport report;
    ConvertOldReport(OldReportOfPages(std::move(pages)), "KUNDEN", report);
    const TLmxReportView* view = ViewNamed(report, u"Linie");
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->Kind, TLmxViewKind::Frame);
    EXPECT_EQ(view->Bounds, c.Bounds);
    // The line's colour goes to the frame and must not turn into a fill, which the next check
    // confirms.
    EXPECT_EQ(view->Frame, (TLmxFrame{c.Side, c.Width, 0x000000FF}));
    EXPECT_FALSE(view->Filled);
  }
}

// An embedded logo keeps its picture, also through our report file; a logo
// without one has no view.
TEST(LmxReportConvert, AnEmbeddedLogoKeepsItsPicture) {
  const std::vector<uint8_t> bitmap = forms::test::SmallBitmap(3, 2);
  auto page = OldPage(3, 1000, 300); // a title band
  auto& logo = AddOldElement<TLmxLogoField>(*page, "Logo", 10, 10, 210, 110);
  logo.Embedded = 1;
  logo.ShowMode = 2;
  logo.Picture = {TLmxPictureClass::Bitmap, bitmap};
  // Has no picture set, so the count below must stay at one.
  AddOldElement<TLmxLogoField>(*page, "Leer", 0, 0, 10, 10);
  std::vector<std::unique_ptr<TLmxMaskPage>> pages;
  pages.push_back(std::move(page));
  TLmxReport report;
  ConvertOldReport(OldReportOfPages(std::move(pages)), "KUNDEN", report);
  ASSERT_EQ(report.Pages.at(0).Bands.at(0).Views.size(), 1u) << "no view for a logo without a picture";
  const TLmxReportView* view = ViewNamed(report, u"Logo");
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->Kind, TLmxViewKind::Picture);
  EXPECT_EQ(view->PictureData, bitmap);
  EXPECT_EQ(view->PictureMode, TLmxPictureMode::StretchFill);

  ThvReport adapter;
  adapter.AttachReport(&report);
  const std::vector<uint8_t> saved = adapter.SaveToBytes();
  TLmxReport reloaded;
  ThvReport reader;
  reader.AttachReport(&reloaded);
  reader.LoadFromBytes(saved);
  // Compares the entire report, so the picture's bytes and all other compared settings must
  // survive the file.
  EXPECT_EQ(reloaded, report);

  // The destructor resets the decoder even when an assertion below leaves the test early.
  // Converting, saving and loading above run before it is installed; it is needed for drawing.
  struct TDecoderInForce { // the windows' decoder, as the program installs it
    TDecoderInForce() { hvInstallPictureDecoder(std::make_unique<platform::ui::QtPictureDecoder>()); }
    ~TDecoderInForce() { hvResetPictureDecoder(); }
  } decoder;
  const auto& items = reader.Prepare().Pages.at(0).Items; // drawn as the bitmap it holds
  const auto drawn = std::find_if(items.begin(), items.end(),
                                  [](const TLmxPreparedItem& i) { return i.Kind == TLmxPreparedKind::Picture; });
  ASSERT_NE(drawn, items.end());
  // The graphic has the bitmap's own 3 by 2 pixels, not the view's size of 72 by 36 units.
  EXPECT_EQ(drawn->Graphic->Width(), 3);
  EXPECT_EQ(drawn->Graphic->Height(), 2);
}

// The whole way from a version-43 file: read, then converted on loading.
TEST(LmxReportConvert, Version43FileLoadsConverted) {
  // The three parts are appended in the order in which the file is read: head, settings, layout.
  test::FormBytes b = test::ReportHead(43);
  test::OldReportSettings(b, 1000, 2970, "Nummer", "");
  test::OldReportLayout(b, 0);
  TLmxReport report;
  ThvReport adapter;
  adapter.AttachReport(&report);
  // Must come before loading, because the conversion happens there and puts this table in front of
  // the bare column name.
  adapter.SetPrimaryTable("KUNDEN");
  adapter.LoadFromBytes(b.Bytes);
  ASSERT_EQ(report.Pages.size(), 1u);
  ASSERT_EQ(report.Pages[0].Bands.size(), 1u);
  EXPECT_EQ(report.Pages[0].Bands[0].Bounds.Width, 360);
  ASSERT_EQ(report.Pages[0].Bands[0].Views.size(), 1u);
  EXPECT_EQ(report.Pages[0].Bands[0].Views[0].Text, u"[KUNDEN.Name]");
  EXPECT_EQ(report.Pages[0].PaperCode, 256) << "100 x 297 mm is no paper of the table";
  EXPECT_EQ(adapter.Order, "Nummer");
}

} // namespace
} // namespace nvx::reporting
