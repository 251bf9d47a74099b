/*
 * Reads a whole regular file into a string, checking kind and size before any memory is taken for
 * the content.
 */
#include "platform/BoundedRead.h"

#include <sys/stat.h>

#include "platform/File.h"
#include "platform/PathResolve.h"

namespace platform {

BoundedRead ReadRegularFile(std::string_view Path, int64_t MaxBytes, std::string& Bytes) {
  Bytes.clear();
  // A device is never opened (opening some acts on them); the descriptor is checked again below.
  const ResolvedPath resolved = ResolvePath(Path);
  struct stat st;
  if (resolved.Error == 0 && resolved.Exists && ::stat(resolved.Path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
    return BoundedRead::NotRegular;
  File file = File::Open(Path, fmOpenRead | fmShareDenyWrite);
  if (!file.IsOpen()) return BoundedRead::CannotOpen;
  if (!file.IsRegularFile()) return BoundedRead::NotRegular;
  const int64_t size = file.Size();
  if (size < 0) return BoundedRead::ReadFailed;
  // A file of exactly MaxBytes still passes.
  if (size > MaxBytes) return BoundedRead::TooLarge;
  std::string bytes(static_cast<size_t>(size), '\0');
  // Any count but the full size is a failure; reading into a local buffer keeps Bytes empty in
  // that case.
  if (file.Read(bytes.data(), size, 0) != size) return BoundedRead::ReadFailed;
  Bytes = std::move(bytes);
  return BoundedRead::Ok;
}

} // namespace platform
