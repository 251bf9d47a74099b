/*
 * Carries out positioned transfers and byte-range locks through one file handle and turns their
 * outcomes into small signed codes. Transfers, size calls, Flush and Lock pass through EnsureOpen
 * first, so a handle dropped after an error comes back from the stored name and mode. The record
 * of held locks decides whether a failed transfer may close the handle. The region lock calls do
 * not open the file themselves; they work with the handle as it is.
 */
#include "foundation/NvxStream.h"

#include <cstring>
#include <exception>
#include <limits>
#include <utility>

#include "foundation/NvxCrypt.h"
#include "platform/LastError.h"

namespace {

// True when length bytes at offset form a range that 64-bit positions can hold.
bool RangeFits(int64_t offset, int64_t length) noexcept {
  // Subtracting from the maximum avoids overflow in offset + length: for a length of 10, the
  // largest offset accepted is the maximum minus 10.
  return offset >= 0 && length >= 0 && offset <= std::numeric_limits<int64_t>::max() - length;
}

} // namespace

// ---------------------------------------------------------------------------
// TNvxStream

int16_t TNvxStream::Fail(int16_t code) noexcept {
  // The stored code stays positive while the result is negative: code 9 is returned as -9.
  ErrorCode = code;
  return static_cast<int16_t>(-code);
}

int16_t TNvxStream::Succeed() noexcept {
  ErrorCode = kNvxStreamOk;
  return kNvxStreamOk;
}

// ---------------------------------------------------------------------------
// ThvFileSystemStream: opening and closing

ThvFileSystemStream::ThvFileSystemStream(ThvFileSystem& fileSystem, TNvxLockRetryPolicy policy)
    : FileSystem(fileSystem), policy_(std::move(policy)), random_(std::random_device{}()) {}

ThvFileSystemStream::~ThvFileSystemStream() { CloseHandle(); }

bool ThvFileSystemStream::StoreName(std::string_view name, uint8_t mode) {
  Mode = mode;
  if (name.size() > kNvxStreamMaxName) {
    // Without this, a later EnsureOpen would open the file of the previous name.
    FileName.clear();
    FileSystem.SetLastError(platform::ERROR_FILENAME_EXCED_RANGE);
    return false;
  }
  FileName = name;
  return true;
}

void ThvFileSystemStream::CloseHandle() noexcept {
  if (Handle < 0) return;
  // Handle is invalid before the close is tried, so a close that throws is not repeated on the
  // same handle.
  const ThvFileHandle handle = std::exchange(Handle, kInvalidFileHandle);
  // The file system drops a handle's locks with it.
  byteZeroHeld_ = false;
  // LockCount stays as it is: Locks already counted still await their Unlocks, and the next Lock
  // takes byte 0 anew on the new handle.
  regionLocks_ = 0;
  // Closing commits a container's changes; one that fails there (a dead
  // disk) was rolled back. A close also runs from the destructor, so the
  // failure stays with the file system's last error.
  try {
    FileSystem.CloseFile(handle);
  } catch (const std::exception&) {
    FileSystem.SetLastError(platform::ERROR_IO_DEVICE);
  }
}

// Locks of the old handle are gone afterwards, even when the open fails. Handle then stays
// invalid, and the next EnsureOpen tries again.
int16_t ThvFileSystemStream::Reopen() {
  CloseHandle();
  const ThvFileHandle handle = FileSystem.OpenFile(FileName, Mode);
  if (handle < 0) return Fail(kNvxStreamOpenFailed);
  Handle = handle;
  return Succeed();
}

int16_t ThvFileSystemStream::EnsureOpen() { return Handle < 0 ? Reopen() : kNvxStreamOk; }

int16_t ThvFileSystemStream::Open(std::string_view name, uint8_t mode) {
  if (!StoreName(name, mode)) {
    CloseHandle();
    return Fail(kNvxStreamOpenFailed);
  }
  return Reopen();
}

int16_t ThvFileSystemStream::CreateFile(std::string_view name, uint8_t mode) {
  CloseHandle(); // a handle of an earlier file is not left behind
  if (!StoreName(name, mode)) return Fail(kNvxStreamWriteFailed);
  const ThvFileHandle created = FileSystem.CreateFile(FileName);
  if (created < 0) return Fail(kNvxStreamWriteFailed);
  // The file system's CreateFile is given no mode, so its handle is given up and Reopen gets one
  // with the mode asked for.
  FileSystem.CloseFile(created);
  return Reopen();
}

int16_t ThvFileSystemStream::Close() {
  CloseHandle();
  return Succeed();
}

// ---------------------------------------------------------------------------
// Transfers

bool ThvFileSystemStream::ForeignLockOn(int64_t position, int64_t count) {
  // The file system takes a start and an end, not a length: 10 bytes at 100 are asked as 100 to
  // 110. RangeFits runs first so that the sum cannot overflow.
  return count > 0 && RangeFits(position, count) && FileSystem.IsRegionLocked(Handle, position, position + count);
}

int16_t ThvFileSystemStream::FailTransfer(int16_t code) {
  // Relies on Read and Write clearing the last error before the transfer; a violation left from an
  // earlier call would otherwise pass for a lock conflict.
  if (FileSystem.GetLastError() == platform::ERROR_LOCK_VIOLATION) return Fail(kNvxStreamLocked);
  if (!HoldsLocks()) CloseHandle();
  return Fail(code);
}

