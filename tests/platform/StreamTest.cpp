/*
 * Checks that ReadBuffer and WriteBuffer go on calling a stream that moves fewer bytes than asked,
 * and raise once it can move no more. A small in-memory stream supplies the short transfers, and
 * the bytes moved before an error stay moved.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/Exception.h"
#include "platform/Stream.h"

using namespace platform;

namespace {

// A stream that moves at most three bytes per call and takes no more than its limit.
class TrickleStream : public Stream {
public:
  explicit TrickleStream(std::string data, size_t writeLimit = 100) : data_(std::move(data)), writeLimit_(writeLimit) {}

  int32_t Read(void* buffer, int32_t count) override {
    // A negative count becomes 0 before the conversion to size_t, which would otherwise make it
    // huge. Since pos_ grows by no more than what is left, the subtraction can't wrap.
    const size_t n = std::min({size_t(3), size_t(std::max(count, 0)), data_.size() - pos_});
    std::memcpy(buffer, data_.data() + pos_, n);
    pos_ += n;
    return int32_t(n);
  }
  int32_t Write(const void* buffer, int32_t count) override {
    const size_t n = std::min({size_t(3), size_t(std::max(count, 0)), writeLimit_ - written_.size()});
    written_.append(static_cast<const char*>(buffer), n);
    return int32_t(n);
  }
  int64_t Seek(int64_t offset, SeekOrigin) override { return int64_t(pos_) + offset; }
  int64_t GetSize() override { return int64_t(data_.size()); }
  void SetSize(int64_t) override {}

  const std::string& Written() const { return written_; }

private:
  std::string data_;
  size_t pos_ = 0;
  size_t writeLimit_;
  std::string written_;
};

} // namespace

TEST(Stream, ReadBufferCollectsShortReads) {
  TrickleStream stream("abcdefgh");
  char buffer[8];
  stream.ReadBuffer(buffer, 8);
  EXPECT_EQ(std::string(buffer, 8), "abcdefgh");
}

TEST(Stream, ReadBufferPastTheEndRaisesAndKeepsWhatWasRead) {
  TrickleStream stream("abcde");
  char buffer[4];
  stream.ReadBuffer(buffer, 4);
  // Four of the five bytes are gone, so this call gets one byte and then none.
  EXPECT_THROW(stream.ReadBuffer(buffer, 4), EReadError);
  EXPECT_EQ(buffer[0], 'e');
}

TEST(Stream, WriteBufferRaisesWhenTheStreamTakesFewer) {
  TrickleStream stream("", 5);
  stream.WriteBuffer("abcd", 4);
  EXPECT_EQ(stream.Written(), "abcd");
  // One byte of the limit of 5 is left: "x" goes in before the error and isn't taken back.
  EXPECT_THROW(stream.WriteBuffer("xyz", 3), EWriteError);
  EXPECT_EQ(stream.Written(), "abcdx");
}
