#pragma once
// Three small in-memory stores of the language.
//
// RAM files: a whole file in one buffer of at most 2,000,000 bytes, read or
// written front to back with raw bytes and int32-length strings, and written
// to disk in one piece when closed. The compiled program file goes through
// them, and the variable store and the outside-routine table put their
// tables into it. RAM-file operations never raise: a failure is recorded in
// the process-wide RamFileError (0 none, 1 a file larger than 2,000,000
// bytes, 2 a read, write or seek past the end of the buffer, any other value
// the platform's I/O error of a failed file operation), and each operation
// also returns whether it succeeded. An operation that fails changes nothing
// else (a refused read reads nothing, a refused write writes nothing).
// Callers that check RamFileError after a run of operations clear it first.
//
// The RAM text: one process-wide UTF-16 text with a read position, which the
// language's text files see as the file "RAMTEXT" (language/files/NvxEasyFile.h).
// Its line break is carriage return + line feed. Loading and saving convert
// through code page 1252; the name "CON" (any case) stands for the standard
// output, which receives the text as code page 1252 bytes too.
//
// Text-line lists: lines of at most 255 single-byte characters, each with the
// way it ended: 0 a line break, 1 wrapped at a blank (the blank dropped), 2 cut
// without a separator (also the last line of a text without a final break).
//
// File names are code page 1252 (the engine's single-byte text). The RAM text
// and RamFileError are process-wide state of the language (NvxStartLanguage),
// used on the main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Stream.h"

// ---- RAM files

inline constexpr int32_t kRamFileMaxSize = 2'000'000;
inline constexpr int16_t kRamFileTooLarge = 1;
inline constexpr int16_t kRamFilePastEnd = 2;

// One RAM file, owned by its caller. A file being written has Size
// kRamFileMaxSize (its capacity); the buffer grows as it is written.
struct TRamFile {
  std::vector<uint8_t> Buffer;
  int32_t Position = 0; // next byte to read or write
  int32_t Size = 0;     // bytes loaded, or the capacity of a file being written
  bool IsOpen = false;
  std::string FileName; // the file written on close; empty for a loaded file
};

int16_t RamFileError() noexcept;
void SetRamFileError(int16_t Code) noexcept;

// Reads the whole file (at most kRamFileMaxSize bytes) into Ram, Position 0.
// RamFileError := the open's result; 1 for a larger file.
bool RamFileLoad(TRamFile& Ram, std::string_view FileName);
// Starts an empty file of capacity kRamFileMaxSize to be written to FileName
// on close; RamFileError := 0.
void RamFileRewrite(TRamFile& Ram, std::string_view FileName);
// N bytes from Position; fewer than N left (or N negative): error 2, nothing read.
bool RamFileRead(TRamFile& Ram, void* Destination, int32_t N);
// N bytes at Position; fewer than N of room: error 2, nothing written.
bool RamFileWrite(TRamFile& Ram, const void* Source, int32_t N);
// An int32 length, then that many bytes; a length that is negative or larger
// than what is left: error 2, Position after the length.
bool RamFileReadString(TRamFile& Ram, std::string& Text);
// An int32 length (0 for an empty text), then the bytes.
bool RamFileWriteString(TRamFile& Ram, std::string_view Text);
// Position := Position. A negative position or one beyond Size: error 2 and
// the position stays.
bool RamFileSeek(TRamFile& Ram, int32_t Position);
// True when not open or Position >= Size.
bool RamFileAtEnd(const TRamFile& Ram) noexcept;
// Nothing when not open. With WriteFile and a file name the file is created
// (replacing an old one) and the first Position bytes are written;
// RamFileError := the result. The buffer and the name are released.
bool RamFileClose(TRamFile& Ram, bool WriteFile);

// Little-endian numbers, each through RamFileRead / RamFileWrite.
bool RamFileReadInt8(TRamFile& Ram, uint8_t& Value);
bool RamFileReadInt16(TRamFile& Ram, int16_t& Value);
bool RamFileReadInt32(TRamFile& Ram, int32_t& Value);
bool RamFileReadInt64(TRamFile& Ram, int64_t& Value);
bool RamFileReadDouble(TRamFile& Ram, double& Value);
bool RamFileWriteInt8(TRamFile& Ram, uint8_t Value);
bool RamFileWriteInt16(TRamFile& Ram, int16_t Value);
bool RamFileWriteInt32(TRamFile& Ram, int32_t Value);
bool RamFileWriteInt64(TRamFile& Ram, int64_t Value);
bool RamFileWriteDouble(TRamFile& Ram, double Value);

// A RAM file seen as a stream (not owned). Read and Write move all the bytes
// asked for or none, and report the number moved. Seek refuses a negative or
// too large position and answers the position it kept. The size is fixed.
class TRamFileStream : public platform::Stream {
public:
  explicit TRamFileStream(TRamFile& Ram) noexcept : ram_(Ram) {}

