#pragma once
// The file an export writes, made so that no half file is ever left: the
// bytes go to a new file beside the target ("<target>.<n>.part"), which
// replaces the target by a rename only when Commit succeeds. Destroying an
// uncommitted writer deletes that file, so a stopped or failed export leaves
// the target as it was (or absent).
//
// Appends are buffered; WriteAt writes at a position (headers that are
// rewritten as the file grows). Failures raise ETable with engine error 3
// (writing) or 1 (creating) and the target's name.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/File.h"

namespace nvx::external {

class TNvxExtFileWriter {
public:
  // Creates the file beside Target.
  explicit TNvxExtFileWriter(std::string Target);
  ~TNvxExtFileWriter();
  TNvxExtFileWriter(const TNvxExtFileWriter&) = delete;
  TNvxExtFileWriter& operator=(const TNvxExtFileWriter&) = delete;

  void Append(std::string_view Bytes);
  void Append(char Ch) { Append(std::string_view(&Ch, 1)); }
  // Writes at Position (buffered appends go first); the end may grow.
  void WriteAt(int64_t Position, std::string_view Bytes);
  // Bytes written so far (the end of the file).
  int64_t Size() const noexcept { return size_; }
  // Writes the buffer out.
  void Flush();
  // Writes everything through to the disk and renames the file to the target.
  void Commit();
  // Deletes the file; the target stays as it was. Never raises.
  void Discard() noexcept;
  const std::string& Target() const noexcept { return target_; }

private:
  [[noreturn]] void FailWrite() const;

  std::string target_;
  std::string partName_;
  platform::File file_;
  std::string buffer_;
  int64_t flushed_ = 0; // bytes of the file before the buffer
  int64_t size_ = 0;
  bool committed_ = false;
};

} // namespace nvx::external
