#pragma once
// Where a server name leads (CONVENTIONS, named pipes): this machine's server
// is a Unix-domain socket named after the pipe in the user's private runtime
// folder (mode 0700, so no other user can stand in for the server); a server
// on another machine is TCP, named "host:port".

#include <cstdint>
#include <string>
#include <string_view>

struct TNvxRemoteEndpoint {
  std::string SocketPath; // the local socket; empty for TCP
  std::string Host;       // TCP host; empty for the local socket
  uint16_t Port = 0;

  bool IsTcp() const noexcept { return SocketPath.empty(); }
};

// The pipe name of the database server.
inline constexpr const char* kNvxServerPipeName = "NorvexServer";

// The endpoint of Server: "", "." and this machine's name are the local
// socket; "host:port" is TCP. ENvxRemoteUnavailable for another name without a
// port, a bad port, or no private runtime folder.
TNvxRemoteEndpoint NvxRemoteEndpointOf(std::string_view Server, std::string_view PipeName);

// The local socket's path for PipeName; ENvxRemoteUnavailable without a
// private runtime folder.
std::string NvxLocalPipePath(std::string_view PipeName);
