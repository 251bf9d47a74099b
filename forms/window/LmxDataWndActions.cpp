/*
 * Carries out the menu commands of one data window. Connect ties named menu actions to the
 * handlers here, and a triggered action runs its handler through Guarded, which turns a standard
 * exception into an error message. Record moves, marks and deletions go to the record controller,
 * searches and sorting to the search object, mode changes to the editing service, and text
 * commands straight to the focused Qt editor. The controller reaches back into the window through
 * TControllerWindow. Handlers finish by refreshing the status bar or the enabled states where
 * their work can change them, and those states come from the focus, the edit mode, the user's
 * rights and the table.
 */
#include "forms/window/LmxDataWndActions.h"

#include <array>
#include <optional>

#include <exception>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QCursor>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTextEdit>

#include "api/cursor/NvxEngCursor.h"
#include "api/dataset/NvxTable.h"
#include "api/frame/NvxEngine.h"
#include "controls/grid/LmxControlsGrid.h"
#include "controls/grid/LmxGridRecords.h"
#include "controls/lookup/LmxControlsLookup.h"
#include "controls/lookup/LmxControlsRelation.h"
#include "designers/menus/LmxMenuUtils.h"
#include "forms/window/LmxDataController.h"
#include "forms/window/LmxDataWnd.h"
#include "forms/window/LmxDataWndCommands.h"
#include "forms/window/LmxDataWndMenus.h"
#include "forms/window/LmxDataWndSearch.h"
#include "foundation/NvxCodePage.h"
#include "platform/dataset/Field.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/MdiHost.h"
#include "platform/ui/UiText.h"
#include "runtime/host/NvxUiPump.h"
#include "shell/dialogs/LmxSearchDlgs.h"
#include "shell/dialogs/LmxSmallDlgs.h"

