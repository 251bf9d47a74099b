// Classes of hvUtils: object lists, memory stream, out-string buffer; and the
// path and file-handle routines. Text, token and stream-string routines are in
// hvUtilsText.cpp.
#include "foundation/hvUtils.h"


#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "foundation/NvxCodePage.h"
#include "foundation/hvMemory.h"
#include "platform/Directories.h"
#include "platform/File.h"
#include "platform/FileLocks.h"
#include "platform/Format.h"
#include "platform/PathResolve.h"

// ---------------------------------------------------------------------------
// ThvObjectList

ThvObjectList::~ThvObjectList() { Clear(); }

// Ownership is read at the moment an entry leaves the list, so SetOwnsObjects also decides the
// fate of objects added earlier. Null entries need no test, since deleting null does nothing.
void ThvObjectList::Drop(TObject* obj) const noexcept {
  if (ownsObjects_) delete obj;
}

void ThvObjectList::CheckIndex(int32_t index) const {
  if (index < 0 || index >= GetCount()) throw platform::EListError(index);
}

int32_t ThvObjectList::Add(TObject* obj) {
  items_.push_back(obj);
  return GetCount() - 1;
}

int32_t ThvObjectList::AddOwned(std::unique_ptr<TObject> obj) {
  // If this raises, obj still holds the object and frees it on the way out.
  hvPrecondition(ownsObjects_, "Only an owning list takes objects over");
  // The raw pointer goes in before release(): if push_back runs out of memory, the unique_ptr
  // still owns the object and nothing leaks.
  items_.push_back(obj.get());
  obj.release();
  return GetCount() - 1;
}

void ThvObjectList::Insert(int32_t index, TObject* obj) {
  // CheckIndex would be too strict here, because an index equal to the count is valid and appends.
  if (index < 0 || index > GetCount()) throw platform::EListError(index);
  items_.insert(items_.begin() + index, obj);
}

void ThvObjectList::Delete(int32_t index) {
  TObject* obj = ExtractAt(index);
  // The slot is gone before the object is freed, so its destructor sees a list without it.
  Drop(obj);
}

int32_t ThvObjectList::Remove(const TObject* obj) {
  const int32_t index = IndexOf(obj);
  if (index >= 0) Delete(index);
  return index;
}

TObject* ThvObjectList::Extract(TObject* obj) {
  const int32_t index = IndexOf(obj);
  if (index >= 0) items_.erase(items_.begin() + index);
  return obj;
}

TObject* ThvObjectList::ExtractAt(int32_t index) {
  CheckIndex(index);
  TObject* obj = items_[static_cast<size_t>(index)];
  items_.erase(items_.begin() + index);
  return obj;
}

void ThvObjectList::Exchange(int32_t index1, int32_t index2) {
  CheckIndex(index1);
  CheckIndex(index2);
  std::swap(items_[static_cast<size_t>(index1)], items_[static_cast<size_t>(index2)]);
}

TObject* ThvObjectList::GetItem(int32_t index) const {
  CheckIndex(index);
  return items_[static_cast<size_t>(index)];
}

void ThvObjectList::SetItem(int32_t index, TObject* obj) {
  CheckIndex(index);
  TObject*& slot = items_[static_cast<size_t>(index)];
  TObject* old = slot;
  // The slot takes the new object before the old one is freed, so a destructor that looks at the
  // list never meets a dying entry in this slot. Storing the object already there must free
  // nothing, or the slot would dangle.
  slot = obj;
  if (old != obj) Drop(old);
}

// Compares addresses from the front. Null is searched for like any other value, so Remove(nullptr)
// deletes the first null slot.
int32_t ThvObjectList::IndexOf(const TObject* obj) const noexcept {
  const auto found = std::find(items_.begin(), items_.end(), obj);
  return found == items_.end() ? -1 : static_cast<int32_t>(found - items_.begin());
}

void ThvObjectList::SetCapacity(int32_t capacity) {
  if (capacity < 0) throw platform::EListError(capacity);
  // Reserves room only: the count stays as it is, and a value below the present capacity has no
  // effect.
  items_.reserve(static_cast<size_t>(capacity));
}

void ThvObjectList::SetCount(int32_t count) {
  if (count < 0) throw platform::EListError(count);
  // Growing frees nothing: going from 3 entries to 5 adds two nulls. Shrinking goes through Delete
  // one slot at a time from the end, so each destructor sees a list that no longer contains its
  // object.
  if (count >= GetCount()) {
    items_.resize(static_cast<size_t>(count), nullptr);
    return;
  }
  while (GetCount() > count) Delete(GetCount() - 1);
}

