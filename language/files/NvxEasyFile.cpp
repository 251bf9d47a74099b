/*
 * Reads and writes text files for the language through numeric handles. The EasyFile functions
 * take a handle and pass the work either to the text held in memory, which has one fixed handle,
 * or to an open file looked up in the process's list. An open file keeps its own byte position and
 * a read buffer; reading decodes one character at a time from that buffer, while writing encodes a
 * whole text and goes straight to the file. Failures of files and bad handles are raised as engine
 * errors.
 */
#include "language/files/NvxEasyFile.h"

#include <algorithm>

#include "foundation/NvxCodePage.h"
#include "foundation/NvxCommon.h"
#include "foundation/NvxErrors.h"
#include "language/files/NvxFileValues.h"
#include "language/files/NvxRamFiles.h"
#include "platform/DirSearch.h"
#include "platform/FileAttributes.h"

namespace {

constexpr size_t kReadChunk = 64 * 1024;
constexpr char16_t kCtrlZ = 26;
// A line read into one value stops where a file read whole would.
constexpr size_t kMaxLineChars = static_cast<size_t>(kMaxFileValueBytes) / sizeof(char16_t);
constexpr std::u16string_view kRamTextName = u"RAMTEXT";

bool IsRamTextHandle(int64_t Handle) noexcept { return Handle == kRamTextHandle; }

[[noreturn]] void RaiseBadHandle() { NvxRaiseEngineError(NvxErr::FileNotFoundOrAccessDenied, u""); }

// After an operation on the RAM text: its end state is the language's error.
void CheckRamText() {
  if (RamTextState() > 0) NvxRaiseEngineError(RamTextState(), kRamTextName);
}

// UTF-16 goes out low byte first without a byte order mark, so U+20AC becomes AC 20, the order
// ReadChar puts together again.
std::string EncodeText(std::u16string_view Text, uint8_t Encoding) {
  switch (Encoding) {
  case kEncodingOem: return NvxUtf16ToCodePage(Text, TNvxCodePage::Oem850);
  case kEncodingUtf16:
  case kEncodingUtf16Alt: {
    std::string bytes;
    bytes.reserve(Text.size() * 2);
    for (char16_t c : Text) {
      bytes += static_cast<char>(c & 0xFF);
      bytes += static_cast<char>(c >> 8);
    }
    return bytes;
  }
  default: return NvxWideToAnsi(Text);
  }
}

} // namespace

// ---- one file

TNvxEasyFile::TNvxEasyFile(std::u16string_view Name, uint8_t Mode, uint8_t Encoding)
    : name_(Name), encoding_(Encoding <= kEncodingUtf16Alt ? Encoding : kEncodingAnsi) {
  const std::string path = NvxUtf16ToUtf8(Name);
  switch (Mode) {
  case kEasyFileCreate: file_ = platform::File::Create(path); break;
  case kEasyFileRead: file_ = platform::File::Open(path, platform::fmOpenRead | platform::fmShareDenyWrite); break;
  case kEasyFileAppend:
    file_ = platform::File::Open(path, platform::fmOpenReadWrite | platform::fmShareDenyWrite);
    break;
  // An unknown mode opens nothing, so the check below raises the same error as a file that cannot
  // be opened.
  default: break;
  }
  // A device or a pipe has no end to read to: only regular files are text files.
  if (!file_.IsOpen() || !file_.IsRegularFile()) Raise(NvxErr::CannotOpenFile);
  size_ = file_.Size();
  if (size_ < 0) Raise(NvxErr::CannotOpenFile);
  if (Mode == kEasyFileAppend) position_ = size_;
}

void TNvxEasyFile::Raise(int16_t Code) const { NvxRaiseEngineError(Code, name_); }

// Compares bytes with the width of a character: in a two-byte encoding a file of 5 bytes is at its
// end at position 4, and the odd last byte is never read.
bool TNvxEasyFile::AtEnd() const noexcept { return size_ - position_ < CharSize(); }

