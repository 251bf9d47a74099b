#pragma once
// The statistics of one table: path, name, column count, record size,
// record count and the sizes of its data file and of the whole table, as
// the engine's table information gives them. When the engine cannot give
// them, the values show "-" and the window shows the engine's message.

#include <QDialog>

class QLabel;
class QPushButton;

namespace nvx::dataset {
class TNvxTable;
}

namespace designers {

class TNvxTableStatistikFrm : public QDialog {
public:
  explicit TNvxTableStatistikFrm(QWidget* Parent = nullptr);

  void SetTable(nvx::dataset::TNvxTable& Table);

  QLabel* PathInfo = nullptr;
  QLabel* NameInfo = nullptr;
  QLabel* FieldsInfo = nullptr;
  QLabel* RecordSizeInfo = nullptr;
  QLabel* RecordCountInfo = nullptr;
  QLabel* FileSizeInfo = nullptr;
  QLabel* TableSizeInfo = nullptr;
  // The engine's message when the information could not be read; hidden otherwise.
  QLabel* ErrorInfo = nullptr;
  QPushButton* OkBtn = nullptr;

private:
  void ShowUnavailable(const QString& Message);
};

} // namespace designers
