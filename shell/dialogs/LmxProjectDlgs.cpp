/*
 * Implements the project's dialogs: entering and repeating project passwords, searching text
 * through module and job files, a plain text input, a table list and a database explorer. The
 * password dialog checks its entries in accept and stays open until they agree. The search keeps
 * its place (source, loaded text, last hit) between calls of FindNext, which loads one file at a
 * time and passes hits to OnOpenEditor. In the explorer the combo box, the history buttons and
 * SelectTable all end in ShowTable, which keeps the selection, the column list, the history and
 * the button states in step.
 */
#include "shell/dialogs/LmxProjectDlgs.h"

#include <filesystem>
#include <fstream>

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QTreeWidget>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "api/dataset/NvxFieldDefs.h"
#include "api/dataset/NvxFieldTypeNames.h"
#include "api/dataset/NvxTable.h"
#include "foundation/NvxCodePage.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/UiText.h"

namespace shell::dialogs {

using platform::ui::DialogService;
using platform::ui::TMessageKind;

namespace {

const char* const kProjectPasswordMismatch = "Die Inhalte der rot gekennzeichneten Felder stimmen nicht überein.";
const char* const kKeyWithoutPassword =
    "Um ein Projekt mit einem Master-Schlüssel versehen zu können, muss auch ein Master-Passwort vergeben werden.";
// A search file is read up to this size; larger ones are skipped.
constexpr std::uintmax_t kProjectSearchFileMaximum = 16u << 20;

QLineEdit* ProjectDlgPasswordEdit(QWidget* Parent) {
  auto* edit = new QLineEdit(Parent);
  edit->setEchoMode(QLineEdit::Password);
  return edit;
}

// Ok and Cancel are set through the references and belong to the button box. Connecting to accept
// as a virtual slot matters: a dialog that overrides it, as the project password dialog does, gets
// to check its input before closing.
void ProjectDlgButtons(QDialog& Dialog, QLayout* Layout, QPushButton*& Ok, QPushButton*& Cancel, const QString& OkText) {
  auto* buttons = new QDialogButtonBox(&Dialog);
  Ok = buttons->addButton(OkText, QDialogButtonBox::AcceptRole);
  Cancel = buttons->addButton("Abbrechen", QDialogButtonBox::RejectRole);
  Ok->setDefault(true);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &Dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &Dialog, &QDialog::reject);
  Layout->addWidget(buttons);
}

// Text is written only on success, so a caller's earlier text survives a file that is missing, too
// large or unreadable. A file of exactly the maximum size is still read, and an empty one succeeds
// with an empty text. The calls with an error code report trouble by their result instead of
// throwing.
bool ProjectSearchReadFile(const std::string& Path, QString& Text) {
  std::error_code error;
  const std::filesystem::path file(NvxAnsiToUtf8(Path));
  if (!std::filesystem::is_regular_file(file, error)) return false;
  const std::uintmax_t size = std::filesystem::file_size(file, error);
  if (error || size > kProjectSearchFileMaximum) return false;
  std::ifstream in(file, std::ios::binary);
  std::string bytes(static_cast<size_t>(size), '\0');
  if (!in.read(bytes.data(), static_cast<std::streamsize>(size))) return false;
  Text = platform::ui::AnsiToQString(bytes);
  return true;
}

bool ProjectSearchWordChar(QChar C) { return C.isLetterOrNumber() || C == u'_'; }

} // namespace

// Reads a decimal number, or a hexadecimal one after "$" or "0x", with an optional sign in front
// of the prefix. Whatever does not parse gives 0, so the result cannot tell "0" from an empty or
// mistyped text.
int32_t LmxParseKeyText(const QString& Text) {
  QString text = Text.trimmed();
  bool negative = false;
  if (text.startsWith(u'-') || text.startsWith(u'+')) {
    negative = text.startsWith(u'-');
    text.remove(0, 1);
  }
  int base = 10;
  if (text.startsWith(u'$')) {
    base = 16;
    text.remove(0, 1);
  } else if (text.startsWith("0x", Qt::CaseInsensitive)) {
    base = 16;
    text.remove(0, 2);
  }
  // The sign has been taken off already; this turns away a second one, as in "--5" or "$-5", and a
  // bare prefix such as "0x".
  if (text.isEmpty() || text.startsWith(u'-') || text.startsWith(u'+')) return 0;
  bool ok = false;
  const qulonglong magnitude = text.toULongLong(&ok, base);
  if (!ok) return 0;
  // Negation is done unsigned, where wrapping is defined, and only the low 32 bits are kept. "-1"
  // becomes 2^64 - 1, then 0xFFFFFFFF, then -1; "4294967295" gives -1 as well, and "4294967296"
  // gives 0.
  const uint64_t value = negative ? uint64_t(0) - uint64_t(magnitude) : uint64_t(magnitude);
  return static_cast<int32_t>(static_cast<uint32_t>(value & 0xFFFFFFFFu));
}

