// The table link dialog.

#include "designers/datamodel/LmxTableLinkDlg.h"

#include <vector>

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "api/dataset/NvxDatabase.h"
#include "api/dataset/NvxFieldDefs.h"
#include "api/dataset/NvxTable.h"
#include "api/session/NvxEngSession.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/UiText.h"

namespace designers {

using platform::ui::AnsiToQString;

namespace {

// Counted in characters without the terminator: a list of up to 255 characters takes one engine
// call in ReadLinks, a longer one a second.
constexpr int32_t kFirstLinkRead = 255;
// The most text taken of an engine message; LastEngineMessage allocates one char more, so that a
// zero still ends a message of full length.
constexpr int32_t kEngineMessageMaximum = 65535;

// The bare file name shown in the table boxes, which is also what ends up in the link text. Either
// slash counts as a separator, and without one lastIndexOf gives -1, so mid(0) keeps the whole
// name. Just the last extension goes: "data/kunden.alt.dat" becomes "kunden.alt".
QString TableEntryName(const nvx::dataset::TNvxTable& Table) {
  QString name = AnsiToQString(Table.TableName());
  name = name.mid(std::max(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\')) + 1);
  const int dot = name.lastIndexOf(u'.');
  return dot < 0 ? name : name.left(dot);
}

// The table behind the selected entry, or null when none is selected. The cast is valid because
// FillTables stores each TNvxTable pointer as void*; entries added elsewhere must do the same.
nvx::dataset::TNvxTable* EntryTable(const QComboBox& Tables) {
  return Tables.currentIndex() < 0 ? nullptr
                                   : static_cast<nvx::dataset::TNvxTable*>(Tables.currentData().value<void*>());
}

} // namespace

TLmxTableLinkDialog::TLmxTableLinkDialog(QWidget* Parent) : QDialog(Parent) {
  setMinimumWidth(410);
  setFixedHeight(300);
  TableAComboBox = new QComboBox;
  FieldAComboBox = new QComboBox;
  FieldAComboBox->setEditable(true);
  TableBComboBox = new QComboBox;
  FieldBComboBox = new QComboBox;
  FieldBComboBox->setEditable(true);
  ButtonAssistentA = new QPushButton(u"f(x)"_qs);
  ButtonAssistentB = new QPushButton(u"f(x)"_qs);
  ListBoxTableLinks = new QListWidget;
  ButtonAddLink = new QPushButton(u"Hinzufügen"_qs);
  ButtonReplaceLink = new QPushButton(u"Ersetzen"_qs);
  ButtonRemoveLink = new QPushButton(u"Entfernen"_qs);
  ButtonOK = new QPushButton(u"OK"_qs);
  ButtonOK->setDefault(true);
  ButtonCancel = new QPushButton(u"Abbrechen"_qs);
  // Needs both formula buttons to exist, as it sets their enabled state; with no editor given yet
  // they start disabled.
  SetFormulaEditor(nullptr);
  // The boxes are filled after the first show: each keeps the width of its
  // longest entry, and the formula buttons take no more than their text.
  for (QComboBox* box : {TableAComboBox, FieldAComboBox, TableBComboBox, FieldBComboBox})
    box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  for (QPushButton* button : {ButtonAssistentA, ButtonAssistentB})
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

  auto* sides = new QGridLayout;
  sides->addWidget(new QLabel(u"Tabelle"_qs), 0, 0);
  sides->addWidget(TableAComboBox, 0, 1);
  sides->addWidget(new QLabel(u"Spalte"_qs), 0, 2);
  sides->addWidget(FieldAComboBox, 0, 3);
  sides->addWidget(ButtonAssistentA, 0, 4);
  sides->addWidget(new QLabel(u"ist verknüpft mit"_qs), 1, 0);
  sides->addWidget(TableBComboBox, 1, 1);
  sides->addWidget(new QLabel(u"stimmt überein mit"_qs), 1, 2);
  sides->addWidget(FieldBComboBox, 1, 3);
  sides->addWidget(ButtonAssistentB, 1, 4);
  auto* listButtons = new QVBoxLayout;
  for (QPushButton* button : {ButtonAddLink, ButtonReplaceLink, ButtonRemoveLink}) listButtons->addWidget(button);
  listButtons->addStretch();
  auto* list = new QHBoxLayout;
  list->addWidget(ListBoxTableLinks, 1);
  list->addLayout(listButtons);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ButtonOK);
  buttons->addWidget(ButtonCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(sides);
  layout->addWidget(new QLabel(u"Liste der bestehenden Verknüpfungen"_qs));
  layout->addLayout(list, 1);
  layout->addLayout(buttons);

  // Picking a table refills the column box beside it, and the new entries may be longer than the
  // old ones, so the dialog is measured again.
  connect(TableAComboBox, &QComboBox::currentIndexChanged, this, [this] {
    FillFields(*TableAComboBox, *FieldAComboBox);
    WidenToFit();
  });
  connect(TableBComboBox, &QComboBox::currentIndexChanged, this, [this] {
    FillFields(*TableBComboBox, *FieldBComboBox);
    WidenToFit();
  });
  // Fires on selections made by code as well as by the user: ReadLinks relies on it to load the
  // first link into the sides, and ButtonAddLinkClick blocks it.
  connect(ListBoxTableLinks, &QListWidget::currentRowChanged, this, &TLmxTableLinkDialog::ListBoxTableLinksClick);
  connect(ButtonAddLink, &QPushButton::clicked, this, &TLmxTableLinkDialog::ButtonAddLinkClick);
  connect(ButtonReplaceLink, &QPushButton::clicked, this, &TLmxTableLinkDialog::ButtonReplaceLinkClick);
  connect(ButtonRemoveLink, &QPushButton::clicked, this, &TLmxTableLinkDialog::ButtonRemoveLinkClick);
  connect(ButtonAssistentA, &QPushButton::clicked, this, &TLmxTableLinkDialog::ButtonAssistentAClick);
  connect(ButtonAssistentB, &QPushButton::clicked, this, &TLmxTableLinkDialog::ButtonAssistentBClick);
  connect(ButtonOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TLmxTableLinkDialog::SetFormulaEditor(TFormulaEditor Editor) {
  formulaEditor_ = std::move(Editor);
  ButtonAssistentA->setEnabled(static_cast<bool>(formulaEditor_));
  ButtonAssistentB->setEnabled(static_cast<bool>(formulaEditor_));
}

// Session 0 is passed to the engine calls while no database is set.
int16_t TLmxTableLinkDialog::Session() const { return Database != nullptr ? Database->SessionHandle() : int16_t{0}; }

// The order matters: ReadLinks selects the first link, whose handler looks its tables up in the
// boxes, so FillTables comes first. The width is taken last, when the boxes hold their entries.
// Showing the dialog again replaces the list with the links the session holds.
void TLmxTableLinkDialog::showEvent(QShowEvent* Event) {
  QDialog::showEvent(Event);
  FillTables();
  ReadLinks();
  WidenToFit();
}

void TLmxTableLinkDialog::WidenToFit() {
  // Lets the layout take in the changed contents before sizeHint is asked. Only the width is
  // adjusted, since the constructor fixes the height.
  layout()->activate();
  if (const int wanted = sizeHint().width(); wanted > width()) resize(wanted, height());
}

void TLmxTableLinkDialog::FillTables() {
  for (QComboBox* box : {TableAComboBox, TableBComboBox}) {
    // Adding the first entry to an empty box makes it current, which would run FillFields for a
    // table nobody chose.
    const QSignalBlocker blocker(box);
    box->clear();
    for (nvx::dataset::TNvxTable* table : Tables)
      if (table != nullptr) box->addItem(TableEntryName(*table), QVariant::fromValue(static_cast<void*>(table)));
    // Undoes that automatic selection, so both sides start without a table and ComposeLink refuses
    // until one is picked on each.
    box->setCurrentIndex(-1);
  }
  // The blocked signals kept FillFields from running, so columns of an earlier show are removed
  // here.
  FieldAComboBox->clear();
  FieldBComboBox->clear();
}

// Replaces the list with the session's links, dropping lines not yet handed over. The returned
// length decides whether one read was enough: 600, for instance, leads to a buffer of 601
// characters and a second read of 600.
void TLmxTableLinkDialog::ReadLinks() {
  ListBoxTableLinks->clear();
  std::vector<char16_t> buffer(kFirstLinkRead + 1, u'\0');
  int32_t length = NvxGetTableLinks(Session(), buffer.data(), kFirstLinkRead);
  if (length > kFirstLinkRead) {
    // The list is longer than the first read took: read it whole.
    buffer.assign(static_cast<size_t>(length) + 1, u'\0');
    length = NvxGetTableLinks(Session(), buffer.data(), length);
  }
  // Nothing to list, or a failed read: the list stays empty and the sides are left as they are.
  if (length <= 0) return;
  // Takes the text up to its first zero, but never more than the reported length. The extra zeroed
  // element at the end of the buffer is what stops the string_view from running past it.
  const QString text = QString::fromUtf16(buffer.data(), std::min<qsizetype>(length, std::u16string_view(buffer.data()).size()));
  ListBoxTableLinks->addItems(SplitTableLinks(text));
  // Runs ListBoxTableLinksClick through the row signal, which shows the first link in the two
  // sides.
  if (ListBoxTableLinks->count() > 0) ListBoxTableLinks->setCurrentRow(0);
}

QStringList TLmxTableLinkDialog::Links() const {
  QStringList lines;
  for (int i = 0; i < ListBoxTableLinks->count(); ++i) lines << ListBoxTableLinks->item(i)->text();
  return lines;
}

// Offers the columns of the table selected in Tables, while the text in the edit survives the
// change of table, so a typed expression need not be entered again.
void TLmxTableLinkDialog::FillFields(QComboBox& Tables, QComboBox& Fields) {
  const QString kept = Fields.currentText();
  Fields.clear();
  nvx::dataset::TNvxTable* table = EntryTable(Tables);
  if (table == nullptr) return;
  try {
    // The definitions are loaded only when none are there yet and the table is not open; otherwise
    // those present are used.
    if (table->FieldDefsNvx().GetCount() == 0 && !table->Active()) table->InitFieldDefs();
    nvx::dataset::TNvxFieldDefs& defs = table->FieldDefsNvx();
    for (int32_t i = 0; i < defs.GetCount(); ++i) Fields.addItem(AnsiToQString(defs.GetItem(i).Name()));
  } catch (const std::exception&) {
    // A table whose columns cannot be read offers none; keys can be typed.
  }
  // Filling the box selected its first column, and deselecting changes the edit text too, so the
  // kept text has to be put back last.
  Fields.setCurrentIndex(-1);
  Fields.setEditText(kept);
}

// MatchFixedString compares whole names without regard to case. A name not in the box gives index
// -1, which clears the selection instead of leaving the previous link's table standing.
void TLmxTableLinkDialog::SelectTable(QComboBox& Tables, const QString& Name) {
  Tables.setCurrentIndex(Tables.findText(Name, Qt::MatchFixedString));
}

void TLmxTableLinkDialog::ShowKey(QComboBox& Fields, const QString& Key) {
  // An expression that names no column leaves the list without selection;
  // its text stays in the edit, so that replacing the line keeps it.
  Fields.setCurrentIndex(Fields.findText(Key, Qt::MatchFixedString));
  Fields.setEditText(Key);
}

// Loads the selected line into the two sides. Tables go first, because a changed table makes
// FillFields rebuild the column box; the keys set afterwards are then final. A line that does not
// parse leaves the sides unchanged.
void TLmxTableLinkDialog::ListBoxTableLinksClick() {
  const QListWidgetItem* item = ListBoxTableLinks->currentItem();
  if (item == nullptr) return;
  const std::optional<TLmxTableLink> link = ParseTableLink(item->text());
  if (!link) return;
  SelectTable(*TableAComboBox, link->TableA);
  SelectTable(*TableBComboBox, link->TableB);
  ShowKey(*FieldAComboBox, link->KeyA);
  ShowKey(*FieldBComboBox, link->KeyB);
}

// Reads the message of the session's last error; the error number is not used. Call it straight
// after the refused engine call, before another one on the same session.
QString TLmxTableLinkDialog::LastEngineMessage() const {
  std::vector<char> text(kEngineMessageMaximum + 1, '\0');
  int16_t number = 0;
  (void)NvxGetLastError(Session(), &number, text.data(), kEngineMessageMaximum);
  return AnsiToQString(std::string(text.data()));
}

void TLmxTableLinkDialog::ShowError(const QString& Text) {
  platform::ui::DialogService::Message(this, platform::ui::TMessageKind::Error, Text);
}

// Only the tables are required here; keys, even empty ones, are left for the engine to judge.
// Tables "kunden" and "auftrag" with key "Nr" on both sides give "$kunden[Nr]=$auftrag[Nr]", and
// any nonzero check result counts as refusal.
std::optional<QString> TLmxTableLinkDialog::ComposeLink() {
  if (TableAComboBox->currentIndex() < 0 || TableBComboBox->currentIndex() < 0) {
    ShowError(u"Ausdruck nicht vollständig"_qs);
    return std::nullopt;
  }
  const QString link = ComposeTableLink({TableAComboBox->currentText(), FieldAComboBox->currentText().trimmed(),
                                         TableBComboBox->currentText(), FieldBComboBox->currentText().trimmed()});
  if (NvxCheckTableLink(Session(), link.toStdU16String().c_str()) != 0) {
    ShowError(LastEngineMessage());
    return std::nullopt;
  }
  return link;
}

void TLmxTableLinkDialog::ButtonAddLinkClick() {
  const std::optional<QString> link = ComposeLink();
  if (!link) return;
  // Selecting the new row would otherwise reload both sides from its text; blocked, they stay as
  // the user left them for the next link.
  const QSignalBlocker blocker(ListBoxTableLinks);
  ListBoxTableLinks->addItem(*link);
  ListBoxTableLinks->setCurrentRow(ListBoxTableLinks->count() - 1);
}

// Overwrites the selected line in place, so its position in the list is kept; a refused link
// leaves the old text.
void TLmxTableLinkDialog::ButtonReplaceLinkClick() {
  QListWidgetItem* item = ListBoxTableLinks->currentItem();
  if (item == nullptr) return;
  const std::optional<QString> link = ComposeLink();
  if (link) item->setText(*link);
}

void TLmxTableLinkDialog::ButtonRemoveLinkClick() {
  const int row = ListBoxTableLinks->currentRow();
  if (row < 0) return;
  // takeItem hands the item over to the caller, so it must be deleted here.
  delete ListBoxTableLinks->takeItem(row);
  // Selects the line that moved up, or the new last one: of three lines, removing row 2 selects
  // min(2, 1) = 1.
  if (ListBoxTableLinks->count() > 0) ListBoxTableLinks->setCurrentRow(std::min(row, ListBoxTableLinks->count() - 1));
}

// The editor takes the table by reference, hence the return when none is selected. A cancelled
// edit gives no value and leaves the text alone.
void TLmxTableLinkDialog::EditFormula(QComboBox& Tables, QComboBox& Fields) {
  nvx::dataset::TNvxTable* table = EntryTable(Tables);
  if (!formulaEditor_ || table == nullptr) return;
  const std::optional<QString> formula = formulaEditor_(*table, Fields.currentText());
  if (formula) ShowKey(Fields, *formula);
}

void TLmxTableLinkDialog::ButtonAssistentAClick() { EditFormula(*TableAComboBox, *FieldAComboBox); }
void TLmxTableLinkDialog::ButtonAssistentBClick() { EditFormula(*TableBComboBox, *FieldBComboBox); }

// accept and reject both end here, so this is where OK writes the links. When the engine refuses
// them, the base call is skipped: the dialog stays open with its list intact for correction.
// Cancelling writes nothing.
void TLmxTableLinkDialog::done(int Result) {
  if (Result == QDialog::Accepted &&
      NvxSetTableLinks(Session(), JoinTableLinks(Links()).toStdU16String().c_str()) != 0) {
    ShowError(LastEngineMessage());
    return;
  }
  QDialog::done(Result);
}

} // namespace designers
