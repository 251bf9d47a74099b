#pragma once
// A lock file's header as the file holds it now, read without the header
// lock: a read-only shared mapping of its first bytes, which follows every
// write of every session to the file. An unlock asks it whether anybody waits
// for the table at the cost of a memory read, and takes the header lock to
// be sure only when somebody may (TNvxLockFile::OthersMayWait).
//
// Mapped only where the mapping is known to follow the others' writes: a lock
// file of the operating system's files on a local file system. Elsewhere
// (another file system, such as a test's, or a network file system, whose
// mapping may lag behind the writes of another host) the view stays empty and
// its user asks the file under the header lock.
//
// The header must stay in the file while mapped: a live session's lock file
// is never cut below its header (only a file without live sessions is started
// anew). A file cut to nothing from outside beneath a live session would fault
// the read.

#include <cstdint>

#include "foundation/hvFileSystem.h"

class TNvxLockHeaderView {
public:
  TNvxLockHeaderView() = default;
  // Maps the header of the lock file open as Handle on FileSystem, or leaves
  // the view empty.
  TNvxLockHeaderView(ThvFileSystem& FileSystem, ThvFileHandle Handle) noexcept;
  ~TNvxLockHeaderView();
  TNvxLockHeaderView(TNvxLockHeaderView&& Other) noexcept;
  TNvxLockHeaderView& operator=(TNvxLockHeaderView&& Other) noexcept;
  TNvxLockHeaderView(const TNvxLockHeaderView&) = delete;
  TNvxLockHeaderView& operator=(const TNvxLockHeaderView&) = delete;

  bool Mapped() const noexcept { return bytes_ != nullptr; }
  // The header's count of live sessions that wait for a table lock, as the
  // file holds it now (a mapped view only).
  int16_t WaitingCount() const noexcept;

private:
  void Unmap() noexcept;

  const uint8_t* bytes_ = nullptr;
};
