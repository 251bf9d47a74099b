/*
 * Answers with the pinned density when there is one, else with a screen reading kept for the rest
 * of the run. Each override saves the former pin and puts it back, so overrides must end in
 * reverse order of creation.
 */
#include "platform/ui/UiPpi.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>

namespace platform::ui {

namespace {

int& UiPpiPinned() {
  static int pinned = 0; // 0: none
  return pinned;
}

int UiPpiFromScreen() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  // Adding 0.5 rounds to the nearest whole number: 95.7 gives 96.
  const int dpi = screen != nullptr ? static_cast<int>(screen->logicalDotsPerInch() + 0.5) : 0;
  return dpi > 0 ? dpi : 96;
}

} // namespace

int ScreenPixelsPerInch() {
  if (UiPpiPinned() != 0) {
    return UiPpiPinned();
  }
  // Reached only without a pin, so calls under an override do not trigger the screen reading.
  static const int read = UiPpiFromScreen();
  return read;
}

TUiPpiOverride::TUiPpiOverride(int Ppi) : previous_(UiPpiPinned()) { UiPpiPinned() = Ppi; }

TUiPpiOverride::~TUiPpiOverride() { UiPpiPinned() = previous_; }

int UiTextHeight(const QFont& Font) {
  const QFontMetrics metrics(Font);
  return metrics.ascent() + metrics.descent();
}

} // namespace platform::ui
