#pragma once
// TNvxIndexInsertBatch: the keys an index file holds back from its tree while
// it batches its insertions (TNvxIndexFile::StartBatch). The keys are copied
// in as they come; when they go in, they are sorted by the tree's order, so
// that consecutive keys land in the leaf the one before read and each leaf
// is read and written once per batch rather than once per key.
//
// Use (the index file):
//   batch.Start(KeyLength, MaxBytes, cache);
//   batch.Add(key);  if (batch.Full()) { batch.Sort(less); ... batch.Key(i) ...; batch.DropFirst(n); }
//   batch.Stop();

#include <cstddef>
#include <cstdint>
#include <vector>

class TNvxPageManager;

class TNvxIndexInsertBatch {
public:
  TNvxIndexInsertBatch() = default;
  ~TNvxIndexInsertBatch() { Stop(); }
  TNvxIndexInsertBatch(const TNvxIndexInsertBatch&) = delete;
  TNvxIndexInsertBatch& operator=(const TNvxIndexInsertBatch&) = delete;

  // Batching on, for keys of KeyLength bytes, full at MaxBytes (at least one
  // key). The keys' memory counts against Cache's budget (when given): Add
  // takes it as the keys come, in doubling steps up to MaxBytes, and the
  // budget is lower by what is taken (at most the whole budget) until Stop
  // (TNvxPageManager::ReserveCache: changes of the budget meanwhile stand as
  // they would without the batch). While batching, Grow(MaxBytes).
  void Start(int32_t KeyLength, size_t MaxBytes, TNvxPageManager* Cache);
  // A batch that is on, full at MaxBytes when that is more than before, the
  // whole of it taken at once (memory and budget); nothing else changes.
  void Grow(size_t MaxBytes);
  // Batching off; the keys held are dropped, the budget given back.
  void Stop() noexcept;
  bool Active() const { return keyLength_ > 0; }
  bool Empty() const { return keys_.empty(); }
  bool Full() const { return keys_.size() >= maxBytes_; }
  int32_t Count() const { return keyLength_ > 0 ? static_cast<int32_t>(keys_.size() / size_t(keyLength_)) : 0; }
  // Memory held for the keys.
  size_t Bytes() const { return keys_.capacity(); }

  void Add(const uint8_t* Key);
  // Removes the key added last when it holds Key's bytes (the undo of an
  // insertion just made); false, changing nothing, otherwise.
  bool DropLast(const uint8_t* Key);
  // Orders the keys by Less (a strict weak order); equal keys keep the order
  // they came in.
  template <class TLess>
  void Sort(TLess&& Less);
  // Key I (0-based) in the present order.
  const uint8_t* Key(int32_t I) const { return keys_.data() + size_t(I) * size_t(keyLength_); }
  // Removes the first Count keys (those that went into the tree).
  void DropFirst(int32_t Count);
  void Clear() { keys_.clear(); }

private:
  // The room of the first step Add takes.
  static constexpr size_t kFirstStep = 4096;

  // Rearranges the keys into Order (indexes of keys).
  void Permute(const std::vector<uint32_t>& Order);
  // Room for Bytes of keys (and the one that fills them), its budget taken
  // from the cache; nothing when there is that much already.
  void Take(size_t Bytes);

  std::vector<uint8_t> keys_;
  int32_t keyLength_ = 0;
  size_t maxBytes_ = 0;
  // The room taken for keys so far (at most maxBytes_).
  size_t granted_ = 0;
  // The budget taken from the cache while batching.
  TNvxPageManager* cache_ = nullptr;
  int64_t reserved_ = 0;
};

#include <algorithm>
#include <numeric>

template <class TLess>
void TNvxIndexInsertBatch::Sort(TLess&& Less) {
  std::vector<uint32_t> order(static_cast<size_t>(Count()));
  std::iota(order.begin(), order.end(), 0u);
  std::stable_sort(order.begin(), order.end(),
                   [&](uint32_t A, uint32_t B) { return Less(Key(int32_t(A)), Key(int32_t(B))); });
  Permute(order);
}
