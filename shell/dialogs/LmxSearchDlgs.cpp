/*
 * Lets the user find records by a condition built from lines or typed directly, find them by
 * keywords, or collect field assignments for a search and replace. The condition dialog turns its
 * lines into text and compiles that text against the database's open cursors, both to decide
 * whether a value needs quotes and to refuse a faulty condition on OK. The replace dialog borrows
 * a condition dialog and an expression builder as assistants and takes over their text only when
 * they are accepted. Its list of assignments leaves as one semicolon-separated string, which
 * SplitReplacementList takes apart again.
 */
#include "shell/dialogs/LmxSearchDlgs.h"

#include <functional>
#include <vector>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "api/dataset/NvxDataSet.h"
#include "api/dataset/NvxDatabase.h"
#include "api/frame/NvxEng.h"
#include "api/session/NvxEngSession.h"
#include "api/statement/NvxEngStatement.h"
#include "platform/dataset/FieldDef.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/UiText.h"
#include "shell/dialogs/LmxExpressionDlg.h"

namespace shell::dialogs {

namespace {

// Bytes offered to the compiler for its code. The code itself is thrown away; only the sign of the
// compile result is used.
constexpr int32_t kSearchCodeCapacity = 1024;
// Longest error text asked for. The buffers are one element longer and zero-filled, so a text of
// full length still ends in a zero.
constexpr int32_t kSearchTextMaximum = 1024;

// True for an entry that could not stand bare in the list: one with a semicolon, a quote, or any
// character up to and including the space, so tabs and line breaks count too. An empty entry needs
// no quotes.
bool SearchNeedsQuotes(const QString& Entry) {
  for (const QChar c : Entry)
    if (c.unicode() <= u' ' || c == u'"' || c == u';')
      return true;
  return false;
}

// Inner quotes are doubled before the outer pair is added; the other way round, the outer pair
// would be doubled as well. For example a"b becomes "a""b".
QString SearchQuoted(QString Entry) {
  Entry.replace(QStringLiteral("\""), QStringLiteral("\"\""));
  return u'"' + Entry + u'"';
}

void SearchSetAllEnabled(QWidget* Widget, bool Enabled) {
  if (Widget != nullptr)
    Widget->setEnabled(Enabled);
}

// A label that acts on a click.
class TLmxClickLabel : public QLabel {
public:
  using QLabel::QLabel;
  // May stay empty; a click then does nothing.
  std::function<void()> OnClick;

protected:
  // Acts on the press, not the release, and for whichever mouse button. The base handler is not
  // called.
  void mousePressEvent(QMouseEvent*) override {
    if (OnClick)
      OnClick();
  }
};

} // namespace

// Joins with semicolons and quotes only the entries that need it. The entries A and B;C give
// A;"B;C". SplitReplacementList returns the same entries, except that empty ones are dropped
// there.
QString JoinReplacementList(const QStringList& Entries) {
  QStringList parts;
  for (const QString& entry : Entries)
    parts.append(SearchNeedsQuotes(entry) ? SearchQuoted(entry) : entry);
  return parts.join(u';');
}

QStringList SplitReplacementList(const QString& Text) {
  // A quote opens a quoted part only at the start of an entry; inside it a
  // doubled quote is one quote.
  QStringList entries;
  // The entry read so far, with quoting already undone.
  QString current;
  // True between an opening quote and its closing one; semicolons are then plain text. If the
  // closing quote never comes, the rest of the text belongs to this entry.
  bool quoted = false;
  // True until the entry has its first character or opening quote. A quote met later is kept as an
  // ordinary character, so a"b stays a"b.
  bool atStart = true;
  for (qsizetype index = 0; index < Text.size(); ++index) {
    const QChar c = Text[index];
    if (quoted) {
      // The look-ahead must come before the test for a closing quote. In "x""y" the second quote
      // is followed by another, so one quote is added and both are passed over, giving x"y. The
      // bounds check keeps a quote at the very end from looking past the text.
      if (c == u'"' && index + 1 < Text.size() && Text[index + 1] == u'"') {
        current += u'"';
        ++index;
      } else if (c == u'"') {
        quoted = false;
      } else {
        current += c;
      }
    } else if (c == u'"' && atStart) {
      quoted = true;
      atStart = false;
    } else if (c == u';') {
      // Empty entries are left out, so A;;B gives two entries, and so does A;B; with its trailing
      // semicolon.
      if (!current.isEmpty())
        entries.append(current);
      current.clear();
      atStart = true;
    } else {
      current += c;
      atStart = false;
    }
  }
  // The last entry has no semicolon after it and is added here.
  if (!current.isEmpty())
    entries.append(current);
  return entries;
}

// ---- search by condition

TLmxByConditionDialog::TLmxByConditionDialog(QWidget* Parent) : QDialog(Parent) {
  setWindowTitle(QStringLiteral("Suchen mit Bedingung"));
  auto* layout = new QVBoxLayout(this);
  PageControl = new QTabWidget(this);
  PageControl->addTab(BuildLinesPage(), QStringLiteral("Bedingung"));
  PageControl->addTab(BuildDirectPage(), QStringLiteral("Direkt"));
  layout->addWidget(PageControl);
  layout->addWidget(BuildActionGroup());
  SwitchCheckBox = new QCheckBox(
      QStringLiteral("Falls passende Datensätze gefunden wurden, Anzeige auf diese beschränken"), this);
  SwitchCheckBox->setChecked(true);
  layout->addWidget(SwitchCheckBox);

  auto* buttons = new QHBoxLayout;
  OkButton = new QPushButton(QStringLiteral("Ok"), this);
  OkButton->setDefault(true);
  CancelButton = new QPushButton(QStringLiteral("Abbrechen"), this);
  buttons->addStretch();
  buttons->addWidget(OkButton);
  buttons->addWidget(CancelButton);
  layout->addLayout(buttons);
  connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
  // Connected last, so the change of page raised by adding the first tab does not reach
  // PageChanged while the dialog is still being built.
  connect(PageControl, &QTabWidget::currentChanged, this, [this](int Index) { PageChanged(Index); });
}

QWidget* TLmxByConditionDialog::BuildLinesPage() {
  auto* page = new QWidget(this);
  auto* grid = new QGridLayout(page);
  const QStringList heads{QStringLiteral("Verknüpfung"), QStringLiteral("Feld"), QStringLiteral("Vergleich"),
                          QStringLiteral("Wert")};
  for (int column = 0; column < heads.size(); ++column)
    grid->addWidget(new QLabel(heads[column], page), 0, column);
  for (int line = 0; line < kLines; ++line) {
    const QString number = QString::number(line + 1);
    // The first line has nothing before it to be joined to, so the junctions are stored one place
    // lower than their line. The second line uses junction index 0, named
    // JunctionOperator1ComboBox, beside Field2ComboBox.
    if (line > 0) {
      auto* junction = new QComboBox(page);
      junction->setObjectName(QStringLiteral("JunctionOperator%1ComboBox").arg(line));
      JunctionOperatorComboBoxes[static_cast<size_t>(line - 1)] = junction;
      grid->addWidget(junction, line + 1, 0);
    }
    auto* field = new QComboBox(page);
    field->setObjectName(QStringLiteral("Field") + number + QStringLiteral("ComboBox"));
    if (line < 2)
      field->setMaxVisibleItems(20);
    auto* compare = new QComboBox(page);
    compare->setObjectName(QStringLiteral("CompareOperator") + number + QStringLiteral("ComboBox"));
    auto* value = new QComboBox(page);
    value->setObjectName(QStringLiteral("Value") + number + QStringLiteral("ComboBox"));
    value->setEditable(true);
    // Pressing Enter must not add the text to the list; RememberValues does that when the dialog
    // is confirmed.
    value->setInsertPolicy(QComboBox::NoInsert);
    auto* clear = new QToolButton(page);
    clear->setObjectName(QStringLiteral("ClearLine") + number + QStringLiteral("Button"));
    clear->setText(QStringLiteral("×"));
    clear->setToolTip(QStringLiteral("Zeile leeren"));
    connect(clear, &QToolButton::clicked, this, [this, line] { ClearLine(line); });
    FieldComboBoxes[static_cast<size_t>(line)] = field;
    CompareOperatorComboBoxes[static_cast<size_t>(line)] = compare;
    ValueComboBoxes[static_cast<size_t>(line)] = value;
    ClearLineButtons[static_cast<size_t>(line)] = clear;
    grid->addWidget(field, line + 1, 1);
    grid->addWidget(compare, line + 1, 2);
    grid->addWidget(value, line + 1, 3);
    grid->addWidget(clear, line + 1, 4);
  }
  auto* sortLabel = new TLmxClickLabel(QStringLiteral("Liste sortieren"), page);
  sortLabel->setObjectName(QStringLiteral("SortFieldsLabel"));
  sortLabel->setToolTip(QStringLiteral("Alphabetische Sortierung der Feldlisten ein- und ausschalten"));
  sortLabel->setStyleSheet(QStringLiteral("color: #0000ff"));
  // Blue marks the label as offering the sorting; ToggleSortedFields turns it grey while the lists
  // are sorted.
  sortLabel->OnClick = [this] { ToggleSortedFields(); };
  SortFieldsLabel = sortLabel;
  grid->addWidget(SortFieldsLabel, kLines + 1, 1);
  return page;
}

QWidget* TLmxByConditionDialog::BuildDirectPage() {
  auto* page = new QWidget(this);
  auto* layout = new QVBoxLayout(page);
  UseSearchConditionCheckBox = new QCheckBox(QStringLiteral("Suchbedingung direkt eingeben"), page);
  SearchConditionMemo = new QPlainTextEdit(page);
  SearchConditionMemo->setObjectName(QStringLiteral("SearchConditionMemo"));
  // Needed for eventFilter to see the keys typed into the memo. The check box it ticks has been
  // created by then.
  SearchConditionMemo->installEventFilter(this);
  layout->addWidget(UseSearchConditionCheckBox);
  layout->addWidget(SearchConditionMemo);
  return page;
}

// The button ids are the positions in the item list, 0 to 3, and are the numbers that Action and
// SetAction use. Reordering the items therefore changes what a number means to the callers.
QGroupBox* TLmxByConditionDialog::BuildActionGroup() {
  ActionRadioGroup = new QGroupBox(QStringLiteral("Aktion"), this);
  auto* layout = new QVBoxLayout(ActionRadioGroup);
  actions_ = new QButtonGroup(ActionRadioGroup);
  const QStringList items{QStringLiteral("Ersten passenden Datensatz selektieren"),
                          QStringLiteral("Gefundene Datensätze markieren"),
                          QStringLiteral("Gefundene Datensätze zu den Markierungen hinzufügen"),
                          QStringLiteral("Gefundene Datensätze von den Markierungen wegnehmen")};
  for (int index = 0; index < items.size(); ++index) {
    auto* button = new QRadioButton(items[index], ActionRadioGroup);
    actions_->addButton(button, index);
    layout->addWidget(button);
  }
  SetAction(1);
  return ActionRadioGroup;
}

// Keeps the pointer: later compiles and field type checks go through it, so the table must stay
// alive while it is set. Null is allowed and empties the field lists.
void TLmxByConditionDialog::SetTable(nvx::dataset::TNvxDataSet* Table) {
  table_ = Table;
  FillFieldLists();
}

// Refills the field list of each line, in the table's own order or alphabetically without regard
// to case. The choices made so far are lost, also when only the sorting is switched.
void TLmxByConditionDialog::FillFieldLists() {
  QStringList names;
  if (table_ != nullptr) {
    const auto& defs = table_->FieldDefs();
    for (int32_t index = 0; index < defs.Count(); ++index)
      names.append(platform::ui::AnsiToQString(defs.Items(index).Name()));
  }
  if (sorted_)
    names.sort(Qt::CaseInsensitive);
  for (QComboBox* field : FieldComboBoxes) {
    field->clear();
    field->addItems(names);
    // Adding items to an empty combo box selects the first one. Without this reset a line would
    // seem to have a field chosen although the user picked none.
    field->setCurrentIndex(-1);
  }
}

void TLmxByConditionDialog::ToggleSortedFields() {
  sorted_ = !sorted_;
  FillFieldLists();
  SortFieldsLabel->setStyleSheet(sorted_ ? QStringLiteral("color: #c0c0c0") : QStringLiteral("color: #0000ff"));
}

void TLmxByConditionDialog::ClearLine(int Line) {
  const auto line = static_cast<size_t>(Line);
  CompareOperatorComboBoxes[line]->setCurrentIndex(-1);
  FieldComboBoxes[line]->setCurrentIndex(-1);
  // Clears only the text; the values remembered in the drop-down list stay available.
  ValueComboBoxes[line]->setEditText(QString());
  if (Line > 0)
    JunctionOperatorComboBoxes[line - 1]->setCurrentIndex(-1);
}

// Returns the memo unchanged when direct input is ticked, otherwise the text made from the lines.
// Each complete line adds its junction, the field with a leading $, the comparison and the value.
// With NAME, = and 5 on the first line and "and", AGE, > and 30 on the second, the result is
// "$NAME = 5 and $AGE > 30 ", with a trailing space that accept trims.
QString TLmxByConditionDialog::GetCondition() const {
  if (UseSearchConditionCheckBox->isChecked())
    return SearchConditionMemo->toPlainText();
  QString condition;
  for (size_t line = 0; line < kLines; ++line) {
    const QString field = FieldComboBoxes[line]->currentText();
    const QString compare = CompareOperatorComboBoxes[line]->currentText();
    const QString value = ValueComboBoxes[line]->currentText();
    // A line counts only when field, comparison and value are all given; its junction is then
    // skipped along with it.
    if (field.isEmpty() || compare.isEmpty() || value.isEmpty())
      continue;
    if (line > 0) {
      const QString junction = JunctionOperatorComboBoxes[line - 1]->currentText();
      if (!junction.isEmpty())
        condition += junction + u' ';
    }
    condition += u'$' + field + u' ' + compare + u' ' + ConditionValue(field, compare, value) + u' ';
  }
  return condition;
}

// Lets the user type a text without quotes. For a text field the comparison is compiled with the
// value as typed, and that form wins if it compiles, so field references and ready quoted texts
// stay as they are. Otherwise a quoted form is tried. If that fails too, the typed value is
// returned, so that the error message shows what the user entered.
QString TLmxByConditionDialog::ConditionValue(const QString& Field, const QString& Compare,
                                              const QString& Value) const {
  if (!IsTextField(Field))
    return Value;
  const QString comparison = u'$' + Field + u' ' + Compare + u' ';
  if (CompileCondition(comparison + Value) >= 0)
    return Value;
  // Double quotes are the normal choice; single quotes are taken when the value holds double ones
  // but no single ones, which avoids doubling. So a"b becomes 'a"b', while a value with both
  // kinds, a"b'c, becomes "a""b'c".
  const QChar quote = Value.contains(u'"') && !Value.contains(u'\'') ? u'\'' : u'"';
  QString quoted = Value;
  quoted.replace(quote, QString(2, quote));
  quoted = quote + quoted + quote;
  return CompileCondition(comparison + quoted) >= 0 ? quoted : Value;
}

// Finds the field by the same converted name that FillFieldLists put into the combo boxes, so the
// comparison is exact. Without a table, or for an unknown name, the answer is false and
// ConditionValue leaves the value alone.
bool TLmxByConditionDialog::IsTextField(const QString& Field) const {
  if (table_ == nullptr)
    return false;
  using platform::dataset::TFieldType;
  const auto& defs = table_->FieldDefs();
  for (int32_t index = 0; index < defs.Count(); ++index) {
    const auto& def = defs.Items(index);
    if (platform::ui::AnsiToQString(def.Name()) != Field)
      continue;
    switch (def.DataType()) {
    case TFieldType::ftString:
    case TFieldType::ftWideString:
    case TFieldType::ftMemo:
    case TFieldType::ftFmtMemo:
    case TFieldType::ftWideMemo:
      return true;
    default:
      return false;
    }
  }
  return false;
}

int TLmxByConditionDialog::Action() const { return actions_->checkedId(); }

// An id that belongs to no button leaves the current choice as it is.
void TLmxByConditionDialog::SetAction(int Action) {
  if (QAbstractButton* button = actions_->button(Action))
    button->setChecked(true);
}

// Runs at each showing, so a dialog object that is opened again starts with the focus in the input
// of its current page.
void TLmxByConditionDialog::showEvent(QShowEvent* Event) {
  QDialog::showEvent(Event);
  if (PageControl->currentIndex() == 0)
    FieldComboBoxes[0]->setFocus();
  else if (SearchConditionMemo->isEnabled())
    SearchConditionMemo->setFocus();
}

// Any key pressed in the memo switches to direct input, so GetCondition then returns the memo and
// PageChanged no longer overwrites it. The event is passed on, so the key still reaches the memo.
bool TLmxByConditionDialog::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == SearchConditionMemo && Event->type() == QEvent::KeyPress)
    UseSearchConditionCheckBox->setChecked(true);
  return QDialog::eventFilter(Watched, Event);
}

