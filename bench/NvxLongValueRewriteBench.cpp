// Long values rewritten again and again, through the engine interface beside
// SQLite's C API, in one run: a table of 10 rows (Nr a LongInt, Bild a blob)
// whose blobs, 64 KB to 1 MB and every one of a new size, are replaced 200
// times row after row, each change committed on its own (ours: NvxCursorEdit,
// NvxCursorWriteBlob, NvxCursorPost; SQLite: UPDATE ... SET bild = ? WHERE
// nr = ?), with the same durability (our flush with fdatasync; SQLite
// synchronous=FULL in its rollback journal) and 8 KB pages and a 4 MB cache
// on both. A folder database and a single-file one; each side runs in a child
// process of its own, the sides taking turns in going first, and they must
// agree on a checksum of the values read back.
// Counters: "rewrite_vs_sqlite" (SQLite's time over ours), and each side's
// file over the live bytes once the rewrites are done ("blob_file_per_live",
// "sqlite_file_per_live"): the space the rewrites left behind.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "api/cursor/NvxEngCursor.h"
#include "api/frame/NvxEng.h"
#include "api/record/NvxEngRecord.h"
#include "api/session/NvxEngSession.h"
#include "api/table/NvxEngDefinitionRecords.h"
#include "api/table/NvxEngTable.h"
#include "bench/BenchChildProcess.h"
#include "bench/BenchCompare.h"
#include "bench/BenchScratchFolder.h"
#include "bench/BenchSqlite.h"
#include "bench/BenchSummary.h"
#include "storage/NvxFieldCodec.h"
#include "storage/NvxRelationColumns.h"

namespace long_value_bench {

using Statement = nvxbench::SqliteDatabase::Statement;

constexpr int32_t kRows = 10;
constexpr int32_t kRewrites = 200;
constexpr size_t kMinBytes = 64 * 1024, kMaxBytes = 1024 * 1024;

void Check(bool Ok, const char* What) {
  if (!Ok) throw std::runtime_error(std::string("long value rewrite: ") + What);
}

// The bytes every value is cut from.
const std::vector<uint8_t>& Source() {
  static const std::vector<uint8_t> bytes = [] {
    std::vector<uint8_t> made(kMaxBytes);
    std::mt19937 random(64);
    for (uint8_t& byte : made) byte = static_cast<uint8_t>(random());
    return made;
  }();
  return bytes;
}

// The sizes of the values in writing order: the rows' first values, then the rewrites.
const std::vector<int32_t>& Sizes() {
  static const std::vector<int32_t> sizes = [] {
    std::vector<int32_t> made;
    std::mt19937 random(115);
    for (int32_t i = 0; i < kRows + kRewrites; ++i)
      made.push_back(static_cast<int32_t>(kMinBytes + random() % (kMaxBytes - kMinBytes + 1)));
    return made;
  }();
  return sizes;
}

int64_t LiveBytes() {
  int64_t live = 0;
  for (size_t i = Sizes().size() - kRows; i < Sizes().size(); ++i) live += Sizes()[i];
  return live;
}

// An order-dependent checksum of the values read back.
double Checksum(const std::vector<std::vector<uint8_t>>& Values) {
  uint64_t hash = 0;
  for (const auto& value : Values) {
    hash = hash * 1'000'003u + value.size();
    for (size_t at = 0; at < value.size(); at += 4093) hash = hash * 31u + value[at];
  }
  return static_cast<double>(hash % (uint64_t{1} << 50));
}

int64_t BytesBelow(const std::string& Folder) {
  int64_t bytes = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(Folder))
    if (entry.is_regular_file()) bytes += static_cast<int64_t>(entry.file_size());
  return bytes;
}

// Each side answers {seconds of the rewrites, bytes of its files, checksum}.

