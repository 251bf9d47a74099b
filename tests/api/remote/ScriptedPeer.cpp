/*
 * Runs the server end of a socket test: the constructor listens and starts a thread that accepts
 * one client and hands its descriptor to the script. The static helpers read and write
 * length-prefixed messages on that descriptor and keep no state.
 */
#include "tests/api/remote/ScriptedPeer.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

namespace remotetest {

namespace {

// A stream socket may deliver a message in pieces, so this loops until Count bytes are in. An
// early close or an error gives false.
bool ReadExactly(int Fd, uint8_t* Bytes, size_t Count) {
  size_t got = 0;
  while (got < Count) {
    const ssize_t read = ::recv(Fd, Bytes + got, Count - got, 0);
    if (read <= 0) return false;
    got += static_cast<size_t>(read);
  }
  return true;
}

} // namespace

ScriptedPeer::ScriptedPeer(const std::string& SocketPath, Script Run) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, SocketPath.c_str(), sizeof address.sun_path - 1);
  ::unlink(SocketPath.c_str());
  listener_ = platform::UniqueFd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!listener_.Valid() ||
      ::bind(listener_.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_.Get(), 1) != 0)
    throw std::runtime_error("cannot listen on " + SocketPath);
  // Starts only after listen has succeeded, so a client can connect once the constructor returns,
  // even before accept runs.
  thread_ = std::thread([this, Run = std::move(Run)] {
    platform::UniqueFd connection(::accept(listener_.Get(), nullptr, nullptr));
    if (connection.Valid()) Run(connection.Get());
  });
}

ScriptedPeer::~ScriptedPeer() {
  // Wakes an accept that no client will answer.
  ::shutdown(listener_.Get(), SHUT_RDWR);
  // Shutting the listener does not touch an accepted connection, so this waits until the script
  // returns.
  thread_.join();
}

std::vector<uint8_t> ScriptedPeer::ReadRequest(int Fd) {
  uint8_t header[4];
  if (!ReadExactly(Fd, header, 4)) return {};
  // Lowest byte first: 2C 01 00 00 gives 300.
  const uint32_t length = header[0] | header[1] << 8 | header[2] << 16 | static_cast<uint32_t>(header[3]) << 24;
  std::vector<uint8_t> message(length);
  if (length > (1u << 24) || !ReadExactly(Fd, message.data(), length)) return {};
  return message;
}

void ScriptedPeer::WriteAll(int Fd, const std::vector<uint8_t>& Bytes) {
  size_t sent = 0;
  while (sent < Bytes.size()) {
    // MSG_NOSIGNAL turns a write to a closed client into an error instead of a SIGPIPE that would
    // end the test process.
    const ssize_t wrote = ::send(Fd, Bytes.data() + sent, Bytes.size() - sent, MSG_NOSIGNAL);
    if (wrote <= 0) return;
    sent += static_cast<size_t>(wrote);
  }
}

std::vector<uint8_t> ScriptedPeer::Framed(const std::vector<uint8_t>& Message) {
  // Counts the message alone, without the four header bytes.
  const auto length = static_cast<uint32_t>(Message.size());
  std::vector<uint8_t> frame = {static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8),
                                static_cast<uint8_t>(length >> 16), static_cast<uint8_t>(length >> 24)};
  frame.insert(frame.end(), Message.begin(), Message.end());
  return frame;
}

void ScriptedPeer::AwaitClose(int Fd) {
  uint8_t byte;
  // Discards whatever still arrives.
  while (::recv(Fd, &byte, 1, 0) > 0) {
  }
}

} // namespace remotetest
