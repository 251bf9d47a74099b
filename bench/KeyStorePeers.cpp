/*
 * Puts SQLite and LMDB behind the one KeyStore interface, so that a benchmark can drive both with
 * the same key set. Constructing a store opens its database file inside the given folder and
 * leaves an empty key space ready. InsertAll then loads the keys in a single write transaction,
 * and LookupAll and ScanAll read back what it committed. Keys are passed by pointer and length,
 * without a conversion, and the values carry no data.
 */
#include "bench/KeyStorePeers.h"

#include <lmdb.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <vector>

#include "bench/BenchSqlite.h"

namespace nvxbench {

namespace {

// ---- SQLite

class SqliteStore : public KeyStore {
public:
  SqliteStore(const std::string& Folder, int32_t PageSize, int64_t CacheBytes)
      : path_(Folder + "/bench.db"), db_(path_) {
    // The page size has to come before CREATE TABLE: SQLite fixes it when the first page is
    // written, and later only a VACUUM would change it.
    db_.Exec("PRAGMA page_size=" + std::to_string(PageSize));
    db_.Exec("PRAGMA locking_mode=EXCLUSIVE");
    db_.Exec("PRAGMA journal_mode=OFF");
    db_.Exec("PRAGMA synchronous=OFF");
    // A negative cache_size counts KiB instead of pages: 67108864 bytes become -65536, whatever
    // the page size.
    db_.Exec("PRAGMA cache_size=-" + std::to_string(CacheBytes / 1024));
    db_.Exec("CREATE TABLE t(k BLOB PRIMARY KEY) WITHOUT ROWID");
  }
  void InsertAll(const KeySet& Keys) override {
    db_.Exec("BEGIN");
    Statement insert(db_, "INSERT INTO t(k) VALUES(?)");
    for (int32_t i = 0; i < Keys.Count(); ++i) {
      // SQLITE_STATIC makes SQLite keep the pointer without copying, so the key bytes must stay in
      // place until the step is done.
      sqlite3_bind_blob(insert.Get(), 1, Keys.Key(i), Keys.KeyLength(), SQLITE_STATIC);
      // A duplicate key violates the primary key and throws here, whereas the LMDB store accepts
      // it.
      if (sqlite3_step(insert.Get()) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db_.Get()));
      // Without the reset, the next bind on the stepped statement would be refused.
      sqlite3_reset(insert.Get());
    }
    db_.Exec("COMMIT");
  }

  int64_t LookupAll(const KeySet& Keys) override {
    int64_t found = 0;
    db_.Exec("BEGIN");
    Statement select(db_, "SELECT 1 FROM t WHERE k=?");
    for (int32_t i = 0; i < Keys.Count(); ++i) {
      sqlite3_bind_blob(select.Get(), 1, Keys.Lookup(i), Keys.KeyLength(), SQLITE_STATIC);
      if (sqlite3_step(select.Get()) == SQLITE_ROW) ++found;
      sqlite3_reset(select.Get());
    }
    db_.Exec("COMMIT");
    return found;
  }

  ScanResult ScanAll() override {
    ScanResult result;
    // The blob pointer holds only until the next step, so each key goes to the result at once.
    Statement scan(db_, "SELECT k FROM t");
    while (sqlite3_step(scan.Get()) == SQLITE_ROW) result.Add(static_cast<const uint8_t*>(sqlite3_column_blob(scan.Get(), 0)));
    return result;
  }

  int64_t FileBytes() override { return int64_t(std::filesystem::file_size(path_)); }

  int32_t PageSize() override {
    Statement pragma(db_, "PRAGMA page_size");
    sqlite3_step(pragma.Get());
    return sqlite3_column_int(pragma.Get(), 0);
  }

private:
  using Statement = SqliteDatabase::Statement;

