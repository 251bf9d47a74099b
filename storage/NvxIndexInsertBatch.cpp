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
  // The keys never grow the buffer past its budget: a full batch goes in
  // before the next key joins it.
  keys_.reserve(maxBytes_ + size_t(KeyLength));
  if (Cache != nullptr) {
    cache_ = Cache;
    reserved_ = std::min(static_cast<int64_t>(maxBytes_), Cache->CacheLimit());
    cache_->ReserveCache(reserved_);
  }
}

void TNvxIndexInsertBatch::Grow(size_t MaxBytes) {
  if (MaxBytes <= maxBytes_) return;
  // Reserved first: a batch whose memory cannot be had stays as it was.
  keys_.reserve(MaxBytes + size_t(keyLength_));
  maxBytes_ = MaxBytes;
  if (cache_ != nullptr) {
    const int64_t more = std::min(static_cast<int64_t>(maxBytes_) - reserved_, cache_->CacheLimit());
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
  if (cache_ != nullptr) cache_->ReleaseCache(reserved_);
  cache_ = nullptr;
  reserved_ = 0;
}

void TNvxIndexInsertBatch::Add(const uint8_t* Key) { keys_.insert(keys_.end(), Key, Key + keyLength_); }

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
  std::vector<uint8_t> sorted(keys_.size());
  for (size_t i = 0; i < Order.size(); ++i) std::memcpy(sorted.data() + i * length, Key(int32_t(Order[i])), length);
  keys_.swap(sorted);
}
