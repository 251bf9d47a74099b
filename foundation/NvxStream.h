#pragma once
// Streams that read and write a file at explicit positions, with byte-range
// locks to coordinate processes: the lock file, the change file and the redo
// log use them instead of the page cache.
//
// Every operation reports its outcome as a 16-bit result, 0 for success or
// minus the stream's error code, and keeps the code in ErrorCode:
//   1 the file could not be opened
//   2 a read transferred fewer bytes than asked, for another reason than a lock
//   3 creating, writing, resizing or deleting failed
//   6 the whole-file lock was refused because the handle is invalid
//   9 the range is locked by another handle, or the whole-file lock could not
//     be had in time
// No operation raises. A name longer than 255 bytes is refused (code 1 from
// Open, 3 from CreateFile), never cut.
//
// ThvFileSystemStream works on a file of a ThvFileSystem. A failed read or
// write (other than a lock conflict) closes the file; the next Read, Write,
// GetSize, SetSize or Lock opens it again with the stored name and mode, so an
// error closes it only until then. A stream that holds locks keeps its file
// open instead: closing it would give the locks up unnoticed. The stream closes
// its file when it is destroyed. One thread uses a stream at a time.

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/hvFileSystem.h"
#include "platform/Object.h"

class TNvxEncryption;

// The stream's error codes.
inline constexpr int16_t kNvxStreamOk = 0;
inline constexpr int16_t kNvxStreamOpenFailed = 1;
inline constexpr int16_t kNvxStreamReadFailed = 2;
inline constexpr int16_t kNvxStreamWriteFailed = 3;
inline constexpr int16_t kNvxStreamInvalidHandle = 6;
inline constexpr int16_t kNvxStreamLocked = 9;

// The longest file name a stream takes; longer names are refused, never cut.
inline constexpr size_t kNvxStreamMaxName = 255;

// A positioned stream with region locks. Counts are 32-bit; positions,
// offsets, lengths and sizes 64-bit.
class TNvxStream : public platform::Object {
public:
  TNvxStream() = default;
  ~TNvxStream() override = default;
  TNvxStream(const TNvxStream&) = delete;
  TNvxStream& operator=(const TNvxStream&) = delete;

  // Opens an existing file with the open-mode bits of platform/File.h.
  virtual int16_t Open(std::string_view name, uint8_t mode) = 0;
  // Creates the file (cutting an existing one) and opens it with the mode.
  virtual int16_t CreateFile(std::string_view name, uint8_t mode) = 0;
  // Closes the file; always 0.
  virtual int16_t Close() = 0;
  // Reads count bytes at position; with decrypt and an Encryption they are
  // decrypted in place.
  virtual int16_t Read(int32_t count, void* buffer, int64_t position, bool decrypt) = 0;
  // Writes count bytes at position; with encrypt and an Encryption an
  // encrypted copy is written and buffer stays as it is.
  virtual int16_t Write(int32_t count, const void* buffer, int64_t position, bool encrypt) = 0;
  virtual int16_t WritePlain(int32_t count, const void* buffer, int64_t position) = 0;
  // The size of the file, or minus the error code.
  virtual int64_t GetSize() = 0;
  virtual int16_t SetSize(int64_t size) = 0;
  // Deletes the file by its name (an open file cannot be deleted: close it first).
  virtual int16_t DeleteFile() = 0;
  // Makes what was written durable on the device (fdatasync); -3 when that failed.
  virtual int16_t Flush() = 0;
  // Takes the whole-file lock (byte 0), nested: 1 when held, -6 or -9 when not.
  // Every Lock, whatever its result, is balanced by one Unlock.
  virtual int16_t Lock() = 0;
  // Gives back one Lock; byte 0 is released with the last. False, and nothing
  // changes, when no Lock is outstanding.
  virtual bool Unlock() = 0;
  // Locks length bytes at offset without waiting; true when locked.
  virtual bool LockRegion(bool exclusive, int64_t offset, int64_t length) = 0;
  // Releases such a range; the file system's result (positive when released).
  virtual int32_t UnlockRegion(bool exclusive, int64_t offset, int64_t length) = 0;
  // True when another handle, of this process or another, holds a lock on any
  // byte of the range.
  virtual bool IsRegionLocked(int64_t offset, int64_t length) = 0;