// Makes sure the whole character at position_ lies in buffer_. A new chunk starts exactly at
// position_, not at a multiple of the chunk size, so a two-byte character is not split between
// chunks.
void TNvxEasyFile::Fill() {
  const int64_t offset = position_ - bufferStart_;
  if (offset >= 0 && offset + CharSize() <= static_cast<int64_t>(buffer_.size())) return;
  buffer_.resize(kReadChunk);
  const int64_t read = file_.Read(buffer_.data(), static_cast<int64_t>(buffer_.size()), position_);
  if (read < CharSize()) {
    // An empty buffer forces the next call to read again instead of using the chunk's unfilled
    // bytes.
    buffer_.clear();
    Raise(NvxErr::ErrorReadingFile);
  }
  buffer_.resize(static_cast<size_t>(read));
  bufferStart_ = position_;
}

// Callers check AtEnd first; at the end Fill finds too few bytes and raises a read error.
char16_t TNvxEasyFile::ReadChar() {
  Fill();
  const uint8_t* at = buffer_.data() + (position_ - bufferStart_);
  position_ += CharSize();
  switch (encoding_) {
  case kEncodingOem: return NvxCodePageToUtf16Char(at[0], TNvxCodePage::Oem850);
  case kEncodingUtf16:
  case kEncodingUtf16Alt: return static_cast<char16_t>(at[0] | (at[1] << 8));
  default: return NvxCodePageToUtf16Char(at[0], TNvxCodePage::Ansi1252);
  }
}

// An N below 1 reads all that is left. N counts characters consumed, not returned: where Ctrl-Z is
// dropped, 5 characters holding one Ctrl-Z give a text of 4.
std::u16string TNvxEasyFile::ReadChars(int32_t N) {
  const int64_t left = (size_ - position_) / CharSize();
  const int64_t count = N < 1 ? left : std::min<int64_t>(N, left);
  std::u16string text;
  text.reserve(static_cast<size_t>(std::max<int64_t>(count, 0)));
  for (int64_t i = 0; i < count; ++i) {
    const char16_t c = ReadChar();
    if (!(c == kCtrlZ && DropsCtrlZ())) text += c;
  }
  return text;
}

// The line end is consumed but not returned. An empty line and the end of the file both give an
// empty text, so callers tell them apart with AtEnd.
std::u16string TNvxEasyFile::ReadLine() {
  std::u16string line;
  while (!AtEnd()) {
    const char16_t c = ReadChar();
    if (c == u'\n') break;
    if (c == u'\r') {
      if (!AtEnd()) ReadChar(); // the line feed
      break;
    }
    if (c == kCtrlZ && DropsCtrlZ()) continue;
    if (line.size() >= kMaxLineChars) Raise(NvxErr::ErrorReadingFile);
    line += c;
  }
  return line;
}

void TNvxEasyFile::WriteText(std::u16string_view Text) {
  if (Text.empty()) return;
  const std::string bytes = EncodeText(Text, encoding_);
  if (file_.Write(bytes.data(), static_cast<int64_t>(bytes.size()), position_) != int64_t(bytes.size()))
    Raise(NvxErr::ErrorWritingFile);
  position_ += static_cast<int64_t>(bytes.size());
  // Writing in the middle of the file leaves the size alone; only a write past the old end raises
  // it.
  size_ = std::max(size_, position_);
  // The buffer may hold old bytes of the range just written, so the next read must fetch them
  // anew.
  buffer_.clear();
}

void TNvxEasyFile::WriteLine(std::u16string_view Text) {
  std::u16string line(Text);
  line += u"\r\n";
  WriteText(line);
}

// ---- the list

int64_t TEasyFileList::Add(std::unique_ptr<TNvxEasyFile> File) {
  // Handles are index + 1. Below the limit a new file always gets a fresh number; from then on the
  // first closed entry is reused, and the list grows only when there is none.
  if (entries_.size() >= kAppendLimit) {
    for (size_t i = 0; i < entries_.size(); ++i) {
      if (i != kRamTextEntry && entries_[i] == nullptr) {
        entries_[i] = std::move(File);
        return static_cast<int64_t>(i) + 1;
      }
    }
  }
  // The empty entry takes up the reserved index, so the file appended next gets the number after
  // it.
  if (entries_.size() == kRamTextEntry) entries_.emplace_back(); // handle 255 stays the RAM text
  entries_.push_back(std::move(File));
  return static_cast<int64_t>(entries_.size());
}

