// The report editor's actions, menus, tool bars, field list and the editors
// its adapters call.

#include <QActionGroup>
#include <QApplication>
#include <QComboBox>
#include <QDockWidget>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

#include "api/dataset/NvxTable.h"
#include "designers/editdialogs/LmxColorDialog.h"
#include "designers/inspector/LmxComponentInspector.h"
#include "designers/menus/LmxMenuUtils.h"
#include "designers/reporteditor/LmxReportFrm.h"
#include "designers/reporteditor/LmxReportPropertiesDlg.h"
#include "designers/reporteditor/LmxReportWidgets.h"
#include "foundation/NvxCodePage.h"
#include "platform/Exception.h"
#include "platform/RegistryIni.h"
#include "platform/ui/DialogService.h"
#include "designers/reporteditor/LmxReportDesignerSettings.h"

namespace designers {

using nvx::report::TLmxBandKind;
using platform::ui::DialogService;
using platform::ui::TActionInfo;

namespace {

// The field list: dragging a field carries "[TABLE.Field]".
class TLmxFieldListWidget final : public QListWidget {
public:
  // Tables is held by reference and read when a drag starts, so the drop text names the table
  // chosen at that moment. The combo box must exist before this list and stay alive as long as
  // drags can start.
  TLmxFieldListWidget(QComboBox& Tables, QWidget* Parent) : QListWidget(Parent), tables_(Tables) {
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    setObjectName(u"FieldList"_qs);
  }

protected:
  // Called by Qt when a drag begins; the caller takes over the returned object. Just the first
  // item is carried, as UTF-8: with the table KUNDEN chosen and the item Name dragged, the text is
  // "[KUNDEN.Name]". An empty item list gives a data object without the field format.
  QMimeData* mimeData(const QList<QListWidgetItem*>& Items) const override {
    auto* data = new QMimeData;
    if (!Items.isEmpty()) {
      data->setData(QString::fromLatin1(kLmxReportFieldMime),
                    LmxFieldDropText(tables_.currentText(), Items.front()->text()).toUtf8());
    }
    return data;
  }
  QStringList mimeTypes() const override { return {QString::fromLatin1(kLmxReportFieldMime)}; }

private:
  QComboBox& tables_;
};

// "Band einfügen": the kind of a new band.
bool ChooseBandKind(QWidget* Parent, TLmxBandKind& Kind) {
  // The order here is the order of the rows, and the chosen row serves as the index back into this
  // array, so the list must be filled from it without sorting or skipping.
  static constexpr TLmxBandKind kinds[] = {TLmxBandKind::ReportTitle, TLmxBandKind::PageHeader,
                                           TLmxBandKind::MasterData,  TLmxBandKind::GroupHeader,
                                           TLmxBandKind::GroupFooter, TLmxBandKind::ReportSummary,
                                           TLmxBandKind::PageFooter};
  QDialog dialog(Parent);
  dialog.setWindowTitle(u"Band einfügen"_qs);
  auto* layout = new QVBoxLayout(&dialog);
  auto* list = new QListWidget(&dialog);
  list->setObjectName(u"BandKinds"_qs);
  for (TLmxBandKind kind : kinds) list->addItem(LmxBandTypeName(LmxBandTypeOfKind(kind)));
  // Row 2, counted from 0, is MasterData; a kind inserted before it would shift the preselection.
  list->setCurrentRow(2);
  layout->addWidget(list);
  auto* buttons = new QHBoxLayout;
  auto* ok = new QPushButton(u"OK"_qs, &dialog);
  auto* cancel = new QPushButton(u"Abbrechen"_qs, &dialog);
  buttons->addStretch(1);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
  QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
  // Kind is written only after OK with a row chosen. On cancel, or when currentRow() is -1, the
  // caller's value stays as it was and the result is false.
  if (DialogService::Exec(dialog) != QDialog::Accepted || list->currentRow() < 0) return false;
  Kind = kinds[list->currentRow()];
  return true;
}

QString WideText(std::string_view Ansi) { return QString::fromStdU16String(NvxAnsiToWide(Ansi)); }

} // namespace

// The names are those given in CreateActions, odd spellings such as ActSizeHeigthMax included.
// Whoever renames an action there must also rename it in the tables of CreateMenusAndToolBars.
QAction* TLmxReportForm::Action(const char* Name) const { return actions_.FindByName(QString::fromLatin1(Name)); }

// Registers the commands with their shortcuts and state callbacks. The designer must exist before
// this runs, and CreateMenusAndToolBars must come later because it looks the actions up by name.
void TLmxReportForm::CreateActions() {
  const QString category = u"Bericht"_qs;
  // Wraps a command body so that actions_.Update() runs after it and renews the enabled and
  // checked states, for instance of Undo after a deletion. A body that throws skips the update.
  const auto add = [&](const char* Name, const char* Caption, QKeySequence Shortcut, std::function<void()> Body,
                       platform::ui::ActionList::TUpdate Update = {}) -> QAction& {
    return actions_.Add({QString::fromLatin1(Name), QString::fromUtf8(Caption), {}, category, 0, Shortcut},
                        [this, Body = std::move(Body)] {
                          Body();
                          actions_.Update();
                        },
                        std::move(Update));
  };
  // The lambdas below capture d by reference. Since d is itself a reference, they refer to the
  // designer object and not to this local name, so they stay valid after the method returns for as
  // long as the designer lives.
  ThvReportDesigner& d = *designer_;
  add("ActEditUndo", "Rückgängig", QKeySequence(Qt::CTRL | Qt::Key_Z), [&d] { d.Undo(); },
      [&d](QAction& A) { A.setEnabled(d.CanUndo()); });
  // While a line edit of the inspector has the focus, the command cuts its text and leaves the
  // views alone. Otherwise the copy has to come first: once the selection is deleted there is
  // nothing left to read from it.
  add("ActEditCut", "Ausschneiden", QKeySequence(Qt::CTRL | Qt::Key_X), [this, &d] {
    if (QLineEdit* edit = InspectorEdit()) return edit->cut();
    CopySelection();
    d.DeleteSelection();
  });
  add("ActEditCopy", "Kopieren", QKeySequence(Qt::CTRL | Qt::Key_C), [this] {
    if (QLineEdit* edit = InspectorEdit()) return edit->copy();
    CopySelection();
  });
  add("ActEditPaste", "Einfügen", QKeySequence(Qt::CTRL | Qt::Key_V), [this] {
    if (QLineEdit* edit = InspectorEdit()) return edit->paste();
    PasteSelection();
  });
  // Without the inspector test, pressing Del while editing a property value would remove the
  // selected views from the report.
  add("ActEditDelete", "Löschen", QKeySequence(Qt::Key_Delete), [this, &d] {
    if (QLineEdit* edit = InspectorEdit()) return edit->del();
    d.DeleteSelection();
  });
  add("ActEditSelectAll", "Alles auswählen", QKeySequence(Qt::CTRL | Qt::Key_A), [&d] { d.SelectAll(); });
  add("ActEditDeselectAll", "Deselektieren", QKeySequence(Qt::Key_Escape), [&d] { d.ClearSelection(); });
  add("ActEditAddPage", "Neue Seite", {}, [&d] { d.AddPage(); });
  add("ActEditDeletePage", "Seite löschen", {}, [&d] { d.DeletePage(); });
  add("ActAlignLeft", "An der &linken Seite", {}, [&d] { d.AlignSelection(TLmxReportAlign::Left); });
  add("ActAlignTop", "An der &Oberkante", {}, [&d] { d.AlignSelection(TLmxReportAlign::Top); });
  add("ActAlignRight", "An der &rechten Seite", {}, [&d] { d.AlignSelection(TLmxReportAlign::Right); });
  add("ActAlignBottom", "An der &Unterkante", {}, [&d] { d.AlignSelection(TLmxReportAlign::Bottom); });
  add("ActAlignHorizontal", "Horizontal ausrichten", {}, [&d] { d.AlignCentres(true); });
  add("ActAlignVertical", "Vertikal ausrichten", {}, [&d] { d.AlignCentres(false); });
  add("ActAlignHorizontalCenter", "Horizontal zentrieren", {}, [&d] { d.CenterInBand(true); });
  add("ActAlignVerticalCenter", "Vertikal zentrieren", {}, [&d] { d.CenterInBand(false); });
  add("ActSizeWidthMax", "&Breitestes Feld", {}, [&d] { d.SizeSelection(TLmxReportSize::WidthMax); });
  add("ActSizeWidthMin", "&Schmalstes Feld", {}, [&d] { d.SizeSelection(TLmxReportSize::WidthMin); });
  add("ActSizeHeigthMax", "&Höchstes Feld", {}, [&d] { d.SizeSelection(TLmxReportSize::HeightMax); });
  add("ActSizeHeigthMin", "&Niedrigstes Feld", {}, [&d] { d.SizeSelection(TLmxReportSize::HeightMin); });
  // One row per arrow key gives two actions that differ in the modifier and the last argument:
  // Ctrl+Left calls MoveOrResizeSelection(Key_Left, false) and moves, Shift+Left passes true and
  // resizes.
  const struct {
    const char* Move;
    const char* Size;
    Qt::Key Key;
  } arrows[] = {{"ActMoveLeft", "ActNarrowElement", Qt::Key_Left},
                {"ActMoveUp", "ActBringLowElement", Qt::Key_Up},
                {"ActMoveRight", "ActBroadenElement", Qt::Key_Right},
                {"ActMoveDown", "ActHeightenElement", Qt::Key_Down}};
  for (const auto& arrow : arrows) {
    // Copied so that the stored lambdas hold the key by value; the table is gone when this method
    // returns.
    const int key = arrow.Key;
    add(arrow.Move, "", QKeySequence(Qt::CTRL | arrow.Key), [&d, key] { d.MoveOrResizeSelection(key, false); });
    add(arrow.Size, "", QKeySequence(Qt::SHIFT | arrow.Key), [&d, key] { d.MoveOrResizeSelection(key, true); });
  }
  // The two flags are Preview and Debug: F9 gives (true, false), Shift+F9 prints with (false,
  // false), and debugging is a preview run with (true, true).
  add("ActPreview", "&Vorschau", QKeySequence(Qt::Key_F9), [this] { Run(true, false); });
  add("ActPrint", "&Drucken...", QKeySequence(Qt::SHIFT | Qt::Key_F9), [this] { Run(false, false); });
  add("ActDebug", "D&ebuggen", {}, [this] { Run(true, true); });
  // Opens no dialog; it clears the selection, just as ActEditDeselectAll does.
  add("ActPageProperties", "Seiten-Eigenschaften...", {}, [&d] { d.ClearSelection(); });
  add("ActReportOptions", "&Bericht-Eigenschaften...", {}, [this] { EditReportOptions(); });
  add("ActEditorOptions", "Editor-Einstellungen...", {}, [this] { EditEditorOptions(); });
  // isHidden() reports whether the dock itself was hidden, whereas isVisible() would also be false
  // while the editor window is not on screen, and the toggle would then go the wrong way. The null
  // test lets the state callback run before CreateFieldList has made the dock.
  add("ActToolsDBFieldsPalette", "Liste der &Datenfelder anzeigen", {},
      [this] { ShowFieldList(fieldDock_->isHidden()); },
      [this](QAction& A) { A.setChecked(fieldDock_ != nullptr && !fieldDock_->isHidden()); })
      .setCheckable(true);
  add("ActStandardPalette", "Standard Komponenten", {}, [] {});
  // The shortcuts react only while the focus is in a widget that carries the action, or in one of
  // its children, so keys such as Del or Ctrl+C are not taken from other windows. The tool actions
  // added later have no shortcut and don't need this.
  for (QAction* action : actions_.Actions()) action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  designer_->OnChooseBandKind = [this](TLmxBandKind& Kind) { return ChooseBandKind(this, Kind); };
}

// Puts the same QAction objects into menus, tool bars and the designer, so a state set on an
// action shows wherever it appears. CreateActions must have run.
void TLmxReportForm::CreateMenusAndToolBars() {
  QMenu* edit = body_->menuBar()->addMenu(u"&Bearbeiten"_qs);
  designers::SetGroupIndex(*edit->menuAction(), 2);
  for (const char* name : {"ActEditUndo", "ActEditCut", "ActEditCopy", "ActEditPaste", "ActEditDelete",
                           "ActEditSelectAll", "ActEditAddPage", "ActEditDeletePage"}) {
    edit->addAction(Action(name));
  }
  QMenu* report = body_->menuBar()->addMenu(u"&Bericht"_qs);
  designers::SetGroupIndex(*report->menuAction(), 5);
  report->addAction(Action("ActPreview"));
  report->addAction(Action("ActPrint"));
  report->addAction(Action("ActDebug"));
  QMenu* align = report->addMenu(u"&Ausrichten"_qs);
  // Used again for the tool bar below, which keeps the submenu and the buttons in the same order.
  static constexpr const char* aligns[] = {"ActAlignLeft",       "ActAlignTop",
                                           "ActAlignRight",      "ActAlignBottom",
                                           "ActAlignHorizontal", "ActAlignVertical",
                                           "ActAlignHorizontalCenter", "ActAlignVerticalCenter"};
  for (const char* name : aligns) align->addAction(Action(name));
  QMenu* size = report->addMenu(u"&Grösse anpassen"_qs);
  static constexpr const char* sizes[] = {"ActSizeWidthMax", "ActSizeWidthMin", "ActSizeHeigthMax", "ActSizeHeigthMin"};
  for (const char* name : sizes) size->addAction(Action(name));
  report->addSeparator();
  report->addAction(Action("ActPageProperties"));
  report->addAction(Action("ActReportOptions"));
  report->addAction(Action("ActToolsDBFieldsPalette"));
  report->addAction(Action("ActEditorOptions"));
  // Gives the design surface the actions themselves, without which their widget-bound shortcuts
  // would not work there. The loop has to run after the commands with shortcuts are registered.
  for (QAction* action : actions_.Actions()) designer_->addAction(action);

  // Made as a child of body_ but, unlike the object tool bar, not docked with addToolBar, and
  // hidden at first.
  toolBar_ = new QToolBar(u"Bericht"_qs, body_);
  toolBar_->setObjectName(u"ReportToolBar"_qs);
  toolBar_->hide();
  for (const char* name : {"ActEditCut", "ActEditCopy", "ActEditPaste"}) toolBar_->addAction(Action(name));
  toolBar_->addSeparator();
  for (const char* name : aligns) toolBar_->addAction(Action(name));
  toolBar_->addSeparator();
  for (const char* name : sizes) toolBar_->addAction(Action(name));
  toolBar_->addSeparator();
  toolBar_->addAction(Action("ActPreview"));

  objectToolBar_ = body_->addToolBar(u"Standard"_qs);
  objectToolBar_->setObjectName(u"ObjectToolBar"_qs);
  objectToolBar_->setMovable(false);
  objectToolBar_->setFloatable(false);
  // An action group is exclusive by default: checking one tool unchecks the one before.
  auto* tools = new QActionGroup(objectToolBar_);
  const struct {
    const char* Name;
    const char* Text;
    const char* Hint;
    TLmxReportTool Tool;
  } buttons[] = {{"ToolSelect", "Auswahl", "Auswahl", TLmxReportTool::Select},
                 {"ToolText", "Text", "Feld einfügen", TLmxReportTool::Text},
                 {"ToolBand", "Band", "Band einfügen", TLmxReportTool::Band},
                 {"ToolLine", "Linie", "Linie einfügen", TLmxReportTool::Line},
                 {"ToolPicture", "Bild", "Bild einfügen", TLmxReportTool::Picture}};
  for (const auto& button : buttons) {
    const TLmxReportTool tool = button.Tool;
    // The state callback takes the checked button from the designer's current tool, so a tool
    // change that did not come from a click shows at the next Update().
    QAction& action = actions_.Add(
        {QString::fromLatin1(button.Name),
         QString::fromUtf8(button.Text),
         QString::fromUtf8(button.Hint),
         u"Objekte"_qs,
         0,
         {}},
        [this, tool] { designer_->SetTool(tool); },
        [this, tool](QAction& A) { A.setChecked(designer_->Tool() == tool); });
    action.setCheckable(true);
    tools->addAction(&action);
    objectToolBar_->addAction(&action);
  }
}

// The combo box is created before the list because the list keeps a reference to it. Both belong
// to the panel, which the dock owns.
void TLmxReportForm::CreateFieldList() {
  fieldDock_ = new QDockWidget(u"Datenfelder"_qs, body_);
  fieldDock_->setObjectName(u"FieldListWindow"_qs);
  auto* panel = new QWidget(fieldDock_);
  auto* layout = new QVBoxLayout(panel);
  layout->setContentsMargins(2, 2, 2, 2);
  fieldTables_ = new QComboBox(panel);
  fieldTables_->setObjectName(u"FieldTables"_qs);
  fieldList_ = new TLmxFieldListWidget(*fieldTables_, panel);
  layout->addWidget(fieldTables_);
  layout->addWidget(fieldList_, 1);
  fieldDock_->setWidget(panel);
  body_->addDockWidget(Qt::RightDockWidgetArea, fieldDock_);
  connect(fieldTables_, &QComboBox::currentIndexChanged, this, [this](int Index) { FieldTableChosen(Index); });
  // Also covers the dock being closed with its own button, where ShowFieldList is not involved;
  // the check mark of the menu entry would otherwise stay set.
  connect(fieldDock_, &QDockWidget::visibilityChanged, this, [this](bool) { actions_.Update(); });
}

// Refills the table box from the designer and chooses the primary table. It does nothing until the
// dock exists, so it may be called early.
void TLmxReportForm::FillFieldList() {
  if (fieldDock_ == nullptr) return;
  // clear(), addItems() and setCurrentIndex() would each emit currentIndexChanged and refill the
  // field list. With the signals blocked, the list is filled once, by the direct call at the end.
  const QSignalBlocker block(fieldTables_);
  fieldTables_->clear();
  fieldTables_->addItems(designer_->TableIdents());
  fieldDock_->setWindowTitle(u"Datenfelder"_qs);
  if (fieldTables_->count() == 0) {
    fieldList_->clear();
    return;
  }
  int index = 0;
  if (const auto* primary = adapter_.GetPrimaryTable()) {
    // findText gives -1 when the primary table is not in the box; max turns that into 0, the first
    // table. A primary table found at row 2 keeps index 2.
    index = std::max(0, fieldTables_->findText(WideText(primary->GetTableIdent())));
  }
  fieldTables_->setCurrentIndex(index);
  FieldTableChosen(index);
}

// The row of the combo box is used as the index into adapter_.Tables(), so TableIdents() has to
// deliver its names in the same order as that list, without leaving one out.
void TLmxReportForm::FieldTableChosen(int Index) {
  fieldList_->clear();
  const auto& tables = adapter_.Tables();
  // Index is -1 when the box has no current row. In that case, as with a null or inactive table,
  // the list stays empty.
  if (Index < 0 || Index >= static_cast<int>(tables.size()) || tables[static_cast<size_t>(Index)] == nullptr) return;
  const auto& table = *tables[static_cast<size_t>(Index)];
  if (!table.Active()) return;
  for (int32_t i = 0; i < table.FieldCount(); ++i) fieldList_->addItem(WideText(table.Fields()[i].FieldName()));
}

void TLmxReportForm::ShowFieldList(bool Show) {
  // Returns when the dock is already in the wanted state: hidden with Show false compares true
  // with true and stops, hidden with Show true compares true with false and goes on.
  if (fieldDock_->isHidden() == !Show) return;
  fieldDock_->setVisible(Show);
  if (Show) FillFieldList();
  actions_.Update();
}

// Runs the first enabled action whose shortcut equals the pressed key with its modifiers, in the
// order of the action list. The result is true when an action ran; false leaves the key to the
// caller.
bool TLmxReportForm::HandleKey(QKeyEvent& Event) {
  const QKeySequence pressed(Event.keyCombination());
  for (QAction* action : actions_.Actions()) {
    if (!action->shortcut().isEmpty() && action->shortcut() == pressed && action->isEnabled()) {
      action->trigger();
      return true;
    }
  }
  return false;
}

// Decides whether cut, copy, paste and delete act on text or on views. The result is null if there
// is no inspector, if the focus lies outside it, or if the focused widget is not a line edit.
QLineEdit* TLmxReportForm::InspectorEdit() const {
  QWidget* focus = QApplication::focusWidget();
  if (!inspector_ || focus == nullptr || !inspector_->isAncestorOf(focus)) return nullptr;
  return qobject_cast<QLineEdit*>(focus);
}

// ---- editors

TLmxReportExpressionDialog& TLmxReportForm::ExpressionDialog() {
  // Created at the first use and then shared by EditDataField and EditGroupCondition. The form
  // owns it as parent, and the QPointer turns null if the dialog is destroyed, so the next call
  // makes a new one.
  if (!expressionDialog_) expressionDialog_ = new TLmxReportExpressionDialog(this);
  return *expressionDialog_;
}

// One expression is edited for the whole selection: the dialog starts with that of the first view,
// and on OK the result replaces the expression of every collected view. Cancelling sets Changed to
// false and writes nothing.
void TLmxReportForm::EditDataField(TfrViewAsInspectable& Sender, bool& Changed) {
  std::vector<TfrViewAsInspectable*> views;
  for (const auto& adapter : designer_->Adapters()) {
    if (auto* view = dynamic_cast<TfrViewAsInspectable*>(adapter.get())) views.push_back(view);
  }
  // With no selected view the caller's own adapter is edited, which also keeps front() below from
  // being called on an empty vector.
  if (views.empty()) views.push_back(&Sender);
  TLmxReportExpressionDialog& dialog = ExpressionDialog();
  dialog.Report = &report_;
  dialog.PrimaryTable = adapter_.GetPrimaryTable();
  dialog.Module = module_.get();
  dialog.SetExpression(views.front()->GetDataField().trimmed());
  Changed = dialog.Execute() == QDialog::Accepted;
  if (!Changed) return;
  const QString expression = dialog.Expression();
  {
    // The inner braces end the batch before the inspector is refreshed.
    ThvReportDesigner::TChangeBatch batch(*designer_);
    for (auto* view : views) view->SetPropertyText(u"DataField"_qs, expression);
  }
  if (inspector_) inspector_->Refresh();
}

// Works like EditDataField, but collects just the bands; other selected objects fail the cast and
// keep their properties.
void TLmxReportForm::EditGroupCondition(TfrBandViewAsInspectable& Sender, bool& Changed) {
  std::vector<TfrBandViewAsInspectable*> bands;
  for (const auto& adapter : designer_->Adapters()) {
    if (auto* band = dynamic_cast<TfrBandViewAsInspectable*>(adapter.get())) bands.push_back(band);
  }
  if (bands.empty()) bands.push_back(&Sender);
  TLmxReportExpressionDialog& dialog = ExpressionDialog();
  dialog.PrimaryTable = adapter_.GetPrimaryTable();
  dialog.Module = module_.get();
  dialog.SetExpression(bands.front()->GetPropertyText(u"GroupCondition"_qs).trimmed());
  Changed = dialog.Execute() == QDialog::Accepted;
  if (!Changed) return;
  const QString expression = dialog.Expression();
  ThvReportDesigner::TChangeBatch batch(*designer_);
  for (auto* band : bands) band->SetPropertyText(u"GroupCondition"_qs, expression);
}

// Serves both colour properties; Fill picks the property name, and the rest of the path is the
// same. The first view supplies the starting colour, and on OK the chosen one goes to all
// collected views.
void TLmxReportForm::EditColor(TfrViewAsInspectable& Sender, bool Fill, bool& Changed) {
  const QString property = Fill ? u"FillColor"_qs : u"FrameColor"_qs;
  std::vector<TfrViewAsInspectable*> views;
  for (const auto& adapter : designer_->Adapters()) {
    if (auto* view = dynamic_cast<TfrViewAsInspectable*>(adapter.get())) views.push_back(view);
  }
  if (views.empty()) views.push_back(&Sender);
  uint32_t color = 0;
  LmxColorOfText(views.front()->GetPropertyText(property), color);
  TLmxColorDialog dialog(this);
  // "No colour" is a marker and not a colour the dialog could start with, so white stands in for
  // it.
  dialog.SetColor(color == kLmxColorNone ? platform::ui::clWhite : color);
  Changed = dialog.Execute() == 1;
  if (!Changed) return;
  ThvReportDesigner::TChangeBatch batch(*designer_);
  for (auto* view : views) view->SetPropertyText(property, LmxColorText(dialog.Color()));
}

void TLmxReportForm::EditDisplayFormat(TfrViewAsInspectable& Sender, bool& Changed) {
  const auto format = DialogService::Input(this, u"Format"_qs, u"Ausgabeformat:"_qs,
                                           Sender.GetPropertyText(u"DisplayFormat"_qs));
  // Only a missing value counts as cancelled; an empty text is a value and is written to the
  // memos.
  Changed = format.has_value();
  if (!Changed) return;
  ThvReportDesigner::TChangeBatch batch(*designer_);
  for (const auto& adapter : designer_->Adapters()) {
    if (auto* memo = dynamic_cast<TfrMemoViewAsInspectable*>(adapter.get())) {
      memo->SetPropertyText(u"DisplayFormat"_qs, *format);
    }
  }
}

// Edits the selection and sort order held by the adapter. The sort list offers the standard
// entries first and then the named indexes of the primary table; without a primary table just the
// standard entries remain.
void TLmxReportForm::EditReportOptions() {
  TLmxReportPropertiesDialog dialog(this);
  dialog.SetSelection(WideText(adapter_.Selection));
  std::vector<TLmxSortEntry> entries = LmxStandardSortEntries();
  if (nvx::dataset::TNvxTable* primary = adapter_.GetPrimaryTable()) {
    try {
      primary->UpdateIndexDefs();
    } catch (const platform::Exception&) {
      // The indexes known so far are listed.
    }
    const auto& defs = primary->IndexDefs();
    for (int32_t i = 0; i < defs.Count(); ++i) {
      // The name becomes the caption, which is what Order stores. A nameless index could not be
      // told apart from the standard entry with the empty caption.
      if (!defs.Items(i).Name().empty())
        entries.push_back({WideText(defs.Items(i).Name()), WideText(defs.Items(i).Fields())});
    }
  }
  dialog.SetSortEntries(entries);
  // Searches the rows, so the entries must be set before.
  dialog.SelectSortOrder(WideText(adapter_.Order));
  if (dialog.Execute() != QDialog::Accepted) return;
  adapter_.Selection = NvxWideToAnsi(dialog.Selection().toStdU16String());
  // Without a selected row the old order is kept. If Order names an index that no longer exists,
  // no row matches, and pressing OK does not erase the name.
  if (const auto order = dialog.SortOrder()) adapter_.Order = NvxWideToAnsi(order->toStdU16String());
  designer_->SetModified(true);
}

void TLmxReportForm::EditEditorOptions() {
  TLmxReportEditorOptionsDialog dialog(this);
  TLmxReportGridOptions options = designer_->GridOptions();
  if (!dialog.Execute(options)) return;
  // Applied before the registry is written, so a failure there cannot undo the choice.
  designer_->SetGridOptions(options);
  try {
    platform::RegistryIni registry;
    LmxWriteReportGridOptions(registry, options);
    registry.Flush();
  } catch (const platform::Exception&) {
    // The options stay for this run.
  }
}

// ---- clipboard of views

void TLmxReportForm::CopySelection() {
  auto views = designer_->SelectedViews();
  // With nothing selected the earlier content is kept, so an idle Ctrl+C does not empty the
  // clipboard. It belongs to this form and is not the system clipboard.
  if (!views.empty()) clipboard_ = std::move(views);
}

// The clipboard is passed without being moved from, so the same views can be pasted repeatedly.
void TLmxReportForm::PasteSelection() { designer_->AddViews(clipboard_); }

} // namespace designers
