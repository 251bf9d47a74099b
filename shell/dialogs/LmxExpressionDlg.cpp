/*
 * Runs a modal formula editor built around one line edit: the table box, the two lists and the
 * button groups put text into it, and OK checks the formula before the dialog closes. Execute
 * stores the checking context, then showing the dialog refills the lists, so TableList has to be
 * filled before that. CurrentTable counts entries of TableList, while the combo box shows a
 * filtered selection of them, and comboTables_ translates between the two. accept checks through
 * CheckModule when one is set, otherwise against the current table's cursor, and a returned
 * message keeps the dialog open. Closing by any result passes through done, which resets the
 * context.
 */
#include "shell/dialogs/LmxExpressionDlg.h"

#include <array>

#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "api/dataset/NvxDataSet.h"
#include "api/dataset/NvxDatabase.h"
#include "api/dataset/NvxTable.h"
#include "api/frame/NvxEng.h"
#include "api/session/NvxEngSession.h"
#include "api/statement/NvxEngStatement.h"
#include "foundation/NvxCodePage.h"
#include "language/lexicon/NvxResWords.h"
#include "platform/dataset/Field.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/UiText.h"
#include "runtime/host/NvxEasyModule.h"

namespace shell::dialogs {

namespace {

// Caption is both the label on the button and the key ExprFindButton looks for. A null Text marks
// a button that wraps the selection and so has no plain text to insert.
struct TExprButton {
  const char16_t* Caption;
  const char16_t* Text;
};

// Operators carry a space on both sides, so clicking "+" behind "a" gives "a + " and the next
// operand can follow directly.
constexpr std::array kExprOperatorButtons{
    TExprButton{u"+", u" + "},           TExprButton{u"-", u" - "},       TExprButton{u"*", u" * "},
    TExprButton{u"/", u" / "},           TExprButton{u"div", u" div "},   TExprButton{u"mod", u" mod "},
    TExprButton{u"und", u" und "},       TExprButton{u"oder", u" oder "}, TExprButton{u"nicht", u" nicht "},
    TExprButton{u"enthält", u" enthält "}, TExprButton{u"ähnlich", u" ähnlich "}, TExprButton{u"wie", u" wie "},
    TExprButton{u"in", u" in "},         TExprButton{u"von bis", u" von bis "}, TExprButton{u"=", u" = "},
    TExprButton{u"<>", u" <> "},         TExprButton{u"<", u" < "},       TExprButton{u">", u" > "},
    TExprButton{u"<=", u" <= "},         TExprButton{u">=", u" >= "},
};

// These go in without padding. "/" and "<" stand in both tables with different texts (" / " there,
// "/" here), which is why a lookup needs the group as well as the caption.
constexpr std::array kExprSpecialButtons{
    TExprButton{u".", u"."},   TExprButton{u":", u":"},     TExprButton{u",", u","},
    TExprButton{u"/", u"/"},   TExprButton{u"|", u"|"},     TExprButton{u"\\", u"\\"},
    TExprButton{u"<", u"<"},   TExprButton{u"' '", u"\" \""}, TExprButton{u"( )", nullptr},
    TExprButton{u"[ ]", nullptr},
};

// The order matters to ExpressionFunctionNames, which makes one pass over the word table for each
// entry.
constexpr std::array<uint8_t, 5> kExprFunctionGroups{200, 201, 202, 206, 207};
// Longest error text asked of the engine, in characters; the buffers hold one more for the
// terminator.
constexpr int32_t kExprTextMaximum = 1024;

// Used as the group box title and as the key in ExpressionButtonText. Both have to come from these
// constants, or the buttons would find no text.
const QString kExprOperators = QStringLiteral("Operatoren");
const QString kExprSpecials = QStringLiteral("Sonderzeichen");

// Gives nothing in two cases: the caption is unknown, or it belongs to a wrapping button with a
// null Text. Callers cannot tell the two apart.
template <size_t N>
std::optional<QString> ExprFindButton(const std::array<TExprButton, N>& Buttons, const QString& Caption) {
  for (const TExprButton& button : Buttons)
    if (Caption == QString::fromUtf16(button.Caption))
      return button.Text != nullptr ? std::optional(QString::fromUtf16(button.Text)) : std::nullopt;
  return std::nullopt;
}

template <size_t N>
QStringList ExprCaptions(const std::array<TExprButton, N>& Buttons) {
  QStringList captions;
  for (const TExprButton& button : Buttons)
    captions.append(QString::fromUtf16(button.Caption));
  return captions;
}

using platform::ui::AnsiToQString;

// Gives null for a null pointer as well as for a data set that is no table, so one test in the
// caller covers both.
nvx::dataset::TNvxTable* ExprAsTable(nvx::dataset::TNvxDataSet* DataSet) {
  return dynamic_cast<nvx::dataset::TNvxTable*>(DataSet);
}

} // namespace

std::optional<QString> ExpressionButtonText(const QString& Group, const QString& Caption) {
  if (Group == kExprOperators)
    return ExprFindButton(kExprOperatorButtons, Caption);
  if (Group == kExprSpecials)
    return ExprFindButton(kExprSpecialButtons, Caption);
  return std::nullopt;
}

// Names come out group by group, and in table order within a group. Word indexes run from 1 up to
// and including kNvxResWordCount.
QStringList ExpressionFunctionNames() {
  QStringList names;
  for (uint8_t group : kExprFunctionGroups)
    for (int32_t index = 1; index <= kNvxResWordCount; ++index)
      if (ResWordAt(index).Group == group)
        names.append(AnsiToQString(std::string(ResWordAt(index).Name)));
  return names;
}

TLmxExpressionDialog::TLmxExpressionDialog(QWidget* Parent) : QDialog(Parent) {
  setWindowTitle(QStringLiteral("Formel-Assistent"));
  setSizeGripEnabled(true);
  auto* layout = new QVBoxLayout(this);

  auto* formulaRow = new QHBoxLayout;
  EditFormula = new QLineEdit(this);
  EditFormula->setObjectName(QStringLiteral("EditFormula"));
  ButtonUndoFormula = new QPushButton(QStringLiteral("↶"), this);
  ButtonUndoFormula->setObjectName(QStringLiteral("ButtonUndoFormula"));
  formulaRow->addWidget(new QLabel(QStringLiteral("Formel"), this));
  formulaRow->addWidget(EditFormula, 1);
  formulaRow->addWidget(ButtonUndoFormula);
  layout->addLayout(formulaRow);

  auto* lists = new QGridLayout;
  ComboBoxTables = new QComboBox(this);
  ListBoxFields = new QListWidget(this);
  ListBoxFunctions = new QListWidget(this);
  // The list sorts by itself, so the order in which the names are added does not show.
  ListBoxFunctions->setSortingEnabled(true);
  ButtonInsertTable = new QPushButton(QStringLiteral("↑"), this);
  ButtonInsertField = new QPushButton(QStringLiteral("↑"), this);
  ButtonInsertFunction = new QPushButton(QStringLiteral("↑"), this);
  lists->addWidget(new QLabel(QStringLiteral("Tabellen"), this), 0, 0);
  lists->addWidget(new QLabel(QStringLiteral("Felder"), this), 0, 1);
  lists->addWidget(new QLabel(QStringLiteral("Funktionen"), this), 0, 2);
  lists->addWidget(ComboBoxTables, 1, 0, Qt::AlignTop);
  lists->addWidget(ListBoxFields, 1, 1);
  lists->addWidget(ListBoxFunctions, 1, 2);
  lists->addWidget(ButtonInsertTable, 2, 0);
  lists->addWidget(ButtonInsertField, 2, 1);
  lists->addWidget(ButtonInsertFunction, 2, 2);
  layout->addLayout(lists, 1);

  layout->addWidget(BuildButtonGroup(kExprOperators, ExprCaptions(kExprOperatorButtons)));
  layout->addWidget(BuildButtonGroup(kExprSpecials, ExprCaptions(kExprSpecialButtons)));

  auto* buttons = new QHBoxLayout;
  ButtonOk = new QPushButton(QStringLiteral("OK"), this);
  // As the default button, OK also answers Enter in the formula line, which therefore runs the
  // check too.
  ButtonOk->setDefault(true);
  ButtonCancel = new QPushButton(QStringLiteral("Abbrechen"), this);
  buttons->addStretch();
  buttons->addWidget(ButtonOk);
  buttons->addWidget(ButtonCancel);
  layout->addLayout(buttons);

  // accept is virtual, so the click reaches this class's override and its formula check although
  // the base method is named here.
  connect(ButtonOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(ButtonUndoFormula, &QPushButton::clicked, EditFormula, &QLineEdit::undo);
  connect(ButtonInsertTable, &QPushButton::clicked, this, [this] { InsertTable(); });
  connect(ButtonInsertField, &QPushButton::clicked, this, [this] { InsertField(); });
  connect(ButtonInsertFunction, &QPushButton::clicked, this, [this] { InsertFunction(); });
  connect(ListBoxFields, &QListWidget::itemDoubleClicked, this, [this] { InsertField(); });
  connect(ListBoxFunctions, &QListWidget::itemDoubleClicked, this, [this] { InsertFunction(); });
  connect(ComboBoxTables, &QComboBox::currentIndexChanged, this, [this] { FillFields(); });
}

QWidget* TLmxExpressionDialog::BuildButtonGroup(const QString& Title, const QStringList& Captions) {
  auto* group = new QGroupBox(Title, this);
  auto* row = new QHBoxLayout(group);
  for (const QString& caption : Captions) {
    auto* button = new QPushButton(caption, group);
    // Gives names such as "Operatoren:div". The title keeps "/" and "<" distinct, as both groups
    // have such a button.
    button->setObjectName(Title + u':' + caption);
    row->addWidget(button);
    // Title and caption are captured by value because the click comes long after this call has
    // returned. The two wrapping captions are tested first, as ExpressionButtonText gives nothing
    // for them.
    connect(button, &QPushButton::clicked, this, [this, Title, caption] {
      if (caption == u"( )")
        WrapSelection(QStringLiteral("("), QStringLiteral(")"));
      else if (caption == u"[ ]")
        WrapSelection(QStringLiteral("["), QStringLiteral("]"));
      else if (const auto text = ExpressionButtonText(Title, caption))
        InsertText(*text);
    });
  }
  return group;
}

void TLmxExpressionDialog::SetFormula(const QString& Text) { EditFormula->setText(Text); }
QString TLmxExpressionDialog::GetFormula() const { return EditFormula->text(); }

// Compares identifications and not pointers, so a different object for the same table is found
// too. Execute overwrites CurrentTable, so a caller using both has to pass the index found here on
// in the context.
void TLmxExpressionDialog::SelectTable(const nvx::dataset::TNvxDataSet& Table) {
  CurrentTable = 0;
  const auto* wanted = dynamic_cast<const nvx::dataset::TNvxTable*>(&Table);
  if (wanted == nullptr)
    return;
  const QString ident = AnsiToQString(wanted->GetTableIdent());
  for (size_t index = 0; index < TableList.size(); ++index) {
    const auto* table = ExprAsTable(TableList[index]);
    if (table != nullptr && AnsiToQString(table->GetTableIdent()).compare(ident, Qt::CaseInsensitive) == 0) {
      CurrentTable = static_cast<int>(index);
      return;
    }
  }
}

// The line edit replaces selected text with the insertion. The focus goes back to it so that
// typing can continue after a click elsewhere.
void TLmxExpressionDialog::InsertText(const QString& Text) {
  EditFormula->insert(Text);
  EditFormula->setFocus();
}

// With "b" selected in "a+b", start is 2 and length 1: the text becomes "a+(b)" and the caret goes
// to 2 + 1 + 1 = 4, just before the closing bracket. Without a selection the length is 0 and an
// empty pair is put at the caret, which ends up between the brackets.
void TLmxExpressionDialog::WrapSelection(const QString& Open, const QString& Close) {
  const QString text = EditFormula->text();
  const int start = EditFormula->hasSelectedText() ? EditFormula->selectionStart() : EditFormula->cursorPosition();
  const int length = EditFormula->hasSelectedText() ? static_cast<int>(EditFormula->selectedText().size()) : 0;
  EditFormula->setText(text.left(start) + Open + text.mid(start, length) + Close + text.mid(start + length));
  EditFormula->setCursorPosition(start + static_cast<int>(Open.size()) + length);
}

// The context has to be in place before Exec, since showEvent reads CurrentTable and accept reads
// the rest.
int TLmxExpressionDialog::Execute(const TLmxExpressionContext& Context) {
  CurrentTable = Context.CurrentTable;
  CheckModule = Context.CheckModule;
  CheckTable = Context.CheckTable;
  IsCondition = Context.IsCondition;
  return platform::ui::DialogService::Exec(*this);
}

// The lists are rebuilt at each show, so changes to TableList between two shows appear. FillFields
// has to follow FillTables because it reads the table chosen there.
void TLmxExpressionDialog::showEvent(QShowEvent* Event) {
  QDialog::showEvent(Event);
  FillTables();
  FillFields();
  ListBoxFunctions->clear();
  ListBoxFunctions->addItems(ExpressionFunctionNames());
  EditFormula->setFocus();
  EditFormula->selectAll();
}

void TLmxExpressionDialog::FillTables() {
  // Adding the first entry makes it current and would fire FillFields before comboTables_ has its
  // matching index. With signals blocked, the caller has to refresh the fields itself.
  const QSignalBlocker blocker(ComboBoxTables);
  ComboBoxTables->clear();
  comboTables_.clear();
  for (size_t index = 0; index < TableList.size(); ++index) {
    const auto* table = ExprAsTable(TableList[index]);
    if (table == nullptr)
      continue;
    const QFileInfo file(AnsiToQString(table->TableName()));
    // Tables with the extension "rel" are not offered. If TableList[1] is one of three tables,
    // comboTables_ becomes {0, 2} and combo entry 1 stands for TableList[2].
    if (file.suffix().compare(u"rel", Qt::CaseInsensitive) == 0)
      continue;
    // Drops the folder and the last extension only: "a.b.dat" is listed as "a.b".
    ComboBoxTables->addItem(file.completeBaseName());
    comboTables_.push_back(static_cast<int>(index));
  }
  // If CurrentTable was left out of the box, no entry matches and the first one added stays
  // selected.
  for (size_t entry = 0; entry < comboTables_.size(); ++entry)
    if (comboTables_[entry] == CurrentTable)
      ComboBoxTables->setCurrentIndex(static_cast<int>(entry));
}

// An empty combo box reports -1, which gives null here.
nvx::dataset::TNvxDataSet* TLmxExpressionDialog::SelectedTable() const {
  const int entry = ComboBoxTables->currentIndex();
  if (entry < 0 || static_cast<size_t>(entry) >= comboTables_.size())
    return nullptr;
  return TableList[static_cast<size_t>(comboTables_[static_cast<size_t>(entry)])];
}

void TLmxExpressionDialog::FillFields() {
  ListBoxFields->clear();
  nvx::dataset::TNvxDataSet* table = SelectedTable();
  if (table == nullptr)
    return;
  for (int32_t index = 0; index < table->FieldCount(); ++index)
    ListBoxFields->addItem(AnsiToQString(table->Fields()[index].FieldName()));
}

// A field of the current table goes in by its bare name, a field of another table as "Table.Field"
// with the name shown in the combo box.
void TLmxExpressionDialog::InsertField() {
  const QListWidgetItem* field = ListBoxFields->currentItem();
  if (field == nullptr)
    return;
  const int entry = ComboBoxTables->currentIndex();
  // The entry has to be translated before comparing, as combo positions and TableList positions
  // differ once a table was left out.
  const bool otherTable = entry >= 0 && comboTables_[static_cast<size_t>(entry)] != CurrentTable;
  InsertText(otherTable ? ComboBoxTables->currentText() + u'.' + field->text() : field->text());
}

// Inserts the bare name; brackets for arguments are up to the user.
void TLmxExpressionDialog::InsertFunction() {
  if (const QListWidgetItem* function = ListBoxFunctions->currentItem())
    InsertText(function->text());
}

void TLmxExpressionDialog::InsertTable() {
  if (ComboBoxTables->currentIndex() >= 0)
    InsertText(ComboBoxTables->currentText());
}

// An empty formula is accepted unchecked. After a failed check the text stays as typed for
// correction; after a good one the trimmed text is stored, and that is what GetFormula returns.
void TLmxExpressionDialog::accept() {
  const QString formula = GetFormula().trimmed();
  if (!formula.isEmpty()) {
    if (const auto message = CheckFormula(formula)) {
      platform::ui::DialogService::Message(this, platform::ui::TMessageKind::Error, *message);
      return;
    }
    SetFormula(formula);
  }
  QDialog::accept();
}

// OK and cancel both end here. The reset comes last, when the check in accept no longer needs the
// context.
void TLmxExpressionDialog::done(int Result) {
  QDialog::done(Result);
  ResetContext();
}

// The formula text is left alone, because the caller reads it after Execute has returned.
void TLmxExpressionDialog::ResetContext() {
  CurrentTable = 0;
  CheckModule = nullptr;
  CheckTable = 0;
  IsCondition = false;
}

std::optional<QString> TLmxExpressionDialog::CheckFormula(const QString& Formula) {
  return CheckModule != nullptr ? CheckWithModule(Formula) : CheckOnTable(Formula);
}

// The module reports a bad formula by throwing, so a call that returns means success. The
// exception's text is appended to the message as UTF-8.
std::optional<QString> TLmxExpressionDialog::CheckWithModule(const QString& Formula) {
  try {
    if (IsCondition)
      CheckModule->CheckCondition(CheckTable, Formula.toStdU16String());
    else
      CheckModule->CheckExpression(CheckTable, Formula.toStdU16String());
  } catch (const std::exception& Error) {
    return QStringLiteral("Die Formel ") + Formula + QStringLiteral(" enthält einen Fehler.\r\n") +
           QString::fromUtf8(Error.what());
  }
  return std::nullopt;
}

std::optional<QString> TLmxExpressionDialog::CheckOnTable(const QString& Formula) {
  if (CurrentTable < 0 || static_cast<size_t>(CurrentTable) >= TableList.size() || TableList[static_cast<size_t>(CurrentTable)] == nullptr)
    return std::nullopt; // nothing to check against
  nvx::dataset::TNvxDataSet& table = *TableList[static_cast<size_t>(CurrentTable)];
  // Zero means the formula compiles; another value is the code NvxGetErrorText turns into words
  // below.
  const int16_t result = NvxCheckExpression(table.CursorHandle(), Formula.toStdU16String().c_str());
  if (result == 0)
    return std::nullopt;
  const int16_t session = table.GetDatabase().SessionHandle();
  // The results of the three text calls are ignored. Zeroed buffers with one spare element keep
  // each text terminated, even if a call writes nothing or all 1024 characters.
  std::array<char16_t, kExprTextMaximum + 1> source{};
  (void)NvxGetErrorSource(session, source.data(), kExprTextMaximum);
  std::array<char, kExprTextMaximum + 1> codeText{};
  (void)NvxGetErrorText(result, codeText.data(), kExprTextMaximum);
  std::array<char, kExprTextMaximum + 1> lastText{};
  int16_t lastNumber = 0;
  (void)NvxGetLastError(session, &lastNumber, lastText.data(), kExprTextMaximum);
  // The formula source arrives as UTF-16, the other two texts in the ANSI code page, hence the
  // different conversions.
  return QStringLiteral("Die Formel\r\n") + QString::fromStdU16String(source.data()) +
         QStringLiteral("\r\nenthält einen Fehler. ") + AnsiToQString(codeText.data()) + QStringLiteral(": ") +
         AnsiToQString(lastText.data());
}

} // namespace shell::dialogs