namespace nvx::forms {

namespace {

const QString kActionsSearchCaption = QStringLiteral("Suchen");
// %1 takes the table's record count, so a table with 120 records gives the range 1 to 120.
const QString kActionsRecordNoRange = QStringLiteral("Die Satznummer muss zwischen 1 und %1 liegen.");
const QString kActionsNothingFound = QStringLiteral("Kein passender Datensatz gefunden.");
const QString kActionsNeedsLinkField = QStringLiteral(
    "Um diesen Befehl ausführen zu können, muss der Editier- oder Neueingabemodus aktiviert sein.\r\n"
    "Der Eingabe-Cursor musss sich außerdem in einem Link- oder Relationsfeld befinden.");
const QString kActionsUndoQuestion = QStringLiteral("Wollen Sie die Änderungen am aktuellen Datensatz zurücknehmen?");
constexpr int kActionsHelpContents = 11;
constexpr int kActionsHelpOnHelp = 4;

// Ties an action name to its hint and shortcut. The name is the key that menu and handlers share,
// so it has to match the name the action is looked up by.
struct TActionsText {
  std::string_view Name;
  // Holds UTF-8, as LmxActionHint decodes it with fromUtf8; the umlauts in the table depend on
  // that.
  const char* Hint;
  const char* Shortcut; // in QKeySequence's portable form
};

// Searched from top to bottom, so the first entry with a name wins. An empty hint or shortcut is
// allowed and yields an empty string or key sequence. Shortcuts have to stay plain ASCII in Qt's
// portable spelling, because they are parsed independently of the user's language.
constexpr TActionsText kActionsTexts[] = {
    {"ActEditUndo", "Rückgängig", ""},
    {"ActEditCut", "Ausschneiden", ""},
    {"ActEditCopy", "Kopieren", ""},
    {"ActEditPaste", "Einfügen", "Ctrl+V"},
    {"ActEditDelete", "Löschen", ""},
    {"ActEditCopyFieldData", "Feldinhalte kopieren", ""},
    {"ActEditAppendRecords", "Neue Datensätze eingeben", "Ctrl+N"},
    {"ActEditCloneRecord", "Datensatz duplizieren", "Ctrl+D"},
    {"ActEditEditRecords", "Datensätze ändern", "Ctrl+E"},
    {"ActEditDeleteRecord", "Datensatz löschen", ""},
    {"ActEditDeleteMarkedRecords", "Markierte Datensätze löschen", ""},
    {"ActEditAppendLinkedRecords", "Neue verknüpfte Datensätze eingeben...", ""},
    {"ActEditAddLinkedRecords", "", "F4"},
    {"ActEditUndoRecord", "Änderungen am Datensatz zurücknehmen", "Esc"},
    {"ActEditGetCachedValue", "", "Ctrl+K"},
    {"ActSearchByCondition", "Suchen mit Bedingung", "Ctrl+F"},
    {"ActSearchByKeyword", "Stichwortsuche über Volltextindex", "Ctrl+F3"},
    {"ActSearchReplace", "Suchen und Ersetzen", "Ctrl+R"},
    {"ActSearchFindNext", "Suche wiederholen", "F3"},
    {"ActSearchFirst", "Gehe zum ersten Datensatz der Tabelle", ""},
    {"ActSearchPrevious", "Gehe zum vorherigen Datensatz", "Ctrl+PgUp"},
    {"ActSearchNext", "Gehe zum nächsten Datensatz", "Ctrl+PgDown"},
    {"ActSearchLast", "Gehe zum letzten Datensatz der Tabelle", ""},
    {"ActSearchRecordNo", "Gehe zum Datensatz mit der Nummer", ""},
    {"ActSearchPrevMarker", "Gehe zur vorherigen Markierung", "Shift+F5"},
    {"ActSearchNextMarker", "Gehe zur nächsten Markierung", "F5"},
    {"ActSearchMarkDuplicates", "Doppelte Einträge markieren", ""},
    {"ActSearchSwitchMark", "Markierung umschalten", "F8"},
    {"ActSearchRemoveMarks", "Alle Markierungen entfernen", "Shift+F8"},
    {"ActSearchSortMarkedRecords", "Markierte Datensätze sortieren", ""},
    {"ActViewForm", "Zwischen Formular- und Tabellenansicht umschalten", "F7"},
    {"ActViewSortorder", "Sortierung einstellen", "Shift+F7"},
    {"ActViewMarkedOnly", "Zeigt nur die markierten Datensätze an", "Ctrl+F7"},
    {"ActViewAllRecords", "Zeigt alle vorhandenen Datensätze an", "Alt+F7"},
    {"ActViewLinkedRecords", "Verknüpfte Datensätze anzeigen", ""},
    {"ActViewFirstPage", "Erste Seite des Formulares anzeigen", ""},
    {"ActViewPrevPage", "Vorherige Seite des Formulares anzeigen", "Alt+PgUp"},
    {"ActViewNextPage", "Nächste Seite des Formulares anzeigen", "Alt+PgDown"},
    {"ActViewLastPage", "Letzte Seite des Formulares anzeigen", ""},
    {"ActViewStatistics", "Tabellenstatistik anzeigen", ""},
    {"ActViewLinks", "Verknüpfungen anzeigen", ""},
    {"ActViewNetMonitor", "Netzmonitor anzeigen", ""},
    {"ActViewTableStructure", "Tabellenstruktur anzeigen", ""},
    {"ActRunDial", "Feldinhalt als Telefonnummer wählen", "Ctrl+W"},
    {"ActRunMacro", "Makro ausführen", "Ctrl+O"},
    {"ActRunStopMacro", "Makro stoppen", "Ctrl+U"},
    {"ActFileImportDataSets", "Datensätze importieren", ""},
    {"ActFileExportDataSets", "Datensätze exportieren", ""},
    {"ActFileSetupPrinter", "Drucker einrichten", ""},
    {"ActFileSettings", "Einstellungen", ""},
    {"ActFileExit", "Programm beenden", "Alt+F4"},
    {"ActPrintFonts", "Standard Schriftart einstellen", ""},
    {"ActHelpContent", "Hilfe anzeigen", ""},
};

// Walks the whole table by name; that is cheap enough for some fifty entries. Returns a pointer
// into the constant table, which stays valid for the whole run, or null for an unknown name.
const TActionsText* ActionsTextOf(std::string_view Name) {
  for (const TActionsText& text : kActionsTexts)
    if (text.Name == Name)
      return &text;
  return nullptr;
}

// The text editor that has the focus in Window, else null.
QWidget* ActionsFocusedText(const QWidget& Window) {
  QWidget* focus = QApplication::focusWidget();
  // isAncestorOf is false for Window itself and for widgets in another top-level window, so an
  // editor in a dialog opened over the window does not count as the window's own text.
  if (focus == nullptr || !Window.isAncestorOf(focus))
    return nullptr;
  if (qobject_cast<QLineEdit*>(focus) != nullptr || qobject_cast<QTextEdit*>(focus) != nullptr ||
      qobject_cast<QPlainTextEdit*>(focus) != nullptr)
    return focus;
  return nullptr;
}

// Asks each editor kind in its own way, since QLineEdit has no text cursor. A null Text fails all
// three casts and gives false.
bool ActionsHasSelection(QWidget* Text) {
  if (auto* line = qobject_cast<QLineEdit*>(Text))
    return line->hasSelectedText();
  if (auto* rich = qobject_cast<QTextEdit*>(Text))
    return rich->textCursor().hasSelection();
  if (auto* plain = qobject_cast<QPlainTextEdit*>(Text))
    return plain->textCursor().hasSelection();
  return false;
}

// Calls the member of whichever text editor Text is.
template <class TWork>
void ActionsOnText(QWidget* Text, TWork Work) {
  if (auto* line = qobject_cast<QLineEdit*>(Text))
    Work(*line);
  else if (auto* rich = qobject_cast<QTextEdit*>(Text))
    Work(*rich);
  else if (auto* plain = qobject_cast<QPlainTextEdit*>(Text))
    Work(*plain);
}

// The data grid that is, or holds, the focus widget; null otherwise.
controls::TLmxDataGrid* ActionsFocusedGrid(const QWidget& Window) {
  // Climbs from the focus widget through its parents, because the focus can sit in a child of the
  // grid and not in the grid itself. The climb ends before Window.
  for (QWidget* widget = QApplication::focusWidget(); widget != nullptr && widget != &Window;
       widget = widget->parentWidget())
    if (auto* grid = dynamic_cast<controls::TLmxDataGrid*>(widget))
      return grid;
  return nullptr;
}

// The widget of type T that is, or holds, the focus widget inside Window.
template <class T>
T* ActionsFocusedOf(const QWidget& Window) {
  for (QWidget* widget = QApplication::focusWidget(); widget != nullptr && widget != &Window;
       widget = widget->parentWidget())
    if (auto* found = dynamic_cast<T*>(widget))
      return found;
  return nullptr;
}

// Climbs to the nearest MDI subwindow and asks it for its area. Gives null when the window is not
// inside a subwindow or the area is not an MdiHost, so callers have to test the result.
platform::ui::MdiHost* ActionsDocumentArea(QWidget& Window) {
  for (QWidget* widget = &Window; widget != nullptr; widget = widget->parentWidget())
    if (auto* sub = qobject_cast<QMdiSubWindow*>(widget))
      return qobject_cast<platform::ui::MdiHost*>(sub->mdiArea());
  return nullptr;
}

// Holds the hourglass for its life.
class TActionsWaitCursor {
public:
  TActionsWaitCursor() { QApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
  ~TActionsWaitCursor() { QApplication::restoreOverrideCursor(); }
  TActionsWaitCursor(const TActionsWaitCursor&) = delete;
  TActionsWaitCursor& operator=(const TActionsWaitCursor&) = delete;
};

} // namespace

// An unknown name gives a null QString, so a caller can ask for any action without checking first.
QString LmxActionHint(std::string_view Name) {
  const TActionsText* text = ActionsTextOf(Name);
  return text != nullptr ? QString::fromUtf8(text->Hint) : QString();
}

// Both an unknown name and an entry without a shortcut end in an empty key sequence, which Qt
// treats as no shortcut.
QKeySequence LmxActionShortcut(std::string_view Name) {
  const TActionsText* text = ActionsTextOf(Name);
  return text != nullptr ? QKeySequence(QString::fromLatin1(text->Shortcut), QKeySequence::PortableText)
                         : QKeySequence();
}

// What the record controller asks of the window, answered through the
// window's public side and its search operations.
class TLmxDataWndActions::TControllerWindow final : public ILmxControllerWindow {
public:
  TControllerWindow(TLmxDataWindow& Window, TLmxDataWndMenus& Menus, TLmxDataWndSearch& Search,
                    TLmxDataWndActions& Actions)
      : window_(Window), menus_(Menus), search_(Search), actions_(Actions) {}
  void RefreshGrids() override { search_.RefreshGrids(); }
  // Compares data sets by address, so just the grids showing this very data set take over its
  // marks. Controls that are no grids, and grids whose records are not table records, fail a cast
  // and are passed over.
  void RefreshGridMarks(const nvx::dataset::TNvxDataSet& DataSet) override {
    for (ILmxMaskControl* control : window_.MaskControls())
      if (auto* grid = dynamic_cast<controls::TLmxDataGrid*>(control))
        if (auto* records = dynamic_cast<controls::TLmxGridTableRecords*>(grid->Records());
            records != nullptr && &records->Shown() == &DataSet)
          grid->SelectMarkedRecords();
  }
  void ReloadGrids() override { search_.RefreshGrids(); }
  // The tick follows the window's own controller, even when the call comes from the temporary
  // controller that SearchSwitchMark builds for an embedded grid.
  void UpdateMarkAction() override {
    if (QAction* action = menus_.ActionByName("ActSearchSwitchMark")) {
      action->setCheckable(true);
      action->setChecked(actions_.Controller().IsCurrentMarked());
    }
  }
  void UpdateStatusBar() override { window_.UpdateStatusBar(); }
  void RefreshFormulas() override {}
  void ClearLastSearchKey() override { search_.ClearLastSearchKey(); }
  void SelectSortOrderEntry(int32_t Entry) override {
    QComboBox& box = menus_.SortOrderComboBox();
    // Blocks the box's signals while the index is set from code, so listeners do not take it for a
    // new choice of sorting.
    const QSignalBlocker quiet(&box);
    // An entry outside the box falls back to the first one: with 4 entries, 2 stays 2, while -1
    // and 7 both become 0.
    box.setCurrentIndex(Entry >= 0 && Entry < box.count() ? Entry : 0);
  }
  void SyncCursorsToModule(bool) override {}

private:
  TLmxDataWindow& window_;
  TLmxDataWndMenus& menus_;
  TLmxDataWndSearch& search_;
  TLmxDataWndActions& actions_;
};

// The edit-mode commands on the window's own record handling (its checks,
// presets and posting order).
class TLmxDataWndActions::TWindowEditing final : public ILmxWindowEditing {
public:
  explicit TWindowEditing(TLmxDataWindow& Window) : window_(Window) {}
  void SetAppendMode(bool On) override { window_.SetAppendMode(On); }
  void SetEditMode(bool On) override { window_.SetEditMode(On); }
  void StartEditRecords() override { window_.StartEditRecords(); }
  // The command has asked already.
  void UndoRecordChanges() override { window_.UndoRecordChanges(false); }
  bool HasRecordChanges() const override { return window_.HasRecordChanges(); }

private:
  TLmxDataWindow& window_;
};

// The search object must exist before the controller window, which keeps a reference to it.
// Passing *this is fine at this point because TControllerWindow merely stores the reference.
TLmxDataWndActions::TLmxDataWndActions(TLmxDataWindow& Window, TLmxDataWndMenus& Menus)
    : window_(Window), menus_(Menus), search_(std::make_unique<TLmxDataWndSearch>(Window)) {
  controllerWindow_ = std::make_unique<TControllerWindow>(Window, Menus, *search_, *this);
  windowEditing_ = std::make_unique<TWindowEditing>(Window);
  services_.Editing = windowEditing_.get();
}

// Defined here and not in the header because the unique_ptr members need the complete nested
// classes to delete them, and those are defined in this source.
TLmxDataWndActions::~TLmxDataWndActions() = default;

// Prefers a controller that has been set from elsewhere. Otherwise it builds its own on first use
// and keeps it.
TLmxDataController& TLmxDataWndActions::Controller() {
  if (controller_ != nullptr)
    return *controller_;
  if (ownController_ == nullptr) {
    ownController_ = std::make_unique<TLmxDataController>();
    ownController_->SetControl(&window_);
    ownController_->SetWindow(controllerWindow_.get());
  }
  // Set again on each call, so the window's own controller works on the table the window has now
  // and not on the one it had when the controller was built.
  ownController_->SetDataSet(window_.Table());
  return *ownController_;
}

// Gives the window's table only if it is open, else null. Most record commands start with this
// test and quietly do nothing without an open table.
nvx::dataset::TNvxTable* TLmxDataWndActions::OpenTable() const {
  nvx::dataset::TNvxTable* table = window_.Table();
  return table != nullptr && table->Active() ? table : nullptr;
}

// Uses a dialog that is already set, else builds one on first use. ownInput_ holds ownership while
// inputDialog_ is the pointer in use, so a dialog set from elsewhere is not deleted by this
// object.
shell::dialogs::TLmxInputDialog& TLmxDataWndActions::InputDialog() {
  if (inputDialog_ == nullptr) {
    ownInput_ = std::make_unique<shell::dialogs::TLmxInputDialog>(&window_);
    inputDialog_ = ownInput_.get();
  }
  return *inputDialog_;
}

// Same scheme as InputDialog: ownFieldList_ owns the dialog built here, and fieldListDialog_ is
// the one in use.
shell::dialogs::TLmxFieldListDialog& TLmxDataWndActions::FieldListDialog() {
  if (fieldListDialog_ == nullptr) {
    ownFieldList_ = std::make_unique<shell::dialogs::TLmxFieldListDialog>(&window_);
    fieldListDialog_ = ownFieldList_.get();
  }
  return *fieldListDialog_;
}

void TLmxDataWndActions::ShowInformation(const QString& Text) {
  platform::ui::DialogService::Message(&window_, platform::ui::TMessageKind::Information, Text);
}

void TLmxDataWndActions::ShowError(const QString& Text) {
  platform::ui::DialogService::Message(&window_, platform::ui::TMessageKind::Error, Text);
}

// Qt does not support exceptions that leave a slot, so handlers run inside this. The message gets
// a full stop appended, so "Disk full" is shown as "Disk full."; it is read as UTF-8. Exceptions
// not derived from std::exception still pass through.
void TLmxDataWndActions::Guarded(const std::function<void()>& Work) {
  try {
    Work();
  } catch (const std::exception& Error) {
    ShowError(QString::fromUtf8(Error.what()) + u'.');
  }
}

void TLmxDataWndActions::StatusChanged() { window_.UpdateStatusBar(); }

// To be called once, after the menus hold their actions: an action missing at that time stays
// unconnected, and a second call would connect the handlers again, so that a toggle would run
// twice and cancel itself.
void TLmxDataWndActions::Connect() {
  // Names without an action in the menus are skipped, so menus may leave commands out. The action
  // is the context object, so the connection ends with the action; the lambda captures this, which
  // must therefore live as long as the action can fire.
  const auto on = [this](const char* Name, std::function<void()> Execute) {
    if (QAction* action = menus_.ActionByName(Name))
      QObject::connect(action, &QAction::triggered, action, [this, Execute = std::move(Execute)] {
        Guarded(Execute);
      });
  };
  on("ActEditUndo", [this] { EditUndo(); });
  on("ActEditCut", [this] { EditCut(); });
  on("ActEditCopy", [this] { EditCopy(); });
  on("ActEditPaste", [this] { EditPaste(); });
  on("ActEditDelete", [this] { EditDelete(); });
  on("ActEditCopyFieldData", [this] { EditCopyFieldData(); });
  on("ActEditAppendRecords", [this] { EditToggleAppend(); });
  on("ActEditEditRecords", [this] { EditToggleEdit(); });
  on("ActEditCloneRecord", [this] { EditCloneRecord(); });
  on("ActEditUndoRecord", [this] { EditUndoRecord(); });
  on("ActEditAddLinkedRecords", [this] { EditAddLinkedRecords(); });
  on("ActEditAppendLinkedRecords", [this] { LinkedRecords(true); });
  on("ActViewLinkedRecords", [this] { LinkedRecords(false); });
  on("ActFileImportDataSets", [this] { search_->ImportRecords(services_.Transfer); });
  on("ActFileExportDataSets", [this] { search_->ExportRecords(services_.Transfer); });
  on("ActSearchByCondition", [this] { SearchByCondition(); });
  on("ActSearchByKeyword", [this] { SearchByKeyword(); });
  on("ActSearchReplace", [this] { SearchReplace(); });
  on("ActSearchFindNext", [this] { SearchFindNext(); });
  on("ActSearchNext", [this] { SearchNext(); });
  on("ActSearchFirst", [this] { SearchGotoPosition(kPosFirst); });
  on("ActSearchPrevious", [this] { SearchGotoPosition(kPosPrior); });
  on("ActSearchLast", [this] { SearchGotoPosition(kPosLast); });
  on("ActSearchRemoveMarks", [this] { SearchRemoveMarks(); });
  on("ActSearchMarkDuplicates", [this] { SearchMarkDuplicates(); });
  on("ActEditDeleteRecord", [this] { EditDeleteRecord(); });
  on("ActEditDeleteMarkedRecords", [this] { EditDeleteMarkedRecords(); });

  on("ActSearchRecordNo", [this] { SearchRecordNo(); });
  on("ActSearchRecordId", [this] { SearchRecordId(); });
  on("ActSearchNextMarker", [this] { SearchGotoMark(true); });
  on("ActSearchPrevMarker", [this] { SearchGotoMark(false); });
  on("ActSearchSwitchMark", [this] { SearchSwitchMark(); });
  on("ActViewSortorder", [this] { ViewSortOrder(); });
  on("ActViewStatistics", [this] { ViewStatistics(); });
  on("ActViewNetMonitor", [this] { ViewNetMonitor(); });
  on("ActViewLinks", [this] { ViewLinks(); });
  on("ActViewTableStructure", [this] { ViewTableStructure(); });
  on("ActRunMacro", [this] { RunMacro(); });
  on("ActRunStopMacro", [this] { RunStopMacro(); });
  on("ActRunDial", [this] { RunDial(); });
  QComboBox& sortOrder = menus_.SortOrderComboBox();
  // activated is emitted for a choice made by the user, not for setCurrentIndex. The focus then
  // goes back to the window even after a failed sort, since Guarded has caught the exception by
  // then, and further keys no longer change the box.
  QObject::connect(&sortOrder, &QComboBox::activated, &sortOrder, [this](int Entry) {
    Guarded([&] { search_->SelectSortEntry(Entry); });
    window_.setFocus();
  });
  if (QAction* cached = menus_.ActionByName("ActEditGetCachedValue"))
    cached->setEnabled(false);
  if (QAction* sorting = menus_.ActionByName("ActSearchSortMarkedRecords"))
    sorting->setEnabled(false);
  // The service callbacks are tested when the command runs, not when it is connected, so they can
  // be supplied after Connect. An empty std::function would throw if called.
  on("ActFileSetupPrinter", [this] {
    if (services_.PrinterSetup)
      services_.PrinterSetup();
  });
  on("ActFileSettings", [this] {
    if (services_.Settings)
      services_.Settings();
  });
  on("ActFileExit", [this] { FileExit(); });
  on("ActHelpContent", [this] {
    if (services_.Help)
      services_.Help(kActionsHelpContents);
  });
  on("ActHelpUsage", [this] {
    if (services_.Help)
      services_.Help(kActionsHelpOnHelp);
  });
  on("ActHelpInfo", [this] {
    if (services_.Info)
      services_.Info();
    else
      ShowInformation(LmxServiceUnavailable(QStringLiteral("Info")));
  });
  on("ActHelpInfoLMX", [this] {
    if (services_.ProductInfo)
      services_.ProductInfo();
    else
      ShowInformation(LmxServiceUnavailable(QStringLiteral("Info")));
  });
  on("ActWindowTileHorizontal", [this] { WindowTile(true); });
  on("ActWindowTileVertical", [this] { WindowTile(false); });
  on("ActWindowCascade", [this] { WindowCascade(); });
  on("ActWindowCloseAll", [this] { WindowCloseAll(); });
  // The state of these commands hangs on focus and selection, which change without notice to this
  // class. Refreshing when the entry is highlighted brings them up to date just before the user
  // picks one.
  for (const char* name : {"ActEditUndo", "ActEditCut", "ActEditCopy", "ActEditPaste", "ActEditDelete"})
    if (QAction* action = menus_.ActionByName(name))
      QObject::connect(action, &QAction::hovered, action, [this] { UpdateStates(); });
}

// Cut and delete need a focused editor, an editing mode and a selection; copy needs just the
// selection. With selected text in a window that is merely browsing, copy is therefore on while
// cut and delete are off.
void TLmxDataWndActions::UpdateStates() {
  QWidget* text = ActionsFocusedText(window_);
  const bool editing = window_.EditMode() || window_.AppendMode();
  const bool selected = text != nullptr && ActionsHasSelection(text);
  const auto enable = [this](const char* Name, bool Enabled) {
    if (QAction* action = menus_.ActionByName(Name))
      action->setEnabled(Enabled);
  };
  enable("ActEditCut", text != nullptr && editing && selected);
  enable("ActEditDelete", text != nullptr && editing && selected);
  enable("ActEditCopy", selected);
  UpdateModeStates();
  // The dial command wants a text to dial; the page commands a page to go to.
  QWidget* focus = QApplication::focusWidget();
  enable("ActRunDial", focus != nullptr && window_.isAncestorOf(focus) &&
                           (qobject_cast<QLineEdit*>(focus) != nullptr || qobject_cast<QComboBox*>(focus) != nullptr));
  UpdatePageStates();
}

void TLmxDataWndActions::UpdatePageStates() {
  const auto enable = [this](const char* Name, bool Enabled) {
    if (QAction* action = menus_.ActionByName(Name))
      action->setEnabled(Enabled);
  };
  const QTabWidget* pages = window_.PageControl();
  enable("ActViewFirstPage", pages != nullptr);
  enable("ActViewLastPage", pages != nullptr);
  // With three pages and the first one shown (index 0), previous is off and next is on. An empty
  // tab widget has index -1 and count 0, so both tests fail and both commands are off.
  enable("ActViewPrevPage", pages != nullptr && pages->currentIndex() > 0);
  enable("ActViewNextPage", pages != nullptr && pages->currentIndex() < pages->count() - 1);
  enable("ActViewForm", window_.TablePage() > 0);
}

// Works in two layers: first what rights and table contents permit, then what a restricted mode
// takes away. The order matters, because the second layer overwrites results of the first.
void TLmxDataWndActions::UpdateModeStates() {
  const auto enable = [this](const char* Name, bool Enabled) {
    if (QAction* action = menus_.ActionByName(Name))
      action->setEnabled(Enabled);
  };
  enable("ActEditPaste", ActionsFocusedText(window_) != nullptr && (window_.EditMode() || window_.AppendMode()));
  nvx::dataset::TNvxTable* table = OpenTable();
  // Editing and deleting a record need one to be there, so a closed or empty table switches both
  // off whatever the rights say.
  const bool records = table != nullptr && !table->IsEmpty();
  const uint8_t rights = window_.Rights();
  enable("ActEditEditRecords", records && (rights & frEdit) != 0);
  enable("ActEditDeleteRecord", records && (rights & frDelete) != 0);
  // Asks for marks and not for a current record, so the command is off as soon as the cursor
  // reports no marks.
  enable("ActEditDeleteMarkedRecords",
         table != nullptr && (rights & frDelete) != 0 && NvxCursorGetMarkCount(table->CursorHandle()) > 0);
  if (const std::optional<uint8_t> mode = window_.RestrictedMode()) {
    // A running selection or dialog allows what its mode allows.
    const uint8_t m = *mode;
    // Appending needs the right and a mode of 2 to 5 or 8 to 10. Mode 6, for example, refuses it
    // even with the right, and mode 9 allows it if the right is there.
    enable("ActEditAppendRecords", (rights & frAppend) != 0 && ((m >= 2 && m <= 5) || (m >= 8 && m <= 10)));
    // This can only take editing away. Modes 2 to 7 and 10 keep the result from above; in mode 8
    // or 9 the command goes off even if the rights allow it.
    if (!((m >= 2 && m <= 7) || m == 10))
      enable("ActEditEditRecords", false);
    // In mode 8 a user with the append right can still append, but searching, marking, sorting and
    // deleting are off. In mode 0 appending and editing are off as well.
    if (m == 0 || m == 6 || m == 8)
      for (const char* name : SelectionRestrictedActions())
        enable(name, false);
  }
  // Sets the tick from the real mode. A checkable action flips its own tick when triggered, so
  // this corrects it if the mode change did not happen. setChecked does not emit triggered, so the
  // toggle handler is not run again.
  if (QAction* append = menus_.ActionByName("ActEditAppendRecords")) {
    append->setCheckable(true);
    append->setChecked(window_.AppendMode());
  }
  if (QAction* edit = menus_.ActionByName("ActEditEditRecords")) {
    edit->setCheckable(true);
    edit->setChecked(window_.EditMode());
  }
}

// The commands that UpdateModeStates switches off in modes 0, 6 and 8. The list is built once and
// returned by reference; names have to match the action names, as an unknown one is silently
// skipped.
const std::vector<const char*>& TLmxDataWndActions::SelectionRestrictedActions() {
  static const std::vector<const char*> names{
      "ActSearchByCondition", "ActSearchByKeyword",    "ActSearchReplace",           "ActSearchFindNext",
      "ActSearchFirst",       "ActSearchPrevious",     "ActSearchNext",              "ActSearchLast",
      "ActSearchRecordNo",    "ActSearchPrevMarker",   "ActSearchNextMarker",        "ActSearchMarkDuplicates",
      "ActSearchSwitchMark",  "ActSearchRemoveMarks",  "ActSearchSortMarkedRecords", "ActViewSortorder",
      "ActViewMarkedOnly",    "ActViewAllRecords",     "ActViewLinkedRecords",       "ActEditDeleteRecord",
      "ActEditDeleteMarkedRecords"};
  return names;
}

// ---- edit

void TLmxDataWndActions::EditUndo() {
  ActionsOnText(ActionsFocusedText(window_), [](auto& Text) { Text.undo(); });
}

void TLmxDataWndActions::EditCut() {
  // Tests the mode again although the action may be disabled, since the enabled state is only as
  // fresh as the last UpdateStates. Paste and delete do the same; copy changes nothing and needs
  // no mode.
  if (!window_.EditMode() && !window_.AppendMode())
    return;
  ActionsOnText(ActionsFocusedText(window_), [](auto& Text) { Text.cut(); });
}

void TLmxDataWndActions::EditCopy() {
  ActionsOnText(ActionsFocusedText(window_), [](auto& Text) { Text.copy(); });
}

void TLmxDataWndActions::EditPaste() {
  if (!window_.EditMode() && !window_.AppendMode())
    return;
  ActionsOnText(ActionsFocusedText(window_), [](auto& Text) { Text.paste(); });
}

// Cannot use ActionsOnText, because the rich and plain editors have no del. textCursor returns a
// copy, but removing through it still changes the document. Without a selection the two text
// editors stay unchanged, while QLineEdit::del removes the character right of the cursor.
void TLmxDataWndActions::EditDelete() {
  if (!window_.EditMode() && !window_.AppendMode())
    return;
  QWidget* text = ActionsFocusedText(window_);
  if (auto* line = qobject_cast<QLineEdit*>(text))
    line->del();
  else if (auto* rich = qobject_cast<QTextEdit*>(text))
    rich->textCursor().removeSelectedText();
  else if (auto* plain = qobject_cast<QPlainTextEdit*>(text))
    plain->textCursor().removeSelectedText();
}

void TLmxDataWndActions::EditCopyFieldData() {
  nvx::dataset::TNvxTable* table = window_.Table();
  if (table == nullptr)
    return;
  shell::dialogs::TLmxFieldListDialog& dialog = FieldListDialog();
  dialog.setWindowTitle(QStringLiteral("Feldinhalte kopieren"));
  // The dialog is kept between calls, so it is given the current table each time before it opens.
  dialog.SetTable(table);
  if (platform::ui::DialogService::Exec(dialog) != QDialog::Accepted)
    return;
  QStringList texts;
  for (int index = 0; index < dialog.SelectedCount(); ++index) {
    std::string name;
    dialog.GetSelected(index, name);
    texts.append(QString::fromStdU16String(table->FieldByName(name).GetAsWideString()));
  }
  // Puts one field on each line in the order of the dialog's selection: fields holding "Meyer" and
  // "Bonn" become "Meyer", a CR LF and "Bonn", with no line break at the end.
  QApplication::clipboard()->setText(texts.join(QStringLiteral("\r\n")));
}

// Asks for the opposite of the window's present mode. UpdateStates runs even without an editing
// service, so the action's tick returns to the true mode after Qt has flipped it.
void TLmxDataWndActions::EditToggleAppend() {
  if (services_.Editing != nullptr)
    services_.Editing->SetAppendMode(!window_.AppendMode());
  UpdateStates();
}

void TLmxDataWndActions::EditToggleEdit() {
  if (services_.Editing != nullptr)
    services_.Editing->SetEditMode(!window_.EditMode());
  UpdateStates();
}

// Cloning creates a record, so it is the append right that counts here and not the edit right.
void TLmxDataWndActions::EditCloneRecord() {
  if (services_.Editing != nullptr && (window_.Rights() & frAppend) != 0)
    services_.Editing->StartEditRecords();
  UpdateStates();
}

void TLmxDataWndActions::EditUndoRecord() {
  // Nothing to take back: no question (an open question would hold up
  // whatever comes next, closing the application included).
  if (services_.Editing == nullptr || !services_.Editing->HasRecordChanges())
    return;
  // The question is put here, and TWindowEditing passes false on to the window so that the user is
  // not asked twice. Any answer but OK keeps the changes.
  if (platform::ui::DialogService::Message(&window_, platform::ui::TMessageKind::Confirmation, kActionsUndoQuestion,
                                           platform::ui::TMessageButtons::OkCancel) == platform::ui::IdOk)
    services_.Editing->UndoRecordChanges();
  UpdateStates();
}

// Works for a relation field or a lookup field that holds the focus, and the relation field is
// tried first. Outside an editing mode, or with the focus elsewhere, the user gets the explanation
// instead.
void TLmxDataWndActions::EditAddLinkedRecords() {
  if (window_.EditMode() || window_.AppendMode()) {
    if (auto* relation = ActionsFocusedOf<controls::TLmxDBRelationEdit>(window_)) {
      relation->Lookup();
      return;
    }
    if (auto* lookup = ActionsFocusedOf<controls::TLmxLookupTableEdit>(window_)) {
      lookup->Lookup();
      return;
    }
  }
  ShowInformation(kActionsNeedsLinkField);
}

void TLmxDataWndActions::LinkedRecords(bool Append) {
  nvx::dataset::TNvxTable* table = OpenTable();
  if (table == nullptr)
    return;
  // Both branches leave the choice of link to the window by passing empty names. The captions are
  // converted to the ANSI strings the window takes; for viewing, %1 becomes the table's
  // identifier.
  if (Append)
    window_.AppendLinkedRecords({}, {}, kSelAppendRecords, {},
                                platform::ui::QStringToAnsi(QString::fromUtf8("Verknüpfte Datensätze hinzufügen")), true);
  else
    window_.ShowLinkedRecords({}, true, {},
                              platform::ui::QStringToAnsi(QString::fromUtf8("Verknüpfte Datensätze für %1 betrachten")
                                                              .arg(platform::ui::AnsiToQString(table->GetTableIdent()))));
}

// ---- search

void TLmxDataWndActions::SearchByCondition() {
  // Forgets the last index search first, even if the dialog is then cancelled. SearchFindNext
  // prefers a remembered key, so a leftover one would repeat the older search instead of this one.
  search_->ClearLastSearchKey();
  shell::dialogs::TLmxByConditionDialog& dialog = search_->CreateByConditionDialog();
  const int result = platform::ui::DialogService::Exec(dialog);
  // Hides the dialog and repaints at once, because the search below can keep the event loop from
  // redrawing the window.
  dialog.hide();
  window_.repaint();
  const QString condition = dialog.GetCondition().trimmed();
  if (result != QDialog::Accepted || condition.isEmpty())
    return;
  const int action = dialog.Action();
  // Action 0 takes no restriction. For other actions the check box decides: ticked gives 1,
  // unticked 2.
  const int restrict = action == 0 ? 0 : (dialog.SwitchCheckBox->isChecked() ? 1 : 2);
  if (OpenTable() == nullptr)
    return;
  // Created after the dialog and the table check, so the hourglass covers just the search and goes
  // away even if the search throws.
  const TActionsWaitCursor wait;
  Controller().SearchByCondition(condition.toStdU16String(), action, true, restrict);
  StatusChanged();
}

void TLmxDataWndActions::SearchByKeyword() {
  search_->KeywordSearch(TLmxKeywordAnswer::Ask);
  StatusChanged();
}

void TLmxDataWndActions::SearchReplace() {
  nvx::dataset::TNvxTable* table = window_.Table();
  if (table == nullptr)
    return;
  // The search object keeps this condition dialog. Creating it here also means that a later
  // SearchFindNext, with no key remembered, goes to the next mark instead of opening a new search.
  shell::dialogs::TLmxByConditionDialog& conditions = search_->CreateByConditionDialog();
  if (replaceDialog_ == nullptr) {
    replaceDialog_ = std::make_unique<shell::dialogs::TLmxSearchReplaceDialog>(&window_);
    // The field names are filled in once, when the dialog is first built. The condition dialog,
    // module and table are handed over again on each call below.
    const auto& defs = table->FieldDefs();
    for (int32_t index = 0; index < defs.Count(); ++index)
      replaceDialog_->ComboBoxFieldNames->addItem(platform::ui::AnsiToQString(defs.Items(index).Name()));
  }
  replaceDialog_->SetConditionDialog(&conditions);
  replaceDialog_->SetModule(&window_.Module());
  replaceDialog_->SetTable(table);
  replaceDialog_->SetTableHandle(0);
  if (platform::ui::DialogService::Exec(*replaceDialog_) != QDialog::Accepted)
    return;
  window_.repaint();
  // Without a replacement expression there is nothing to change, so the records are not searched
  // at all.
  if (replaceDialog_->ListBoxExpressionList->count() == 0)
    return;
  search_->SearchAndReplace(replaceDialog_->Condition(), replaceDialog_->DelimitedText());
  search_->RefreshGrids();
  StatusChanged();
}

// Repeats whichever search came last: a remembered key continues in the index, an existing
// condition dialog means moving to the next mark, and with neither a new condition search is
// opened.
void TLmxDataWndActions::SearchFindNext() {
  if (!search_->LastSearchKey().empty()) {
    search_->NextByIndex(search_->LastSearchKey());
    StatusChanged();
  } else if (search_->ByConditionDialog() != nullptr) {
    SearchGotoMark(true);
  } else {
    SearchByCondition();
  }
}

void TLmxDataWndActions::SearchNext() {
  nvx::dataset::TNvxTable* table = OpenTable();
  if (table == nullptr)
    return;
  Controller().GotoPosition(kPosNext);
  // While appending, moving past the last record starts a new one, so the user can enter record
  // after record with the same command.
  if (table->Eof() && window_.AppendMode())
    table->Append();
  StatusChanged();
}

void TLmxDataWndActions::SearchRecordNo() {
  nvx::dataset::TNvxTable* table = OpenTable();
  if (table == nullptr)
    return;
  QString text;
  if (!InputDialog().Execute(kActionsSearchCaption, QStringLiteral("Suchen nach Satznummer"), text, false))
    return;
  bool number = false;
  // Blanks around the number are accepted. Text that is no integer, an empty entry or a value too
  // large for int ends the command without a message.
  const int value = text.trimmed().toInt(&number);
  if (!number)
    return;
  // Brings the engine's cursor in line with the table before its handle is used for the count.
  table->SyncCursor();
  const int32_t count = NvxCursorGetRecordCount(table->CursorHandle());
  // Record numbers start at 1 and the last is the count, so of 120 records 1 and 120 pass while 0
  // and 121 are refused. With an empty table any number is refused.
  if (value < 1 || value > count) {
    ShowInformation(kActionsRecordNoRange.arg(count));
    return;
  }
  table->CheckBrowseMode();
  table->GotoRecordNumber(value);
  StatusChanged();
}

void TLmxDataWndActions::SearchRecordId() {
  nvx::dataset::TNvxTable* table = OpenTable();
  if (table == nullptr)
    return;
  QString text;
  if (!InputDialog().Execute(kActionsSearchCaption, QStringLiteral("Suchen nach Auto-Nummer"), text, false))
    return;
  table->CheckBrowseMode();
  // The auto-number index: "sys_Inr" from level 4 on, the table's name with
  // ".inr" below.
  const std::string index = table->TableLevel() >= 4 ? std::string("sys_Inr") : table->GetTableIdent() + ".inr";
  uint8_t exact = 1;
  const int32_t record =
      NvxCursorSearchKey(table->CursorHandle(), index.c_str(), text.toStdU16String().c_str(), &exact);
  // A usable record number is positive, so zero or less is reported as nothing found and the table
  // is not moved.
  if (record <= 0) {
    ShowInformation(kActionsNothingFound);
    return;
  }
  table->GotoRecordNumber(record);
  StatusChanged();
}

// Also serves SearchFindNext, where a condition search is continued by going from mark to mark.
void TLmxDataWndActions::SearchGotoMark(bool Forward) {
  if (OpenTable() == nullptr)
    return;
  Controller().GotoMark(Forward ? kMarkNext : kMarkPrior);
  StatusChanged();
}

void TLmxDataWndActions::SearchGotoPosition(int32_t Code) {
  if (OpenTable() == nullptr)
    return;
  Controller().GotoPosition(Code);
  StatusChanged();
}

void TLmxDataWndActions::SearchRemoveMarks() {
  if (OpenTable() == nullptr)
    return;
  Controller().RemoveAllMarks(true);
  StatusChanged();
}

void TLmxDataWndActions::SearchMarkDuplicates() {
  nvx::dataset::TNvxTable* table = OpenTable();
  if (table == nullptr)
    return;
  Controller().MarkDuplicates();
  // The table is reread before the grids are, so that the grids draw from its refreshed state.
  table->Refresh();
  search_->RefreshGrids();
  StatusChanged();
}

// Tests the right again besides the action's enabled state, which may date from before the last
// change of mode or table.
void TLmxDataWndActions::EditDeleteRecord() {
  if (OpenTable() == nullptr || (window_.Rights() & frDelete) == 0)
    return;
  Controller().DeleteCurrent(true);
  StatusChanged();
}

void TLmxDataWndActions::EditDeleteMarkedRecords() {
  if (OpenTable() == nullptr || (window_.Rights() & frDelete) == 0)
    return;
  Controller().DeleteMarked(true, false);
  StatusChanged();
}

// A grid with the focus that shows another data set than the window's table gets the mark on its
// own record. A grid over the window's table, or no grid, falls through to the window's
// controller.
void TLmxDataWndActions::SearchSwitchMark() {
  if (controls::TLmxDataGrid* grid = ActionsFocusedGrid(window_)) {
    if (auto* records = dynamic_cast<controls::TLmxGridTableRecords*>(grid->Records());
        records != nullptr && &records->Shown() != window_.Table()) {
      // The grid's own records: a controller over the grid's data set.
      TLmxDataController gridController;
      gridController.SetDataSet(&records->Shown());
      gridController.SetControl(grid);
      gridController.SetWindow(controllerWindow_.get());
      gridController.SwitchMark();
      return;
    }
  }
  if (OpenTable() != nullptr) {
    Controller().SwitchMark();
    StatusChanged();
  }
}

void TLmxDataWndActions::SearchIndexList(const QAction& Item) {
  nvx::dataset::TNvxTable* table = OpenTable();
  if (table == nullptr)
    return;
  // Renews the index list before the menu item's number is checked against it, so the count
  // matches the table as it is now.
  table->UpdateIndexDefs();
  // Item tags count from 1, so tag 3 means index 2. An item without a tag gives -1 and is dropped
  // by the range check.
  const int index = designers::ItemTag(Item) - 1;
  if (index < 0 || index >= table->IndexDefs().Count())
    return;
  search_->ClearLastSearchKey();
  // Copied before the modal dialog opens, so the search uses the name chosen here whatever happens
  // to the index list while the dialog is open.
  const std::string name = table->IndexDefs().Items(index).Name();
  QString key;
  const QString label =
      QStringLiteral("Suchen nach ") + platform::ui::AnsiToQString(table->IndexDefs().Items(index).Fields());
  if (!InputDialog().Execute(kActionsSearchCaption, label, key, false))
    return;
  search_->SearchKey(name, key);
  StatusChanged();
}

// ---- view

void TLmxDataWndActions::ViewSortOrder() {
  if (OpenTable() == nullptr)
    return;
  shell::dialogs::TLmxIndexDialog dialog(&window_);
  dialog.setWindowTitle(QStringLiteral("Sortierung festlegen"));
  dialog.ListBoxIndexes->addItems(search_->SortOrderEntries());
  // The list has to show the entries in the order of the combo box, because the row is used as the
  // same entry number in both places. A box without a choice reports -1, which is raised to the
  // first row.
  dialog.ListBoxIndexes->setCurrentRow(std::max(0, menus_.SortOrderComboBox().currentIndex()));
  if (platform::ui::DialogService::Exec(dialog) != QDialog::Accepted)
    return;
  search_->SelectSortEntry(dialog.ListBoxIndexes->currentRow());
}

void TLmxDataWndActions::ViewStatistics() {
  nvx::dataset::TNvxTable* table = window_.Table();
  // A missing service and a missing table end in the same message, so the call below can rely on
  // both.
  if (services_.Information == nullptr || table == nullptr) {
    ShowInformation(LmxServiceUnavailable(QStringLiteral("Tabellenstatistik")));
    return;
  }
  services_.Information->ShowStatistics(*table);
}

void TLmxDataWndActions::ViewNetMonitor() {
  nvx::dataset::TNvxTable* table = window_.Table();
  if (services_.Information == nullptr || table == nullptr) {
    ShowInformation(LmxServiceUnavailable(QStringLiteral("Netzmonitor")));
    return;
  }
  services_.Information->ShowUsage(*table);
}

void TLmxDataWndActions::ViewLinks() {
  platform::ui::DialogService::Message(&window_, platform::ui::TMessageKind::Information,
                                       QStringLiteral("Function not implemented yet"));
}

void TLmxDataWndActions::ViewTableStructure() {
  nvx::dataset::TNvxTable* table = window_.Table();
  if (table == nullptr)
    return;
  // Has no parent and is opened with show, so the command returns at once and the user can go on
  // working beside it. It is filled before it appears.
  auto* form = new shell::dialogs::TLmxTableStructureForm(nullptr);
  form->setWindowTitle(platform::ui::AnsiToQString(table->TableName()));
  form->Fill(*table);
  form->show();
}

// ---- run, file and window

void TLmxDataWndActions::RunMacro() { window_.RunAction({}, false, true); }

void TLmxDataWndActions::RunStopMacro() { NvxUiPump().RequestCancel(); }

// Takes the text of the focused line edit or combo box as it stands, without checking that it
// looks like a number. Empty text or a missing dial service does nothing.
void TLmxDataWndActions::RunDial() {
  QWidget* focus = QApplication::focusWidget();
  QString number;
  if (auto* line = qobject_cast<QLineEdit*>(focus))
    number = line->text();
  else if (auto* combo = qobject_cast<QComboBox*>(focus))
    number = combo->currentText();
  if (!number.isEmpty() && services_.Dial)
    services_.Dial(number);
}

void TLmxDataWndActions::RunMacroDirect(const QAction& Item) {
  std::string text = designers::ThvUserAction::ActionText(Item);
  // An item without an action text is named by its caption, with the mnemonic marks removed and
  // blanks turned into underscores: "&Neue Liste" runs "Neue_Liste".
  if (text.empty()) {
    QString caption = Item.text();
    caption.remove(u'&');
    text = platform::ui::QStringToAnsi(caption.replace(u' ', u'_'));
  }
  window_.RunAction(text, false, false);
}

void TLmxDataWndActions::RunJobList(const QAction& Item) {
  if (!services_.RunJob)
    return;
  // The job is found by its caption, so the mnemonic mark has to go: "&Monatsliste" is passed on
  // as "Monatsliste".
  QString caption = Item.text();
  caption.remove(u'&');
  services_.RunJob(window_, caption, window_.Module());
}

void TLmxDataWndActions::FileExit() {
  // window() gives the top-level widget, which is the window itself when it stands alone. Inside a
  // main window that one is closed, and its close handling decides whether the program ends.
  if (QWidget* main = window_.window(); main != nullptr && main != &window_)
    main->close();
  else
    window_.close();
}

void TLmxDataWndActions::WindowTile(bool SideBySide) {
  if (platform::ui::MdiHost* area = ActionsDocumentArea(window_))
    SideBySide ? area->TileVertical() : area->TileHorizontal();
}

void TLmxDataWndActions::WindowCascade() {
  if (platform::ui::MdiHost* area = ActionsDocumentArea(window_))
    area->cascadeSubWindows();
}

// A service set for this takes precedence over the plain Qt way. With neither a service nor a
// document area nothing is closed.
void TLmxDataWndActions::WindowCloseAll() {
  if (services_.CloseAll)
    services_.CloseAll();
  else if (platform::ui::MdiHost* area = ActionsDocumentArea(window_))
    area->closeAllSubWindows();
}

} // namespace nvx::forms
