// Where a table's files lie: table names resolved inside the open database
// (never outside it), the names sys_UserTables keeps, and the rules a new
// table's name must follow.

#include <algorithm>

#include "access/session/NvxLocSess.h"
#include "access/session/NvxLocSessNames.h"
#include "foundation/NvxErrors.h"
#include "foundation/NvxPlatformPath.h"
#include "foundation/NvxShortString.h"
#include "foundation/NvxString.h"
#include "foundation/hvUtils.h"
#include "platform/PathResolve.h"

namespace nvx::session {

namespace {

// Added only to a name that has no extension of its own, so "orders" becomes "orders.dat" while
// "orders.tmp" stays as it is.
constexpr std::string_view kDataFileExtension = ".dat";
// Both slashes are in the list, so a name that passes cannot carry a folder part.
constexpr std::string_view kFileNameForbidden = "<>:\"|?*/\\";
constexpr size_t kMaxIdentifierLength = 40;

bool IsGermanLetter(unsigned char c) {
  // Ä Ö Ü ä ö ü ß in code page 1252.
  return c == 0xC4 || c == 0xD6 || c == 0xDC || c == 0xE4 || c == 0xF6 || c == 0xFC || c == 0xDF;
}

// The cast matters: where char is signed, an umlaut byte such as 0xC4 would be negative and count
// as a control character.
bool HasControlCharacter(std::string_view Name) {
  return std::any_of(Name.begin(), Name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

bool IsIdentifierStart(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || IsGermanLetter(c); }

} // namespace

// Works on single bytes of code page 1252, so an umlaut counts as one of the 40 characters. "Ä1-b"
// passes; "1a" fails on its first character.
bool IsTableIdentifier(std::string_view Name) {
  if (Name.empty() || Name.size() > kMaxIdentifierLength) return false;
  if (!IsIdentifierStart(static_cast<unsigned char>(Name.front()))) return false;
  for (const char c : Name.substr(1)) {
    const auto u = static_cast<unsigned char>(c);
    if (!IsIdentifierStart(u) && !(u >= '0' && u <= '9') && u != '-' && u != '_') return false;
  }
  return true;
}

bool IsFileNameSafe(std::string_view Name) {
  if (Name.empty() || Name.size() > kShortStringMax) return false;
  if (Name.find_first_not_of('.') == std::string_view::npos) return false;
  if (Name.back() == '.' || Name.back() == ' ') return false;
  for (const char c : Name)
    if (static_cast<unsigned char>(c) < 0x20 || kFileNameForbidden.find(c) != std::string_view::npos) return false;
  return true;
}

// Compares text only. With Folder "/db", "/db/a.dat" passes, "/dbx/a.dat" fails because the
// character after the prefix is not "/", and "/db/" fails because nothing follows the separator.
// An empty Folder contains nothing, so an unknown root admits no path.
bool InsideFolder(std::string_view Path, std::string_view Folder) {
  if (Folder.empty()) return false;
  // This root already ends in the separator; the general test below would look for a second one at
  // position 1.
  if (Folder == "/") return Path.size() > 1 && Path.front() == '/';
  return Path.size() > Folder.size() + 1 && Path.substr(0, Folder.size()) == Folder && Path[Folder.size()] == '/';
}

// InsideFolder, and so on the file system too: the check follows links on
// the names the system opens (NvxPlatformPath), not on the engine's text.
bool LeadsInside(std::string_view Path, std::string_view Folder) {
  // The text test comes first, so a path that fails it never reaches the file system check.
  return InsideFolder(Path, Folder) && platform::StaysInsideFolder(NvxPlatformPath(Path), NvxPlatformPath(Folder));
}

} // namespace nvx::session

using namespace nvx::session;

void TNvxLocalSession::SetLocation(std::string_view Text) { Location = NvxEnginePath(Text); }

// The folder of the open database wins over Location, and an empty Location stands for the current
// directory. A failure to expand it gives an empty root, which InsideFolder then refuses for every
// path.
std::string TNvxLocalSession::DatabaseRoot() const {
  if (!databaseFolder_.empty()) return platform::NormalizePath(databaseFolder_);
  try {
    return platform::NormalizePath(NvxExpandFileNameShort(Location.empty() ? std::string_view(".") : Location));
  } catch (const std::exception&) {
    return {};
  }
}

// Tries the private folder first, then the container or the database folder. FileName is written
// only on success, so a caller's old value survives a refusal.
bool TNvxLocalSession::ResolveTableFileName(std::string_view Name, std::string& FileName) const {
  std::string name(Name);
  // Done before the checks, so they see the name that will really be opened.
  if (NvxExtractExtShort(name).empty()) name += kDataFileExtension;
  if (platform::IsForeignPath(name) || HasControlCharacter(name)) return false;
  const std::string privateRoot =
      services_ != nullptr ? platform::NormalizePath(services_->PrivateDir()) : std::string();
  // Comes before the single-file branch, so tables in the private folder stay reachable by
  // absolute path with either kind of database.
  if (hvIsAbsolutePath(name)) {
    const std::string path = platform::NormalizePath(name);
    if (LeadsInside(path, privateRoot)) {
      FileName = path;
      return true;
    }
  }
  if (IsSingleFileDatabase()) {
    // The container's root holds every table; its folders are not the database's.
    std::string inside = platform::NormalizePath(name);
    while (!inside.empty() && inside.front() == '/') inside.erase(0, 1);
    // Leading separators are gone by now, so "orders" and "\orders" both end as "\orders.dat"; a
    // name that still has a folder part is refused.
    if (!platform::IsPlainFileName(inside)) return false;
    FileName = "\\" + inside;
    return true;
  }
  const std::string root = DatabaseRoot();
  const std::string path =
      platform::NormalizePath(hvIsAbsolutePath(name) ? std::string_view(name) : platform::JoinPath(root, name));
  // The path tested is the same normalized text that is handed back.
  if (!LeadsInside(path, root)) return false;
  FileName = path;
  return true;
}

// Judges a file name as given: unlike ResolveTableFileName it adds no extension and does not join
// a relative name to the database folder.
bool TNvxLocalSession::PassesPathRule(std::string_view FileName) const {
  if (IsSingleFileDatabase() && !hvIsAbsolutePath(platform::NormalizePath(FileName))) return true;
  const std::string path = platform::NormalizePath(FileName);
  // The search starts at 1 to skip the leading separator: "/orders.dat" has no other and passes,
  // "/sub/orders.dat" goes on to the folder checks.
  if (IsSingleFileDatabase() && path.find('/', 1) == std::string::npos) return true; // "\\name" of the container
  const std::string privateRoot =
      services_ != nullptr ? platform::NormalizePath(services_->PrivateDir()) : std::string();
  if (LeadsInside(path, privateRoot)) return true;
  return LeadsInside(path, DatabaseRoot());
}

TNvxResult TNvxLocalSession::TableFileName(std::string_view Name, std::string& FileName) const {
  if (ResolveTableFileName(Name, FileName)) return TNvxResult::Success();
  return services_->Fail(NvxErr::IllegalFileName, Name);
}

// In a single-file database only the leading separators are dropped. Otherwise a path outside the
// database folder comes back exactly as passed, not normalized.
std::string TNvxLocalSession::StoredTableFileName(std::string_view FileName) const {
  const std::string path = platform::NormalizePath(FileName);
  if (IsSingleFileDatabase()) {
    size_t start = 0;
    while (start < path.size() && path[start] == '/') ++start;
    return path.substr(start);
  }
  const std::string root = DatabaseRoot();
  if (InsideFolder(path, root)) return path.substr(root.size() + 1);
  return std::string(FileName);
}

// Resolving serves only as a test here: an accepted name is listed as passed, a refused one
// without its folders.
std::string TNvxLocalSession::ListedTableName(std::string_view FileName) const {
  std::string resolved;
  if (ResolveTableFileName(FileName, resolved)) return std::string(FileName);
  return std::string(platform::ExtractFileName(FileName));
}

TNvxResult TNvxLocalSession::CheckNewTableName(std::string_view Name, int16_t Level) {
  const std::string base = NvxExtractBaseNameShort(Name);
  // From level 4 on, or with a leading "~", the identifier rule is waived: "my table" fails at
  // level 3 and passes at level 4. The file name rule below holds at every level and covers the
  // extension too.
  const bool identifier = Level >= 4 || IsTableIdentifier(base) || base.starts_with('~');
  if (base.empty() || !IsFileNameSafe(platform::ExtractFileName(Name)) || !identifier)
    return services_->Fail(NvxErr::InvalidIdentifier, base);
  return TNvxResult::Success();
}
