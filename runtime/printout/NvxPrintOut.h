#pragma once
// The print-out: lays the output of jobs out on pages.
//
// The job interpreter owns one print-out per session. It hands it the job's
// page settings, says where lines, pages, columns, headers and footers begin,
// and gives it each output line; the print-out keeps the position on the
// page, wraps text, places fields, formats numbers, draws rules and switches
// fonts and styles. Its output goes either to the host's drawing callbacks
// (runtime/printout/NvxPrintOutCallbacks.h: a printer, recorded preview
// pages, the text file renderer) or to a text or HTML file that it writes
// itself (OpenOutput with a file name). doc/design/runtime.md describes the
// model: units, the page, the line buffer, fields and rules.
//
// Units. Positions and sizes are 16-bit device units: the host's logical
// units, or for files the units of the host's text-extent callback. Jobs give
// them in job units, characters and lines by default (unit 0) or N/254 inch
// after SetUnit(N); ScaleX/ScaleY convert, holding results to -32768..32767.
//
// Text. Output text is UTF-16 with inline layout codes (NvxLayoutCode): bold
// and italic switches, a font change (code 26, then the length and the font's
// alias), and codes that print nothing; "^" prints as a blank.
//
// Nested state (layouts, rule blocks, continuation records, aggregate sets)
// is kept on the print-out's own typed stacks; every save has its restore.
//
// Errors come back as engine error numbers: OpenOutput and CloseOutput answer
// minus 3 and record the error in the session's services; CheckPageRoom
// answers 79. Exceptions of the host's callbacks pass through to the caller,
// the job interpreter. Main thread only.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "language/variables/Nvx02Host.h"
#include "runtime/printout/NvxHtmlOutput.h"
#include "runtime/printout/NvxPrintOutBlocks.h"
#include "runtime/renderer/hvTextFileWriter.h"
#include "storage/NvxServicesSlots.h"

class TNvxLocalSession;
class TNvxServices;

// Output modes of OpenOutput: HTML, any other value plain text.
inline constexpr uint8_t kPrintOutModeHtml = 4;

// Codes inside output text.
namespace NvxLayoutCode {
inline constexpr char16_t Boundary = 2; // ends a segment, prints nothing
inline constexpr char16_t BoldOn = 6;
inline constexpr char16_t BoldOff = 7;
inline constexpr char16_t Tab = 9;
inline constexpr char16_t LineFeed = 10;
inline constexpr char16_t ItalicOn = 11;
inline constexpr char16_t ItalicOff = 12;
inline constexpr char16_t CarriageReturn = 13;
inline constexpr char16_t FontChange = 26; // then the alias's length as one unit, then the alias
} // namespace NvxLayoutCode

// The code 26 sequence that switches to the font of Alias.
std::u16string NvxFontChangeCode(std::u16string_view Alias);

enum class TNvxFieldAlignment : uint8_t { Left = 1, Right = 2, Centred = 3 };

// The decimals of a number item (at most 11): the low four bits of the
// value's precision code when it has one and the item gives no width, or a
// width but no decimals; 0 without a code when the item gives no decimals;
// else the item's. A negative Width or Decimals means the item gives none.
int32_t NvxItemDecimals(std::optional<uint8_t> PrecisionCode, int32_t Width, int32_t Decimals);

// A font that a job defines: alias and face at most 40 characters (code page 1252).
struct TNvxPrintOutFont {
  std::string Alias;
  std::string Face;
  int16_t Size = 12; // points
  bool Bold = false;
  bool Italic = false;
  bool Underline = false;
};

inline constexpr int32_t kNvxMaxFonts = 50;
inline constexpr int32_t kNvxMaxVerticalRules = 100;
inline constexpr int32_t kNvxContinuationCount = 20;

// A multi-line cell's text that did not fit before a page break, with the
// styles and font it was printed in.
struct TNvxContinuation {
  bool InUse = false;
  bool Italic = false;
  bool Bold = false;
  bool Underline = false;
  std::u16string FontAlias;
  std::u16string Remaining;
  int32_t LinesLeft = -1; // the lines the cell may still take, -1 without a limit
};

struct TNvxStyles {
  bool Italic = false;
  bool Bold = false;
  bool Underline = false;
};

