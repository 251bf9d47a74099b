/*
 * Builds the dialogs' controls in their constructors and reads the answers straight from those
 * controls, so a caller fills the fields, runs the dialog and queries it while it still exists.
 * Find and replace differ: they work on the caller's memo while they are open, and a single search
 * step goes through LmxSearchMemo from the memo's cursor. The replace dialog adds its controls to
 * the layout that the find dialog has built and so depends on that layout's type and order.
 */
#include "designers/sourceeditor/LmxSourceEditorDialogs.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFontComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTextBlock>
#include <QVBoxLayout>

#include "platform/Exception.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/UiText.h"
#include "runtime/host/NvxEasyModule.h"

using platform::ui::DialogService;
using platform::ui::TMessageKind;

namespace designers {

namespace {

// The box is a child of Dialog and is deleted with it; the caller has only to put it into a
// layout. The two roles end the dialog with Accepted or Rejected.
QDialogButtonBox* OkCancelButtons(QDialog& Dialog) {
  auto* buttons = new QDialogButtonBox(&Dialog);
  QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
  ok->setObjectName(QStringLiteral("OkButton"));
  // Lets Enter in an input field confirm the dialog.
  ok->setDefault(true);
  buttons->addButton(QStringLiteral("Abbrechen"), QDialogButtonBox::RejectRole)
      ->setObjectName(QStringLiteral("CancelButton"));
  QObject::connect(buttons, &QDialogButtonBox::accepted, &Dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &Dialog, &QDialog::reject);
  return buttons;
}

// The spin box itself keeps the range: a value outside it moves to the nearest bound, so with 4 to
// 72 a SetFontSize(100) reads back as 72.
QSpinBox* NumberEdit(QWidget& Parent, const char* Name, int Minimum, int Maximum) {
  auto* edit = new QSpinBox(&Parent);
  edit->setObjectName(QString::fromLatin1(Name));
  edit->setRange(Minimum, Maximum);
  return edit;
}

QCheckBox* OptionCheck(QWidget& Parent, const char* Name, const QString& Caption) {
  auto* check = new QCheckBox(Caption, &Parent);
  check->setObjectName(QString::fromLatin1(Name));
  return check;
}

} // namespace

// ---------------------------------------------------------------------------
// options

TLmxSourceEditorOptionsDialog::TLmxSourceEditorOptionsDialog(QWidget* Parent)
    : QDialog(Parent), FontNameBox(new QFontComboBox(this)), FontSizeEdit(NumberEdit(*this, "FontSizeEdit", 4, 72)),
      TabWidthEdit(NumberEdit(*this, "TabWidthEdit", 1, 16)) {
  setObjectName(QStringLiteral("LmxSourceEditorOptionsDialog"));
  setWindowTitle(QStringLiteral("Editor Einstellungen"));
  FontNameBox->setObjectName(QStringLiteral("FontNameBox"));
  FontNameBox->setFontFilters(QFontComboBox::MonospacedFonts);
  auto* layout = new QVBoxLayout(this);
  // The first pair spells out the element type; the following braces are converted to it. The
  // order here is the order on screen.
  for (const auto& [caption, field] : {std::pair<const char*, QWidget*>{"Schriftart", FontNameBox},
                                       {"Schriftgrad", FontSizeEdit},
                                       {"Tabulator", TabWidthEdit}}) {
    layout->addWidget(new QLabel(QString::fromUtf8(caption), this));
    layout->addWidget(field);
  }
  layout->addWidget(OkCancelButtons(*this));
}

// A font combo box is editable by default, so this is the text in its edit field, which need not
// be the name of a listed font.
QString TLmxSourceEditorOptionsDialog::FontName() const { return FontNameBox->currentText(); }
void TLmxSourceEditorOptionsDialog::SetFontName(const QString& Name) { FontNameBox->setCurrentText(Name); }
int TLmxSourceEditorOptionsDialog::FontSize() const { return FontSizeEdit->value(); }
void TLmxSourceEditorOptionsDialog::SetFontSize(int Size) { FontSizeEdit->setValue(Size); }
int TLmxSourceEditorOptionsDialog::TabWidth() const { return TabWidthEdit->value(); }
void TLmxSourceEditorOptionsDialog::SetTabWidth(int Width) { TabWidthEdit->setValue(Width); }

// ---------------------------------------------------------------------------
// go to line

TLmxGotoLineNoDialog::TLmxGotoLineNoDialog(QWidget* Parent)
    : QDialog(Parent), LineNoEdit(new QLineEdit(QStringLiteral("1"), this)) {
  setObjectName(QStringLiteral("LmxGotoLineNoDialog"));
  setWindowTitle(QStringLiteral("Gehe zu Zeile"));
  LineNoEdit->setObjectName(QStringLiteral("LineNoEdit"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(QStringLiteral("Zeilen-Nummer:"), this));
  layout->addWidget(LineNoEdit);
  layout->addWidget(OkCancelButtons(*this));
}

// Blanks around the number are dropped, so " 12 " gives 12, while "12a" or an empty field leaves
// ok false and throws. No range is applied here: zero and negative numbers are returned as they
// are.
int TLmxGotoLineNoDialog::LineNo() const {
  bool ok = false;
  const int line = LineNoEdit->text().trimmed().toInt(&ok);
  if (!ok)
    throw platform::EConvertError("'" + platform::ui::QStringToAnsi(LineNoEdit->text()) +
                                  "' ist kein gültiger Integerwert");
  return line;
}

// ---------------------------------------------------------------------------
// symbol choice

QString LmxSymbolHelp(const TNvxEasyModule& Module, const QString& Name) {
  // The comparison below is made on UTF-8 bytes, which toStdString yields, so the module's own
  // answer is recognised before the ANSI conversion could touch its umlaut.
  const QString none = QStringLiteral("Keine Hilfe verfügbar");
  const std::string help = Module.MemberHelp(platform::ui::QStringToAnsi(Name));
  // The module answers a missing help with its own text, written as UTF-8.
  if (help.empty() || help == none.toStdString()) return none;
  return platform::ui::AnsiToQString(help);
}

// The description is worked out when the current row changes, so Module has to be set before the
// first row is selected; otherwise the label stays empty until the selection moves.
TSymbolChoiceDialog::TSymbolChoiceDialog(QWidget* Parent)
    : QDialog(Parent, Qt::FramelessWindowHint), SymbolListBox(new QListWidget(this)),
      DescriptionLabel(new QLabel(this)) {
  setObjectName(QStringLiteral("SymbolChoiceDialog"));
  setWindowTitle(QStringLiteral("Symbole"));
  SymbolListBox->setObjectName(QStringLiteral("SymbolListBox"));
  DescriptionLabel->setObjectName(QStringLiteral("DescriptionLabel"));
  DescriptionLabel->setWordWrap(true);
  // A label does not paint its background by default; without this the white Window colour set
  // below would not show.
  DescriptionLabel->setAutoFillBackground(true);
  QPalette white = DescriptionLabel->palette();
  white.setColor(QPalette::Window, Qt::white);
  DescriptionLabel->setPalette(white);
  // At the initial height of 240 the list gets the other 192 pixels. Long help is cut off and does
  // not make the window grow.
  DescriptionLabel->setFixedHeight(48);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(SymbolListBox);
  layout->addWidget(DescriptionLabel);
  resize(300, 240);
  connect(SymbolListBox, &QListWidget::currentRowChanged, this, [this](int) { ShowDescription(); });
  connect(SymbolListBox, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem*) { accept(); });
}

// Empty when the list has no current row; callers test for that before they use the name.
QString TSymbolChoiceDialog::SymbolName() const {
  const QListWidgetItem* item = SymbolListBox->currentItem();
  return item != nullptr ? item->text() : QString();
}

// The dialog has no buttons, so the base class would find no default button to press on Enter and
// the key is handled here. With no current row Enter goes to the base class and the dialog stays
// open.
void TSymbolChoiceDialog::keyPressEvent(QKeyEvent* Event) {
  if ((Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter) && SymbolListBox->currentItem() != nullptr) {
    accept();
    return;
  }
  QDialog::keyPressEvent(Event); // Escape rejects
}

// Clears the label when there is no module or no current symbol, so that help of an earlier row
// does not remain.
void TSymbolChoiceDialog::ShowDescription() {
  const QString name = SymbolName();
  DescriptionLabel->setText(Module != nullptr && !name.isEmpty() ? LmxSymbolHelp(*Module, name) : QString());
}

// ---------------------------------------------------------------------------
// find and replace

QTextDocument::FindFlags TLmxSearchOptions::Flags() const {
  // No flag set means a forward search that ignores case and also finds parts of words.
  QTextDocument::FindFlags flags;
  if (MatchCase) flags |= QTextDocument::FindCaseSensitively;
  if (WholeWord) flags |= QTextDocument::FindWholeWords;
  if (Backward) flags |= QTextDocument::FindBackward;
  return flags;
}

// Empty text counts as a miss without a search. The search starts behind the current selection, or
// before it when going backward, so repeated calls move from hit to hit. It does not wrap round,
// and a miss leaves the cursor where it was.
bool LmxSearchMemo(QPlainTextEdit& Memo, const QString& Text, const TLmxSearchOptions& Options) {
  return !Text.isEmpty() && Memo.find(Text, Options.Flags());
}

// Memo is kept by reference and has to outlive the dialog. TLmxSourceReplaceDialog relies on the
// main layout being a QVBoxLayout with the search form at index 0.
TLmxSourceFindDialog::TLmxSourceFindDialog(QPlainTextEdit& Memo, QWidget* Parent)
    : QDialog(Parent), FindEdit(new QLineEdit(this)),
      MatchCaseCheck(OptionCheck(*this, "MatchCaseCheck", QStringLiteral("Groß-/Kleinschreibung"))),
      WholeWordCheck(OptionCheck(*this, "WholeWordCheck", QStringLiteral("Nur ganzes Wort"))),
      BackwardCheck(OptionCheck(*this, "BackwardCheck", QStringLiteral("Rückwärts suchen"))), memo_(Memo) {
  setObjectName(QStringLiteral("AdvMemoFindDialog"));
  setWindowTitle(QStringLiteral("Suchen"));
  FindEdit->setObjectName(QStringLiteral("FindEdit"));
  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Suchen nach:"), FindEdit);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  for (QCheckBox* check : {MatchCaseCheck, WholeWordCheck, BackwardCheck}) layout->addWidget(check);
  auto* buttons = new QHBoxLayout;
  auto* next = new QPushButton(QStringLiteral("&Weitersuchen"), this);
  next->setObjectName(QStringLiteral("FindNextButton"));
  next->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("Abbrechen"), this);
  cancel->setObjectName(QStringLiteral("CancelButton"));
  buttons->addWidget(next);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  // Runs a search and does not accept, so the dialog stays open for the next step.
  connect(next, &QPushButton::clicked, this, [this] { FindNext(); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

QString TLmxSourceFindDialog::FindText() const { return FindEdit->text(); }
void TLmxSourceFindDialog::SetFindText(const QString& Text) { FindEdit->setText(Text); }

TLmxSearchOptions TLmxSourceFindDialog::Options() const {
  // The values follow the field order of TLmxSearchOptions. All three are bool, so a swap would
  // compile unnoticed.
  return {MatchCaseCheck->isChecked(), WholeWordCheck->isChecked(), BackwardCheck->isChecked()};
}

// OnFindText is called before the search, so the owner learns the text and can read the options
// even when nothing is found.
bool TLmxSourceFindDialog::FindNext() {
  if (OnFindText) OnFindText(FindText());
  if (LmxSearchMemo(memo_, FindText(), Options())) return true;
  DialogService::Message(this, TMessageKind::Information, QStringLiteral("Der Text wurde nicht gefunden."));
  return false;
}

TLmxSourceReplaceDialog::TLmxSourceReplaceDialog(QPlainTextEdit& Memo, QWidget* Parent)
    : TLmxSourceFindDialog(Memo, Parent), ReplaceEdit(new QLineEdit(this)) {
  setObjectName(QStringLiteral("AdvMemoFindReplaceDialog"));
  setWindowTitle(QStringLiteral("Ersetzen"));
  ReplaceEdit->setObjectName(QStringLiteral("ReplaceEdit"));
  // The cast is unchecked and holds as long as the base constructor installs a QVBoxLayout.
  auto* layout = static_cast<QVBoxLayout*>(this->layout());
  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Ersetzen durch:"), ReplaceEdit);
  // Index 1 places the row directly below the search form and above the check boxes.
  layout->insertLayout(1, form);
  auto* buttons = new QHBoxLayout;
  auto* one = new QPushButton(QStringLiteral("&Ersetzen"), this);
  one->setObjectName(QStringLiteral("ReplaceButton"));
  auto* all = new QPushButton(QStringLiteral("&Alle ersetzen"), this);
  all->setObjectName(QStringLiteral("ReplaceAllButton"));
  buttons->addWidget(one);
  buttons->addWidget(all);
  layout->addLayout(buttons);
  connect(one, &QPushButton::clicked, this, [this] { ReplaceOne(); });
  connect(all, &QPushButton::clicked, this, [this] { ReplaceAll(); });
}

// Works in two steps: with nothing selected the first press just finds a hit, the second replaces
// it and selects the next. A selection that differs from the find text is left alone.
void TLmxSourceReplaceDialog::ReplaceOne() {
  QTextCursor cursor = memo_.textCursor();
  const Qt::CaseSensitivity sensitivity = Options().MatchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
  if (cursor.hasSelection() && QString::compare(cursor.selectedText(), FindText(), sensitivity) == 0) {
    cursor.insertText(ReplaceEdit->text());
    // textCursor() returned a copy, so the new position has to be handed back. It lies behind the
    // inserted text, and a forward search therefore does not find the replacement itself.
    memo_.setTextCursor(cursor);
  }
  FindNext();
}

int TLmxSourceReplaceDialog::ReplaceAll() {
  if (FindText().isEmpty()) return 0;
  TLmxSearchOptions options = Options();
  // The loop starts at position 0 and runs to the end; a backward search from there would find
  // nothing.
  options.Backward = false;
  QTextDocument& document = *memo_.document();
  QTextCursor edit(&document);
  // The edit block belongs to the document, so the insertions made through the hit cursors fall
  // into it although this cursor edits nothing.
  edit.beginEditBlock();
  int count = 0;
  // After the insertion hit has no selection and stands behind the new text, where the next search
  // resumes. That ends the loop even when the replacement contains the find text: "a b a" with "a"
  // replaced by "aa" becomes "aa b aa" with a count of 2.
  for (QTextCursor hit = document.find(FindText(), 0, options.Flags()); !hit.isNull();
       hit = document.find(FindText(), hit, options.Flags())) {
    hit.insertText(ReplaceEdit->text());
    ++count;
  }
  edit.endEditBlock();
  if (count == 0)
    DialogService::Message(this, TMessageKind::Information, QStringLiteral("Der Text wurde nicht gefunden."));
  return count;
}

} // namespace designers
