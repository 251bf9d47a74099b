// The report stream: what is written reads back to the same model and the
// same bytes; cut, damaged and foreign bytes give a clear error.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>

#include "forms/report/LmxReportStream.h"
#include "tests/forms/report/ReportTestData.h"

namespace nvx::report {
namespace {

using test::Band;
using test::TextView;

// A report with every part of the model set away from its default.
TLmxReport RichReport() {
  // Other tests index into this model and compute byte offsets from it. The version tests change
  // Bands[0].Views[0], Bands[1].Views[1] and Bands[2] of the first page, and the offset sums take
  // for granted the lengths of the title and data set names. Reordering bands or views, or
  // renaming data sets, means adapting those places too.
  TLmxReport report;
  // The umlauts and the euro sign each take one UTF-16 unit, so the title counts 21 units and is
  // stored as a 4-byte length plus 42 bytes.
  report.Title = u"Kunden nach Ort ÄÖÜ €";
  report.MainDataSet = u"FR_KUNDEN";
  report.TwoPass = true;
  // These names are 9 and 6 units long; the offset sums below contain them as the literals 4 + 2 *
  // 9 and 4 + 2 * 6.
  report.DataSets = {{u"FR_KUNDEN"}, {u"FR_ORT"}};
  TLmxReportPage page;
  page.PaperWidth = 2970;
  page.PaperHeight = 2100;
  page.PaperCode = 9;
  page.Orientation = TLmxOrientation::Landscape;
  page.MarginLeft = 150;
  page.MarginTop = 120;
  page.MarginRight = 90;
  page.MarginBottom = 80;
  page.Columns = 2;
  page.ColumnGap = 50;
  TLmxReportView text = TextView(u"Memo1", u"Seite [PAGE#] von [TOTALPAGES]\nzweite Zeile", {3, 4, 200, 18}, true);
  text.Font = TLmxFont{u"Courier New", 12, LmxFontStyle::Bold | LmxFontStyle::Underline, 0x00112233};
  text.Alignment = TLmxAlignment::Center;
  text.WordWrap = false;
  text.Frame = TLmxFrame{LmxFrameSide::Top | LmxFrameSide::Bottom, 2, 0x00445566};
  text.Filled = true;
  text.FillColor = 0x00DDEEFF;
  TLmxReportView line;
  line.Kind = TLmxViewKind::Line;
  line.Name = u"Line1";
  line.Bounds = {0, 10, 300, 0};
  line.LineColor = 0x000000FF;
  line.LineWidth = 2;
  TLmxReportView frame;
  frame.Kind = TLmxViewKind::Frame;
  frame.Name = u"Frame1";
  frame.Bounds = {1, 2, 3, 4};
  frame.Frame.Sides = LmxFrameSide::All;
  TLmxReportView picture;
  picture.Kind = TLmxViewKind::Picture;
  picture.Name = u"Bild1";
  picture.Text = u"[KUNDEN.Bild]";
  picture.Bounds = {400, 0, 100, 60};
  picture.PictureMode = TLmxPictureMode::StretchProportional;
  page.Bands.push_back(Band(TLmxBandKind::PageHeader, u"Band1", 30, {text}, 0));
  TLmxReportBand group = Band(TLmxBandKind::GroupHeader, u"Band2", 20, {line, frame},
                              LmxBandFlag::Stretch | LmxBandFlag::Split | LmxBandFlag::StartNewPage);
  group.Condition = u"[KUNDEN.Ort]";
  group.Bounds = {10, 40, 680, 20};
  page.Bands.push_back(group);
  TLmxReportBand master = Band(TLmxBandKind::MasterData, u"Band3", 60, {picture});
  master.DataSet = u"FR_ORT";
  page.Bands.push_back(master);
  report.Pages.push_back(page);
  // A second page left at its defaults shows that the reader moves on correctly after a full page,
  // and it gives the margin case of the version 3 test a page to change.
  report.Pages.push_back(TLmxReportPage{});
  return report;
}

// Comparing the models alone would miss a field that both sides of the comparison lose in the same
// way on rewriting, so the test also writes the read model again and compares the bytes.
TEST(LmxReportStream, RoundTripsModelAndBytes) {
  const TLmxReport report = RichReport();
  const std::vector<uint8_t> bytes = LmxWriteReportStream(report);
  ASSERT_TRUE(LmxIsReportStream(bytes));
  // The stream starts with six letters and then a 16-bit version with its low byte first, which is
  // why version 1 appears as 1, 0. The other tests rely on this and look only at byte 6.
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 8),
            (std::vector<uint8_t>{'N', 'V', 'X', 'R', 'S', 'T', 1, 0}));
  TLmxReport read;
  LmxReadReportStream(read, bytes);
  EXPECT_EQ(read, report);
  EXPECT_EQ(LmxWriteReportStream(read), bytes);

