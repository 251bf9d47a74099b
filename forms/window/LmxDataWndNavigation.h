#pragma once
// The data window's application-wide key preview: sees every key press before
// the control that gets it, so that the key that ends a control (Tab,
// Shift+Tab, Enter) is known when the control's exit runs, whatever order the
// focus events follow in.

#include <functional>

#include <QObject>

class QKeyEvent;
class QWidget;

namespace nvx::forms {

class TLmxKeyPreview : public QObject {
public:
  // Preview gets the receiving widget and the key; true uses the key up.
  using TPreview = std::function<bool(QWidget& Receiver, const QKeyEvent& Key)>;

  // Installs itself on the application (none: does nothing).
  explicit TLmxKeyPreview(TPreview Preview);
  ~TLmxKeyPreview() override;

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  TPreview preview_;
};

} // namespace nvx::forms
