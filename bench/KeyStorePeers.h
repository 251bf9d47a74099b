#pragma once
// The peers of the B-tree comparisons, set up for the same durability as our
// tree in the benchmark (no sync, no journal, no other process):
// - SQLite: "CREATE TABLE t(k BLOB PRIMARY KEY) WITHOUT ROWID" in single-thread
//   mode, exclusive locking, journal off, synchronous off, the given page size
//   and a cache that holds every page;
// - LMDB: one unnamed database of keys with empty values, no sync and no lock
//   file, in its default (read-only map) mode; its page size is the system's.

#include <cstdint>
#include <memory>
#include <string>

#include "bench/BenchKeySet.h"

namespace nvxbench {

// SQLite must not have been used in this process before (it is put into
// single-thread mode); run it in a child process of its own.
std::unique_ptr<KeyStore> MakeSqliteStore(const std::string& Folder, int32_t PageSize, int64_t CacheBytes);
std::unique_ptr<KeyStore> MakeLmdbStore(const std::string& Folder);

} // namespace nvxbench
