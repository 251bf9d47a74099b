#pragma once
// Operations on files by name, with the Windows rules that shared tables rely
// on: a file that a handle holds open (platform/File.h, in this process or
// another) can neither be deleted nor renamed (ERROR_SHARING_VIOLATION, the file
// stays as it is), and renaming never replaces an existing file
// (ERROR_ALREADY_EXISTS). Paths are resolved by platform/PathResolve.h. Failures
// are reported by result with the Windows error number in GetLastError; nothing
// here waits or retries.

#include <cstdint>
#include <string_view>

namespace platform {

struct EntryBeneath;

// True when the path names an existing entry that is not a folder.
bool FileExists(std::string_view path);

// The attribute bits (platform/FileAttributes.h) of a file or folder, or
// kInvalidFileAttributes with ERROR_FILE_NOT_FOUND / ERROR_PATH_NOT_FOUND.
uint32_t GetFileAttributes(std::string_view path);

// The modification time of a file as a file date-time (platform/FileDate.h), or
// -1 when the path names no file (a folder gives -1 too).
int32_t FileAge(std::string_view path);

// Deletes a file. Fails with ERROR_SHARING_VIOLATION while a handle holds it
// open, ERROR_ACCESS_DENIED for a folder, ERROR_FILE_NOT_FOUND when missing. A
// symbolic link is deleted itself. A file that this user may not read cannot be
// checked for open handles and is deleted without that check.
bool DeleteFile(std::string_view path);
// The same for an entry of a rooted folder (platform/RootedFolder.h).
bool DeleteFileAt(const EntryBeneath& entry);

// Renames or moves a file or folder within one file system. Fails with
// ERROR_ALREADY_EXISTS when the new name exists (also when it differs only in
// case from an existing entry: that is how a case-blind system sees it), with
// ERROR_SHARING_VIOLATION while a handle holds the file open, and with
// ERROR_NOT_SAME_DEVICE across file systems. Changing only the case of a name is
// allowed. The rename is atomic: no other process can see both names or none.
// Files inside a renamed folder are not checked for open handles.
bool RenameFile(std::string_view oldPath, std::string_view newPath);
// The same between entries of rooted folders; NewName is the new name as
// written, whose last component a change of case alone takes.
bool RenameFileAt(const EntryBeneath& from, const EntryBeneath& to, std::string_view newName);

// Copies a file's bytes and permissions to Target, replacing it. The copy is
// written to a temporary file beside the target, synced, renamed over it and
// the folder synced, so that a crash leaves the old target or the whole new
// one. The source may be read by others meanwhile but not written; a target
// that another handle holds open is left alone (ERROR_SHARING_VIOLATION).
bool CopyFile(std::string_view source, std::string_view target);

// Gives a file the read-only attribute (no write permission for anybody) or
// takes it away (write permission for its owner).
bool SetFileReadOnly(std::string_view path, bool readOnly);

} // namespace platform
