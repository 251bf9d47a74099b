/*
 * Moves length-framed messages over a non-blocking stream socket, Unix-domain or TCP. The connect
 * functions make a ready socket; after that WriteMessage sends one frame and ReadMessage takes one
 * back, each turning its time-out into a single deadline that its waits share. Both try the system
 * call first and poll only when it would block. A transfer that fails goes through Fail, which
 * closes the socket before it throws, so a half-moved frame can't be followed by another.
 */
#include "api/remote/NvxMessageSocket.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <sys/un.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>

#include "api/remote/NvxRemoteFailures.h"

namespace {

constexpr int64_t kNoDeadline = -1;
constexpr const char* kTimeoutText = "Timeout while waiting for response";

// The steady clock doesn't jump when the system time is set, so a deadline built on it keeps its
// length.
int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Any negative time-out means no limit; 0 gives a deadline that has already come, so a wait only
// looks once.
int64_t DeadlineAfter(int32_t TimeoutMs) { return TimeoutMs < 0 ? kNoDeadline : NowMs() + TimeoutMs; }

// The poll time-out left before Deadline; 0 once it has passed.
int PollTimeout(int64_t Deadline) {
  if (Deadline == kNoDeadline) return -1;
  const int64_t left = Deadline - NowMs();
  // A passed deadline must become 0, as a negative number would make poll wait for ever; the upper
  // cap keeps the cast within int.
  return left <= 0 ? 0 : static_cast<int>(std::min<int64_t>(left, INT32_MAX));
}

void SetNonBlocking(int Fd) {
  const int flags = ::fcntl(Fd, F_GETFL);
  if (flags < 0 || ::fcntl(Fd, F_SETFL, flags | O_NONBLOCK) < 0)
    throw ENvxRemoteUnavailable(NvxSystemErrorText(errno));
}

// Waits for a non-blocking connect to end and answers its error number.
int FinishConnect(int Fd, int64_t Deadline) {
  // A socket becomes writable when its connect ends, in success or failure alike, so SO_ERROR has
  // to tell the two apart.
  pollfd wait{Fd, POLLOUT, 0};
  int ready;
  do ready = ::poll(&wait, 1, PollTimeout(Deadline));
  while (ready < 0 && errno == EINTR);
  if (ready == 0) return ETIMEDOUT;
  if (ready < 0) return errno;
  int error = 0;
  socklen_t size = sizeof error;
  if (::getsockopt(Fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) return errno;
  return error;
}

struct AddrInfoFree {
  void operator()(addrinfo* Info) const noexcept { ::freeaddrinfo(Info); }
};

} // namespace

void NvxSendWithoutDelay(int Fd) noexcept {
  const int on = 1;
  // Refused by a socket that is not TCP, where there is no delay to turn off.
  (void)::setsockopt(Fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

std::string NvxSystemErrorText(int Error) {
  char buffer[256] = {};
  // The GNU strerror_r returns the text, which may lie outside buffer, so its result is used and
  // not buffer.
  return std::string(::strerror_r(Error, buffer, sizeof buffer));
}

TNvxMessageSocket::TNvxMessageSocket(platform::UniqueFd Fd, uint32_t MaxMessage)
    : fd_(std::move(Fd)), maxMessage_(MaxMessage) {
  if (fd_.Valid()) SetNonBlocking(fd_.Get());
}

void TNvxMessageSocket::Fail(bool Malformed, const std::string& Text) {
  Close();
  if (Malformed) throw ENvxRemoteMalformed(Text);
  throw ENvxRemoteUnavailable(Text);
}

// Returns when the socket is ready and also on an error or hang-up, which the caller's next send
// or receive then reports. A retry after a signal works out the time left anew, so signals don't
// stretch the wait.
void TNvxMessageSocket::WaitFor(short Events, int64_t Deadline) {
  pollfd wait{fd_.Get(), Events, 0};
  int ready;
  do ready = ::poll(&wait, 1, PollTimeout(Deadline));
  while (ready < 0 && errno == EINTR);
  if (ready == 0) Fail(false, kTimeoutText);
  if (ready < 0) Fail(false, NvxSystemErrorText(errno));
}

void TNvxMessageSocket::WriteMessage(const uint8_t* Bytes, int32_t Length, int32_t TimeoutMs) {
  if (!Connected()) throw ENvxRemoteUnavailable("Not connected");
  uint8_t header[kNvxFrameHeaderBytes];
  NvxWriteFrameHeader(header, static_cast<uint32_t>(Length));
  const int64_t deadline = DeadlineAfter(TimeoutMs);
  // Header and body leave in one call: written apart, the body of a small
  // message would wait for the peer's delayed acknowledgement of the header.
  iovec parts[] = {{header, sizeof header}, {const_cast<uint8_t*>(Bytes), static_cast<size_t>(Length)}};
  msghdr message{};
  message.msg_iov = parts;
  message.msg_iovlen = 2;
  while (message.msg_iovlen > 0) {
    // MSG_NOSIGNAL turns a write to a closed peer into EPIPE; otherwise SIGPIPE could end the
    // process.
    const ssize_t wrote = ::sendmsg(fd_.Get(), &message, MSG_NOSIGNAL);
    if (wrote < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK) WaitFor(POLLOUT, deadline);
      else if (errno != EINTR) Fail(false, NvxSystemErrorText(errno));
      continue;
    }
    auto left = static_cast<size_t>(wrote);
    // sendmsg may take only part. With a 4-byte header and a 10-byte body, 6 bytes written drop
    // the header part and leave 2, so the body starts 2 bytes further on with 8 to go. An empty
    // part is dropped too, as 0 >= 0.
    while (message.msg_iovlen > 0 && left >= message.msg_iov->iov_len) {
      left -= message.msg_iov->iov_len;
      ++message.msg_iov;
      --message.msg_iovlen;
    }
    if (message.msg_iovlen > 0) {
      message.msg_iov->iov_base = static_cast<uint8_t*>(message.msg_iov->iov_base) + left;
      message.msg_iov->iov_len -= left;
    }
  }
}

TNvxMessageSocket::TFill TNvxMessageSocket::ReadExactly(uint8_t* Bytes, size_t Count, int64_t Deadline) {
  size_t got = 0;
  while (got < Count) {
    const ssize_t read = ::recv(fd_.Get(), Bytes + got, Count - got, 0);
    if (read > 0) {
      got += static_cast<size_t>(read);
    } else if (read == 0) {
      // Only a close before any byte is left to the caller to judge: ReadMessage takes it as an
      // unavailable peer before the header, but as a cut message before the body.
      if (got == 0) return TFill::ClosedAtStart;
      Fail(true, kNvxCannotRead);
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      WaitFor(POLLIN, Deadline);
    } else if (errno != EINTR) {
      Fail(false, NvxSystemErrorText(errno));
    }
  }
  return TFill::Complete;
}

void TNvxMessageSocket::ReadMessage(ThvMemoryStream& Stream, int32_t TimeoutMs) {
  if (!Connected()) throw ENvxRemoteUnavailable("Not connected");
  const int64_t deadline = DeadlineAfter(TimeoutMs);
  uint8_t header[kNvxFrameHeaderBytes];
  if (ReadExactly(header, sizeof header, deadline) == TFill::ClosedAtStart) Fail(false, "Connection closed by the peer");
  uint32_t length = 0;
  try {
    length = NvxReadFrameLength(header, maxMessage_);
  } catch (const ENvxRemoteMalformed& error) {
    // The framing check knows nothing of this socket, so its error is raised again through Fail,
    // which closes the connection.
    Fail(true, error.Message());
  }
  // The length lies within 4..maxMessage_ by now, so the peer can't ask for a larger allocation.
  Stream.SetSize(length);
  if (ReadExactly(Stream.Memory(), length, deadline) == TFill::ClosedAtStart) Fail(true, kNvxCannotRead);
  Stream.SetPosition(0);
}

TNvxMessageSocket TNvxMessageSocket::ConnectLocal(const std::string& Path, int32_t TimeoutMs) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Using >= keeps one byte for the terminating zero that the copy includes.
  if (Path.size() >= sizeof address.sun_path) throw ENvxRemoteUnavailable("Socket path too long: " + Path);
  std::memcpy(address.sun_path, Path.c_str(), Path.size() + 1);
  platform::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd.Valid()) throw ENvxRemoteUnavailable(NvxSystemErrorText(errno));
  SetNonBlocking(fd.Get());
  if (::connect(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    const int error = errno == EINPROGRESS ? FinishConnect(fd.Get(), DeadlineAfter(TimeoutMs)) : errno;
    if (error != 0) throw ENvxRemoteUnavailable(NvxSystemErrorText(error));
  }
  return TNvxMessageSocket(std::move(fd));
}

TNvxMessageSocket TNvxMessageSocket::ConnectTcp(const std::string& Host, uint16_t Port, int32_t TimeoutMs) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const std::string port = std::to_string(Port);
  if (const int error = ::getaddrinfo(Host.c_str(), port.c_str(), &hints, &found); error != 0)
    throw ENvxRemoteUnavailable(::gai_strerror(error));
  const std::unique_ptr<addrinfo, AddrInfoFree> addresses(found);
  // One deadline serves all addresses: time spent on the first is missing for the next.
  const int64_t deadline = DeadlineAfter(TimeoutMs);
  int lastError = ECONNREFUSED;
  for (const addrinfo* address = found; address != nullptr; address = address->ai_next) {
    platform::UniqueFd fd(::socket(address->ai_family, address->ai_socktype | SOCK_CLOEXEC, address->ai_protocol));
    if (!fd.Valid()) {
      lastError = errno;
      continue;
    }
    SetNonBlocking(fd.Get());
    int error = 0;
    if (::connect(fd.Get(), address->ai_addr, address->ai_addrlen) != 0)
      error = errno == EINPROGRESS ? FinishConnect(fd.Get(), deadline) : errno;
    if (error != 0) {
      lastError = error;
      // fd closes its socket on the way to the next address; the last failure is the one reported.
      continue;
    }
    NvxSendWithoutDelay(fd.Get());
    return TNvxMessageSocket(std::move(fd));
  }
  throw ENvxRemoteUnavailable(NvxSystemErrorText(lastError));
}
