#pragma once
// Directory search: the entries of one folder whose names match a wildcard
// pattern (platform/FileNameMatch.h), without regard to case.
//
//   SearchRec rec;
//   for (uint32_t r = FindFirst("data\\*.dat", 0, rec); r == 0; r = FindNext(rec)) use(rec.Name);
//   FindClose(rec);   // or let rec go out of scope
//
// The pattern is a path whose last component may hold wildcards; its folder is
// resolved like any path (case-blind). Attr names the special entries to
// include besides plain files: with faDirectory folders are listed too ("." and
// ".." among them, as the system lists them). Hidden, system and volume entries
// do not exist here. The entries come in case-blind name order, as read when the
// search starts.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

struct DirSearchState;

struct SearchRec {
  SearchRec();
  ~SearchRec();
  SearchRec(SearchRec&&) noexcept;
  SearchRec& operator=(SearchRec&&) noexcept;

  uint32_t Time = 0;        // modification time as a file date-time (platform/FileDate.h)
  int64_t Size = 0;         // size in bytes (0 for a folder)
  uint32_t Attr = 0;        // attribute bits (platform/FileAttributes.h)
  std::string Name;         // the entry's name without folder
  uint32_t ExcludeAttr = 0; // the special attributes that the search leaves out
  std::unique_ptr<DirSearchState> State;
};

// Starts a search and describes its first entry in rec. Returns 0 when one was
// found; ERROR_PATH_NOT_FOUND when the folder is missing; ERROR_FILE_NOT_FOUND
// when no name matches; ERROR_NO_MORE_FILES when names match but the attribute
// filter leaves out every one of them. The result is also the last error.
uint32_t FindFirst(std::string_view pattern, uint32_t attr, SearchRec& rec);

// Describes the next entry in rec: 0, or ERROR_NO_MORE_FILES at the end.
uint32_t FindNext(SearchRec& rec);

// Ends the search.
void FindClose(SearchRec& rec);

} // namespace platform