  TLmxReport empty; // a report without pages also round-trips
  // The target still holds the rich report from the read above, so the comparison passes only if
  // reading replaces the old content instead of adding to it.
  LmxReadReportStream(read, LmxWriteReportStream(empty));
  EXPECT_EQ(read, empty);
}

// Group footers and the data sets' links need version 4; a report without
// them stays in its older version, and an older stream holds no footer.
TEST(LmxReportStream, GroupFootersAndLinksRoundTripInVersion4) {
  TLmxReport linked = RichReport();
  linked.DataSets[1] = {u"FR_ORT", u"FR_KUNDEN", u"Ort", u"Name"};
  TLmxReport footed = RichReport();
  footed.Pages[0].Bands.push_back(Band(TLmxBandKind::GroupFooter, u"Band4", 20, {}));
  for (const TLmxReport& report : {linked, footed}) {
    const std::vector<uint8_t> bytes = LmxWriteReportStream(report);
    // Neither report has an embedded picture or a design setting, so the link alone or the footer
    // alone must raise the version to 4.
    EXPECT_EQ(bytes.at(6), 4);
    TLmxReport read;
    LmxReadReportStream(read, bytes);
    EXPECT_EQ(read, report);
    EXPECT_EQ(LmxWriteReportStream(read), bytes);
  }
  const std::vector<uint8_t> plain = LmxWriteReportStream(RichReport());
  ASSERT_EQ(plain.at(6), 1);
  // Walks the version 1 layout up to the page count: 8 header bytes, title 46, main data set 22,
  // two-pass flag 1, data set count 2, then the two names with 22 and 16 bytes. That gives 117.
  const size_t pagesAt = 8 + (4 + 2 * RichReport().Title.size()) + (4 + 2 * 9) + 1 + 2 + (4 + 2 * 9) + (4 + 2 * 6);
  // Skips the page count (2), paper width, height and code (12), orientation (1), four margins
  // with column count and gap (24) and the band count (2). From 117 this leads to 158, the kind
  // byte of the first band.
  const size_t firstBandAt = pagesAt + 2 + 4 * 3 + 1 + 4 * 6 + 2;
  std::vector<uint8_t> older(plain);
  // Proves the computed offset before the byte is overwritten. If the layout or the rich report
  // changes, the test stops here instead of damaging some other field and failing with a puzzling
  // message.
  ASSERT_EQ(older.at(firstBandAt), static_cast<uint8_t>(TLmxBandKind::PageHeader));
  older[firstBandAt] = static_cast<uint8_t>(TLmxBandKind::GroupFooter);
  TLmxReport read;
  try {
    LmxReadReportStream(read, older);
    ADD_FAILURE() << "a group footer was read from a version-1 stream";
  } catch (const ELmxReportStreamError& e) {
    EXPECT_STREQ(e.what(), "Berichtsdaten: unbekannter Wert für die Bandart.");
  }
  std::vector<uint8_t> bare(plain);
  // Only the version byte changes; what follows keeps the version 1 layout. The check below
  // therefore asks just for the exception type and does not pin a message.
  bare[6] = 4; // a version-4 stream without what it adds
  EXPECT_THROW(LmxReadReportStream(read, bare), ELmxReportStreamError);
}

