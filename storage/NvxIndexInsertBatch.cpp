// The keys an index file holds back from its tree, sorted when they go in.

#include "storage/NvxIndexInsertBatch.h"

#include <algorithm>
#include <cstring>

#include "foundation/NvxPageMan.h"

void TNvxIndexInsertBatch::Start(int32_t KeyLength, size_t MaxBytes, TNvxPageManager* Cache) {
  if (Active()) return Grow(MaxBytes);
  if (KeyLength <= 0) return;
  keyLength_ = KeyLength;
  maxBytes_ = std::max(MaxBytes, size_t(KeyLength));
  cache_ = Cache;
  // Nothing is taken yet: Add takes the room as the keys come.
}

void TNvxIndexInsertBatch::Grow(size_t MaxBytes) {
  if (MaxBytes <= maxBytes_) return;
  maxBytes_ = MaxBytes;
  Take(maxBytes_);
}

void TNvxIndexInsertBatch::Take(size_t Bytes) {
  if (Bytes <= granted_) return;
  // The keys never grow the buffer past its room: a full batch goes in
  // before the next key joins it. Reserved first: a batch whose memory
  // cannot be had stays as it was.
  keys_.reserve(Bytes + size_t(keyLength_));
  granted_ = Bytes;
  if (cache_ != nullptr) {
    const int64_t more = std::min(static_cast<int64_t>(granted_) - reserved_, cache_->CacheLimit());
    if (more > 0) {
      cache_->ReserveCache(more);
      reserved_ += more;
    }
  }
}

void TNvxIndexInsertBatch::Stop() noexcept {
  std::vector<uint8_t>().swap(keys_);
  keyLength_ = 0;
  maxBytes_ = 0;
  granted_ = 0;
  if (cache_ != nullptr) cache_->ReleaseCache(reserved_);
  cache_ = nullptr;
  reserved_ = 0;
}

void TNvxIndexInsertBatch::Add(const uint8_t* Key) {
  // The room doubles in steps up to the batch's size: a small batch takes
  // about what its keys need, a large one few steps.
  if (keys_.size() + size_t(keyLength_) > granted_ && granted_ < maxBytes_)
    Take(std::min(maxBytes_, std::max({granted_ * 2, kFirstStep, keys_.size() + size_t(keyLength_)})));
  keys_.insert(keys_.end(), Key, Key + keyLength_);
}

bool TNvxIndexInsertBatch::DropLast(const uint8_t* Key) {
  const auto length = size_t(keyLength_);
  if (keys_.size() < length || length == 0) return false;
  if (std::memcmp(keys_.data() + keys_.size() - length, Key, length) != 0) return false;
  keys_.resize(keys_.size() - length);
  return true;
}

void TNvxIndexInsertBatch::DropFirst(int32_t Count) {
  const size_t bytes = std::min(keys_.size(), size_t(std::max(Count, 0)) * size_t(keyLength_));
  keys_.erase(keys_.begin(), keys_.begin() + static_cast<std::ptrdiff_t>(bytes));
}

void TNvxIndexInsertBatch::Permute(const std::vector<uint32_t>& Order) {
  const auto length = size_t(keyLength_);
  std::vector<uint8_t> sorted;
  sorted.reserve(keys_.capacity()); // the room stays as taken
  sorted.resize(keys_.size());
  for (size_t i = 0; i < Order.size(); ++i) std::memcpy(sorted.data() + i * length, Key(int32_t(Order[i])), length);
  keys_.swap(sorted);
}
