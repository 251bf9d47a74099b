// The index manager.

#include "designers/indexes/NvxIndexManagerFrm.h"

#include <array>
#include <memory>

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QStatusBar>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "api/dataset/NvxTable.h"
#include "api/table/NvxEngDefinitionRecords.h"
#include "api/table/NvxEngTable.h"
#include "designers/indexes/NvxIndexDescriptions.h"
#include "designers/indexes/NvxKeywordTable.h"
#include "designers/indexes/NvxNewIndexDlg.h"
#include "designers/indexes/NvxTableProgress.h"
#include "platform/dataset/IndexDef.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/UiText.h"

namespace designers {

using platform::dataset::TIndexOption;
using platform::dataset::TIndexOptions;
using platform::ui::AnsiToQString;
using platform::ui::DialogService;
using platform::ui::TMessageKind;

namespace {

// Exception texts are read as UTF-8, unlike index names, which pass through AnsiToQString; mixing
// up the two would garble umlauts.
QString ExceptionText(const std::exception& Error) { return QString::fromUtf8(Error.what()); }

std::string WithoutParentheses(const std::string& Text) {
  return Text.size() >= 2 && Text.front() == '(' && Text.back() == ')' ? Text.substr(1, Text.size() - 2) : Text;
}

// A negative result from the engine yields a default record instead of an error, so an index whose
// figures cannot be read still gets its row in the list.
TNvxIndexInfoRec ReadIndexInfo(int16_t Table, const std::string& Name) {
  std::array<uint8_t, TNvxIndexInfoRec::kSize> block{};
  if (NvxTableGetIndexInfo(Table, Name.c_str(), block.data()) < 0) return {};
  return TNvxIndexInfoRec::ReadFrom(block);
}

} // namespace

TIndexManagerFrm::TIndexManagerFrm(QWidget* Parent) : QDialog(Parent) {
  setWindowTitle(u"Index Management"_qs);
  resize(653, 316);
  setSizeGripEnabled(true);
  ToolBar = new QToolBar(this);
  ToolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
  NewIndexAct = ToolBar->addAction(u"&Neu..."_qs, this, &TIndexManagerFrm::NewIndexActExecute);
  EditIndexAct = ToolBar->addAction(u"&Ändern..."_qs, this, &TIndexManagerFrm::EditIndexActExecute);
  RepairAct = ToolBar->addAction(u"&Reparieren"_qs, this, &TIndexManagerFrm::RepairActExecute);
  RepairAllAct = ToolBar->addAction(u"&Alle reparieren"_qs, this, &TIndexManagerFrm::RepairAllActExecute);
  DeleteAct = ToolBar->addAction(u"&Löschen"_qs, this, &TIndexManagerFrm::DeleteActExecute);
  IndexListView = new QTreeWidget(this);
  IndexListView->setRootIsDecorated(false);
  IndexListView->setSelectionBehavior(QAbstractItemView::SelectRows);
  IndexListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
  IndexListView->setHeaderLabels(
      {u"Name"_qs, u"Definition"_qs, u"Optionen"_qs, u"Schlüsselgr."_qs, u"Seitengr."_qs, u"Kapazität"_qs});
  // The widths follow the order of the header labels, so a new column needs an entry in both.
  const std::array<int, 6> widths{150, 220, 62, 70, 65, 65};
  for (int column = 0; column < static_cast<int>(widths.size()); ++column)
    IndexListView->setColumnWidth(column, widths[static_cast<size_t>(column)]);
  IndexStatusBar = new QStatusBar(this);
  IndexStatusBar->setSizeGripEnabled(false);
  StatusPanel = new QLabel;
  StatusPanel->setMinimumWidth(150);
  IndexProgressBar = new QProgressBar;
  IndexProgressBar->setRange(0, 100);
  IndexProgressBar->setValue(0);
  IndexProgressBar->setMaximumWidth(150);
  IndexStatusBar->addWidget(StatusPanel);
  IndexStatusBar->addWidget(IndexProgressBar, 1);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(ToolBar);
  layout->addWidget(IndexListView, 1);
  layout->addWidget(IndexStatusBar);
  // Moving the current row, by the user or by code, updates the status bar through this
  // connection; RepairAllActExecute relies on it while it walks the rows.
  connect(IndexListView, &QTreeWidget::currentItemChanged, this, &TIndexManagerFrm::IndexListViewChange);
}

void TIndexManagerFrm::SetTable(nvx::dataset::TNvxTable* Table) {
  table_ = Table;
  FillList();
}

// Rebuilds the list from the table's index definitions and is run after the actions that may
// change them. It drops the items, so a QTreeWidgetItem pointer or a selection taken before the
// call is no longer valid afterwards.
void TIndexManagerFrm::FillList() {
  IndexListView->clear();
  if (table_ == nullptr) return;
  platform::dataset::TIndexDefs& defs = table_->IndexDefs();
  try {
    // Clearing the updated mark first makes Update read the definitions again instead of keeping
    // the list it already holds. If that fails, the view stays empty, as it was cleared above.
    defs.SetUpdated(false);
    defs.Update();
  } catch (const std::exception& Error) {
    ShowError(ExceptionText(Error));
    return;
  }
  const int16_t handle = table_->TableHandle();
  for (int32_t i = 0; i < defs.Count(); ++i) {
    const platform::dataset::TIndexDef& def = defs.Items(i);
    const TNvxIndexInfoRec info = ReadIndexInfo(handle, def.Name());
    auto* item = new QTreeWidgetItem(IndexListView);
    item->setText(ColName, AnsiToQString(def.Name()));
    item->setText(ColDefinition, IndexDefinitionText(def));
    item->setText(ColOptions, def.Options().Contains(TIndexOption::ixUnique) ? u"unique"_qs : QString());
    item->setText(ColKeySize, QString::number(info.KeyLength));
    item->setText(ColPageSize, QString::number(info.Figure2));
    item->setText(ColCapacity, QString::number(info.Capacity));
    for (const int column : {ColKeySize, ColPageSize, ColCapacity})
      item->setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
  }
  if (IndexListView->topLevelItemCount() > 0) {
    IndexListView->setCurrentItem(IndexListView->topLevelItem(0));
    IndexListView->setFocus();
  }
  // Called directly as well because an empty list has no item to become current; the status panel
  // is then emptied here.
  IndexListViewChange();
}

void TIndexManagerFrm::IndexListViewChange() {
  const QTreeWidgetItem* item = IndexListView->currentItem();
  StatusPanel->setText(item != nullptr ? item->text(ColName) : QString());
  if (item != nullptr) IndexProgressBar->setValue(0);
}

// The name is taken from the row's text and converted back to ANSI. Without a current row the
// result is empty, so the actions test for a row before they use it.
std::string TIndexManagerFrm::SelectedName() const {
  const QTreeWidgetItem* item = IndexListView->currentItem();
  return item != nullptr ? platform::ui::QStringToAnsi(item->text(ColName)) : std::string();
}

void TIndexManagerFrm::ShowError(const QString& Text) { DialogService::Message(this, TMessageKind::Error, Text); }

// Shared by creating and changing an index. A calculated index passes its expression in the place
// of the field list and leaves the descending fields empty; otherwise FieldList(0) supplies the
// fields and FieldList(1) the descending ones. Exceptions go to the caller, which decides what to
// undo.
void TIndexManagerFrm::AddDefinedIndex(const TIndexDefinition& Dialog, const std::string& Name) {
  TIndexOptions options;
  if (Dialog.Unique) options.Include(TIndexOption::ixUnique);
  StatusPanel->setText(AnsiToQString(Name));
  if (Dialog.IsCalculated()) {
    options.Include(TIndexOption::ixExpression);
    table_->AddIndex(Name, Dialog.Expression(), "", options);
  } else {
    table_->AddIndex(Name, Dialog.FieldList(0), Dialog.FieldList(1), options);
  }
}

void TIndexManagerFrm::AddFulltextIndex(const TIndexDefinition& Dialog) {
  const std::string dictionary = Dialog.DictionaryName();
  std::unique_ptr<nvx::dataset::TNvxTable> made;
  // The keyword table must exist before the index that names it. When an existing dictionary is
  // chosen, made stays null, and the cleanup below leaves that table alone.
  if (Dialog.NewDictionary()) made = NvxCreateKeywordTable(*table_, dictionary, Dialog.DictionaryKeywordLength(), false);
  StatusPanel->setText(AnsiToQString(Dialog.IndexName));
  try {
    table_->CreateFulltextIndex(Dialog.IndexName, Dialog.FieldList(2), dictionary);
  } catch (...) {
    // A dictionary made for the index goes with it.
    if (made) {
      try {
        made->DeleteTable();
      } catch (...) {
      }
    }
    throw;
  }
  // Noted after the index has succeeded, so the list does not name a keyword table that was
  // removed again.
  if (made) madeKeywordTables_.push_back(dictionary);
}

void TIndexManagerFrm::NewIndexActExecute() {
  if (table_ == nullptr) return;
  TIndexDefinition dialog(this);
  dialog.SetFormulaEditor(FormulaEditor);
  dialog.setFont(font());
  dialog.SetTable(table_);
  dialog.SetEditableStringLength(true);
  // The dialog object lives outside the loop: after an error it opens again with the entries still
  // in it, until the index is made or the user cancels.
  while (DialogService::Exec(dialog) == QDialog::Accepted) {
    try {
      // Scoped to one attempt, so it is already destroyed when the handler below shows the
      // message.
      const TNvxTableProgress progress(*this, *table_, IndexProgressBar);
      if (table_->TableLevel() < 4) table_->SetCapacity(dialog.IndexCapacity());
      if (dialog.IsFulltext()) AddFulltextIndex(dialog);
      else AddDefinedIndex(dialog, dialog.IndexName);
      break;
    } catch (const std::exception& Error) {
      ShowError(ExceptionText(Error));
    }
  }
  FillList();
}

// Replaces an index by its edited definition. Under a new name the two can exist side by side, so
// the old one is kept until the new one is built. Under the same name the old one has to go first,
// and its saved definition serves to make it again if the build fails.
bool TIndexManagerFrm::ChangeIndex(const std::string& OldName, const TIndexDefinition& Dialog) {
  const platform::dataset::TIndexDef& oldDef = table_->IndexDefs().Find(OldName);
  TIndexOptions oldOptions = oldDef.Options();
  oldOptions.Exclude(TIndexOption::ixPrimary);
  // These are copies, because oldDef refers into the table's definitions, which deleting the index
  // may change before the restore needs them.
  const std::string oldFields =
      oldOptions.Contains(TIndexOption::ixExpression) ? WithoutParentheses(oldDef.Expression()) : oldDef.Fields();
  const std::string oldDescending = oldDef.DescFields();
  const TNvxTableProgress progress(*this, *table_, IndexProgressBar);
  // Names are compared in normalized form and case blind, so renaming "Ort" to "ORT" counts as the
  // same name and takes the path that deletes first.
  const bool sameName = AnsiToQString(table_->NormalizeIndexName(Dialog.IndexName))
                            .compare(AnsiToQString(table_->NormalizeIndexName(OldName)), Qt::CaseInsensitive) == 0;
  try {
    if (!sameName) {
      // The new index is built first; only then does the old one go.
      AddDefinedIndex(Dialog, Dialog.IndexName);
      table_->DeleteIndex(OldName);
      return true;
    }
    table_->DeleteIndex(OldName);
  } catch (const std::exception& Error) {
    ShowError(ExceptionText(Error));
    return false;
  }
  try {
    AddDefinedIndex(Dialog, Dialog.IndexName);
    return true;
  } catch (const std::exception& Error) {
    // The name is the old index's: it is made again as it was.
    try {
      table_->AddIndex(OldName, oldFields, oldDescending, oldOptions);
    } catch (const std::exception&) {
      // The message below names the failure that matters.
    }
    // Shown after the attempt to restore, and it reports why the new definition failed, whether or
    // not the old index came back.
    ShowError(ExceptionText(Error));
    return false;
  }
}

void TIndexManagerFrm::EditIndexActExecute() {
  const QTreeWidgetItem* item = IndexListView->currentItem();
  // A defective index is recognized by its text in the definition column; it has no readable
  // definition for the dialog to load.
  if (table_ == nullptr || item == nullptr || item->text(ColDefinition) == QString::fromUtf16(kDefectIndexText)) return;
  const std::string oldName = SelectedName();
  TIndexDefinition dialog(this);
  dialog.SetFormulaEditor(FormulaEditor);
  dialog.setFont(font());
  dialog.SetTable(table_);
  dialog.SetEditableStringLength(true);
  dialog.LoadIndex(oldName);
  // An accepted dialog without changes is ignored, which spares the table a needless delete and
  // rebuild.
  if (DialogService::Exec(dialog) == QDialog::Accepted && dialog.IsChanged()) ChangeIndex(oldName, dialog);
  FillList();
}

bool TIndexManagerFrm::RepairIndex(const std::string& Name) {
  // Remembers whether the table was closed, so that it is closed again on success and on failure;
  // a table the caller had open stays open.
  const bool openedHere = !table_->Active();
  try {
    const TNvxTableProgress progress(*this, *table_, IndexProgressBar);
    StatusPanel->setText(AnsiToQString(Name));
    // Paints at once, since the rebuild may hold up the event loop and the newly selected row
    // would otherwise show late.
    IndexListView->repaint();
    if (openedHere) table_->Open();
    table_->RebuildIndex(Name);
    if (openedHere) table_->Close();
    return true;
  } catch (const std::exception& Error) {
    // Active is checked because Open itself may be what failed.
    if (openedHere && table_->Active()) table_->Close();
    ShowError(u"Index %1 kann nicht regeneriert werden"_qs.arg(AnsiToQString(Name)) + u"\n"_qs + ExceptionText(Error));
    return false;
  }
}

void TIndexManagerFrm::RepairActExecute() {
  if (table_ == nullptr || IndexListView->currentItem() == nullptr) return;
  RepairIndex(SelectedName());
  FillList();
}

// Repairs row after row; a failed index shows its message and the loop goes on with the next. The
// list is refilled after the loop, so the rows do not change while they are being counted.
void TIndexManagerFrm::RepairAllActExecute() {
  if (table_ == nullptr) return;
  for (int row = 0; row < IndexListView->topLevelItemCount(); ++row) {
    IndexListView->setCurrentItem(IndexListView->topLevelItem(row));
    RepairIndex(SelectedName());
  }
  FillList();
  // Set after FillList, which puts the name of the first index into the panel and would overwrite
  // this text.
  StatusPanel->setText(u"Fertig"_qs);
  IndexProgressBar->setValue(0);
}

void TIndexManagerFrm::DeleteActExecute() {
  if (table_ == nullptr || IndexListView->currentItem() == nullptr) return;
  const std::string name = SelectedName();
  // The window is disabled from the question until the deletion and refill are done, so no second
  // action can start from it meanwhile; both answers reach the line that enables it again.
  setEnabled(false);
  const int answer =
      DialogService::Message(this, TMessageKind::Information,
                             u"Der Index %1 wird gelöscht.\r\nSind Sie sicher?"_qs.arg(AnsiToQString(name)),
                             platform::ui::TMessageButtons::OkCancel);
  if (answer == platform::ui::IdOk) {
    try {
      table_->DeleteIndex(name);
    } catch (const std::exception& Error) {
      ShowError(u"Index %1 kann nicht gelöscht werden:"_qs.arg(AnsiToQString(name)) + ExceptionText(Error));
    }
    // Refilled after a failed deletion too, so the list shows what the table really holds.
    FillList();
  }
  setEnabled(true);
}

} // namespace designers
