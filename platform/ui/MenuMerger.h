#pragma once
// Merges the active document window's menu into the frame's menu bar by group
// index: every top menu of the window replaces the frame's top menus of the
// same group index, and stands among the rest in the order of group indexes
// (menus of equal index keep their order, the window's after the frame's
// survivors). Unmerge brings back the frame's own menus. The merger owns no
// menu.

#include <vector>

class QMenu;
class QMenuBar;
class QObject;

namespace platform::ui {

// The merge and toggle group of a menu item, tool button or action (0 by
// default); a window's top menu carries it on its menuAction().
int GroupIndexOf(const QObject& Object);
void SetGroupIndex(QObject& Object, int GroupIndex);

struct TMergeMenu {
  QMenu* Menu = nullptr;
  int GroupIndex = 0;
};

class MenuMerger {
public:
  explicit MenuMerger(QMenuBar& Bar);

  // The frame's own top menus, in their order; shows them.
  void SetFrameMenus(std::vector<TMergeMenu> Menus);
  void Merge(const std::vector<TMergeMenu>& Window);
  void Unmerge();

  // The top menus the bar shows now.
  const std::vector<TMergeMenu>& Shown() const noexcept { return shown_; }

  // The frame's menus with the window's merged in.
  static std::vector<TMergeMenu> Merged(const std::vector<TMergeMenu>& Frame, const std::vector<TMergeMenu>& Window);

private:
  void Show(std::vector<TMergeMenu> Menus);

  QMenuBar& bar_;
  std::vector<TMergeMenu> frame_;
  std::vector<TMergeMenu> shown_;
};

} // namespace platform::ui
