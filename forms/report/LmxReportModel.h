#pragma once
// The band report model: a report is pages of bands, a band holds views.
// The report engine prepares it over data sets into pages of positioned
// output (forms/report/LmxReportEngine.h) and draws those through a page
// renderer; the report designer edits the same model. The model is plain
// data: it draws nothing and needs no display.
//
// Units: page settings (paper, margins, column gap) are tenths of a
// millimetre; band and view geometry are report units of 1/3.6 mm (18 units
// are 5 mm). A view's bounds are relative to its band's top-left corner.
//
// Texts are UTF-16. A text view's text is literal text with "[expression]"
// parts; an expression is evaluated through ILmxReportEvaluator, except the
// engine's own names PAGE# and TOTALPAGES (any case). Lines of a text are
// separated by '\n'.
//
// Names are stable: the report file adapter and the designer build on them.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Exception.h"
#include "runtime/renderer/hvGraphic.h"


namespace nvx::report {

using TLmxColor = uint32_t;  // $00BBGGRR
inline constexpr TLmxColor kLmxBlack = 0x00000000;
inline constexpr TLmxColor kLmxWhite = 0x00FFFFFF;

// Report units per millimetre, and the conversions.
inline constexpr double kLmxUnitsPerMm = 3.6;
// Tenths of a millimetre to report units, rounded (0.36 units per tenth).
int32_t LmxTenthsToUnits(int32_t Tenths) noexcept;
// Report units to tenths of a millimetre, rounded.
int32_t LmxUnitsToTenths(int32_t Units) noexcept;

enum class TLmxBandKind : uint8_t {
  ReportTitle = 0,
  PageHeader = 1,
  MasterData = 2,
  GroupHeader = 3,
  ReportSummary = 4,
  PageFooter = 5,
  GroupFooter = 6, // closes the group of the group header in its place (the n-th footer the n-th header)
};

// Band flags; the values are the report file's.
namespace LmxBandFlag {
inline constexpr uint32_t Stretch = 0x01;          // grows with its stretching views
inline constexpr uint32_t StartNewPage = 0x02;     // begins on a new page
inline constexpr uint32_t Split = 0x08;            // may continue on the next page
inline constexpr uint32_t PrintOnFirstPage = 0x10; // page header and footer: also on page 1
inline constexpr uint32_t Known = Stretch | StartNewPage | Split | PrintOnFirstPage;
} // namespace LmxBandFlag

enum class TLmxViewKind : uint8_t {
  Text = 1,    // text with "[expression]" parts, optional frame and fill
  Line = 2,    // a line from the top-left to the bottom-right corner of its bounds
  Frame = 3,   // frame sides and fill only
  Picture = 4, // a picture: the graphic of its expression's value
};

// Horizontal alignment; the values are the report file's.
enum class TLmxAlignment : uint8_t { Left = 0, Right = 1, Center = 2 };

// Vertical alignment of a text's lines within its bounds; the values are the
// report file's.
enum class TLmxVerticalAlignment : uint8_t { Top = 0, Bottom = 1, Center = 2 };

// How a view lines up with its band (kept for the designer; the engine places
// views at their bounds). The values are the report file's.
enum class TLmxAlignInBand : uint8_t { None = 0, Left, Right, Center, Width, Bottom, Top, Rest };

// The pen of a frame or line; the values are the report file's.
enum class TLmxFrameStyle : uint8_t { Solid = 0, Dash, Dot, DashDot, DashDotDot, Double };

// How a picture fills its bounds.
enum class TLmxPictureMode : uint8_t { Normal = 0, StretchProportional = 1, StretchFill = 2 };

namespace LmxFrameSide {
inline constexpr uint8_t Left = 0x01;
inline constexpr uint8_t Top = 0x02;
inline constexpr uint8_t Right = 0x04;
inline constexpr uint8_t Bottom = 0x08;
inline constexpr uint8_t All = Left | Top | Right | Bottom;
} // namespace LmxFrameSide

namespace LmxFontStyle {
inline constexpr uint8_t Bold = 1;
inline constexpr uint8_t Italic = 2;
inline constexpr uint8_t Underline = 4;
inline constexpr uint8_t StrikeOut = 8;
} // namespace LmxFontStyle

// Most columns of a band.
inline constexpr int32_t kLmxMaxBandColumns = 100;

struct TLmxRect {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Width = 0;
  int32_t Height = 0;
  friend bool operator==(const TLmxRect&, const TLmxRect&) = default;
};

struct TLmxFont {
  std::u16string Name = u"Arial";
  int32_t Size = 10; // points
  uint8_t Style = 0; // LmxFontStyle bits
  TLmxColor Color = kLmxBlack;
  friend bool operator==(const TLmxFont&, const TLmxFont&) = default;
};

struct TLmxFrame {
  uint8_t Sides = 0; // LmxFrameSide bits; 0 draws no frame
  int32_t Width = 1; // report units
  TLmxColor Color = kLmxBlack;
  friend bool operator==(const TLmxFrame&, const TLmxFrame&) = default;
};

struct TLmxReportView {
  TLmxViewKind Kind = TLmxViewKind::Text;
  std::u16string Name;
  TLmxRect Bounds; // relative to the band
  // Text: the text with "[expression]" parts. Picture: the expression whose
  // value is the picture (a blob field), with or without brackets; unused
  // when the view holds its own picture.
  std::u16string Text;
  TLmxFont Font;
  TLmxAlignment Alignment = TLmxAlignment::Left;
  bool Stretch = false;  // text: grows downwards to show every line
  bool WordWrap = true;  // text: breaks lines longer than the width
  TLmxFrame Frame;
  bool Filled = false;   // FillColor paints the bounds
  TLmxColor FillColor = kLmxWhite;
  TLmxColor LineColor = kLmxBlack; // line view
  int32_t LineWidth = 1;           // line view, report units
  TLmxPictureMode PictureMode = TLmxPictureMode::Normal;
  // Picture: the bytes of an embedded picture (a bitmap, metafile, GIF or
  // JPEG file's bytes); empty for a picture taken from Text's expression.
  std::vector<uint8_t> PictureData;
  TLmxFrameStyle FrameStyle = TLmxFrameStyle::Solid; // frame sides and line view
  TLmxVerticalAlignment VAlignment = TLmxVerticalAlignment::Top; // text
  TLmxAlignInBand AlignInBand = TLmxAlignInBand::None;
  // Text: the number format of its expressions' values ("#,##0.00": ','
  // groups digits, '0' an always shown decimal, '#' one shown when not
  // zero); empty shows the values as they come.
  std::u16string DisplayFormat;
  friend bool operator==(const TLmxReportView&, const TLmxReportView&) = default;
};

struct TLmxReportBand {
  TLmxBandKind Kind = TLmxBandKind::MasterData;
  std::u16string Name;
  // Position on the design page, report units (the designer's; preparation
  // places bands itself and uses only Height and Width).
  TLmxRect Bounds;
  uint32_t Flags = LmxBandFlag::PrintOnFirstPage; // LmxBandFlag bits
  // Group header: the condition whose value's change starts a group, in
  // brackets ("[KUNDEN.Ort]") or bare.
  std::u16string Condition;
  // Master data: the name of the data set it walks; empty for the report's
  // main data set.
  std::u16string DataSet;
  // The band printed after this one (its name; empty for none), kept for the
  // designer.
  std::u16string ChildBand;
  // Columns of a master data band, their gap and width (0: the band's
  // width) in report units: its records print side by side, row by row.
  int32_t Columns = 1;
  int32_t ColumnGap = 0;
  int32_t ColumnWidth = 0;
  std::vector<TLmxReportView> Views;

