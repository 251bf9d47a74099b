#pragma once
// A long table operation run from a window: while it lives the window is
// disabled, the table's OnProgress moves a progress bar (about ten updates
// a second, pending events processed between them), and the table's earlier
// handler comes back when it ends.

#include <QElapsedTimer>

#include "api/dataset/NvxDataSet.h"

class QProgressBar;
class QWidget;

namespace nvx::dataset {
class TNvxDataSet;
}

namespace designers {

class TNvxTableProgress {
public:
  TNvxTableProgress(QWidget& Window, nvx::dataset::TNvxDataSet& Table, QProgressBar* Bar);
  ~TNvxTableProgress();
  TNvxTableProgress(const TNvxTableProgress&) = delete;
  TNvxTableProgress& operator=(const TNvxTableProgress&) = delete;

  static constexpr int kUpdateIntervalMs = 100;

private:
  void Show(uint8_t PercentDone);

  QWidget& window_;
  nvx::dataset::TNvxDataSet& table_;
  QProgressBar* bar_;
  nvx::dataset::TNvxProgressEvent previous_;
  bool wasEnabled_;
  QElapsedTimer sinceUpdate_;
};

} // namespace designers