// A report whose page header embeds a picture's bytes.
TLmxReport LogoReport() {
  TLmxReport report = RichReport();
  TLmxReportView logo;
  logo.Kind = TLmxViewKind::Picture;
  logo.Name = u"Logo";
  logo.Bounds = {0, 0, 50, 20};
  // The bytes include a zero and values above 0x7F, so handling them as a terminated string or as
  // signed characters would show up as a difference.
  logo.PictureData = {'B', 'M', 0, 1, 2, 0xFF, 0x80, 7};
  report.Pages[0].Bands[0].Views.push_back(logo);
  return report;
}

// Where the logo's picture (its 32-bit length, then its bytes) is stored.
size_t LogoPictureAt(const std::vector<uint8_t>& Stream) {
  // The pattern includes the length 8, stored low byte first, so the position found is that of the
  // length field and the picture itself starts 4 bytes later.
  const std::vector<uint8_t> stored = {8, 0, 0, 0, 'B', 'M', 0, 1, 2, 0xFF, 0x80, 7};
  const auto found = std::search(Stream.begin(), Stream.end(), stored.begin(), stored.end());
  // A fatal ASSERT cannot be used in a function that returns a value. If the pattern is absent,
  // the failure is recorded and the stream's size is returned, which is no valid index.
  EXPECT_NE(found, Stream.end());
  return static_cast<size_t>(found - Stream.begin());
}

TEST(LmxReportStream, EmbeddedPicturesRoundTripInVersion2) {
  const TLmxReport report = LogoReport();
  const std::vector<uint8_t> bytes = LmxWriteReportStream(report);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 8),
            (std::vector<uint8_t>{'N', 'V', 'X', 'R', 'S', 'T', 2, 0}));
  TLmxReport read;
  LmxReadReportStream(read, bytes);
  EXPECT_EQ(read, report);
  EXPECT_EQ(LmxWriteReportStream(read), bytes);
  // The writer picks the version by content: the same report without the logo goes back to version
  // 1.
  EXPECT_EQ(LmxWriteReportStream(RichReport())[6], 1) << "without an embedded picture, the old version";
}

TEST(LmxReportStream, BadEmbeddedPicturesAreRefused) {
  const std::vector<uint8_t> good = LmxWriteReportStream(LogoReport());
  const size_t at = LogoPictureAt(good);
  std::vector<uint8_t> withoutPicture = good; // one stream per report: version 2 only with a picture
  // Removes the 8 picture bytes from at + 4 up to at + 12; the next line sets the length to 0 to
  // match. The stream is then well formed in itself, and only its version number contradicts its
  // content.
  withoutPicture.erase(withoutPicture.begin() + static_cast<ptrdiff_t>(at + 4), withoutPicture.begin() + static_cast<ptrdiff_t>(at + 12));
  withoutPicture[at] = 0;
  std::vector<uint8_t> huge = good;
  // The length becomes 0xFFFFFFFF, which is both over the cap and past the end. The expected
  // message names the size, so the cap has to be tested before the remaining bytes are.
  std::fill(huge.begin() + static_cast<ptrdiff_t>(at), huge.begin() + static_cast<ptrdiff_t>(at + 4), uint8_t{0xFF});
  std::vector<uint8_t> beyondEnd = good;
  beyondEnd[at] = 0;
  // The length bytes are now 00 00 10 00, that is 0x00100000 or 1,048,576.
  beyondEnd[at + 2] = 0x10; // 1 MB, within the cap, past the end
  const struct {
    const char* Name;
    std::vector<uint8_t> Bytes;
    const char* Message;
  } cases[] = {
      {"version 2 without a picture", withoutPicture, "Berichtsdaten: Version 2 ohne eingebettetes Bild."},
      {"huge picture", huge, "Berichtsdaten: das eingebettete Bild ist zu groß."},
      {"picture beyond the end", beyondEnd, "Die Berichtsdaten sind unvollständig: das eingebettete Bild fehlt."},
  };
  for (const auto& c : cases) {
    // Starts from a filled report, so that the comparison with an empty one after the failure
    // proves that the reader cleared it. A default report here would make that check pass without
    // testing anything.
    TLmxReport read = LogoReport();
    try {
      LmxReadReportStream(read, c.Bytes);
      ADD_FAILURE() << c.Name << " was read";
    } catch (const ELmxReportStreamError& e) {
      EXPECT_STREQ(e.what(), c.Message) << c.Name;
    }
    EXPECT_EQ(read, TLmxReport{}) << c.Name;
  }
  // The loop runs from an empty stream to one byte short of the whole; the full length is left out
  // because it reads without error.
  for (size_t length = 0; length < good.size(); ++length) { // cut anywhere, inside the picture too
    TLmxReport read = LogoReport();
    EXPECT_THROW(LmxReadReportStream(read, std::span<const uint8_t>(good.data(), length)), ELmxReportStreamError)
        << "cut at " << length;
    EXPECT_EQ(read, TLmxReport{}) << "cut at " << length;
  }
}

