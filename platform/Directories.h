#pragma once
// Folders by name: existence, creation and removal with the Windows error
// numbers. Paths are resolved by platform/PathResolve.h.

#include <string_view>

namespace platform {

struct EntryBeneath;

// True when the path names an existing folder.
bool DirectoryExists(std::string_view path);

// Creates one folder. Fails with ERROR_ALREADY_EXISTS when the name exists (as a
// folder or a file, in any case), ERROR_PATH_NOT_FOUND when its parent is missing.
bool CreateDirectory(std::string_view path);
// The same for an entry of a rooted folder (platform/RootedFolder.h).
bool CreateDirectoryAt(const EntryBeneath& entry);

// Removes an empty folder. Fails with ERROR_DIR_NOT_EMPTY when it holds entries,
// ERROR_DIRECTORY when the name is a file, ERROR_FILE_NOT_FOUND when missing.
bool RemoveDirectory(std::string_view path);
bool RemoveDirectoryAt(const EntryBeneath& entry);

// Makes the folder's entries durable: files created, renamed into or deleted
// from it before the call survive a power loss (fsync of the folder). The empty
// path is the current folder.
bool SyncDirectory(std::string_view path);

// SyncDirectory of the folder that holds the named file or folder.
bool SyncParentDirectory(std::string_view path);

} // namespace platform