std::vector<double> Ours(const std::string& Folder, bool SingleFile) {
  Check(NvxEngStart() == 0, "start");
  const int16_t session = NvxCreateSession("");
  Check(session > 0, "session");
  const std::string location = SingleFile ? Folder + "/lang.nvx" : Folder + "/lang";
  if (!SingleFile) std::filesystem::create_directory(location);
  Check(NvxCreateDatabase(session, SingleFile ? kNvxSingleFileDatabase : kNvxDirectoryDatabase, location.c_str(), 0,
                          1, u"") == 0,
        "database");
  Check(NvxOpenDatabase(session, location.c_str(), u"", u"", 4 * 1024, 0) == 0, "open database");
  TNvxTableSpec spec;
  spec.Name = "Lang";
  std::vector<TNvxColumnInfoRec> columns(2);
  columns[0].Name = "Nr";
  columns[0].Type = ctLongInt;
  columns[1].Name = "Bild";
  columns[1].Type = ctBlob;
  const std::vector<uint8_t> specBlock = NvxRecordBlocks(std::vector<TNvxTableSpec>{spec});
  const std::vector<uint8_t> columnBlocks = NvxRecordBlocks(columns);
  Check(NvxCreateTable(session, specBlock.data(), u"", 2, columnBlocks.data(), 0, nullptr, 0, nullptr, 0, nullptr) == 0,
        "table");
  const int16_t table = NvxOpenTable(session, u"Lang", u"", 0x0F, 0, 0);
  Check(table > 0, "open table");
  const int16_t cursor = NvxCursorOpen(table, "Lang");
  Check(cursor > 0, "cursor");
  std::vector<uint8_t> record(static_cast<size_t>(NvxCursorGetRecordSize(cursor)));
  std::array<uint8_t, TNvxColumnInfoRec::kSize> info{};
  Check(NvxCursorGetColumnInfo(cursor, 1, info.data()) == 0, "column");
  const TNvxColumnInfoRec nr = TNvxColumnInfoRec::ReadFrom(info);
  const TNvxFieldPlace place{nr.Offset, nr.FieldSize, NvxCursorGetTableLevel(cursor), false};
  for (int32_t row = 0; row < kRows; ++row) {
    Check(NvxCursorInsert(cursor) == 0, "insert");
    Check(NvxCursorReadRecord(cursor, record.data(), static_cast<int32_t>(record.size())) == 0, "read");
    NvxWriteIntegerField(record.data(), place, false, row + 1);
    Check(NvxCursorSetRecord(cursor, record.data(), static_cast<int32_t>(record.size())) == 0, "set");
    Check(NvxCursorWriteBlob(cursor, 2, Source().data(), Sizes()[static_cast<size_t>(row)]) == 0, "first blob");
    Check(NvxCursorPostInsert(cursor) == 0, "post insert");
  }
  const double seconds = nvxbench::Timed([&] {
    for (int32_t i = kRows; i < kRows + kRewrites; ++i) {
      Check(NvxCursorGotoRecordNumber(cursor, i % kRows + 1) == i % kRows + 1, "goto");
      Check(NvxCursorEdit(cursor) == 0, "edit");
      Check(NvxCursorWriteBlob(cursor, 2, Source().data(), Sizes()[static_cast<size_t>(i)]) == 0, "blob");
      Check(NvxCursorPost(cursor) == 0, "post");
    }
  });
  std::vector<std::vector<uint8_t>> values;
  for (int32_t row = 1; row <= kRows; ++row) {
    Check(NvxCursorGotoRecordNumber(cursor, row) == row, "goto");
    int16_t tag = 0;
    const int32_t size = NvxCursorGetBlobSize(cursor, 2, 0, &tag);
    Check(size > 0, "blob size");
    // A blob's first two bytes come back as its tag.
    std::vector<uint8_t>& value = values.emplace_back(static_cast<size_t>(size) + 2);
    value[0] = static_cast<uint8_t>(tag & 0xFF);
    value[1] = static_cast<uint8_t>((tag >> 8) & 0xFF);
    Check(NvxCursorReadBlob(cursor, value.data() + 2, size) == 0, "read blob");
  }
  NvxEngStop();
  return {seconds, static_cast<double>(BytesBelow(Folder)), Checksum(values)};
}

