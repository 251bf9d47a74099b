// Remote sessions over the local socket, beside the transport's limit: a key
// search and a 1,000-record cursor walk through the test server, and the raw
// round trip of messages of the same sizes over the same kind of socket to a
// peer that answers at once. Goal: within 1.5 times the raw round trip.
//
//   nvx_bench --benchmark_filter=Remote --benchmark_repetitions=3

#include <benchmark/benchmark.h>

#include <sys/socket.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "api/cursor/NvxEngCursor.h"
#include "api/frame/NvxEng.h"
#include "api/record/NvxEngRecord.h"
#include "api/remote/NvxMessageSocket.h"
#include "api/remote/NvxFormatter.h"
#include "api/remote/NvxRemoteEndpoint.h"
#include "api/remote/NvxRemoteFailures.h"
#include "api/remote/NvxRemoteSession.h"
#include "api/session/NvxEngSession.h"
#include "bench/BenchScratchFolder.h"
#include "storage/NvxFieldCodec.h"
#include "tests/api/TableDefinitions.h"
#include "tests/support/RemoteTestServer.h"

namespace remote_bench {

constexpr int32_t kRecords = 1000;

void Require(bool Ok, const char* Step) {
  if (!Ok) throw std::runtime_error(std::string("remote bench: ") + Step);
}

// The engine, a database of kRecords customers below a test server, and a
// remote session on it with the table and a cursor open.
class RemoteFixture {
public:
  RemoteFixture() {
    ::setenv("XDG_RUNTIME_DIR", scratch_.Folder().c_str(), 1);
    Require(NvxEngStart() == 0, "engine start");
    MakeDatabase();
    server_ = std::make_unique<nvxtest::RemoteTestServer>(scratch_.Folder(), NvxLocalPipePath(kNvxServerPipeName));
    handle_ = NvxCreateSession("bench@.");
    Require(handle_ > 0 && NvxOpenDatabase(handle_, "bench@.", u"", u"", 0, 0) == 0, "remote open");
    session_ = NvxRemoteSessionOf(handle_);
    table_ = session_->OpenTable(u"Kunden", u"", 0x0F, 0, 0);
    cursor_ = session_->CursorOpen(table_, "Kunden");
    Require(cursor_ > 0, "remote cursor");
  }
  ~RemoteFixture() {
    (void)session_->CursorClose(cursor_);
    (void)session_->CloseTable(table_);
    // The server closes its session when told, before the server goes.
    (void)NvxDeleteSession(handle_);
    server_.reset();
    NvxEngStop();
  }

  TNvxRemoteSession& Session() { return *session_; }
  int16_t Cursor() const { return cursor_; }

private:
  void MakeDatabase() {
    const int16_t local = NvxCreateSession("");
    const std::string location = scratch_.Folder() + "/bench";
    Require(NvxCreateDatabase(local, kNvxDirectoryDatabase, location.c_str(), 0, 1, u"") == 0, "create database");
    Require(NvxOpenDatabase(local, location.c_str(), u"", u"", 4096, 0) == 0, "open database");
    apitest::TTableDefinition table;
    table.Spec.Name = "Kunden";
    table.Columns = {apitest::ColumnSpec("Name", ctString, 20), apitest::ColumnSpec("Menge", ctLongInt)};
    table.Keys = {TNvxKeySpec{false, "NachName", "Name"}};
    Require(table.Create(local) == 0, "create table");
    const int16_t handle = NvxOpenTable(local, u"Kunden", u"", 0x0F, 0, 0);
    const int16_t cursor = NvxCursorOpen(handle, "Kunden");
    std::array<uint8_t, TNvxColumnInfoRec::kSize> block{};
    Require(NvxCursorGetColumnInfo(cursor, 1, block.data()) == 0, "column info");
    const TNvxColumnInfoRec info = TNvxColumnInfoRec::ReadFrom(block);
    const TNvxFieldPlace name{info.Offset, info.FieldSize, NvxCursorGetTableLevel(cursor), (info.Attributes & 0x08) != 0};
    std::vector<uint8_t> record(static_cast<size_t>(NvxCursorGetRecordSize(cursor)));
    for (int32_t i = 0; i < kRecords; ++i) {
      Require(NvxCursorInsert(cursor) == 0, "insert");
      Require(NvxCursorReadRecord(cursor, record.data(), static_cast<int32_t>(record.size())) == 0, "read");
      NvxWriteStringField(record.data(), name, false, "Kunde" + std::to_string(100000 + i));
      Require(NvxCursorSetRecord(cursor, record.data(), static_cast<int32_t>(record.size())) == 0, "set");
      Require(NvxCursorPostInsert(cursor) == 0, "post");
    }
    Require(NvxDeleteSession(local) == 0, "close local session");
  }

