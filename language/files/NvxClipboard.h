#pragma once
// The clipboard that the language's text functions exchange text with. Until
// the user interface installs the system's clipboard, the language keeps one
// of its own for the process, so that a program's copy and paste still meet.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

class TNvxClipboard {
public:
  virtual ~TNvxClipboard() = default;
  // Replaces the clipboard's content with Text; false when that failed.
  virtual bool SetText(std::u16string_view Text) = 0;
  // The clipboard's text, none when it holds no text.
  virtual std::optional<std::u16string> GetText() = 0;
};

// The clipboard in use; part of the language's process-wide state.
TNvxClipboard& NvxClipboard();
// Installs another clipboard (the user interface's); null restores the process's own.
void NvxSetClipboard(std::unique_ptr<TNvxClipboard> Clipboard);

// A clipboard held by the process.
class TNvxProcessClipboard : public TNvxClipboard {
public:
  bool SetText(std::u16string_view Text) override {
    text_ = std::u16string(Text);
    return true;
  }
  std::optional<std::u16string> GetText() override { return text_; }

private:
  std::optional<std::u16string> text_;
};
