/*
 * Keeps the frame's menus apart from the list on the bar, so each merge starts from the frame's
 * own menus and a second one needs no Unmerge between. Merged computes the list without touching
 * the bar; Show puts it there and remembers it.
 */
#include "platform/ui/MenuMerger.h"

#include <algorithm>

#include <QMenu>
#include <QMenuBar>
#include <QVariant>

namespace platform::ui {

namespace {
constexpr char kGroupIndexProperty[] = "nvxGroupIndex";
} // namespace

// Without the property the QVariant is invalid and toInt gives 0.
int GroupIndexOf(const QObject& Object) { return Object.property(kGroupIndexProperty).toInt(); }
void SetGroupIndex(QObject& Object, int GroupIndex) { Object.setProperty(kGroupIndexProperty, GroupIndex); }

MenuMerger::MenuMerger(QMenuBar& Bar) : bar_(Bar) {}

void MenuMerger::SetFrameMenus(std::vector<TMergeMenu> Menus) {
  frame_ = std::move(Menus);
  Show(frame_);
}

void MenuMerger::Merge(const std::vector<TMergeMenu>& Window) { Show(Merged(frame_, Window)); }

void MenuMerger::Unmerge() { Show(frame_); }

std::vector<TMergeMenu> MenuMerger::Merged(const std::vector<TMergeMenu>& Frame,
                                           const std::vector<TMergeMenu>& Window) {
  std::vector<TMergeMenu> merged;
  for (const TMergeMenu& menu : Frame) {
    const bool replaced = std::any_of(Window.begin(), Window.end(),
                                      [&](const TMergeMenu& own) { return own.GroupIndex == menu.GroupIndex; });
    if (!replaced) merged.push_back(menu);
  }
  for (const TMergeMenu& own : Window) {
    // Stopping at the first greater index puts equal ones in their order: frame 0, 2, 9 and window
    // 2, 5 leave 0, 9, then give 0, 2, 5, 9.
    const auto after = std::find_if(merged.begin(), merged.end(),
                                    [&](const TMergeMenu& menu) { return menu.GroupIndex > own.GroupIndex; });
    merged.insert(after, own);
  }
  return merged;
}

void MenuMerger::Show(std::vector<TMergeMenu> Menus) {
  bar_.clear();
  for (const TMergeMenu& menu : Menus) bar_.addAction(menu.Menu->menuAction());
  shown_ = std::move(Menus);
}

} // namespace platform::ui
