#pragma once
// TLmxEnumAliasDialog ("Anzeige-Texte"): display texts for the values of a
// value list. Lines "value=text" go in; the values are shown read-only in the
// column "Werte", the texts are edited in "Anzeige-Texte"; OK gives the lines
// back in the same order ("Cancel" keeps them).

#include <QDialog>
#include <QStringList>

class QLabel;
class QPushButton;
class QTableWidget;

namespace designers {

class TLmxEnumAliasDialog : public QDialog {
public:
  explicit TLmxEnumAliasDialog(QWidget* Parent = nullptr);

  // A line without "=" is a value with an empty text.
  void SetLines(const QStringList& Lines);
  QStringList Lines() const;

  // Shown modally through DialogService: 1 for OK, else 0.
  int Execute();

  QLabel* InfoLabel = nullptr;
  QTableWidget* Values = nullptr;
  QPushButton* OKButton = nullptr;
  QPushButton* CancelButton = nullptr;
};

} // namespace designers
