#pragma once
// Which file a descriptor or a path is: its device and inode, the same for every
// name and handle of one file (links, "./", other spellings). And whether an
// open descriptor is still the file that a path names: a file opened by name may
// be deleted or renamed by another process before the opener has marked it as
// open; the opener then holds a file that the name no longer reaches and must
// let it go.

#include <cstdint>

struct stat;

namespace platform {

struct FileId {
  uint64_t Device = 0;
  uint64_t Inode = 0;
  bool operator==(const FileId&) const = default;
};

// The identity of the file a status describes.
FileId FileIdOf(const struct stat& st);

// The identity of the descriptor's file, or of the file a (resolved, UTF-8)
// path names. False with the last error set when it cannot be told.
bool GetFileId(int fd, FileId& id);
bool GetPathFileId(const char* path, FileId& id);

// 0 when the path names the descriptor's file; ERROR_FILE_NOT_FOUND when the
// name is gone; ERROR_SHARING_VIOLATION when it names another file now.
uint32_t CheckStillAtPath(int fd, const char* path);
// The same for a name in the open folder Folder (a link there is not followed).
uint32_t CheckStillAt(int fd, int folder, const char* name);

} // namespace platform
