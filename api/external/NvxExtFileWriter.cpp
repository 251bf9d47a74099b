/*
 * Bytes gather in a buffer and go to a part file beside the target, behind those already written.
 * Finishing makes that file durable and closes it; committing then moves it into the target's
 * place. Until it is marked as placed, the destructor deletes it.
 */
#include "api/external/NvxExtFileWriter.h"

#include <algorithm>

#include "api/external/NvxExtFileCommit.h"
#include "api/external/NvxExtTable.h"
#include "foundation/NvxErrors.h"

namespace nvx::external {
namespace {

constexpr size_t kWriteBufferSize = 64 * 1024;
constexpr int64_t kLargestWrite = 16 * 1024 * 1024;

} // namespace

TNvxExtFileWriter::TNvxExtFileWriter(ThvFileSystem& Files, std::string Target)
    : files_(Files), target_(std::move(Target)) {
  partName_ = NvxExtSideName(target_, "part");
  handle_ = files_.CreateFile(partName_);
  if (handle_ < 0) {
    handle_ = kInvalidFileHandle;
    // The destructor does not run after a throw here, and there is no part file to delete.
    throw ETable("Cannot create file \"" + target_ + "\".", NvxErr::CannotOpenFile);
  }
  buffer_.reserve(kWriteBufferSize);
}

TNvxExtFileWriter::~TNvxExtFileWriter() {
  if (!placed_) Discard();
}

void TNvxExtFileWriter::FailWrite() const {
  throw ETable("Error while writing file \"" + target_ + "\".", NvxErr::ErrorWritingFile);
}

void TNvxExtFileWriter::Close() noexcept {
  if (handle_ == kInvalidFileHandle) return;
  files_.CloseFile(handle_);
  handle_ = kInvalidFileHandle;
}

void TNvxExtFileWriter::Append(std::string_view Bytes) {
  if (handle_ == kInvalidFileHandle) FailWrite();
  buffer_.append(Bytes);
  size_ += static_cast<int64_t>(Bytes.size());
  if (buffer_.size() >= kWriteBufferSize) Flush();
}

void TNvxExtFileWriter::WriteBytes(int64_t Position, std::string_view Bytes) {
  if (handle_ == kInvalidFileHandle) FailWrite();
  for (size_t done = 0; done < Bytes.size();) {
    // Write takes a 32-bit count, so 40 MB go out as 16, 16 and 8.
    const auto count = static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(Bytes.size() - done), kLargestWrite));
    if (files_.Write(handle_, Bytes.data() + done, Position + static_cast<int64_t>(done), count) != count) FailWrite();
    done += static_cast<size_t>(count);
  }
}

void TNvxExtFileWriter::WriteAt(int64_t Position, std::string_view Bytes) {
  // Buffered bytes belong at flushed_, so they must go out before flushed_ can move.
  Flush();
  WriteBytes(Position, Bytes);
  // Rewriting a 32-byte header at 0 of a 100-byte file leaves the end at 100; 20 bytes at 90 move
  // it to 110.
  flushed_ = std::max(flushed_, Position + static_cast<int64_t>(Bytes.size()));
  size_ = flushed_;
}

void TNvxExtFileWriter::Flush() {
  if (buffer_.empty()) return;
  WriteBytes(flushed_, buffer_);
  flushed_ += static_cast<int64_t>(buffer_.size());
  buffer_.clear();
}

void TNvxExtFileWriter::Finish() {
  // A closed writer raises here, so Commit cannot follow Finish: several files take Finish,
  // NvxExtPutInPlace and then Placed.
  if (handle_ == kInvalidFileHandle) FailWrite();
  Flush();
  if (!files_.FlushFileBuffers(handle_)) FailWrite();
  Close();
}

void TNvxExtFileWriter::Commit() {
  Finish();
  NvxExtPutInPlace(files_, target_, {{partName_, target_}}, {});
  // Set after the step has returned; if it raises, the destructor still discards the part file.
  placed_ = true;
}

void TNvxExtFileWriter::Discard() noexcept {
  if (placed_) return;
  Close();
  buffer_.clear();
  (void)files_.DeleteFile(partName_);
  placed_ = true; // nothing left to drop
}

} // namespace nvx::external
