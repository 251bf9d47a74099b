// The form editor's actions, menus and tool bar; aligning and sizing, front
// and back, select all, pages, and the actions' states.
#include <algorithm>

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>

#include "controls/core/LmxMaskControl.h"
#include "controls/core/LmxTabOrder.h"
#include "controls/layout/LmxControlsPages.h"
#include "designers/formeditor/LmxFormEditorFrm.h"
#include "designers/formeditor/LmxFormEditorHooks.h"
#include "designers/inspector/LmxComponentInspector.h"
#include "designers/menus/LmxMenuUtils.h"
#include "forms/window/LmxDataWnd.h"
#include "platform/ui/ActionList.h"

namespace designers {

namespace {

using platform::ui::TActionInfo;

// The page control a selected control stands for: itself, or a sheet's.
controls::TLmxPageControl* SelectedPageControl(QWidget* Selected) {
  // A cast from null gives null, so a null Selected falls through both tests and the result is
  // null.
  if (auto* pages = dynamic_cast<controls::TLmxPageControl*>(Selected)) return pages;
  // A tab widget keeps its pages in an inner stacked widget, so the page control is the sheet's
  // grandparent. A sheet that sits anywhere else yields null.
  if (auto* sheet = dynamic_cast<controls::TLmxTabSheet*>(Selected))
    if (QWidget* stack = sheet->parentWidget()) return dynamic_cast<controls::TLmxPageControl*>(stack->parentWidget());
  return nullptr;
}

// Puts Control at the end (Last) or the start of its container's tab order.
void MoveInTabOrder(QWidget& Control, bool Last) {
  QWidget* container = Control.parentWidget();
  // Controls without a parent or without a tab stop keep their place in the tab order; the callers
  // have already changed their stacking by then.
  if (!container || !controls::IsTabStopMaskControl(Control)) return;
  std::vector<QWidget*> order = controls::GetMaskTabOrderList(*container);
  // The control is taken out first so that it appears once after being put back. From A, B, C,
  // moving B gives A, C, B with Last and B, A, C without.
  std::erase(order, &Control);
  if (Last)
    order.push_back(&Control);
  else
    order.insert(order.begin(), &Control);
  // Each call places the second widget right after the first, so the pairs must run from front to
  // back. Starting at 1 leaves a list of none or one alone.
  for (size_t i = 1; i < order.size(); ++i) QWidget::setTabOrder(order[i - 1], order[i]);
}

} // namespace

// Turns one table into the editor's actions. BuildMenus and UpdateActions find them again by the
// Name strings, so a renamed entry must be renamed there too, and this must run before BuildMenus.
void TLmxFormEditorForm::BuildActions() {
  struct TEntry {
    const char16_t* Name;
    const char16_t* Caption;
    const char16_t* Hint;
    QKeySequence Shortcut;
    std::function<void()> Execute;
  };
  // The clipboard and deleting belong to the hooks.
  enum class THooked { Copy, Cut, Paste, Delete };
  // The returned closure reads hooks_ when the action is triggered, not when it is built, so hooks
  // set or exchanged later take effect. Without hooks the command does nothing.
  const auto hook = [this](THooked Operation) {
    return [this, Operation] {
      if (!hooks_) return;
      switch (Operation) {
        case THooked::Copy: hooks_->Copy(*this); break;
        case THooked::Cut: hooks_->Cut(*this); break;
        case THooked::Paste: hooks_->Paste(*this); break;
        case THooked::Delete: hooks_->Delete(*this); break;
      }
    };
  };
  // Each align entry works on one axis and passes None for the other: Near is left or top, Far is
  // right or bottom. Actions with an empty shortcut here may still get keys elsewhere, as the
  // clipboard menu items and Select all do.
  const TEntry entries[] = {
      {u"ActEditCopy", u"&Kopieren", u"Kopieren", {}, hook(THooked::Copy)},
      {u"ActEditCut", u"&Ausschneiden", u"Ausschneiden", {}, hook(THooked::Cut)},
      {u"ActEditPaste", u"&Einfügen", u"Einfügen", {}, hook(THooked::Paste)},
      {u"ActEditDelete", u"Löschen", u"Löschen", QKeySequence(Qt::Key_Delete), hook(THooked::Delete)},
      {u"ActEditUndo", u"Rückgängig", u"Rückgängig", QKeySequence(Qt::CTRL | Qt::Key_Z), [this] { Undo(); }},
      {u"ActAlignLeft", u"Links", u"Linksbündig ausrichten", {}, [this] { AlignControls(TAlignCode::Near, TAlignCode::None); }},
      {u"ActAlignTop", u"Oben", u"Am oberen Rand ausrichten", {}, [this] { AlignControls(TAlignCode::None, TAlignCode::Near); }},
      {u"ActAlignRight", u"Rechts", u"Rechtsbündig ausrichten", {}, [this] { AlignControls(TAlignCode::Far, TAlignCode::None); }},
      {u"ActAlignBottom", u"Unten", u"Am unteren Rand ausrichten", {}, [this] { AlignControls(TAlignCode::None, TAlignCode::Far); }},
      {u"ActAlignMaxWidth", u"Maximale Breite", u"Breitestes Feld", {}, [this] { SizeControls(TSizeCode::LargestWidth); }},
      {u"ActAlignMaxHeight", u"Maximale Höhe", u"Höchstes Feld", {}, [this] { SizeControls(TSizeCode::LargestHeight); }},
      {u"ActAlignMinWidth", u"Minmale Breite", u"Schmalstes Feld", {}, [this] { SizeControls(TSizeCode::SmallestWidth); }},
      {u"ActAlignMinHeight", u"Minimale Höhe", u"Niedrigstes Feld", {}, [this] { SizeControls(TSizeCode::SmallestHeight); }},
      {u"ActAlignHorCenter", u"Horizontal zentriert", u"Horizontal zentrieren", {}, [this] { AlignControls(TAlignCode::Center, TAlignCode::None); }},
      {u"ActAlignVerCenter", u"Vertikal zentriert", u"Vertikal zentrieren", {}, [this] { AlignControls(TAlignCode::None, TAlignCode::Center); }},
      {u"ActEditMenuStructure", u"&Menüstruktur", u"Menüstruktur bearbeiten", {}, [this] { EditMenuStructure(); }},
      {u"ActGotoNextPage", u"&Nächste Seite", u"Nächste Seite", {}, [this] { GotoNextPage(); }},
      {u"ActGotoPreviousPage", u"&Vorherige Seite", u"Vorherige Seite", {}, [this] { GotoPreviousPage(); }},
      {u"ActTabOrder", u"&Reihenfolge...", u"Tabulator Reihenfolge", {}, [this] { EditTabOrder(); }},
      {u"ActEditBringToFront", u"Nach &vorne", u"In den Vordergrund", {}, [this] { BringToFront(); }},
      {u"ActEditSendToBack", u"Nach &hinten", u"In den Hintergrund", {}, [this] { SendToBack(); }},
      {u"ActEditNewPage", u"&Neue Seite einfügen", u"Dem selektierten Register eine neue Seite hinzufügen", {}, [this] { NewPage(); }},
      {u"ActEditSelectAll", u"Alles &auswählen", u"Alles auswählen", {}, [this] { SelectAll(); }},
      {u"ActToolsTestForm", u"Formular &testen", u"Formular testen", QKeySequence(Qt::Key_F9), [this] { TestForm(); }},
      {u"ActToolsGridOptions", u"R&astereinstellungen...", u"Rastereinstellungen", {}, [this] { EditGridOptions(); }},
  };
  for (const TEntry& entry : entries) {
    TActionInfo info;
    info.Name = QString::fromUtf16(entry.Name);
    info.Caption = QString::fromUtf16(entry.Caption);
    info.Hint = QString::fromUtf16(entry.Hint);
    info.Shortcut = entry.Shortcut;
    QAction& action = actions_->Add(info, entry.Execute);
    // This context limits the shortcut to the time when the focus is in the editor or one of its
    // children. It needs the addAction below, because Qt ties the context to the widgets an action
    // was added to.
    action.setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(&action);
  }
  // Select all also answers Ctrl+A.
  if (QAction* all = actions_->FindByName(QStringLiteral("ActEditSelectAll")))
    all->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_A)});
}

