#pragma once
// The user's folders for settings, private data and temporary files, by the XDG
// base-directory rules. An environment variable counts only when it holds an
// absolute path; the folders are returned without a trailing separator and are
// not created here.

#include <string>

namespace platform {

// The user's home folder: $HOME, else the user database's entry, else "/".
std::string HomeFolder();

// The application-data folder, where settings files live: $XDG_CONFIG_HOME, else
// ~/.config.
std::string AppDataFolder();

// The user's private folder for data that belongs to this user alone:
// $XDG_DATA_HOME, else ~/.local/share.
std::string PrivateFolder();

// The folder for temporary files: $TMPDIR, else /tmp.
std::string TempFolder();

// The folder for the user's sockets and other run-time files: $XDG_RUNTIME_DIR,
// else the temporary folder.
std::string RuntimeFolder();

} // namespace platform
