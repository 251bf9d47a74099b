/*
 * Collects all the matching entries when a search starts, then hands them out one by one.
 * FindFirst splits the pattern, resolves the folder and either looks up a single name or reads the
 * folder; the list goes into rec.State, whose cursor Deliver moves on for FindFirst and FindNext
 * alike. Both return through Report, so the returned code and the last error agree.
 */
#include "platform/DirSearch.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "platform/FileAttributes.h"
#include "platform/FileDate.h"
#include "platform/FileNameMatch.h"
#include "platform/LastError.h"
#include "platform/PathResolve.h"
#include "platform/UniqueDir.h"

namespace platform {

struct DirSearchEntry {
  std::string name;
  int64_t size;
  uint32_t attr;
  uint32_t time;
};

struct DirSearchState {
  std::vector<DirSearchEntry> entries;
  size_t next = 0;
};

namespace {

constexpr uint32_t kSpecialAttributes = faHidden | faSysFile | faVolumeID | faDirectory;

uint32_t Report(uint32_t code) {
  SetLastError(code);
  return code;
}

DirSearchEntry Describe(std::string name, const struct stat& st) {
  const uint32_t attr = AttributesFromMode(st.st_mode);
  const int64_t size = (attr & faDirectory) ? 0 : st.st_size;
  return {std::move(name), size, attr, FileDateFromUnixTime(st.st_mtim.tv_sec)};
}

// A record without a state, never started or already closed, answers like an exhausted one. At the
// end the other fields of rec keep the values of the last entry. Moving the name out is fine
// because the cursor never goes back.
uint32_t Deliver(SearchRec& rec) {
  DirSearchState* state = rec.State.get();
  if (state == nullptr || state->next >= state->entries.size()) return Report(ERROR_NO_MORE_FILES);
  DirSearchEntry& entry = state->entries[state->next++];
  rec.Name = std::move(entry.name);
  rec.Size = entry.size;
  rec.Attr = entry.attr;
  rec.Time = entry.time;
  return Report(ERROR_SUCCESS);
}

// Reads the folder's entries that match the pattern and pass the attribute
// filter; `matched` tells whether any name matched at all.
uint32_t ReadMatches(const std::string& folder, std::string_view pattern, uint32_t exclude,
                     std::vector<DirSearchEntry>& out, bool& matched) {
  UniqueDir dir(opendir(folder.c_str()));
  if (!dir) return errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : ErrorFromErrno(errno);
  const int dirFd = dirfd(dir.get());
  while (const dirent* entry = readdir(dir.get())) {
    if (!MatchFilePattern(pattern, entry->d_name)) continue;
    // Set before the attribute filter, so that names which match but are left out end in
    // ERROR_NO_MORE_FILES rather than ERROR_FILE_NOT_FOUND.
    matched = true;
    struct stat st;
    // Flags of 0 follow a symbolic link, so size and attributes are those of its target.
    if (fstatat(dirFd, entry->d_name, &st, 0) != 0) continue; // vanished, or a dangling link
    DirSearchEntry found = Describe(entry->d_name, st);
    if (found.attr & exclude) continue;
    out.push_back(std::move(found));
  }
  // readdir promises no order, so the sort alone makes the sequence predictable.
  std::sort(out.begin(), out.end(),
            [](const DirSearchEntry& a, const DirSearchEntry& b) { return FileNameLess(a.name, b.name); });
  return ERROR_SUCCESS;
}

} // namespace

// Defaulted here, where DirSearchState is complete, because unique_ptr needs the full type to
// delete it.
SearchRec::SearchRec() = default;
SearchRec::~SearchRec() = default;
SearchRec::SearchRec(SearchRec&&) noexcept = default;
SearchRec& SearchRec::operator=(SearchRec&&) noexcept = default;

uint32_t FindFirst(std::string_view pattern, uint32_t attr, SearchRec& rec) {
  // Drops any earlier search first, so a failed start leaves no old entries for FindNext to
  // deliver.
  FindClose(rec);
  // With attr 0 all four special bits are excluded; with faDirectory that bit drops out of the
  // mask and folders pass. Other bits in attr have no effect.
  rec.ExcludeAttr = ~attr & kSpecialAttributes;

  const size_t split = pattern.find_last_of("/\\");
  const std::string_view namePattern = split == std::string_view::npos ? pattern : pattern.substr(split + 1);
  std::string_view folderPart = split == std::string_view::npos ? std::string_view(".") : pattern.substr(0, split);
  if (folderPart.empty()) folderPart = "/"; // "\name": the root's entries

  const ResolvedPath folder = ResolvePath(folderPart);
  if (folder.Error != 0 || !folder.Exists) return Report(ERROR_PATH_NOT_FOUND);
  // A pattern that ends in a separator, such as "data\", names no entry. The test follows the
  // folder check, so a missing folder still gives ERROR_PATH_NOT_FOUND.
  if (namePattern.empty()) return Report(ERROR_FILE_NOT_FOUND);

  auto state = std::make_unique<DirSearchState>();
  bool matched = false;
  if (!HasWildcards(namePattern)) {
    // One name: look it up directly rather than reading the whole folder.
    const ResolvedPath entry = ResolvePath(JoinPath(folder.Path, namePattern));
    struct stat st;
    if (entry.Error == ERROR_PATH_NOT_FOUND) return Report(ERROR_PATH_NOT_FOUND);
    if (entry.Error != 0 || !entry.Exists || stat(entry.Path.c_str(), &st) != 0) return Report(ERROR_FILE_NOT_FOUND);
    matched = true;
    DirSearchEntry found = Describe(std::string(ExtractFileName(entry.Path)), st);
    if (!(found.attr & rec.ExcludeAttr)) state->entries.push_back(std::move(found));
  } else if (const uint32_t error = ReadMatches(folder.Path, namePattern, rec.ExcludeAttr, state->entries, matched)) {
    return Report(error);
  }
  if (!matched) return Report(ERROR_FILE_NOT_FOUND);
  rec.State = std::move(state);
  return Deliver(rec);
}

uint32_t FindNext(SearchRec& rec) { return Deliver(rec); }

void FindClose(SearchRec& rec) { rec.State.reset(); }

} // namespace platform
