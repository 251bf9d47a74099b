/*
 * Loads the alias configuration built into the program into fontconfig's current configuration.
 */
#include "platform/ui/FontAliases.h"

#include <fontconfig/fontconfig.h>

namespace platform::ui {

namespace {
constexpr char kFontAliases[] =
#include "NvxFontAliases.inc"
    ;
} // namespace

bool InstallFontAliases() {
  // Runs once per process; later calls return the first result, even a failure.
  static const bool installed = [] {
    FcConfig* config = FcConfigGetCurrent();
    return config != nullptr &&
           FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(kFontAliases), FcTrue) == FcTrue;
  }();
  return installed;
}

} // namespace platform::ui
