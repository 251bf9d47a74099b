#pragma once
// A scripted server for transport tests: listens on a Unix-domain socket,
// accepts one connection and runs a script on its descriptor in a thread of
// its own, writing exactly the bytes a test needs (cut frames, bytes one at a
// time, no answer at all). The script must end by itself, e.g. when the
// client closes; the destructor joins it.

#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/UniqueFd.h"

namespace remotetest {

class ScriptedPeer {
public:
  using Script = std::function<void(int Fd)>;

  ScriptedPeer(const std::string& SocketPath, Script Run);
  ~ScriptedPeer();
  ScriptedPeer(const ScriptedPeer&) = delete;
  ScriptedPeer& operator=(const ScriptedPeer&) = delete;

  // Helpers for scripts.
  // One framed request's message; empty when the client closed.
  static std::vector<uint8_t> ReadRequest(int Fd);
  static void WriteAll(int Fd, const std::vector<uint8_t>& Bytes);
  // The frame header and Message.
  static std::vector<uint8_t> Framed(const std::vector<uint8_t>& Message);
  // Waits until the client closes its end.
  static void AwaitClose(int Fd);

private:
  platform::UniqueFd listener_;
  std::thread thread_;
};

} // namespace remotetest