// What the output line interpreter (runtime/printline) keeps in the print-out
// between lines, and what a page break inside a line needs of it.
struct TNvxLineState {
  std::u16string RememberedText;  // the last text of a repeat suppression ("!")
  bool FirstLine = false;         // set at a job's start; the first line clears it
  // The text before a list of linked records, printed again at the repeat
  // header margin when a page breaks inside the list.
  std::u16string RepeatHeader;
  int16_t RepeatHeaderMargin = 0;
  bool ItemPrinted = false;       // an item of the current line was emitted
  bool ListContinues = false;     // a list of linked records prints, more entries follow
  bool PictureLiteral = false;    // the item just evaluated is a quoted picture file name
  int16_t LineStartMargin = -1;   // the left margin when the current line began; -1 outside a line
  int16_t KeptY = 0;              // the lowest y the line's kept-y cells reached
  bool HasKeptY = false;
};

class TNvxPrintOut {
public:
  explicit TNvxPrintOut(TNvxServices& Services);
  ~TNvxPrintOut();
  TNvxPrintOut(const TNvxPrintOut&) = delete;
  TNvxPrintOut& operator=(const TNvxPrintOut&) = delete;

  TNvxServices& Services() const noexcept { return services_; }
  // The local session of the print-out's services; none for services of
  // another kind of session (NvxPrintOutSession.cpp).
  TNvxLocalSession* Session() const noexcept;

  // ---- output (NvxPrintOutOutput.cpp)

  // Without a file name: host output, the result of the host's BeginDocument.
  // With one: the file is created (replacing an old one), in mode 4 with the
  // HTML head; 0, or -3 with engine error 3 and the name recorded when it
  // cannot be created. The name is UTF-8.
  int16_t OpenOutput(uint8_t Mode, std::optional<std::string_view> FileName = std::nullopt);
  // Host output: the host's EndDocument. A file: the HTML tail in mode 4,
  // then the file closes; -3 with error 3 when a write failed, else 0.
  int16_t CloseOutput();
  // A plain text file whose job set FF: a form feed (12) that starts a new page.
  void WriteFormFeed();
  bool ToFile() const noexcept { return toFile_; }
  bool IsHtml() const noexcept { return toFile_ && mode_ == kPrintOutModeHtml; }
  // OutputText emits only inside a run; the job interpreter brackets its
  // runs with these (they nest).
  void BeginRun() noexcept { ++openCount_; }
  void EndRun() noexcept;

  // ---- job settings (NvxPrintOut.cpp)

  TNvxReportBlock& ReportBlock() noexcept { return reportBlock_; }
  TNvxUnitBlock& PageSettings() noexcept { return pageSettings_; }
  // Clears the report block and sets GC, NL, HF and FL.
  void ResetJobFlags();
  bool ReportFlag(int32_t Byte) const noexcept { return reportBlock_.Settings[static_cast<size_t>(Byte)] != 0; }
  void SetReportFlag(int32_t Byte, bool On) noexcept {
    reportBlock_.Settings[static_cast<size_t>(Byte)] = On ? 1 : 0;
  }
  // The page size that the host gave (device units), kept in the page settings.
  void SetHostPageSize(int32_t Width, int32_t Height);

  // ---- units and page set-up

  // Measures "A" for the character width and line height, computes the
  // scales, takes page size and margins from the page settings, the given
  // footer reserve, DX = character width, DY = line height div 2, and
  // starts at position (0, 0) with no font and no rules.
  void SetupPage(int16_t FooterReserve);
  // Store the setting (job units) and, unless RememberOnly and once the page
  // width is known, set the margin; the top margin also moves y there.
  void SetTopMargin(int16_t Value, bool RememberOnly);
  void SetLeftMargin(int16_t Value, bool RememberOnly);
  void SetRightMargin(int16_t Value, bool RememberOnly);
  void SetBottomMargin(int16_t Value, bool RememberOnly);
  // Unless RememberOnly and once the page width is known, the page height
  // (width) and the stored host value become the scaled value.
  void SetPageLength(int32_t Value, bool RememberOnly);
  void SetPageWidth(int32_t Value, bool RememberOnly);
  // Unit 0 characters and lines, N > 0 units of N/254 inch; the scales are
  // computed again once the page width is known.
  void SetUnit(int16_t N);
  int16_t Unit() const noexcept { return unit_; }
  void SetHorizontalStep(int16_t DX) noexcept { geometry_.DX = DX; }
  void SetVerticalStep(int16_t DY) noexcept { geometry_.DY = DY; }
  int16_t ScaleX(int32_t JobUnits) const noexcept;
  int16_t ScaleY(int32_t JobUnits) const noexcept;
  int32_t UnscaleX(int32_t DeviceUnits) const noexcept;
  int32_t UnscaleY(int32_t DeviceUnits) const noexcept;

