#pragma once
// The engine interface's way in to remote sessions: NvxCreateSession and
// NvxDeleteSession call these for a location naming a server and for a
// session of kind 2.

#include <cstdint>
#include <string_view>

// Makes a remote session for <database>@<server>, adds it to the session list
// and logs in: its handle; -53 when the list is full; the log-in's negative
// result (-106: no server) after removing it again.
int16_t NvxCreateRemoteSession(std::string_view Location);

// Tells the server (1003) and removes the session from the list: 0, or -105
// when Session is no remote session. The session goes even when the server
// cannot be told.
int16_t NvxDeleteRemoteSession(int16_t Session);
