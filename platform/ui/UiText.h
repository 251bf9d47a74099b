#pragma once
// Texts between code page 1252 (form files, the engine, the language) and Qt.

#include <string>

#include <QString>

#include "foundation/NvxCodePage.h"

namespace platform::ui {

inline QString AnsiToQString(const std::string& Text) { return QString::fromStdU16String(NvxAnsiToWide(Text)); }

inline std::string QStringToAnsi(const QString& Text) { return NvxWideToAnsi(Text.toStdU16String()); }

} // namespace platform::ui