  // ---- position

  void GotoLine(int32_t Line);
  void SetPosition(int16_t X, int16_t Y) noexcept;
  void FirstColumn() noexcept { geometry_.ColumnOffset = 0; }
  void NextColumn(int16_t ColumnCount);
  // Whether Lines more lines do not fit above the footer; never in footer mode.
  bool NeedsNewPage(int32_t Lines) const noexcept;
  void EnterFooterMode() noexcept;
  void LeaveFooterMode() noexcept { footerMode_ = false; }
  // At the start of a line: x moves to the left margin (files get blanks).
  void StartLine();
  // Ends the line: y one line down, x to the start, the line counter and the
  // session's line-number variable up by one.
  void NewLine();
  // Ends the line and, when the page is full and either not Last or a list
  // of linked records continues, breaks the page through the page-break
  // handler: the handler runs at the margin the line began with, the left
  // margin and the continuation records are kept across it, and the repeat
  // header of a list prints again on the new page.
  void EndLine(bool Last);
  // 79 ("Zu wenig Platz auf der Seite") when the page leaves less than two
  // lines or two characters of room, else 0; also kept as the line error.
  int16_t CheckPageRoom();
  int16_t LineError() const noexcept { return lineError_; }

  // The language's position built-ins (GotoXY, WhereX, WhereY), in job units.
  int16_t GotoXY(int32_t Column, int32_t Row) noexcept;
  int32_t WhereX() const noexcept;
  int32_t WhereY() const noexcept;

  // ---- text (NvxPrintOutText.cpp)

  // Emits text with inline codes at the current position (inside a run only).
  void OutputText(std::u16string_view Text);
  // Wraps Text over as many lines as it needs, from the current position.
  void OutputWrapped(std::u16string_view Text);
  struct TWrap {
    std::u16string First;
    std::u16string Rest;
  };
  // Splits Text for Width: at the last blank, or (MayMove, x right of the
  // left margin) all of it to the next line, or after the last hyphen, or
  // hard (at least one character); a line feed or carriage return (CR LF
  // once) breaks behind it.
  TWrap WrapText(std::u16string_view Text, int32_t Width, bool MayMove);
  // Text cut at its end until it is at most Width wide (at least one character).
  std::u16string FitText(std::u16string_view Text, int32_t Width);
  // Width of Text in the current font, codes 0 to 20 not counted.
  int32_t MeasureText(std::u16string_view Text);

  // The text collected for the current line.
  std::u16string& LineBuffer() noexcept { return lineBuffer_; }
  TNvxLineState& LineState() noexcept { return lineState_; }
  // The current line's error (PrintLine keeps it while a line runs).
  void SetLineError(int16_t Error) noexcept { lineError_ = Error; }

  // ---- fields and numbers (NvxPrintOutFields.cpp)

  // Places the line buffer in a field Width device units wide, padded with
  // Fill, and clears the buffer. Suppressed: a repeated value, drawn
  // without fill characters.
  void AlignField(int32_t Width, char16_t Fill, TNvxFieldAlignment Alignment, bool Suppressed = false);
  // Value with Decimals decimals (at most 11), "," before them and, with
  // ThousandsDots, "." every three digits (else the thousands separator).
  std::u16string FormatNumber(double Value, int32_t Decimals, bool ThousandsDots) const;
  // FormatNumber of an integer, every digit exact.
  std::u16string FormatInteger(int64_t Value, int32_t Decimals, bool ThousandsDots) const;
  // The texts of FormatNumber and FormatInteger appended to To, without a text of their own.
  void AppendNumber(std::u16string& To, double Value, int32_t Decimals, bool ThousandsDots) const;
  void AppendInteger(std::u16string& To, int64_t Value, int32_t Decimals, bool ThousandsDots) const;
  // The thousands separator of numbers without the F flag (0: none), and of those with it.
  char ThousandsSeparator = 0;
  char AlternativeThousandsSeparator = '.';

  // ---- styles and fonts (NvxPrintOutFonts.cpp)

