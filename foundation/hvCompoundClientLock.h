#pragma once
// A container client's read or write lock for the length of a scope: taken
// by BeginRead / BeginWrite, ended by the matching end (whose failure is
// swallowed). A refused lock is held by nobody: the object then tests false.

#include <cstdint>

#include "foundation/hvCompoundFile.h"

class ThvCompoundClientLock {
public:
  ThvCompoundClientLock(ThvCompoundFileImpl& Impl, int32_t Client, bool Write)
      : impl_(Impl), client_(Client), write_(Write), held_(Write ? Impl.BeginWrite(Client) : Impl.BeginRead(Client)) {}
  ~ThvCompoundClientLock() {
    if (!held_) return;
    try {
      if (write_)
        impl_.EndWrite(client_);
      else
        impl_.EndRead(client_);
    } catch (...) {
    }
  }
  ThvCompoundClientLock(const ThvCompoundClientLock&) = delete;
  ThvCompoundClientLock& operator=(const ThvCompoundClientLock&) = delete;
  explicit operator bool() const noexcept { return held_; }

private:
  ThvCompoundFileImpl& impl_;
  int32_t client_;
  bool write_;
  bool held_;
};
