// The full-text index beside SQLite's FTS5 on the same work: the German
// fortune texts (Debian's fortunes-de) repeated to 200,000 records, kept as
// memos of an engine table and as rows of an SQLite table. Timed: building the
// index over the records already there, and 1,000 searches (single words,
// two words that must both occur, prefixes), each counting its records.
//
// Both sides run alike: a 40 MB cache budget (our page cache, SQLite's
// cache_size), 8 KB pages (our cache's tile, SQLite's page_size) and no
// syncing (our bench services, SQLite's synchronous=OFF).
//
// FTS5 reads its rows through an external-content table and splits words with
// its default tokenizer; remove_diacritics is 0 because our keywords keep
// their accents ("Hütte" is not "Hutte"), and both sides ignore case. The two
// splitters differ in details (ours keeps "?", "*", digits and "_" inside
// words, FTS5 does not), so the hit counts are reported, not compared.
//
// Counters: "build_vs_fts5" and "search_vs_fts5", FTS5's time over ours
// (above 1: ours is faster).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstdlib>
#include <memory>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "access/table/NvxTable.h"
#include "bench/BenchChildProcess.h"
#include "bench/BenchCompare.h"
#include "bench/BenchEngineServices.h"
#include "bench/BenchFortunes.h"
#include "bench/BenchScratchFolder.h"
#include "bench/BenchSqlite.h"
#include "bench/BenchSummary.h"
#include "foundation/NvxCodePage.h"
#include "foundation/NvxString.h"
#include "storage/NvxRelationList.h"
#include "storage/NvxServices.h"

namespace fulltext_bench {

using nvx::engine::TNvxTable;
using nvxbench::ScratchFolder;
using nvxbench::Timed;

constexpr size_t kRecords = 200'000;
constexpr size_t kSearches = 1'000;
constexpr int32_t kCacheKB = 40 * 1024;
constexpr int32_t kSqlitePageSize = 8192;
constexpr int32_t kKeywordLength = 40;

void Require(bool Ok, const char* What) {
  if (!Ok) throw std::runtime_error(What);
}

// The records (UTF-8) and the search texts of both sides.
struct Corpus {
  std::vector<std::string> Records;
  std::vector<std::string> Ours;  // search texts, UTF-8
  std::vector<std::string> Fts5;  // the same as FTS5 queries

  Corpus() {
    const std::vector<std::string> fortunes = nvxbench::ReadFortunes(nvxbench::FortunesFolder());
    if (fortunes.empty()) return;
    while (Records.size() < kRecords) Records.push_back(fortunes[Records.size() % fortunes.size()]);
    MakeSearches(fortunes);
  }

private:
  // A third single words (half of them common), a third pairs of common
  // words, a third prefixes of three to five letters.
  void MakeSearches(const std::vector<std::string>& Fortunes) {
    const std::vector<std::string> words = nvxbench::FortuneVocabulary(Fortunes, 3, kKeywordLength);
    std::mt19937 random(20261212);
    const auto pick = [&](size_t Below) { return words[random() % std::min(Below, words.size())]; };
    const auto quoted = [](const std::string& Word) { return '"' + Word + '"'; };
    for (size_t i = 0; i < kSearches; ++i) {
      if (i % 3 == 0) {
        const std::string word = pick(i % 2 == 0 ? 1000 : words.size());
        Ours.push_back(word);
        Fts5.push_back(quoted(word));
      } else if (i % 3 == 1) {
        const std::string a = pick(2000), b = pick(2000);
        Ours.push_back(a + " " + b);
        Fts5.push_back(quoted(a) + " AND " + quoted(b));
      } else {
        std::string word = pick(words.size());
        while (std::isalpha(static_cast<unsigned char>(word[0])) == 0 || word.size() < 4) word = pick(words.size());
        const std::string prefix = word.substr(0, 3 + random() % std::min<size_t>(3, word.size() - 3));
        // A prefix never ends inside a UTF-8 sequence.
        std::string cut = prefix;
        while (!cut.empty() && (static_cast<unsigned char>(cut.back()) & 0xC0) == 0x80) cut.pop_back();
        if (!cut.empty() && static_cast<unsigned char>(cut.back()) >= 0xC0) cut.pop_back();
        Ours.push_back(cut + "*");
        Fts5.push_back(quoted(cut) + "*");
      }
    }
  }
};

const Corpus& TheCorpus() {
  static const Corpus corpus;
  return corpus;
}

struct Measured {
  double BuildSeconds = 0, SearchSeconds = 0, Hits = 0;

