/*
 * Connects to a server by TCP or local socket, as the endpoint derived from the two names decides,
 * and then passes framed messages over that socket. Connect must come first; the one time-out
 * governs connecting and writing as well as reading.
 */
#include "api/remote/NvxClientNamedPipe.h"

#include "api/remote/NvxRemoteEndpoint.h"

TNvxClientNamedPipe::TNvxClientNamedPipe(std::string Server, std::string PipeName)
    : server_(std::move(Server)), pipeName_(std::move(PipeName)) {}

void TNvxClientNamedPipe::Connect() {
  const TNvxRemoteEndpoint endpoint = NvxRemoteEndpointOf(server_, pipeName_);
  socket_ = endpoint.IsTcp() ? TNvxMessageSocket::ConnectTcp(endpoint.Host, endpoint.Port, readTimeoutMs_)
                             : TNvxMessageSocket::ConnectLocal(endpoint.SocketPath, readTimeoutMs_);
}

void TNvxClientNamedPipe::Write(const uint8_t* Buffer, int32_t Length) {
  socket_.WriteMessage(Buffer, Length, readTimeoutMs_);
}

void TNvxClientNamedPipe::Read(ThvMemoryStream& Stream) { socket_.ReadMessage(Stream, readTimeoutMs_); }

// The same stream carries the request out and receives the answer.
void TNvxClientNamedPipe::Exchange(ThvMemoryStream& Message) {
  Write(Message.Memory(), static_cast<int32_t>(Message.GetSize()));
  Read(Message);
}