int16_t ThvFileSystemStream::Read(int32_t count, void* buffer, int64_t position, bool decrypt) {
  // A nonzero result is the open's own negative code and is passed on unchanged.
  if (const int16_t result = EnsureOpen()) return result;
  // Byte-range locks are advisory here: a transfer over a range that another
  // handle holds is refused with code 9, as where locks were mandatory.
  if (testForeignLocks_ && ForeignLockOn(position, count)) return Fail(kNvxStreamLocked);
  FileSystem.SetLastError(platform::ERROR_SUCCESS);
  if (FileSystem.Read(Handle, buffer, position, count) != count) return FailTransfer(kNvxStreamReadFailed);
  // Reached only when the full count has arrived, so a failed read leaves the buffer undecrypted.
  if (decrypt && Encryption != nullptr && count > 0) Encryption->Decrypt(buffer, static_cast<size_t>(count));
  return Succeed();
}

int16_t ThvFileSystemStream::Write(int32_t count, const void* buffer, int64_t position, bool encrypt) {
  if (const int16_t result = EnsureOpen()) return result;
  if (testForeignLocks_ && ForeignLockOn(position, count)) return Fail(kNvxStreamLocked);
  const void* source = buffer;
  if (encrypt && Encryption != nullptr && count > 0) {
    // The buffer grows but does not shrink here: after encrypted writes of 100 and then 40 bytes
    // it still has 100, of which the second write used the first 40.
    if (CryptBuffer.size() < static_cast<size_t>(count)) CryptBuffer.resize(static_cast<size_t>(count));
    std::memcpy(CryptBuffer.data(), buffer, static_cast<size_t>(count));
    Encryption->Encrypt(CryptBuffer.data(), static_cast<size_t>(count));
    source = CryptBuffer.data();
  }
  FileSystem.SetLastError(platform::ERROR_SUCCESS);
  if (FileSystem.Write(Handle, source, position, count) != count) return FailTransfer(kNvxStreamWriteFailed);
  return Succeed();
}

int16_t ThvFileSystemStream::WritePlain(int32_t count, const void* buffer, int64_t position) {
  return Write(count, buffer, position, false);
}

int64_t ThvFileSystemStream::GetSize() {
  if (const int16_t result = EnsureOpen()) return result;
  // An exception becomes a result code here, and unlike a failed transfer it leaves the handle
  // open.
  try {
    const int64_t size = FileSystem.GetFileSize(Handle);
    Succeed();
    return size;
  } catch (const std::exception&) {
    return Fail(kNvxStreamReadFailed);
  }
}

int16_t ThvFileSystemStream::SetSize(int64_t size) {
  if (const int16_t result = EnsureOpen()) return result;
  try {
    FileSystem.SetFileSize(Handle, size);
  } catch (const std::exception&) {
    return Fail(kNvxStreamWriteFailed);
  }
  return Succeed();
}

// Goes by the stored name and skips EnsureOpen, which would open the very file to be deleted.
int16_t ThvFileSystemStream::DeleteFile() {
  return FileSystem.DeleteFile(FileName) ? Succeed() : Fail(kNvxStreamWriteFailed);
}

int16_t ThvFileSystemStream::Flush() {
  if (const int16_t result = EnsureOpen()) return result;
  return FileSystem.FlushFileBuffers(Handle) ? Succeed() : Fail(kNvxStreamWriteFailed);
}

// ---------------------------------------------------------------------------
// Locks

int16_t ThvFileSystemStream::Lock() {
  Succeed();
  EnsureOpen(); // without a file the lock below is refused for the invalid handle
  // Counted before the outcome is known: after one refused and one successful Lock, the second
  // Unlock releases byte 0.
  ++LockCount;
  if (byteZeroHeld_) return 1; // nested
  // With Attempts at 3 the region is tried three times with two waits between; at 1 or less it is
  // tried once, without waiting.
  for (int32_t attempt = 1;; ++attempt) {
    const int32_t result = FileSystem.LockRegion(Handle, AccessBits(), 0, 1);
    // A negative result ends the loop at once; only zero leads to a wait and another try.
    if (result < 0) return Fail(kNvxStreamInvalidHandle);
    if (result > 0) {
      byteZeroHeld_ = true;
      Succeed();
      return 1;
    }
    if (attempt >= policy_.Attempts) return Fail(kNvxStreamLocked);
    policy_.Wait(random_);
    if (abortPoll_ && abortPoll_()) return Fail(kNvxStreamLocked);
  }
}

bool ThvFileSystemStream::Unlock() {
  if (LockCount <= 0) return false;
  // byteZeroHeld_ is false here when the Locks were refused or a close gave the lock up; then only
  // the count goes down.
  if (--LockCount == 0 && byteZeroHeld_) {
    FileSystem.UnlockRegion(Handle, AccessBits(), 0, 1);
    byteZeroHeld_ = false;
  }
  return true;
}

bool ThvFileSystemStream::LockRegion(bool exclusive, int64_t offset, int64_t length) {
  if (!RangeFits(offset, length)) {
    FileSystem.SetLastError(platform::ERROR_INVALID_PARAMETER);
    return false;
  }
  if (FileSystem.LockRegion(Handle, exclusive, offset, offset + length) != 1) return false;
  // While this count is above zero, FailTransfer keeps the file open.
  ++regionLocks_;
  return true;
}

int32_t ThvFileSystemStream::UnlockRegion(bool exclusive, int64_t offset, int64_t length) {
  if (!RangeFits(offset, length)) {
    FileSystem.SetLastError(platform::ERROR_INVALID_PARAMETER);
    return -1;
  }
  const int32_t result = FileSystem.UnlockRegion(Handle, exclusive, offset, offset + length);
  // Only a real release lowers the count, and the test against zero keeps it from going negative.
  if (result > 0 && regionLocks_ > 0) --regionLocks_;
  return result;
}

bool ThvFileSystemStream::IsRegionLocked(int64_t offset, int64_t length) {
  // Without an open file the answer is false. The test runs whether or not transfers are set to
  // check for foreign locks.
  return Handle >= 0 && ForeignLockOn(offset, length);
}
