#pragma once
// Inside the report engine: texts with expression parts, line breaking, and
// the layout of one band into prepared items (tops relative to the band).

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "forms/report/LmxReportEngine.h"

namespace nvx::report {

struct TLmxTextPart {
  bool IsExpression = false;
  std::u16string Text; // literal text, or the expression without brackets
};

// Literal text and "[expression]" parts; brackets nest inside an
// expression, and a "[" without its "]" is literal.
std::vector<TLmxTextPart> LmxSplitReportText(std::u16string_view Text);

// The expression of a group condition or picture view: the text inside its
// brackets when it is one bracketed part, else the text itself, trimmed.
std::u16string LmxBareExpression(std::u16string_view Text);

// The text's lines ('\n', "\r\n") broken to Width at spaces (a word longer
// than the width at characters) when WordWrap is set.
std::vector<std::u16string> LmxBreakLines(std::u16string_view Text, int32_t Width, const TLmxFont& Font,
                                          ILmxTextMeasure& Measure, bool WordWrap);

// How far a text's lines move down in a box of BoxHeight: the room below
// them for bottom, half of it for centre (0 when they fill the box).
int32_t LmxVerticalOffset(TLmxVerticalAlignment Alignment, int32_t BoxHeight, int32_t TextHeight) noexcept;

// An expression's value in a view's display format (TLmxReportView::
// DisplayFormat): a number in the German profile ("1234,5") is formatted;
// any other value, an empty or overlong format leave it as it is.
std::u16string LmxFormatValue(std::u16string_view Format, std::u16string Value);

struct TLmxBandLayout {
  int32_t Height = 0; // tenths of a millimetre
  std::vector<TLmxPreparedItem> Items;
};

// Lays out a band at Left (tenths from the paper's edge), tops from 0.
class TLmxBandLayouter {
public:
  using TExpand = std::function<std::u16string(const TLmxReportView&, std::u16string_view)>;
  using TPicture = std::function<std::shared_ptr<const ThvGraphic>(const TLmxReportView&)>;

  TLmxBandLayouter(ILmxTextMeasure& Measure, TExpand Expand, TPicture Picture)
      : measure_(Measure), expand_(std::move(Expand)), picture_(std::move(Picture)) {}

  TLmxBandLayout Layout(const TLmxReportBand& Band, int32_t Left);

private:
  int32_t LayoutText(const TLmxReportView& View, int32_t X, int32_t Y, int32_t Width, int32_t Height,
                     std::vector<TLmxPreparedItem>& Items);
  void LayoutPicture(const TLmxReportView& View, int32_t X, int32_t Y, int32_t Width, int32_t Height,
                     std::vector<TLmxPreparedItem>& Items);

  ILmxTextMeasure& measure_;
  TExpand expand_;
  TPicture picture_;
};

// Frame sides and fill of a box, appended to Items.
void LmxAddFill(const TLmxReportView& View, int32_t X, int32_t Y, int32_t Width, int32_t Height,
                std::vector<TLmxPreparedItem>& Items);
void LmxAddFrame(const TLmxReportView& View, int32_t X, int32_t Y, int32_t Width, int32_t Height,
                 std::vector<TLmxPreparedItem>& Items);

} // namespace nvx::report
