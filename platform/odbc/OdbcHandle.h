#pragma once
// An ODBC handle that frees itself: an environment, a connection or a
// statement. A connection handle is not disconnected here; TOdbcConnection
// does that before it lets go of its handle.

#include <sql.h>

#include <utility>

namespace platform::odbc {

class TOdbcHandle {
public:
  TOdbcHandle() = default;
  TOdbcHandle(SQLSMALLINT Type, SQLHANDLE Handle) noexcept : type_(Type), handle_(Handle) {}
  ~TOdbcHandle() { Reset(); }
  TOdbcHandle(TOdbcHandle&& Other) noexcept
      : type_(Other.type_), handle_(std::exchange(Other.handle_, SQLHANDLE{})) {}
  TOdbcHandle& operator=(TOdbcHandle&& Other) noexcept {
    if (this != &Other) {
      Reset();
      type_ = Other.type_;
      handle_ = std::exchange(Other.handle_, SQLHANDLE{});
    }
    return *this;
  }
  TOdbcHandle(const TOdbcHandle&) = delete;
  TOdbcHandle& operator=(const TOdbcHandle&) = delete;

  SQLSMALLINT Type() const noexcept { return type_; }
  SQLHANDLE Get() const noexcept { return handle_; }
  explicit operator bool() const noexcept { return handle_ != SQL_NULL_HANDLE; }

  void Reset() noexcept {
    if (handle_ != SQL_NULL_HANDLE) SQLFreeHandle(type_, handle_);
    handle_ = SQL_NULL_HANDLE;
  }

private:
  SQLSMALLINT type_ = SQL_HANDLE_ENV;
  SQLHANDLE handle_ = SQL_NULL_HANDLE;
};

} // namespace platform::odbc
