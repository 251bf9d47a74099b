/*
 * Builds the customer report in memory and writes it to a file. Small helpers make the text views
 * and the bands; the report function fills four bands, stacks them on one page and returns the
 * model by value. The writer turns that model into a stream and wraps it with the sort order.
 * Grouping and order belong together: the group condition reads Ort, and the file names the index
 * that delivers the records by Ort.
 */
#include "examples/sample/SampleReport.h"

#include "forms/report/LmxReportStream.h"
#include "forms/reporting/LmxReportFile.h"

namespace nvxsample {

namespace {

using namespace nvx::report;

TLmxReportView SampleText(std::u16string Name, TLmxRect Bounds, std::u16string Text, int32_t Size = 10,
                          uint8_t Style = 0) {
  TLmxReportView view;
  view.Name = std::move(Name);
  view.Bounds = Bounds;
  view.Text = std::move(Text);
  view.Font.Size = Size;
  view.Font.Style = Style;
  return view;
}

constexpr int32_t kSampleBandGap = 20;

TLmxReportBand SampleBand(TLmxBandKind Kind, std::u16string Name, int32_t Height) {
  TLmxReportBand band;
  band.Kind = Kind;
  band.Name = std::move(Name);
  // The width corresponds to 3.6 units per millimetre: 190 x 3.6 = 684. Top stays 0 until
  // CustomerReport stacks the bands.
  band.Bounds = {0, 0, 684, Height};  // 190 mm
  return band;
}

} // namespace

TLmxReport CustomerReport() {
  TLmxReport report;
  report.Title = u"Kunden nach Ort";
  report.DataSets = {{u"FR_Kunden"}};
  report.MainDataSet = u"FR_Kunden";
  TLmxReportPage page;
  TLmxReportBand title = SampleBand(TLmxBandKind::ReportTitle, u"Titel", 40);
  title.Views.push_back(SampleText(u"TitelText", {0, 0, 684, 30}, u"Kunden nach Ort", 18, LmxFontStyle::Bold));
  TLmxReportBand group = SampleBand(TLmxBandKind::GroupHeader, u"OrtKopf", 30);
  // A new group starts when this value changes, so records not sorted by Ort would produce several
  // groups for one town.
  group.Condition = u"[Kunden.Ort]";
  TLmxReportView ort = SampleText(u"OrtText", {0, 6, 684, 20}, u"[Kunden.Ort]", 12, LmxFontStyle::Bold);
  ort.Frame = {LmxFrameSide::Bottom, 1, kLmxBlack};
  group.Views.push_back(ort);
  TLmxReportBand data = SampleBand(TLmxBandKind::MasterData, u"Kunde", 60);
  data.Views.push_back(SampleText(u"NameText", {0, 2, 300, 18}, u"[Kunden.Name], [Kunden.Vorname]"));
  data.Views.push_back(SampleText(u"GeburtstagText", {310, 2, 150, 18}, u"[Kunden.Geburtstag]"));
  TLmxReportView note = SampleText(u"NotizText", {0, 22, 460, 18}, u"[Kunden.Notiz]", 9);
  note.Stretch = true;
  data.Views.push_back(note);
  TLmxReportView picture;
  picture.Kind = TLmxViewKind::Picture;
  picture.Name = u"BildView";
  // Starts right of the texts, which end at 460, and ends at 554, inside the band's width.
  picture.Bounds = {500, 2, 54, 54};
  picture.Text = u"[Kunden.Bild]";
  picture.PictureMode = TLmxPictureMode::StretchProportional;
  data.Views.push_back(picture);
  TLmxReportBand footer = SampleBand(TLmxBandKind::PageFooter, u"Fuss", 24);
  TLmxReportView pages = SampleText(u"SeitenText", {0, 4, 684, 18}, u"Seite [PAGE#] von [TOTALPAGES]", 9);
  pages.Alignment = TLmxAlignment::Center;
  footer.Views.push_back(pages);
  // The bands are copied here, so views added to the local variables afterwards would be lost.
  page.Bands = {title, group, data, footer};
  // The designer shows the bands where they stand: one below the other.
  int32_t top = 0;
  // With the heights 40, 30, 60 and 24 and a gap of 20, the tops become 0, 60, 110 and 190.
  for (TLmxReportBand& band : page.Bands) {
    band.Bounds.Top = top;
    top += band.Bounds.Height + kSampleBandGap;
  }
  report.Pages.push_back(page);
  // The footer prints the total number of pages, which is known only after a first pass.
  report.TwoPass = true;
  return report;
}

void WriteCustomerReport(const std::string& FileName) {
  const std::vector<uint8_t> stream = LmxWriteReportStream(CustomerReport());
  nvx::reporting::WriteReportFile(FileName, nvx::reporting::ReportFileBytes(kCustomerReportOrder, "", stream));
}

} // namespace nvxsample
