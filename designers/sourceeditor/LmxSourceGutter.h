#pragma once
// The memo's left margin: it draws nothing itself and hands painting and
// clicks to its memo (TLmxSourceMemo).

#include <QWidget>

namespace designers {

class TLmxSourceMemo;

class TLmxSourceGutter : public QWidget {
public:
  explicit TLmxSourceGutter(TLmxSourceMemo& Memo);

  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;

private:
  TLmxSourceMemo& memo_;
};

} // namespace designers
