#pragma once
// Command numbers: the tags of a data window's actions, by which menu,
// tool-bar and shortcut definitions name commands, and the numbers with a
// meaning of their own in menu items and tool buttons.

#include <optional>
#include <span>
#include <string_view>

namespace designers {

inline constexpr int kCmdSeparator = 0;
inline constexpr int kCmdSubMenu = -1;
inline constexpr int kCmdUserAction = -2;
inline constexpr int kCmdNoAction = -10;  // a standard item or button without an action

struct TLmxCommandNumber {
  int Number;
  std::string_view Action;   // the data window's action
  std::string_view Caption;  // its caption (UTF-8); empty: none
};

// The data window's numbered actions, by number.
std::span<const TLmxCommandNumber> LmxCommandNumbers() noexcept;
std::optional<TLmxCommandNumber> FindCommandNumber(int Number) noexcept;
// The commands shown as toggles on tool buttons (appending, editing,
// switching a mark, form view).
bool IsToggleCommand(int Number) noexcept;

} // namespace designers
