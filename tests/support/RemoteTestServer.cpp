/*
 * Accepts clients on a Unix socket, and on TCP loopback when asked, and serves each on a thread of
 * its own with its own RemoteServerSession. One accept thread polls the listeners and the read end
 * of a pipe. A connection thread that ends sets Finished and writes a byte to that pipe, which
 * wakes the accept thread to join and free it. The destructor uses the same pipe to stop the
 * accept thread, then shuts the remaining sockets down and joins their threads.
 */
#include "tests/support/RemoteTestServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "api/remote/NvxMessageSocket.h"
#include "platform/Exception.h"
#include "tests/support/RemoteServerSession.h"

namespace nvxtest {

struct RemoteTestServer::TConnection {
  TNvxMessageSocket Socket;
  // A second descriptor of the socket for shutdown from the stopping thread:
  // the socket closes its own on any failure, and a closed number may be reused.
  platform::UniqueFd ShutdownFd;
  std::thread Thread;
  // Set by the connection's thread as it ends and read by the accept thread, hence atomic.
  std::atomic<bool> Finished{false};
};

namespace {

[[noreturn]] void Fail(const std::string& What) {
  throw platform::Exception(What + ": " + NvxSystemErrorText(errno));
}

platform::UniqueFd ListenLocal(const std::string& Path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The closing zero must fit too: with the 108 bytes Linux gives sun_path, 107 characters is the
  // longest path.
  if (Path.size() >= sizeof address.sun_path) throw platform::Exception("Socket path too long: " + Path);
  std::memcpy(address.sun_path, Path.c_str(), Path.size() + 1);
  ::unlink(Path.c_str());
  platform::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd.Valid()) Fail("socket");
  if (::bind(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) Fail("bind " + Path);
  if (::listen(fd.Get(), 16) != 0) Fail("listen");
  return fd;
}

platform::UniqueFd ListenLoopback(uint16_t& Port) {
  platform::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd.Valid()) Fail("socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (::bind(fd.Get(), reinterpret_cast<const sockaddr*>(&address), size) != 0) Fail("bind");
  if (::listen(fd.Get(), 16) != 0) Fail("listen");
  // The port was left 0 in bind, so the system chose a free one; only this call tells which.
  if (::getsockname(fd.Get(), reinterpret_cast<sockaddr*>(&address), &size) != 0) Fail("getsockname");
  Port = ntohs(address.sin_port);
  return fd;
}

} // namespace

RemoteTestServer::RemoteTestServer(std::string Root, std::string SocketPath, bool AlsoLoopback)
    : root_(std::move(Root)), socketPath_(std::move(SocketPath)) {
  localListener_ = ListenLocal(socketPath_);
  if (AlsoLoopback) tcpListener_ = ListenLoopback(tcpPort_);
  int wake[2];
  // Non-blocking, so a writer never hangs on a full pipe. The lost byte does no harm, as those
  // already waiting wake the poll.
  if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) Fail("pipe");
  wakeRead_ = platform::UniqueFd(wake[0]);
  wakeWrite_ = platform::UniqueFd(wake[1]);
  // Started last, because the loop uses the listeners and the pipe at once.
  acceptThread_ = std::thread([this] { AcceptLoop(); });
}

RemoteTestServer::~RemoteTestServer() {
  stopping_ = true;
  const char wake = 1;
  (void)!::write(wakeWrite_.Get(), &wake, 1);
  // Joined before the connections are touched: from here on none is added or reaped.
  acceptThread_.join();
  {
    const std::lock_guard<std::mutex> hold(lock_);
    // Makes a thread blocked in ReadMessage or WriteMessage fail and leave its loop, as those
    // calls have no timeout of their own.
    for (const auto& connection : connections_) ::shutdown(connection->ShutdownFd.Get(), SHUT_RDWR);
  }
  for (const auto& connection : connections_) connection->Thread.join();
  ::unlink(socketPath_.c_str());
}

