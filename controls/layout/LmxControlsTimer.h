#pragma once
// The timer of a form (element -13): runs its action text at a fixed
// interval in tenths of a second. It draws nothing at run time; while its
// form is being designed it shows a 24 x 24 picture and its ticks are
// ignored. Interval 0 means stopped (the Enabled flag stays as it is); a
// tick that comes while the action of an earlier one still runs (a modal
// dialog spins the event loop) is skipped.

#include <cstdint>
#include <functional>
#include <string>

#include <QTimer>
#include <QWidget>

#include "controls/core/LmxControlBase.h"

namespace controls {

class TLmxTimer : public TLmxControl<QWidget> {
public:
  explicit TLmxTimer(QWidget* Parent = nullptr);
  ~TLmxTimer() override;

  ILmxMaskControl* Clone(platform::ui::TUiOwner* Owner) override;
  std::unique_ptr<TLmxMaskElement> CreateElement() override;
  void ReadProperties(const TLmxMaskElement& Element) override;
  void WriteProperties(TLmxMaskElement& Element) override;
  std::string GetElementType() const override { return "Timer"; }
  TLmxFrameType GetFrameType() const override { return TLmxFrameType::ftNone; }
  void SetFrameType(TLmxFrameType /*Type*/) override {}
  void EasyDispatch(uint16_t Operation, uint16_t Index, int16_t& ResultCode, TLmxMemberCall& Record) override;

  TLmxButtonType GetButtonType(const QString& PropName) override;
  QStringList GetValuesList(const QString& PropName) override;
  bool Filter(const QString& PropName) override;
  bool SetValue(const QString& PropName, const QString& Value) override;

  bool Enabled() const noexcept { return enabled_; }
  void SetEnabled(bool Value);
  // Tenths of a second; the inner timer runs at Interval x 100 ms, clamped
  // to what it can hold; 0 stops it.
  int32_t Interval() const noexcept { return intervalMs_ / 100; }
  void SetInterval(int32_t Tenths);
  // The inner timer's period in milliseconds (0: it does not fire).
  int IntervalMs() const noexcept { return intervalMs_; }
  bool Firing() const { return timer_.isActive(); }
  const std::string& OnTimerAction() const noexcept { return onTimerAction_; }
  void SetOnTimerAction(std::string Text) { onTimerAction_ = std::move(Text); }
  bool Designing() const noexcept { return designing_; }
  // The form editor shows the timer as its picture, whatever its bounds.
  void SetDesigning(bool Value);

  // Set by the data window: runs OnTimerAction.
  TLmxNotifyEvent OnTimer;
  // Set by the data window: true while its program is being debugged (a
  // tick then runs nothing).
  std::function<bool()> HostDebugging;

  // One tick of the inner timer (public for the window and tests).
  void Tick();

protected:
  void paintEvent(QPaintEvent* Event) override;

private:
  void ApplyTimer();

  QTimer timer_;
  bool enabled_ = false;
  int intervalMs_ = 1000;
  bool running_ = false;
  bool designing_ = false;
  std::string onTimerAction_;
};

} // namespace controls
