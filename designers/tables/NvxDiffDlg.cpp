/*
 * Lists planned table changes, one row per change, and asks the user to confirm or cancel them.
 * The caller fills the list through AddRow before showing the dialog and learns the answer from
 * the dialog result; nothing is applied here.
 */
#include "designers/tables/NvxDiffDlg.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace designers {

TTableStructureDifferenceDlg::TTableStructureDifferenceDlg(QWidget* Parent) : QDialog(Parent) {
  setWindowTitle(u"Ändern der Tabelleneigenschaften"_qs);
  setMinimumSize(400, 260);
  setSizeGripEnabled(true);
  auto* layout = new QVBoxLayout(this);
  Label1 = new QLabel(u"Diese Änderungen werden durchgeführt"_qs, this);
  layout->addWidget(Label1);
  ModificationsListView = new QTreeWidget(this);
  ModificationsListView->setRootIsDecorated(false);
  ModificationsListView->setHeaderLabels({u"Spalte"_qs, u"Modifikation"_qs});
  ModificationsListView->setColumnWidth(0, 60);
  ModificationsListView->header()->setStretchLastSection(true);
  layout->addWidget(ModificationsListView, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  OkBtn = new QPushButton(u"&Ok"_qs, this);
  OkBtn->setDefault(true);
  CancelBtn = new QPushButton(u"&Abbruch"_qs, this);
  buttons->addWidget(OkBtn);
  buttons->addWidget(CancelBtn);
  // Hands the button row, created without a parent, over to the main layout, which then owns it.
  layout->addLayout(buttons);
  connect(OkBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

void TTableStructureDifferenceDlg::AddRow(const QString& Column, const QString& Modification) {
  // The constructor inserts the item into the list, which owns and deletes it, so the pointer is
  // not kept.
  new QTreeWidgetItem(ModificationsListView, {Column, Modification});
}

// Joins both cells in display order, for example "Name|deleted". A '|' inside a cell is not
// escaped.
QStringList TTableStructureDifferenceDlg::Rows() const {
  QStringList rows;
  for (int i = 0; i < ModificationsListView->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* item = ModificationsListView->topLevelItem(i);
    rows << item->text(0) + u'|' + item->text(1);
  }
  return rows;
}

} // namespace designers
