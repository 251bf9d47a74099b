#include "api/external/NvxExtFileWriter.h"

#include <atomic>
#include <cstdio>
#include <unistd.h>

#include "api/external/NvxExtTable.h"
#include "foundation/NvxErrors.h"
#include "platform/FileOps.h"

namespace nvx::external {
namespace {

constexpr size_t kWriteBufferSize = 64 * 1024;

// A name beside Target that no other writer of this process takes.
std::string PartNameFor(const std::string& Target) {
  static std::atomic<uint32_t> counter{0};
  return Target + "." + std::to_string(::getpid()) + "-" + std::to_string(++counter) + ".part";
}

} // namespace

TNvxExtFileWriter::TNvxExtFileWriter(std::string Target) : target_(std::move(Target)) {
  partName_ = PartNameFor(target_);
  file_ = platform::File::Create(partName_);
  if (!file_.IsOpen()) throw ETable("Cannot create file \"" + target_ + "\".", NvxErr::CannotOpenFile);
  buffer_.reserve(kWriteBufferSize);
}

TNvxExtFileWriter::~TNvxExtFileWriter() {
  if (!committed_) Discard();
}

void TNvxExtFileWriter::FailWrite() const {
  throw ETable("Error while writing file \"" + target_ + "\".", NvxErr::ErrorWritingFile);
}

void TNvxExtFileWriter::Append(std::string_view Bytes) {
  if (!file_.IsOpen()) FailWrite();
  buffer_.append(Bytes);
  size_ += static_cast<int64_t>(Bytes.size());
  if (buffer_.size() >= kWriteBufferSize) Flush();
}

void TNvxExtFileWriter::WriteAt(int64_t Position, std::string_view Bytes) {
  Flush();
  const auto count = static_cast<int64_t>(Bytes.size());
  if (file_.Write(Bytes.data(), count, Position) != count) FailWrite();
  flushed_ = std::max(flushed_, Position + count);
  size_ = flushed_;
}

void TNvxExtFileWriter::Flush() {
  if (buffer_.empty()) return;
  if (!file_.IsOpen()) FailWrite();
  const auto count = static_cast<int64_t>(buffer_.size());
  if (file_.Write(buffer_.data(), count, flushed_) != count) FailWrite();
  flushed_ += count;
  buffer_.clear();
}

void TNvxExtFileWriter::Commit() {
  Flush();
  if (!file_.Flush()) FailWrite();
  file_.Close();
  // Replaces an existing target in one step (rename over it).
  if (std::rename(partName_.c_str(), target_.c_str()) != 0) FailWrite();
  committed_ = true;
}

void TNvxExtFileWriter::Discard() noexcept {
  if (committed_) return;
  file_.Close();
  buffer_.clear();
  (void)platform::DeleteFile(partName_);
  committed_ = true; // nothing left to drop
}

} // namespace nvx::external