// The menus, popup and tool bar share the same QAction objects, so one setEnabled in UpdateActions
// shows in all these places. The clipboard items of the edit menu are the exception: they are
// separate actions that forward their trigger.
void TLmxFormEditorForm::BuildMenus() {
  // The names passed in must match the table in BuildActions exactly, since the lookup result is
  // used without a further test.
  const auto action = [this](const char* Name) { return actions_->FindByName(QString::fromLatin1(Name)); };
  // Menu items of their own for the clipboard, with the shortcuts.
  const auto clipboardItem = [&](QMenu& Menu, const char16_t* Caption, const char* Name, QKeySequence Keys) {
    QAction* item = Menu.addAction(QString::fromUtf16(Caption));
    item->setShortcut(Keys);
    // The target is looked up once, while the menu is built, and kept as a pointer, so the action
    // must exist by now and stay alive as long as this item can be triggered.
    connect(item, &QAction::triggered, this, [target = action(Name)] { target->trigger(); });
  };
  QMenu* edit = mainMenu_->addMenu(QStringLiteral("&Bearbeiten"));
  edit->addAction(action("ActEditUndo"));
  edit->addSeparator();
  clipboardItem(*edit, u"Ausschneiden", "ActEditCut", QKeySequence(Qt::CTRL | Qt::Key_X));
  clipboardItem(*edit, u"Kopieren", "ActEditCopy", QKeySequence(Qt::CTRL | Qt::Key_C));
  clipboardItem(*edit, u"Einfügen", "ActEditPaste", QKeySequence(Qt::CTRL | Qt::Key_V));
  edit->addAction(action("ActEditDelete"));
  edit->addSeparator();
  edit->addAction(action("ActEditSelectAll"));
  edit->addSeparator();
  edit->addAction(action("ActEditNewPage"));
  edit->addAction(action("ActGotoPreviousPage"));
  edit->addAction(action("ActGotoNextPage"));
  edit->addSeparator();
  // A separate item with its own caption; it calls the editor directly and does not follow the
  // state of ActEditMenuStructure.
  QAction* structure = edit->addAction(QStringLiteral("&Menüstruktur..."));
  connect(structure, &QAction::triggered, this, [this] { EditMenuStructure(); });

  QMenu* form = mainMenu_->addMenu(QStringLiteral("&Formular"));
  form->addAction(action("ActToolsTestForm"));
  form->addSeparator();
  QMenu* position = form->addMenu(QStringLiteral("&Position"));
  for (const char* name : {"ActAlignLeft", "ActAlignRight", "ActAlignTop", "ActAlignBottom"}) position->addAction(action(name));
  position->addSeparator();
  position->addAction(action("ActAlignHorCenter"));
  position->addAction(action("ActAlignVerCenter"));
  QMenu* size = form->addMenu(QStringLiteral("&Größe"));
  for (const char* name : {"ActAlignMaxWidth", "ActAlignMinWidth", "ActAlignMaxHeight", "ActAlignMinHeight"})
    size->addAction(action(name));
  form->addAction(action("ActTabOrder"));
  form->addSeparator();
  form->addAction(action("ActToolsGridOptions"));
  // The index goes on each menu's own action, which is what stands for the menu in the menu bar.
  for (QMenu* menu : {edit, form}) designers::SetGroupIndex(*menu->menuAction(), 2);

  for (const char* name : {"ActEditCut", "ActEditCopy", "ActEditPaste", "ActEditDelete"}) popupMenu_->addAction(action(name));
  popupMenu_->addSeparator();
  popupMenu_->addAction(action("ActEditSelectAll"));
  popupMenu_->addSeparator();
  // Front and back are offered only in the popup, not in the main menu or the tool bar built here.
  popupMenu_->addAction(action("ActEditBringToFront"));
  popupMenu_->addAction(action("ActEditSendToBack"));
  popupMenu_->addSeparator();
  for (const char* name : {"ActEditNewPage", "ActGotoPreviousPage", "ActGotoNextPage"}) popupMenu_->addAction(action(name));

  // A null name stands for a separator. The list type is spelled out because string literals and
  // nullptr together would not deduce to one element type.
  for (const char* name : std::initializer_list<const char*>{"ActAlignLeft", "ActAlignRight", "ActAlignTop", "ActAlignBottom", "ActAlignHorCenter",
                           "ActAlignVerCenter", nullptr, "ActAlignMaxWidth", "ActAlignMinWidth", "ActAlignMaxHeight",
                           "ActAlignMinHeight", nullptr, "ActGotoPreviousPage", "ActGotoNextPage", nullptr,
                           "ActTabOrder", "ActToolsTestForm"}) {
    if (name)
      toolBar_->addAction(action(name));
    else
      toolBar_->addSeparator();
  }
}