  bool Has(uint32_t Flag) const noexcept { return (Flags & Flag) != 0; }
  friend bool operator==(const TLmxReportBand&, const TLmxReportBand&) = default;
};

enum class TLmxOrientation : uint8_t { Portrait = 1, Landscape = 2 };

struct TLmxReportPage {
  // Paper, tenths of a millimetre, as it is printed (width and height of
  // the oriented sheet).
  int32_t PaperWidth = 2100;
  int32_t PaperHeight = 2970;
  int32_t PaperCode = 9; // the printer's paper number; 256 user-defined
  TLmxOrientation Orientation = TLmxOrientation::Portrait;
  int32_t MarginLeft = 100;
  int32_t MarginTop = 100;
  int32_t MarginRight = 100;
  int32_t MarginBottom = 100;
  // Columns of the page (tenths of a millimetre for the gap): master data
  // bands without columns of their own print their records side by side in
  // the width inside the margins shared out among them.
  int32_t Columns = 1;
  int32_t ColumnGap = 0;
  // False: the bands use the whole sheet, not the area inside the margins
  // (kept for the designer; the engine prints inside the margins).
  bool UseMargins = true;
  std::vector<TLmxReportBand> Bands;
  friend bool operator==(const TLmxReportPage&, const TLmxReportPage&) = default;
};

// A data set the report is bound to, by name (the adapter names its tables'
// data sets; the engine gets the live data sets by these names when it runs).
// A data set may follow a master: per record of the master it shows only
// the records whose DetailFields equal the master's MasterFields (";"
// between fields). Without a master of its own the adapter links it as the
// engine's table links say.
struct TLmxReportDataSetRef {
  std::u16string Name;
  std::u16string Master = {};       // the master data set's name; empty for none
  std::u16string MasterFields = {}; // fields of the master
  std::u16string DetailFields = {}; // fields of this data set; empty: named like MasterFields
  bool HasLink() const noexcept { return !Master.empty(); }
  friend bool operator==(const TLmxReportDataSetRef&, const TLmxReportDataSetRef&) = default;
};

struct TLmxReport {
  std::u16string Title;
  std::vector<TLmxReportPage> Pages;
  std::vector<TLmxReportDataSetRef> DataSets;
  std::u16string MainDataSet; // the data set master data bands walk by default
  // Prepare twice, so that TOTALPAGES is known; set by preparation when a
  // text holds TOTALPAGES, or by the designer.
  bool TwoPass = false;

