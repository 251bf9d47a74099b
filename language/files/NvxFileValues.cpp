/*
 * Reads a whole file of limited size and translates each outcome of the bounded read into an
 * engine error number; a failed read, or an outcome without a case, ends as ErrorReadingFile.
 */
#include "language/files/NvxFileValues.h"

#include "foundation/NvxErrors.h"
#include "platform/BoundedRead.h"

int16_t ReadFileValue(std::string_view Path, std::string& Bytes) {
  switch (platform::ReadRegularFile(Path, kMaxFileValueBytes, Bytes)) {
  case platform::BoundedRead::Ok: return 0;
  case platform::BoundedRead::CannotOpen: return NvxErr::FileNotFoundOrAccessDenied;
  case platform::BoundedRead::NotRegular: return NvxErr::CannotOpenFile;
  case platform::BoundedRead::TooLarge: return NvxErr::MemoBlobFileTooLarge;
  case platform::BoundedRead::ReadFailed: break;
  }
  return NvxErr::ErrorReadingFile;
}
