// The report stream: writing and bounded reading (doc/design/report.md).

#include "forms/report/LmxReportStream.h"

#include <cstring>
#include <string>

namespace nvx::report {

namespace {

// Turns a report into a byte stream and back. The write and read functions mirror each other field
// by field, from report to page to band to view, so a new field needs the same place and the same
// version test on both sides. The version follows from the content: the writer takes the oldest
// one that can hold the report, and the reader refuses a stream that carries a different one. The
// limits below apply in both directions, and input that breaks a rule ends in an
// ELmxReportStreamError.
constexpr uint32_t kMaxStreamPages = 1000;
constexpr uint32_t kMaxStreamBands = 1000;
// Counted per band, as the limit of bands is per page. Counts are stored in 16 bits, so none of
// these count limits may exceed 65535.
constexpr uint32_t kMaxStreamViews = 10000;
constexpr uint32_t kMaxStreamDataSets = 1000;
// In UTF-16 units: the longest text takes 2,000,000 bytes after its length field.
constexpr uint32_t kMaxStreamStringUnits = 1000000;

// Appends fields to a growing buffer. The version is fixed at construction, and the write
// functions ask for it to decide which fields to emit.
class TReportStreamWriter {
public:
  explicit TReportStreamWriter(uint16_t Version) : version_(Version) {}
  uint16_t Version() const noexcept { return version_; }
  void Bytes(const void* Data, size_t Size) {
    const auto* p = static_cast<const uint8_t*>(Data);
    out_.insert(out_.end(), p, p + Size);
  }
  void U8(uint8_t V) { out_.push_back(V); }
  // Low byte first, whatever the machine's own byte order: 0x0102 is stored as 02 01.
  void U16(uint16_t V) {
    U8(static_cast<uint8_t>(V));
    U8(static_cast<uint8_t>(V >> 8));
  }
  void U32(uint32_t V) {
    U16(static_cast<uint16_t>(V));
    U16(static_cast<uint16_t>(V >> 16));
  }
  void I32(int32_t V) { U32(static_cast<uint32_t>(V)); }
  void Bool(bool V) { U8(V ? 1 : 0); }
  void Count16(size_t N, uint32_t Cap, const char* What) {
    // Tested before the cast below, which would wrap: 65536 would be stored as 0.
    if (N > Cap) throw ELmxReportStreamError(std::string("Berichtsdaten: zu viele ") + What + ".");
    U16(static_cast<uint16_t>(N));
  }
  void Text(std::u16string_view S) {
    if (S.size() > kMaxStreamStringUnits) throw ELmxReportStreamError("Berichtsdaten: ein Text ist zu lang.");
    // The length counts UTF-16 units, not bytes, and no terminator follows the text.
    U32(static_cast<uint32_t>(S.size()));
    for (char16_t c : S) U16(static_cast<uint16_t>(c));
  }
  void Blob(std::span<const uint8_t> B) {
    if (B.size() > kLmxMaxEmbeddedPictureBytes) throw ELmxReportStreamError("Berichtsdaten: ein Bild ist zu groß.");
    U32(static_cast<uint32_t>(B.size()));
    Bytes(B.data(), B.size());
  }
  // Moves the buffer out, so it belongs after the last field.
  std::vector<uint8_t> Take() { return std::move(out_); }

private:
  uint16_t version_;
  std::vector<uint8_t> out_;
};

// Reads the same fields from a borrowed span, whose bytes must outlive the reader. Each read
// checks that its bytes are there before it advances, and What names the field in the error
// message.
class TReportStreamReader {
public:
  explicit TReportStreamReader(std::span<const uint8_t> Bytes) : bytes_(Bytes) {}

