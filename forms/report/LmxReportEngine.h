#pragma once
// The report engine: prepares a report model over its data sets into pages
// of positioned output, and draws prepared pages through a page renderer
// (runtime/renderer), so that preview, print, PDF and text files show the
// same pages. It needs no window.
//
// Preparation: the report title on page 1; per page the page header (page 1
// only with PrintOnFirstPage) and the page footer at the page's foot; the
// master data band once per record of its data set, each group header
// before it whenever the value of its condition changes (and before the
// first record), each group footer (the n-th closing the n-th header's
// group, innermost first) after the last record of its group with that
// record's values; the summary after the last record. A title or group
// header never ends a page alone: with the start of the band it introduces
// it moves to the next page. A master data band with columns (its own, else
// the page's) prints its records side by side, row by row. A band that does not
// fit starts a new page; a stretching band grows with its stretching text
// views, and a band that may split continues line by line on the next page.
// When a text holds TOTALPAGES the report is prepared twice, the second
// time knowing the page count. Evaluation errors are collected with their
// expression's text and returned with the pages; the run completes.
//
// Prepared coordinates are tenths of a millimetre from the paper's edge.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "forms/report/LmxReportModel.h"

class ThvRenderer;

namespace nvx::report {

enum class TLmxPreparedKind : uint8_t { Text, Line, Fill, Picture };

// One piece of a prepared page, tenths of a millimetre.
struct TLmxPreparedItem {
  TLmxPreparedKind Kind = TLmxPreparedKind::Text;
  int32_t Left = 0;   // text: the left of its line; line: from
  int32_t Top = 0;
  int32_t Width = 0;  // fill and picture: size; line: to = (Left + Width, Top + Height)
  int32_t Height = 0; // text: its line height; Width is 0 for a left-aligned line
  std::u16string Text; // one line
  TLmxFont Font;
  TLmxColor Color = kLmxBlack; // line and fill
  int32_t PenWidth = 1;        // line, tenths of a millimetre
  std::shared_ptr<const ThvGraphic> Graphic;
};

struct TLmxPreparedPage {
  int32_t Width = 2100;  // paper, tenths of a millimetre
  int32_t Height = 2970;
  int32_t MarginLeft = 0; // where the text export's first column lies
  std::vector<TLmxPreparedItem> Items;
};

struct TLmxPreparedReport {
  std::vector<TLmxPreparedPage> Pages;
  std::vector<TLmxReportError> Errors; // of the last pass
  int32_t PageCount() const noexcept { return static_cast<int32_t>(Pages.size()); }
};

// Measures text for line breaking and stretching, tenths of a millimetre.
class ILmxTextMeasure {
public:
  virtual ~ILmxTextMeasure() = default;
  virtual int32_t TextWidth(const TLmxFont& Font, std::u16string_view Text) = 0;
  virtual int32_t LineHeight(const TLmxFont& Font) = 0;
};

// A measure of its own, without a device: every character half the font
// size wide, lines 1.2 times the font size high. The default.
class TLmxFixedTextMeasure final : public ILmxTextMeasure {
public:
  int32_t TextWidth(const TLmxFont& Font, std::u16string_view Text) override;
  int32_t LineHeight(const TLmxFont& Font) override;
};

// Measures through a renderer's fonts at its resolution (the printer's
// fonts), leaving it in pixel mode with the last font measured.
class TLmxRendererTextMeasure final : public ILmxTextMeasure {
public:
  explicit TLmxRendererTextMeasure(ThvRenderer& Renderer) : renderer_(Renderer) {}
  int32_t TextWidth(const TLmxFont& Font, std::u16string_view Text) override;
  int32_t LineHeight(const TLmxFont& Font) override;

private:
  void Select(const TLmxFont& Font);
  ThvRenderer& renderer_;
  TLmxFont selected_;      // the font last set on the renderer
  bool hasSelected_ = false;
};

class TLmxReportEngine {
public:
  TLmxReportEngine(const TLmxReport& Report, ILmxReportEvaluator& Evaluator);
  ~TLmxReportEngine();
  TLmxReportEngine(const TLmxReportEngine&) = delete;
  TLmxReportEngine& operator=(const TLmxReportEngine&) = delete;

  // The live data set of a name the report binds (compared ignoring case).
  void BindDataSet(std::u16string_view Name, ILmxReportDataSet& DataSet);
  // Not owned; the fixed measure when none is set.
  void SetTextMeasure(ILmxTextMeasure& Measure) noexcept { measure_ = &Measure; }

  // Prepares the report's pages. Raises ELmxReportError when the report has
  // no pages or a master data band's data set is not bound.
  TLmxPreparedReport Prepare();

  // Called with each finished page of the last pass, in order.
  using TPageSink = std::function<void(const TLmxPreparedPage& Page)>;
  // Prepares as above but hands each page to OnPage when it is finished
  // instead of keeping it, so that one page at a time is held: the result's
  // pages keep their sizes, without items.
  TLmxPreparedReport Prepare(const TPageSink& OnPage);

private:
  const TLmxReport& report_;
  ILmxReportEvaluator& evaluator_;
  std::vector<std::pair<std::u16string, ILmxReportDataSet*>> dataSets_;
  TLmxFixedTextMeasure fixedMeasure_;
  ILmxTextMeasure* measure_ = nullptr;
};

// Draws the prepared pages through the renderer in low-metric mode: the
// document brackets, each page between BeginPage and EndPage.
void LmxRenderPrepared(const TLmxPreparedReport& Prepared, ThvRenderer& Renderer);

// The errors as text: per error the line "Object <view>: [<expression>]"
// and the line of its message, lines separated by carriage returns.
std::u16string LmxReportErrorText(const std::vector<TLmxReportError>& Errors);

// The message a run's end reports for an error text: its last line, and
// when a line comes before it, two carriage returns and that line with its
// first "Object" (any case) replaced by "Element".
std::u16string LmxReportEndMessage(std::u16string_view ErrorText);

} // namespace nvx::report