void ThvObjectList::Clear() {
  // The list is empty before the first object is freed, so destructors that
  // look at the list see a consistent one.
  std::vector<TObject*> dropped;
  dropped.swap(items_);
  for (TObject* obj : dropped) Drop(obj);
}

// ---------------------------------------------------------------------------
// ThvSynchronizedObjectList

int32_t ThvSynchronizedObjectList::Add(TObject* obj) {
  // The critical section is recursive, so a thread that already holds it through Acquire can call
  // this and the other operations without blocking itself.
  std::lock_guard guard(Lock);
  return List.Add(obj);
}

TObject* ThvSynchronizedObjectList::Extract(TObject* obj) {
  std::lock_guard guard(Lock);
  return List.Extract(obj);
}

int32_t ThvSynchronizedObjectList::GetCount() {
  std::lock_guard guard(Lock);
  return List.GetCount();
}

TObject* ThvSynchronizedObjectList::GetItem(int32_t index) {
  std::lock_guard guard(Lock);
  // The lock covers the lookup, not the later use of the pointer. A caller that must keep other
  // threads from extracting the object meanwhile holds Acquire around both.
  return List.GetItem(index);
}

void ThvSynchronizedObjectList::SetOwnsObjects(bool owns) {
  std::lock_guard guard(Lock);
  List.SetOwnsObjects(owns);
}

// ---------------------------------------------------------------------------
// ThvMemoryStream

namespace {

// Position, size and capacity are int32_t, so this is the largest value they can hold. Sums are
// formed in 64 bits and compared with it before they are narrowed.
constexpr int64_t kMaxStreamSize = std::numeric_limits<int32_t>::max();

} // namespace

ThvMemoryStream::~ThvMemoryStream() { std::free(memory_); }

std::unique_ptr<ThvMemoryStream> ThvMemoryStream::CreateOnBuffer(void* buffer, int32_t count) {
  hvPrecondition(count >= 0 && (buffer != nullptr || count == 0), "Invalid buffer for a memory stream");
  // Created before the block is adopted: if this allocation throws, the caller still owns the
  // buffer.
  auto stream = std::make_unique<ThvMemoryStream>();
  stream->memory_ = static_cast<uint8_t*>(buffer);
  stream->size_ = count;
  // Capacity equals the content size, so the first write that needs more room reallocates. The
  // caller's own pointer may then be stale; Memory() gives the current one.
  stream->capacity_ = count;
  return stream;
}

void* ThvMemoryStream::Detach() noexcept {
  void* block = memory_;
  memory_ = nullptr;
  size_ = 0;
  position_ = 0;
  capacity_ = 0; // a later write must allocate a block of its own
  return block;
}

void ThvMemoryStream::SetCapacity(int32_t capacity) {
  // Also turns away negative requests, and is the reason capacity never shrinks.
  if (capacity <= capacity_) return;
  // Rounds up to a whole step: 5000 gives 9095 / 4096 = 2 steps, or 8192, while 4096 stays 4096.
  // Close to the limit the rounded value is 2147483648, one more than int32_t holds, hence the
  // 64-bit sum and the clamp below.
  const int64_t rounded = (int64_t{capacity} + kCapacityStep - 1) / kCapacityStep * kCapacityStep;
  const int32_t newCapacity = static_cast<int32_t>(std::min(rounded, kMaxStreamSize));
  ThvMemory::Realloc(memory_, static_cast<size_t>(newCapacity));
  capacity_ = newCapacity;
}

void ThvMemoryStream::SetSize(int64_t size) {
  if (size < 0 || size > kMaxStreamSize)
    throw platform::EWriteError(
        platform::StrFormat("Memory stream size out of range (%lld)", static_cast<long long>(size)));
  const auto newSize = static_cast<int32_t>(size);
  SetCapacity(newSize);
  // Bytes that become part of the stream read as zeros, never as old heap contents.
  if (newSize > size_) std::memset(memory_ + size_, 0, static_cast<size_t>(newSize - size_));
  size_ = newSize;
  // A position beyond the new size is pulled back to the end, so position 100 becomes 40 when the
  // size is set to 40. A negative position is left alone.
  position_ = std::min(position_, newSize);
}

int32_t ThvMemoryStream::Read(void* buffer, int32_t count) {
  if (position_ < 0 || count <= 0) return 0;
  // With size 10 and position 8, a request for 5 bytes gives 2. A position past the end makes the
  // difference negative, which the next line turns into 0 bytes read.
  const int32_t n = std::min(count, size_ - position_);
  if (n <= 0) return 0;
  std::memcpy(buffer, memory_ + position_, static_cast<size_t>(n));
  position_ += n;
  return n;
}