// Tries each shorter length once, so the cuts fall between fields as well as inside lengths, texts
// and numbers. The message may differ with the place, so only a word common to the reader's
// messages is looked for.
TEST(LmxReportStream, EveryCutGivesAClearErrorAndAnEmptyReport) {
  const std::vector<uint8_t> bytes = LmxWriteReportStream(RichReport());
  for (size_t length = 0; length < bytes.size(); ++length) {
    TLmxReport read = RichReport();
    try {
      LmxReadReportStream(read, std::span<const uint8_t>(bytes.data(), length));
      ADD_FAILURE() << "a stream cut at " << length << " was read";
    } catch (const ELmxReportStreamError& e) {
      EXPECT_NE(std::string(e.what()).find("Berichtsdaten"), std::string::npos) << e.what();
    }
    EXPECT_EQ(read, TLmxReport{}) << "cut at " << length;
  }
}

// Offsets into a written stream of the rich report.
struct TDamage {
  const char* Name;
  size_t Offset;
  // An empty list cannot mean "change nothing": it selects appending, and Offset is then ignored.
  std::vector<uint8_t> Bytes; // written over the stream at Offset; empty: a byte appended
  const char* Message;
};

TEST(LmxReportStream, DamagedStreamsAreRefusedWithTheirReason) {
  const std::vector<uint8_t> good = LmxWriteReportStream(RichReport());
  // The title's length field is at offset 8, straight after the header. With 21 units the title
  // ends at 54, the main data set at 76, and the page count follows at 117.
  const size_t titleEnd = 8 + 4 + 2 * RichReport().Title.size();
  const size_t mainEnd = titleEnd + 4 + 2 * RichReport().MainDataSet.size();
  const size_t pagesAt = mainEnd + 1 + 2 + (4 + 2 * 9) + (4 + 2 * 6); // two-pass, data sets
  const size_t firstBandAt = pagesAt + 2 + 4 * 3 + 1 + 4 * 6 + 2;
  // Numbers are laid down low byte first. The page count E9 03 is 1001, and the title length 00 00
  // 01 00 is 65,536 units, which passes the length limit but runs past the end. The title length
  // 0x7FFFFFFF breaks the limit itself, so the two title rows tell both checks apart.
  const std::vector<TDamage> damages = {
      {"foreign magic", 0, {'X'}, "Keine Berichtsdaten dieses Programms (unbekannte Kennung)."},
      {"later version", 6, {5, 0}, "Berichtsdaten der Version 5 werden nicht unterstützt."},
      {"huge title", 8, {0xFF, 0xFF, 0xFF, 0x7F}, "Berichtsdaten: der Titel ist zu lang."},
      {"title beyond the end", 8, {0x00, 0x00, 0x01, 0x00}, "Die Berichtsdaten sind unvollständig: der Titel fehlt."},
      {"two-pass flag not 0 or 1", mainEnd, {7}, "Berichtsdaten: ungültiger Wert für das Merkmal zweier Durchläufe."},
      {"too many pages", pagesAt, {0xE9, 0x03}, "Berichtsdaten: zu viele Seiten."},
      {"zero paper width", pagesAt + 2, {0, 0, 0, 0}, "Berichtsdaten: ungültige Papiergröße."},
      {"unknown band kind", firstBandAt, {9}, "Berichtsdaten: unbekannter Wert für die Bandart."},
      {"byte after the report", 0, {}, "Berichtsdaten: Nach dem Bericht folgen weitere Bytes."},
  };
  for (const TDamage& damage : damages) {
    std::vector<uint8_t> bytes = good;
    if (damage.Bytes.empty()) bytes.push_back(0);
    else std::copy(damage.Bytes.begin(), damage.Bytes.end(), bytes.begin() + static_cast<ptrdiff_t>(damage.Offset));
    TLmxReport read;
    try {
      LmxReadReportStream(read, bytes);
      ADD_FAILURE() << damage.Name << " was read";
    } catch (const ELmxReportStreamError& e) {
      EXPECT_STREQ(e.what(), damage.Message) << damage.Name;
    }
  }
}

