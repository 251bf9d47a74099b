// Reading the picture files of job output.

#include "runtime/printline/NvxPictureFile.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "foundation/NvxCodePage.h"
#include "platform/PathResolve.h"

namespace fs = std::filesystem;

// Decodes the header of a picture blob and loads picture files from disk. Both header words are
// read low byte first, so the bytes 01 00 give tag 1. The reader resolves a name against its
// folder and settles containment before it opens the file.
uint16_t NvxPictureTag(std::string_view Blob) noexcept {
  if (Blob.size() < 2) return 0;
  return static_cast<uint16_t>(static_cast<uint8_t>(Blob[0]) | (static_cast<uint8_t>(Blob[1]) << 8));
}

std::string NvxLinkedPictureName(std::string_view Blob) {
  if (Blob.size() < 4) return {};
  const size_t length = static_cast<uint8_t>(Blob[2]) | (static_cast<uint8_t>(Blob[3]) << 8);
  // The length may not exceed the bytes behind the four-byte header: a 10-byte blob holds a name
  // of at most 6.
  if (length == 0 || length > Blob.size() - 4) return {};
  return std::string(Blob.substr(4, length));
}

bool NvxReadPictureFile(std::string_view Folder, std::string_view Name, bool InsideOnly, std::string& Bytes) {
  if (Name.empty() || platform::IsForeignPath(Name)) return false;
  const std::string utf8 = NvxUtf16ToUtf8(NvxAnsiToWide(Name));
  const bool relative = !platform::IsPathSeparator(utf8.front());
  if (InsideOnly && !relative) return false;
  const std::string base = platform::CanonicalPath(Folder.empty() ? std::string_view(".") : Folder);
  const std::string path = platform::CanonicalPath(relative ? platform::JoinPath(base, utf8) : utf8);
  if (InsideOnly) {
    // Compared by path components: with base /db, /db2/a.bmp becomes ../db2/a.bmp and is refused,
    // where a plain prefix test would accept it.
    const fs::path inside = fs::path(path).lexically_relative(fs::path(base));
    if (inside.empty() || *inside.begin() == "..") return false;
  }
  std::error_code error;
  if (!fs::is_regular_file(path, error)) return false;
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  // Bytes stays untouched on every earlier failure.
  Bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  return !file.bad();
}
