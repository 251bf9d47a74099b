#pragma once
// Paths as the system reads them. Stored projects and tables name files with
// '\', so '\' and '/' both separate components; "." and ".." are taken
// lexically, component by component, as Windows takes them. Paths made here use
// '/'. A name that does not exist as written is looked up without regard to case
// (platform/FileNameMatch.h), component by component, so that databases written
// on a case-blind file system open here.
//
// A drive ("C:...") or a share ("\\server\...") cannot be reached from here;
// such paths resolve to ERROR_PATH_NOT_FOUND.

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// The separators of every path read here.
constexpr bool IsPathSeparator(char c) noexcept { return c == '/' || c == '\\'; }

// True when the path begins with a drive letter and a colon ("C:").
bool HasDriveLetter(std::string_view path) noexcept;

// The folder and the name joined by one '/'; a folder that ends in a separator
// gets none, and an empty folder gives the name alone.
std::string JoinPath(std::string_view folder, std::string_view name);

// The path up to and including its last separator; empty when it has none.
std::string_view ExtractFilePath(std::string_view path) noexcept;
// The path after its last separator; the whole path when it has none.
std::string_view ExtractFileName(std::string_view path) noexcept;

// The path with '/' separators, repeated separators merged, "." components
// dropped and each ".." removing the component before it ("a\b\..\c" gives
// "a/c"). ".." at the root stays at the root; a relative path keeps its leading
// "..". A trailing separator is dropped (the root keeps its "/"); a relative path
// that becomes empty is ".". The empty path stays empty.
std::string NormalizePath(std::string_view path);

// True when the path begins with a drive letter and colon, or with two separators.
bool IsForeignPath(std::string_view path);

// The absolute, normalized form of the path against the process's current
// folder, without looking at the file system; a trailing separator is kept.
std::string ExpandFileName(std::string_view path);

struct ResolvedPath {
  std::string Path;   // the path to use, normalized, with '/' separators
  bool Exists = false; // an entry of that name exists (or could not be examined)
  uint32_t Error = 0;  // 0, or ERROR_PATH_NOT_FOUND / ERROR_INVALID_NAME / ERROR_ACCESS_DENIED
};

// Finds the entry that the path names. Each component that does not exist as
// written is replaced by the entry of its folder that equals it without regard
// to case (the smallest in byte order when several do). When only the last
// component is missing, Path ends with it as written and Exists is false, so
// that a caller can create it; when a folder on the way is missing, Error is
// ERROR_PATH_NOT_FOUND. Errors other than a missing name (a folder that may not
// be read, say) leave the path as written with Exists true, so that the
// operation itself reports them.
ResolvedPath ResolvePath(std::string_view path);

// True for a name that stays in the folder it is joined to: 1 to 255 bytes,
// no separator, no drive colon, no control character, not "." or "..".
bool IsPlainFileName(std::string_view name) noexcept;

// True when the absolute path lies strictly inside the folder once every
// symbolic link on its way is followed: the longest part of the path that
// exists is taken to its real place (a dangling link counts as outside) and
// the rest, which cannot hold "..", is added to it. The folder is compared by
// its real place too. The name rule of the database's files (the session's
// path rule) checks every path with it, so that a link inside the database
// that leads out is never used.
bool StaysInsideFolder(std::string_view path, std::string_view folder);

// The one name of an existing file however it is reached: resolved as above,
// then absolute with every symbolic link, "." and ".." taken out. The resolved
// path when the file does not exist.
std::string CanonicalPath(std::string_view path);

} // namespace platform
