#pragma once
// TNvxDecodedCacheOf: the decoded forms (TNvxDecodedCode, TNvxDecodedCondition)
// of the codes an evaluator ran, found by the code's bytes and start, so a
// code changed in place (a condition gaining its skip markers) or a copy made
// per call is found by what it holds. Codes the form does not cover are
// remembered as such, so the translator runs once per code. At most
// kMaxEntries are kept; the four found last are compared first, so a
// condition's operands, run record by record, are found without hashing
// their code again. While a decoded form runs, a run nested in it (a text
// evaluated, a record loop's argument) finds codes without putting any
// entry out (Keep), so the running form stays alive.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

template <class TDecoded>
class TNvxDecodedCacheOf {
public:
  // The decoded form of Code from Start; nullptr when it is not covered,
  // or when Keep and the code would put another entry out.
  const TDecoded* Find(std::string_view Code, int32_t Start, bool Keep = false) {
    for (const TEntry* entry : recent_)
      if (entry != nullptr && entry->Start == Start && entry->Bytes == Code) return entry->Decoded.get();
    const size_t key = std::hash<std::string_view>()(Code) ^ (static_cast<size_t>(Start) * 0x9E3779B97F4A7C15ull);
    if (auto found = entries_.find(key); found != entries_.end()) {
      TEntry& entry = found->second;
      if (entry.Start != Start || entry.Bytes != Code) {
        if (Keep) return nullptr;
        entry = {std::string(Code), Start, TDecoded::Translate(Code, Start)};
      }
      return Remembered(entry).Decoded.get();
    }
    if (entries_.size() >= kMaxEntries) {
      if (Keep) return nullptr;
      Clear();
    }
    TEntry& entry = entries_[key];
    entry = {std::string(Code), Start, TDecoded::Translate(Code, Start)};
    return Remembered(entry).Decoded.get();
  }
  void Clear() noexcept {
    entries_.clear();
    recent_.fill(nullptr);
  }

private:
  static constexpr size_t kMaxEntries = 256;
  struct TEntry {
    std::string Bytes;
    int32_t Start = 0;
    std::unique_ptr<TDecoded> Decoded;
  };
  TEntry& Remembered(TEntry& Entry) noexcept {
    recent_[nextRecent_] = &Entry; // map nodes keep their place when the map grows
    nextRecent_ = (nextRecent_ + 1) % recent_.size();
    return Entry;
  }
  std::unordered_map<size_t, TEntry> entries_; // by the hash of bytes and start
  std::array<TEntry*, 4> recent_{};
  size_t nextRecent_ = 0;
};