void TLmxByConditionDialog::PageChanged(int Index) {
  // On leaving the lines page the memo receives the condition built so far as a starting point.
  // With direct input ticked it is left alone, since it then holds the user's own text. Nothing is
  // carried back from the memo to the lines.
  if (page_ == 0 && Index != 0 && !UseSearchConditionCheckBox->isChecked())
    SearchConditionMemo->setPlainText(GetCondition());
  // The signal reports only the new page, so the old one has to be remembered for the next change.
  page_ = Index;
}

// Puts each typed value at the top of its own line's list and selects it there, which leaves the
// visible text unchanged. GetCondition therefore reads the same values afterwards.
void TLmxByConditionDialog::RememberValues() {
  for (QComboBox* value : ValueComboBoxes) {
    const QString text = value->currentText();
    if (text.isEmpty())
      continue;
    value->insertItem(0, text);
    value->setCurrentIndex(0);
  }
}

void TLmxByConditionDialog::accept() {
  RememberValues();
  // An empty condition is accepted without a check. A faulty one shows its message and returns
  // before the base class closes the dialog.
  const QString condition = GetCondition().trimmed();
  if (!condition.isEmpty()) {
    const QString message = CheckCondition(condition);
    if (!message.isEmpty()) {
      platform::ui::DialogService::Message(this, platform::ui::TMessageKind::Error, message);
      return;
    }
  }
  QDialog::accept();
}