  int32_t Read(void* buffer, int32_t count) override;
  int32_t Write(const void* buffer, int32_t count) override;
  int64_t Seek(int64_t offset, platform::SeekOrigin origin) override;
  int64_t GetSize() override { return ram_.Size; }
  void SetSize(int64_t) override {}

private:
  TRamFile& ram_;
};

// ---- the RAM text

inline constexpr int32_t kRamTextWriting = 1;
inline constexpr int32_t kRamTextReading = 0;
inline constexpr int32_t kRamTextFinished = 2;
inline constexpr int16_t kRamTextEnd = 2; // RamTextState at the end of the text

// The process-wide record; the operations below work on it.
struct TRamText {
  std::u16string Text;
  int32_t Mode = kRamTextWriting;
  int32_t ReadPosition = 1; // 1-based
  int16_t State = 0;        // RamTextState: 0 ok, 2 end reached
};
TRamText& ProcessRamText();

int16_t RamTextState() noexcept;
// Mode 1, empty, ReadPosition 1, state 0.
void RamTextReset();
// Mode 0, ReadPosition 1, state 0.
void RamTextBeginRead();
void RamTextEndWrite();
int32_t RamTextLength();
void RamTextAppend(std::u16string_view Text);
// The text, then the line break while the state is 0.
void RamTextAppendLine(std::u16string_view Text);
// Up to N characters from the read position; past the end: state 2 and nothing.
void RamTextRead(std::u16string& Text, int32_t N);
// One line of at most Maximum characters: 0 when carriage return + line feed
// ended it (both skipped), 2 when the text ended (past the end also state 2).
// A lone carriage return is taken into the line with the character after it;
// a lone line feed is an ordinary character.
int16_t RamTextReadLine(std::u16string& Line, int32_t Maximum);
bool RamTextEof();
// Replaces the first occurrence of Old by New (Mode 1: New HTML-encoded
// first): 0, or 1 when Old does not occur (or is empty).
int16_t RamTextReplace(std::u16string_view Old, std::u16string_view New, int32_t Mode);
// Reads a file (code page 1252) as the whole text, state reset; the platform's
// I/O error (0 success).
uint32_t RamTextLoad(std::string_view FileName);
// Writes the text to a new file in code page 1252, or to the standard output
// for "CON"; the platform's I/O error (0 success).
uint32_t RamTextSave(std::string_view FileName);
uint32_t RamTextToStdout();
// Exchange with the clipboard (language/files/NvxClipboard.h); true on success.
bool RamTextToClipboard();
// When the clipboard holds text: it becomes the RAM text, read position 1, Mode 2.
bool RamTextFromClipboard();

// ---- text-line lists

inline constexpr size_t kTextLineMax = 255;
inline constexpr uint8_t kLineBreak = 0;
inline constexpr uint8_t kLineWrapped = 1;
inline constexpr uint8_t kLineCut = 2;

struct TTextLine {
  std::string Line; // code page 1252, at most 255 bytes
  uint8_t BreakKind = kLineBreak;
};
using TTextLines = std::vector<TTextLine>;

// Pieces up to the next carriage return or line feed (CR LF one break), at
// most 255 bytes each; a full piece followed by a blank is wrapped there.
TTextLines SplitTextLines(std::string_view Text);
// The next line of a RAM file of at most Width bytes (Width >= 2): its break kind.
uint8_t ReadWrappedLine(TRamFile& Ram, std::string& Line, int32_t Width);
// The lines of the RAM text ("RAMTEXT", any case) or of a file wrapped at
// Width: 0, 37 when the file cannot be read, 99 when memory runs out.
int16_t LoadTextLines(std::string_view FileName, TTextLines& Lines, int32_t Mode, int32_t Width);
// Writes Text to a new file, or for "RAMTEXT" into the RAM text as lines:
// the platform's I/O error, or the RAM text's state.
int32_t SaveTextLines(std::string_view FileName, std::string_view Text);
void FreeTextLines(TTextLines& Lines) noexcept;
int32_t TextLinesCount(const TTextLines& Lines) noexcept;
// The N-th line (1-based); empty when there is none.
std::string TextLineGet(const TTextLines& Lines, int32_t N);
// The length of the text the lines give: each line plus 2 (kind 0), 1 (kind 1), 0.
int64_t TextLinesLength(const TTextLines& Lines) noexcept;
// The lines joined: kind 0 adds carriage return + line feed, kind 1 a blank.
// At most Maximum characters: a line is cut to what is left, and a break that
// does not fit ends the text.
std::string TextLinesToString(const TTextLines& Lines, int64_t Maximum = INT64_MAX);
// The RAM text as lines (breaks: CR = 0 with a following LF skipped, LF = 1;
// a 0 or Ctrl-Z ends it). Result 0; Mode is not used.
int16_t RamTextToLines(TTextLines& Lines, int32_t Mode);
// The lines as the RAM text (kind 0 loses trailing blanks): the RAM text's state.
int16_t LinesToRamText(const TTextLines& Lines);

// True for "RAMTEXT" in any case.
bool IsRamTextName(std::string_view Name) noexcept;
bool IsRamTextName(std::u16string_view Name) noexcept;
