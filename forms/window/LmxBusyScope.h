#pragma once
// A long operation of a window: the hourglass is shown and the window does not
// paint until the scope ends, on every path. Scopes nest; the outermost one
// restores the cursor and lets the window paint again.

class QWidget;

namespace nvx::forms {

class TLmxBusyScope {
public:
  // Window: the widget that stops painting (null: only the hourglass).
  explicit TLmxBusyScope(QWidget* Window = nullptr);
  ~TLmxBusyScope();
  TLmxBusyScope(const TLmxBusyScope&) = delete;
  TLmxBusyScope& operator=(const TLmxBusyScope&) = delete;

private:
  QWidget* window_;
  bool paintHeld_ = false;
};

} // namespace nvx::forms
