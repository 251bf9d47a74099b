#pragma once
// TNvxClientNamedPipe: the client end of the connection to a database server,
// on the local socket or TCP (NvxRemoteEndpoint.h). A remote session owns one
// and uses it from one thread at a time.
//
// Each request is one framed write; each answer one whole framed message read
// within the read time-out. A time-out closes the connection, so a late answer
// is never taken for the next one.

#include <cstdint>
#include <string>

#include "api/remote/NvxMessageSocket.h"
#include "api/remote/NvxRemoteChannel.h"

class TNvxClientNamedPipe final : public INvxRemoteChannel {
public:
  static constexpr int32_t kDefaultReadTimeoutMs = 20000;

  // Stores the names; no connection is made.
  TNvxClientNamedPipe(std::string Server, std::string PipeName);

  // Opens the connection; ENvxRemoteUnavailable with the system's text.
  void Connect();
  void Write(const uint8_t* Buffer, int32_t Length);
  // One whole answer into Stream.
  void Read(ThvMemoryStream& Stream);

  bool Connected() const override { return socket_.Connected(); }
  void Exchange(ThvMemoryStream& Message) override;
  void Close() override { socket_.Close(); }

  int32_t ReadTimeoutMs() const noexcept { return readTimeoutMs_; }
  void SetReadTimeoutMs(int32_t TimeoutMs) noexcept { readTimeoutMs_ = TimeoutMs; }

private:
  std::string server_;
  std::string pipeName_;
  int32_t readTimeoutMs_ = kDefaultReadTimeoutMs;
  TNvxMessageSocket socket_;
};
