/*
 * Builds the find or replace dialog from widgets that are members of the dialog, and turns button
 * clicks into calls of OnFind and OnReplace. The search itself belongs to whoever sets these
 * handlers; their result only decides whether the not-found text appears.
 */
#include "controls/lookup/LmxMemoDialogs.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace controls {

TLmxMemoFindDialog::TLmxMemoFindDialog(QWidget* Parent, bool WithReplace) : QDialog(Parent) {
  setWindowTitle(WithReplace ? u"Ersetzen"_qs : u"Suchen"_qs);
  auto* fields = new QFormLayout;
  fields->addRow(u"Suchen nach:"_qs, &FindText);
  if (WithReplace) fields->addRow(u"Ersetzen durch:"_qs, &ReplaceText);
  auto* options = new QVBoxLayout;
  options->addWidget(&MatchCase);
  options->addWidget(&WholeWord);
  options->addWidget(&Status);
  auto* buttons = new QVBoxLayout;
  buttons->addWidget(&FindButton);
  if (WithReplace) {
    buttons->addWidget(&ReplaceButton);
    buttons->addWidget(&ReplaceAllButton);
  }
  buttons->addWidget(&CancelButton);
  buttons->addStretch();
  auto* left = new QVBoxLayout;
  left->addLayout(fields);
  left->addLayout(options);
  auto* layout = new QHBoxLayout(this);
  layout->addLayout(left);
  layout->addLayout(buttons);
  // Without WithReplace these widgets were put into no layout and have no parent, so they are kept
  // hidden. The calls follow the layout setup because showing a parentless widget would open it as
  // a window.
  ReplaceButton.setVisible(WithReplace);
  ReplaceAllButton.setVisible(WithReplace);
  ReplaceText.setVisible(WithReplace);
  FindButton.setDefault(true);
  const auto notFound = [this](bool Found) {
    Status.setText(Found ? QString() : u"\"%1\" wurde nicht gefunden."_qs.arg(FindText.text()));
  };
  // The handler is looked up at click time, so it may be set after construction; without one the
  // click does nothing. notFound is captured by copy because it is local to the constructor.
  connect(&FindButton, &QPushButton::clicked, this, [this, notFound] {
    if (OnFind) notFound(OnFind(FindText.text(), Options()));
  });
  connect(&ReplaceButton, &QPushButton::clicked, this, [this, notFound] {
    if (OnReplace) notFound(OnReplace(FindText.text(), ReplaceText.text(), Options(), false) > 0);
  });
  connect(&ReplaceAllButton, &QPushButton::clicked, this, [this, notFound] {
    if (OnReplace) notFound(OnReplace(FindText.text(), ReplaceText.text(), Options(), true) > 0);
  });
  connect(&CancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

} // namespace controls
