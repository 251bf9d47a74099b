// The data model window.

#include "designers/datamodel/LmxDataModelFrm.h"

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMenuBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "api/dataset/NvxTable.h"
#include "designers/datamodel/LmxTablePropertiesFrm.h"
#include "designers/indexes/NvxIndexManagerFrm.h"
#include "designers/menus/LmxMenuUtils.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/UiText.h"

namespace designers {

using platform::ui::AnsiToQString;
using platform::ui::DialogService;
using platform::ui::TMessageKind;

namespace {

// Both names become QStrings first, so case is ignored by Unicode rules and not byte by byte.
// Every match between a box and a table goes through this test.
bool SameTableIdent(const std::string& A, const std::string& B) {
  return AnsiToQString(A).compare(AnsiToQString(B), Qt::CaseInsensitive) == 0;
}

// The wait cursor while it lives.
class TDataModelWaitCursor {
public:
  TDataModelWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~TDataModelWaitCursor() { QApplication::restoreOverrideCursor(); }
  // Each restore must answer one set on QApplication's cursor stack; a copied object would restore
  // once too often.
  TDataModelWaitCursor(const TDataModelWaitCursor&) = delete;
  TDataModelWaitCursor& operator=(const TDataModelWaitCursor&) = delete;
};

} // namespace

TDataModelFrm::TDataModelFrm(QWidget* Owner) : TLmxStandardForm(Owner) {
  setWindowTitle(u"Datenmodell"_qs);
  auto* client = new QWidget;
  ScrollBox = new QScrollArea(client);
  ScrollBox->setFrameShape(QFrame::NoFrame);
  ScrollBox->setBackgroundRole(QPalette::Base);
  boxArea_ = new QWidget;
  boxArea_->setBackgroundRole(QPalette::Base);
  boxArea_->setAutoFillBackground(true);
  // The scroll area does not resize its widget by default, so boxArea_ keeps the size that
  // ArrangeBoxes gives it, and the scroll bars follow from that size.
  ScrollBox->setWidget(boxArea_);
  // Wheel events arrive at the viewport, not at the scroll area itself, so the filter has to sit
  // there.
  ScrollBox->viewport()->installEventFilter(this);
  DataModelToolBar = new QToolBar(client);
  DataModelToolBar->setIconSize(QSize(20, 20));
  DataModelToolBar->hide();
  DataModelStatusBar = new QStatusBar(client);
  DataModelStatusBar->hide();
  auto* layout = new QVBoxLayout(client);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(ScrollBox);
  setWidget(client);
  resize(kFirstWidth, kFirstHeight);
  // The order matters: CreateActions adds to the tool bar made above, CreateMenus puts the
  // finished actions into the menus, and the update then disables the table actions, as no box is
  // selected yet.
  CreateActions();
  CreateMenus();
  ActTableShowIndexesUpdate();
}

TDataModelFrm::~TDataModelFrm() = default;

void TDataModelFrm::CreateActions() {
  // Makes an action owned by the form and connected to the given member function. An empty hint
  // leaves the status tip empty, while the tool tip falls back to the caption.
  const auto make = [this](const QString& Caption, const QString& Hint, void (TDataModelFrm::*Handler)()) {
    auto* action = new QAction(Caption, this);
    action->setStatusTip(Hint);
    action->setToolTip(Hint.isEmpty() ? Caption : Hint);
    connect(action, &QAction::triggered, this, Handler);
    return action;
  };
  ActTableShowIndexes = make(u"&Indexe ..."_qs, u"Öffnet die Indexverwaltung"_qs, &TDataModelFrm::ActTableShowIndexesExecute);
  ActEditTableStructure =
      make(u"&Tabellenstruktur bearbeiten..."_qs,
           u"Startet den Tabellen-Designer um die Struktur der Tabelle zu bearbeiten"_qs,
           &TDataModelFrm::ActEditTableStructureExecute);
  ActTableFullTextIndex = make(u"&Volltext-Index erstellen..."_qs,
                               u"Startet den Assistenten zur Erstellung eines Volltextindex"_qs,
                               &TDataModelFrm::ActTableFullTextIndexExecute);
  ActTableStaticLinks = make(u"Verkn&üpfungen..."_qs, QString(), &TDataModelFrm::ActTableStaticLinksExecute);
  ActTableRename = make(u"&Umbenennen..."_qs, QString(), &TDataModelFrm::ActTableRenameExecute);
  ActTableRepair = make(u"&Reparieren..."_qs, QString(), &TDataModelFrm::ActTableRepairExecute);
  ActViewTableStructure = make(u"Tabellenstruktur anzeigen..."_qs,
                               u"Startet den Tabellen-Designer um die Struktur der Tabelle anzuzeigen"_qs,
                               &TDataModelFrm::ActViewTableStructureExecute);
  ActLayoutInWindow = make(u"Im Fenster anordnen"_qs, QString(), &TDataModelFrm::ActLayoutInWindowExecute);
  DataModelToolBar->addAction(ActTableShowIndexes);
  DataModelToolBar->addAction(ActEditTableStructure);
}

// The main menu and the context menu share the same QAction objects, so enabling or disabling an
// action takes effect in both at once.
void TDataModelFrm::FillTableMenu(QMenu& Menu) {
  Menu.addAction(ActViewTableStructure);
  Menu.addAction(ActEditTableStructure);
  Menu.addAction(ActTableShowIndexes);
  Menu.addAction(ActTableFullTextIndex);
  Menu.addSeparator();
  Menu.addAction(ActTableRepair);
  Menu.addAction(ActTableRename);
  Menu.addSeparator();
  Menu.addAction(ActTableStaticLinks);
}

void TDataModelFrm::CreateMenus() {
  TableMenu = new QMenu(u"&Tabelle"_qs, this);
  FillTableMenu(*TableMenu);
  ViewMenu = new QMenu(u"&Ansicht"_qs, this);
  ViewMenu->addAction(ActLayoutInWindow);
  // The menu bar has no parent and is owned by the unique_ptr. Its menus belong to the form, since
  // addMenu does not take ownership of them.
  MainMenu = std::make_unique<QMenuBar>();
  MainMenu->setObjectName(u"MainMenu"_qs);
  for (QMenu* menu : {TableMenu, ViewMenu}) {
    MainMenu->addMenu(menu);
    designers::SetGroupIndex(*menu->menuAction(), 2);
  }
  PopupMenu1 = new QMenu(this);
  FillTableMenu(*PopupMenu1);
}

// The children of boxArea_ are the only record of the boxes, so a deleted box drops out by itself.
// The order is that of creation as long as no box is raised or lowered. The result is a copy, and
// its pointers hold only until a box is deleted.
std::vector<TTableElementsFrm*> TDataModelFrm::Boxes() const {
  std::vector<TTableElementsFrm*> boxes;
  for (QObject* child : boxArea_->children())
    if (auto* box = dynamic_cast<TTableElementsFrm*>(child); box != nullptr) boxes.push_back(box);
  return boxes;
}

TTableElementsFrm* TDataModelFrm::FindBox(const std::string& TableIdent) const {
  // A box without a table is passed over, and nullptr means that no box shows this ident.
  for (TTableElementsFrm* box : Boxes())
    if (box->Table() != nullptr && SameTableIdent(box->Table()->GetTableIdent(), TableIdent)) return box;
  return nullptr;
}

TTableElementsFrm* TDataModelFrm::NewBox(nvx::dataset::TNvxTable* Table) {
  // boxArea_ owns the box as its parent; SyncBoxes deletes it earlier when its table is no longer
  // listed.
  auto* box = new TTableElementsFrm(boxArea_);
  box->SetTable(Table);
  box->OnActivate = [this](TTableElementsFrm& Box) { SelectBox(&Box); };
  // The action is not told which box was double-clicked; it works on selectedBox_.
  box->OnListDoubleClick = [this](TTableElementsFrm&) { ActEditTableStructureExecute(); };
  box->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(box, &QWidget::customContextMenuRequested, this, [this, box](const QPoint& At) {
    // Selecting comes first, because the menu's actions work on selectedBox_ and are enabled by
    // the selection.
    SelectBox(box);
    PopupMenu1->popup(box->mapToGlobal(At));
  });
  // A child added to a parent that is already visible stays hidden until it is shown explicitly.
  box->show();
  return box;
}

// Brings the boxes into line with tables_: boxes without a listed table go, the others are
// refreshed, and missing ones are made. With boxes A and B and the tables B and C, A is deleted, B
// refreshed and C added. Deleting inside the loop is possible because it runs over the copy from
// Boxes.
void TDataModelFrm::SyncBoxes() {
  std::vector<TTableElementsFrm*> boxes = Boxes();
  for (auto it = boxes.rbegin(); it != boxes.rend(); ++it) {
    TTableElementsFrm* box = *it;
    const bool listed = std::any_of(tables_.begin(), tables_.end(), [box](nvx::dataset::TNvxTable* Table) {
      return Table != nullptr && box->Table() != nullptr && SameTableIdent(Table->GetTableIdent(), box->Table()->GetTableIdent());
    });
    if (listed) continue;
    // Must be cleared before the delete, or SelectBox would later call SetActiveLook on a box that
    // is gone.
    if (box == selectedBox_) selectedBox_ = nullptr;
    delete box;
  }
  for (nvx::dataset::TNvxTable* table : tables_) {
    if (table == nullptr) continue;
    // The search runs anew for each table and also finds boxes made in this loop, so an ident
    // listed twice gets one box.
    if (TTableElementsFrm* box = FindBox(table->GetTableIdent()); box != nullptr) box->RefreshColumns();
    else NewBox(table);
  }
  ArrangeBoxes();
  if (selectedBox_ == nullptr)
    for (TTableElementsFrm* box : Boxes()) SelectBox(box);
  ActTableShowIndexesUpdate();
}

void TDataModelFrm::RefreshTable(const std::string& TableIdent) {
  if (TTableElementsFrm* box = FindBox(TableIdent); box != nullptr) box->RefreshColumns();
}

// Lays the boxes out in rows from the top left, in the order of Boxes, and then fits boxArea_
// around them with a margin of 5. Without boxes the area shrinks to 5 by 5.
void TDataModelFrm::ArrangeBoxes() {
  int x = 5, y = 5, right = 0, bottom = 0;
  for (TTableElementsFrm* box : Boxes()) {
    box->setGeometry(x, y, kBoxWidth, kBoxHeight);
    right = std::max(right, x + kBoxWidth);
    bottom = std::max(bottom, y + kBoxHeight);
    // Decides where the next box goes, after the current one is placed. For the first box x is 5,
    // so a form narrower than 553 starts a new row after every box, and a wider one puts the
    // second box beside it. The width is that of the form, not of the viewport.
    if (width() < x + 548) {
      y += kBoxStepY;
      x = 5;
    } else {
      x += kBoxStepX;
    }
  }
  boxArea_->resize(right + 5, bottom + 5);
  // Scrolls back to the start so that the first box is in view after the new layout.
  ScrollBox->horizontalScrollBar()->setValue(0);
  ScrollBox->verticalScrollBar()->setValue(0);
}

void TDataModelFrm::SelectBox(TTableElementsFrm* Box) {
  // Only a different box loses its active look, so selecting the same box again does not switch it
  // off. A null Box clears the selection and thereby disables the table actions.
  if (selectedBox_ != nullptr && selectedBox_ != Box) selectedBox_->SetActiveLook(false);
  if (Box != nullptr) Box->SetActiveLook(true);
  selectedBox_ = Box;
  ActTableShowIndexesUpdate();
}

void TDataModelFrm::showEvent(QShowEvent* Event) {
  TLmxStandardForm::showEvent(Event);
  // Runs at every show, so changes to tables_ made while the window was hidden appear then, laid
  // out for the width it has now.
  SyncBoxes();
}

bool TDataModelFrm::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == ScrollBox->viewport() && Event->type() == QEvent::Wheel) {
    const auto* wheel = static_cast<QWheelEvent*>(Event);
    QScrollBar* bar = ScrollBox->verticalScrollBar();
    // Each wheel event moves by one fixed step, whatever the size of its delta; a negative delta
    // moves down. The scroll bar itself keeps the value within its range.
    bar->setValue(bar->value() + (wheel->angleDelta().y() < 0 ? kWheelStep : -kWheelStep));
    // Stops the event here, or the scroll area would scroll a second time by its own step.
    return true;
  }
  return TLmxStandardForm::eventFilter(Watched, Event);
}

