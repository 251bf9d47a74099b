#pragma once
// The file an export writes, made so that no half file is ever left: the
// bytes go to a new file beside the target ("<target>.<pid>-<n>.part"), which
// takes the target's place only when the export is complete (Commit, or
// NvxExtPutInPlace for several files at once; NvxExtFileCommit.h).
// Destroying a writer before that deletes its file, so a stopped or failed
// export leaves the target as it was (or absent). A file a killed process
// left is removed by the next open of its target (NvxExtRecover).
//
// Appends are buffered; WriteAt writes at a position (headers that are
// rewritten as the file grows). Failures raise ETable with engine error 3
// (writing) or 1 (creating) and the target's name.

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/hvFileSystem.h"

namespace nvx::external {

class TNvxExtFileWriter {
public:
  // Creates the file beside Target through Files.
  TNvxExtFileWriter(ThvFileSystem& Files, std::string Target);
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
  // Writes everything through to the disk and closes the file: it is whole,
  // still under its own name, until it is put in place.
  void Finish();
  // Finish, and the file takes the target's place.
  void Commit();
  // Tells the writer that its file was put in place (it no longer deletes it).
  void Placed() noexcept { placed_ = true; }
  // Deletes the file; the target stays as it was. Never raises.
  void Discard() noexcept;
  const std::string& Target() const noexcept { return target_; }
  const std::string& PartName() const noexcept { return partName_; }

private:
  [[noreturn]] void FailWrite() const;
  void WriteBytes(int64_t Position, std::string_view Bytes);
  void Close() noexcept;

  ThvFileSystem& files_;
  std::string target_;
  std::string partName_;
  ThvFileHandle handle_ = kInvalidFileHandle;
  std::string buffer_;
  int64_t flushed_ = 0; // bytes of the file before the buffer
  int64_t size_ = 0;
  bool placed_ = false;
};

} // namespace nvx::external
