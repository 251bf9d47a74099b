/*
 * Lets the user edit a report's selection text and pick its sort order from a two-column list. The
 * caller fills the list, then marks the current order by its caption, runs the dialog and reads
 * both values back after OK. The dialog holds the values in its widgets alone and changes no
 * report itself. Captions serve as keys, the second column is for display.
 */
#include "designers/reporteditor/LmxReportPropertiesDlg.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "platform/ui/DialogService.h"

namespace designers {

// The empty caption means that the existing order is used, so a report with an empty order finds
// this row.
std::vector<TLmxSortEntry> LmxStandardSortEntries() {
  return {{QString(), u"Vorhandene Sortierung verwenden"_qs}, {u"Markierung"_qs, u"Nur markierte Datensätze"_qs}};
}

TLmxReportPropertiesDialog::TLmxReportPropertiesDialog(QWidget* Parent) : QDialog(Parent) {
  setWindowTitle(u"Bericht-Eigenschaften"_qs);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(u"Selektion:"_qs, this));
  SelectionEdit = new QLineEdit(this);
  layout->addWidget(SelectionEdit);
  layout->addWidget(new QLabel(u"Sortierung:"_qs, this));
  SortList = new QTreeWidget(this);
  SortList->setColumnCount(2);
  SortList->setHeaderLabels({u"Sortierung"_qs, u"Felder"_qs});
  SortList->setRootIsDecorated(false);
  layout->addWidget(SortList, 1);
  auto* buttons = new QHBoxLayout;
  ButtonOk = new QPushButton(u"OK"_qs, this);
  ButtonCancel = new QPushButton(u"Abbrechen"_qs, this);
  ButtonOk->setDefault(true);
  buttons->addStretch(1);
  buttons->addWidget(ButtonOk);
  buttons->addWidget(ButtonCancel);
  layout->addLayout(buttons);
  connect(ButtonOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TLmxReportPropertiesDialog::SetSelection(const QString& Text) { SelectionEdit->setText(Text); }

QString TLmxReportPropertiesDialog::Selection() const { return SelectionEdit->text(); }

void TLmxReportPropertiesDialog::SetSortEntries(const std::vector<TLmxSortEntry>& Entries) {
  SortList->clear();
  // The tree takes ownership of an item constructed with it as parent; clear() deletes the earlier
  // ones.
  for (const auto& entry : Entries) new QTreeWidgetItem(SortList, {entry.Caption, entry.Detail});
}

// Ignores case. Without a match the current row stays; with several, the last one wins.
void TLmxReportPropertiesDialog::SelectSortOrder(const QString& Caption) {
  for (int i = 0; i < SortList->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = SortList->topLevelItem(i);
    if (item->text(0).compare(Caption, Qt::CaseInsensitive) == 0) SortList->setCurrentItem(item);
  }
}

std::optional<QString> TLmxReportPropertiesDialog::SortOrder() const {
  const QTreeWidgetItem* item = SortList->currentItem();
  // A row can be current without being selected, so both are tested. No value means no choice,
  // while an empty string is the first standard entry.
  if (item == nullptr || !item->isSelected()) return std::nullopt;
  return item->text(0);
}

int TLmxReportPropertiesDialog::Execute() { return platform::ui::DialogService::Exec(*this); }

} // namespace designers