// Works without a designer or data window too: the count is then 0 and the pointers are null,
// which disables every action handled here except undo, whose state depends on the undo model
// alone.
void TLmxFormEditorForm::UpdateActions() {
  const int count = designer_ ? designer_->SelectionCount() : 0;
  QWidget* first = designer_ ? designer_->FirstSelected() : nullptr;
  const auto enable = [this](const char* Name, bool Value) {
    if (QAction* action = actions_->FindByName(QString::fromLatin1(Name))) action->setEnabled(Value);
  };
  // Only the first selected control counts, as in NewPage, so a page control selected second does
  // not enable the command.
  enable("ActEditNewPage", first && SelectedPageControl(first) != nullptr);
  const QTabWidget* pages = dataWindow_ ? dataWindow_->PageControl() : nullptr;
  // With three pages, index 0 enables only next and index 2 only previous. An empty page control
  // has index -1 and count 0, so both tests fail.
  enable("ActGotoNextPage", pages && pages->currentIndex() < pages->count() - 1);
  enable("ActGotoPreviousPage", pages && pages->currentIndex() > 0);
  // Aligning and matching sizes compare controls with each other, so they need at least two.
  for (const char* name : {"ActAlignLeft", "ActAlignTop", "ActAlignRight", "ActAlignBottom", "ActAlignMaxWidth",
                           "ActAlignMaxHeight", "ActAlignMinWidth", "ActAlignMinHeight", "ActAlignHorCenter",
                           "ActAlignVerCenter"})
    enable(name, count > 1);
  enable("ActEditBringToFront", count == 1);
  enable("ActEditSendToBack", count == 1);
  enable("ActEditUndo", undoMask_ != nullptr);
  actions_->Update();
}

