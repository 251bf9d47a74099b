#pragma once
// The list of changes the table designer is about to make, shown before it
// makes them: one row per change, with the column's old position (empty for
// new columns and for changes of the whole table). OK goes on, Abbruch stops.

#include <QDialog>

class QLabel;
class QPushButton;
class QTreeWidget;

namespace designers {

class TTableStructureDifferenceDlg : public QDialog {
public:
  explicit TTableStructureDifferenceDlg(QWidget* Parent = nullptr);

  void AddRow(const QString& Column, const QString& Modification);
  // The rows as "column|modification", for whoever reads them back.
  QStringList Rows() const;

  QLabel* Label1 = nullptr;
  QTreeWidget* ModificationsListView = nullptr;
  QPushButton* OkBtn = nullptr;
  QPushButton* CancelBtn = nullptr;
};

} // namespace designers