// Compiles the condition only to learn whether it is valid: a negative result is an error code,
// anything else counts as success. Without a table the result is 0, so nothing is refused then.
int16_t TLmxByConditionDialog::CompileCondition(const QString& Condition) const {
  if (table_ == nullptr)
    return 0;
  nvx::dataset::TNvxDatabase& database = table_->GetDatabase();
  // The condition is compiled against the open tables of the whole database, not just the dialog's
  // own. Data sets of another class, or without a positive cursor handle, are left out.
  std::vector<int16_t> cursors;
  for (int32_t index = 0; index < database.DataSetCount(); ++index)
    if (const auto* set = dynamic_cast<const nvx::dataset::TNvxDataSet*>(database.DataSets(index));
        set != nullptr && set->CursorHandle() > 0)
      cursors.push_back(set->CursorHandle());
  std::vector<uint8_t> code(kSearchCodeCapacity);
  return NvxCompileCondition(database.SessionHandle(), cursors.data(), static_cast<int32_t>(cursors.size()), 0,
                             code.data(), Condition.toStdU16String().c_str(), kSearchCodeCapacity);
}

// Returns an empty string for a valid condition, otherwise the complete message for the user.
QString TLmxByConditionDialog::CheckCondition(const QString& Condition) const {
  const int16_t result = CompileCondition(Condition);
  if (result >= 0)
    return {};
  // table_ is set here, because CompileCondition gives 0 without a table and the method has
  // returned by then. The session's error details are fetched directly after the failed compile,
  // before another compile can run in that session.
  const int16_t session = table_->GetDatabase().SessionHandle();
  std::vector<char16_t> source(kSearchTextMaximum + 1);
  (void)NvxGetErrorSource(session, source.data(), kSearchTextMaximum);
  std::vector<char> codeText(kSearchTextMaximum + 1);
  (void)NvxGetErrorText(result, codeText.data(), kSearchTextMaximum);
  std::vector<char> lastText(kSearchTextMaximum + 1);
  int16_t lastNumber = 0;
  (void)NvxGetLastError(session, &lastNumber, lastText.data(), kSearchTextMaximum);
  // The condition source is UTF-16, while the two error texts are 8-bit and need converting. The
  // first describes the result code, the second comes from the session's last error.
  return QStringLiteral("Die Bedingung\r\n") + QString::fromStdU16String(source.data()) +
         QStringLiteral("\r\nist fehlerhaft. \r\n") + platform::ui::AnsiToQString(codeText.data()) +
         QStringLiteral(": ") + platform::ui::AnsiToQString(lastText.data()) + u'.';
}