// ---- arranging

void TLmxFormEditorForm::AlignControls(TAlignCode Horizontal, TAlignCode Vertical) {
  if (!designer_) return;
  designer_->AlignSelection(Horizontal, Vertical);
  // Comes after the move, because SetModified writes the controls into the model as they stand at
  // that moment.
  SetModified(true);
}

void TLmxFormEditorForm::SizeControls(TSizeCode Code) {
  if (!designer_) return;
  designer_->SizeSelection(Code);
  SetModified(true);
}

// Stacking order and tab order change together here: the raised control also becomes the last tab
// stop of its container. With A and B selected in that order, B ends on top and last.
void TLmxFormEditorForm::BringToFront() {
  if (!designer_) return;
  for (QWidget* control : designer_->Selection()) {
    if (IsDesignedWindow(control)) continue;
    control->raise();
    MoveInTabOrder(*control, true);
  }
  // Runs once after the loop, when the stacking is final.
  designer_->UpdateGrabs();
  SetModified(true);
}

// The controls go back one at a time, so the selection's order is reversed: with A and B selected
// in that order, B ends lowest and first in the tab order, ahead of A.
void TLmxFormEditorForm::SendToBack() {
  if (!designer_) return;
  for (QWidget* control : designer_->Selection()) {
    if (IsDesignedWindow(control)) continue;
    control->lower();
    MoveInTabOrder(*control, false);
  }
  designer_->UpdateGrabs();
  SetModified(true);
}

// Picks the container by the first selected control: a sheet is used itself, a page control gives
// its current page. It needs a designer, and the result is null when the page control has no page.
QWidget* TLmxFormEditorForm::SelectAllContainer() const {
  QWidget* first = designer_->FirstSelected();
  if (dynamic_cast<controls::TLmxTabSheet*>(first)) return first;
  if (auto* pages = dynamic_cast<controls::TLmxPageControl*>(first)) return pages->currentWidget();
  // An ordinary control does not lead to its own parent; the form's current page is used, or the
  // window's client when the form has no page control.
  if (QTabWidget* pages = dataWindow_->PageControl()) return pages->currentWidget();
  return &WindowClient();
}

void TLmxFormEditorForm::SelectAll() {
  if (!designer_) return;
  QWidget* container = SelectAllContainer();
  if (!container) return;
  const std::vector<controls::ILmxMaskControl*> children = dataWindow_->ContainerMaskControls(*container);
  std::vector<QWidget*> widgets;
  for (controls::ILmxMaskControl* child : children) widgets.push_back(&child->Widget());
  // The designer's selection consists of widgets, so the mask controls are translated first and
  // then set in one call.
  designer_->SetSelection(widgets);
  update();
}

void TLmxFormEditorForm::NewPage() {
  if (!designer_) return;
  // Accepts a selected page control or one of its sheets, so a page can also be added while a page
  // is selected.
  controls::TLmxPageControl* pages = SelectedPageControl(designer_->FirstSelected());
  if (!pages) return;
  controls::TLmxTabSheet& sheet = pages->AddPage();
  // Shows the last page: with four pages after the insertion, that is index 3.
  pages->setCurrentIndex(pages->count() - 1);
  // The sheet did not exist when the design started, so it is registered with the designer, made a
  // drop target and given the event filter here. SetModified comes last so that the new page is
  // among the controls written back.
  designer_->AddControl(sheet);
  sheet.setAcceptDrops(true);
  sheet.installEventFilter(this);
  SetModified(true);
}

void TLmxFormEditorForm::GotoNextPage() {
  // ShowPage takes a code instead of a page index here: -2 moves forward, and GotoPreviousPage
  // passes -3 to move back. Turning pages is no change to the form, so SetModified is not called.
  if (dataWindow_ && dataWindow_->PageControl()) dataWindow_->ShowPage(-2, dataWindow_->PageControl());
  UpdateActions();
}

void TLmxFormEditorForm::GotoPreviousPage() {
  if (dataWindow_ && dataWindow_->PageControl()) dataWindow_->ShowPage(-3, dataWindow_->PageControl());
  UpdateActions();
}

void TLmxFormEditorForm::TestForm() {
  // Calling an empty std::function would throw, so the command does nothing when no handler is
  // set.
  if (OnTestForm) OnTestForm(*this);
}

} // namespace designers
