// Texts with expression parts, line breaking, band layout.

#include "forms/report/LmxReportLayout.h"

#include <algorithm>
#include <string>

#include "platform/dataset/FieldText.h"

namespace nvx::report {

namespace {

// Display formats and the values they format: longer ones are shown as they come.
constexpr size_t kMaxDisplayFormatUnits = 40;
constexpr size_t kMaxDisplayDecimals = 15;
constexpr size_t kMaxFormattedValueUnits = 30;

constexpr int32_t kLayoutTextPad = 5; // tenths of a millimetre, left and right of a text

// The characters at which a line may break. A no-break space is not among them and counts as part
// of its word.
bool IsLayoutSpace(char16_t C) noexcept { return C == u' ' || C == u'\t'; }

std::u16string_view TrimLayoutSpaces(std::u16string_view S) noexcept {
  while (!S.empty() && IsLayoutSpace(S.front())) S.remove_prefix(1);
  while (!S.empty() && IsLayoutSpace(S.back())) S.remove_suffix(1);
  return S;
}

// The longest prefix of Word (at least one character) that fits Width.
size_t FittingPrefix(std::u16string_view Word, int32_t Width, const TLmxFont& Font, ILmxTextMeasure& Measure) {
  // Starting at one character guarantees progress: even when Width is narrower than a single
  // character, the caller's loop shortens its word each time and ends.
  size_t n = 1;
  while (n < Word.size() && Measure.TextWidth(Font, Word.substr(0, n + 1)) <= Width) ++n;
  return n;
}

// Fills lines greedily, word by word, and adds at least one line even for an empty paragraph. With
// characters 10 wide and Width 40, "aa bbb cc" becomes "aa", "bbb" and "cc", because "aa bbb"
// would need 60.
void BreakParagraph(std::u16string_view Paragraph, int32_t Width, const TLmxFont& Font, ILmxTextMeasure& Measure,
                    std::vector<std::u16string>& Lines) {
  if (Measure.TextWidth(Font, Paragraph) <= Width) { // the common case: it fits
    // A paragraph that fits keeps its spacing as written; one that is broken loses its leading
    // spaces, and runs of spaces between words shrink to one.
    Lines.emplace_back(Paragraph);
    return;
  }
  std::u16string line;
  size_t at = 0;
  while (at < Paragraph.size()) {
    size_t end = at;
    while (end < Paragraph.size() && !IsLayoutSpace(Paragraph[end])) ++end;
    std::u16string_view word = Paragraph.substr(at, end - at);
    size_t next = end;
    while (next < Paragraph.size() && IsLayoutSpace(Paragraph[next])) ++next;
    std::u16string candidate = line.empty() ? std::u16string(word) : line + u" " + std::u16string(word);
    // Only leading spaces give an empty word, as each pass skips the spaces after its word. The
    // second condition steps over them without starting a line.
    if (Measure.TextWidth(Font, candidate) <= Width || (line.empty() && word.empty())) {
      line = std::move(candidate);
    } else if (!line.empty()) {
      Lines.push_back(std::move(line));
      line.clear();
      // The position has not moved on, so the next pass measures the same word against an empty
      // line and either takes it or cuts it up.
      continue; // the word again, on a line of its own
    } else {
      while (!word.empty()) { // a word wider than the line, a line's worth at a time
        const size_t n = FittingPrefix(word, Width, Font, Measure);
        // The rest that fits is not added as a line but begins the current one, so following words
        // can join it: "abcdefg" at three characters a line gives "abc", "def" and a line starting
        // with "g".
        if (n == word.size()) break;
        Lines.emplace_back(word.substr(0, n));
        word.remove_prefix(n);
      }
      line = std::u16string(word);
    }
    at = next;
  }
  Lines.push_back(std::move(line));
}

} // namespace

// Cuts a text into literal and bracketed parts in their order: "Sum: [a[1]] x" gives the literal
// "Sum: ", the expression "a[1]" and the literal " x". An empty text gives no parts, and a closing
// bracket outside an expression stays literal.
std::vector<TLmxTextPart> LmxSplitReportText(std::u16string_view Text) {
  std::vector<TLmxTextPart> parts;
  std::u16string literal;
  size_t at = 0;
  while (at < Text.size()) {
    if (Text[at] != u'[') {
      literal.push_back(Text[at++]);
      continue;
    }
    // Counts nested brackets so that an inner pair does not end the expression. The scan starts on
    // an opening bracket, so the depth is at least 1 whenever a closing one is met and cannot wrap
    // below zero.
    size_t depth = 0;
    size_t end = at;
    for (; end < Text.size(); ++end) {
      if (Text[end] == u'[') ++depth;
      else if (Text[end] == u']' && --depth == 0) break;
    }
    if (end >= Text.size()) { // no closing bracket: the rest is literal
      literal.append(Text.substr(at));
      break;
    }
    if (!literal.empty()) parts.push_back(TLmxTextPart{false, std::move(literal)});
    // A moved-from string has no guaranteed content, so it is emptied before it collects the next
    // literal.
    literal.clear();
    parts.push_back(TLmxTextPart{true, std::u16string(TrimLayoutSpaces(Text.substr(at + 1, end - at - 1)))});
    at = end + 1;
  }
  if (!literal.empty()) parts.push_back(TLmxTextPart{false, std::move(literal)});
  return parts;
}

// Strips the brackets only when they enclose the whole text: "[Total]" and "Total" both give
// "Total", while "[a] + [b]" splits into three parts and comes back with its brackets.
std::u16string LmxBareExpression(std::u16string_view Text) {
  const std::vector<TLmxTextPart> parts = LmxSplitReportText(TrimLayoutSpaces(Text));
  if (parts.size() == 1 && parts.front().IsExpression) return parts.front().Text;
  return std::u16string(TrimLayoutSpaces(Text));
}

// Each line feed ends a paragraph, and a carriage return before it is dropped. The result has at
// least one line: an empty text gives one empty line, and a line feed at the end adds another.
// Without WordWrap, or with no positive Width, paragraphs stay whole.
std::vector<std::u16string> LmxBreakLines(std::u16string_view Text, int32_t Width, const TLmxFont& Font,
                                          ILmxTextMeasure& Measure, bool WordWrap) {
  std::vector<std::u16string> lines;
  size_t at = 0;
  while (true) {
    size_t end = Text.find(u'\n', at);
    std::u16string_view paragraph = Text.substr(at, end == std::u16string_view::npos ? end : end - at);
    if (!paragraph.empty() && paragraph.back() == u'\r') paragraph.remove_suffix(1);
    if (WordWrap && Width > 0) BreakParagraph(paragraph, Width, Font, Measure, lines);
    else lines.emplace_back(paragraph);
    if (end == std::u16string_view::npos) break;
    at = end + 1;
  }
  return lines;
}

int32_t LmxVerticalOffset(TLmxVerticalAlignment Alignment, int32_t BoxHeight, int32_t TextHeight) noexcept {
  // A text taller than its box leaves no room and starts at the top in every alignment. A box of
  // 100 with 40 of text has 60 of room: offset 60 at the bottom, 30 centred.
  const int32_t room = std::max(0, BoxHeight - TextHeight);
  switch (Alignment) {
  case TLmxVerticalAlignment::Bottom: return room;
  case TLmxVerticalAlignment::Center: return room / 2;
  case TLmxVerticalAlignment::Top: break;
  }
  return 0;
}

// Formats a value that reads as a number; when any check fails, the value comes back unchanged, so
// texts pass through a display format untouched.
std::u16string LmxFormatValue(std::u16string_view Format, std::u16string Value) {
  if (Format.empty() || Format.size() > kMaxDisplayFormatUnits || Value.size() > kMaxFormattedValueUnits) return Value;
  const size_t point = Format.find(u'.');
  // Everything after the first point counts as decimals: "0.00" has 4 - 1 - 1 = 2.
  if (point != std::u16string_view::npos && Format.size() - point - 1 > kMaxDisplayDecimals) return Value;
  std::string format, value;
  for (char16_t c : Format) {
    // The conversion routines take narrow strings, so anything beyond ASCII leaves the value as it
    // is rather than being cut to a byte.
    if (c > 0x7F) return Value;
    format.push_back(static_cast<char>(c));
  }
  for (char16_t c : Value) {
    if (c > 0x7F) return Value;
    value.push_back(static_cast<char>(c));
  }
  double number = 0;
  if (!platform::dataset::TextToFloat(value, number)) return Value;
  const std::string shown = platform::dataset::FormatFloat(format, number);
  return std::u16string(shown.begin(), shown.end());
}

void LmxAddFill(const TLmxReportView& View, int32_t X, int32_t Y, int32_t Width, int32_t Height,
                std::vector<TLmxPreparedItem>& Items) {
  if (!View.Filled || Width <= 0 || Height <= 0) return;
  TLmxPreparedItem fill;
  fill.Kind = TLmxPreparedKind::Fill;
  fill.Left = X;
  fill.Top = Y;
  fill.Width = Width;
  fill.Height = Height;
  fill.Color = View.FillColor;
  Items.push_back(std::move(fill));
}

void LmxAddFrame(const TLmxReportView& View, int32_t X, int32_t Y, int32_t Width, int32_t Height,
                 std::vector<TLmxPreparedItem>& Items) {
  const auto side = [&](uint8_t Side, int32_t X0, int32_t Y0, int32_t DX, int32_t DY) {
    if ((View.Frame.Sides & Side) == 0) return;
    TLmxPreparedItem line;
    line.Kind = TLmxPreparedKind::Line;
    line.Left = X0;
    line.Top = Y0;
    line.Width = DX;
    line.Height = DY;
    line.Color = View.Frame.Color;
    // A frame thinner than a tenth of a millimetre would round to width 0, so the pen is at least
    // 1.
    line.PenWidth = std::max(1, LmxUnitsToTenths(View.Frame.Width));
    Items.push_back(std::move(line));
  };
  side(LmxFrameSide::Top, X, Y, Width, 0);
  side(LmxFrameSide::Bottom, X, Y + Height, Width, 0);
  side(LmxFrameSide::Left, X, Y, 0, Height);
  side(LmxFrameSide::Right, X + Width, Y, 0, Height);
}

// Lays out one text view and returns the height it really took, from which Layout grows a
// stretching band. The fill is added first and the frame last, both with the final height.
int32_t TLmxBandLayouter::LayoutText(const TLmxReportView& View, int32_t X, int32_t Y, int32_t Width, int32_t Height,
                                     std::vector<TLmxPreparedItem>& Items) {
  const std::u16string text = expand_(View, View.Text);
  // Kept at 1 or more because LmxBreakLines does not wrap at a width of 0 or less.
  const int32_t inner = std::max<int32_t>(1, Width - 2 * kLayoutTextPad);
  std::vector<std::u16string> lines = LmxBreakLines(text, inner, View.Font, measure_, View.WordWrap);
  const int32_t lineHeight = std::max(1, measure_.LineHeight(View.Font));
  if (!View.Stretch) {
    // Without Stretch only whole lines that fit are kept, but at least one: Height 100 with lines
    // of 42 keeps two.
    const size_t fitting = static_cast<size_t>(std::max(1, Height / lineHeight));
    if (lines.size() > fitting) lines.resize(fitting);
  }
  // Stretching only enlarges: three lines of 42 make a box of 100 grow to 126, while one line
  // leaves it at 100.
  const int32_t height = View.Stretch ? std::max<int32_t>(Height, static_cast<int32_t>(lines.size()) * lineHeight) : Height;
  LmxAddFill(View, X, Y, Width, height, Items);
  int32_t top = Y + LmxVerticalOffset(View.VAlignment, height, static_cast<int32_t>(lines.size()) * lineHeight);
  for (std::u16string& line : lines) {
    if (!line.empty()) {
      TLmxPreparedItem item;
      item.Kind = TLmxPreparedKind::Text;
      // Left-aligned lines need no measure: their width stays 0.
      const int32_t lineWidth = View.Alignment == TLmxAlignment::Left ? 0 : measure_.TextWidth(View.Font, line);
      item.Left = X + kLayoutTextPad;
      if (View.Alignment == TLmxAlignment::Right) item.Left = X + Width - kLayoutTextPad - lineWidth;
      else if (View.Alignment == TLmxAlignment::Center) item.Left = X + (Width - lineWidth) / 2;
      item.Top = top;
      item.Width = lineWidth;
      item.Height = lineHeight;
      item.Text = std::move(line);
      item.Font = View.Font;
      item.Color = View.Font.Color;
      Items.push_back(std::move(item));
    }
    // Empty lines add no item but still take up their height.
    top += lineHeight;
  }
  LmxAddFrame(View, X, Y, Width, height, Items);
  return height;
}

void TLmxBandLayouter::LayoutPicture(const TLmxReportView& View, int32_t X, int32_t Y, int32_t Width, int32_t Height,
                                     std::vector<TLmxPreparedItem>& Items) {
  LmxAddFill(View, X, Y, Width, Height, Items);
  // When there is no graphic the view still shows its fill and frame.
  if (std::shared_ptr<const ThvGraphic> graphic = picture_(View)) {
    TLmxPreparedItem item;
    item.Kind = TLmxPreparedKind::Picture;
    item.Left = X;
    item.Top = Y;
    item.Width = Width;
    item.Height = Height;
    if (View.PictureMode == TLmxPictureMode::Normal) { // its own size at 96 dots per inch, cut to the box
      // 96 pixels are one inch, or 254 tenths: a graphic 192 pixels wide takes 508, limited to the
      // box's Width.
      item.Width = std::min(Width, graphic->Width() * 254 / 96);
      item.Height = std::min(Height, graphic->Height() * 254 / 96);
    }
    item.Graphic = std::move(graphic);
    Items.push_back(std::move(item));
  }
  LmxAddFrame(View, X, Y, Width, Height, Items);
}

// Lays out a band's views in their order. Left is added to the horizontal positions, while the
// vertical ones count from the band's top, so the caller has to move the items down to the band's
// place on the page.
TLmxBandLayout TLmxBandLayouter::Layout(const TLmxReportBand& Band, int32_t Left) {
  TLmxBandLayout layout;
  layout.Height = LmxUnitsToTenths(Band.Bounds.Height);
  layout.Items.reserve(Band.Views.size());
  for (const TLmxReportView& view : Band.Views) {
    const int32_t x = Left + LmxUnitsToTenths(view.Bounds.Left);
    const int32_t y = LmxUnitsToTenths(view.Bounds.Top);
    const int32_t w = LmxUnitsToTenths(view.Bounds.Width);
    const int32_t h = LmxUnitsToTenths(view.Bounds.Height);
    int32_t bottom = y + h;
    switch (view.Kind) {
    case TLmxViewKind::Text:
      bottom = y + LayoutText(view, x, y, w, h, layout.Items);
      break;
    case TLmxViewKind::Line: {
      TLmxPreparedItem line;
      line.Kind = TLmxPreparedKind::Line;
      line.Left = x;
      line.Top = y;
      // Width and height are the distance to the line's end, so a view of width 0 gives a vertical
      // line.
      line.Width = w;
      line.Height = h;
      line.Color = view.LineColor;
      line.PenWidth = std::max(1, LmxUnitsToTenths(view.LineWidth));
      layout.Items.push_back(std::move(line));
      break;
    }
    case TLmxViewKind::Frame:
      LmxAddFill(view, x, y, w, h, layout.Items);
      LmxAddFrame(view, x, y, w, h, layout.Items);
      break;
    case TLmxViewKind::Picture:
      LayoutPicture(view, x, y, w, h, layout.Items);
      break;
    }
    // The band grows to its lowest view: at height 100, a text at 20 that stretched to 126 makes
    // it 146. Views below a stretched text keep their own positions, and without the flag the
    // height stays as designed.
    if (Band.Has(LmxBandFlag::Stretch)) layout.Height = std::max(layout.Height, bottom);
  }
  return layout;
}

} // namespace nvx::report
