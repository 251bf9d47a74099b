/*
 * Keeps one error number per thread and translates errno values into it through a fixed table; a
 * second table gives the message texts. A failing system call's errno goes through
 * SetLastErrorFromErrno, which stores and returns the mapped number. GetLastError reads it back on
 * the same thread, and SystemErrorMessage turns a number into text without touching the stored
 * one.
 */
#include "platform/LastError.h"

#include <cerrno>

#include "platform/Format.h"

namespace platform {
namespace {

// Each thread starts at ERROR_SUCCESS. Nothing here resets the value after a success, so it is
// meaningful only right after a failure.
thread_local uint32_t lastError = ERROR_SUCCESS;

struct ErrnoMapping {
  int errnoValue;
  uint32_t code;
};

// Several errno values share one code, so the mapping cannot be reversed: EACCES, EPERM and EISDIR
// all become ERROR_ACCESS_DENIED (5). EEXIST gives ERROR_FILE_EXISTS (80), not
// ERROR_ALREADY_EXISTS (183), which matters to callers that compare numbers.
constexpr ErrnoMapping kErrnoTable[] = {
    {0, ERROR_SUCCESS},
    {ENOENT, ERROR_FILE_NOT_FOUND},
    {ENOTDIR, ERROR_PATH_NOT_FOUND},
    {EMFILE, ERROR_TOO_MANY_OPEN_FILES},
    {ENFILE, ERROR_TOO_MANY_OPEN_FILES},
    {EACCES, ERROR_ACCESS_DENIED},
    {EPERM, ERROR_ACCESS_DENIED},
    {EISDIR, ERROR_ACCESS_DENIED},
    {EBADF, ERROR_INVALID_HANDLE},
    {ENOMEM, ERROR_NOT_ENOUGH_MEMORY},
    {EXDEV, ERROR_NOT_SAME_DEVICE},
    {EROFS, ERROR_WRITE_PROTECT},
    {ETXTBSY, ERROR_SHARING_VIOLATION},
    {EBUSY, ERROR_SHARING_VIOLATION},
    {EAGAIN, ERROR_LOCK_VIOLATION},
    {ENOLCK, ERROR_LOCK_VIOLATION},
    {EDEADLK, ERROR_LOCK_VIOLATION},
    {ENOSYS, ERROR_INVALID_FUNCTION},
    {EOPNOTSUPP, ERROR_NOT_SUPPORTED},
    {EEXIST, ERROR_FILE_EXISTS},
    {EINVAL, ERROR_INVALID_PARAMETER},
    {EPIPE, ERROR_BROKEN_PIPE},
    {ENOSPC, ERROR_DISK_FULL},
    {EDQUOT, ERROR_DISK_FULL},
    {ENOTEMPTY, ERROR_DIR_NOT_EMPTY},
    {ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE},
    {EFBIG, ERROR_FILE_TOO_LARGE},
    {EIO, ERROR_IO_DEVICE},
    {ETIMEDOUT, ERROR_TIMEOUT},
    {ELOOP, ERROR_CANT_RESOLVE_FILENAME},
};

struct ErrorText {
  uint32_t code;
  const char* text;
};

// Holds a text for every code the header declares, including those no errno maps to, such as
// ERROR_NO_MORE_FILES or ERROR_NOT_LOCKED; these reach the last error only through SetLastError. A
// code added to the header needs a row here, or its message falls back to the bare number.
constexpr ErrorText kTextTable[] = {
    {ERROR_SUCCESS, "The operation completed successfully."},
    {ERROR_INVALID_FUNCTION, "Incorrect function."},
    {ERROR_FILE_NOT_FOUND, "The system cannot find the file specified."},
    {ERROR_PATH_NOT_FOUND, "The system cannot find the path specified."},
    {ERROR_TOO_MANY_OPEN_FILES, "The system cannot open the file."},
    {ERROR_ACCESS_DENIED, "Access is denied."},
    {ERROR_INVALID_HANDLE, "The handle is invalid."},
    {ERROR_NOT_ENOUGH_MEMORY, "Not enough memory resources are available to process this command."},
    {ERROR_NOT_SAME_DEVICE, "The system cannot move the file to a different disk drive."},
    {ERROR_NO_MORE_FILES, "There are no more files."},
    {ERROR_WRITE_PROTECT, "The media is write protected."},
    {ERROR_GEN_FAILURE, "A device attached to the system is not functioning."},
    {ERROR_SHARING_VIOLATION, "The process cannot access the file because it is being used by another process."},
    {ERROR_LOCK_VIOLATION,
     "The process cannot access the file because another process has locked a portion of the file."},
    {ERROR_HANDLE_EOF, "Reached the end of the file."},
    {ERROR_NOT_SUPPORTED, "The request is not supported."},
    {ERROR_FILE_EXISTS, "The file exists."},
    {ERROR_INVALID_PARAMETER, "The parameter is incorrect."},
    {ERROR_BROKEN_PIPE, "The pipe has been ended."},
    {ERROR_DISK_FULL, "There is not enough space on the disk."},
    {ERROR_INVALID_NAME, "The filename, directory name, or volume label syntax is incorrect."},
    {ERROR_NEGATIVE_SEEK, "An attempt was made to move the file pointer before the beginning of the file."},
    {ERROR_DIR_NOT_EMPTY, "The directory is not empty."},
    {ERROR_NOT_LOCKED, "The segment is already unlocked."},
    {ERROR_ALREADY_EXISTS, "Cannot create a file when that file already exists."},
    {ERROR_FILENAME_EXCED_RANGE, "The filename or extension is too long."},
    {ERROR_FILE_TOO_LARGE, "The file size exceeds the limit allowed and cannot be saved."},
    {ERROR_DIRECTORY, "The directory name is invalid."},
    {ERROR_IO_DEVICE, "The request could not be performed because of an I/O device error."},
    {ERROR_TIMEOUT, "This operation returned because the timeout period expired."},
    {ERROR_CANT_RESOLVE_FILENAME, "The name of the file cannot be resolved by the system."},
};

} // namespace

uint32_t GetLastError() noexcept { return lastError; }

void SetLastError(uint32_t code) noexcept { lastError = code; }

// Searches the table from the top and takes the first match. Zero has its own row, so it yields
// ERROR_SUCCESS and not the fallback.
uint32_t ErrorFromErrno(int errnoValue) noexcept {
  for (const ErrnoMapping& m : kErrnoTable)
    if (m.errnoValue == errnoValue) return m.code;
  return ERROR_GEN_FAILURE;
}

// Takes errno as an argument, so the caller must read it before another call overwrites it.
uint32_t SetLastErrorFromErrno(int errnoValue) noexcept {
  lastError = ErrorFromErrno(errnoValue);
  return lastError;
}

std::string SystemErrorMessage(uint32_t code) {
  for (const ErrorText& t : kTextTable)
    if (t.code == code) return t.text;
  // A number without a row still gives a usable message: 9999 becomes "Unknown error 9999."
  return StrFormat("Unknown error %u.", code);
}

} // namespace platform