TNvxEasyFile& TEasyFileList::Get(int64_t Handle) {
  if (Handle <= 0 || Handle > static_cast<int64_t>(entries_.size()) || entries_[size_t(Handle - 1)] == nullptr)
    RaiseBadHandle();
  return *entries_[size_t(Handle - 1)];
}

void TEasyFileList::Close(int64_t Handle) {
  // Called for its check alone: a handle that is unknown or already closed raises an error. The
  // entry is then emptied, not erased, so that the other handles keep their numbers.
  Get(Handle);
  entries_[size_t(Handle - 1)].reset();
}

// Destroys the open files and forgets their numbers, so the next file opened gets handle 1 again.
void TEasyFileList::CloseAll() noexcept { entries_.clear(); }

int32_t TEasyFileList::OpenCount() const noexcept {
  return static_cast<int32_t>(std::count_if(entries_.begin(), entries_.end(), [](const auto& e) { return e != nullptr; }));
}

// ---- the operations

int64_t EasyFileOpen(std::u16string_view Name, uint8_t Encoding, uint8_t Mode) {
  // The text in memory never enters the list; its handle is the same at every open.
  if (IsRamTextName(Name)) {
    if (Mode == kEasyFileRead) {
      RamTextBeginRead();
    } else {
      RamTextReset();
    }
    return kRamTextHandle;
  }
  return EasyFileList().Add(std::make_unique<TNvxEasyFile>(Name, Mode, Encoding));
}

std::u16string EasyFileRead(int32_t N, int64_t Handle) {
  if (!IsRamTextHandle(Handle)) return EasyFileList().Get(Handle).ReadChars(N);
  std::u16string text;
  // As with files, an N below 1 asks for everything, here by passing the full length.
  RamTextRead(text, N < 1 ? RamTextLength() : N);
  CheckRamText();
  return text;
}

std::u16string EasyFileReadLine(int64_t Handle) {
  if (!IsRamTextHandle(Handle)) return EasyFileList().Get(Handle).ReadLine();
  std::u16string line;
  RamTextReadLine(line, INT32_MAX);
  CheckRamText();
  return line;
}

void EasyFileWrite(std::u16string_view Text, int64_t Handle) {
  if (!IsRamTextHandle(Handle)) return EasyFileList().Get(Handle).WriteText(Text);
  RamTextAppend(Text);
  CheckRamText();
}

void EasyFileWriteLine(std::u16string_view Text, int64_t Handle) {
  if (!IsRamTextHandle(Handle)) return EasyFileList().Get(Handle).WriteLine(Text);
  RamTextAppendLine(Text);
  CheckRamText();
}

int32_t EasyFileEof(int64_t Handle) {
  if (IsRamTextHandle(Handle)) return RamTextEof() ? 1 : 0;
  return EasyFileList().Get(Handle).AtEnd() ? 1 : 0;
}

void EasyFileClose(int64_t Handle) {
  if (!IsRamTextHandle(Handle)) return EasyFileList().Close(Handle);
  RamTextEndWrite();
  CheckRamText();
}

void EasyFileCloseAll() noexcept { EasyFileList().CloseAll(); }

int64_t EasyFileSize(std::u16string_view Name) {
  if (IsRamTextName(Name)) return RamTextLength();
  platform::SearchRec rec;
  // -1 means that nothing was found, which keeps a missing file apart from an empty one of size 0.
  if (platform::FindFirst(NvxUtf16ToUtf8(Name), platform::faAnyFile, rec) != 0) return -1;
  return rec.Size;
}

// Closed entries and the reserved one are empty and so count as free.
int32_t EasyFileFreeCount() { return 100 - EasyFileList().OpenCount(); }
