// The process-wide RAM text.

#include <algorithm>

#include "foundation/NvxCodePage.h"
#include "foundation/NvxString.h"
#include "language/files/NvxClipboard.h"
#include "language/files/NvxFileValues.h"
#include "language/files/NvxRamFiles.h"
#include "language/files/NvxStandardOutput.h"
#include "platform/BoundedRead.h"
#include "platform/File.h"
#include "platform/LastError.h"

namespace {

constexpr char16_t kCR = u'\r';
constexpr char16_t kLF = u'\n';
constexpr std::u16string_view kLineEnd = u"\r\n";

int32_t Length(const TRamText& Ram) noexcept { return static_cast<int32_t>(Ram.Text.size()); }

bool IsConsoleName(std::string_view Name) noexcept { return NvxCompareShort(Name, "CON") == 0; }

} // namespace

int16_t RamTextState() noexcept { return ProcessRamText().State; }

void RamTextReset() {
  TRamText& ram = ProcessRamText();
  ram.Mode = kRamTextWriting;
  ram.Text.clear();
  ram.ReadPosition = 1;
  ram.State = 0;
}

// Rewinds without touching the text; it also clears the end state that a read past the text leaves
// in State.
void RamTextBeginRead() {
  TRamText& ram = ProcessRamText();
  ram.Mode = kRamTextReading;
  ram.ReadPosition = 1;
  ram.State = 0;
}

void RamTextEndWrite() { ProcessRamText().Mode = kRamTextFinished; }

int32_t RamTextLength() { return Length(ProcessRamText()); }

void RamTextAppend(std::u16string_view Text) { ProcessRamText().Text += Text; }

// The line end follows only while State is 0; RamTextReset and RamTextBeginRead set it back to 0.
void RamTextAppendLine(std::u16string_view Text) {
  RamTextAppend(Text);
  if (RamTextState() == 0) RamTextAppend(kLineEnd);
}

// State turns to kRamTextEnd only when a read starts past the text. With 5 units and ReadPosition
// 4, asking for 10 returns 2 and moves to 6; the next call reports the end.
void RamTextRead(std::u16string& Text, int32_t N) {
  TRamText& ram = ProcessRamText();
  Text.clear();
  if (ram.ReadPosition > Length(ram)) {
    ram.State = kRamTextEnd;
    return;
  }
  const int32_t count = std::clamp(N, 0, Length(ram) - ram.ReadPosition + 1);
  Text.assign(ram.Text, static_cast<size_t>(ram.ReadPosition - 1), static_cast<size_t>(count));
  ram.ReadPosition += count;
}

// Returns 0 only when a CR LF closed the line, and leaves the pair out of Line. kRamTextEnd also
// comes back when Maximum units were read first, so ask RamTextEof whether the text is used up.
int16_t RamTextReadLine(std::u16string& Line, int32_t Maximum) {
  TRamText& ram = ProcessRamText();
  Line.clear();
  if (ram.ReadPosition > Length(ram)) {
    ram.State = kRamTextEnd;
    return kRamTextEnd;
  }
  const auto at = [&ram](int32_t position) { return ram.Text[static_cast<size_t>(position - 1)]; };
  while (static_cast<int32_t>(Line.size()) < Maximum && ram.ReadPosition <= Length(ram)) {
    const char16_t c = at(ram.ReadPosition++);
    if (c != kCR) {
      Line += c;
      continue;
    }
    if (ram.ReadPosition <= Length(ram) && at(ram.ReadPosition) == kLF) {
      ++ram.ReadPosition;
      return 0;
    }
    // A carriage return without its line feed belongs to the line, with the character after it.
    Line += c;
    // Taken without a test of its own: in CR CR LF the second CR joins the line and the LF then
    // counts as an ordinary unit.
    if (ram.ReadPosition <= Length(ram)) Line += at(ram.ReadPosition++);
  }
  return kRamTextEnd;
}

bool RamTextEof() {
  const TRamText& ram = ProcessRamText();
  return ram.State == kRamTextEnd || ram.ReadPosition > Length(ram);
}

int16_t RamTextReplace(std::u16string_view Old, std::u16string_view New, int32_t Mode) {
  TRamText& ram = ProcessRamText();
  // An empty Old would be found at position 0 and put New in front of the text; it counts as not
  // found instead.
  const size_t at = Old.empty() ? std::u16string::npos : ram.Text.find(Old);
  if (at == std::u16string::npos) return 1;
  std::u16string replacement(New);
  if (Mode == 1) NvxHtmlEncodeExceptW(replacement, u"");
  ram.Text.replace(at, Old.size(), replacement);
  return 0;
}

