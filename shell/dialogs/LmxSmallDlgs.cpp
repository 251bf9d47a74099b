/*
 * Builds the small dialogs in code and holds the logic that fills them and reads them back. The
 * helpers at the top create the buttons and convert names between the engine's code page and
 * QString. Most dialogs are plain controls that are set before and read after they are shown. The
 * linked-table dialog does more: its database and table setters only mark the list as stale, Count
 * or showEvent fills it, and the getters parse the selected entry's text again, so the entry
 * format and the parsing have to stay in step. The settings dialog opens the folder dialog for its
 * two directory edits.
 */
#include "shell/dialogs/LmxSmallDlgs.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "api/dataset/NvxDatabase.h"
#include "api/dataset/NvxFieldTypeNames.h"
#include "api/dataset/NvxTable.h"
#include "api/session/NvxEngSession.h"
#include "foundation/NvxCodePage.h"
#include "platform/Exception.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/UiText.h"

namespace shell::dialogs {

namespace {

// Divides the table from its link in an entry such as "ORDERS (über ORDERS.CustNo)". FillList
// writes it and GetTableName and SplitSelected search for it, so a change here must suit all
// three.
const QString kSmallDlgLinkMarker = QStringLiteral(" (über ");

QString SmallDlgAnsi(std::string_view Text) { return QString::fromStdU16String(NvxAnsiToWide(Text)); }
using platform::ui::QStringToAnsi;

// A name in capitals without folder and without ".dat" (case blind).
QString SmallDlgIdent(QString Name) {
  // One kind of separator lets a single search find the last one. Without a separator lastIndexOf
  // gives -1 and mid(0) keeps the whole name. "data\Kunden.DAT" ends as "KUNDEN".
  Name.replace(QLatin1Char('\\'), QLatin1Char('/'));
  Name = Name.mid(Name.lastIndexOf(QLatin1Char('/')) + 1);
  if (Name.endsWith(QStringLiteral(".dat"), Qt::CaseInsensitive)) Name.chop(4);
  return Name.toUpper();
}

QPushButton* SmallDlgButton(QDialog* Dialog, const QString& Caption, bool Default) {
  auto* button = new QPushButton(Caption, Dialog);
  button->setDefault(Default);
  // Push buttons in a QDialog are auto-default unless told otherwise, and a focused one would then
  // take Enter. Clearing this keeps Enter on the button created as the default.
  button->setAutoDefault(Default);
  return button;
}

// OK and cancel at the bottom right.
QHBoxLayout* SmallDlgButtonRow(QPushButton* First, QPushButton* Second) {
  auto* row = new QHBoxLayout;
  row->addStretch();
  row->addWidget(First);
  row->addWidget(Second);
  return row;
}

// Ok and Cancel are references to the dialog's own members, which are filled here. QDialog::accept
// is virtual, so the OK click runs the override of a dialog that has one, such as
// TLmxNetworkDialog.
void SmallDlgOkCancel(QDialog* Dialog, QPushButton*& Ok, QPushButton*& Cancel, const QString& CancelCaption) {
  Ok = SmallDlgButton(Dialog, QStringLiteral("OK"), true);
  Cancel = SmallDlgButton(Dialog, CancelCaption, false);
  QObject::connect(Ok, &QPushButton::clicked, Dialog, &QDialog::accept);
  QObject::connect(Cancel, &QPushButton::clicked, Dialog, &QDialog::reject);
}

} // namespace

// ---------------------------------------------------------------- input

TLmxInputDialog::TLmxInputDialog(QWidget* Parent) : QDialog(Parent) {
  setWindowTitle(QStringLiteral("Eingabe"));
  auto* layout = new QVBoxLayout(this);
  LabelInput = new QLabel(QStringLiteral("Eingabe"), this);
  LabelInput->setWordWrap(true);
  EditInput = new QLineEdit(this);
  SmallDlgOkCancel(this, OKButton, CancelButton, QStringLiteral("Abbrechen"));
  layout->addWidget(LabelInput);
  layout->addWidget(EditInput);
  layout->addLayout(SmallDlgButtonRow(OKButton, CancelButton));
  // Settles the layout with the short initial label, so that the two heights recorded next belong
  // together. Their difference is the height of everything except the label, which showEvent
  // relies on.
  adjustSize();
  createdLabelHeight_ = LabelInput->sizeHint().height();
  createdHeight_ = height();
}

// Sets every property an earlier call may have changed, the echo mode included, because the same
// dialog can serve a password and then a plain text. Text is written only on OK.
bool TLmxInputDialog::Execute(const QString& Caption, const QString& LabelText, QString& Text, bool Password) {
  setWindowTitle(Caption);
  LabelInput->setText(LabelText);
  EditInput->setText(Text);
  EditInput->setEchoMode(Password ? QLineEdit::Password : QLineEdit::Normal);
  if (platform::ui::DialogService::Exec(*this) != QDialog::Accepted) return false;
  Text = EditInput->text();
  return true;
}

void TLmxInputDialog::showEvent(QShowEvent* Event) {
  const int labelHeight = LabelInput->heightForWidth(LabelInput->width());
  // The new height is the label's present need plus the recorded height of the rest. With 120 for
  // the dialog and 16 for the label at creation, a label that now needs 48 gives 48 + 120 - 16 =
  // 152. The recorded values stay fixed, so repeated shows do not add up.
  resize(width(), std::max(labelHeight, LabelInput->sizeHint().height()) + createdHeight_ - createdLabelHeight_);
  EditInput->setFocus();
  EditInput->selectAll();
  QDialog::showEvent(Event);
}

// ---------------------------------------------------------------- yes/no/all

TLmxYesNoAllDialog::TLmxYesNoAllDialog(QWidget* Parent) : QDialog(Parent) {
  setWindowTitle(QStringLiteral("Bestätigen"));
  auto* layout = new QVBoxLayout(this);
  InfoLabel = new QLabel(this);
  InfoLabel->setAlignment(Qt::AlignCenter);
  InfoLabel->setWordWrap(true);
  SetTableName(QString());
  layout->addWidget(InfoLabel);
  auto* row = new QHBoxLayout;
  // Each row holds the address of the member that receives its button, so that one loop can
  // create, connect and place all of them.
  const struct {
    QPushButton** Button;
    const char* Caption;
    int Result;
  } buttons[] = {{&YesButton, "Ja", kYesNoAllYes},
                 {&NoButton, "Nein", kYesNoAllNo},
                 {&YesToAllButton, "Ja alle", kYesNoAllYesToAll},
                 {&NoToAllButton, "Nein alle", kYesNoAllNoToAll}};
  // The row with kYesNoAllYesToAll becomes the default button, so Enter answers "Ja alle".
  for (const auto& b : buttons) {
    *b.Button = SmallDlgButton(this, QString::fromUtf8(b.Caption), b.Result == kYesNoAllYesToAll);
    // The lambda needs its own copy, since the array is gone by the time a button is clicked. done
    // makes this code the dialog's result, while Escape gives QDialog::Rejected, which is 0 and
    // differs from all four codes.
    const int result = b.Result;
    connect(*b.Button, &QPushButton::clicked, this, [this, result] { done(result); });
    row->addWidget(*b.Button);
  }
  layout->addLayout(row);
}

void TLmxYesNoAllDialog::SetTableName(const QString& TableName) {
  InfoLabel->setText(QStringLiteral("Tabelle '%1' ist schreibgeschützt - Schreibschutz jetzt entfernen?").arg(TableName));
}

// ---------------------------------------------------------------- linked tables

TLmxLinkedTableDialog::TLmxLinkedTableDialog(QWidget* Parent) : QDialog(Parent) {
  setWindowTitle(QStringLiteral("Verknüpfungen"));
  setSizeGripEnabled(true);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(QStringLiteral("Wählen Sie die gewünschte Tabelle und Verknüpfung aus dieser Liste:"), this));
  TableListBox = new QListWidget(this);
  layout->addWidget(TableListBox);
  SmallDlgOkCancel(this, OKButton, CancelButton, QStringLiteral("Abbruch"));
  layout->addLayout(SmallDlgButtonRow(OKButton, CancelButton));
  connect(TableListBox, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
}

// Only marks the list as stale, so setting the database and the table costs one fill, at the next
// Count or show. ForAppend and SetLinkRelation do not mark it: set them before the list is filled,
// or call one of the two setters afterwards.
void TLmxLinkedTableDialog::SetDatabase(nvx::dataset::TNvxDatabase* Database) {
  database_ = Database;
  listFilled_ = false;
}

void TLmxLinkedTableDialog::SetTable(nvx::dataset::TNvxTable* Table) {
  table_ = Table;
  listFilled_ = false;
}

// An exception from FillList reaches the caller here, whereas showEvent turns it into a message.
int TLmxLinkedTableDialog::Count() {
  if (!listFilled_) FillList();
  return TableListBox->count();
}

void TLmxLinkedTableDialog::showEvent(QShowEvent* Event) {
  // Exceptions must not leave a Qt event handler, so the error is shown instead. The dialog still
  // opens, with an empty list, because FillList adds its entries only at the end.
  if (!listFilled_) {
    try {
      FillList();
    } catch (const platform::Exception& Error) {
      platform::ui::DialogService::Message(this, platform::ui::TMessageKind::Error,
                                           QString::fromUtf8(Error.what()));
    }
  }
  QDialog::showEvent(Event);
}

QString TLmxLinkedTableDialog::TableIdent() const {
  return table_ ? SmallDlgAnsi(table_->GetTableIdent()) : QString();
}

void TLmxLinkedTableDialog::FillList() {
  TableListBox->clear();
  // Set before the early return and before anything can throw, so a fill without a table or a
  // failed one is not repeated until SetDatabase or SetTable is called.
  listFilled_ = true;
  if (!database_ || !table_) return;
  using nvx::dataset::TNvxDataType;
  // Compared exactly with results of SmallDlgIdent below, so it has to be in capitals, without
  // folder and extension, for a match.
  const QString ident = TableIdent();
  // For appending only dtLink fields count; for viewing dtRelation fields count as well.
  const auto isLink = [this](TNvxDataType Type) {
    return Type == TNvxDataType::dtLink || (!ForAppend && Type == TNvxDataType::dtRelation);
  };
  // Via names the table that owns the field. GetDetailFields and GetMasterFields use it to tell
  // the two directions of a link apart.
  const auto entry = [](const QString& Table, const QString& Via, const std::string& Field) {
    return Table + kSmallDlgLinkMarker + Via + QLatin1Char('.') + SmallDlgAnsi(Field) + QLatin1Char(')');
  };
  QStringList entries;
  const std::vector<std::string> names = database_->GetTableNames(false);
  for (const std::string& name : names) {
    const QString other = SmallDlgIdent(SmallDlgAnsi(name));
    if (other == ident) continue;
    // This local object serves only to read the field definitions of one table and is gone at the
    // end of the pass.
    nvx::dataset::TNvxTable otherTable;
    otherTable.SetDatabaseName(database_->DatabaseName());
    otherTable.SetTableName(name);
    try {
      otherTable.InitFieldDefs();
    } catch (const platform::Exception&) {
      continue; // a table that cannot be read now offers no link
    }
    auto& defs = otherTable.FieldDefsNvx();
    for (int32_t i = 0; i < defs.GetCount(); ++i) {
      auto& def = defs.GetItem(i);
      // First direction: a field of the other table whose specification names this table. The
      // specification may carry a folder or ".dat", so it is reduced before the comparison.
      if (isLink(def.DataTypeNvx()) && SmallDlgIdent(SmallDlgAnsi(def.Specification())) == ident)
        entries.append(entry(other, other, def.Name()));
    }
  }
  // Second direction: link fields of the table itself, offered only for viewing. Its definitions
  // are loaded only when there are none yet.
  if (!ForAppend) {
    if (table_->FieldDefsNvx().GetCount() == 0) table_->InitFieldDefs();
    auto& defs = table_->FieldDefsNvx();
    for (int32_t i = 0; i < defs.GetCount(); ++i) {
      auto& def = defs.GetItem(i);
      if (!isLink(def.DataTypeNvx())) continue;
      // The target keeps the form it has in the definition, possibly with a folder, which
      // GetTableName strips later.
      QString target = SmallDlgAnsi(def.Specification());
      // A specification that starts with "@" stands for the table itself, so the entry leads back
      // to it.
      if (target.startsWith(QLatin1Char('@'))) target = ident;
      entries.append(entry(target, ident, def.Name()));
    }
  }
  // Only a positive handle is passed on. The result is dropped on purpose, so a failure here does
  // not end the fill.
  if (table_->TableHandle() > 0) (void)NvxSetPrimaryTable(database_->SessionHandle(), table_->TableHandle());
  // Tables connected by the callback are added by their bare name. Such an entry has no marker, so
  // GetTableName works on it while both field getters return empty. A table that also has a link
  // field appears in both forms.
  if (!ForAppend && relation_)
    for (const std::string& name : names) {
      const QString other = SmallDlgIdent(SmallDlgAnsi(name));
      if (other == ident) continue;
      const int32_t relation = relation_(*table_, name);
      if (relation == 1 || relation == 2) entries.append(other);
    }
  // Names that differ only in folder or extension are reduced to the same text, so equal entries
  // are dropped before sorting.
  entries.removeDuplicates();
  entries.sort(Qt::CaseInsensitive);
  TableListBox->addItems(entries);
  // Preselecting the first entry lets OK give a result at once. An empty list has no current item,
  // and the getters then return empty strings.
  if (!entries.isEmpty()) TableListBox->setCurrentRow(0);
}

std::string TLmxLinkedTableDialog::GetTableName() const {
  const QListWidgetItem* item = TableListBox->currentItem();
  if (!item) return {};
  QString name = item->text();
  // An entry without the marker is a table name as a whole and is not cut.
  const qsizetype marker = name.indexOf(kSmallDlgLinkMarker);
  if (marker >= 0) name.truncate(marker);
  // "data\KUNDEN (über ORDERS.CustNo)" has become "data\KUNDEN" by now and ends as "KUNDEN". An
  // extension would stay.
  name.replace(QLatin1Char('\\'), QLatin1Char('/'));
  return QStringToAnsi(name.mid(name.lastIndexOf(QLatin1Char('/')) + 1));
}

bool TLmxLinkedTableDialog::SplitSelected(QString& TablePart, QString& FieldPart) const {
  const QListWidgetItem* item = TableListBox->currentItem();
  if (!item) return false;
  const QString text = item->text();
  const qsizetype marker = text.indexOf(kSmallDlgLinkMarker);
  if (marker < 0) return false;
  // "ORDERS (über ORDERS.CustNo)" leaves "ORDERS.CustNo)". One closing bracket is cut, so a field
  // name that itself ends in one stays whole, and the first dot then gives "ORDERS" and "CustNo".
  QString link = text.mid(marker + kSmallDlgLinkMarker.size());
  if (link.endsWith(QLatin1Char(')'))) link.chop(1);
  const qsizetype dot = link.indexOf(QLatin1Char('.'));
  if (dot < 0) return false;
  // Both outputs are written only after every check has passed, so they keep their values when the
  // result is false.
  TablePart = link.left(dot);
  FieldPart = link.mid(dot + 1);
  return true;
}

// Returns the field when its owner is not the current table. GetMasterFields makes the opposite
// comparison, so at most one of the two gives a field for a selection.
std::string TLmxLinkedTableDialog::GetDetailFields() const {
  QString table, field;
  if (!SplitSelected(table, field) || table.compare(TableIdent(), Qt::CaseInsensitive) == 0) return {};
  return QStringToAnsi(field);
}

// With ORDERS as the current table, "KUNDEN (über ORDERS.CustNo)" gives "CustNo" here and an empty
// string from GetDetailFields.
std::string TLmxLinkedTableDialog::GetMasterFields() const {
  QString table, field;
  if (!SplitSelected(table, field) || table.compare(TableIdent(), Qt::CaseInsensitive) != 0) return {};
  return QStringToAnsi(field);
}

// ---------------------------------------------------------------- folder choice

TLmxChooseFolderDialog::TLmxChooseFolderDialog(QWidget* Parent) : QDialog(Parent) {
  setWindowTitle(QStringLiteral("Ordner suchen"));
  auto* layout = new QVBoxLayout(this);
  model_ = new QFileSystemModel(this);
  // QDir::Files is absent from the filter, so files never appear in the tree, and "." and ".." are
  // left out too.
  model_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
  model_->setRootPath(QDir::rootPath());
  FolderTree = new QTreeView(this);
  FolderTree->setModel(model_);
  FolderTree->setRootIndex(model_->index(QDir::rootPath()));
  // Column 0 holds the name; the others, such as size and date, are hidden.
  for (int column = 1; column < model_->columnCount(); ++column) FolderTree->hideColumn(column);
  FolderTree->setHeaderHidden(true);
  FolderTree->setContextMenuPolicy(Qt::NoContextMenu);
  // A delay of 0 opens a folder at once when something is dragged over it; a negative value would
  // switch this off.
  FolderTree->setAutoExpandDelay(0);
  layout->addWidget(FolderTree);
  // Cancel is created before OK because Qt's tab order follows creation, and this dialog shows
  // Cancel on the left. SmallDlgOkCancel would create them the other way round.
  CancelButton = SmallDlgButton(this, QStringLiteral("Abbrechen"), false);
  OKButton = SmallDlgButton(this, QStringLiteral("OK"), true);
  connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
  layout->addLayout(SmallDlgButtonRow(CancelButton, OKButton));
}

QString TLmxChooseFolderDialog::GetFolder() const {
  const QModelIndex index = FolderTree->currentIndex();
  return index.isValid() ? model_->filePath(index) : QString();
}

void TLmxChooseFolderDialog::SetFolder(const QString& Folder) {
  // An empty path, a missing one or a file is ignored, and the tree keeps its current selection.
  if (Folder.isEmpty() || !QFileInfo(Folder).isDir()) return;
  const QModelIndex index = model_->index(QDir(Folder).absolutePath());
  if (!index.isValid()) return;
  FolderTree->setCurrentIndex(index);
  // scrollTo also expands the collapsed parents, so the folder becomes visible.
  FolderTree->scrollTo(index);
}

// ---------------------------------------------------------------- settings

TLmxNetworkDialog::TLmxNetworkDialog(QWidget* Parent) : QDialog(Parent) {
  setWindowTitle(QStringLiteral("Einstellungen"));
  auto* layout = new QVBoxLayout(this);

  auto* application = new QGroupBox(QStringLiteral("Anwendung"), this);
  auto* applicationLayout = new QVBoxLayout(application);
  applicationLayout->addWidget(new QLabel(QStringLiteral("Verzeichnis mit den Installations-Dateien dieser Anwendung"), application));
  auto* installRow = new QHBoxLayout;
  EditInstallDir = new QLineEdit(application);
  InstallDirButton = new QPushButton(QStringLiteral("..."), application);
  installRow->addWidget(EditInstallDir);
  installRow->addWidget(InstallDirButton);
  applicationLayout->addLayout(installRow);
  CheckAskLinked = new QCheckBox(QStringLiteral("Bei der Eingabe angekoppelter Datensätze immer nachfragen"), application);
  applicationLayout->addWidget(CheckAskLinked);
  layout->addWidget(application);

  auto* network = new QGroupBox(QStringLiteral("Netzwerk"), this);
  auto* networkLayout = new QVBoxLayout(network);
  networkLayout->addWidget(new QLabel(QStringLiteral("Name des Rechners"), network));
  EditStationName = new QLineEdit(network);
  networkLayout->addWidget(EditStationName);
  networkLayout->addWidget(new QLabel(QStringLiteral("Privates Verzeichnis"), network));
  auto* privateRow = new QHBoxLayout;
  EditPrivDir = new QLineEdit(network);
  PrivDirButton = new QPushButton(QStringLiteral("..."), network);
  privateRow->addWidget(EditPrivDir);
  privateRow->addWidget(PrivDirButton);
  networkLayout->addLayout(privateRow);
  layout->addWidget(network);

  auto* logging = new QGroupBox(QStringLiteral("Logging"), this);
  auto* loggingLayout = new QHBoxLayout(logging);
  LogNone = new QRadioButton(QStringLiteral("Kein"), logging);
  LogHints = new QRadioButton(QStringLiteral("Hinweise"), logging);
  LogWarnings = new QRadioButton(QStringLiteral("Warnungen"), logging);
  LogErrors = new QRadioButton(QStringLiteral("Fehler"), logging);
  for (QRadioButton* button : {LogNone, LogHints, LogWarnings, LogErrors}) loggingLayout->addWidget(button);
  // The four buttons share one parent, so Qt keeps them exclusive. Checking one here gives the
  // group a defined state, and SetLogLevel never has to uncheck the others.
  LogNone->setChecked(true);
  layout->addWidget(logging);

  SmallDlgOkCancel(this, OKButton, CancelButton, QStringLiteral("Abbrechen"));
  layout->addLayout(SmallDlgButtonRow(OKButton, CancelButton));
  connect(InstallDirButton, &QPushButton::clicked, this,
          [this] { ChooseFolderInto(EditInstallDir, QStringLiteral("Installations Verzeichnis festlegen")); });
  connect(PrivDirButton, &QPushButton::clicked, this,
          [this] { ChooseFolderInto(EditPrivDir, QStringLiteral("Privates Verzeichnis festlegen")); });
}

int TLmxNetworkDialog::GetLogLevel() const {
  if (LogHints->isChecked()) return 1;
  if (LogWarnings->isChecked()) return 2;
  if (LogErrors->isChecked()) return 3;
  return 0;
}

void TLmxNetworkDialog::SetLogLevel(int Level) {
  switch (Level) {
  case 1: LogHints->setChecked(true); break;
  case 2: LogWarnings->setChecked(true); break;
  case 3: LogErrors->setChecked(true); break;
  default: LogNone->setChecked(true); break;
  }
}

// Returning without QDialog::accept keeps the dialog open with all inputs intact, so the user can
// correct the folder. The installation folder is not checked.
void TLmxNetworkDialog::accept() {
  const QString folder = EditPrivDir->text();
  if (!folder.isEmpty() && !QFileInfo(folder).isDir()) {
    platform::ui::DialogService::Message(this, platform::ui::TMessageKind::Information,
                                         QStringLiteral("Ungültige Eingabe für privates Verzeichnis - Verzeichnis existiert nicht"));
    return;
  }
  QDialog::accept();
}

// Serves both "..." buttons. An edit that names no existing folder simply leaves the tree without
// a preset selection.
void TLmxNetworkDialog::ChooseFolderInto(QLineEdit* Edit, const QString& Title) {
  TLmxChooseFolderDialog dialog(this);
  dialog.setWindowTitle(Title);
  dialog.SetFolder(Edit->text());
  if (platform::ui::DialogService::Exec(dialog) != QDialog::Accepted) return;
  const QString folder = dialog.GetFolder();
  // OK without a selected folder gives an empty string, which must not wipe the text already in
  // the edit.
  if (!folder.isEmpty()) Edit->setText(folder);
}

// ---------------------------------------------------------------- picture option

TLmxPictureOptionDialog::TLmxPictureOptionDialog(QWidget* Parent) : QDialog(Parent) {
  setWindowTitle(QStringLiteral("Optionen beim Import"));
  auto* layout = new QVBoxLayout(this);
  auto* intro = new QLabel(QStringLiteral("Es gibt mehrere Möglichkeiten, wie Sie das Bild mit dem Dokument verbinden können."), this);
  intro->setWordWrap(true);
  layout->addWidget(intro);
  EmbedButton = new QRadioButton(QStringLiteral("Einbetten"), this);
  // Embedding is preset. Both radio buttons have the dialog as parent and exclude each other, so
  // GetEmbed needs to ask only this one.
  EmbedButton->setChecked(true);
  layout->addWidget(EmbedButton);
  layout->addWidget(new QLabel(QStringLiteral("Das gesamte Bild wird in das Dokument aufgenommen."), this));
  LinkButton = new QRadioButton(QStringLiteral("Verknüpfen"), this);
  layout->addWidget(LinkButton);
  layout->addWidget(new QLabel(QStringLiteral("Das Dokument enthält nur einen Verweis auf die Datei mit dem Bild."), this));
  SmallDlgOkCancel(this, OKButton, CancelButton, QStringLiteral("Cancel"));
  layout->addLayout(SmallDlgButtonRow(OKButton, CancelButton));
}

bool TLmxPictureOptionDialog::GetEmbed() const { return EmbedButton->isChecked(); }

// ---------------------------------------------------------------- index choice

TLmxIndexDialog::TLmxIndexDialog(QWidget* Parent) : QDialog(Parent) {
  setWindowTitle(QStringLiteral("Indexauswahl"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(QStringLiteral("Wählen sie aus der Liste der vorhandenen Sortierungen"), this));
  ListBoxIndexes = new QListWidget(this);
  layout->addWidget(ListBoxIndexes);
  SmallDlgOkCancel(this, OKButton, CancelButton, QStringLiteral("Abbrechen"));
  layout->addLayout(SmallDlgButtonRow(OKButton, CancelButton));
  // The double click confirms only with a current row. The OK button has no such condition, so a
  // caller has to expect a current row of -1 after acceptance.
  connect(ListBoxIndexes, &QListWidget::itemDoubleClicked, this, [this] {
    if (ListBoxIndexes->currentRow() >= 0) accept();
  });
}

// ---------------------------------------------------------------- table structure

TLmxTableStructureForm::TLmxTableStructureForm(QWidget* Parent) : QWidget(Parent, Qt::Window | Qt::WindowStaysOnTopHint) {
  // Closing deletes the form, so it must be created with new, and pointers to it are invalid
  // afterwards.
  setAttribute(Qt::WA_DeleteOnClose);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  ListView = new QTreeWidget(this);
  ListView->setRootIsDecorated(false);
  ListView->setFrameShape(QFrame::NoFrame);
  ListView->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Description")});
  ListView->setToolTip(QStringLiteral("The columns of the database table are described and can be modfied by double-clicking."));
  layout->addWidget(ListView);
}

void TLmxTableStructureForm::Fill(nvx::dataset::TNvxTable& Table) {
  ListView->clear();
  // Loads the definitions only when the table has none yet; those already present are shown as
  // they are.
  if (Table.FieldDefsNvx().GetCount() == 0) Table.InitFieldDefs();
  auto& defs = Table.FieldDefsNvx();
  for (int32_t i = 0; i < defs.GetCount(); ++i) {
    const auto& def = defs.GetItem(i);
    // The item belongs to ListView through the parent argument, which frees it on clear or with
    // the form.
    new QTreeWidgetItem(ListView, {SmallDlgAnsi(def.Name()), SmallDlgAnsi(nvx::dataset::NvxDescribeFieldDef(def))});
  }
}

// ---------------------------------------------------------------- field list

TLmxFieldListDialog::TLmxFieldListDialog(QWidget* Parent) : QDialog(Parent) {
  setWindowTitle(QStringLiteral("Dialog"));
  setSizeGripEnabled(true);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(QStringLiteral("Markieren Sie die gewünschten Felder"), this));
  FieldListBox = new QListWidget(this);
  // In this mode a click toggles one row and leaves the others selected, without a modifier key.
  FieldListBox->setSelectionMode(QAbstractItemView::MultiSelection);
  layout->addWidget(FieldListBox);
  SmallDlgOkCancel(this, OKButton, CancelButton, QStringLiteral("Abbrechen"));
  layout->addLayout(SmallDlgButtonRow(OKButton, CancelButton));
}

// The old entries go first, so a null table, or an Open that throws, leaves an empty list and not
// the fields of the previous table.
void TLmxFieldListDialog::SetTable(nvx::dataset::TNvxTable* Table) {
  table_ = Table;
  FieldListBox->clear();
  if (!Table) return;
  Table->Open();
  auto& defs = Table->FieldDefsNvx();
  // Lists only positions covered by both counts: with 12 definitions and 10 fields it stops after
  // 10.
  const int32_t count = std::min(defs.GetCount(), Table->FieldCount());
  for (int32_t i = 0; i < count; ++i) FieldListBox->addItem(SmallDlgAnsi(defs.GetItem(i).Name()));
}

// Counts by the same rule as GetSelected, whose valid indexes are therefore 0 to SelectedCount() -
// 1.
int TLmxFieldListDialog::SelectedCount() const {
  int count = 0;
  for (int row = 0; row < FieldListBox->count(); ++row)
    if (FieldListBox->item(row)->isSelected()) ++count;
  return count;
}

void TLmxFieldListDialog::GetSelected(int I, std::string& Name) const {
  int seen = 0;
  for (int row = 0; row < FieldListBox->count(); ++row) {
    const QListWidgetItem* item = FieldListBox->item(row);
    if (!item->isSelected()) continue;
    if (seen++ == I) {
      Name = QStringToAnsi(item->text());
      return;
    }
  }
}

} // namespace shell::dialogs