  std::vector<double> ToNumbers() const { return {BuildSeconds, SearchSeconds, Hits}; }
  static Measured FromNumbers(const std::vector<double>& N) {
    if (N.size() != 3) throw std::runtime_error("a child process answered with the wrong number of figures");
    return {N[0], N[1], N[2]};
  }
};

// ---- our side

constexpr TNvxRltnIdx kDictionarySlot = 1, kTextSlot = 2;
constexpr int16_t kTextColumn = 2;

class OurTables {
public:
  explicit OurTables(const std::string& Folder) : engine_(Folder, kCacheKB) {

    dictionary_ = NewTable("Woerter.dat", kDictionarySlot, [](TNvxDataFile1& Data) {
      return Data.AddColumn("Wort", ctString, u"", u"", 0, kKeywordLength) == 0 &&
             Data.AddColumn("Id", ctRecordId, u"", u"", 0, 1) == 0;
    });
    Require(dictionary_->CreateIndex("NachWort", "Wort", {}, 0, false).Ok(), "cannot index the dictionary");
    texts_ = NewTable("Texte.dat", kTextSlot, [](TNvxDataFile1& Data) {
      return Data.AddColumn("Id", ctRecordId, u"", u"", 0, 1) == 0 && Data.AddColumn("Text", ctMemo, u"", u"", 0, 0) == 0;
    });
    texts_->OpenTableHook = [](std::string_view Name, uint16_t) -> TNvxRltnIdx {
      return NvxCompareShort(Name, "Woerter") == 0 ? kDictionarySlot : 0;
    };
  }
  ~OurTables() {
    for (auto& [table, slot] : {std::pair{texts_.get(), kTextSlot}, std::pair{dictionary_.get(), kDictionarySlot}}) {
      (void)table->Close();
      NvxRelationList().Clear(TRelationList::GlobalNumber(1, slot));
    }
  }

  void AppendAll(const std::vector<std::string>& Records) {
    std::vector<uint8_t> record(static_cast<size_t>(texts_->GetRecordSize()));
    TNvxBlobDataList memo(1);
    memo[0].ColumnNo = kTextColumn;
    Require(texts_->WriteLock().Ok(), "no write lock");
    engine_.Services().SetTransactionState(TNvxTransactionState::Running);
    for (const std::string& text : Records) {
      Require(texts_->InitNewRecord(record.data()).Ok(), "no new record");
      memo[0].Text = NvxUtf8ToAnsi(text);
      Require(texts_->AppendRecord(record.data(), memo).Ok(), "append failed");
    }
    engine_.Services().SetTransactionState(TNvxTransactionState::Idle);
    Require(texts_->CommitTransaction().Ok(), "commit failed");
    while (texts_->WriteLockCount() > 0) (void)texts_->WriteUnlock();
  }

  void BuildIndex() { Require(texts_->CreateFulltextIndex("Volltext", "Text", {}, "Woerter") == 0, "no index"); }

  double Search(const std::string& Text) {
    const std::u16string text = NvxUtf8ToUtf16(Text);
    TNvxFulltextResult result("Volltext", texts_->GetRecordCount(), text);
    Require(texts_->FulltextSearch("Volltext", text, 0, result).Ok(), "search failed");
    const TNvxBitArray& bits = result.Bits();
    double hits = 0;
    for (int32_t i = 0; i < bits.ByteCount(); ++i) hits += std::popcount(bits.Data()[i]);
    return hits;
  }

private:
  template <class Define>
  std::unique_ptr<TNvxTable> NewTable(const char* FileName, TNvxRltnIdx Slot, Define&& Columns) {
    auto table = std::make_unique<TNvxTable>(engine_.Services());
    table->FileName = FileName;
    table->SetRelationNumber(Slot);
    NvxRelationList().SetItem(TRelationList::GlobalNumber(1, Slot), table.get());
    table->PrepareCreate(5);
    Require(Columns(*table->DataFile()), "cannot define the columns");
    const TNvxNamedDefs none;
    Require(table->CreateStorage(none, none).Ok(), "cannot create a table");
    table->SetFlags(kNvxOpenRights);
    Require(table->Open(false).Ok(), "cannot open a table");
    return table;
  }

