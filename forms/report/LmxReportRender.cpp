// Prepared pages through a renderer; text measures; error texts.

#include <algorithm>
#include <cmath>

#include "forms/report/LmxReportEngine.h"
#include "runtime/renderer/hvRenderer.h"

namespace nvx::report {

namespace {

// Draws prepared pages through a renderer, measures text by a fixed formula or by a renderer's own
// extents, and turns collected evaluation errors into text. LmxRenderPrepared hands each page's
// items in their stored order to RenderItem, so later items are drawn over earlier ones. Both
// measures answer in tenths of a millimetre. The error text separates its lines with '\r', and
// LmxReportEndMessage depends on that to find the last message.
ThvFontStyles RenderFontStyles(uint8_t Style) noexcept {
  ThvFontStyles styles;
  styles.Set(ThvFontStyle::Bold, (Style & LmxFontStyle::Bold) != 0);
  styles.Set(ThvFontStyle::Italic, (Style & LmxFontStyle::Italic) != 0);
  styles.Set(ThvFontStyle::Underline, (Style & LmxFontStyle::Underline) != 0);
  styles.Set(ThvFontStyle::StrikeOut, (Style & LmxFontStyle::StrikeOut) != 0);
  return styles;
}

// What the renderer was last given, so that each is set only when it changes.
struct TRenderState {
  TLmxFont Font;
  // False until the page's first text, which therefore sets name, size and style whatever they
  // are.
  bool HasFont = false;
  TLmxColor PenColor = kLmxBlack;
  int32_t PenWidth = 1;
};

void RenderItem(const TLmxPreparedItem& Item, ThvRenderer& Renderer, TRenderState& State) {
  switch (Item.Kind) {
  case TLmxPreparedKind::Text:
    if (!State.HasFont || Item.Font.Name != State.Font.Name) Renderer.SetFontName(Item.Font.Name);
    if (!State.HasFont || Item.Font.Size != State.Font.Size) Renderer.SetFontSize(Item.Font.Size);
    if (!State.HasFont || Item.Font.Style != State.Font.Style) Renderer.SetFontStyle(RenderFontStyles(Item.Font.Style));
    // Before the first text the colour is compared with black, the page's starting colour, so
    // black text needs no call.
    if (State.HasFont ? Item.Font.Color != State.Font.Color : Item.Font.Color != kLmxBlack)
      Renderer.SetFontColor(Item.Font.Color);
    State.Font = Item.Font;
    State.HasFont = true;
    Renderer.MoveTo(Item.Left, Item.Top);
    Renderer.TextOut(Item.Text);
    break;
  case TLmxPreparedKind::Line:
    if (Item.Color != State.PenColor || Item.PenWidth != State.PenWidth) {
      Renderer.SetPen(Item.Color, Item.PenWidth);
      State.PenColor = Item.Color;
      State.PenWidth = Item.PenWidth;
    }
    Renderer.MoveTo(Item.Left, Item.Top);
    // Width and Height are the offset to the end point here, so a height of 0 draws a horizontal
    // line.
    Renderer.LineTo(Item.Left + Item.Width, Item.Top + Item.Height);
    break;
  case TLmxPreparedKind::Picture:
    if (Item.Graphic) {
      Renderer.MoveTo(Item.Left, Item.Top);
      Renderer.Draw(*Item.Graphic, Item.Width, Item.Height);
    }
    break;
  case TLmxPreparedKind::Fill:
    Renderer.FillRect(Item.Left, Item.Top, Item.Width, Item.Height, Item.Color);
    break;
  }
}

} // namespace

int32_t TLmxFixedTextMeasure::TextWidth(const TLmxFont& Font, std::u16string_view Text) {
  // A point is 3.528 tenths of a millimetre, and each UTF-16 unit counts as half the font size:
  // ten units at 10 points give 176.
  return static_cast<int32_t>(std::lround(static_cast<double>(Text.size()) * Font.Size * 1.764));
}

int32_t TLmxFixedTextMeasure::LineHeight(const TLmxFont& Font) {
  // The font size plus a fifth: 10 points give 42 tenths.
  return static_cast<int32_t>(std::lround(Font.Size * 3.528 * 1.2));
}

void TLmxRendererTextMeasure::Select(const TLmxFont& Font) {
  // Set before the early return, so that a renderer left in another map mode still measures in
  // pixels.
  renderer_.MapMode = ThvRenderMapMode::Pixels;
  if (hasSelected_ && selected_.Name == Font.Name && selected_.Size == Font.Size && selected_.Style == Font.Style) return;
  renderer_.SetFontName(Font.Name);
  renderer_.SetFontSize(Font.Size);
  renderer_.SetFontStyle(RenderFontStyles(Font.Style));
  selected_ = Font;
  hasSelected_ = true;
}

// Pixel extents at the renderer's resolution, as tenths of a millimetre.
int32_t TLmxRendererTextMeasure::TextWidth(const TLmxFont& Font, std::u16string_view Text) {
  Select(Font);
  // At least 1, so that a reported resolution of 0 cannot divide by zero.
  const int32_t dpi = std::max(1, renderer_.GetResolution().X);
  // An inch is 254 tenths. The product is formed in 64 bits and the division truncates: 100 pixels
  // at 96 dpi give 264.
  return static_cast<int32_t>(static_cast<int64_t>(renderer_.TextExtent(Text, -1).Width) * 254 / dpi);
}

int32_t TLmxRendererTextMeasure::LineHeight(const TLmxFont& Font) {
  Select(Font);
  const int32_t dpi = std::max(1, renderer_.GetResolution().Y);
  return static_cast<int32_t>(static_cast<int64_t>(renderer_.TextExtent(u"Ag", -1).Height) * 254 / dpi);
}

void LmxRenderPrepared(const TLmxPreparedReport& Prepared, ThvRenderer& Renderer) {
  // One logical unit is then a tenth of a millimetre, the unit of the prepared items.
  Renderer.MapMode = ThvRenderMapMode::LowMetric;
  Renderer.BeginDoc();
  for (const TLmxPreparedPage& page : Prepared.Pages) {
    Renderer.BeginPage();
    TRenderState state; // a page begins with black text and a black pen one unit wide
    for (const TLmxPreparedItem& item : page.Items) RenderItem(item, Renderer, state);
    Renderer.EndPage();
  }
  Renderer.EndDoc();
}

std::u16string LmxReportErrorText(const std::vector<TLmxReportError>& Errors) {
  std::u16string text;
  for (const TLmxReportError& error : Errors) {
    if (!text.empty()) text += u'\r';
    text += u"Object " + error.View + u": [" + error.Expression + u"]\r" + error.Message;
  }
  return text;
}

// Reduces an error text to its last entry, with the message first: "Object A: [X]\rFailed" becomes
// "Failed\r\rElement A: [X]".
std::u16string LmxReportEndMessage(std::u16string_view ErrorText) {
  while (!ErrorText.empty() && ErrorText.back() == u'\r') ErrorText.remove_suffix(1);
  const size_t lastBreak = ErrorText.rfind(u'\r');
  // A single line has no object line above it and is returned without its trailing breaks; an
  // empty text stays empty.
  if (lastBreak == std::u16string_view::npos) return std::u16string(ErrorText);
  std::u16string message(ErrorText.substr(lastBreak + 1));
  const std::u16string_view before = ErrorText.substr(0, lastBreak);
  const size_t lineStart = before.rfind(u'\r');
  std::u16string line(before.substr(lineStart == std::u16string_view::npos ? 0 : lineStart + 1));
  static constexpr std::u16string_view kObject = u"OBJECT";
  for (size_t at = 0; at + kObject.size() <= line.size(); ++at) {
    bool same = true;
    for (size_t i = 0; i < kObject.size() && same; ++i) {
      char16_t c = line[at + i];
      if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
      same = c == kObject[i];
    }
    if (same) {
      // Only the first match is replaced, so an expression later in the line keeps its wording.
      line.replace(at, kObject.size(), u"Element");
      break;
    }
  }
  return message + u"\r\r" + line;
}

} // namespace nvx::report
