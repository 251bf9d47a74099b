// The SQL parser beside SQLite's: parsing, normalizing and printing the
// statement corpus of the parser's tests (the texts SQLite accepts too), and
// one WHERE of 10,000 comparisons, against sqlite3_prepare_v2 of the same
// texts over tables of the names they use.
//
// Lines:
// - corpus:     every text of tests/sql/parser/statement_corpus.txt that
//               SQLite prepares, 50 rounds;
// - where_10k:  SELECT * FROM t WHERE followed by 10,000 comparisons joined
//               by OR and AND in balanced brackets (SQLite refuses a chain
//               that deep), 5 rounds.
// Both sides run in one child process (SQLite in its default mode), each line
// once untimed, then timed.
//
// Counters: "<line>_vs_sqlite", SQLite's time over ours (above 1: ours is faster).

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/BenchChildProcess.h"
#include "bench/BenchCompare.h"
#include "foundation/NvxCodePage.h"
#include "sql/parser/NvxSqlStatementParser.h"

namespace sql_parser_bench {

using nvxbench::Timed;

constexpr int kCorpusRounds = 50;
constexpr int kWhereRounds = 5;
constexpr int kWhereTerms = 10'000;

// The tables and columns the corpus names, for SQLite to resolve them.
constexpr const char* kSchema =
    "CREATE TABLE t (a, b, c, d, e, f, g, s, x, y, z, n);"
    "CREATE TABLE u (a, b, c, s, z); CREATE TABLE v (a, b, c, w);"
    "CREATE TABLE Kunde (Name); CREATE TABLE Werte (N, H, S); CREATE TABLE Zweite (N, S);";

class Sqlite {
public:
  Sqlite() {
    if (sqlite3_open(":memory:", &db_) != SQLITE_OK) throw std::runtime_error("sqlite3_open");
    if (sqlite3_exec(db_, kSchema, nullptr, nullptr, nullptr) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(db_));
  }
  ~Sqlite() { sqlite3_close(db_); }
  Sqlite(const Sqlite&) = delete;
  Sqlite& operator=(const Sqlite&) = delete;
  // Prepares and finalizes Sql; false when SQLite refuses it.
  bool Prepare(const std::string& Sql) {
    sqlite3_stmt* statement = nullptr;
    const bool ok = sqlite3_prepare_v2(db_, Sql.c_str(), static_cast<int>(Sql.size()), &statement, nullptr) == SQLITE_OK;
    sqlite3_finalize(statement);
    return ok;
  }

private:
  sqlite3* db_ = nullptr;
};

// Parses, normalizes and prints Text; the length of what printed.
size_t ParseAndPrint(const std::u16string& Text) {
  TNvxSqlStatementParser parser;
  parser.Text = Text;
  size_t printed = 0;
  for (const auto& statement : parser.ParseScript(nullptr)) printed += statement->GetSqlText().size();
  return printed;
}

// The corpus's valid texts that SQLite accepts (one statement each).
std::vector<std::string> CorpusTexts(Sqlite& Peer) {
  std::ifstream file(NVX_SQL_STATEMENT_CORPUS);
  if (!file) throw std::runtime_error("no statement corpus at " NVX_SQL_STATEMENT_CORPUS);
  std::vector<std::string> texts;
  for (std::string line; std::getline(file, line);) {
    const size_t arrow = line.find(" => ");
    if (line.empty() || line[0] == '#' || line[0] == '!' || arrow == std::string::npos) continue;
    std::string text = line.substr(0, arrow);
    if (text.find('\\') != std::string::npos || text.find(';') != std::string::npos) continue;
    if (Peer.Prepare(text)) texts.push_back(std::move(text));
  }
  return texts;
}

// Comparisons From .. To - 1 in balanced brackets, OR and AND by level.
std::string BalancedCondition(int From, int To, int Level) {
  if (To - From == 1) return "a = " + std::to_string(From);
  const int middle = (From + To) / 2;
  return "(" + BalancedCondition(From, middle, Level + 1) + (Level % 2 == 0 ? " OR " : " AND ") +
         BalancedCondition(middle, To, Level + 1) + ")";
}

// {ours, sqlite} seconds per line.
std::vector<double> Measure() {
  Sqlite peer;
  const std::vector<std::string> texts = CorpusTexts(peer);
  if (texts.size() < 50) throw std::runtime_error("SQLite accepts too few corpus texts");
  std::vector<std::u16string> wide;
  for (const std::string& text : texts) wide.push_back(NvxUtf8ToUtf16(text));
  const std::string where = "SELECT * FROM t WHERE " + BalancedCondition(0, kWhereTerms, 0);
  const std::u16string whereWide = NvxUtf8ToUtf16(where);
  if (!peer.Prepare(where)) throw std::runtime_error("SQLite refuses the 10,000-term WHERE");

  size_t sink = 0;
  const auto oursCorpus = [&] {
    for (int round = 0; round < kCorpusRounds; ++round)
      for (const std::u16string& text : wide) sink += ParseAndPrint(text);
  };
  const auto peerCorpus = [&] {
    for (int round = 0; round < kCorpusRounds; ++round)
      for (const std::string& text : texts) sink += peer.Prepare(text);
  };
  const auto oursWhere = [&] {
    for (int round = 0; round < kWhereRounds; ++round) sink += ParseAndPrint(whereWide);
  };
  const auto peerWhere = [&] {
    for (int round = 0; round < kWhereRounds; ++round) sink += peer.Prepare(where);
  };
  oursCorpus();
  peerCorpus();
  oursWhere();
  peerWhere();
  std::vector<double> measured = {Timed(oursCorpus), Timed(peerCorpus), Timed(oursWhere), Timed(peerWhere)};
  benchmark::DoNotOptimize(sink);
  measured.push_back(static_cast<double>(texts.size()));
  return measured;
}

void BM_SqlParser(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<double> measured;
    try {
      measured = nvxbench::RunInChildProcess(Measure);
    } catch (const std::exception& error) {
      state.SkipWithError(error.what());
      return;
    }
    nvxbench::ReportComparison(state, "sqlite", measured[0], measured[1], measured[4] * kCorpusRounds, "corpus");
    nvxbench::ReportComparison(state, "sqlite", measured[2], measured[3], kWhereRounds, "where_10k");
  }
}
BENCHMARK(BM_SqlParser)->Iterations(1)->Unit(benchmark::kMillisecond)->Apply(nvxbench::Comparison);

} // namespace sql_parser_bench
