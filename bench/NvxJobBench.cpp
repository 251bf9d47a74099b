// A plain job that prints 100,000 records of a table of four fields under a
// condition to a text file (BM_JobPrintsTable), beside a python3 script that
// reads the same rows from SQLite through its sqlite3 module and writes the
// same bytes ("vs_python3_sqlite3").
//
// Our side compiles the job and runs it (the data loop over the table, the
// condition, four formatted fields per line, the page breaks); the script
// queries, formats and writes. Python's start and the import of sqlite3 do
// not count, only the time it reports. Both files must agree byte for byte
// before the timed rounds.

#include <benchmark/benchmark.h>

#include <array>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include "access/accessor/NvxAccessor.h"
#include "bench/BenchCompare.h"
#include "bench/BenchLocalSession.h"
#include "bench/BenchScratchFolder.h"
#include "bench/BenchSqlite.h"
#include "bench/BenchSummary.h"
#include "foundation/NvxCodePage.h"
#include "language/binding/NvxLanguage.h"
#include "language/binding/NvxLocSessLanguage.h"
#include "language/evaluator/NvxCoreSolverNative.h"
#include "runtime/compiler/NvxJobRunner.h"
#include "runtime/printout/NvxPrintOutCallbacks.h"
#include "storage/NvxLanguageCore.h"

