// Fuzz entry for pasting clipboard text into a designed form (offscreen): any
// text is read up to its first bad line without raising, makes only
// registered control classes, and the controls it made copy to a text that
// reads back whole into as many controls.

#include <QApplication>
#include <QWidget>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "controls/factory/LmxControlRegistry.h"
#include "designers/formeditor/LmxFormClipboardText.h"
#include "platform/ui/FontAliases.h"
#include "platform/ui/UiOwner.h"

namespace {

// The application object widgets need, with the environment's font aliases;
// made once and freed at exit.
struct TClipboardFuzzApplication {
  TClipboardFuzzApplication() : application((Prepare(), argc), argv) {}
  static void Prepare() {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    platform::ui::InstallFontAliases();
  }
  int argc = 1;
  char name[32] = "LmxFormClipboardTextFuzz";
  char* argv[2] = {name, nullptr};
  QApplication application;
};

void EnsureClipboardFuzzApplication() { static TClipboardFuzzApplication application; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  EnsureClipboardFuzzApplication();
  const std::string_view text(reinterpret_cast<const char*>(Data), Size);
  QWidget container;
  container.resize(400, 300);
  platform::ui::TUiOwner owner;
  const auto pasted = designers::PasteFormClipboardText(text, owner, container, controls::LmxControlClasses(), nullptr);
  const auto parsed = designers::ParseFormClipboardText(text);
  if (pasted.Controls.size() > parsed.Entries.size()) std::abort();
  if (parsed.Error.isEmpty() != pasted.Error.isEmpty() && pasted.Controls.size() == parsed.Entries.size()) std::abort();
  // What was made copies and reads back whole.
  const std::string again = designers::FormClipboardText(pasted.Controls).toStdString();
  const auto reread = designers::ParseFormClipboardText(again);
  if (!pasted.Controls.empty() && (!reread.Error.isEmpty() || reread.Entries.size() != pasted.Controls.size())) std::abort();
  return 0;
}