// ---- keyword search

TLmxFulltextSearchDialog::TLmxFulltextSearchDialog(QWidget* Parent) : QDialog(Parent) {
  setWindowTitle(QStringLiteral("Suche mit Schlüsselwörtern"));
  setSizeGripEnabled(true);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(QStringLiteral("Zu verwendende Stichworttabelle"), this));
  KeywordTablesComboBox = new QComboBox(this);
  layout->addWidget(KeywordTablesComboBox);

  auto* words = new QGroupBox(QStringLiteral("Suchbegriffe"), this);
  auto* wordsLayout = new QVBoxLayout(words);
  wordsLayout->addWidget(new QLabel(QStringLiteral("Die folgenden Stichwörter sollen alle vorkommen"), words));
  for (int index = 0; index < kKeywords; ++index) {
    if (index > 0)
      wordsLayout->addWidget(new QLabel(QStringLiteral("und"), words));
    auto* edit = new QLineEdit(words);
    edit->setObjectName(QStringLiteral("KeyWord%1Edit").arg(index + 1));
    KeyWordEdits[static_cast<size_t>(index)] = edit;
    wordsLayout->addWidget(edit);
  }
  layout->addWidget(words);

  auto* direct = new QGroupBox(this);
  auto* directLayout = new QVBoxLayout(direct);
  DirectInputCheckBox = new QCheckBox(QStringLiteral("Suchbedingung direkt eingeben"), direct);
  ConditionMemo = new QPlainTextEdit(direct);
  // Matches the unticked check box; from here on its toggled signal keeps the two in step.
  ConditionMemo->setEnabled(false);
  Label2 = new QLabel(QStringLiteral("Bedeutung der Operatoren\r\n, = AND | + = OR | - = NOT"), direct);
  directLayout->addWidget(DirectInputCheckBox);
  directLayout->addWidget(ConditionMemo);
  directLayout->addWidget(Label2);
  layout->addWidget(direct);
  connect(DirectInputCheckBox, &QCheckBox::toggled, ConditionMemo, &QWidget::setEnabled);

  auto* buttons = new QHBoxLayout;
  OKBtn = new QPushButton(QStringLiteral("OK"), this);
  OKBtn->setDefault(true);
  CancelBtn = new QPushButton(QStringLiteral("Abbrechen"), this);
  buttons->addStretch();
  buttons->addWidget(OKBtn);
  buttons->addWidget(CancelBtn);
  layout->addLayout(buttons);
  connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