void TDataModelFrm::ActTableShowIndexesUpdate() {
  const bool any = selectedBox_ != nullptr;
  // ActViewTableStructure and ActLayoutInWindow are not in this list and stay enabled. Viewing
  // without a selection does nothing, because RaiseTableEvent tests for the box.
  for (QAction* action : {ActTableShowIndexes, ActEditTableStructure, ActTableFullTextIndex, ActTableStaticLinks,
                          ActTableRename, ActTableRepair})
    action->setEnabled(any);
}

// Returns the empty string both without a selection and for a box that has no table.
std::string TDataModelFrm::SelectedIdent() const {
  return selectedBox_ != nullptr && selectedBox_->Table() != nullptr ? selectedBox_->Table()->GetTableIdent()
                                                                     : std::string();
}

void TDataModelFrm::RaiseTableEvent(const TTableEvent& Event) {
  // An event that is not set is skipped. A selected box without a table still raises it, with an
  // empty ident.
  if (selectedBox_ != nullptr && Event) Event(*this, SelectedIdent());
}

void TDataModelFrm::ActTableShowIndexesExecute() {
  if (selectedBox_ == nullptr || selectedBox_->Table() == nullptr) return;
  TIndexManagerFrm manager(this);
  manager.FormulaEditor = FormulaEditor;
  manager.SetTable(selectedBox_->Table());
  // Taken before the dialog runs, so the events below name the table for which the manager was
  // opened.
  const std::string table = SelectedIdent();
  DialogService::Exec(manager);
  if (!OnKeywordTableMade) return;
  // The dialog's result is not consulted: keyword tables it has made are reported however it was
  // closed. The manager must still exist here, as it holds their names.
  for (const std::string& keywordTable : manager.MadeKeywordTables()) OnKeywordTableMade(*this, table, keywordTable);
}

