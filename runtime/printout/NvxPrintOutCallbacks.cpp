/*
 * Holds the functions that printing calls for document, drawing and font output, and fills the
 * gaps with built-in ones. Each installer builds a fresh set of defaults and passes every slot of
 * its group through Install, which picks either the host's function or the default. Readers get
 * the same table by const reference, so a later install or reset shows at their next call through
 * it. No lock guards the table, so installing and calling must not overlap.
 */
#include "runtime/printout/NvxPrintOutCallbacks.h"

#include <algorithm>

namespace {

constexpr int32_t kDefaultCharacterSize = 10;

// Built on the first call and filled with defaults at once, so even the first reader finds no
// empty slot, whether or not a host has installed anything.
TNvxPrintOutCallbacks& Table() {
  static TNvxPrintOutCallbacks table = NvxDefaultPrintOutCallbacks();
  return table;
}

// An empty std::function tests false, which selects the default. Callback is the caller's own copy
// and can be moved from; Default is only copied.
template <class TFunction>
void Install(TFunction& Slot, TFunction Callback, const TFunction& Default) {
  Slot = Callback ? std::move(Callback) : Default;
}

} // namespace

TNvxPrintOutCallbacks NvxDefaultPrintOutCallbacks() {
  TNvxPrintOutCallbacks defaults;
  defaults.BeginDocument = [] { return 0; };
  defaults.BeginPage = [] { return 0; };
  defaults.EndPage = [](int32_t) { return 0; };
  defaults.EndDocument = [] {};
  defaults.Resolution = [] { return TNvxExtent{254, 254}; };
  // At 254 dots per inch ten units make a millimetre, so this page is 1000 mm each way.
  defaults.PageSize = [] { return TNvxExtent{10000, 10000}; };
  defaults.TextOut = [](int32_t, int32_t, std::u16string_view) {};
  defaults.TextExtent = [](std::u16string_view Text, int32_t Count) {
    const auto length = static_cast<int32_t>(Text.size());
    // A Count past the end measures the text that is there: for five characters, Count 3 gives 30,
    // while Count 9 and Count -1 both give 50.
    return TNvxExtent{kDefaultCharacterSize * (Count < 0 ? length : std::min(Count, length)), kDefaultCharacterSize};
  };
  defaults.MoveTo = [](int32_t, int32_t) {};
  defaults.LineTo = [](int32_t, int32_t) {};
  defaults.Picture = [](const uint8_t*, int32_t, uint8_t, int16_t, int16_t, int16_t, int16_t) { return 0; };
  defaults.Bold = [](int32_t) {};
  defaults.Italic = [](int32_t) {};
  defaults.Font = [](std::u16string_view, int32_t, uint8_t, uint8_t, uint8_t) { return 0; };
  return defaults;
}

const TNvxPrintOutCallbacks& NvxPrintOutCallbacks() noexcept { return Table(); }

// Writes all four slots, so an empty argument also removes a callback installed earlier. The
// drawing and font groups stay as they are.
void NvxSetDocumentCallbacks(std::function<int32_t()> BeginDocument, std::function<int32_t()> BeginPage,
                             std::function<int32_t(int32_t)> EndPage, std::function<void()> EndDocument) {
  const TNvxPrintOutCallbacks defaults = NvxDefaultPrintOutCallbacks();
  TNvxPrintOutCallbacks& table = Table();
  Install(table.BeginDocument, std::move(BeginDocument), defaults.BeginDocument);
  Install(table.BeginPage, std::move(BeginPage), defaults.BeginPage);
  Install(table.EndPage, std::move(EndPage), defaults.EndPage);
  Install(table.EndDocument, std::move(EndDocument), defaults.EndDocument);
}

void NvxSetDrawingCallbacks(std::function<TNvxExtent()> Resolution, std::function<TNvxExtent()> PageSize,
                            decltype(TNvxPrintOutCallbacks::TextOut) TextOut,
                            decltype(TNvxPrintOutCallbacks::TextExtent) TextExtent,
                            decltype(TNvxPrintOutCallbacks::MoveTo) MoveTo,
                            decltype(TNvxPrintOutCallbacks::LineTo) LineTo,
                            decltype(TNvxPrintOutCallbacks::Picture) Picture) {
  const TNvxPrintOutCallbacks defaults = NvxDefaultPrintOutCallbacks();
  TNvxPrintOutCallbacks& table = Table();
  Install(table.Resolution, std::move(Resolution), defaults.Resolution);
  Install(table.PageSize, std::move(PageSize), defaults.PageSize);
  Install(table.TextOut, std::move(TextOut), defaults.TextOut);
  Install(table.TextExtent, std::move(TextExtent), defaults.TextExtent);
  Install(table.MoveTo, std::move(MoveTo), defaults.MoveTo);
  Install(table.LineTo, std::move(LineTo), defaults.LineTo);
  Install(table.Picture, std::move(Picture), defaults.Picture);
}

void NvxSetFontCallbacks(std::function<void(int32_t)> Bold, std::function<void(int32_t)> Italic,
                         decltype(TNvxPrintOutCallbacks::Font) Font) {
  const TNvxPrintOutCallbacks defaults = NvxDefaultPrintOutCallbacks();
  TNvxPrintOutCallbacks& table = Table();
  Install(table.Bold, std::move(Bold), defaults.Bold);
  Install(table.Italic, std::move(Italic), defaults.Italic);
  Install(table.Font, std::move(Font), defaults.Font);
}

// Assigns into the existing table, so references already handed out stay valid and now lead to the
// defaults.
void NvxResetPrintOutCallbacks() { Table() = NvxDefaultPrintOutCallbacks(); }