  void Clear() { *this = TLmxReport{}; }
  bool HasPages() const noexcept { return !Pages.empty(); }
  friend bool operator==(const TLmxReport&, const TLmxReport&) = default;
};

// True when a text view of the report contains "TOTALPAGES" in any case.
bool LmxReportUsesTotalPages(const TLmxReport& Report);

// ---- what the engine asks of its host

// Evaluates the expressions of a report. The host language lives behind
// it: the engine passes the expression's text without brackets and shows
// the result. A failure returns false with a message; the engine collects
// it with the expression's text and goes on.
class ILmxReportEvaluator {
public:
  virtual ~ILmxReportEvaluator() = default;
  virtual bool Evaluate(std::u16string_view Expression, std::u16string& Result, std::u16string& Error) = 0;
  // The picture of the expression's value (a blob field), or null for none.
  // A failure returns null and sets Error.
  virtual std::unique_ptr<ThvGraphic> Picture(std::u16string_view /*Expression*/, std::u16string& /*Error*/) {
    return nullptr;
  }
  // The picture of a view's embedded bytes, or null for none. A failure
  // returns null and sets Error.
  virtual std::unique_ptr<ThvGraphic> EmbeddedPicture(std::span<const uint8_t> /*Bytes*/, std::u16string& /*Error*/) {
    return nullptr;
  }
  // Run brackets: once per pass, and per page with its 0-based index.
  virtual void BeginDoc() {}
  virtual void BeginPage(int32_t /*PageIndex*/) {}
  virtual void EndDoc() {}
};

// A data set the engine walks: record by record from the first.
class ILmxReportDataSet {
public:
  virtual ~ILmxReportDataSet() = default;
  virtual void First() = 0;
  virtual void Next() = 0;
  virtual bool Eof() const = 0;
};

// An error of evaluation, collected during a run.
struct TLmxReportError {
  std::u16string View;       // the view's name
  std::u16string Expression; // the expression's text as written, without brackets
  std::u16string Message;    // the evaluator's message
  friend bool operator==(const TLmxReportError&, const TLmxReportError&) = default;
};

// The report stream could not be read, or a run could not start.
class ELmxReportError : public platform::Exception {
public:
  using Exception::Exception;
};

} // namespace nvx::report
