/*
 * A form control around a QTimer that calls the OnTimer handler at a fixed interval. The enabled
 * flag and the period are kept apart, and each change of either goes through ApplyTimer, which
 * alone starts or stops the inner timer. Timeouts arrive in Tick, which decides whether the
 * handler may run. The rest serves the form editor, with a clock picture and published properties,
 * and programs, through EasyDispatch.
 */
#include "controls/layout/LmxControlsTimer.h"

#include <algorithm>
#include <limits>

#include <QPainter>

#include "controls/core/LmxLanguage.h"
#include "foundation/NvxCodePage.h"
#include "platform/ui/UiText.h"

namespace controls {

namespace {

constexpr int kTimerPictureSize = 24;

using platform::ui::AnsiToQString;

} // namespace

TLmxTimer::TLmxTimer(QWidget* Parent) : TLmxControl<QWidget>(Parent, nullptr) {
  resize(kTimerPictureSize, kTimerPictureSize);
  timer_.setTimerType(Qt::PreciseTimer);
  QObject::connect(&timer_, &QTimer::timeout, this, [this] { Tick(); });
  Publish(u"Enabled"_qs, [this] { return enabled_ ? u"True"_qs : u"False"_qs; }, [this](const QString& Text) {
    SetEnabled(Text.compare(u"True"_qs, Qt::CaseInsensitive) == 0);
    return true;
  });
  Publish(u"ElementType"_qs, [this] { return QString::fromStdString(GetElementType()); });
  Publish(u"FrameType"_qs, [] { return FrameTypeNames().at(0); });
  // The inspector shows and takes tenths of a second, not milliseconds; text that is no number is
  // refused.
  Publish(u"Interval"_qs, [this] { return QString::number(Interval()); }, [this](const QString& Text) {
    bool ok = false;
    const int value = Text.toInt(&ok);
    if (ok) SetInterval(value);
    return ok;
  });
  Publish(u"OnTimerAction"_qs, [this] { return AnsiToQString(onTimerAction_); }, [this](const QString& Text) {
    onTimerAction_ = NvxWideToAnsi(Text.toStdU16String());
    return true;
  });
  PublishName();
}

TLmxTimer::~TLmxTimer() = default;

void TLmxTimer::SetEnabled(bool Value) {
  enabled_ = Value;
  ApplyTimer();
}

// 15 tenths give 1500 ms. The product is formed in 64 bits so that it cannot overflow before the
// clamp; negative input becomes 0, and input above 21474836 is held at the largest int.
void TLmxTimer::SetInterval(int32_t Tenths) {
  const int64_t ms = std::clamp<int64_t>(int64_t{Tenths} * 100, 0, std::numeric_limits<int>::max());
  intervalMs_ = static_cast<int>(ms);
  ApplyTimer();
}

// Starting a QTimer that already runs restarts it, so each call with a running timer begins a full
// new period.
void TLmxTimer::ApplyTimer() {
  // A zero period would fire continuously: 0 means stopped.
  if (!enabled_ || intervalMs_ == 0) {
    timer_.stop();
    return;
  }
  timer_.start(intervalMs_);
}

// Skipped ticks are dropped, not made up for later, and the inner timer keeps running meanwhile.
// The handler must not delete this control, because running_ is written after it returns.
void TLmxTimer::Tick() {
  if (designing_ || running_ || !OnTimer) return;
  if (HostDebugging && HostDebugging()) return;
  running_ = true;
  try {
    OnTimer(this);
  } catch (...) {
    // The window reports its action's errors; nothing leaves a timer callback.
  }
  // Reached after an exception too, as the catch swallows it; otherwise one failed action would
  // block every later tick.
  running_ = false;
}

// The inner timer is not stopped for design mode; Tick drops its timeouts instead. Leaving design
// mode does not bring an earlier size back.
void TLmxTimer::SetDesigning(bool Value) {
  designing_ = Value;
  if (Value) resize(kTimerPictureSize, kTimerPictureSize);
  update();
}

void TLmxTimer::paintEvent(QPaintEvent* /*Event*/) {
  if (!designing_) return;
  // Holds the picture at its fixed size whatever set the bounds. The comparison keeps resize from
  // being called on each paint.
  if (width() != kTimerPictureSize || height() != kTimerPictureSize) resize(kTimerPictureSize, kTimerPictureSize);
  // A clock face: the timer's picture in the form editor.
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillRect(rect(), palette().color(QPalette::Button));
  painter.setPen(QPen(Qt::black, 1.5));
  painter.setBrush(Qt::white);
  // The circle is 18 wide from 3, so its centre is 12, 12, where both hands start: one goes 6 up,
  // the other 4 to the right, showing three o'clock.
  painter.drawEllipse(QRectF(3, 3, 18, 18));
  painter.drawLine(QPointF(12, 12), QPointF(12, 6));
  painter.drawLine(QPointF(12, 12), QPointF(16, 12));
}

void TLmxTimer::EasyDispatch(uint16_t Operation, uint16_t Index, int16_t& ResultCode, TLmxMemberCall& Record) {
  if (Index <= 7) {
    EasyCommonProperty(*this, Operation, Index, ResultCode, Record);
    return;
  }
  // Index 9 is the enabled flag, 10 the interval in tenths. Other indexes and operations return
  // with ResultCode untouched.
  if ((Index != 9 && Index != 10) || (Operation != kLmxRead && Operation != kLmxWrite)) return;
  if (Operation == kLmxRead) {
    Record.Output = int64_t{Index == 9 ? (enabled_ ? 1 : 0) : Interval()};
    ResultCode = 0;
    return;
  }
  const auto* value = std::get_if<int64_t>(&Record.Input);
  if (value == nullptr) {
    ResultCode = kLmxWrongValueKind;
    return;
  }
  const auto argument = static_cast<int32_t>(*value);
  if (Index == 9) {
    // So 256 (0x100) switches the timer off and 257 switches it on.
    SetEnabled((static_cast<uint32_t>(argument) & 0xFFu) != 0); // the low byte decides
  } else {
    SetInterval(argument);
  }
  ResultCode = 0;
}

// ---- inspector

TLmxButtonType TLmxTimer::GetButtonType(const QString& PropName) {
  if (PropName == u"OnTimerAction"_qs) return TLmxButtonType::DropDown;
  return TLmxControl::GetButtonType(PropName);
}

QStringList TLmxTimer::GetValuesList(const QString& PropName) {
  if (PropName != u"OnTimerAction"_qs || !GetOnGetActionList()) return TLmxControl::GetValuesList(PropName);
  QStringList list;
  GetOnGetActionList()(this, list);
  return list;
}

// A closed list: unlike the other inspector methods, this one does not ask the base class about
// further names.
bool TLmxTimer::Filter(const QString& PropName) {
  return PropName == u"Interval"_qs || PropName == u"Enabled"_qs || PropName == u"LmxName"_qs ||
         PropName == u"OnTimerAction"_qs;
}

// Two entries in angle brackets are commands, not action texts. The first proposes a name made
// from the control's name, so Timer1 gives "Timer1Aktion", and stores it even without an
// OnNewAction handler.
bool TLmxTimer::SetValue(const QString& PropName, const QString& Value) {
  if (PropName != u"OnTimerAction"_qs) return TLmxControl::SetValue(PropName, Value);
  if (Value == u"<Neues Makro>"_qs) {
    QString action = AnsiToQString(GetLmxName()) + u"Aktion"_qs;
    if (GetOnNewAction()) GetOnNewAction()(this, action);
    onTimerAction_ = NvxWideToAnsi(action.toStdU16String());
    return true;
  }
  if (Value == u"<Formel-Assistent>"_qs) {
    QString text = AnsiToQString(onTimerAction_);
    // The edited formula is kept only if the handler returns true; otherwise the old action stays,
    // and the entry still counts as handled.
    if (GetOnEditFormula() && GetOnEditFormula()(this, 0, text)) onTimerAction_ = NvxWideToAnsi(text.toStdU16String());
    return true;
  }
  return TLmxControl::SetValue(PropName, Value);
}

} // namespace controls
