#include "storage/NvxLocksHeaderView.h"

#include <sys/mman.h>
#include <sys/vfs.h>

#include <bit>
#include <utility>

#include "storage/NvxLocks.h"

namespace {

constexpr int32_t kWaitingCountOffset = 18;
static_assert(kWaitingCountOffset % 2 == 0, "read whole by one aligned load");

// File systems whose shared mappings share the pages that every write goes
// through (the page cache of this host): what another process writes with
// pwrite is seen in the mapping at once.
bool MappingFollowsWrites(int Descriptor) {
  struct statfs info {};
  if (fstatfs(Descriptor, &info) != 0) return false;
  switch (static_cast<uint64_t>(info.f_type)) {
  case 0xEF53:     // ext2, ext3, ext4
  case 0x58465342: // xfs
  case 0x9123683E: // btrfs
  case 0x01021994: // tmpfs
  case 0x858458F6: // ramfs
  case 0x794C7630: // overlayfs
  case 0xF2F52010: // f2fs
  case 0x2FC12FC1: // zfs
  case 0xCA451A4E: // bcachefs
    return true;
  default:
    return false;
  }
}

} // namespace

TNvxLockHeaderView::TNvxLockHeaderView(ThvFileSystem& FileSystem, ThvFileHandle Handle) noexcept {
  auto* files = dynamic_cast<ThvOSFileSystem*>(&FileSystem);
  if (files == nullptr) return;
  (void)files->WithDescriptor(Handle, [this](int descriptor) {
    if (!MappingFollowsWrites(descriptor)) return;
    void* mapped = mmap(nullptr, kNvxLockHeaderSize, PROT_READ, MAP_SHARED, descriptor, 0);
    if (mapped != MAP_FAILED) bytes_ = static_cast<const uint8_t*>(mapped);
  });
}

TNvxLockHeaderView::~TNvxLockHeaderView() { Unmap(); }

TNvxLockHeaderView::TNvxLockHeaderView(TNvxLockHeaderView&& Other) noexcept
    : bytes_(std::exchange(Other.bytes_, nullptr)) {}

TNvxLockHeaderView& TNvxLockHeaderView::operator=(TNvxLockHeaderView&& Other) noexcept {
  if (this != &Other) {
    Unmap();
    bytes_ = std::exchange(Other.bytes_, nullptr);
  }
  return *this;
}

void TNvxLockHeaderView::Unmap() noexcept {
  if (bytes_ != nullptr) munmap(const_cast<uint8_t*>(bytes_), kNvxLockHeaderSize);
  bytes_ = nullptr;
}

int16_t TNvxLockHeaderView::WaitingCount() const noexcept {
  // One load of the aligned field, as a hint: a count that a write changes
  // meanwhile is seen as it was or as it becomes.
  const auto* field = reinterpret_cast<const uint16_t*>(bytes_ + kWaitingCountOffset);
  uint16_t value = __atomic_load_n(field, __ATOMIC_ACQUIRE);
  if constexpr (std::endian::native == std::endian::big) value = static_cast<uint16_t>((value << 8) | (value >> 8));
  return static_cast<int16_t>(value);
}
