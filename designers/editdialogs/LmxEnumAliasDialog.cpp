/*
 * Shows a value list as a two-column table and turns it back into lines. SetLines splits each line
 * into a row, the user edits the text cells, and Lines joins the rows again in table order. The
 * table is the only store, so SetLines has to run before Execute. Lines reads whatever the cells
 * hold, even after a cancel, so a caller checks Execute's result first.
 */
#include "designers/editdialogs/LmxEnumAliasDialog.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "platform/ui/DialogService.h"

namespace designers {

TLmxEnumAliasDialog::TLmxEnumAliasDialog(QWidget* Parent) : QDialog(Parent) {
  setWindowTitle(QStringLiteral("Anzeige-Texte"));
  InfoLabel = new QLabel(
      QStringLiteral("Hier können Sie die möglichen Werten des Auswahlfeldes mit Anzeige-Texten versehen."), this);
  InfoLabel->setWordWrap(true);
  Values = new QTableWidget(0, 2, this);
  Values->setHorizontalHeaderLabels({QStringLiteral("Werte"), QStringLiteral("Anzeige-Texte")});
  Values->setColumnWidth(0, 150);
  Values->setColumnWidth(1, 181);
  Values->verticalHeader()->hide();
  Values->horizontalHeader()->setStretchLastSection(true);
  // Both column widths plus the frame on either side, so the table cannot shrink below the 331
  // pixels its columns need.
  Values->setMinimumWidth(150 + 181 + 2 * Values->frameWidth());
  OKButton = new QPushButton(QStringLiteral("OK"), this);
  OKButton->setDefault(true);
  CancelButton = new QPushButton(QStringLiteral("Cancel"), this);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(OKButton);
  buttons->addWidget(CancelButton);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(InfoLabel);
  layout->addWidget(Values, 1);
  layout->addLayout(buttons);
  connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

void TLmxEnumAliasDialog::SetLines(const QStringList& Lines) {
  Values->setRowCount(static_cast<int>(Lines.size()));
  for (int row = 0; row < Lines.size(); ++row) {
    const QString& line = Lines[row];
    // The first "=" splits the line, so a text may contain more of them: "1=a=b" gives the value
    // "1" and the text "a=b".
    const qsizetype equals = line.indexOf('=');
    auto* value = new QTableWidgetItem(equals < 0 ? line : line.left(equals));
    value->setFlags(value->flags() & ~Qt::ItemIsEditable);
    Values->setItem(row, 0, value);
    Values->setItem(row, 1, new QTableWidgetItem(equals < 0 ? QString() : line.mid(equals + 1)));
  }
}

QStringList TLmxEnumAliasDialog::Lines() const {
  QStringList lines;
  for (int row = 0; row < Values->rowCount(); ++row) {
    const QTableWidgetItem* value = Values->item(row, 0);
    const QTableWidgetItem* text = Values->item(row, 1);
    // A cell without an item counts as empty. The "=" is always written, so a line "x" that came
    // in without one goes out as "x=".
    lines << (value != nullptr ? value->text() : QString()) + '=' + (text != nullptr ? text->text() : QString());
  }
  return lines;
}

int TLmxEnumAliasDialog::Execute() {
  return platform::ui::DialogService::Exec(*this) == QDialog::Accepted ? 1 : 0;
}

} // namespace designers
