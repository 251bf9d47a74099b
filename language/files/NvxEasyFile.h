#pragma once
// The language's text files: programs open them by name and use them through
// numbered handles (the built-ins Reset, Rewrite, TAppend, Read, ReadLn,
// Write, Writeln, EoT and Close).
//
// Encodings (the text's characters are UTF-16 in the language):
//   0 code page 1252, one byte per character; Ctrl-Z (26) is dropped when read
//   1 code page 850 (the OEM character set)
//   2 code page 1252 without the Ctrl-Z rule
//   3, 4 UTF-16 little-endian, two bytes per character, no byte-order mark
// Any other value is taken as 0. A character that the code page cannot hold
// is written as "?".
//
// Handles: the open files live in one process-wide list, handle h being entry
// h - 1. Handle 255 is always the RAM text (language/files/NvxRamFiles.h), which the
// name "RAMTEXT" (any case) opens; the list leaves entry 254 empty so that no
// file gets it. Up to 1000 entries a new file is appended; from then on it
// takes the first emptied entry. The list is part of the language's
// process-wide state (NvxStartLanguage); EasyFileCloseAll closes every file.
//
// Failures raise ENvxEngine (foundation/NvxCommon.h) with the file name as
// argument: 1 a file that cannot be opened or created, 2 a read, 3 a write,
// 10 a close; 37 (without argument) a handle that names no open file. An
// operation on the RAM text that leaves its state above 0 (the end of the
// text) raises that state as the code, with "RAMTEXT".

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/File.h"

inline constexpr int64_t kRamTextHandle = 255;

inline constexpr uint8_t kEasyFileCreate = 0;
inline constexpr uint8_t kEasyFileRead = 1;
inline constexpr uint8_t kEasyFileAppend = 2;

inline constexpr uint8_t kEncodingAnsi = 0;
inline constexpr uint8_t kEncodingOem = 1;
inline constexpr uint8_t kEncodingAnsiRaw = 2;
inline constexpr uint8_t kEncodingUtf16 = 3;
inline constexpr uint8_t kEncodingUtf16Alt = 4;

// One open text file.
class TNvxEasyFile {
public:
  // Mode 0 creates the file (replacing one), 1 opens it for reading while
  // others may not write it, 2 opens it for reading and writing, positioned at
  // its end, while others may not write it. ENvxEngine 1 when it fails.
  TNvxEasyFile(std::u16string_view Name, uint8_t Mode, uint8_t Encoding);

  const std::u16string& FileName() const noexcept { return name_; }
  uint8_t Encoding() const noexcept { return encoding_; }

  // True when no whole character is left.
  bool AtEnd() const noexcept;
  // Up to N characters (N cut to what is left); N < 1 reads the rest.
  std::u16string ReadChars(int32_t N);
  // Characters up to a line feed or the end; a carriage return ends the line
  // and the character after it is dropped.
  std::u16string ReadLine();
  void WriteText(std::u16string_view Text);
  // The text, then carriage return + line feed.
  void WriteLine(std::u16string_view Text);

private:
  int32_t CharSize() const noexcept { return encoding_ >= kEncodingUtf16 ? 2 : 1; }
  bool DropsCtrlZ() const noexcept { return encoding_ == kEncodingAnsi; }
  // The next character; the caller made sure one is left.
  char16_t ReadChar();
  // Makes the buffer hold the bytes at position_; false on a read failure.
  void Fill();
  [[noreturn]] void Raise(int16_t Code) const;

  std::u16string name_;
  uint8_t encoding_;
  platform::File file_;
  int64_t position_ = 0; // of the next byte to read or write
  int64_t size_ = 0;
  std::vector<uint8_t> buffer_; // bytes from bufferStart_
  int64_t bufferStart_ = 0;
};

// The open files of the process.
class TEasyFileList {
public:
  static constexpr size_t kAppendLimit = 1000;
  static constexpr size_t kRamTextEntry = 254;

  // Enters the file and returns its handle.
  int64_t Add(std::unique_ptr<TNvxEasyFile> File);
  // The file of a handle; ENvxEngine 37 for none.
  TNvxEasyFile& Get(int64_t Handle);
  // Frees the file of a handle and empties its entry; ENvxEngine 37 for none.
  void Close(int64_t Handle);
  void CloseAll() noexcept;
  int32_t OpenCount() const noexcept;

private:
  std::vector<std::unique_ptr<TNvxEasyFile>> entries_;
};

// The process's list.
TEasyFileList& EasyFileList();

// Opens a file (or the RAM text: mode 1 begins reading it, modes 0 and 2 empty
// it) and returns its handle.
int64_t EasyFileOpen(std::u16string_view Name, uint8_t Encoding, uint8_t Mode);
// Up to N characters; N < 1 reads the rest.
std::u16string EasyFileRead(int32_t N, int64_t Handle);
std::u16string EasyFileReadLine(int64_t Handle);
void EasyFileWrite(std::u16string_view Text, int64_t Handle);
void EasyFileWriteLine(std::u16string_view Text, int64_t Handle);
// 1 at the end of the file, else 0.
int32_t EasyFileEof(int64_t Handle);
// Closes a file; for the RAM text, finishes writing it.
void EasyFileClose(int64_t Handle);
// Closes every file the language opened (when the last program is unloaded,
// and at shut-down).
void EasyFileCloseAll() noexcept;
// The RAM text's length for "RAMTEXT"; otherwise the size in bytes of the
// first entry matching the name (wildcards allowed), -1 when none.
int64_t EasyFileSize(std::u16string_view Name);
// 100 minus the number of open files.
int32_t EasyFileFreeCount();