  // Declared before db_, which is opened from it in the initializer list.
  std::string path_;
  SqliteDatabase db_;
};

// ---- LMDB

void Check(int Result, const char* What) {
  if (Result != MDB_SUCCESS) throw std::runtime_error(std::string(What) + ": " + mdb_strerror(Result));
}

// A transaction that is aborted unless committed.
class LmdbTransaction {
public:
  LmdbTransaction(MDB_env* Env, unsigned Flags) { Check(mdb_txn_begin(Env, nullptr, Flags, &txn_), "mdb_txn_begin"); }
  ~LmdbTransaction() {
    if (txn_ != nullptr) mdb_txn_abort(txn_);
  }
  LmdbTransaction(const LmdbTransaction&) = delete;
  LmdbTransaction& operator=(const LmdbTransaction&) = delete;
  MDB_txn* Get() const { return txn_; }
  void Commit() {
    MDB_txn* txn = txn_;
    // Cleared before the commit, because LMDB frees the transaction even when committing fails;
    // the destructor would otherwise abort a freed handle.
    txn_ = nullptr;
    Check(mdb_txn_commit(txn), "mdb_txn_commit");
  }

private:
  MDB_txn* txn_ = nullptr;
};

class LmdbStore : public KeyStore {
public:
  explicit LmdbStore(const std::string& Folder) : path_(Folder + "/bench.mdb") {
    MDB_env* env = nullptr;
    Check(mdb_env_create(&env), "mdb_env_create");
    // Owned from here on, so a failure in a later step still closes the environment.
    env_.reset(env);
    // The map size is the upper limit of the database, here 4 GiB; the cast keeps the shift out of
    // int range.
    Check(mdb_env_set_mapsize(env, size_t(4) << 30), "mdb_env_set_mapsize");
    Check(mdb_env_open(env, path_.c_str(), MDB_NOSUBDIR | MDB_NOSYNC | MDB_NOLOCK, 0644), "mdb_env_open");
    LmdbTransaction txn(env, 0);
    Check(mdb_dbi_open(txn.Get(), nullptr, 0, &dbi_), "mdb_dbi_open");
    // Only after this commit may later transactions use the dbi_ handle.
    txn.Commit();
  }
  void InsertAll(const KeySet& Keys) override {
    LmdbTransaction txn(env_.get(), 0);
    MDB_val value{0, nullptr};
    for (int32_t i = 0; i < Keys.Count(); ++i) {
      MDB_val key{size_t(Keys.KeyLength()), const_cast<uint8_t*>(Keys.Key(i))};
      // With flags 0 an existing key is overwritten, so duplicates collapse into one entry.
      Check(mdb_put(txn.Get(), dbi_, &key, &value, 0), "mdb_put");
    }
    txn.Commit();
  }

  int64_t LookupAll(const KeySet& Keys) override {
    int64_t found = 0;
    LmdbTransaction txn(env_.get(), MDB_RDONLY);
    MDB_val value;
    for (int32_t i = 0; i < Keys.Count(); ++i) {
      MDB_val key{size_t(Keys.KeyLength()), const_cast<uint8_t*>(Keys.Lookup(i))};
      if (mdb_get(txn.Get(), dbi_, &key, &value) == MDB_SUCCESS) ++found;
    }
    return found;
  }

  ScanResult ScanAll() override {
    ScanResult result;
    LmdbTransaction txn(env_.get(), MDB_RDONLY);
    MDB_cursor* cursor = nullptr;
    Check(mdb_cursor_open(txn.Get(), dbi_, &cursor), "mdb_cursor_open");
    MDB_val key, value;
    for (int rc = mdb_cursor_get(cursor, &key, &value, MDB_FIRST); rc == MDB_SUCCESS;
         rc = mdb_cursor_get(cursor, &key, &value, MDB_NEXT))
      result.Add(static_cast<const uint8_t*>(key.mv_data));
    // A cursor of a read-only transaction is not freed with it and needs its own close.
    mdb_cursor_close(cursor);
    return result;
  }

  int64_t FileBytes() override { return int64_t(std::filesystem::file_size(path_)); }

  int32_t PageSize() override {
    MDB_stat stat;
    Check(mdb_env_stat(env_.get(), &stat), "mdb_env_stat");
    return int32_t(stat.ms_psize);
  }

private:
  std::string path_;
  std::unique_ptr<MDB_env, decltype(&mdb_env_close)> env_{nullptr, mdb_env_close};
  MDB_dbi dbi_ = 0;
};

} // namespace

std::unique_ptr<KeyStore> MakeSqliteStore(const std::string& Folder, int32_t PageSize, int64_t CacheBytes) {
  return std::make_unique<SqliteStore>(Folder, PageSize, CacheBytes);
}

std::unique_ptr<KeyStore> MakeLmdbStore(const std::string& Folder) { return std::make_unique<LmdbStore>(Folder); }

} // namespace nvxbench
