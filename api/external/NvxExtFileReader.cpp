/*
 * Two ways of reading share one handle here: a buffered walk that keeps its own position, and
 * reads at a given position that leave the walk alone. The size is taken once, at opening, and
 * bounds the positioned reads.
 */
#include "api/external/NvxExtFileReader.h"

#include "api/external/NvxExtTable.h"
#include "foundation/NvxErrors.h"

namespace nvx::external {
namespace {

constexpr size_t kReadBufferSize = 64 * 1024;

} // namespace

TNvxExtFileReader::TNvxExtFileReader(std::string Name) : name_(std::move(Name)) {
  file_ = platform::File::Open(name_, platform::fmOpenRead | platform::fmShareDenyWrite);
  if (!file_.IsOpen() || !file_.IsRegularFile())
    throw ETable("Cannot open file \"" + name_ + "\".", NvxErr::CannotOpenFile);
  size_ = file_.Size();
  if (size_ < 0) throw ETable("Cannot open file \"" + name_ + "\".", NvxErr::CannotOpenFile);
  buffer_.resize(kReadBufferSize);
}

void TNvxExtFileReader::Seek(int64_t Position) {
  position_ = Position;
  // Dropping the buffer makes the next ReadByte refill from the new position.
  next_ = end_ = 0;
}

bool TNvxExtFileReader::Refill() {
  // ReadByte and Skip advance position_ with next_, so at an empty buffer it is the offset to read
  // next.
  const int64_t got = file_.Read(buffer_.data(), static_cast<int64_t>(buffer_.size()), position_);
  if (got < 0) throw ETable("Error while reading file \"" + name_ + "\".", NvxErr::ErrorReadingFile);
  next_ = 0;
  end_ = static_cast<size_t>(got);
  return got > 0;
}

std::string TNvxExtFileReader::ReadAt(int64_t Position, int64_t Count) {
  if (Position < 0 || Count < 0) throw ETable("Error while reading file \"" + name_ + "\".", NvxErr::ErrorReadingFile);
  // With 100 bytes in the file, 32 asked for at 90 give 10, and a huge Count allocates no more
  // than the file holds.
  const int64_t available = Position >= size_ ? 0 : std::min(Count, size_ - Position);
  std::string bytes(static_cast<size_t>(available), '\0');
  if (available > 0) {
    const int64_t got = file_.Read(bytes.data(), available, Position);
    if (got < 0) throw ETable("Error while reading file \"" + name_ + "\".", NvxErr::ErrorReadingFile);
    bytes.resize(static_cast<size_t>(got));
  }
  return bytes;
}

} // namespace nvx::external