int32_t ThvMemoryStream::Write(const void* buffer, int32_t count) {
  if (position_ < 0 || count <= 0) return 0;
  const int64_t end = int64_t{position_} + count;
  // A write that would end beyond the limit is refused whole: nothing is copied and the position
  // stays.
  if (end > kMaxStreamSize) return 0;
  // Never less than end, so the block is large enough for the copy. It can exceed the limit when
  // end does not, as when overwriting inside a nearly full stream, so the request is clamped.
  const int64_t needed = int64_t{std::max(size_, position_)} + count;
  if (needed > capacity_) SetCapacity(static_cast<int32_t>(std::min(needed, kMaxStreamSize)));
  // With size 10 and position 15, bytes 10 to 14 are zeroed. This must follow SetCapacity, which
  // may move the block, and precede the update of size_.
  if (position_ > size_) std::memset(memory_ + size_, 0, static_cast<size_t>(position_ - size_));
  std::memcpy(memory_ + position_, buffer, static_cast<size_t>(count));
  position_ = static_cast<int32_t>(end);
  // Overwriting inside the stream leaves the size unchanged; only a write past the old end extends
  // it.
  size_ = std::max(size_, position_);
  return count;
}

int64_t ThvMemoryStream::Seek(int64_t offset, platform::SeekOrigin origin) {
  int64_t target;
  switch (origin) {
  case platform::SeekOrigin::Beginning: target = offset; break;
  case platform::SeekOrigin::Current: target = int64_t{position_} + offset; break;
  case platform::SeekOrigin::End: target = int64_t{size_} + offset; break;
  default: return position_;
  }
  // Negative targets are accepted on purpose down to the int32_t minimum; Read and Write test for
  // them. On a raise the old position is kept.
  if (target < std::numeric_limits<int32_t>::min() || target > kMaxStreamSize)
    throw platform::Exception(
        platform::StrFormat("Memory stream position out of range (%lld)", static_cast<long long>(target)));
  position_ = static_cast<int32_t>(target);
  return position_;
}

// ---------------------------------------------------------------------------
// ThvOutString

char* ThvOutString::AnsiBuffer(int32_t len) {
  // The extra character keeps room for the terminating zero and makes the buffer non-empty even
  // for length 0, which is how the readers below tell that it was requested. A negative length
  // counts as 0.
  AnsiText.assign(static_cast<size_t>(std::max(len, 0)) + 1, '\0');
  return AnsiText.data();
}

char16_t* ThvOutString::WideBuffer(int32_t len) {
  WideText.assign(static_cast<size_t>(std::max(len, 0)) + 1, u'\0');
  return WideText.data();
}

std::string ThvOutString::AsAnsiString() {
  if (!AnsiText.empty()) {
    // Cuts the buffer itself at the first zero, so AnsiBuffer must be called again before another
    // function writes into it.
    AnsiText.resize(std::strlen(AnsiText.c_str()));
    return AnsiText;
  }
  // AsWideString is called only while WideText is non-empty, so it returns from its own first
  // branch and the two methods cannot call each other endlessly.
  if (!WideText.empty()) return NvxWideToAnsi(AsWideString());
  return {};
}

std::u16string ThvOutString::AsWideString() {
  if (!WideText.empty()) {
    WideText.resize(hvWStrLen(WideText.c_str()));
    return WideText;
  }
  if (!AnsiText.empty()) return NvxAnsiToWide(AsAnsiString());
  return {};
}

// ---------------------------------------------------------------------------
// Checks

void hvPrecondition(bool condition, std::string_view message) {
  if (!condition) throw EhvPreconditionFailed(std::string(message));
}

// ---------------------------------------------------------------------------
// Paths

namespace {

using platform::HasDriveLetter;
using platform::IsPathSeparator;

std::string WithSlashes(std::string_view path) {
  std::string result(path);
  std::replace(result.begin(), result.end(), '\\', '/');
  return result;
}

std::string_view WithoutTrailingSeparator(std::string_view path) noexcept {
  // Removes one separator at most. A lone "/" becomes empty, which the callers must tell apart
  // from a missing directory.
  if (!path.empty() && IsPathSeparator(path.back())) path.remove_suffix(1);
  return path;
}

// The directory part of a path without a trailing separator: "/a/b" -> "/a",
// "/a" -> "", "C:/a" -> "C:", "a" -> "", "C:" -> "C:".
std::string_view ParentOf(std::string_view path) noexcept {
  const std::string_view folder = platform::ExtractFilePath(path);
  // A bare drive is its own parent, so climbing from "C:" stays there.
  if (folder.empty()) return HasDriveLetter(path) ? path.substr(0, 2) : std::string_view{};
  return folder.substr(0, folder.size() - 1);
}

} // namespace