std::vector<double> Peer(const std::string& Folder) {
  double seconds = 0;
  std::vector<std::vector<uint8_t>> values;
  {
    nvxbench::SqliteDatabase db(Folder + "/lang.sqlite");
    db.Exec("PRAGMA page_size=8192");
    db.Exec("PRAGMA synchronous=FULL");
    db.Exec("PRAGMA cache_size=-4096");
    db.Exec("CREATE TABLE t (nr INTEGER PRIMARY KEY, bild BLOB)");
    {
      const Statement insert(db, "INSERT INTO t VALUES (?, ?)");
      for (int32_t row = 0; row < kRows; ++row) {
        sqlite3_bind_int(insert.Get(), 1, row + 1);
        sqlite3_bind_blob(insert.Get(), 2, Source().data(), Sizes()[static_cast<size_t>(row)], SQLITE_STATIC);
        Check(sqlite3_step(insert.Get()) == SQLITE_DONE, "sqlite insert");
        sqlite3_reset(insert.Get());
      }
    }
    const Statement update(db, "UPDATE t SET bild = ? WHERE nr = ?");
    seconds = nvxbench::Timed([&] {
      for (int32_t i = kRows; i < kRows + kRewrites; ++i) {
        sqlite3_bind_blob(update.Get(), 1, Source().data(), Sizes()[static_cast<size_t>(i)], SQLITE_STATIC);
        sqlite3_bind_int(update.Get(), 2, i % kRows + 1);
        Check(sqlite3_step(update.Get()) == SQLITE_DONE, "sqlite update");
        sqlite3_reset(update.Get());
      }
    });
    const Statement select(db, "SELECT bild FROM t ORDER BY nr");
    while (sqlite3_step(select.Get()) == SQLITE_ROW) {
      const auto* bytes = static_cast<const uint8_t*>(sqlite3_column_blob(select.Get(), 0));
      values.emplace_back(bytes, bytes + sqlite3_column_bytes(select.Get(), 0));
    }
  }
  return {seconds, static_cast<double>(BytesBelow(Folder)), Checksum(values)};
}

void BM_LongValueRewrite(benchmark::State& state) {
  (void)Source();
  (void)Sizes();
  const bool singleFile = state.range(0) != 0;
  static int64_t repetition = 0;
  for (auto _ : state) {
    std::vector<double> ours, peer;
    try {
      const auto runOurs = [&] {
        ours = nvxbench::RunInChildProcess([=] {
          nvxbench::ScratchFolder folder;
          return Ours(folder.Folder(), singleFile);
        });
      };
      const auto runPeer = [&] {
        peer = nvxbench::RunInChildProcess([] {
          nvxbench::ScratchFolder folder;
          return Peer(folder.Folder());
        });
      };
      if (repetition++ % 2 == 0) {
        runOurs();
        runPeer();
      } else {
        runPeer();
        runOurs();
      }
      Check(ours.size() == 3 && peer.size() == 3, "a side answered too few numbers");
    } catch (const std::exception& error) {
      state.SkipWithError(error.what());
      return;
    }
    if (ours[2] != peer[2]) return state.SkipWithError("the sides read back other values");
    nvxbench::ReportComparison(state, "sqlite", ours[0], peer[0], kRewrites, "rewrite");
    const auto live = static_cast<double>(LiveBytes());
    state.counters["blob_file_per_live"] = ours[1] / live;
    state.counters["sqlite_file_per_live"] = peer[1] / live;
  }
}
BENCHMARK(BM_LongValueRewrite)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->Apply(nvxbench::Comparison);

const bool summarised = nvxbench::AddToSummary({
    {"BM_LongValueRewrite/0", nvxbench::RatioCounter("sqlite", "rewrite"), "SQLite",
     "long values rewritten (folder): 200 blobs of 64 KB to 1 MB", nvxbench::SummaryGroup::LikeForLike},
    {"BM_LongValueRewrite/1", nvxbench::RatioCounter("sqlite", "rewrite"), "SQLite",
     "long values rewritten (single file): 200 blobs of 64 KB to 1 MB", nvxbench::SummaryGroup::LikeForLike},
});

} // namespace long_value_bench
