#pragma once
// Root of every exception the system raises, and the standard exceptions of the
// run-time layer with their usual messages. Messages are UTF-8 text.

#include <cstdint>
#include <exception>
#include <string>

namespace platform {

class Exception : public std::exception {
public:
  explicit Exception(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& Message() const noexcept { return message_; }

protected:
  void SetMessage(std::string message) { message_ = std::move(message); }

private:
  std::string message_;
};

// A list was indexed outside 0..Count-1: "List index out of bounds (%d)"; or
// refused an operation with its own message.
class EListError : public Exception {
public:
  explicit EListError(int64_t index);
  explicit EListError(std::string message) : Exception(std::move(message)) {}
};

// A stream ended before a read-exactly operation got all its bytes: "Stream read error".
class EReadError : public Exception {
public:
  EReadError() : Exception("Stream read error") {}
  using Exception::Exception;
};

// A stream took fewer bytes than a write-exactly operation gave: "Stream write error".
class EWriteError : public Exception {
public:
  EWriteError() : Exception("Stream write error") {}
  using Exception::Exception;
};

// A text could not be converted to a number, date or other value.
class EConvertError : public Exception {
public:
  using Exception::Exception;
};

// A memory request could not be met: "Out of memory".
class EOutOfMemory : public Exception {
public:
  EOutOfMemory() : Exception("Out of memory") {}
};

// An object was used as a class it is not: "Invalid class typecast".
class EInvalidCast : public Exception {
public:
  EInvalidCast() : Exception("Invalid class typecast") {}
};

// A file operation of the run-time layer failed: "I/O error %d" with the system
// error number, or a text of the caller's.
class EInOutError : public Exception {
public:
  explicit EInOutError(uint32_t errorCode);
  EInOutError(uint32_t errorCode, std::string message);
  uint32_t ErrorCode() const noexcept { return errorCode_; }

private:
  uint32_t errorCode_;
};

} // namespace platform
