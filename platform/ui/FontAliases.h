#pragma once
// The faces that jobs name (Arial, Times New Roman, Courier New, FixedSys)
// resolve to installed faces with the same metrics, through fontconfig and
// the alias file platform/ui/fonts.conf. Call once at start, before the
// application object: Qt asks fontconfig later. True when fontconfig took the
// file.

namespace platform::ui {

bool InstallFontAliases();

} // namespace platform::ui