QString TLmxFulltextSearchDialog::GetKeywordTable() const { return KeywordTablesComboBox->currentText(); }

// Returns the directly typed condition unchanged, or joins the filled keyword fields with a comma,
// the operator the dialog explains as AND. The words red, nothing and blue give "red , blue".
QString TLmxFulltextSearchDialog::GetKeywords() const {
  if (DirectInputCheckBox->isChecked())
    return ConditionMemo->toPlainText();
  QString keywords = KeyWordEdits[0]->text();
  for (size_t index = 1; index < kKeywords; ++index) {
    const QString word = KeyWordEdits[index]->text();
    if (word.isEmpty())
      continue;
    // If the first field is empty, the first word found must not get a separator in front of it.
    if (!keywords.isEmpty())
      keywords += QStringLiteral(" , ");
    keywords += word;
  }
  return keywords;
}

void TLmxFulltextSearchDialog::showEvent(QShowEvent* Event) {
  QDialog::showEvent(Event);
  KeyWordEdits[0]->setFocus();
}

// ---- search and replace

TLmxSearchReplaceDialog::TLmxSearchReplaceDialog(QWidget* Parent) : QDialog(Parent) {
  setWindowTitle(QStringLiteral("Suchen und Ersetzen"));
  auto* layout = new QGridLayout(this);
  layout->addWidget(new QLabel(QStringLiteral("In Datensätzen, auf die folgende Bedingung zutrifft"), this), 0, 0, 1, 2);
  MemoCondition = new QPlainTextEdit(this);
  ButtonConditionAssistent = new QPushButton(QStringLiteral("…"), this);
  ButtonConditionAssistent->setToolTip(QStringLiteral("Assistent"));
  layout->addWidget(MemoCondition, 1, 0);
  layout->addWidget(ButtonConditionAssistent, 1, 1);

  layout->addWidget(new QLabel(QStringLiteral("Inhalt von Feld"), this), 2, 0);
  ComboBoxFieldNames = new QComboBox(this);
  layout->addWidget(ComboBoxFieldNames, 3, 0);
  layout->addWidget(new QLabel(QStringLiteral("ersetzen durch"), this), 4, 0);
  EditExpression = new QLineEdit(this);
  ButtonExpressionAssistent = new QPushButton(QStringLiteral("…"), this);
  ButtonExpressionAssistent->setToolTip(QStringLiteral("Assistent"));
  layout->addWidget(EditExpression, 5, 0);
  layout->addWidget(ButtonExpressionAssistent, 5, 1);

  auto* listButtons = new QHBoxLayout;
  ButtonAddExpression = new QPushButton(QStringLiteral("↓"), this);
  ButtonAddExpression->setToolTip(QStringLiteral("Ersetzung hinzufügen"));
  ButtonRemoveExpression = new QPushButton(QStringLiteral("↑"), this);
  ButtonRemoveExpression->setToolTip(QStringLiteral("Ersetzung entfernen"));
  listButtons->addWidget(ButtonAddExpression);
  listButtons->addWidget(ButtonRemoveExpression);
  listButtons->addStretch();
  layout->addLayout(listButtons, 6, 0, 1, 2);
  layout->addWidget(new QLabel(QStringLiteral("Liste der Ersetzungen"), this), 7, 0);
  ListBoxExpressionList = new QListWidget(this);
  layout->addWidget(ListBoxExpressionList, 8, 0, 1, 2);

  auto* buttons = new QHBoxLayout;
  ButtonOk = new QPushButton(QStringLiteral("&OK"), this);
  ButtonOk->setDefault(true);
  ButtonCancel = new QPushButton(QStringLiteral("&Abbrechen"), this);
  buttons->addStretch();
  buttons->addWidget(ButtonOk);
  buttons->addWidget(ButtonCancel);
  layout->addLayout(buttons, 9, 0, 1, 2);

  connect(ButtonOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(ButtonAddExpression, &QPushButton::clicked, this, [this] { AddExpression(); });
  connect(ButtonRemoveExpression, &QPushButton::clicked, this, [this] { RemoveExpression(); });
  connect(ButtonConditionAssistent, &QPushButton::clicked, this, [this] { RunConditionAssistant(); });
  connect(ButtonExpressionAssistent, &QPushButton::clicked, this, [this] { RunExpressionAssistant(); });
}

// Adds the assignment as "field := expression" and selects it. Nothing happens when a part is
// missing or the very same entry is already listed; a second, different expression for the same
// field is accepted.
void TLmxSearchReplaceDialog::AddExpression() {
  const QString field = ComboBoxFieldNames->currentText();
  const QString expression = EditExpression->text();
  if (ComboBoxFieldNames->currentIndex() < 0 || field.isEmpty() || expression.isEmpty())
    return;
  const QString entry = field + QStringLiteral(" := ") + expression;
  if (!ListBoxExpressionList->findItems(entry, Qt::MatchExactly).isEmpty())
    return;
  ListBoxExpressionList->addItem(entry);
  ListBoxExpressionList->setCurrentRow(ListBoxExpressionList->count() - 1);
}

void TLmxSearchReplaceDialog::RemoveExpression() {
  const int count = ListBoxExpressionList->count();
  if (count == 0)
    return;
  const int selected = ListBoxExpressionList->currentRow();
  if (selected < 0)
    return;
  // takeItem hands the item over to the caller, so it has to be deleted here.
  delete ListBoxExpressionList->takeItem(selected);
  const int left = ListBoxExpressionList->count();
  if (left == 0)
    ListBoxExpressionList->setCurrentRow(-1);
  else if (left == 1)
    ListBoxExpressionList->setCurrentRow(0);
  else
    ListBoxExpressionList->setCurrentRow(selected <= 0 ? 1 : selected - 1);
}

// Does nothing without a condition dialog. That dialog checks the condition in its own accept, so
// the text taken over here has already passed the check.
void TLmxSearchReplaceDialog::RunConditionAssistant() {
  if (conditionDialog_ == nullptr)
    return;
  // Only the condition text is wanted here, so the choice of action and the display switch are
  // locked during the run. They are released after OK and cancel alike, because the dialog object
  // lives on and may be used again.
  SearchSetAllEnabled(conditionDialog_->ActionRadioGroup, false);
  SearchSetAllEnabled(conditionDialog_->SwitchCheckBox, false);
  if (platform::ui::DialogService::Exec(*conditionDialog_) == QDialog::Accepted)
    MemoCondition->setPlainText(conditionDialog_->GetCondition());
  SearchSetAllEnabled(conditionDialog_->ActionRadioGroup, true);
  SearchSetAllEnabled(conditionDialog_->SwitchCheckBox, true);
}

void TLmxSearchReplaceDialog::RunExpressionAssistant() {
  if (expressionDialog_ == nullptr)
    return;
  // The replacement is an expression of this table, whatever the builder's
  // last user checked.
  int current = 0;
  if (table_ != nullptr) {
    // The table must be selected before CurrentTable is read, because the index is the builder's
    // own and follows from that selection. Without a table it stays 0.
    expressionDialog_->SelectTable(*table_);
    current = expressionDialog_->CurrentTable;
  }
  // The builder starts from the expression already in the field, and the field is overwritten only
  // when the builder is accepted.
  expressionDialog_->SetFormula(EditExpression->text());
  if (expressionDialog_->Execute({.CurrentTable = current,
                                  .CheckModule = module_,
                                  .CheckTable = tableHandle_,
                                  .IsCondition = false}) == QDialog::Accepted)
    EditExpression->setText(expressionDialog_->GetFormula());
}

// Each entry made by AddExpression contains spaces around := and so comes out quoted. The entries
// A := 1 and B := "x" give "A := 1";"B := ""x""".
QString TLmxSearchReplaceDialog::DelimitedText() const {
  QStringList entries;
  for (int row = 0; row < ListBoxExpressionList->count(); ++row)
    entries.append(ListBoxExpressionList->item(row)->text());
  return JoinReplacementList(entries);
}

QString TLmxSearchReplaceDialog::Condition() const { return MemoCondition->toPlainText(); }

} // namespace shell::dialogs