// Damage that happens to leave a valid stream is allowed, but then the model must write back
// exactly those bytes. This catches fields that the reader ignores or silently corrects. An
// exception of another type is not caught here and fails the test.
TEST(LmxReportStream, RandomDamageIsReadSoundlyOrRefused) {
  const std::vector<uint8_t> good = LmxWriteReportStream(RichReport());
  // The fixed seed makes each run use the same damage, so the round number in a failure message is
  // enough to find the case again.
  std::mt19937 random(77);
  for (int round = 0; round < 3000; ++round) {
    std::vector<uint8_t> bytes = good;
    // Gives 1 to 4 changes. Two may hit the same byte, and a new value may equal the old one, so a
    // round can also leave the stream unchanged.
    const int flips = 1 + static_cast<int>(random() % 4);
    for (int i = 0; i < flips; ++i) bytes[random() % bytes.size()] = static_cast<uint8_t>(random());
    TLmxReport read;
    try {
      LmxReadReportStream(read, bytes);
    } catch (const ELmxReportStreamError&) {
      continue;
    }
    EXPECT_EQ(LmxWriteReportStream(read), bytes) << "round " << round; // what reads, writes back the same
  }
}

// ---- the design settings (version 3)

TEST(LmxReportStream, DesignSettingsRoundTripInVersion3) {
  using TChange = void (*)(TLmxReport&);
  // Each row changes a single setting, which shows that this setting alone is enough for version
  // 3. A setting that the writer forgot in its choice of version would be reported under its own
  // name. The lambdas capture nothing and so convert to the plain function pointer.
  const struct {
    const char* Name;
    TChange Change;
  } cases[] = {
      {"frame style", [](TLmxReport& R) { R.Pages[0].Bands[0].Views[0].FrameStyle = TLmxFrameStyle::Double; }},
      {"vertical alignment", [](TLmxReport& R) { R.Pages[0].Bands[0].Views[0].VAlignment = TLmxVerticalAlignment::Center; }},
      {"alignment in the band", [](TLmxReport& R) { R.Pages[0].Bands[1].Views[1].AlignInBand = TLmxAlignInBand::Rest; }},
      {"display format", [](TLmxReport& R) { R.Pages[0].Bands[0].Views[0].DisplayFormat = u"#,##0.00 €"; }},
      {"child band", [](TLmxReport& R) { R.Pages[0].Bands[1].ChildBand = u"Band3"; }},
      {"band columns", [](TLmxReport& R) { R.Pages[0].Bands[2].Columns = 3; }},
      {"band column gap", [](TLmxReport& R) { R.Pages[0].Bands[2].ColumnGap = 18; }},
      {"band column width", [](TLmxReport& R) { R.Pages[0].Bands[2].ColumnWidth = 200; }},
      {"page without margins", [](TLmxReport& R) { R.Pages[1].UseMargins = false; }},
  };
  for (const auto& c : cases) {
    // Runs each change without and with an embedded picture, since version 3 has to carry the
    // picture of version 2 as well. The loop variable is a copy, so one change does not leak into
    // the next case.
    for (TLmxReport report : {RichReport(), LogoReport()}) {
      c.Change(report);
      const std::vector<uint8_t> bytes = LmxWriteReportStream(report);
      EXPECT_EQ(bytes.at(6), 3) << c.Name;
      TLmxReport read;
      LmxReadReportStream(read, bytes);
      EXPECT_EQ(read, report) << c.Name;
      EXPECT_EQ(LmxWriteReportStream(read), bytes) << c.Name;
    }
  }
}