  nvxbench::ScratchFolder scratch_;
  std::unique_ptr<nvxtest::RemoteTestServer> server_;
  int16_t handle_ = 0;
  TNvxRemoteSession* session_ = nullptr;
  int16_t table_ = 0, cursor_ = 0;
};

// A peer at the other end of a Unix-domain stream socket pair that answers
// every message at once with AnswerBytes, through the same framing.
class EchoPeer {
public:
  explicit EchoPeer(int32_t AnswerBytes) {
    int ends[2];
    Require(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) == 0, "socket pair");
    client_ = TNvxMessageSocket(platform::UniqueFd(ends[0]));
    thread_ = std::thread([peer = platform::UniqueFd(ends[1]), AnswerBytes]() mutable {
      TNvxMessageSocket socket(std::move(peer));
      ThvMemoryStream message;
      const std::vector<uint8_t> answer(static_cast<size_t>(AnswerBytes), 2);
      try {
        for (;;) {
          socket.ReadMessage(message, TNvxMessageSocket::kNoTimeout);
          socket.WriteMessage(answer.data(), AnswerBytes, TNvxMessageSocket::kNoTimeout);
        }
      } catch (const platform::Exception&) {
      }
    });
  }
  ~EchoPeer() {
    client_.Close();
    thread_.join();
  }
  // One request of RequestBytes and its answer.
  void RoundTrip(const std::vector<uint8_t>& Request) {
    client_.WriteMessage(Request.data(), static_cast<int32_t>(Request.size()), TNvxMessageSocket::kNoTimeout);
    client_.ReadMessage(answer_, TNvxMessageSocket::kNoTimeout);
  }

private:
  TNvxMessageSocket client_;
  ThvMemoryStream answer_;
  std::thread thread_;
};

// The sizes of the messages the remote calls below exchange.
constexpr int32_t kSearchRequest = 4 + 2 + (4 + 8) + (4 + 2 * 11) + (4 + 1); // cursor, index, key, exact flag
constexpr int32_t kSearchAnswer = 4 + 4 + (4 + 1);
constexpr int32_t kMoveRequest = 4 + 2 + 4;
constexpr int32_t kMoveAnswer = 4 + 4;

void BM_RemoteKeySearch(benchmark::State& State) {
  RemoteFixture fixture;
  uint8_t exact = 0;
  int32_t i = 0;
  for (auto _ : State) {
    const std::string text = "Kunde" + std::to_string(100000 + i % kRecords);
    const std::u16string key(text.begin(), text.end());
    benchmark::DoNotOptimize(fixture.Session().CursorSearchKey(fixture.Cursor(), "NachName", key.c_str(), &exact));
    ++i;
  }
}
BENCHMARK(BM_RemoteKeySearch)->Unit(benchmark::kMicrosecond);

void BM_RemoteRawRoundTripOfAKeySearch(benchmark::State& State) {
  EchoPeer peer(kSearchAnswer);
  const std::vector<uint8_t> request(kSearchRequest, 1);
  for (auto _ : State) peer.RoundTrip(request);
}
BENCHMARK(BM_RemoteRawRoundTripOfAKeySearch)->Unit(benchmark::kMicrosecond);

// First and 999 steps: 1,000 round trips.
void BM_RemoteCursorWalk1000(benchmark::State& State) {
  RemoteFixture fixture;
  for (auto _ : State) {
    int32_t seen = fixture.Session().CallInt32(TNvxRemoteCommand::CursorFirst, fixture.Cursor()) == 1 ? 1 : 0;
    while (fixture.Session().CursorMove(fixture.Cursor(), 1) == 0) ++seen;
    if (seen != kRecords) State.SkipWithError("the walk did not see every record");
  }
}
BENCHMARK(BM_RemoteCursorWalk1000)->Unit(benchmark::kMillisecond);

void BM_RemoteRawRoundTripOfACursorWalk1000(benchmark::State& State) {
  EchoPeer peer(kMoveAnswer);
  const std::vector<uint8_t> request(kMoveRequest, 1);
  for (auto _ : State)
    for (int32_t i = 0; i < kRecords; ++i) peer.RoundTrip(request);
}
BENCHMARK(BM_RemoteRawRoundTripOfACursorWalk1000)->Unit(benchmark::kMillisecond);

} // namespace remote_bench
