/*
 * Collects bytes in memory and writes them to the file at a running offset, keeping the first
 * write error until Close.
 */
#include "runtime/renderer/hvTextFileWriter.h"

#include "platform/LastError.h"

ThvTextFileWriter::~ThvTextFileWriter() { Close(); }

bool ThvTextFileWriter::Create(std::string_view Path) {
  Close();
  file_ = platform::File::Create(Path);
  if (!file_.IsOpen()) return false;
  buffer_.reserve(kBufferSize);
  position_ = 0;
  writeError_ = 0;
  return true;
}

void ThvTextFileWriter::Write(std::string_view Bytes) {
  if (!file_.IsOpen()) return;
  if (buffer_.size() + Bytes.size() > kBufferSize) Flush();
  // A block of 64 KiB or more goes out by itself, after the earlier bytes.
  if (Bytes.size() >= kBufferSize) {
    buffer_.assign(Bytes);
    Flush();
    return;
  }
  buffer_.append(Bytes);
}

void ThvTextFileWriter::Flush() {
  if (buffer_.empty()) return;
  const auto size = static_cast<int64_t>(buffer_.size());
  // After the first failure nothing more is written, but the position still advances, so Written
  // keeps counting the bytes handed over.
  if (writeError_ == 0 && file_.Write(buffer_.data(), size, position_) != size) writeError_ = platform::GetLastError();
  position_ += size;
  buffer_.clear();
}

bool ThvTextFileWriter::Close() {
  if (!file_.IsOpen()) return true;
  Flush();
  file_.Close();
  if (writeError_ == 0) return true;
  platform::SetLastError(writeError_);
  return false;
}
