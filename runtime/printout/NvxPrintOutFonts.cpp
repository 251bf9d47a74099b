// Styles and fonts: the host's callbacks, or HTML elements.

#include "runtime/printout/NvxPrintOut.h"

#include <cmath>

#include "foundation/NvxCodePage.h"
#include "foundation/NvxString.h"
#include "runtime/printout/NvxPrintOutCallbacks.h"

namespace {

constexpr size_t kFontNameMax = 40;

std::string Cut(std::string Text) {
  if (Text.size() > kFontNameMax) Text.resize(kFontNameMax);
  return Text;
}

} // namespace

// The flag is recorded for every kind of output, but file output gets no styling.
void TNvxPrintOut::BoldOn() {
  styles_.Bold = true;
  if (IsHtml())
    html_.SetBold(true);
  else if (!toFile_)
    NvxPrintOutCallbacks().Bold(1);
}

void TNvxPrintOut::BoldOff() {
  styles_.Bold = false;
  if (IsHtml())
    html_.SetBold(false);
  else if (!toFile_)
    NvxPrintOutCallbacks().Bold(0);
}

void TNvxPrintOut::ItalicOn() {
  styles_.Italic = true;
  if (IsHtml())
    html_.SetItalic(true);
  else if (!toFile_)
    NvxPrintOutCallbacks().Italic(1);
}

void TNvxPrintOut::ItalicOff() {
  styles_.Italic = false;
  if (IsHtml())
    html_.SetItalic(false);
  else if (!toFile_)
    NvxPrintOutCallbacks().Italic(0);
}

// Switches off only what is on and returns the former state, which the caller can hand to
// SetStyles to bring it back.
TNvxStyles TNvxPrintOut::SuspendStyles() {
  const TNvxStyles suspended = styles_;
  if (suspended.Italic) ItalicOff();
  if (suspended.Bold) BoldOff();
  styles_ = TNvxStyles{};
  return suspended;
}

// Sends only switch-on calls; a false argument changes the record but not the output. It therefore
// relies on both styles being off already, as SuspendStyles leaves them.
void TNvxPrintOut::SetStyles(bool Italic, bool Bold) {
  if (Italic) ItalicOn();
  if (Bold) BoldOn();
  styles_.Italic = Italic;
  styles_.Bold = Bold;
}

// The names are cut before the search, so aliases that agree in their first 40 bytes are one font.
// A known alias is replaced in its place, even in a full table; 1 means there was no room for a
// new one.
int32_t TNvxPrintOut::DefineFont(const TNvxPrintOutFont& Font) {
  TNvxPrintOutFont font = Font;
  font.Alias = Cut(std::move(font.Alias));
  font.Face = Cut(std::move(font.Face));
  for (TNvxPrintOutFont& defined : fonts_) {
    if (defined.Alias == font.Alias) {
      defined = std::move(font);
      return 0;
    }
  }
  if (static_cast<int32_t>(fonts_.size()) >= kNvxMaxFonts) return 1;
  fonts_.push_back(std::move(font));
  return 0;
}

// Positions count from 1, leaving 0 for an unknown alias.
int32_t TNvxPrintOut::FindFont(std::string_view Alias) const {
  for (size_t i = 0; i < fonts_.size(); ++i)
    if (NvxCompareShort(fonts_[i].Alias, Alias) == 0) return static_cast<int32_t>(i) + 1;
  return 0;
}

void TNvxPrintOut::SelectFont(std::u16string_view Alias, bool Apply) {
  const int32_t index = FindFont(NvxWideToAnsi(Alias));
  if (index > 0) {
    const TNvxPrintOutFont& font = fonts_[static_cast<size_t>(index - 1)];
    if (Apply && ReportFlag(NvxReportByte::PageBegun)) {
      if (IsHtml()) {
        // Compares with the previous alias, which is why currentFontAlias_ is updated only at the
        // end.
        if (NvxCompareStrW(Alias, currentFontAlias_) != 0) html_.SetFont(NvxAnsiToWide(font.Face), font.Size);
        if (font.Italic) ItalicOn();
        if (font.Bold) BoldOn();
      } else if (!toFile_) {
        NvxPrintOutCallbacks().Font(NvxAnsiToWide(font.Face), font.Size, font.Italic, font.Bold, font.Underline);
        // Must follow the font callback, so that the measurement sees the new font.
        MeasureCharacter();
      }
    }
    // Set even when the font is not applied now: 10 points give 57, and 12 points give 68.4,
    // rounded to 68.
    fontMetric_ = static_cast<int32_t>(std::lround(font.Size * 5.7));
  }
  // An unknown alias is recorded too, though font and metric stay unchanged.
  currentFontAlias_ = std::u16string(Alias);
}