  void BoldOn();
  void BoldOff();
  void ItalicOn();
  void ItalicOff();
  // Returns the styles and switches italic and bold off.
  TNvxStyles SuspendStyles();
  void SetStyles(bool Italic, bool Bold);
  const TNvxStyles& Styles() const noexcept { return styles_; }

  // Defines a font or replaces the one of the same alias (byte for byte):
  // 0, or 1 when 50 fonts are defined already.
  int32_t DefineFont(const TNvxPrintOutFont& Font);
  // 1..count, 0 when absent; aliases compared without regard to case.
  int32_t FindFont(std::string_view Alias) const;
  const std::vector<TNvxPrintOutFont>& Fonts() const noexcept { return fonts_; }
  // Makes the font of Alias current; with Apply and a page begun, host
  // output switches the host's font and measures again, HTML output writes
  // the font and its styles.
  void SelectFont(std::u16string_view Alias, bool Apply);
  const std::u16string& CurrentFontAlias() const noexcept { return currentFontAlias_; }
  // round(size x 5.7) of the font selected last; 100 after SetupPage.
  int32_t FontMetric() const noexcept { return fontMetric_; }

  // ---- rules (NvxPrintOutRules.cpp)

  // End -1 .. -32766: to the rule chain (or the right margin); 0: to the
  // right margin or the next vertical rule, x moving behind it; above 0:
  // that many job units right of the position; below -32766 nothing is
  // drawn. End -2 also starts the rule chain at x.
  void HorizontalRule(int32_t End);
  void AddVerticalRule();
  void EndVerticalRules();
  void VerticalRuleAt(int32_t Distance);
  void ClearRules() noexcept;
  // A rule block over a page: SaveRules pushes the rules (with Draw: they
  // start anew at y, under an opening rule); RestoreRules pops them and
  // closes them with a rule and their vertical lines.
  void SaveRules(bool Draw);
  void RestoreRules();
  int32_t VerticalRuleCount() const noexcept { return static_cast<int32_t>(ruleState_.Rules.size()); }

  // ---- nested state (NvxPrintOutState.cpp)

  // The layout of a job (report block, page settings, fonts, unit of
  // measure, scales and geometry): SaveLayout pushes it, RestoreLayout pops
  // it; ResetLayout makes it a fresh print-out's (what a compile and a run
  // of a job start from).
  void SaveLayout();
  void RestoreLayout();
  void ResetLayout();
  void BeginRecordLines(const TNvxRltnSet& Tables);
  void EndRecordLines();
  bool AggregatePending() const noexcept { return aggregatePending_; }
  const TNvxRltnSet& AggregateTables() const noexcept { return aggregateTables_; }
  void ClearAggregatePending() noexcept { aggregatePending_ = false; }
  void SaveContinuations();
  void RestoreContinuations();
  void ClearContinuations() noexcept;
  bool HasContinuations() const noexcept;
  TNvxContinuation& Continuation(int32_t Item); // 1..20
  // How deep the nested state goes, for checks that saves and restores pair.
  size_t SavedStateDepth() const noexcept;

  // ---- paging

  // The job interpreter's page break: footer, page end, next page, header.
  std::function<void()> PageBreakHandler;
  int32_t LineCounter() const noexcept { return lineCounter_; }
  // Back to an earlier line count, as a cell that keeps its row's y returns
  // to the row (the session's line-number variable is not told).
  void RewindLineCounter(int32_t Count) noexcept { lineCounter_ = Count; }
  bool FooterMode() const noexcept { return footerMode_; }

