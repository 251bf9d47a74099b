/*
 * Turns a server name into either a local socket path or a TCP host and port. A colon decides
 * first, so "localhost:5000" is TCP although it names this machine; without one the name must be
 * this machine's, or the call fails.
 */
#include "api/remote/NvxRemoteEndpoint.h"

#include <unistd.h>

#include <charconv>
#include <climits>

#include "api/remote/NvxRemoteFailures.h"
#include "platform/AsciiCase.h"
#include "platform/PrivateTempFolder.h"

namespace {

bool IsThisMachine(std::string_view Server) {
  if (Server.empty() || Server == "." || Server == "localhost") return true;
  // The buffer is one byte longer than gethostname may fill, so the name still ends in a zero.
  char name[HOST_NAME_MAX + 1] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return false;
  return platform::SameTextIgnoringAsciiCase(Server, name);
}

uint16_t PortOf(std::string_view Text) {
  unsigned value = 0;
  // The whole text has to be a number from 1 to 65535: "80x" stops early, and "" and "-1" don't
  // parse.
  const auto [end, error] = std::from_chars(Text.data(), Text.data() + Text.size(), value);
  if (error != std::errc{} || end != Text.data() + Text.size() || value == 0 || value > 65535)
    throw ENvxRemoteUnavailable("Bad server port: " + std::string(Text));
  return static_cast<uint16_t>(value);
}

} // namespace

std::string NvxLocalPipePath(std::string_view PipeName) {
  const std::string folder = platform::MakePrivateTempFolder();
  if (folder.empty()) throw ENvxRemoteUnavailable("No private runtime folder for the server's socket");
  return folder + "/" + std::string(PipeName);
}

TNvxRemoteEndpoint NvxRemoteEndpointOf(std::string_view Server, std::string_view PipeName) {
  TNvxRemoteEndpoint endpoint;
  // The last colon splits, so "::1:5000" gives host "::1" and port 5000.
  const size_t colon = Server.rfind(':');
  if (colon != std::string_view::npos) {
    endpoint.Host = std::string(Server.substr(0, colon));
    endpoint.Port = PortOf(Server.substr(colon + 1));
    if (endpoint.Host.empty()) throw ENvxRemoteUnavailable("No server host before the port");
    return endpoint;
  }
  if (!IsThisMachine(Server))
    throw ENvxRemoteUnavailable("No port given for server " + std::string(Server) + " (host:port)");
  endpoint.SocketPath = NvxLocalPipePath(PipeName);
  return endpoint;
}
