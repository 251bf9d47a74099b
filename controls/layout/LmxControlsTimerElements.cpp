// The timer and its form element (-13).
#include "controls/layout/LmxControlsTimer.h"

#include "controls/core/LmxElementAccess.h"

namespace controls {

using nvx::forms::TLmxTimerElement;

// OnTimer and HostDebugging are not part of the element properties read and written below; a
// control without OnTimer ignores its ticks.
ILmxMaskControl* TLmxTimer::Clone(platform::ui::TUiOwner* Owner) {
  auto* copy = NewLmxControl<TLmxTimer>(Owner, parentWidget());
  CopyThroughElement(*this, *copy);
  return copy;
}

std::unique_ptr<TLmxMaskElement> TLmxTimer::CreateElement() { return std::make_unique<TLmxTimerElement>(); }

void TLmxTimer::ReadProperties(const TLmxMaskElement& Element) {
  const auto& timer = ElementAs<TLmxTimerElement>(Element, *this);
  ReadCommonElementProperties(*this, Element);
  SetFontNo(Element.FontNo);
  // Follows the common properties, so the picture size wins over any bounds they may have set.
  if (designing_) resize(24, 24);
  SetInterval(timer.Interval);
  onTimerAction_ = timer.Action.Text;
  SetEnabled(timer.Enabled != 0); // last: it may start the timer
}

void TLmxTimer::WriteProperties(TLmxMaskElement& Element) {
  auto& timer = ElementAs<TLmxTimerElement>(Element, *this);
  WriteCommonElementProperties(Element, *this);
  timer.Enabled = enabled_ ? 1 : 0;
  // Interval() undoes the factor of 100, so 15 tenths are held as 1500 ms and saved as 15 again.
  timer.Interval = Interval();
  // The kind is fixed on writing, and ReadProperties takes the text without looking at it.
  timer.Action.Kind = nvx::forms::atMacro;
  timer.Action.Text = onTimerAction_;
}

} // namespace controls