  // ---- geometry, read
  int16_t X() const noexcept { return geometry_.X; }
  int16_t Y() const noexcept { return geometry_.Y; }
  int16_t PageWidth() const noexcept { return geometry_.PageWidth; }
  int16_t PageHeight() const noexcept { return geometry_.PageHeight; }
  int16_t TopMargin() const noexcept { return geometry_.TopMargin; }
  int16_t LeftMargin() const noexcept { return geometry_.LeftMargin; }
  int16_t BottomMargin() const noexcept { return geometry_.BottomMargin; }
  int16_t RightMargin() const noexcept { return geometry_.RightMargin; }
  int16_t FooterReserve() const noexcept { return geometry_.FooterReserve; }
  int16_t ColumnOffset() const noexcept { return geometry_.ColumnOffset; }
  int16_t DX() const noexcept { return geometry_.DX; }
  int16_t DY() const noexcept { return geometry_.DY; }
  int16_t CharWidth() const noexcept { return charWidth_; }
  int16_t LineHeight() const noexcept { return lineHeight_; }
  void SetLeftMarginDevice(int16_t Margin) noexcept { geometry_.LeftMargin = Margin; }

private:
  struct TScales {
    int32_t HorizontalNumerator = 1;
    int32_t HorizontalDenominator = 1;
    int32_t VerticalNumerator = 1;
    int32_t VerticalDenominator = 1;
  };
  struct TGeometry {
    int16_t PageWidth = 0;
    int16_t PageHeight = 0;
    int16_t X = 0; // 0: at the start of a line, left margin not yet applied
    int16_t Y = 0;
    int16_t TopMargin = 0;
    int16_t LeftMargin = 0;
    int16_t BottomMargin = 0;
    int16_t RightMargin = 0;
    int16_t FooterReserve = 0;
    int16_t ColumnOffset = 0; // added to every x that is drawn
    int16_t DX = 0;           // tab and vertical-rule step
    int16_t DY = 0;           // height of a horizontal rule's band
  };
  struct TVerticalRule {
    int16_t X = 0;
    int16_t StartY = 0;
  };
  struct TRuleState {
    std::vector<TVerticalRule> Rules;
    int16_t BlockStartY = 0;
    int16_t LastRuleY = 0;
    int16_t ChainX = 0; // 0: no chain
  };
  struct TLayout {
    TScales Scales;
    TGeometry Geometry;
    std::vector<TNvxPrintOutFont> Fonts;
    TNvxUnitBlock PageSettings;
    TNvxReportBlock ReportBlock;
    int16_t Unit = 0;
    std::u16string FontAlias;
  };
  using TContinuations = std::array<TNvxContinuation, kNvxContinuationCount>;

  // NvxPrintOut.cpp
  void ComputeScales();
  void MeasureCharacter();
  void SetLineNumberVariable();

  // NvxPrintOutText.cpp
  void EmitSegment(std::u16string_view Segment);
  // Acts on the code at Text[Pos]; Pos moves behind what it used.
  void ApplyCode(std::u16string_view Text, size_t& Pos);
  void BreakPage();
  int32_t LineRoom() const noexcept;

  // NvxPrintOutOutput.cpp
  // Text into the text file in code page 1252, "^" as a blank (HTML: as given).
  void WriteFileText(std::u16string_view Text);
  void WriteFileBlanks(int32_t Count);
  void WriteFileLineEnd();

  // NvxPrintOutFields.cpp
  void AlignFieldHtml(int32_t Width, TNvxFieldAlignment Alignment);
  void AlignFieldFile(int32_t Width, char16_t Fill, TNvxFieldAlignment Alignment);
  void AlignFieldHost(int32_t Width, char16_t Fill, TNvxFieldAlignment Alignment, bool Suppressed);

  // NvxPrintOutRules.cpp
  int16_t SnapToVerticalRule(int32_t X) const noexcept;
  void DrawLine(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2);
  int32_t LineStartX() const noexcept;

  TNvxServices& services_;

  // output
  bool toFile_ = false;
  uint8_t mode_ = 0;
  int16_t openCount_ = 0;
  ThvTextFileWriter file_;
  TNvxHtmlOutput html_{file_};
  std::string fileName_;

  // job settings
  TNvxReportBlock reportBlock_;
  TNvxUnitBlock pageSettings_{};

  // units and geometry
  int16_t unit_ = 0;
  TScales scales_;
  TGeometry geometry_;
  int16_t charWidth_ = 1;
  int16_t lineHeight_ = 1;
  bool footerMode_ = false;

  // line
  std::u16string lineBuffer_;
  TNvxLineState lineState_;
  int16_t lineError_ = 0;
  int32_t lineCounter_ = 0;
  std::u16string segment_; // reused buffers of the hot paths
  std::u16string measured_;

  // styles and fonts
  TNvxStyles styles_;
  std::vector<TNvxPrintOutFont> fonts_;
  std::u16string currentFontAlias_;
  int32_t fontMetric_ = 100;

  // rules
  TRuleState ruleState_;

  // nested state
  std::vector<TLayout> savedLayouts_;
  std::vector<TRuleState> savedRules_;
  TContinuations continuations_;
  std::vector<TContinuations> savedContinuations_;
  bool aggregatePending_ = false;
  TNvxRltnSet aggregateTables_{};
  std::vector<std::pair<bool, TNvxRltnSet>> savedAggregates_;
};
