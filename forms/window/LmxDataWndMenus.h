#pragma once
// The data window's commands and the menus, tool bars and status bar that
// show them: one action per command number (designers/menus'
// LmxCommandNumbers), a design-mode menu and tool bar, the standard user-mode
// menu and tool bar, the user-mode menu and tool bar that the form's own
// definitions build from them, and the five-panel status bar.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include <QStatusBar>
#include <QString>

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QMenuBar;
class QToolBar;
class QWidgetAction;

namespace platform::ui {
class ActionList;
}
namespace nvx::dataset {
class TNvxTable;
}

namespace nvx::forms {

class TLmxDataWindow;
class TLmxDataWndActions;
class TLmxRecordLink;

// Rights bits of a form: what its window lets the user do with records.
inline constexpr uint8_t frAppend = 1;
inline constexpr uint8_t frEdit = 2;
inline constexpr uint8_t frDelete = 4;

// The numbers of the window-arrangement commands, in the order in which
// the window menu is looked for.
inline constexpr std::array<int, 5> kWindowArrangeCommands = {24361, 24362, 24363, 24364, 24365};

// Five panels: mark, position in the order, record number, record count,
// and whether all records or only the marked ones are shown.
class TLmxDataWndStatusBar : public QStatusBar {
public:
  static constexpr std::array<int, 5> kPanelWidths = {20, 200, 200, 200, 50};

  explicit TLmxDataWndStatusBar(QWidget* Parent);
  QString PanelText(int Panel) const;
  void SetPanelText(int Panel, const QString& Text);
  // The hint for the panel under X (a position on a panel's right edge
  // belongs to that panel).
  static QString HintAt(int X);

protected:
  void mouseMoveEvent(QMouseEvent* Event) override;

private:
  std::array<QLabel*, 5> panels_{};
};

class TLmxDataWndMenus {
public:
  explicit TLmxDataWndMenus(TLmxDataWindow& Window);
  ~TLmxDataWndMenus();
  TLmxDataWndMenus(const TLmxDataWndMenus&) = delete;
  TLmxDataWndMenus& operator=(const TLmxDataWndMenus&) = delete;

  platform::ui::ActionList& Actions() const noexcept { return *actions_; }
  // The action of a command number (null for none).
  QAction* Action(int Number) const;
  QAction* ActionByName(const char* Name) const;
  TLmxDataWndStatusBar& StatusBar() const noexcept { return *statusBar_; }
  // What the commands do (LmxDataWndActions).
  TLmxDataWndActions& Commands() const noexcept { return *commands_; }

  QMenuBar& NoUserModeMenu() const noexcept { return *noUserModeMenu_; }
  QMenuBar& UserModeMenuStandard() const noexcept { return *userModeMenuStandard_; }
  QMenuBar& UserModeMenu() const noexcept { return *userModeMenu_; }
  QToolBar& NoUserModeToolBar() const noexcept { return *noUserModeToolBar_; }
  QToolBar& UserModeToolBarStandard() const noexcept { return *userModeToolBarStandard_; }
  QToolBar& UserModeToolBar() const noexcept { return *userModeToolBar_; }
  QComboBox& SortOrderComboBox() const noexcept { return *sortOrderComboBox_; }
  // The menu and tool bar the window offers now.
  QMenuBar* Menu() const noexcept { return menu_; }
  QToolBar* ActiveToolBar() const noexcept { return activeToolBar_; }

  // Gives every action its command number (its tag).
  void SetCommandNumbers();
  void SetUserMode(uint8_t Level);
  // Levels 1 and 2: the user-mode menu and tool bar from the form's
  // definitions, the shortcuts, and what level 1 takes away.
  void BuildUserModeMenus(uint8_t Level);
  // The menu holding the window-arrangement commands, else null.
  QMenu* WindowMenu() const;
  void SetRights(uint8_t Rights);
  uint8_t Rights() const noexcept { return rights_; }
  // A window shown as a dialog offers no menu and no tool bar and hides its
  // tool bars and status bar.
  void HideForDialog();
  // Shown as a dialog: the commands keep only the form's own shortcuts.
  void ApplyDialogShortcuts();
  void UpdateStatusBar();

private:
  void CreateActions();
  void CreateStandardMenus();
  void CreateStandardToolBars();
  void TagStandardMenusAndToolBars();
  void ShowArrangeCommands(bool Show);
  void PlaceSortOrderBox(bool InUserModeToolBar);
  void ApplyBorderIcons(uint8_t Level);
  void RemoveCloseCommand();
  bool HasRight(uint8_t Bit) const noexcept { return (rights_ & Bit) != 0; }
  // Work on the open table (a failure shown), then the status bar and the
  // mark command follow the record.
  void WithOpenTable(const std::function<void()>& Work);

  TLmxDataWindow& window_;
  std::unique_ptr<platform::ui::ActionList> actions_;
  std::unique_ptr<TLmxDataWndActions> commands_;
  std::unique_ptr<QMenuBar> noUserModeMenu_;
  std::unique_ptr<QMenuBar> userModeMenuStandard_;
  std::unique_ptr<QMenuBar> userModeMenu_;
  std::unique_ptr<QToolBar> noUserModeToolBar_;
  std::unique_ptr<QToolBar> userModeToolBarStandard_;
  std::unique_ptr<QToolBar> userModeToolBar_;
  std::unique_ptr<QWidgetAction> sortOrderAction_; // owns the sort-order box
  QComboBox* sortOrderComboBox_ = nullptr;
  TLmxDataWndStatusBar* statusBar_ = nullptr; // the window's child
  std::unique_ptr<TLmxRecordLink> statusLink_;  // scrolls and changes of the window's data set
  QMenuBar* menu_ = nullptr;
  QToolBar* activeToolBar_ = nullptr;
  uint8_t rights_ = 0;
};

} // namespace nvx::forms
