/*
 * Builds the initial contents of new job, module, form-module and report files and writes them to
 * disk. The Lmx functions return the finished bytes, and the Write functions pass these to one
 * common writer. Text literals are UTF-8 or already code page 1252, and names arrive in 1252, so
 * each piece must be converted exactly once or not at all. A job can instead start from a
 * "new.job" in the program folder.
 */
#include "shell/projectwnd/LmxProjectTemplates.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "foundation/NvxCodePage.h"
#include "platform/IniFile.h"

namespace shell::projectwnd {

namespace {

// The lines of a template, written in UTF-8 here and stored in code page 1252.
constexpr const char* kJobLines[] = {
    ".REPORT",
    nullptr, // "..Datenbankjob für Tabelle " + family name
    "..Setzen Sie an den mit => markierten Stellen Ihren Text ein.",
    "..",
    "..Hier fügen Sie die Voreinstellungen ein.",
    "..Schriftart für Überschrift 1.Stufe (Header 1)",
    ".FONT Üs1=Arial,24,b",
    ".FONT Std=Arial,12,n",
    "..Linker Rand (page offset) 10 Zeichen, oberer Rand (margin top) 5 Zeilen",
    ".PO 10, MT 5, MR 10, MB 10",
    "..",
    ".PROLOG",
    "..Ausgaben, die nur zu Beginn gedruckt werden sollen.",
    ".SETFONT Üs1",
    "=>Überschrift",
    "",
    "..",
    ".KOPF",
    "..Kopfzeile oben auf jeder Seite",
    ".SETFONT Std",
    "",
    "..",
    "=>Kopfzeile",
    ".Fuß",
    "..Fußzeile unten auf jeder Seite",
    "=>Seite $Seite",
    "",
    "..",
    ".DATEN",
    "..Ausgabebereich für jeden Datensatz",
    "..Standard-Schrift einstellen",
    ".SETFONT Std",
    "..Die ersten zwei Datenfelder auflisten (Statt der Feldnummern können Sie auch die Feldnamen verwenden.)",
    "=>Daten: $1 $2",
    "..",
    ".EPILOG",
    "..Ausgaben, die nur einmal am Ende gedruckt werden sollen.",
    "=>Zusammenfassung",
};

constexpr char kCrLf[] = "\r\n";

// Takes UTF-8 only; text already in code page 1252 would be converted a second time and garbled.
std::string AnsiLine(const char* Utf8) { return NvxUtf8ToAnsi(Utf8) + kCrLf; }

// FirstLine must already be in code page 1252, as it is copied unconverted ahead of the two fixed
// lines.
std::string StrictModuleTemplate(std::string_view FirstLine) {
  return std::string(FirstLine) + kCrLf + ".SV 1" + kCrLf + AnsiLine("..Strenge Typ-Prüfung bei Zuweisung an Variable");
}

void WriteBytes(const std::string& Path, std::string_view Bytes) {
  // Only the path is converted for the file layer; the contents go out byte for byte.
  platform::WriteFileReplacing(NvxAnsiToUtf8(Path), Bytes);
}

} // namespace

std::string LmxJobTemplate(std::string_view FamilyName) {
  std::string text;
  for (const char* line : kJobLines) {
    // The null entry marks the place of the family name. The name is in code page 1252 already, so
    // only the fixed words before it are converted.
    if (line == nullptr) text += NvxUtf8ToAnsi("..Datenbankjob für Tabelle ") + std::string(FamilyName) + kCrLf;
    else text += AnsiLine(line);
  }
  return text;
}

std::string LmxModuleTemplate(std::string_view FamilyName) {
  // \xFC is the 1252 byte of the umlaut. The escape ends before "r" because that is no hex digit;
  // a letter from a to f there would be swallowed by it.
  return StrictModuleTemplate("..Modul f\xFCr Tabelle " + std::string(FamilyName));
}

std::string LmxFormModuleTemplate(std::string_view FormName) {
  return StrictModuleTemplate("..formulargebundenes Modul f\xFCr Formular " + std::string(FormName));
}

// The length must be given: 6 letters, the version byte and 5 zero bytes make 12. Without it the
// string would stop at the first zero byte, after 7.
std::string LmxReportTemplate() {
  // Magic, version 59 (little-endian), two stream strings of length 0.
  return std::string("WNVXRP\x3B\x00\x00\x00\x00\x00", 12);
}

// Empty text stays empty, and a final line without an end gets one. "a\rb\n\nc" becomes four
// lines, a, b, an empty one and c, each with CR LF.
std::string LmxWithCrLf(std::string_view Text) {
  std::string out;
  size_t start = 0;
  while (start < Text.size()) {
    const size_t end = Text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      out.append(Text.substr(start)).append(kCrLf);
      break;
    }
    out.append(Text.substr(start, end - start)).append(kCrLf);
    // CR LF is skipped as one end, a lone CR or LF as another. The bounds test comes first so that
    // a CR as last character does not read past the text.
    start = end + (Text[end] == '\r' && end + 1 < Text.size() && Text[end + 1] == '\n' ? 2 : 1);
  }
  return out;
}

void WriteJobTemplate(const std::string& Path, std::string_view FamilyName, const std::string& ProgramFolder) {
  // A user's own template: at most this many bytes are taken from it.
  constexpr std::streamsize kTemplateMaximum = 1 << 20;
  const std::filesystem::path own = std::filesystem::path(NvxAnsiToUtf8(ProgramFolder)) / "new.job";
  std::error_code error;
  // An empty folder would make the path a bare "new.job", looked up in the current directory. The
  // error_code overload returns false instead of throwing when the file cannot be queried.
  if (!ProgramFolder.empty() && std::filesystem::is_regular_file(own, error)) {
    std::ifstream in(own, std::ios::binary);
    std::string bytes(static_cast<size_t>(kTemplateMaximum), '\0');
    in.read(bytes.data(), kTemplateMaximum);
    // Cuts the 1 MiB buffer to the bytes really read; the family name is not put into a user's
    // template.
    bytes.resize(static_cast<size_t>(in.gcount()));
    WriteBytes(Path, LmxWithCrLf(bytes));
    return;
  }
  WriteBytes(Path, LmxJobTemplate(FamilyName));
}

void WriteModuleTemplate(const std::string& Path, std::string_view FamilyName) {
  WriteBytes(Path, LmxModuleTemplate(FamilyName));
}

void WriteFormModuleTemplate(const std::string& Path, std::string_view FormName) {
  WriteBytes(Path, LmxFormModuleTemplate(FormName));
}

void WriteReportTemplate(const std::string& Path) { WriteBytes(Path, LmxReportTemplate()); }

} // namespace shell::projectwnd
