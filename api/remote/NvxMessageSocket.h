#pragma once
// One connected stream socket that carries whole framed messages
// (NvxRemoteFraming.h), used by the client's pipe and by servers. The socket is
// non-blocking; every wait is a poll with a deadline, so no call hangs past
// its time-out. Any failure closes the socket: a connection that lost its
// place in the byte stream is never read again.

#include <cstdint>
#include <string>

#include "api/remote/NvxRemoteFraming.h"
#include "foundation/hvUtils.h"
#include "platform/UniqueFd.h"

class TNvxMessageSocket {
public:
  // Waits without end.
  static constexpr int32_t kNoTimeout = -1;

  TNvxMessageSocket() = default;
  explicit TNvxMessageSocket(platform::UniqueFd Fd, uint32_t MaxMessage = kNvxDefaultMaxMessage);

  bool Connected() const noexcept { return fd_.Valid(); }
  int Fd() const noexcept { return fd_.Get(); }
  void Close() noexcept { fd_.Reset(); }

  // Sends the frame of Length bytes. ENvxRemoteUnavailable when the
  // connection fails (never a signal) or does not take them in TimeoutMs.
  void WriteMessage(const uint8_t* Bytes, int32_t Length, int32_t TimeoutMs);
  // Reads one whole message into Stream (position 0, size its length).
  // ENvxRemoteUnavailable: a time-out, or the peer closed before the first
  // byte; ENvxRemoteMalformed: the peer closed inside the message, or its
  // length is outside 4..MaxMessage (checked before anything is allocated).
  void ReadMessage(ThvMemoryStream& Stream, int32_t TimeoutMs);

  // Connects to a Unix-domain socket or a TCP host and port within TimeoutMs;
  // ENvxRemoteUnavailable with the system's text when it cannot.
  static TNvxMessageSocket ConnectLocal(const std::string& Path, int32_t TimeoutMs);
  static TNvxMessageSocket ConnectTcp(const std::string& Host, uint16_t Port, int32_t TimeoutMs);

private:
  enum class TFill { Complete, ClosedAtStart };
  // Reads exactly Count bytes; ClosedAtStart when the peer closed before the first.
  TFill ReadExactly(uint8_t* Bytes, size_t Count, int64_t Deadline);
  void WaitFor(short Events, int64_t Deadline);
  [[noreturn]] void Fail(bool Malformed, const std::string& Text);

  platform::UniqueFd fd_;
  uint32_t maxMessage_ = kNvxDefaultMaxMessage;
};

// Turns off the delay of small writes on a TCP socket (each message already
// leaves in one write); a no-op on other sockets.
void NvxSendWithoutDelay(int Fd) noexcept;

// The system's text for an error number.
std::string NvxSystemErrorText(int Error);
