#pragma once
// The screen's pixels per inch, read once, and the one text-height measure
// the controls size themselves by. Tests pin the value with TUiPpiOverride
// (96 or 120), so that form units convert the same on every machine.

#include <QFont>

namespace platform::ui {

// The logical pixels per inch of the primary screen, read at the first call
// (96 without a screen); an override in force answers instead.
int ScreenPixelsPerInch();

// Pins ScreenPixelsPerInch while it lives (overrides nest).
class TUiPpiOverride {
public:
  explicit TUiPpiOverride(int Ppi);
  ~TUiPpiOverride();
  TUiPpiOverride(const TUiPpiOverride&) = delete;
  TUiPpiOverride& operator=(const TUiPpiOverride&) = delete;

private:
  int previous_;
};

// The height of one line of text in Font, in pixels (ascent + descent).
int UiTextHeight(const QFont& Font);

} // namespace platform::ui