// ---------------------------------------------------------------------------
// project passwords

TLmxProjectPasswordsDialog::TLmxProjectPasswordsDialog(QWidget* Parent) : QDialog(Parent) {
  setWindowTitle("Projekt-Passwörter");
  auto* layout = new QVBoxLayout(this);
  Pages = new QTabWidget(this);
  auto* master = new QWidget(Pages);
  auto* masterForm = new QFormLayout(master);
  EditPassword = ProjectDlgPasswordEdit(master);
  EditKey = ProjectDlgPasswordEdit(master);
  EditPassword2 = ProjectDlgPasswordEdit(master);
  EditKey2 = ProjectDlgPasswordEdit(master);
  LabelPassword = new QLabel("Passwort", master);
  LabelKey = new QLabel("Schlüssel", master);
  LabelPassword2 = new QLabel("Passwort (Wiederholung)", master);
  LabelKey2 = new QLabel("Schlüssel (Wiederholung)", master);
  masterForm->addRow(LabelPassword, EditPassword);
  masterForm->addRow(LabelKey, EditKey);
  masterForm->addRow(LabelPassword2, EditPassword2);
  masterForm->addRow(LabelKey2, EditKey2);
  Pages->addTab(master, "Master-Passwort");
  adminPage_ = new QWidget(Pages);
  auto* adminForm = new QFormLayout(adminPage_);
  EditAdmin = ProjectDlgPasswordEdit(adminPage_);
  EditAdmin2 = ProjectDlgPasswordEdit(adminPage_);
  LabelAdmin = new QLabel("Passwort", adminPage_);
  LabelAdmin2 = new QLabel("Wiederholung", adminPage_);
  adminForm->addRow(LabelAdmin, EditAdmin);
  adminForm->addRow(LabelAdmin2, EditAdmin2);
  Pages->addTab(adminPage_, "Administrator-Passwort");
  layout->addWidget(Pages);
  ProjectDlgButtons(*this, layout, OKButton, CancelButton, "OK");
}

// Takes effect in two steps: accept and the administrator getter go by the new value at once, the
// tab itself is added or removed at the next showEvent.
void TLmxProjectPasswordsDialog::SetMasterOnly(bool MasterOnly) { masterOnly_ = MasterOnly; }

void TLmxProjectPasswordsDialog::showEvent(QShowEvent* Event) {
  // The index is -1 while the page is out of the tabs. removeTab does not delete the page, so
  // adminPage_ and its edits stay valid and the same page can be put back later.
  const int adminIndex = Pages->indexOf(adminPage_);
  if (masterOnly_ && adminIndex >= 0) Pages->removeTab(adminIndex);
  if (!masterOnly_ && adminIndex < 0) Pages->addTab(adminPage_, "Administrator-Passwort");
  Pages->setCurrentIndex(0);
  // The administrator edits are cleared even when their page is hidden; they exist in both modes.
  for (QLineEdit* edit : {EditPassword, EditKey, EditPassword2, EditKey2, EditAdmin, EditAdmin2}) edit->clear();
  ResetLabels();
  QDialog::showEvent(Event);
  EditPassword->setFocus();
}

QString TLmxProjectPasswordsDialog::GetEnteredMasterPassword() const { return EditPassword->text(); }

int32_t TLmxProjectPasswordsDialog::GetEnteredMasterKey() const { return LmxParseKeyText(EditKey->text()); }

// In master-only mode the result is an empty text whatever the hidden edit holds.
QString TLmxProjectPasswordsDialog::GetEnteredAdministratorPassword() const {
  return masterOnly_ ? QString() : EditAdmin->text();
}

