#pragma once
// A file system for tests that passes every operation to a real one and makes
// chosen operations fail: lock refusals, short or failed transfers with a given
// error, resizing that raises. It counts the calls it answers itself.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/hvFileSystem.h"
#include "platform/Exception.h"
#include "platform/LastError.h"

namespace fstest {

class FaultInjectingFileSystem : public ThvFileSystem {
public:
  // A transfer that moves `transferred` bytes and then reports `error`.
  struct TransferFault {
    int32_t transferred = 0;
    uint32_t error = 0;
  };

  explicit FaultInjectingFileSystem(ThvFileSystem& inner) : inner_(inner) {}

  // The next `count` LockRegion calls answer 0 (held elsewhere); -1: every call.
  int32_t LockRefusals = 0;
  int32_t LockCalls = 0;
  std::optional<TransferFault> ReadFault;  // applies to every Read while set
  std::optional<TransferFault> WriteFault; // applies to every Write while set
  bool SetFileSizeRaises = false;
  bool FlushFails = false; // FlushFileBuffers reports a failure
  int32_t FlushCalls = 0;

  std::string GetRootPath() override { return inner_.GetRootPath(); }
  int32_t GetTileSize() override { return inner_.GetTileSize(); }
  void SetTileSize(int32_t size) override { inner_.SetTileSize(size); }
  void SetLastError(uint32_t code) override { inner_.SetLastError(code); }
  uint32_t GetLastError() override { return inner_.GetLastError(); }

  ThvFileHandle CreateFile(std::string_view name) override { return inner_.CreateFile(name); }
  ThvFileHandle OpenFile(std::string_view name, uint32_t mode) override { return inner_.OpenFile(name, mode); }
  int32_t Read(ThvFileHandle handle, void* buffer, int64_t position, int32_t count) override {
    if (ReadFault) return Fake(*ReadFault);
    return inner_.Read(handle, buffer, position, count);
  }
  int32_t Write(ThvFileHandle handle, const void* buffer, int64_t position, int32_t count) override {
    if (WriteFault) return Fake(*WriteFault);
    return inner_.Write(handle, buffer, position, count);
  }
  int64_t GetFileSize(ThvFileHandle handle) override { return inner_.GetFileSize(handle); }
  void SetFileSize(ThvFileHandle handle, int64_t size) override {
    if (SetFileSizeRaises) throw platform::EInOutError(platform::ERROR_DISK_FULL, "Cannot set end of of file");
    inner_.SetFileSize(handle, size);
  }
  bool IsEof(ThvFileHandle handle, int64_t position) override { return inner_.IsEof(handle, position); }
  void CloseFile(ThvFileHandle handle) override { inner_.CloseFile(handle); }
  bool FlushFileBuffers(ThvFileHandle handle) override {
    ++FlushCalls;
    if (FlushFails) {
      inner_.SetLastError(platform::ERROR_IO_DEVICE);
      return false;
    }
    return inner_.FlushFileBuffers(handle);
  }

  int32_t LockRegion(ThvFileHandle handle, bool exclusive, int64_t from, int64_t to) override {
    ++LockCalls;
    if (LockRefusals != 0) {
      if (LockRefusals > 0) --LockRefusals;
      inner_.SetLastError(platform::ERROR_LOCK_VIOLATION);
      return 0;
    }
    return inner_.LockRegion(handle, exclusive, from, to);
  }
  int32_t UnlockRegion(ThvFileHandle handle, bool exclusive, int64_t from, int64_t to) override {
    return inner_.UnlockRegion(handle, exclusive, from, to);
  }
  bool IsRegionLocked(ThvFileHandle handle, int64_t from, int64_t to) override {
    return inner_.IsRegionLocked(handle, from, to);
  }

  bool CreateDirectory(std::string_view name) override { return inner_.CreateDirectory(name); }
  bool RemoveDirectory(std::string_view name) override { return inner_.RemoveDirectory(name); }
  bool FindFirst(std::string_view pattern, uint32_t attr, ThvFindFileRec& rec) override {
    return inner_.FindFirst(pattern, attr, rec);
  }
  bool FindNext(ThvFindFileRec& rec) override { return inner_.FindNext(rec); }
  void FindClose(ThvFindFileRec& rec) override { inner_.FindClose(rec); }
  bool DeleteFile(std::string_view name) override { return inner_.DeleteFile(name); }
  bool RenameFile(std::string_view oldName, std::string_view newName) override {
    return inner_.RenameFile(oldName, newName);
  }
  std::string ExpandFileName(std::string_view name) override { return inner_.ExpandFileName(name); }

private:
  int32_t Fake(const TransferFault& fault) {
    inner_.SetLastError(fault.error);
    return fault.transferred;
  }

  ThvFileSystem& inner_;
};

} // namespace fstest