namespace job_bench {

constexpr int32_t kRecords = 100'000;
constexpr const char* kJob = "?Menge > 9/$(Name:16)$(Menge:6)$(Preis:10:2)  $(Ort:10)\r\n";
constexpr const char* kPlaces[] = {"Berlin", "Hamburg", "K\xF6ln", "M\xFCnchen"};

struct Row {
  std::string Name;
  int32_t Menge;
  double Preis;
  std::string Ort; // code page 1252
};

Row RowOf(int32_t I) {
  char name[20];
  std::snprintf(name, sizeof name, "Artikel %06d", I);
  return {name, (I * 7) % 100, static_cast<double>((I * 37) % 100'000) / 100.0, kPlaces[I % 4]};
}

void Check(bool Ok, const char* What) {
  if (!Ok) throw std::runtime_error(std::string("job bench: ") + What);
}

constexpr const char* kPythonScript = R"(
import sqlite3, sys, time
database, path = sys.argv[1], sys.argv[2]
start = time.perf_counter()
connection = sqlite3.connect(database)
lines = []
for name, menge, preis, ort in connection.execute(
        "SELECT name, menge, preis, ort FROM artikel WHERE menge > 9 ORDER BY rowid"):
    lines.append(name[:16].ljust(16) + str(menge).rjust(6) + f"{preis:.2f}".replace(".", ",").rjust(10)
                 + "  " + ort[:10].ljust(10) + "\r\n")
with open(path, "wb") as out:
    out.write("".join(lines).encode("cp1252"))
connection.close()
print(time.perf_counter() - start)
)";

// The table in a session of ours, and the job over it.
class Ours {
public:
  explicit Ours(const std::string& Folder) {
    NvxStartLanguage();
    NvxStartNativeCalculations();
    NvxRegisterSessionLanguage();
    NvxRegisterRecordAccessor();
    NvxResetPrintOutCallbacks();
    TNvxNewTable table;
    table.Name = "Artikel";
    table.Specs = {NvxColumnSpec("Name", ctString, 20), NvxColumnSpec("Menge", ctLongInt),
                   NvxColumnSpec("Preis", ctFloat, 2), NvxColumnSpec("Ort", ctString, 10)};
    table.Capacity = kRecords;
    session_ = std::make_unique<nvxbench::BenchLocalSession>(Folder, table);
    TNvxAccessor writer(session_->Handle(), session_->TableSlot(), "Bench");
    TNvxVariant value;
    for (int32_t i = 1; i <= kRecords; ++i) {
      const Row row = RowOf(i);
      Check(writer.InitRecordBuffer(false).Ok(), "record");
      Check(writer.SetColumnFromText(1, row.Name, false).Ok(), "Name");
      value.SetInteger(row.Menge);
      Check(writer.SetColumnValue(2, value).Ok(), "Menge");
      value.SetReal(row.Preis);
      Check(writer.SetColumnValue(3, value).Ok(), "Preis");
      Check(writer.SetColumnFromText(4, row.Ort, false).Ok(), "Ort");
      Check(writer.PostInsert().Ok(), "append");
    }
  }
  ~Ours() {
    session_.reset();
    NvxResetPrintOutCallbacks();
  }

  // Compiles and runs the job into Path: 0, or the error.
  int16_t Run(const std::string& Path) {
    TNvxJobRunner runner(session_->Session(), session_->TableSlot());
    if (const int16_t compiled = runner.Compile(kJob, "artikel.job")) return compiled;
    return runner.Run(Path, 1);
  }

private:
  std::unique_ptr<nvxbench::BenchLocalSession> session_;
};

void WritePeerDatabase(const std::string& File) {
  nvxbench::SqliteDatabase db(File);
  db.Exec("CREATE TABLE artikel(name TEXT, menge INTEGER, preis REAL, ort TEXT)");
  db.Exec("BEGIN");
  {
    const nvxbench::SqliteDatabase::Statement insert(db, "INSERT INTO artikel VALUES (?, ?, ?, ?)");
    for (int32_t i = 1; i <= kRecords; ++i) {
      const Row row = RowOf(i);
      const std::string ort = NvxUtf16ToUtf8(NvxAnsiToWide(row.Ort));
      sqlite3_bind_text(insert.Get(), 1, row.Name.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int(insert.Get(), 2, row.Menge);
      sqlite3_bind_double(insert.Get(), 3, row.Preis);
      sqlite3_bind_text(insert.Get(), 4, ort.c_str(), -1, SQLITE_TRANSIENT);
      Check(sqlite3_step(insert.Get()) == SQLITE_DONE, "insert");
      sqlite3_reset(insert.Get());
    }
  }
  db.Exec("COMMIT");
}

std::string FileBytes(const std::string& Path) {
  std::ifstream in(Path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The seconds the script reports, or a negative value when it failed. The
// script starts through posix_spawn, which shares no pages with this process
// that our side would then have to copy on its next writes.
double RunPython(const std::string& Script, const std::string& Database, const std::string& Path) {
  int out[2];
  if (pipe(out) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addclose(&actions, out[1]);
  std::string program = "python3";
  std::string script = Script, database = Database, path = Path;
  char* argv[] = {program.data(), script.data(), database.data(), path.data(), nullptr};
  pid_t child = 0;
  const int spawned = posix_spawnp(&child, "python3", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  std::string reported;
  std::array<char, 64> chunk{};
  for (ssize_t n; spawned == 0 && (n = read(out[0], chunk.data(), chunk.size())) > 0;)
    reported.append(chunk.data(), static_cast<size_t>(n));
  close(out[0]);
  if (spawned != 0) return -1;
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || reported.empty())
    return -1;
  return std::stod(reported);
}

void BM_JobPrintsTable(benchmark::State& State) {
  nvxbench::ScratchFolder scratch;
  const std::string script = scratch.Folder() + "/job.py";
  std::ofstream(script) << kPythonScript;
  const std::string database = scratch.Folder() + "/artikel.sqlite";
  const std::string ours = scratch.Folder() + "/ours.txt";
  const std::string peer = scratch.Folder() + "/python.txt";
  WritePeerDatabase(database);
  Ours job(scratch.Folder());
  if (job.Run(ours) != 0 || RunPython(script, database, peer) < 0) {
    State.SkipWithError("a side could not write its file (is python3 installed?)");
    return;
  }
  if (FileBytes(ours) != FileBytes(peer)) {
    State.SkipWithError("the two files differ");
    return;
  }
  using Clock = std::chrono::steady_clock;
  double oursSeconds = 0;
  double peerSeconds = 0;
  int64_t iteration = 0;
  for (auto _ : State) {
    for (int side = 0; side < 2; ++side) {
      if ((iteration + side) % 2 == 0) {
        const auto start = Clock::now();
        benchmark::DoNotOptimize(job.Run(ours));
        oursSeconds += std::chrono::duration<double>(Clock::now() - start).count();
      } else {
        peerSeconds += RunPython(script, database, peer);
      }
    }
    ++iteration;
  }
  nvxbench::ReportComparison(State, "python3_sqlite3", oursSeconds, peerSeconds, double(kRecords) * double(iteration));
}

BENCHMARK(BM_JobPrintsTable)->Unit(benchmark::kMillisecond)->Apply(nvxbench::Comparison);

const bool summarised = nvxbench::AddToSummary(
    {{"BM_JobPrintsTable", "vs_python3_sqlite3", "python3 sqlite3",
      "a job printing 100,000 records of four fields under a condition"}});

} // namespace job_bench