// Stream bytes as the test lays them out by hand.
class TStreamBytes {
public:
  TStreamBytes& U8(uint8_t V) {
    Bytes.push_back(V);
    return *this;
  }
  // Low byte first: 0x0102 becomes 02 01. U32 builds on this and writes the low half first, so
  // 0x00010203 becomes 03 02 01 00.
  TStreamBytes& U16(uint16_t V) { return U8(static_cast<uint8_t>(V)).U8(static_cast<uint8_t>(V >> 8)); }
  TStreamBytes& U32(uint32_t V) { return U16(static_cast<uint16_t>(V)).U16(static_cast<uint16_t>(V >> 16)); }
  // The conversion to unsigned keeps the two's complement bits, so -1 is written as FF FF FF FF;
  // the negative column width case depends on this.
  TStreamBytes& I32(int32_t V) { return U32(static_cast<uint32_t>(V)); }
  // The length counts UTF-16 units, not bytes, and no terminator follows: "Kunden" takes 4 + 12 =
  // 16 bytes, an empty text just the 4 length bytes.
  TStreamBytes& Text(std::u16string_view S) {
    U32(static_cast<uint32_t>(S.size()));
    for (char16_t c : S) U16(c);
    return *this;
  }
  TStreamBytes& Rect(int32_t L, int32_t T, int32_t W, int32_t H) { return I32(L).I32(T).I32(W).I32(H); }
  std::vector<uint8_t> Bytes;
};

// What a hand-written stream of one page, one master data band and one text
// view holds; the design settings are written from version 3 on.
struct THandStream {
  // Version alone decides which fields are written. A picture set while this is 1, or a design
  // setting below 3, is left out of the bytes without notice.
  uint16_t Version = 1;
  std::vector<uint8_t> Picture; // version 2 on
  uint8_t FrameStyle = 0, VAlignment = 0, AlignInBand = 0;
  std::u16string DisplayFormat, ChildBand;
  // One column is the default, not zero; zero is refused by the reader.
  int32_t Columns = 1, ColumnGap = 0, ColumnWidth = 0;
  uint8_t UseMargins = 1;
};

// Spells out the layout without using the writer, so a mistake made alike in writer and reader
// cannot hide. The order of the calls is the format itself: the additions of later versions sit at
// the end of the page, band or view they belong to, not at the end of the stream.
std::vector<uint8_t> HandWritten(const THandStream& H) {
  TStreamBytes b;
  for (char c : {'N', 'V', 'X', 'R', 'S', 'T'}) b.U8(static_cast<uint8_t>(c));
  b.U16(H.Version).Text(u"Kunden").Text(u"FR_KUNDEN").U8(0).U16(1).Text(u"FR_KUNDEN").U16(1);
  // The four margins differ, so a reader that mixes up their order is caught when the right margin
  // is compared with 120.
  b.I32(2100).I32(2970).I32(9).U8(1).I32(100).I32(110).I32(120).I32(130).I32(1).I32(0); // page
  // Belongs before the band count; written after it, the flag would shift each later field by one
  // byte.
  if (H.Version >= 3) b.U8(H.UseMargins);
  b.U16(1).U8(2).Text(u"Band1").Rect(0, 0, 680, 20).U32(0x10).Text(u"").Text(u""); // band
  if (H.Version >= 3) b.Text(H.ChildBand).I32(H.Columns).I32(H.ColumnGap).I32(H.ColumnWidth);
  b.U16(1).U8(1).Text(u"Memo1").Rect(3, 1, 100, 18).Text(u"[KUNDEN.Name]"); // view
  b.Text(u"Arial").I32(10).U8(0).U32(0).U8(2).U8(0).U8(1).U8(0).I32(1).U32(0).U8(0).U32(0xFFFFFF).U32(0).I32(1).U8(0);
  // From version 2 on the length is written even for an empty picture, as 4 zero bytes.
  if (H.Version >= 2) {
    b.U32(static_cast<uint32_t>(H.Picture.size()));
    for (uint8_t p : H.Picture) b.U8(p);
  }
  if (H.Version >= 3) b.U8(H.FrameStyle).U8(H.VAlignment).U8(H.AlignInBand).Text(H.DisplayFormat);
  return b.Bytes;
}

