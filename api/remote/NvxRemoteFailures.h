#pragma once
// The two ways a conversation with a database server fails. The remote
// session turns them into the interface's transport results and closes the
// connection (doc/design/remote.md).

#include "platform/Exception.h"

// The server cannot be reached or the connection is gone: no server, a
// failed write, a time-out, the peer closed before the answer began (-106).
class ENvxRemoteUnavailable : public platform::Exception {
public:
  using platform::Exception::Exception;
};

// A message that is not what the protocol allows: cut inside, longer than the
// maximum, a field reaching past its end (-108).
class ENvxRemoteMalformed : public platform::Exception {
public:
  using platform::Exception::Exception;
};

// The text of a read that finds fewer bytes than its field needs.
inline constexpr const char* kNvxCannotRead = "Cannot read";
