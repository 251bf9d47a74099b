#pragma once
// The memo's find and replace dialog: the find text, "Groß-/Kleinschreibung"
// and "Nur ganzes Wort", and the buttons that search, replace and replace
// all while the dialog stays open.

#include <functional>

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "controls/lookup/LmxMemoSearch.h"

namespace controls {

class TLmxMemoFindDialog : public QDialog {
public:
  TLmxMemoFindDialog(QWidget* Parent, bool WithReplace);

  std::function<bool(const QString& Find, TLmxSearchOptions Options)> OnFind;
  std::function<int(const QString& Find, const QString& With, TLmxSearchOptions Options, bool All)> OnReplace;

  QLineEdit FindText;
  QLineEdit ReplaceText;
  QCheckBox MatchCase{u"Groß-/Kleinschreibung"_qs};
  QCheckBox WholeWord{u"Nur ganzes Wort"_qs};
  QPushButton FindButton{u"Weitersuchen"_qs};
  QPushButton ReplaceButton{u"Ersetzen"_qs};
  QPushButton ReplaceAllButton{u"Alle ersetzen"_qs};
  QPushButton CancelButton{u"Abbrechen"_qs};
  // What the last search found nothing for: shown below the fields.
  QLabel Status;

private:
  TLmxSearchOptions Options() const { return {MatchCase.isChecked(), WholeWord.isChecked()}; }
};

} // namespace controls
