/*
 * Turns path text into names that can be handed to the file system. The lexical helpers split,
 * join and normalize text without looking at any entry. ResolvePath builds on them: it tries the
 * normalized name as written and walks its components only when that name is missing.
 * CanonicalPath and StaysInsideFolder start from its result and let realpath follow the links. No
 * state is kept between calls, so an answer describes the disk only at the moment of asking.
 */
#include "platform/PathResolve.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/FileNameMatch.h"
#include "platform/LastError.h"
#include "platform/UniqueDir.h"

namespace platform {
namespace {

// The parts are views into the given text, valid only while it lives unchanged. Empty parts are
// left out: "/a//b/" gives "a" and "b", and "/" gives nothing.
std::vector<std::string_view> SplitComponents(std::string_view path) {
  std::vector<std::string_view> parts;
  size_t i = 0;
  while (i < path.size()) {
    while (i < path.size() && IsPathSeparator(path[i])) ++i;
    const size_t start = i;
    while (i < path.size() && !IsPathSeparator(path[i])) ++i;
    if (i > start) parts.push_back(path.substr(start, i - start));
  }
  return parts;
}

// The entry of the folder equal to the name without regard to case; the
// smallest in byte order when several are. Sets `error` when the folder cannot
// be read.
bool FindCaseBlind(const std::string& folder, std::string_view name, std::string& found, int& error) {
  UniqueDir dir(opendir(folder.empty() ? "." : folder.c_str()));
  if (!dir) {
    error = errno;
    return false;
  }
  bool any = false;
  while (const dirent* entry = readdir(dir.get())) {
    const std::string_view entryName(entry->d_name);
    if (entryName == "." || entryName == "..") continue;
    if (!SameFileName(entryName, name)) continue;
    // The name is copied, since the next readdir may overwrite the entry.
    if (!any || entryName < found) found = entryName;
    any = true;
  }
  // Zero with a false result tells ResolvePath that the folder could be opened but holds no match.
  error = 0;
  return any;
}

// lstat does not follow a final link, so a dangling link counts as existing. `error` is written
// only on failure.
bool EntryExists(const std::string& path, int& error) {
  struct stat st;
  if (lstat(path.c_str(), &st) == 0) return true;
  error = errno;
  return false;
}

} // namespace

bool HasDriveLetter(std::string_view path) noexcept {
  return path.size() >= 2 && path[1] == ':' &&
         ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

std::string JoinPath(std::string_view folder, std::string_view name) {
  std::string out(folder);
  if (!out.empty() && !IsPathSeparator(out.back())) out += '/';
  out += name;
  return out;
}

std::string_view ExtractFilePath(std::string_view path) noexcept {
  return path.substr(0, path.size() - ExtractFileName(path).size());
}

std::string_view ExtractFileName(std::string_view path) noexcept {
  const size_t last = path.find_last_of("/\\");
  return last == std::string_view::npos ? path : path.substr(last + 1);
}

std::string NormalizePath(std::string_view path) {
  if (path.empty()) return {};
  const bool absolute = IsPathSeparator(path.front());
  std::vector<std::string_view> kept;
  for (std::string_view part : SplitComponents(path)) {
    if (part == ".") continue;
    if (part == "..") {
      // Only a real name can be taken back. A kept ".." stays, so "../../x" keeps both, while
      // "a/../../x" becomes "../x".
      if (!kept.empty() && kept.back() != "..") {
        kept.pop_back();
        continue;
      }
      if (absolute) continue; // ".." at the root stays there
    }
    kept.push_back(part);
  }
  std::string out = absolute ? "/" : "";
  for (size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) out += '/';
    out += kept[i];
  }
  if (out.empty()) out = ".";
  return out;
}

bool IsForeignPath(std::string_view path) {
  // Either separator counts, so "//data/x" is foreign too and ResolvePath refuses it instead of
  // merging the slashes.
  return HasDriveLetter(path) || (path.size() >= 2 && IsPathSeparator(path[0]) && IsPathSeparator(path[1]));
}

std::string ExpandFileName(std::string_view path) {
  if (IsForeignPath(path)) {
    std::string out(path);
    for (char& c : out)
      if (c == '\\') c = '/';
    return out;
  }
  std::string full;
  if (!path.empty() && IsPathSeparator(path.front())) {
    full = path;
  } else {
    std::unique_ptr<char, decltype(&free)> cwd(getcwd(nullptr, 0), &free);
    full = cwd ? cwd.get() : "";
    full += '/';
    full += path;
  }
  std::string out = NormalizePath(full);
  if (!path.empty() && IsPathSeparator(path.back()) && out != "/") out += '/';
  return out;
}

ResolvedPath ResolvePath(std::string_view path) {
  ResolvedPath result;
  if (path.find('\0') != std::string_view::npos) {
    result.Error = ERROR_INVALID_NAME;
    return result;
  }
  if (path.empty() || IsForeignPath(path)) {
    result.Error = ERROR_PATH_NOT_FOUND;
    return result;
  }
  result.Path = NormalizePath(path);

  // The common case: the name exists as written.
  int error = 0;
  if (EntryExists(result.Path, error)) {
    result.Exists = true;
    return result;
  }
  // Only these two errors can mean that a component is merely spelled in another case, so only
  // they lead to the walk.
  if (error != ENOENT && error != ENOTDIR) {
    result.Exists = true; // let the operation report what stands in the way
    return result;
  }

  // Walk the components, finding each missing one without regard to case.
  const std::vector<std::string_view> parts = SplitComponents(result.Path);
  std::string current = result.Path.front() == '/' ? "/" : "";
  // For "Data/New.db" where only an empty folder "data" exists, the first step moves to "data",
  // the second finds no entry, and the result is "data/New.db" with Exists false.
  for (size_t i = 0; i < parts.size(); ++i) {
    const bool last = i + 1 == parts.size();
    std::string candidate = JoinPath(current, parts[i]);
    // After normalization ".." stands only at the front of a relative path, so it is taken without
    // a lookup.
    if (parts[i] == ".." || EntryExists(candidate, error)) {
      current = std::move(candidate);
      continue;
    }
    std::string match;
    if (FindCaseBlind(current, parts[i], match, error)) {
      current = JoinPath(current, match);
      continue;
    }
    if (error == EACCES) {
      result.Path = JoinPath(current, parts[i]);
      for (size_t k = i + 1; k < parts.size(); ++k) result.Path = JoinPath(result.Path, parts[k]);
      result.Exists = true; // let the operation report the denied access
      return result;
    }
    if (error != 0 || !last) { // a folder on the way is missing or is no folder
      result.Error = ERROR_PATH_NOT_FOUND;
      return result;
    }
    result.Path = std::move(candidate);
    result.Exists = false;
    return result;
  }
  result.Path = current;
  result.Exists = true;
  return result;
}

std::string CanonicalPath(std::string_view path) {
  const ResolvedPath resolved = ResolvePath(path);
  // Path can be empty here, for instance after a drive path or an embedded NUL, so the caller may
  // get an empty name.
  if (resolved.Error != 0 || !resolved.Exists) return resolved.Path;
  char* real = ::realpath(resolved.Path.c_str(), nullptr);
  if (real == nullptr) return resolved.Path;
  std::string result(real);
  std::free(real);
  return result;
}

bool IsPlainFileName(std::string_view name) noexcept {
  constexpr size_t kMaxName = 255;
  if (name.empty() || name.size() > kMaxName || name == "." || name == "..") return false;
  // Without the cast, bytes from 0x80 up would be negative where char is signed and fail the
  // control character test, which would refuse UTF-8 names.
  for (const char c : name)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F || IsPathSeparator(c) || c == ':') return false;
  return true;
}