uint32_t RamTextLoad(std::string_view FileName) {
  std::string bytes;
  switch (platform::ReadRegularFile(NvxAnsiToUtf8(FileName), kMaxFileValueBytes, bytes)) {
  case platform::BoundedRead::Ok: break;
  case platform::BoundedRead::NotRegular: return platform::ERROR_ACCESS_DENIED;
  case platform::BoundedRead::TooLarge: return platform::ERROR_FILE_TOO_LARGE;
  case platform::BoundedRead::CannotOpen:
  case platform::BoundedRead::ReadFailed: return platform::GetLastError();
  }
  // Only after the file was read, so a failed load keeps the old RAM text.
  RamTextReset();
  ProcessRamText().Text = NvxAnsiToWide(bytes);
  return platform::ERROR_SUCCESS;
}

uint32_t RamTextToStdout() { return NvxWriteStandardOutput(NvxWideToAnsi(ProcessRamText().Text)); }

uint32_t RamTextSave(std::string_view FileName) {
  if (IsConsoleName(FileName)) return RamTextToStdout();
  platform::File file = platform::File::Create(NvxAnsiToUtf8(FileName));
  if (!file.IsOpen()) return platform::GetLastError();
  // Comes after the file is open: a failed open leaves mode and read position as they were.
  RamTextBeginRead();
  const std::string bytes = NvxWideToAnsi(ProcessRamText().Text);
  if (!bytes.empty() && file.Write(bytes.data(), static_cast<int64_t>(bytes.size()), 0) != int64_t(bytes.size()))
    return platform::GetLastError();
  return platform::ERROR_SUCCESS;
}

bool RamTextToClipboard() { return NvxClipboard().SetText(ProcessRamText().Text); }

bool RamTextFromClipboard() {
  std::optional<std::u16string> text = NvxClipboard().GetText();
  if (!text) return false;
  TRamText& ram = ProcessRamText();
  ram.Text = std::move(*text);
  ram.ReadPosition = 1;
  ram.Mode = kRamTextFinished;
  return true;
}

// ---- the RAM text as lines

int16_t RamTextToLines(TTextLines& Lines, int32_t /*Mode*/) {
  Lines.clear();
  const std::u16string& text = ProcessRamText().Text;
  std::u16string line;
  const auto add = [&Lines, &line](uint8_t kind) {
    // A cut with nothing in it is dropped, so a text that ends in a line break gets no empty last
    // line; empty lines with a break are kept.
    if (!(line.empty() && kind == kLineCut)) Lines.push_back({NvxWideToAnsi(line), kind});
    line.clear();
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c == 0 || c == 26) break; // a zero or Ctrl-Z ends the text
    if (c == kLF) {
      // A lone LF is a soft wrap here and comes back as a blank from LinesToRamText; a CR, with or
      // without LF, is a hard break.
      add(kLineWrapped);
    } else if (c == kCR) {
      add(kLineBreak);
      if (i + 1 < text.size() && text[i + 1] == kLF) ++i;
    } else {
      // Cuts when one more unit arrives, not when the line fills up, so a full line followed by CR
      // stays one line with its break.
      if (line.size() == kTextLineMax) add(kLineCut);
      line += c;
    }
  }
  add(kLineCut);
  return 0;
}

int16_t LinesToRamText(const TTextLines& Lines) {
  RamTextReset();
  for (const TTextLine& line : Lines) {
    if (RamTextState() != 0) break;
    std::string_view text = line.Line;
    // Blanks before a hard break are dropped. For a line of blanks alone find_last_not_of gives
    // npos, and npos + 1 wraps to 0, an empty text.
    if (line.BreakKind == kLineBreak) text = text.substr(0, text.find_last_not_of(' ') + 1);
    RamTextAppend(NvxAnsiToWide(text));
    if (line.BreakKind == kLineBreak) RamTextAppend(kLineEnd);
    if (line.BreakKind == kLineWrapped) RamTextAppend(u" ");
  }
  RamTextEndWrite();
  return RamTextState();
}

bool IsRamTextName(std::string_view Name) noexcept { return NvxCompareShort(Name, "RAMTEXT") == 0; }

bool IsRamTextName(std::u16string_view Name) noexcept { return NvxCompareStrW(Name, u"RAMTEXT") == 0; }
