#pragma once
// The language's clipboard (language/files/NvxClipboard.h) over the desktop's:
// what a program copies, the user pastes elsewhere, and the other way round.

#include "language/files/NvxClipboard.h"

namespace platform::ui {

// Needs the application object for as long as it is used.
class QtClipboard final : public TNvxClipboard {
public:
  bool SetText(std::u16string_view Text) override;
  std::optional<std::u16string> GetText() override;
};

} // namespace platform::ui
