// Conversion of an old report (version 43: a form model laid out as a
// report) into a band report: one band per page of the layout, one view per
// element (doc/formats/report-file.md has the tables).

#include <cstdlib>

#include "forms/reporting/LmxPaperSizes.h"
#include "forms/reporting/LmxReport.h"
#include "foundation/NvxCodePage.h"

namespace nvx::reporting {

using namespace nvx::report;
using forms::TLmxMaskElement;

namespace {

// Either value means that no colour was set: an element stays unfilled and a line is drawn black.
// Both have high bits that PaperColor would turn into white, so they are compared before
// PaperColor is applied.
constexpr forms::TColor kDefaultColorA = 0xFF000000;
constexpr forms::TColor kDefaultColorB = 0xFE000000;

std::u16string Wide(std::string_view Text) { return NvxAnsiToWide(Text); }

// The model stores four edges, a view a position and a size. The size is converted from the
// difference of the edges, so elements of equal size stay equal wherever they stand on the page.
TLmxRect ElementBounds(const TLmxMaskElement& Element) {
  return {LmxTenthsToUnits(Element.Left), LmxTenthsToUnits(Element.Top),
          LmxTenthsToUnits(Element.Right - Element.Left), LmxTenthsToUnits(Element.Bottom - Element.Top)};
}

// A page type without a case, 3 among them, becomes a report title, so no page is lost because of
// its type.
TLmxBandKind BandKindOfPage(int16_t PageType) {
  switch (PageType) {
  case 0: return TLmxBandKind::MasterData;
  case 1: return TLmxBandKind::GroupHeader;
  case 2: return TLmxBandKind::ReportSummary;
  case 4: return TLmxBandKind::PageHeader;
  case 5: return TLmxBandKind::PageFooter;
  default: return TLmxBandKind::ReportTitle;
  }
}

// A system colour ($FF0000nn) has no value of its own on paper: white.
TLmxColor PaperColor(forms::TColor Color) { return (Color & 0xFF000000) != 0 ? kLmxWhite : Color; }

// A font number outside the layout's formats leaves the view with its default font and colour. The
// range check has to stay ahead of GetFormat.
void ApplyFont(TLmxReportView& View, const TLmxMaskElement& Element, const forms::TLmxMask& Layout) {
  if (Element.FontNo < 0 || Element.FontNo >= Layout.FormatCount()) return;
  const forms::TLmxFontSpec spec = const_cast<forms::TLmxMask&>(Layout).GetFormat(Element.FontNo).CreateFont();
  if (!spec.FaceName.empty()) View.Font.Name = Wide(spec.FaceName);
  // The sign of the size is dropped, so -10 gives 10; a size of 0 keeps the view's default.
  if (spec.PointSize != 0) View.Font.Size = std::abs(spec.PointSize);
  View.Font.Style = static_cast<uint8_t>((spec.Bold ? LmxFontStyle::Bold : 0) | (spec.Italic ? LmxFontStyle::Italic : 0) |
                                         (spec.Underline ? LmxFontStyle::Underline : 0) |
                                         (spec.StrikeOut ? LmxFontStyle::StrikeOut : 0));
  View.Font.Color = PaperColor(spec.Color);
}

void ApplyFrameAndColors(TLmxReportView& View, const TLmxMaskElement& Element) {
  // Only the two default values mean no fill. Another system colour such as 0xFF000005 still fills
  // the view, with white from PaperColor.
  View.Filled = Element.Color != kDefaultColorA && Element.Color != kDefaultColorB;
  if (View.Filled) View.FillColor = PaperColor(Element.Color);
  View.Frame = OldFrame(Element.FrameCode);
}

// Base of the views that show text. Alignment and Stretch keep their defaults here; ConvertElement
// sets them afterwards where the element has such a setting.
TLmxReportView TextView(const TLmxMaskElement& Element, const forms::TLmxMask& Layout, std::u16string Text) {
  TLmxReportView view;
  view.Kind = TLmxViewKind::Text;
  view.Name = Wide(Element.Name);
  view.Bounds = ElementBounds(Element);
  view.Text = std::move(Text);
  ApplyFont(view, Element, Layout);
  ApplyFrameAndColors(view, Element);
  return view;
}

std::u16string Bracketed(std::string_view Expression) { return u"[" + Wide(Expression) + u"]"; }

// "[Table.Field]": a field without a table gets the primary table's name.
std::u16string FieldText(std::string_view Field, std::string_view PrimaryTable) {
  // One dot anywhere counts as a table name in front, and the text is then taken as it is. Without
  // a dot, "Name" and an empty PrimaryTable would give "[.Name]".
  if (Field.find('.') != std::string_view::npos) return Bracketed(Field);
  return Bracketed(std::string(PrimaryTable) + "." + std::string(Field));
}

TLmxReportView PictureView(const TLmxMaskElement& Element, int16_t ShowMode, std::u16string Text) {
  TLmxReportView view;
  view.Kind = TLmxViewKind::Picture;
  view.Name = Wide(Element.Name);
  view.Bounds = ElementBounds(Element);
  view.Text = std::move(Text);
  // Only the low byte of ShowMode selects the mode: 0x0102 is read as 2 and fills the bounds.
  view.PictureMode = OldPictureMode(ShowMode & 0xFF);
  ApplyFrameAndColors(view, Element);
  return view;
}

// A line as a frame of one side: a horizontal line is a top side moved down
// by its position, a vertical one a left side moved right.
TLmxReportView LineView(const forms::TLmxLineElement& Line) {
  TLmxReportView view;
  view.Kind = TLmxViewKind::Frame;
  view.Name = Wide(Line.Name);
  view.Bounds = ElementBounds(Line);
  view.Filled = false;
  view.Frame.Color = Line.Color == kDefaultColorA || Line.Color == kDefaultColorB ? kLmxBlack : PaperColor(Line.Color);
  view.Frame.Width = Line.Style == 2 ? 2 : 1;
  TLmxRect& r = view.Bounds;
  if (Line.Direction == 0) {
    view.Frame.Sides = LmxFrameSide::Top;
    // Orientation 1 puts the line in the middle of the element, 2 at its lower edge, other values
    // at its upper edge. With a height of 40 the top moves by 20, 40 or 0. This uses the full
    // height, so it must come before the height is cut below.
    r.Top += Line.Orientation == 1 ? r.Height / 2 : Line.Orientation == 2 ? r.Height : 0;
    // Keeps the box of a horizontal line wider than it is tall: 10 wide and 30 high becomes 9
    // high. The left side further down does the same with width and height exchanged.
    if (r.Height > r.Width) r.Height = r.Width - 1;
  } else {
    view.Frame.Sides = LmxFrameSide::Left;
    r.Left += Line.Orientation == 1 ? r.Width / 2 : Line.Orientation == 2 ? r.Width : 0;
    if (r.Width > r.Height) r.Width = r.Height - 1;
  }
  return view;
}

// The view of an element, or false for an element that has none. A format
// element makes its band start a new page instead.
bool ConvertElement(const TLmxMaskElement& Element, const forms::TLmxMask& Layout, std::string_view PrimaryTable,
                    TLmxReportBand& Band, TLmxReportView& View) {
  using namespace forms;
  // The type code selects the class to cast to. The casts are to references, so an element whose
  // class does not match its code raises std::bad_cast instead of being read wrongly.
  switch (Element.TypeCode) {
  case etInput: case etYesNo: case etSelection: case etLink: case etAutoNo: case etRelation: {
    const auto& field = dynamic_cast<const TLmxInputField&>(Element);
    View = TextView(Element, Layout, FieldText(field.ColumnName, PrimaryTable));
    View.Alignment = OldAlignment(field.Alignment);
    View.Stretch = false;
    return true;
  }
  case etPicture: {
    const auto& field = dynamic_cast<const TLmxPictureField&>(Element);
    View = PictureView(Element, field.ShowMode, FieldText(field.ColumnName, PrimaryTable));
    return true;
  }
  case etMemo:
    View = TextView(Element, Layout, FieldText(dynamic_cast<const TLmxMemoField&>(Element).ColumnName, PrimaryTable));
    // Memo is the one case that turns stretching on, as its text may need more room than the
    // element has.
    View.Stretch = true;
    return true;
  case etFormattedText: {
    std::u16string text;
    // The break goes in front of a line once the text holds something, so "A" and "B" become
    // "A\nB".
    for (const std::string& line : dynamic_cast<const TLmxFormattedTextElement&>(Element).LineTexts())
      text += (text.empty() ? u"" : u"\n") + Wide(line);
    View = TextView(Element, Layout, std::move(text));
    return true;
  }
  case etReference: {
    const auto& reference = dynamic_cast<const TLmxReferenceElement&>(Element);
    // With a macro action the formula is bracketed and so evaluated like a field; with other
    // actions it is printed as plain text.
    View = TextView(Element, Layout,
                    reference.Action.Kind == atMacro ? Bracketed(reference.Formula) : Wide(reference.Formula));
    View.Alignment = OldAlignment(reference.Alignment);
    return true;
  }
  case etLine:
    View = LineView(dynamic_cast<const TLmxLineElement&>(Element));
    return true;
  case etFormat:
    // The flag belongs to the whole band, so it does not matter where among the page's elements
    // the format element stands.
    Band.Flags |= LmxBandFlag::StartNewPage;
    return false;
  case etLogo: {
    const auto& logo = dynamic_cast<const TLmxLogoField&>(Element);
    // A logo gets a view only when its picture is stored in the report. The view then carries the
    // bytes itself and its text stays empty.
    if (!logo.Embedded || logo.Picture.Empty()) return false;
    View = PictureView(Element, logo.ShowMode, u"");
    View.PictureData = logo.Picture.Bytes;
    return true;
  }
  case etExpression: {
    const auto& expression = dynamic_cast<const TLmxExpressionElement&>(Element);
    View = TextView(Element, Layout, Bracketed(expression.Formula));
    View.Alignment = OldAlignment(expression.Alignment);
    return true;
  }
  case etLabel: {
    const auto& label = dynamic_cast<const TLmxLabelElement&>(Element);
    View = TextView(Element, Layout, Wide(label.Caption));
    View.Alignment = OldAlignment(label.Alignment);
    View.Stretch = false;
    return true;
  }
  case etFrame:
    // An empty text view is enough for a frame: TextView already applies the border and the fill.
    View = TextView(Element, Layout, u"");
    return true;
  default:
    return false;
  }
}

// Paper size, margins and column gap are handed over as stored, in tenths of a millimetre, while
// the bounds of bands and views go through LmxTenthsToUnits. Do not mix the two.
TLmxReportPage PageSettings(const ThvOldReportLayout& Old) {
  TLmxReportPage page;
  page.Columns = Old.ColumnCount;
  page.ColumnGap = Old.ColumnGap;
  page.MarginLeft = Old.MarginLeft;
  page.MarginTop = Old.MarginTop;
  page.MarginRight = Old.MarginRight;
  page.MarginBottom = Old.MarginBottom;
  page.PaperWidth = Old.PageWidth;
  page.PaperHeight = Old.PageHeight;
  page.PaperCode = PaperCodeOf(Old.PageWidth, Old.PageHeight);
  page.Orientation = Old.Orientation == 2 ? TLmxOrientation::Landscape : TLmxOrientation::Portrait;
  return page;
}

} // namespace

// Codes 0 and -1 draw no side, 7 and 8 only the bottom one, 6 all four at double width. Any other
// code gives a full thin frame.
TLmxFrame OldFrame(int16_t FrameCode) {
  switch (FrameCode) {
  case 0: case -1: return {0, 1, kLmxBlack};
  case 6: return {LmxFrameSide::All, 2, kLmxBlack};
  case 7: return {LmxFrameSide::Bottom, 1, kLmxBlack};
  case 8: return {LmxFrameSide::Bottom, 2, kLmxBlack};
  default: return {LmxFrameSide::All, 1, kLmxBlack};
  }
}

TLmxAlignment OldAlignment(int Alignment) {
  switch (Alignment) {
  case 1: return TLmxAlignment::Center;
  case 2: return TLmxAlignment::Right;
  default: return TLmxAlignment::Left;
  }
}

// Values outside 0 to 2 are shown in normal mode as well.
TLmxPictureMode OldPictureMode(int ShowMode) {
  switch (ShowMode) {
  case 1: return TLmxPictureMode::StretchProportional;
  case 2: return TLmxPictureMode::StretchFill;
  default: return TLmxPictureMode::Normal;
  }
}

// Old.Layout must be set. The old pages are cleared first and the new page is added last, so a
// conversion that throws leaves Report without pages.
void ConvertOldReport(const ThvOldReportLayout& Old, std::string_view PrimaryTable, TLmxReport& Report) {
  Report.Pages.clear();
  TLmxReportPage page = PageSettings(Old);
  int32_t top = LmxTenthsToUnits(Old.MarginTop);
  const forms::TLmxMask& layout = *Old.Layout;
  for (int32_t i = 0; i < layout.PageCount(); ++i) {
    const forms::TLmxMaskPage& modelPage = layout.GetPage(i);
    // A skipped page takes no vertical space, but it still counts for the names: if page 2 has no
    // height, the bands are called Band1 and Band3.
    if (modelPage.Height <= 0) continue;
    TLmxReportBand band;
    band.Kind = BandKindOfPage(modelPage.PageType);
    band.Name = u"Band" + Wide(std::to_string(i + 1));
    band.Bounds = {LmxTenthsToUnits(Old.MarginLeft), top, LmxTenthsToUnits(modelPage.Width),
                   LmxTenthsToUnits(modelPage.Height)};
    // Leaves one unit between bands so that they do not touch. A band at 50 with a height of 100
    // puts the next one at 151.
    top += band.Bounds.Height + 1;
    if (band.Kind == TLmxBandKind::PageHeader) band.Flags &= ~LmxBandFlag::PrintOnFirstPage;
    // The class of the page decides here, not the band kind derived from PageType.
    if (const auto* group = dynamic_cast<const forms::TLmxGroupPage*>(&modelPage))
      band.Condition = Bracketed(group->GroupExpression);
    for (const auto& element : modelPage.Elements) {
      TLmxReportView view;
      // The band is passed along because a format element changes its flags; it may therefore move
      // into the page only after this loop. Views keep the order of the elements.
      if (ConvertElement(*element, layout, PrimaryTable, band, view)) band.Views.push_back(std::move(view));
    }
    page.Bands.push_back(std::move(band));
  }
  Report.Pages.push_back(std::move(page));
}

} // namespace nvx::reporting