std::string hvExtractBaseName(std::string_view fileName) {
  std::string_view name = platform::ExtractFileName(fileName);
  // Equal lengths mean no directory was cut off, so a drive may still be attached: "C:x.txt" gives
  // "x".
  if (name.size() == fileName.size() && HasDriveLetter(name)) name.remove_prefix(2);
  // Only the last extension goes: "a.b.c" gives "a.b". Without a dot, rfind returns npos and the
  // whole name is kept.
  return std::string(name.substr(0, name.rfind('.')));
}

bool hvIsAbsolutePath(std::string_view path) {
  return (!path.empty() && IsPathSeparator(path[0])) || HasDriveLetter(path);
}

std::string hvExpandRelativePath(std::string_view baseDir, std::string_view fileName) {
  if (!fileName.empty() && hvIsAbsolutePath(fileName)) return WithSlashes(fileName);

  std::string_view base = WithoutTrailingSeparator(baseDir);
  std::string_view name = fileName;
  if (name.size() >= 2 && name[0] == '.' && IsPathSeparator(name[1])) name.remove_prefix(2);
  // Only leading steps are resolved; a "../" further inside the name stays. For "/data/maps/" and
  // "../x.txt" the base shrinks to "/data" and the result is "/data/x.txt".
  while (name.size() >= 3 && name[0] == '.' && name[1] == '.' && IsPathSeparator(name[2])) {
    base = ParentOf(base); // stays at the root once there
    name.remove_prefix(3);
  }
  // A relative base (or none) that has been climbed past gives a relative result.
  const bool absoluteBase = !baseDir.empty() && IsPathSeparator(baseDir[0]);
  // An empty base is ambiguous by now, so the original baseDir decides: "../../x" gives "x" from
  // "a", but "/x" from "/a".
  if (base.empty() && !absoluteBase) return WithSlashes(name);
  return WithSlashes(base) + '/' + WithSlashes(name);
}

bool hvDirectoryExists(std::string_view path) { return platform::DirectoryExists(NvxAnsiToUtf8(path)); }

bool hvForceDirectories(std::string_view dir) {
  dir = WithoutTrailingSeparator(dir);
  // A root needs no creating: "", "C:" (a drive), or a path that is its own parent.
  if (dir.empty() || (dir.size() == 2 && HasDriveLetter(dir)) || hvDirectoryExists(dir)) return true;
  const std::string_view parent = ParentOf(dir);
  if (parent == dir) return true;
  // Recursion creates the outermost missing directory first, since each needs its parent. An empty
  // parent means the directory lies directly under the root or the current directory, with nothing
  // above it to create.
  if (!parent.empty() && !hvForceDirectories(parent)) return false;
  if (platform::CreateDirectory(NvxAnsiToUtf8(dir))) return true;
  return hvDirectoryExists(dir); // made meanwhile by someone else
}

// ---------------------------------------------------------------------------
// File handles

void hvRaiseFileSizeUnknown(uint32_t code) {
  throw platform::Exception(platform::StrFormat("Windows cannot determine file size (%d).", static_cast<int>(code)));
}

int64_t hvGetFileSize64(int handle) {
  const int64_t size = platform::DescriptorSize(handle);
  if (size < 0) hvRaiseFileSizeUnknown(platform::GetLastError());
  return size;
}

namespace {

// The last error for a range-lock result of platform/FileLocks.h; true for success.
bool RangeLockDone(int error) {
  if (error == 0) return true;
  // Both failures return false; the last error alone separates a range held by another handle from
  // any other cause.
  if (error == EAGAIN)
    platform::SetLastError(platform::ERROR_LOCK_VIOLATION);
  else
    platform::SetLastErrorFromErrno(error);
  return false;
}

// The length of the range From..To-1; 0, which the lock routines refuse, for a
// negative From or an empty or reversed range.
int64_t RangeLength(int64_t from, int64_t to) { return from < 0 || to <= from ? 0 : to - from; }

} // namespace

bool hvLockFileRange(int handle, int64_t from, int64_t to) {
  // To is exclusive: 100 to 200 locks 100 bytes, 100 to 199. A range of 200 to 200 has length 0
  // and so comes back as a failure.
  return RangeLockDone(platform::SetRangeLock(handle, platform::LockKind::Exclusive, from, RangeLength(from, to)));
}

bool hvUnlockFileRange(int handle, int64_t from, int64_t to) {
  return RangeLockDone(platform::ReleaseRangeLock(handle, from, RangeLength(from, to)));
}

bool hvSetFileEnd(int handle, int64_t position) { return platform::SetDescriptorEnd(handle, position); }
