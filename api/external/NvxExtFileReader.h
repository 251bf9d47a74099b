#pragma once
// The file an import reads: opened for reading while no other handle writes
// it, read through a buffer byte by byte (the text formats) or at positions
// (dBase records and memos). Failures raise ETable with engine error 1
// (opening) or 2 (reading) and the file's name.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/File.h"

namespace nvx::external {

class TNvxExtFileReader {
public:
  explicit TNvxExtFileReader(std::string Name);
  TNvxExtFileReader(const TNvxExtFileReader&) = delete;
  TNvxExtFileReader& operator=(const TNvxExtFileReader&) = delete;

  int64_t Size() const noexcept { return size_; }
  // The position of the next byte ReadByte gives.
  int64_t Position() const noexcept { return position_; }
  void Rewind() { Seek(0); }
  void Seek(int64_t Position);
  // The next byte, or -1 at the end of the file.
  int ReadByte() {
    if (next_ < end_) {
      ++position_;
      return static_cast<uint8_t>(buffer_[next_++]);
    }
    return Refill() ? ReadByte() : -1;
  }
  // The bytes read ahead that ReadByte has not given yet (may be empty
  // before the end of the file), and skipping Count of them, so that a
  // reader can take runs of bytes at once.
  std::string_view Buffered() const noexcept { return std::string_view(buffer_).substr(next_, end_ - next_); }
  void Skip(size_t Count) noexcept {
    next_ += Count;
    position_ += static_cast<int64_t>(Count);
  }
  // Up to Count bytes at Position (fewer at the end of the file).
  std::string ReadAt(int64_t Position, int64_t Count);
  const std::string& Name() const noexcept { return name_; }

private:
  bool Refill();

  std::string name_;
  platform::File file_;
  int64_t size_ = 0;
  std::string buffer_;
  size_t next_ = 0;
  size_t end_ = 0;
  int64_t position_ = 0;
};

} // namespace nvx::external