void RemoteTestServer::AcceptLoop() {
  while (!stopping_) {
    pollfd waits[3] = {{wakeRead_.Get(), POLLIN, 0}, {localListener_.Get(), POLLIN, 0}, {tcpListener_.Get(), POLLIN, 0}};
    // Without TCP the third entry holds no valid descriptor and is left out of the poll.
    const nfds_t count = tcpListener_.Valid() ? 3 : 2;
    // An interrupted poll goes on below with revents still 0, so that pass accepts nothing.
    if (::poll(waits, count, -1) < 0 && errno != EINTR) return;
    if (stopping_) return;
    if ((waits[0].revents & POLLIN) != 0) {
      char drained[64];
      (void)!::read(wakeRead_.Get(), drained, sizeof drained);
    }
    // Comes after the drain: a connection finishing later leaves a new byte in the pipe, so the
    // next poll returns and reaps it.
    ReapFinished();
    for (nfds_t i = 1; i < count; ++i)
      if ((waits[i].revents & POLLIN) != 0) Accept(waits[i].fd, i == 2);
  }
}

void RemoteTestServer::Accept(int Listener, bool Tcp) {
  platform::UniqueFd fd(::accept4(Listener, nullptr, nullptr, SOCK_CLOEXEC));
  if (!fd.Valid()) return;
  if (Tcp) NvxSendWithoutDelay(fd.Get());
  auto connection = std::make_unique<TConnection>();
  // Duplicated before the move below hands fd to the socket.
  connection->ShutdownFd = platform::UniqueFd(::fcntl(fd.Get(), F_DUPFD_CLOEXEC, 0));
  connection->Socket = TNvxMessageSocket(std::move(fd));
  // The reference stays valid while connections_ grows, since the vector moves only the pointers.
  TConnection& made = *connection;
  const std::lock_guard<std::mutex> hold(lock_);
  connections_.push_back(std::move(connection));
  ++accepted_;
  made.Thread = std::thread([this, &made] { Serve(made); });
}

void RemoteTestServer::ReapFinished() {
  {
    // A connection counts as held until its thread has ended: its session and
    // sockets are closed by then. A finished thread joins at once, and Serve
    // never takes the lock, so joining under it cannot wait long.
    const std::lock_guard<std::mutex> hold(lock_);
    std::erase_if(connections_, [](const std::unique_ptr<TConnection>& Connection) {
      if (!Connection->Finished) return false;
      Connection->Thread.join();
      return true;
    });
  }
  reaped_.notify_all();
}

int32_t RemoteTestServer::Held() {
  const std::lock_guard<std::mutex> hold(lock_);
  return static_cast<int32_t>(connections_.size());
}

bool RemoteTestServer::WaitUntilHeldAtMost(int32_t Count, std::chrono::milliseconds Limit) {
  std::unique_lock<std::mutex> hold(lock_);
  // Returns at once if the count is already low enough; otherwise it is checked again after each
  // ReapFinished.
  return reaped_.wait_for(hold, Limit, [&] { return static_cast<int32_t>(connections_.size()) <= Count; });
}

void RemoteTestServer::ServeUntilTheClientGoes(TConnection& Connection) {
  // Local to this function, so the session closes before Serve closes the socket and sets
  // Finished.
  RemoteServerSession session(root_);
  ThvMemoryStream stream;
  try {
    for (;;) {
      Connection.Socket.ReadMessage(stream, TNvxMessageSocket::kNoTimeout);
      session.Answer(stream);
      Connection.Socket.WriteMessage(stream.Memory(), static_cast<int32_t>(stream.GetSize()),
                                     TNvxMessageSocket::kNoTimeout);
    }
  } catch (const platform::Exception&) {
    // The client went, the server stops, or the request was malformed: this
    // connection ends, and its session closes on return.
  }
}

void RemoteTestServer::Serve(TConnection& Connection) {
  ServeUntilTheClientGoes(Connection);
  Connection.Socket.Close();
  // Set before the byte is written, or the woken accept thread could find the connection
  // unfinished and go back to waiting.
  Connection.Finished = true;
  const char wake = 1;
  (void)!::write(wakeWrite_.Get(), &wake, 1);
}

} // namespace nvxtest
