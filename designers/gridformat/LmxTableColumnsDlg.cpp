/*
 * Lets the user pick several names from a list. SetFields fills it before the dialog runs, and
 * Chosen reads the selection once OK has closed it.
 */
#include "designers/gridformat/LmxTableColumnsDlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace designers {

TLmxTableColumnsDialog::TLmxTableColumnsDialog(QWidget* Parent) : QDialog(Parent), list_(new QListWidget) {
  setWindowTitle(u"Tabellenfelder"_qs);
  // selectAll in SetFields depends on a mode that allows more than one selected row.
  list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(u"Vorhandene Felder"_qs));
  layout->addWidget(list_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  auto* ok = new QPushButton(u"OK"_qs);
  ok->setDefault(true);
  auto* cancel = new QPushButton(u"Abbrechen"_qs);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TLmxTableColumnsDialog::SetFields(const QStringList& Fields) {
  list_->clear();
  list_->addItems(Fields);
  list_->selectAll();
}

QStringList TLmxTableColumnsDialog::Chosen() const {
  QStringList chosen;
  // Walks the rows instead of asking for the selected items, so the order of clicking has no
  // influence: C clicked before A still gives A, C.
  for (int i = 0; i < list_->count(); ++i) {
    if (list_->item(i)->isSelected()) chosen.append(list_->item(i)->text());
  }
  return chosen;
}

} // namespace designers