// Reads the flag that Refuse sets beside the red style, so the mark can be queried without parsing
// a style sheet. A label that was never marked has no such property and counts as unmarked.
bool TLmxProjectPasswordsDialog::IsMarked(const QLabel* Label) {
  return Label->property("nvxMarked").toBool();
}

void TLmxProjectPasswordsDialog::ResetLabels() {
  for (QLabel* label : {LabelPassword, LabelKey, LabelPassword2, LabelKey2, LabelAdmin, LabelAdmin2}) {
    label->setStyleSheet(QString());
    label->setProperty("nvxMarked", false);
  }
}

// Marks the labels before the message opens, so the red fields can already be seen behind it. They
// stay red until the next accept or the next show resets them.
bool TLmxProjectPasswordsDialog::Refuse(QLabel* First, QLabel* Second, const QString& Message) {
  for (QLabel* label : {First, Second}) {
    label->setStyleSheet("color: red");
    label->setProperty("nvxMarked", true);
  }
  DialogService::Message(this, TMessageKind::Error, Message);
  return false;
}

// Checks in a fixed order and stops at the first failure, so one message appears per attempt.
// Returning without QDialog::accept is what keeps the dialog open with the entries intact.
void TLmxProjectPasswordsDialog::accept() {
  ResetLabels();
  if (EditPassword->text() != EditPassword2->text()) {
    Refuse(LabelPassword, LabelPassword2, kProjectPasswordMismatch);
    return;
  }
  // Keys are compared as typed, not by value: "16" and "$10" are a mismatch although
  // LmxParseKeyText makes 16 of both.
  if (EditKey->text() != EditKey2->text()) {
    Refuse(LabelKey, LabelKey2, kProjectPasswordMismatch);
    return;
  }
  // The two passwords are known to be equal here, so testing the first one covers both.
  if (!EditKey->text().isEmpty() && EditPassword->text().isEmpty()) {
    Refuse(LabelPassword, LabelPassword2, kKeyWithoutPassword);
    return;
  }
  if (!masterOnly_ && EditAdmin->text() != EditAdmin2->text()) {
    Refuse(LabelAdmin, LabelAdmin2, kProjectPasswordMismatch);
    return;
  }
  QDialog::accept();
}

// ---------------------------------------------------------------------------
// project search

TLmxProjectSearchDialog::TLmxProjectSearchDialog(QWidget* Parent) : QDialog(Parent) {
  setWindowTitle("Suchen im Projekt");
  setWindowFlag(Qt::WindowStaysOnTopHint);
  auto* layout = new QVBoxLayout(this);
  auto* row = new QFormLayout;
  EditSearch = new QLineEdit(this);
  row->addRow(new QLabel("Suchen nach", this), EditSearch);
  layout->addLayout(row);
  CheckFromStart = new QCheckBox("Vom Anfang an", this);
  CheckFromStart->setChecked(true);
  CheckWholeWords = new QCheckBox("Nur ganze Wörter", this);
  CheckCase = new QCheckBox("Groß-/Kleinschreibung berücksichtigen", this);
  layout->addWidget(CheckFromStart);
  layout->addWidget(CheckWholeWords);
  layout->addWidget(CheckCase);
  layout->addWidget(new QLabel("Suchen in", this));
  CheckModules = new QCheckBox("Modulen", this);
  CheckModules->setChecked(true);
  CheckJobs = new QCheckBox("Datenbankjobs", this);
  CheckJobs->setChecked(true);
  layout->addWidget(CheckModules);
  layout->addWidget(CheckJobs);
  auto* buttons = new QDialogButtonBox(this);
  FindButton = buttons->addButton("Weitersuchen", QDialogButtonBox::ActionRole);
  CloseButton = buttons->addButton("Schließen", QDialogButtonBox::RejectRole);
  FindButton->setDefault(true);
  layout->addWidget(buttons);
  connect(FindButton, &QPushButton::clicked, this, [this] { FindNext(); });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // A changed search text makes the remembered position meaningless, so the next search begins
  // again at the first source.
  connect(EditSearch, &QLineEdit::textChanged, this, [this] { CheckFromStart->setChecked(true); });
}