  void Need(size_t N, const char* What) const {
    // at_ never passes the end, so this subtraction cannot wrap, whereas at_ + N could overflow
    // for a huge N.
    if (bytes_.size() - at_ < N)
      throw ELmxReportStreamError(std::string("Die Berichtsdaten sind unvollständig: ") + What + " fehlt.");
  }
  uint8_t U8(const char* What) {
    Need(1, What);
    return bytes_[at_++];
  }
  uint16_t U16(const char* What) {
    Need(2, What);
    const uint16_t v = static_cast<uint16_t>(bytes_[at_] | (bytes_[at_ + 1] << 8));
    at_ += 2;
    return v;
  }
  uint32_t U32(const char* What) {
    // The low half is read in a statement of its own, because two reads within one expression
    // could run in either order.
    const uint32_t low = U16(What);
    return low | (static_cast<uint32_t>(U16(What)) << 16);
  }
  int32_t I32(const char* What) { return static_cast<int32_t>(U32(What)); }
  bool Bool(const char* What) {
    const uint8_t v = U8(What);
    // Other non-zero bytes are refused instead of read as true, so each value has just one
    // encoding.
    if (v > 1) throw ELmxReportStreamError(std::string("Berichtsdaten: ungültiger Wert für ") + What + ".");
    return v == 1;
  }
  uint32_t Count16(uint32_t Cap, const char* What) {
    const uint32_t n = U16(What);
    if (n > Cap) throw ELmxReportStreamError(std::string("Berichtsdaten: zu viele ") + What + ".");
    return n;
  }
  std::u16string Text(const char* What) {
    const uint32_t n = U32(What);
    if (n > kMaxStreamStringUnits) throw ELmxReportStreamError(std::string("Berichtsdaten: ") + What + " ist zu lang.");
    // Checked before the string is allocated, so a large length in a short stream fails without
    // claiming memory for it.
    Need(static_cast<size_t>(n) * 2, What);
    std::u16string s(n, u'\0');
    for (uint32_t i = 0; i < n; ++i) s[i] = static_cast<char16_t>(U16(What));
    return s;
  }
  std::vector<uint8_t> Blob(uint32_t Cap, const char* What) {
    const uint32_t n = U32(What);
    if (n > Cap) throw ELmxReportStreamError(std::string("Berichtsdaten: ") + What + " ist zu groß.");
    Need(n, What);
    std::vector<uint8_t> b(bytes_.begin() + static_cast<ptrdiff_t>(at_), bytes_.begin() + static_cast<ptrdiff_t>(at_ + n));
    at_ += n;
    return b;
  }
  // ReadReport calls this once the version has passed its range check and before any field that
  // depends on it; until then the version is 0, which would skip all newer fields.
  void SetVersion(uint16_t Version) noexcept { version_ = Version; }
  uint16_t Version() const noexcept { return version_; }
  template <typename E>
  E Enum(uint8_t Low, uint8_t High, const char* What) {
    const uint8_t v = U8(What);
    // Fits only enumerations that use every value from Low to High, as a gap between them would
    // pass unnoticed.
    if (v < Low || v > High)
      throw ELmxReportStreamError(std::string("Berichtsdaten: unbekannter Wert für ") + What + ".");
    return static_cast<E>(v);
  }
  bool AtEnd() const noexcept { return at_ == bytes_.size(); }
  size_t Position() const noexcept { return at_; }

private:
  std::span<const uint8_t> bytes_;
  size_t at_ = 0;
  uint16_t version_ = 0;
};

void WriteRect(TReportStreamWriter& W, const TLmxRect& R) {
  W.I32(R.Left);
  W.I32(R.Top);
  W.I32(R.Width);
  W.I32(R.Height);
}

TLmxRect ReadRect(TReportStreamReader& R) {
  TLmxRect rect;
  rect.Left = R.I32("die Begrenzung");
  rect.Top = R.I32("die Begrenzung");
  rect.Width = R.I32("die Begrenzung");
  rect.Height = R.I32("die Begrenzung");
  // Left and Top may be negative, and a size of 0 is accepted.
  if (rect.Width < 0 || rect.Height < 0) throw ELmxReportStreamError("Berichtsdaten: negative Größe.");
  return rect;
}

// The order of these calls is the format. Every field is written whatever the view's kind, so a
// line view carries a font and a text as well.
void WriteView(TReportStreamWriter& W, const TLmxReportView& V) {
  W.U8(static_cast<uint8_t>(V.Kind));
  W.Text(V.Name);
  WriteRect(W, V.Bounds);
  W.Text(V.Text);
  W.Text(V.Font.Name);
  W.I32(V.Font.Size);
  W.U8(V.Font.Style);
  W.U32(V.Font.Color);
  W.U8(static_cast<uint8_t>(V.Alignment));
  W.Bool(V.Stretch);
  W.Bool(V.WordWrap);
  W.U8(V.Frame.Sides);
  W.I32(V.Frame.Width);
  W.U32(V.Frame.Color);
  W.Bool(V.Filled);
  W.U32(V.FillColor);
  W.U32(V.LineColor);
  W.I32(V.LineWidth);
  W.U8(static_cast<uint8_t>(V.PictureMode));
  // Version 1 has no place for picture bytes; it is chosen only when no view holds any.
  if (W.Version() >= 2) W.Blob(V.PictureData);
  if (W.Version() >= 3) {
    W.U8(static_cast<uint8_t>(V.FrameStyle));
    W.U8(static_cast<uint8_t>(V.VAlignment));
    W.U8(static_cast<uint8_t>(V.AlignInBand));
    W.Text(V.DisplayFormat);
  }
}

TLmxReportView ReadView(TReportStreamReader& R) {
  TLmxReportView v;
  v.Kind = R.Enum<TLmxViewKind>(1, 4, "die Art des Elements");
  v.Name = R.Text("der Elementname");
  v.Bounds = ReadRect(R);
  v.Text = R.Text("der Elementtext");
  v.Font.Name = R.Text("der Schriftname");
  v.Font.Size = R.I32("die Schriftgröße");
  if (v.Font.Size < 1 || v.Font.Size > 1000) throw ELmxReportStreamError("Berichtsdaten: ungültige Schriftgröße.");
  v.Font.Style = R.U8("der Schriftstil");
  // 15 is all four style bits together (1 + 2 + 4 + 8), so every combination of them passes.
  if (v.Font.Style > 15) throw ELmxReportStreamError("Berichtsdaten: unbekannter Schriftstil.");
  v.Font.Color = R.U32("die Schriftfarbe");
  v.Alignment = R.Enum<TLmxAlignment>(0, 2, "die Ausrichtung");
  v.Stretch = R.Bool("das Dehnen");
  v.WordWrap = R.Bool("der Zeilenumbruch");
  v.Frame.Sides = R.U8("die Rahmenseiten");
  if (v.Frame.Sides > LmxFrameSide::All) throw ELmxReportStreamError("Berichtsdaten: unbekannte Rahmenseiten.");
  v.Frame.Width = R.I32("die Rahmenbreite");
  v.Frame.Color = R.U32("die Rahmenfarbe");
  v.Filled = R.Bool("die Füllung");
  v.FillColor = R.U32("die Füllfarbe");
  v.LineColor = R.U32("die Linienfarbe");
  v.LineWidth = R.I32("die Linienbreite");
  v.PictureMode = R.Enum<TLmxPictureMode>(0, 2, "die Bilddarstellung");
  // For an older stream the members keep their defaults, the same values that the choice of
  // version treats as nothing to store.
  if (R.Version() >= 2) v.PictureData = R.Blob(kLmxMaxEmbeddedPictureBytes, "das eingebettete Bild");
  if (R.Version() >= 3) {
    v.FrameStyle = R.Enum<TLmxFrameStyle>(0, 5, "die Rahmenart");
    v.VAlignment = R.Enum<TLmxVerticalAlignment>(0, 2, "die senkrechte Ausrichtung");
    v.AlignInBand = R.Enum<TLmxAlignInBand>(0, 7, "die Ausrichtung im Band");
    v.DisplayFormat = R.Text("das Anzeigeformat");
  }
  return v;
}

void WriteBand(TReportStreamWriter& W, const TLmxReportBand& B) {
  W.U8(static_cast<uint8_t>(B.Kind));
  W.Text(B.Name);
  WriteRect(W, B.Bounds);
  W.U32(B.Flags);
  W.Text(B.Condition);
  W.Text(B.DataSet);
  if (W.Version() >= 3) {
    W.Text(B.ChildBand);
    W.I32(B.Columns);
    W.I32(B.ColumnGap);
    W.I32(B.ColumnWidth);
  }
  W.Count16(B.Views.size(), kMaxStreamViews, "Elemente");
  for (const TLmxReportView& v : B.Views) WriteView(W, v);
}

TLmxReportBand ReadBand(TReportStreamReader& R) {
  TLmxReportBand b;
  // The group footer has the value 6 and exists from version 4 on; in an older stream it is an
  // unknown kind.
  b.Kind = R.Enum<TLmxBandKind>(0, R.Version() >= 4 ? 6 : 5, "die Bandart");
  b.Name = R.Text("der Bandname");
  b.Bounds = ReadRect(R);
  b.Flags = R.U32("die Bandmerkmale");
  // An unknown bit is refused, not dropped: flags of 0x04 fail, since no flag of the model has
  // that value.
  if ((b.Flags & ~LmxBandFlag::Known) != 0) throw ELmxReportStreamError("Berichtsdaten: unbekannte Bandmerkmale.");
  b.Condition = R.Text("die Gruppenbedingung");
  b.DataSet = R.Text("die Datenmenge des Bandes");
  if (R.Version() >= 3) {
    b.ChildBand = R.Text("das Folgeband");
    b.Columns = R.I32("die Spaltenzahl des Bandes");
    // At least one column is required, while a column width of 0 is valid and stands for the
    // band's own width.
    if (b.Columns < 1 || b.Columns > kLmxMaxBandColumns)
      throw ELmxReportStreamError("Berichtsdaten: ungültige Spaltenzahl eines Bandes.");
    b.ColumnGap = R.I32("der Spaltenabstand des Bandes");
    b.ColumnWidth = R.I32("die Spaltenbreite des Bandes");
    if (b.ColumnGap < 0 || b.ColumnWidth < 0)
      throw ELmxReportStreamError("Berichtsdaten: negative Spaltengröße eines Bandes.");
  }
  const uint32_t views = R.Count16(kMaxStreamViews, "Elemente");
  // Nothing is reserved from the count, so a count larger than the data simply fails at the first
  // field that is not there.
  for (uint32_t i = 0; i < views; ++i) b.Views.push_back(ReadView(R));
  return b;
}

void WritePage(TReportStreamWriter& W, const TLmxReportPage& P) {
  W.I32(P.PaperWidth);
  W.I32(P.PaperHeight);
  W.I32(P.PaperCode);
  W.U8(static_cast<uint8_t>(P.Orientation));
  W.I32(P.MarginLeft);
  W.I32(P.MarginTop);
  W.I32(P.MarginRight);
  W.I32(P.MarginBottom);
  W.I32(P.Columns);
  W.I32(P.ColumnGap);
  // This flag stands before the band count, so versions differ in the middle of a page and not
  // just at its end.
  if (W.Version() >= 3) W.Bool(P.UseMargins);
  W.Count16(P.Bands.size(), kMaxStreamBands, "Bänder");
  for (const TLmxReportBand& b : P.Bands) WriteBand(W, b);
}

TLmxReportPage ReadPage(TReportStreamReader& R) {
  TLmxReportPage p;
  p.PaperWidth = R.I32("die Papierbreite");
  p.PaperHeight = R.I32("die Papierhöhe");
  // The upper limit of 100000 tenths is 10 metres.
  if (p.PaperWidth < 1 || p.PaperHeight < 1 || p.PaperWidth > 100000 || p.PaperHeight > 100000)
    throw ELmxReportStreamError("Berichtsdaten: ungültige Papiergröße.");
  p.PaperCode = R.I32("der Papiercode");
  p.Orientation = R.Enum<TLmxOrientation>(1, 2, "die Ausrichtung des Papiers");
  p.MarginLeft = R.I32("der Rand");
  p.MarginTop = R.I32("der Rand");
  p.MarginRight = R.I32("der Rand");
  p.MarginBottom = R.I32("der Rand");
  p.Columns = R.I32("die Spaltenzahl");
  p.ColumnGap = R.I32("der Spaltenabstand");
  if (R.Version() >= 3) p.UseMargins = R.Bool("das Merkmal der Ränder");
  const uint32_t bands = R.Count16(kMaxStreamBands, "Bänder");
  for (uint32_t i = 0; i < bands; ++i) p.Bands.push_back(ReadBand(R));
  return p;
}

// Looks at views of every kind, because WriteView stores the picture bytes without regard to the
// kind.
bool EmbedsPicture(const TLmxReport& Report) {
  for (const TLmxReportPage& page : Report.Pages)
    for (const TLmxReportBand& band : page.Bands)
      for (const TLmxReportView& view : band.Views)
        if (!view.PictureData.empty()) return true;
  return false;
}

bool HasDesignSettings(const TLmxReportView& View) {
  // A default-constructed view supplies the values to compare with. Changing one of these defaults
  // in the model therefore changes which version a report gets and what an older stream means when
  // it is read.
  const TLmxReportView plain;
  return View.FrameStyle != plain.FrameStyle || View.VAlignment != plain.VAlignment ||
         View.AlignInBand != plain.AlignInBand || View.DisplayFormat != plain.DisplayFormat;
}

// The band's own settings are tested first, then its views; one difference anywhere is enough.
bool HasDesignSettings(const TLmxReportBand& Band) {
  const TLmxReportBand plain;
  if (Band.ChildBand != plain.ChildBand || Band.Columns != plain.Columns || Band.ColumnGap != plain.ColumnGap ||
      Band.ColumnWidth != plain.ColumnWidth)
    return true;
  for (const TLmxReportView& view : Band.Views)
    if (HasDesignSettings(view)) return true;
  return false;
}

// Settings version 3 adds: a view's frame style, vertical alignment,
// alignment in the band and display format; a band's child band and
// columns; a page's use-margins flag.
bool HasDesignSettings(const TLmxReport& Report) {
  for (const TLmxReportPage& page : Report.Pages) {
    if (!page.UseMargins) return true;
    for (const TLmxReportBand& band : page.Bands)
      if (HasDesignSettings(band)) return true;
  }
  return false;
}

// Version 4 adds group footers and the data sets' links.
bool HasFootersOrLinks(const TLmxReport& Report) {
  // Field lists count even without a master, because an older version would lose them.
  for (const TLmxReportDataSetRef& dataSet : Report.DataSets)
    if (dataSet.HasLink() || !dataSet.MasterFields.empty() || !dataSet.DetailFields.empty()) return true;
  for (const TLmxReportPage& page : Report.Pages)
    for (const TLmxReportBand& band : page.Bands)
      if (band.Kind == TLmxBandKind::GroupFooter) return true;
  return false;
}

// Tests from the newest version down, as each one also holds what the earlier ones add. A report
// with a group footer and an embedded picture gets version 4, which stores the picture too.
uint16_t OldestVersionHolding(const TLmxReport& Report) {
  if (HasFootersOrLinks(Report)) return kLmxReportStreamVersion;
  if (HasDesignSettings(Report)) return kLmxReportStreamVersion3;
  return EmbedsPicture(Report) ? kLmxReportStreamVersion2 : kLmxReportStreamVersion1;
}

// Reads the header, the data sets and then the pages. Any failed check throws, so a report is
// returned only when the whole stream was accepted.
TLmxReport ReadReport(TReportStreamReader& R) {
  // Read through the reader, so input shorter than the mark is reported as incomplete. The cast
  // keeps the comparison independent of whether char is signed.
  for (char c : kLmxReportStreamMagic)
    if (R.U8("die Kennung") != static_cast<uint8_t>(c))
      throw ELmxReportStreamError("Keine Berichtsdaten dieses Programms (unbekannte Kennung).");
  const uint16_t version = R.U16("die Version");
  if (version < kLmxReportStreamVersion1 || version > kLmxReportStreamVersion)
    throw ELmxReportStreamError("Berichtsdaten der Version " + std::to_string(version) + " werden nicht unterstützt.");
  R.SetVersion(version);
  TLmxReport report;
  report.Title = R.Text("der Titel");
  report.MainDataSet = R.Text("die Hauptdatenmenge");
  report.TwoPass = R.Bool("das Merkmal zweier Durchläufe");
  const uint32_t dataSets = R.Count16(kMaxStreamDataSets, "Datenmengen");
  for (uint32_t i = 0; i < dataSets; ++i) {
    TLmxReportDataSetRef dataSet;
    dataSet.Name = R.Text("der Name der Datenmenge");
    // Older streams leave the link empty, and the data set then counts as having no master.
    if (version >= 4) {
      dataSet.Master = R.Text("die Masterdatenmenge");
      dataSet.MasterFields = R.Text("die Masterfelder");
      dataSet.DetailFields = R.Text("die Detailfelder");
    }
    report.DataSets.push_back(std::move(dataSet));
  }
  const uint32_t pages = R.Count16(kMaxStreamPages, "Seiten");
  for (uint32_t i = 0; i < pages; ++i) report.Pages.push_back(ReadPage(R));
  // The last page must end exactly at the last byte.
  if (!R.AtEnd()) throw ELmxReportStreamError("Berichtsdaten: Nach dem Bericht folgen weitere Bytes.");
  // Works out the version again from what was read. A version 3 stream whose settings are all
  // defaults is refused, because the writer would have chosen version 1 or 2 for that report.
  // Version 1 cannot fail here, since none of the newer content is read from it, so it has no
  // message below.
  if (version != OldestVersionHolding(report)) // one stream per report
    throw ELmxReportStreamError(version == kLmxReportStreamVersion2   ? "Berichtsdaten: Version 2 ohne eingebettetes Bild."
                                : version == kLmxReportStreamVersion3 ? "Berichtsdaten: Version 3 ohne ihre Einstellungen."
                                                                      : "Berichtsdaten: Version 4 ohne Gruppenfuß oder Verknüpfung.");
  return report;
}

} // namespace

// Compares the leading mark only; the version and the content are left to the reader. The size is
// tested first, so that memcmp does not run past a short input.
bool LmxIsReportStream(std::span<const uint8_t> Bytes) noexcept {
  return Bytes.size() >= sizeof kLmxReportStreamMagic &&
         std::memcmp(Bytes.data(), kLmxReportStreamMagic, sizeof kLmxReportStreamMagic) == 0;
}

std::vector<uint8_t> LmxWriteReportStream(const TLmxReport& Report) {
  // Settled before the first byte, because the version stands right after the mark and governs the
  // fields that follow.
  TReportStreamWriter w(OldestVersionHolding(Report));
  w.Bytes(kLmxReportStreamMagic, sizeof kLmxReportStreamMagic);
  w.U16(w.Version());
  w.Text(Report.Title);
  w.Text(Report.MainDataSet);
  w.Bool(Report.TwoPass);
  w.Count16(Report.DataSets.size(), kMaxStreamDataSets, "Datenmengen");
  for (const TLmxReportDataSetRef& d : Report.DataSets) {
    w.Text(d.Name);
    if (w.Version() >= 4) {
      w.Text(d.Master);
      w.Text(d.MasterFields);
      w.Text(d.DetailFields);
    }
  }
  w.Count16(Report.Pages.size(), kMaxStreamPages, "Seiten");
  for (const TLmxReportPage& p : Report.Pages) WritePage(w, p);
  return w.Take();
}

void LmxReadReportStream(TLmxReport& Report, std::span<const uint8_t> Bytes) {
  // Done before reading, so a stream that fails leaves the caller with an empty report and not the
  // previous one. Bytes must therefore not point into data that Report holds, such as a view's
  // picture.
  Report.Clear();
  TReportStreamReader reader(Bytes);
  // Assigned only after ReadReport has returned, so a partly read report never reaches the caller.
  Report = ReadReport(reader);
}

} // namespace nvx::report