namespace {

// The real place of an existing entry; empty when it has none (a dangling link).
std::string RealPlace(const std::string& path) {
  std::unique_ptr<char, decltype(&free)> real(::realpath(path.c_str(), nullptr), &free);
  return real ? std::string(real.get()) : std::string();
}

bool LexicallyInside(std::string_view path, std::string_view folder) {
  if (folder == "/") return path.size() > 1 && path.front() == '/';
  // The '/' after the prefix keeps "/database/x" from counting as inside "/data"; the length test
  // leaves out "/data" and "/data/" themselves.
  return path.size() > folder.size() + 1 && path.substr(0, folder.size()) == folder && path[folder.size()] == '/';
}

} // namespace

bool StaysInsideFolder(std::string_view path, std::string_view folder) {
  if (path.empty() || !IsPathSeparator(path.front()) || folder.empty()) return false;
  const std::string root = RealPlace(NormalizePath(folder));
  if (root.empty()) return false;
  const ResolvedPath resolved = ResolvePath(path);
  std::string existing = resolved.Error == 0 ? resolved.Path : NormalizePath(path);
  std::string rest;
  struct stat st;
  // Moves missing components from the end of `existing` to the front of `rest`. When only "/data"
  // exists, "/data/new/x.db" ends as "/data" and "new/x.db". lstat stops at a dangling link
  // instead of stepping over it, and RealPlace then gives nothing for it.
  while (lstat(existing.c_str(), &st) != 0) {
    if (existing == "/") return false;
    const size_t slash = existing.rfind('/');
    rest = existing.substr(slash + 1) + (rest.empty() ? "" : "/" + rest);
    existing = slash == 0 ? std::string("/") : existing.substr(0, slash);
  }
  std::string real = RealPlace(existing);
  if (real.empty()) return false;
  if (!rest.empty()) real = JoinPath(real, rest);
  return LexicallyInside(real, root);
}

} // namespace platform
