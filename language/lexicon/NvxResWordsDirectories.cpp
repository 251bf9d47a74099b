// The result codes of the directory functions of the reserved-word table.

#include "language/lexicon/NvxResWords.h"
#include "platform/Directories.h"
#include "platform/LastError.h"

namespace {

// Windows has two error numbers for a missing target; both lead to the same result code.
bool IsNotFound(uint32_t Error) {
  return Error == platform::ERROR_FILE_NOT_FOUND || Error == platform::ERROR_PATH_NOT_FOUND;
}

} // namespace

int32_t ChDirResultOf(uint32_t SystemError) noexcept {
  if (SystemError == platform::ERROR_SUCCESS) return 0;
  if (IsNotFound(SystemError)) return 1;
  return SystemError == platform::ERROR_ACCESS_DENIED ? 2 : 3;
}

// Access denied is 3 here but 2 in ChDirResultOf, so a result can only be read against the
// function that gave it. A missing parent folder has no code of its own and falls under 2.
int32_t MakeDirResultOf(uint32_t SystemError) noexcept {
  if (SystemError == platform::ERROR_SUCCESS) return 0;
  if (SystemError == platform::ERROR_ALREADY_EXISTS || SystemError == platform::ERROR_FILE_EXISTS) return 1;
  return SystemError == platform::ERROR_ACCESS_DENIED ? 3 : 2;
}

int32_t RemDirResultOf(uint32_t SystemError) noexcept {
  if (SystemError == platform::ERROR_SUCCESS) return 0;
  if (SystemError == platform::ERROR_DIR_NOT_EMPTY) return 1;
  if (IsNotFound(SystemError)) return 2;
  return SystemError == platform::ERROR_ACCESS_DENIED ? 3 : 4;
}

// The error number is fetched only after a failed call and directly after it, because it means
// nothing after a success and another system call could replace it.
int32_t MakeDirResult(std::string_view Path) {
  return MakeDirResultOf(platform::CreateDirectory(Path) ? platform::ERROR_SUCCESS : platform::GetLastError());
}

int32_t RemDirResult(std::string_view Path) {
  return RemDirResultOf(platform::RemoveDirectory(Path) ? platform::ERROR_SUCCESS : platform::GetLastError());
}
