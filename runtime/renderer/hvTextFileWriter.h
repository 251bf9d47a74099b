#pragma once
// A file written front to back through a buffer, for the text outputs of the
// print-out and the text file renderer. A write that the system refuses (a
// full disk, a lost device) is remembered, and Close reports it, so that no
// output is lost without notice. The file closes with the object.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/File.h"

class ThvTextFileWriter {
public:
  ThvTextFileWriter() = default;
  ~ThvTextFileWriter();
  ThvTextFileWriter(const ThvTextFileWriter&) = delete;
  ThvTextFileWriter& operator=(const ThvTextFileWriter&) = delete;

  // Creates the file, or empties an existing one (the path is UTF-8). False
  // with the platform's last error set when it cannot (a missing folder, no
  // permission, a file another handle holds).
  bool Create(std::string_view Path);
  bool IsOpen() const noexcept { return file_.IsOpen(); }

  void Write(std::string_view Bytes);

  // Writes what is buffered and closes the file. True when every write
  // succeeded; false (the last error set) when any failed. Nothing when not open.
  bool Close();

  // Bytes handed over since Create.
  int64_t Written() const noexcept { return position_ + static_cast<int64_t>(buffer_.size()); }

private:
  void Flush();

  static constexpr size_t kBufferSize = 64 * 1024;
  platform::File file_;
  std::string buffer_;
  int64_t position_ = 0; // bytes written to the file
  uint32_t writeError_ = 0;
};