// The remembered source index refers to the old list; ticking the box makes FindNext reset it
// before it is used.
void TLmxProjectSearchDialog::SetSources(std::vector<TLmxSearchSource> Sources) {
  sources_ = std::move(Sources);
  CheckFromStart->setChecked(true);
}

// Moves on from sourceIndex_ to the next source that is ticked, named and readable, and loads it
// into text_. The index is raised before use, so -1 means "before the first source". The check
// boxes are read here, file by file, so a change made between two hits applies from the next file
// on.
bool TLmxProjectSearchDialog::LoadNextFile() {
  for (++sourceIndex_; sourceIndex_ < int(sources_.size()); ++sourceIndex_) {
    const TLmxSearchSource& source = sources_[size_t(sourceIndex_)];
    const bool taken = source.Kind == TLmxSearchSourceKind::Job ? CheckJobs->isChecked() : CheckModules->isChecked();
    if (taken && !source.FileName.empty() && ProjectSearchReadFile(source.FileName, text_)) {
      fileName_ = source.FileName;
      return true;
    }
  }
  return false;
}

// Returns the first match at or after From, or -1; an empty search text matches nothing. A match
// rejected as part of a word is passed by one character only, so overlapping candidates are tried
// too. Whole-word "cat" in "concat cat": the match at 3 follows "n" and is dropped, the one at 7
// stands between a blank and the end and is returned.
int TLmxProjectSearchDialog::FindInText(int From) const {
  const QString needle = EditSearch->text();
  if (needle.isEmpty()) return -1;
  const Qt::CaseSensitivity sensitivity = CheckCase->isChecked() ? Qt::CaseSensitive : Qt::CaseInsensitive;
  for (int at = text_.indexOf(needle, From, sensitivity); at >= 0; at = text_.indexOf(needle, at + 1, sensitivity)) {
    if (!CheckWholeWords->isChecked()) return at;
    const int end = at + int(needle.size());
    const bool startsWord = at == 0 || !ProjectSearchWordChar(text_[at - 1]);
    const bool endsWord = end >= text_.size() || !ProjectSearchWordChar(text_[end]);
    if (startsWord && endsWord) return at;
  }
  return -1;
}

// Resumes where the last call stopped. A negative position_ means that no hit is open in the
// current text and the next file is due; otherwise the search goes on one character after the last
// hit. It returns true at each hit and leaves the loop for the message only when LoadNextFile has
// run out of sources.
bool TLmxProjectSearchDialog::FindNext() {
  if (CheckFromStart->isChecked()) {
    sourceIndex_ = -1;
    fileName_.clear();
    text_.clear();
    position_ = -1;
  }
  for (;;) {
    int from = 0;
    if (position_ < 0) {
      if (!LoadNextFile()) break;
    } else {
      from = position_ + 1;
    }
    position_ = FindInText(from);
    // No further hit in this text: the negative position makes the next round load another file.
    if (position_ < 0) continue;
    const QString before = text_.left(position_);
    TEditorHit hit;
    hit.Line = int(before.count(u'\n')) + 1;
    hit.Column = position_ - int(before.lastIndexOf(u'\n'));
    hit.Length = int(EditSearch->text().size());
    // With the editor shown the next search goes on after this hit.
    if (OnOpenEditor && OnOpenEditor(fileName_, hit)) CheckFromStart->setChecked(false);
    return true;
  }
  position_ = -1;
  DialogService::Message(this, TMessageKind::Information, "Text nicht gefunden.");
  return false;
}

// ---------------------------------------------------------------------------
// text input and table list

TLmxStringEditorDialog::TLmxStringEditorDialog(QWidget* Parent) : QDialog(Parent) {
  setWindowTitle("Texteingabe");
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel("Text", this));
  Memo = new QPlainTextEdit(this);
  Memo->setLineWrapMode(QPlainTextEdit::NoWrap);
  layout->addWidget(Memo);
  ProjectDlgButtons(*this, layout, OKButton, CancelButton, "OK");
}

QString TLmxStringEditorDialog::Text() const { return Memo->toPlainText(); }

void TLmxStringEditorDialog::SetText(const QString& Text) { Memo->setPlainText(Text); }

