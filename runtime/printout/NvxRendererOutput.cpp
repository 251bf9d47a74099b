/*
 * Connects the print-out's callback table to a renderer through lambdas that the constructor
 * registers in three groups: document, drawing and font. The font callbacks keep name, size and
 * style in the object as well as passing them on, and the page callback sends them again through
 * ApplyFont after each BeginPage.
 */
#include "runtime/printout/NvxRendererOutput.h"

#include "runtime/printout/NvxPrintOutCallbacks.h"

TNvxRendererOutput::TNvxRendererOutput(ThvRenderer& Renderer) : renderer_(Renderer) {
  // The lambdas capture this and reach the renderer by reference, so both must stay alive while
  // the callbacks are installed.
  NvxSetDocumentCallbacks(
      [this] {
        // These values reach the renderer only when the first page begins or a font callback runs.
        fontName_ = u"Arial";
        fontSize_ = 10;
        fontStyle_ = ThvFontStyles{};
        renderer_.BeginDoc();
        return 0;
      },
      [this] {
        renderer_.BeginPage();
        ApplyFont();
        return 0;
      },
      [this](int32_t) {
        renderer_.EndPage();
        return 0;
      },
      [this] { renderer_.EndDoc(); });
  NvxSetDrawingCallbacks(
      [this] {
        const ThvPoint dpi = renderer_.GetResolution();
        return TNvxExtent{dpi.X, dpi.Y};
      },
      [this] {
        const ThvSize size = renderer_.GetPageSize(1);
        return TNvxExtent{size.Width, size.Height};
      },
      [this](int32_t X, int32_t Y, std::u16string_view Text) {
        renderer_.MoveTo(X, Y);
        renderer_.TextOut(Text);
      },
      [this](std::u16string_view Text, int32_t Count) {
        const ThvSize size = renderer_.TextExtent(Text, Count);
        return TNvxExtent{size.Width, size.Height};
      },
      [this](int32_t X, int32_t Y) { renderer_.MoveTo(X, Y); },
      [this](int32_t X, int32_t Y) { renderer_.LineTo(X, Y); },
      nullptr);
  NvxSetFontCallbacks(
      [this](int32_t On) {
        // Set changes one style and keeps the others: bold switched on in an underlined font gives
        // bold and underlined.
        fontStyle_.Set(ThvFontStyle::Bold, On != 0);
        renderer_.SetFontStyle(fontStyle_);
      },
      [this](int32_t On) {
        fontStyle_.Set(ThvFontStyle::Italic, On != 0);
        renderer_.SetFontStyle(fontStyle_);
      },
      [this](std::u16string_view Name, int32_t Size, uint8_t Italic, uint8_t Bold, uint8_t Underline) {
        fontName_ = std::u16string(Name);
        fontSize_ = Size;
        fontStyle_ = ThvFontStyles{};
        fontStyle_.Set(ThvFontStyle::Italic, Italic != 0);
        fontStyle_.Set(ThvFontStyle::Bold, Bold != 0);
        fontStyle_.Set(ThvFontStyle::Underline, Underline != 0);
        ApplyFont();
        return 0;
      });
}

// Without the reset the table would keep lambdas pointing to a destroyed object.
TNvxRendererOutput::~TNvxRendererOutput() { NvxResetPrintOutCallbacks(); }

void TNvxRendererOutput::ApplyFont() {
  renderer_.SetFontName(fontName_);
  renderer_.SetFontSize(fontSize_);
  renderer_.SetFontStyle(fontStyle_);
}
