#pragma once
// A database server to test remote sessions against (not part of the
// product): one process, several clients. It accepts connections on the local
// socket (and, when asked, on TCP loopback), reads each framed request,
// decodes it, runs it against a local session of its own through the engine
// interface's functions, and answers in the same format
// (doc/formats/remote-messages.md).
//
// Each connection has its own thread and its own local session (the log-in
// makes it; its handle is the connection number, so server table numbers are
// that session's table handles). A connection may use only the tables and
// cursors it opened. A malformed request closes that connection, never the
// server. Databases are folders below the server's root, named by the log-in
// without any path ("db", never "../x" or "a/b").
//
// It is a test fixture and nothing more: there is no log-in by user or
// password, and a client's statements run with the rights of the server's
// process (they may create, delete and read files wherever that process may).
// No server for users is built; one would have to check who connects, confine
// every file a session touches to its data folder, and bound connections.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/UniqueFd.h"

namespace nvxtest {

class RemoteTestServer {
public:
  // Listens on the local socket at SocketPath (replacing a stale one), and on
  // TCP at 127.0.0.1 with AlsoLoopback, for databases below Root. Throws
  // platform::Exception when it cannot listen.
  RemoteTestServer(std::string Root, std::string SocketPath, bool AlsoLoopback = false);
  // Stops accepting, ends every connection (closing its session) and joins.
  ~RemoteTestServer();
  RemoteTestServer(const RemoteTestServer&) = delete;
  RemoteTestServer& operator=(const RemoteTestServer&) = delete;

  // The loopback port; 0 without TCP.
  uint16_t TcpPort() const noexcept { return tcpPort_; }

  const std::string& Root() const noexcept { return root_; }
  // Connections accepted so far.
  int32_t Accepted() const noexcept { return accepted_.load(); }
  // Connections still held: a connection's thread, socket and session are
  // freed as soon as its client goes, so a long run keeps only the live ones.
  int32_t Held();
  // Waits until at most Count connections are held; false when Limit passes first.
  bool WaitUntilHeldAtMost(int32_t Count, std::chrono::milliseconds Limit);

private:
  struct TConnection;

  void AcceptLoop();
  void Accept(int Listener, bool Tcp);
  // Runs a connection, then marks it finished once its session and socket are closed.
  void Serve(TConnection& Connection);
  void ServeUntilTheClientGoes(TConnection& Connection);
  // Joins and frees the connections whose clients went.
  void ReapFinished();

  std::string root_;
  std::string socketPath_;
  platform::UniqueFd localListener_;
  platform::UniqueFd tcpListener_;
  uint16_t tcpPort_ = 0;
  platform::UniqueFd wakeRead_, wakeWrite_;
  std::atomic<bool> stopping_{false};
  std::atomic<int32_t> accepted_{0};
  std::mutex lock_; // guards connections_
  std::condition_variable reaped_;
  std::vector<std::unique_ptr<TConnection>> connections_;
  std::thread acceptThread_;
};

} // namespace nvxtest