TLmxListBoxDialog::TLmxListBoxDialog(QWidget* Parent) : QDialog(Parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(10, 10, 10, 10);
  layout->addWidget(new QLabel("Tabellen", this));
  List = new QListWidget(this);
  layout->addWidget(List);
  ProjectDlgButtons(*this, layout, OKButton, CancelButton, "OK");
  // A double click on a table counts as choosing it and pressing OK.
  connect(List, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
}

// ---------------------------------------------------------------------------
// database explorer

TLmxDbNavigatorForm::TLmxDbNavigatorForm(QWidget* Parent) : QDialog(Parent) {
  setWindowTitle("Datenbank-Explorer");
  setWindowFlag(Qt::WindowStaysOnTopHint);
  setMinimumSize(242, 300);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel("Tabelle", this));
  auto* tableRow = new QHBoxLayout;
  TableCombo = new QComboBox(this);
  TableCombo->setPlaceholderText("<Tabelle>");
  tableRow->addWidget(TableCombo, 1);
  // Makes one tool button, appends it to the table row and ties it to a member function. The
  // buttons therefore appear in the order of the calls below.
  const auto button = [this, tableRow](QStyle::StandardPixmap Icon, const char* Hint, void (TLmxDbNavigatorForm::*Run)()) {
    auto* made = new QToolButton(this);
    made->setIcon(style()->standardIcon(Icon));
    made->setToolTip(QString::fromUtf8(Hint));
    made->setAutoRaise(true);
    connect(made, &QToolButton::clicked, this, [this, Run] { (this->*Run)(); });
    tableRow->addWidget(made);
    return made;
  };
  BackButton = button(QStyle::SP_ArrowBack, "Zurück", &TLmxDbNavigatorForm::Back);
  ForwardButton = button(QStyle::SP_ArrowForward, "Vorwärts", &TLmxDbNavigatorForm::Forward);
  RefreshButton = button(QStyle::SP_BrowserReload, "Aktualisieren", &TLmxDbNavigatorForm::Refresh);
  layout->addLayout(tableRow);
  ColumnList = new QTreeWidget(this);
  ColumnList->setHeaderLabels({"Nr", "Name", "Definition"});
  ColumnList->setRootIsDecorated(false);
  ColumnList->setSelectionBehavior(QAbstractItemView::SelectRows);
  ColumnList->setEditTriggers(QAbstractItemView::NoEditTriggers);
  ColumnList->setColumnWidth(0, 25);
  ColumnList->setColumnWidth(1, 100);
  ColumnList->setColumnWidth(2, 165);
  layout->addWidget(ColumnList);
  // Fires for the user's choices; ShowTable and SetTables block the signal when they set the index
  // themselves.
  connect(TableCombo, &QComboBox::currentIndexChanged, this, [this](int Index) { ShowTable(Index, true); });
  connect(ColumnList->header(), &QHeaderView::sectionClicked, this, [this](int Column) { SetSortColumn(Column); });
  UpdateButtons();
}

// The tables are not owned, and later calls read them through these pointers, so they must live
// until the list is replaced or the form is gone.
void TLmxDbNavigatorForm::SetTables(std::vector<nvx::dataset::TNvxTable*> Tables) {
  tables_ = std::move(Tables);
  // Without the block, filling the combo could report an index change and record a table nobody
  // chose.
  const QSignalBlocker block(TableCombo);
  TableCombo->clear();
  for (const nvx::dataset::TNvxTable* table : tables_) TableCombo->addItem(DisplayName(*table));
  TableCombo->setCurrentIndex(-1);
  ColumnList->clear();
  // The history holds indexes into tables_, which mean nothing for a new list.
  history_.clear();
  historyAt_ = 0;
  UpdateButtons();
}

// Cuts the path at the last slash or backslash and drops the extension: "data/orders.dat" becomes
// "ORDERS". Without a separator lastIndexOf gives -1 and the whole name is kept. Upper case comes
// first so that the extension is recognised in any spelling.
QString TLmxDbNavigatorForm::DisplayName(const nvx::dataset::TNvxTable& Table) {
  QString name = platform::ui::AnsiToQString(Table.TableName());
  name = name.mid(int(name.lastIndexOf(QRegularExpression("[/\\\\]"))) + 1).toUpper();
  if (name.endsWith(".DAT")) name.chop(4);
  return name;
}

