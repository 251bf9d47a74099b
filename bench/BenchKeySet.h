#pragma once
// The work of the key-store comparisons: distinct random keys of one length
// (a million unless told otherwise), in an insertion order and in another order for the lookups, and what
// each store under test does with them.

#include <cstdint>
#include <string>
#include <vector>

namespace nvxbench {

class KeySet {
public:
  static constexpr int32_t kKeyCount = 1'000'000;

  explicit KeySet(int32_t KeyLength, int32_t KeyCount = kKeyCount);
  int32_t KeyLength() const { return keyLength_; }
  int32_t Count() const { return int32_t(keys_.size() / size_t(keyLength_)); }
  const uint8_t* Key(int32_t I) const { return keys_.data() + size_t(I) * size_t(keyLength_); }
  const uint8_t* Lookup(int32_t I) const { return lookups_.data() + size_t(I) * size_t(keyLength_); }

private:
  int32_t keyLength_;
  std::vector<uint8_t> keys_;    // insertion order
  std::vector<uint8_t> lookups_; // lookup order
};

// What a scan in key order saw: the number of keys and a checksum over their
// first bytes in order, equal for every store that keeps the same keys in order.
struct ScanResult {
  int64_t Count = 0;
  uint64_t Checksum = 0;
  void Add(const uint8_t* Key) {
    ++Count;
    Checksum = Checksum * 31 + Key[0];
  }
};

// A store of keys compared byte by byte, as each library under test keeps it,
// in a folder of its own, with no sync to disk and every page in memory.
class KeyStore {
public:
  virtual ~KeyStore() = default;
  // Every key of the set in one transaction, written to the file at the end.
  virtual void InsertAll(const KeySet& Keys) = 0;
  // Every key looked up in the lookup order; returns how many were found.
  virtual int64_t LookupAll(const KeySet& Keys) = 0;
  virtual ScanResult ScanAll() = 0;
  virtual int64_t FileBytes() = 0;
  virtual int32_t PageSize() = 0;
};

} // namespace nvxbench
