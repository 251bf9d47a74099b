// Text-line lists.

#include <algorithm>
#include <new>

#include "foundation/NvxCodePage.h"
#include "foundation/NvxErrors.h"
#include "language/files/NvxRamFiles.h"
#include "platform/File.h"
#include "platform/LastError.h"

namespace {

bool IsBreak(char c) noexcept { return c == '\r' || c == '\n'; }

// The widest line a list holds is 255 bytes; a wrapped line leaves one for the break.
constexpr int32_t kMinWidth = 2;
// One more than the longest line, since ReadWrappedLine gives up at least one byte of its width to
// the blank or the cut.
constexpr int32_t kMaxWidth = static_cast<int32_t>(kTextLineMax) + 1;

} // namespace

// Takes up to kTextLineMax bytes per line and records how each one ended, so that
// TextLinesToString can rejoin them. CR LF, a lone CR and a lone LF all count as kLineBreak. A
// break at the very end of the text opens no further empty line.
TTextLines SplitTextLines(std::string_view Text) {
  TTextLines lines;
  size_t start = 0;
  while (start < Text.size()) {
    size_t end = start;
    while (end < Text.size() && end - start < kTextLineMax && !IsBreak(Text[end])) ++end;
    TTextLine line{std::string(Text.substr(start, end - start)), kLineCut};
    start = end;
    if (end < Text.size() && IsBreak(Text[end])) {
      line.BreakKind = kLineBreak;
      start = end + 1;
      if (Text[end] == '\r' && start < Text.size() && Text[start] == '\n') ++start;
    } else if (line.Line.size() == kTextLineMax && end < Text.size() && Text[end] == ' ') {
      line.BreakKind = kLineWrapped;
      start = end + 1;
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

uint8_t ReadWrappedLine(TRamFile& Ram, std::string& Line, int32_t Width) {
  // The lower bound of 2 makes a cut take at least one byte; with 1, Position would stay put and
  // the loop in LoadTextLines would not end.
  const int32_t width = std::clamp(Width, kMinWidth, kMaxWidth);
  const auto at = [&Ram](int32_t p) { return static_cast<char>(p < int32_t(Ram.Buffer.size()) ? Ram.Buffer[p] : 0); };
  const int32_t p0 = Ram.Position;
  int32_t p = p0;
  while (p - p0 < width && p < Ram.Size && !IsBreak(at(p))) ++p;
  uint8_t kind = kLineBreak;
  if (p - p0 == width) {
    // Too long: look back for the last blank. With width 10, hello world is scanned as hello worl,
    // gives hello and goes on at world. A blank at p0 itself does not count, as it would give an
    // empty line.
    int32_t blank = p - 1;
    while (blank > p0 && at(blank) != ' ') --blank;
    if (blank > p0) {
      Line.assign(reinterpret_cast<const char*>(Ram.Buffer.data()) + p0, static_cast<size_t>(blank - p0));
      Ram.Position = blank + 1;
      kind = kLineWrapped;
    } else {
      // Without a blank, width - 1 bytes go out and the last scanned byte starts the next line.
      Line.assign(reinterpret_cast<const char*>(Ram.Buffer.data()) + p0, static_cast<size_t>(width - 1));
      Ram.Position = p0 + width - 1;
      kind = kLineCut;
    }
  } else {
    Line.assign(reinterpret_cast<const char*>(Ram.Buffer.data()) + p0, static_cast<size_t>(p - p0));
    const bool carriageReturn = p < Ram.Size && at(p) == '\r';
    if (p < Ram.Size) ++p; // the break that ended the line
    Ram.Position = p;
    if (!carriageReturn) return kind;
  }
  // Takes the LF of a CR LF pair. A line ended by a lone LF has returned above, so that a second
  // LF still makes an empty line.
  if (Ram.Position < Ram.Size && at(Ram.Position) == '\n') ++Ram.Position;
  return kind;
}

int16_t LoadTextLines(std::string_view FileName, TTextLines& Lines, int32_t Mode, int32_t Width) {
  Lines.clear();
  if (IsRamTextName(FileName)) return RamTextToLines(Lines, Mode);
  TRamFile ram;
  if (!RamFileLoad(ram, FileName)) return NvxErr::FileNotFoundOrAccessDenied;
  int16_t result = 0;
  // Memory running out while lines are added becomes a result code, so that RamFileClose is
  // reached; the lines read so far stay in the list.
  try {
    std::string line;
    while (!RamFileAtEnd(ram)) {
      const uint8_t kind = ReadWrappedLine(ram, line, Width);
      Lines.push_back({line, kind});
    }
  } catch (const std::bad_alloc&) {
    result = NvxErr::OutOfMemory;
  }
  RamFileClose(ram, false);
  return result;
}

// The RAM text gets the text split and rejoined line by line; a file gets its bytes unchanged.
int32_t SaveTextLines(std::string_view FileName, std::string_view Text) {
  if (IsRamTextName(FileName)) return LinesToRamText(SplitTextLines(Text));
  platform::File file = platform::File::Create(NvxAnsiToUtf8(FileName));
  if (!file.IsOpen()) return static_cast<int32_t>(platform::GetLastError());
  if (!Text.empty() && file.Write(Text.data(), static_cast<int64_t>(Text.size()), 0) != int64_t(Text.size()))
    return static_cast<int32_t>(platform::GetLastError());
  return 0;
}

void FreeTextLines(TTextLines& Lines) noexcept { Lines.clear(); }

int32_t TextLinesCount(const TTextLines& Lines) noexcept { return static_cast<int32_t>(Lines.size()); }

std::string TextLineGet(const TTextLines& Lines, int32_t N) {
  if (N < 1 || N > TextLinesCount(Lines)) return {};
  return Lines[static_cast<size_t>(N - 1)].Line;
}

namespace {

int32_t BreakLength(uint8_t Kind) noexcept { return Kind == kLineBreak ? 2 : Kind == kLineWrapped ? 1 : 0; }

} // namespace

int64_t TextLinesLength(const TTextLines& Lines) noexcept {
  int64_t length = 0;
  for (const TTextLine& line : Lines) length += static_cast<int64_t>(line.Line.size()) + BreakLength(line.BreakKind);
  return length;
}

std::string TextLinesToString(const TTextLines& Lines, int64_t Maximum) {
  std::string text;
  text.reserve(static_cast<size_t>(std::clamp<int64_t>(TextLinesLength(Lines), 0, Maximum)));
  int64_t room = Maximum;
  for (const TTextLine& line : Lines) {
    text.append(line.Line, 0, static_cast<size_t>(std::min<int64_t>(room, int64_t(line.Line.size()))));
    room -= static_cast<int64_t>(line.Line.size());
    if (room < 1) break;
    const int32_t breakLength = BreakLength(line.BreakKind);
    // A CR LF that does not fit is left out whole: abc with a break gives abc under Maximum 4, and
    // abc with its CR LF under Maximum 5.
    if (room < breakLength) break;
    if (line.BreakKind == kLineBreak) text += "\r\n";
    if (line.BreakKind == kLineWrapped) text += ' ';
    room -= breakLength;
  }
  return text;
}