TEST(LmxReportStream, EarlierVersionsReadWithTheDefaultSettings) {
  // The first entry keeps the defaults and so is a version 1 stream without a picture.
  THandStream streams[2];
  streams[1].Version = 2;
  streams[1].Picture = {'G', 'I', 'F'};
  for (const THandStream& stream : streams) {
    const std::vector<uint8_t> bytes = HandWritten(stream);
    TLmxReport read;
    LmxReadReportStream(read, bytes);
    // A failed ASSERT leaves the test at once, which keeps the index below from reaching into an
    // empty list.
    ASSERT_EQ(read.Pages.size(), 1u);
    const TLmxReportPage& page = read.Pages[0];
    EXPECT_EQ(page.MarginRight, 120) << "version " << stream.Version;
    EXPECT_TRUE(page.UseMargins);
    ASSERT_EQ(page.Bands.size(), 1u);
    const TLmxReportBand& band = page.Bands[0];
    EXPECT_EQ(band.ChildBand, u"");
    EXPECT_EQ(band.Columns, 1);
    EXPECT_EQ(band.ColumnGap, 0);
    EXPECT_EQ(band.ColumnWidth, 0);
    ASSERT_EQ(band.Views.size(), 1u);
    const TLmxReportView& view = band.Views[0];
    EXPECT_EQ(view.Text, u"[KUNDEN.Name]");
    EXPECT_EQ(view.Alignment, TLmxAlignment::Center);
    EXPECT_EQ(view.PictureData, stream.Picture);
    EXPECT_EQ(view.FrameStyle, TLmxFrameStyle::Solid);
    EXPECT_EQ(view.VAlignment, TLmxVerticalAlignment::Top);
    EXPECT_EQ(view.AlignInBand, TLmxAlignInBand::None);
    EXPECT_EQ(view.DisplayFormat, u"");
    // Reading must not turn an old stream into a newer one: the defaults filled in for absent
    // settings must not count as settings when the version is chosen.
    EXPECT_EQ(LmxWriteReportStream(read), bytes) << "an old report writes its old bytes";
  }
}

// Ties the stored numbers to their meaning, for instance 3 to DashDot and 7 to Rest. A round trip
// would not notice renumbered enum values, because writer and reader would change together.
TEST(LmxReportStream, Version3ReadsItsSettings) {
  THandStream stream;
  stream.Version = 3;
  stream.FrameStyle = 3;
  stream.VAlignment = 1;
  stream.AlignInBand = 7;
  stream.DisplayFormat = u"0.00";
  stream.ChildBand = u"Band2";
  // The three column values differ from each other, so fields read in the wrong order do not
  // compare equal.
  stream.Columns = 2;
  stream.ColumnGap = 18;
  stream.ColumnWidth = 300;
  stream.UseMargins = 0;
  TLmxReport read;
  LmxReadReportStream(read, HandWritten(stream));
  ASSERT_EQ(read.Pages.size(), 1u);
  const TLmxReportBand& band = read.Pages[0].Bands.at(0);
  const TLmxReportView& view = band.Views.at(0);
  EXPECT_FALSE(read.Pages[0].UseMargins);
  EXPECT_EQ(band.ChildBand, u"Band2");
  // The extra parentheses are needed because the preprocessor does not treat braces as grouping
  // and would split the macro arguments at the commas.
  EXPECT_EQ((std::array{band.Columns, band.ColumnGap, band.ColumnWidth}), (std::array{2, 18, 300}));
  EXPECT_EQ(view.FrameStyle, TLmxFrameStyle::DashDot);
  EXPECT_EQ(view.VAlignment, TLmxVerticalAlignment::Bottom);
  EXPECT_EQ(view.AlignInBand, TLmxAlignInBand::Rest);
  EXPECT_EQ(view.DisplayFormat, u"0.00");
}