void TDataModelFrm::ActEditTableStructureExecute() { RaiseTableEvent(OnEditTableStructure); }
void TDataModelFrm::ActViewTableStructureExecute() { RaiseTableEvent(OnViewTableStructure); }

void TDataModelFrm::ActTableRenameExecute() {
  if (selectedBox_ == nullptr) return;
  RaiseTableEvent(OnRenameTable);
  // The handler may have called SyncBoxes and so removed the selected box, hence the second test.
  // The ident is read after the event, so caption and columns follow the name the table has now.
  if (selectedBox_ != nullptr && selectedBox_->Table() != nullptr) {
    selectedBox_->SetCaption(AnsiToQString(selectedBox_->Table()->GetTableIdent()));
    RefreshTable(selectedBox_->Table()->GetTableIdent());
  }
}

void TDataModelFrm::ActTableFullTextIndexExecute() {
  if (selectedBox_ == nullptr) return;
  RaiseTableEvent(OnCreateFulltextIndex);
  // Tested again because the handler can change the selection or remove the box.
  if (selectedBox_ != nullptr) selectedBox_->RefreshColumns();
}

void TDataModelFrm::ActTableRepairExecute() {
  if (selectedBox_ == nullptr || selectedBox_->Table() == nullptr) return;
  nvx::dataset::TNvxTable& table = *selectedBox_->Table();
  const QString question = u"Die Tabelle %1 wird neu aufgebaut. Dieser Vorgang kann je nach Größe der Tabelle mehrere "
                           u"Minuten dauern."_qs.arg(AnsiToQString(table.GetTableIdent()));
  if (DialogService::Message(this, TMessageKind::Confirmation, question, platform::ui::TMessageButtons::OkCancel) !=
      platform::ui::IdOk)
    return;
  // Starts only after the question was answered and lasts until the method returns.
  const TDataModelWaitCursor wait;
  // Remembers whether the table was closed, so that a table the user already had open is not
  // closed at the end.
  const bool openedHere = !table.Active();
  try {
    if (openedHere) table.Open();
    table.AlterTable();
  } catch (const std::exception& Error) {
    DialogService::Message(this, TMessageKind::Error, QString::fromUtf8(Error.what()));
  }
  // Active is asked again because Open itself may have failed.
  if (openedHere && table.Active()) table.Close();
  selectedBox_->RefreshColumns();
}

void TDataModelFrm::ActTableStaticLinksExecute() {
  if (selectedBox_ == nullptr) return;
  TLmxTableLinkDialog dialog(this);
  dialog.setWindowTitle(u"Tabellen verknüpfen"_qs);
  dialog.Database = database_;
  // The dialog gets the whole list of tables; the selected box is only a condition for opening it
  // and is not passed on.
  dialog.Tables = tables_;
  dialog.SetFormulaEditor(FormulaEditor);
  if (DialogService::Exec(dialog) == QDialog::Accepted && OnLinksChanged) OnLinksChanged(*this);
}

// ArrangeBoxes reads the current width, so after a resize this spreads the boxes over the new
// number of columns.
void TDataModelFrm::ActLayoutInWindowExecute() { ArrangeBoxes(); }

} // namespace designers
