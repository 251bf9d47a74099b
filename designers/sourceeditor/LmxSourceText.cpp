/*
 * Converts source bytes to editor lines and back, one byte to one character. Reading runs from the
 * file through LmxDecodeSource, which picks the line break, splits at it and maps the bytes;
 * writing runs through LmxEncodeSource, which checks the text and joins it again before the file
 * is opened. The byte and character mappings must stay exact inverses, or an unchanged text would
 * come back with other bytes.
 */
#include "designers/sourceeditor/LmxSourceText.h"

#include <QFile>
#include <QSaveFile>

#include "foundation/NvxCodePage.h"

namespace designers {

namespace {

// Bytes that the editor's document would not keep as one character of a line.
constexpr char16_t kSourceNul = 0xE000;
constexpr char16_t kSourceLoneLf = 0xE00A;
constexpr char16_t kSourceLoneCr = 0xE00D;

// The three special cases must match those in SourceCharToByte; a byte remapped here alone would
// load but be refused or changed when saved.
QChar SourceByteToChar(uint8_t Byte) {
  switch (Byte) {
  case 0x00: return QChar(kSourceNul);
  case 0x0A: return QChar(kSourceLoneLf);
  case 0x0D: return QChar(kSourceLoneCr);
  default: return QChar(NvxCodePageToUtf16Char(Byte, TNvxCodePage::Ansi1252));
  }
}

// The byte of an editor character, or -1.
int SourceCharToByte(char16_t Character) {
  switch (Character) {
  case kSourceNul: return 0x00;
  case kSourceLoneLf: return 0x0A;
  case kSourceLoneCr: return 0x0D;
  case u'\n':
  case u'\r': return -1; // never inside a line
  default: return NvxUtf16ToCodePageChar(Character, TNvxCodePage::Ansi1252);
  }
}

QString DecodeSourceLine(std::string_view Bytes) {
  QString line;
  line.reserve(static_cast<qsizetype>(Bytes.size()));
  for (const char byte : Bytes) line.append(SourceByteToChar(static_cast<uint8_t>(byte)));
  return line;
}

// Text holds %1 for the file name. This never returns, so the callers go on only when their
// condition did not fail.
[[noreturn]] void RaiseSourceFileError(const QString& Text, const QString& FileName) {
  throw platform::EInOutError(0, Text.arg(FileName).toStdString());
}

} // namespace

ELmxSourceCharacter::ELmxSourceCharacter(int32_t Line, int32_t Column, char16_t Character)
    : Exception(QStringLiteral("Das Zeichen \"%1\" (U+%2) in Zeile %3, Spalte %4 kann im Zeichensatz der Quelltexte "
                               "nicht gespeichert werden")
                    .arg(QChar(Character))
                    .arg(static_cast<int>(Character), 4, 16, QLatin1Char('0'))
                    .arg(Line)
                    .arg(Column)
                    .toStdString()),
      Line(Line), Column(Column), Character(Character) {}

TLmxSourceLines LmxDecodeSource(std::string_view Bytes) {
  TLmxSourceLines source;
  const bool crLf = Bytes.find("\r\n") != std::string_view::npos;
  // "a\r\nb\nc" contains a CR LF, so it gives the lines "a" and "b", U+E00A, "c"; "a\nb" gives two
  // lines with Lf. Text without an LF counts as CrLf.
  source.LineBreak = crLf || Bytes.find('\n') == std::string_view::npos ? TLmxLineBreak::CrLf : TLmxLineBreak::Lf;
  const std::string_view lineBreak = source.LineBreak == TLmxLineBreak::CrLf ? "\r\n" : "\n";
  size_t start = 0;
  for (;;) {
    const size_t end = Bytes.find(lineBreak, start);
    // Without a further break the rest of the text becomes the last line. So "a\r\n" gives "a" and
    // an empty line, and empty input gives one empty line; LmxEncodeSource relies on this to
    // restore a final break.
    source.Lines.append(DecodeSourceLine(Bytes.substr(start, end == std::string_view::npos ? end : end - start)));
    if (end == std::string_view::npos) break;
    start = end + lineBreak.size();
  }
  return source;
}

void LmxCheckSourceCharacters(const QStringList& Lines) {
  for (qsizetype line = 0; line < Lines.size(); ++line) {
    const QString& text = Lines[line];
    for (qsizetype column = 0; column < text.size(); ++column)
      if (SourceCharToByte(text[column].unicode()) < 0)
        throw ELmxSourceCharacter(static_cast<int32_t>(line + 1), static_cast<int32_t>(column + 1),
                                  text[column].unicode());
  }
}

std::string LmxEncodeSource(const QStringList& Lines, TLmxLineBreak LineBreak) {
  // Must run before the loop below: an unmapped character is -1 there, and the cast would turn it
  // into byte 0xFF.
  LmxCheckSourceCharacters(Lines);
  const std::string_view lineBreak = LineBreak == TLmxLineBreak::CrLf ? "\r\n" : "\n";
  std::string bytes;
  for (qsizetype line = 0; line < Lines.size(); ++line) {
    // The break stands between lines, not after the last one: "a" and an empty line give "a\r\n"
    // again.
    if (line > 0) bytes += lineBreak;
    for (const QChar character : Lines[line]) bytes += static_cast<char>(SourceCharToByte(character.unicode()));
  }
  return bytes;
}

TLmxSourceLines LmxReadSourceFile(const QString& FileName) {
  QFile file(FileName);
  if (!file.exists()) RaiseSourceFileError(QStringLiteral("Die Datei %1 wurde nicht gefunden"), FileName);
  if (!file.open(QIODevice::ReadOnly))
    RaiseSourceFileError(QStringLiteral("Die Datei %1 kann nicht gelesen werden"), FileName);
  if (file.size() > kLmxMaxSourceFileSize) RaiseSourceFileError(QStringLiteral("Die Datei %1 ist zu groß"), FileName);
  // One byte more than allowed is requested, so that a file that grew after the size check is
  // still noticed.
  const QByteArray bytes = file.read(kLmxMaxSourceFileSize + 1);
  if (bytes.size() > kLmxMaxSourceFileSize) RaiseSourceFileError(QStringLiteral("Die Datei %1 ist zu groß"), FileName);
  // A failed read just returns fewer bytes, so the error state has to be asked before the text is
  // decoded.
  if (file.error() != QFileDevice::NoError)
    RaiseSourceFileError(QStringLiteral("Die Datei %1 kann nicht gelesen werden"), FileName);
  return LmxDecodeSource(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
}

void LmxWriteSourceFile(const QString& FileName, const TLmxSourceLines& Source) {
  // Encoding comes before the file is opened, so a refused character leaves the disk untouched.
  const std::string bytes = LmxEncodeSource(Source.Lines, Source.LineBreak);
  QSaveFile file(FileName);
  if (!file.open(QIODevice::WriteOnly) ||
      file.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size()) ||
      !file.commit())
    RaiseSourceFileError(QStringLiteral("Die Datei %1 kann nicht geschrieben werden"), FileName);
}

} // namespace designers