// A version-3 stream with a dotted frame, changed by Change.
THandStream Version3With(void (*Change)(THandStream&)) {
  THandStream stream;
  stream.Version = 3;
  // One setting away from its default makes this a valid version 3 stream. Without it, a row could
  // be refused for having no settings instead of for the value it is meant to test.
  stream.FrameStyle = 2;
  Change(stream);
  return stream;
}

TEST(LmxReportStream, BadDesignSettingsAreRefused) {
  // The values sit just outside what is accepted where the tests show the edge: 8 follows the 7
  // read as Rest, and the column count is tried at 0 and at one above the maximum. The row with
  // every default sets the dotted frame style back to 0.
  const struct {
    const char* Name;
    THandStream Stream;
    const char* Message;
  } cases[] = {
      {"frame style 6", Version3With([](THandStream& S) { S.FrameStyle = 6; }), "Berichtsdaten: unbekannter Wert für die Rahmenart."},
      {"vertical alignment 3", Version3With([](THandStream& S) { S.VAlignment = 3; }),
       "Berichtsdaten: unbekannter Wert für die senkrechte Ausrichtung."},
      {"alignment in the band 8", Version3With([](THandStream& S) { S.AlignInBand = 8; }),
       "Berichtsdaten: unbekannter Wert für die Ausrichtung im Band."},
      {"no columns", Version3With([](THandStream& S) { S.Columns = 0; }), "Berichtsdaten: ungültige Spaltenzahl eines Bandes."},
      {"too many columns", Version3With([](THandStream& S) { S.Columns = kLmxMaxBandColumns + 1; }),
       "Berichtsdaten: ungültige Spaltenzahl eines Bandes."},
      {"negative column width", Version3With([](THandStream& S) { S.ColumnWidth = -1; }),
       "Berichtsdaten: negative Spaltengröße eines Bandes."},
      {"use-margins flag 2", Version3With([](THandStream& S) { S.UseMargins = 2; }),
       "Berichtsdaten: ungültiger Wert für das Merkmal der Ränder."},
      {"version 3 with every default", Version3With([](THandStream& S) { S.FrameStyle = 0; }),
       "Berichtsdaten: Version 3 ohne ihre Einstellungen."},
      {"later version", Version3With([](THandStream& S) { S.Version = 5; }),
       "Berichtsdaten der Version 5 werden nicht unterstützt."},
  };
  for (const auto& c : cases) {
    TLmxReport read = RichReport();
    try {
      LmxReadReportStream(read, HandWritten(c.Stream));
      ADD_FAILURE() << c.Name << " was read";
    } catch (const ELmxReportStreamError& e) {
      EXPECT_STREQ(e.what(), c.Message) << c.Name;
    }
    EXPECT_EQ(read, TLmxReport{}) << c.Name;
  }
  const std::vector<uint8_t> good = HandWritten(Version3With([](THandStream&) {}));
  TLmxReport read;
  // Shows that the unchanged base stream reads, so each refusal in the table comes from the row's
  // own change, and each one below from the cut.
  ASSERT_NO_THROW(LmxReadReportStream(read, good));
  for (size_t length = 0; length < good.size(); ++length) { // cut anywhere, in the new settings too
    EXPECT_THROW(LmxReadReportStream(read, std::span<const uint8_t>(good.data(), length)), ELmxReportStreamError)
        << "cut at " << length;
  }
}

} // namespace
} // namespace nvx::report
