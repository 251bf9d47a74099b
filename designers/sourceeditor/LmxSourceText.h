#pragma once
// Source files (modules and jobs) between disk and the editor. A source is
// code page 1252 text whose lines end with CR LF; a file without any CR LF
// but with LF is read and written with LF. Loading and saving an unchanged
// text gives the same bytes back, whatever the file holds: the bytes that
// the editor could not hold as they are (NUL, a CR or LF that ends no line)
// travel as private-use characters, and the five bytes undefined in code
// page 1252 as the C1 controls of the same number. A character typed into
// the editor that code page 1252 lacks is refused when saving, never
// replaced silently. Saving writes a temporary file beside the target and
// renames it over the target, so a failed save leaves the old file whole.

#include <cstdint>
#include <string>
#include <string_view>

#include <QString>
#include <QStringList>

#include "platform/Exception.h"

namespace designers {

// Files larger than this are refused when loading.
inline constexpr int64_t kLmxMaxSourceFileSize = 32 * 1024 * 1024;

enum class TLmxLineBreak : uint8_t { CrLf, Lf };

struct TLmxSourceLines {
  QStringList Lines;
  TLmxLineBreak LineBreak = TLmxLineBreak::CrLf;
};

// A character of the text that code page 1252 cannot hold (lines and
// columns from 1).
class ELmxSourceCharacter : public platform::Exception {
public:
  ELmxSourceCharacter(int32_t Line, int32_t Column, char16_t Character);
  int32_t Line;
  int32_t Column;
  char16_t Character;
};

TLmxSourceLines LmxDecodeSource(std::string_view Bytes);
// ELmxSourceCharacter for the first character that has no byte.
std::string LmxEncodeSource(const QStringList& Lines, TLmxLineBreak LineBreak);
// The first character of Lines that cannot be saved, as ELmxSourceCharacter;
// nothing when all can.
void LmxCheckSourceCharacters(const QStringList& Lines);

// The file's lines; platform::EInOutError with a German message when it
// cannot be read or is too large. FileName is UTF-8.
TLmxSourceLines LmxReadSourceFile(const QString& FileName);
// Writes through a temporary file renamed over FileName; EInOutError (or
// ELmxSourceCharacter before anything is written) when it fails.
void LmxWriteSourceFile(const QString& FileName, const TLmxSourceLines& Source);

} // namespace designers