  int16_t GetErrorCode() const noexcept { return ErrorCode; }
  // The encryption that Read and Write apply when asked to; not owned.
  TNvxEncryption* GetEncryption() const noexcept { return Encryption; }
  void SetEncryption(TNvxEncryption* encryption) noexcept { Encryption = encryption; }

protected:
  // Sets ErrorCode and returns the operation's result for it.
  int16_t Fail(int16_t code) noexcept;
  int16_t Succeed() noexcept;

  int16_t ErrorCode = kNvxStreamOk;
  TNvxEncryption* Encryption = nullptr;
  std::vector<uint8_t> CryptBuffer; // the encrypted copy that Write writes
};

// A stream on a file of a ThvFileSystem. Lock tries for the whole-file lock
// as the retry policy says (by default for about two and a half minutes),
// and asks the abort poll after each wait: true ends the wait as refused.
class ThvFileSystemStream : public TNvxStream {
public:
  explicit ThvFileSystemStream(ThvFileSystem& fileSystem, TNvxLockRetryPolicy policy = {});
  ~ThvFileSystemStream() override;

  int16_t Open(std::string_view name, uint8_t mode) override;
  int16_t CreateFile(std::string_view name, uint8_t mode) override;
  int16_t Close() override;
  int16_t Read(int32_t count, void* buffer, int64_t position, bool decrypt) override;
  int16_t Write(int32_t count, const void* buffer, int64_t position, bool encrypt) override;
  int16_t WritePlain(int32_t count, const void* buffer, int64_t position) override;
  int64_t GetSize() override;
  int16_t SetSize(int64_t size) override;
  int16_t DeleteFile() override;
  int16_t Flush() override;
  int16_t Lock() override;
  bool Unlock() override;
  bool LockRegion(bool exclusive, int64_t offset, int64_t length) override;
  int32_t UnlockRegion(bool exclusive, int64_t offset, int64_t length) override;
  bool IsRegionLocked(int64_t offset, int64_t length) override;

  bool IsOpen() const noexcept { return Handle >= 0; }
  // Closes an open handle and opens the file again with the stored name and mode.
  int16_t Reopen();
  // Reopen when no file is open.
  int16_t EnsureOpen();

  ThvFileSystem& GetFileSystem() const noexcept { return FileSystem; }
  ThvFileHandle GetHandle() const noexcept { return Handle; }
  const std::string& GetFileName() const noexcept { return FileName; }
  uint8_t GetMode() const noexcept { return Mode; }
  int32_t GetLockCount() const noexcept { return LockCount; }
  const TNvxLockRetryPolicy& GetLockRetryPolicy() const noexcept { return policy_; }
  void SetLockRetryPolicy(TNvxLockRetryPolicy policy) { policy_ = std::move(policy); }
  // True asks a waiting Lock to give up (the session's abort test); empty: never.
  void SetAbortPoll(std::function<bool()> poll) { abortPoll_ = std::move(poll); }
  // Read and Write first ask whether another handle locks part of their range
  // and refuse it then (kNvxStreamLocked), as where locks were mandatory: a
  // file call more for every transfer. Off for a file whose protocol never
  // transfers a byte that another handle may lock.
  void SetTransfersTestForeignLocks(bool Test) noexcept { testForeignLocks_ = Test; }

private:
  // Stores the name and mode; false (and no name) when the name is too long.
  bool StoreName(std::string_view name, uint8_t mode);
  void CloseHandle() noexcept;
  // After a failed transfer: the handle is closed unless it holds locks.
  int16_t FailTransfer(int16_t code);
  bool HoldsLocks() const noexcept { return byteZeroHeld_ || regionLocks_ > 0; }
  bool AccessBits() const noexcept { return (Mode & 3) != 0; }
  // True when another handle holds a lock on some of the count bytes at position.
  bool ForeignLockOn(int64_t position, int64_t count);

  ThvFileSystem& FileSystem;
  ThvFileHandle Handle = kInvalidFileHandle;
  std::string FileName;
  uint8_t Mode = 0;
  int32_t LockCount = 0;      // nesting of the whole-file lock: Locks not yet balanced by Unlock
  bool byteZeroHeld_ = false; // the whole-file lock is really held
  int32_t regionLocks_ = 0;   // ranges held through LockRegion
  bool testForeignLocks_ = true;
  TNvxLockRetryPolicy policy_;
  std::function<bool()> abortPoll_;
  std::minstd_rand random_;
};