// Name is compared with the display name, so "orders" finds a table and "orders.dat" does not. The
// first match wins; without one the form stays as it is.
void TLmxDbNavigatorForm::SelectTable(const QString& Name) {
  for (size_t i = 0; i < tables_.size(); ++i) {
    if (DisplayName(*tables_[i]).compare(Name, Qt::CaseInsensitive) != 0) continue;
    ShowTable(int(i), true);
    return;
  }
}

// Rebuilds the rows from the table's field definitions on each call. An index out of range, such
// as -1 for no selection, leaves the list untouched.
void TLmxDbNavigatorForm::FillColumnList(int Index) {
  if (Index < 0 || Index >= int(tables_.size())) return;
  nvx::dataset::TNvxFieldDefs& defs = tables_[size_t(Index)]->FieldDefsNvx();
  std::vector<QStringList> rows;
  for (int32_t i = 0; i < defs.GetCount(); ++i) {
    nvx::dataset::TNvxFieldDef& def = defs.GetItem(i);
    rows.push_back({QString::number(i + 1), platform::ui::AnsiToQString(def.Name()),
                    platform::ui::AnsiToQString(nvx::dataset::NvxDescribeFieldDef(def))});
  }
  const int column = sortColumn_;
  // The rows start in field order and the sort is stable, so fields with equal text keep that
  // order. Numbers are compared as numbers, since as text "10" would come before "2".
  std::stable_sort(rows.begin(), rows.end(), [column](const QStringList& a, const QStringList& b) {
    if (column == 0) return a[0].toInt() < b[0].toInt();
    return a[column].compare(b[column], Qt::CaseSensitive) < 0;
  });
  // Painting is held back so that the emptied list is not drawn before it is filled again.
  ColumnList->setUpdatesEnabled(false);
  ColumnList->clear();
  for (const QStringList& row : rows) ColumnList->addTopLevelItem(new QTreeWidgetItem(row));
  ColumnList->setUpdatesEnabled(true);
}

// Record is true for a new choice and false for steps through the history, which must move within
// it without changing it.
void TLmxDbNavigatorForm::ShowTable(int Index, bool Record) {
  if (Index < 0 || Index >= int(tables_.size())) return;
  {
    // Setting the index would otherwise come back here through the combo's signal, with Record on,
    // and spoil a step through the history.
    const QSignalBlocker block(TableCombo);
    TableCombo->setCurrentIndex(Index);
  }
  FillColumnList(Index);
  // Showing the current entry again adds nothing. A new choice drops the entries ahead of the
  // current one: with 0, 1, 2 and the position on 1, choosing 3 leaves 0, 1, 3 with the position
  // on 3.
  if (Record && (history_.empty() || history_[historyAt_] != Index)) {
    if (!history_.empty()) history_.resize(historyAt_ + 1);
    history_.push_back(Index);
    historyAt_ = history_.size() - 1;
  }
  UpdateButtons();
}

// The position moves before ShowTable runs, because ShowTable sets the buttons by it.
void TLmxDbNavigatorForm::Back() {
  if (historyAt_ == 0 || history_.empty()) return;
  ShowTable(history_[--historyAt_], false);
}

void TLmxDbNavigatorForm::Forward() {
  // Adding 1 instead of subtracting from the size keeps the test right for an empty history, where
  // the unsigned size minus 1 would wrap.
  if (historyAt_ + 1 >= history_.size()) return;
  ShowTable(history_[++historyAt_], false);
}

void TLmxDbNavigatorForm::Refresh() { FillColumnList(TableCombo->currentIndex()); }

// Has to run after each change of the history or of the selection; it derives the states and
// stores none itself.
void TLmxDbNavigatorForm::UpdateButtons() {
  BackButton->setEnabled(!history_.empty() && historyAt_ > 0);
  ForwardButton->setEnabled(historyAt_ + 1 < history_.size());
  RefreshButton->setEnabled(TableCombo->currentIndex() >= 0);
}

void TLmxDbNavigatorForm::SetSortColumn(int Column) {
  // The value later indexes the three texts of a row, so anything outside 0 to 2 must not be
  // stored.
  if (Column < 0 || Column > 2) return;
  sortColumn_ = Column;
  // Sorting happens while filling, so a new sort column means filling again. The order is
  // ascending; choosing the same column twice does not reverse it.
  FillColumnList(TableCombo->currentIndex());
}

} // namespace shell::dialogs