  nvxbench::BenchEngineServices engine_;
  std::unique_ptr<TNvxTable> dictionary_, texts_;
};

Measured MeasureOurs(const Corpus& C) {
  ScratchFolder folder;
  OurTables tables(folder.Folder());
  tables.AppendAll(C.Records);
  Measured m;
  m.BuildSeconds = Timed([&] { tables.BuildIndex(); });
  m.SearchSeconds = Timed([&] {
    for (const std::string& text : C.Ours) m.Hits += tables.Search(text);
  });
  return m;
}

// ---- FTS5

Measured MeasureFts5(const Corpus& C) {
  ScratchFolder folder;
  nvxbench::SqliteDatabase db(folder.Folder() + "/bench.db");
  db.Exec("PRAGMA page_size=" + std::to_string(kSqlitePageSize));
  db.Exec("PRAGMA synchronous=OFF");
  db.Exec("PRAGMA cache_size=-" + std::to_string(kCacheKB));
  db.Exec("CREATE TABLE t(body TEXT NOT NULL)");
  db.Exec("CREATE VIRTUAL TABLE f USING fts5(body, content='t', content_rowid='rowid', "
          "tokenize='unicode61 remove_diacritics 0')");
  db.Exec("BEGIN");
  {
    nvxbench::SqliteDatabase::Statement insert(db, "INSERT INTO t(body) VALUES(?)");
    for (const std::string& text : C.Records) {
      sqlite3_bind_text(insert.Get(), 1, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
      Require(sqlite3_step(insert.Get()) == SQLITE_DONE, sqlite3_errmsg(db.Get()));
      sqlite3_reset(insert.Get());
    }
  }
  db.Exec("COMMIT");
  Measured m;
  m.BuildSeconds = Timed([&] { db.Exec("INSERT INTO f(f) VALUES('rebuild')"); });
  m.SearchSeconds = Timed([&] {
    nvxbench::SqliteDatabase::Statement search(db, "SELECT rowid FROM f WHERE f MATCH ?");
    for (const std::string& query : C.Fts5) {
      sqlite3_bind_text(search.Get(), 1, query.data(), static_cast<int>(query.size()), SQLITE_STATIC);
      while (sqlite3_step(search.Get()) == SQLITE_ROW) ++m.Hits;
      sqlite3_reset(search.Get());
    }
  });
  return m;
}

// ---- the comparison

void BM_Fulltext(benchmark::State& state) {
  const Corpus& corpus = TheCorpus();
  if (corpus.Records.empty()) return state.SkipWithError("the fortunes-de texts are not installed");
  static int round = 0; // which side goes first in this repetition
  const bool oursFirst = round++ % 2 == 0;
  for (auto _ : state) {
    Measured ours, fts5;
    try {
      const auto runOurs = [&] { ours = Measured::FromNumbers(nvxbench::RunInChildProcess([&] { return MeasureOurs(corpus).ToNumbers(); })); };
      const auto runFts5 = [&] { fts5 = Measured::FromNumbers(nvxbench::RunInChildProcess([&] { return MeasureFts5(corpus).ToNumbers(); })); };
      if (oursFirst) {
        runOurs();
        runFts5();
      } else {
        runFts5();
        runOurs();
      }
    } catch (const std::exception& error) {
      return state.SkipWithError(error.what());
    }
    nvxbench::ReportComparison(state, "fts5", ours.BuildSeconds, fts5.BuildSeconds, kRecords, "build");
    nvxbench::ReportComparison(state, "fts5", ours.SearchSeconds, fts5.SearchSeconds, kSearches, "search");
    state.counters["ours_hits"] = ours.Hits;
    state.counters["fts5_hits"] = fts5.Hits;
  }
}
BENCHMARK(BM_Fulltext)->Iterations(1)->Unit(benchmark::kMillisecond)->Apply(nvxbench::Comparison);

const bool summarised = nvxbench::AddToSummary({
    {"BM_Fulltext", nvxbench::RatioCounter("fts5", "build"), "SQLite FTS5",
     "Full-text index build, 200k fortune records", nvxbench::SummaryGroup::LikeForLike},
    {"BM_Fulltext", nvxbench::RatioCounter("fts5", "search"), "SQLite FTS5",
     "1,000 full-text searches: words, pairs, prefixes", nvxbench::SummaryGroup::LikeForLike},
});

} // namespace fulltext_bench
