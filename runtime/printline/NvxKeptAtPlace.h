#pragma once
// TNvxKeptAtPlace: what the runs of a job make from a text in its code, kept
// by the text's place (a key that starts with the text's address) while the
// text's bytes stay those it was made from. Other bytes at a place make it
// anew; the replaced one stays alive, as a run may still be using it. Past
// the bounds (places kept, values replaced) nothing more is kept and the
// caller goes its slower way.

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

template <class TKey, class TValue, class THash = std::hash<TKey>>
class TNvxKeptAtPlace {
public:
  TNvxKeptAtPlace(size_t MaxPlaces, size_t MaxReplaced) : maxPlaces_(MaxPlaces), maxReplaced_(MaxReplaced) {}

  // The value kept at Key for the bytes Placed, made by Make() when there is
  // none for them; nullptr when no more is kept.
  template <class TMake>
  TValue* Of(const TKey& Key, std::string_view Placed, TMake&& Make) {
    TEntry* found = EntryAt(Key);
    if (found == nullptr) return nullptr;
    TEntry& entry = *found;
    if (entry.Value != nullptr && entry.Source == Placed) return entry.Value.get();
    if (entry.Value != nullptr) {
      if (replaced_.size() >= maxReplaced_) return nullptr;
      replaced_.push_back(std::move(entry.Value));
    }
    entry.Source.assign(Placed);
    entry.Value = std::forward<TMake>(Make)();
    return entry.Value.get();
  }

private:
  struct TEntry {
    std::string Source; // the bytes the value was made from
    std::unique_ptr<TValue> Value;
  };

  // The entry at Key, added when new; nullptr once no more places are kept.
  // The places asked for last are compared first, so that the statements
  // and lines that a section runs again and again are found without hashing.
  TEntry* EntryAt(const TKey& Key) {
    for (const TRecent& recent : recent_)
      if (recent.Entry != nullptr && recent.Key == Key) return recent.Entry;
    auto found = entries_.find(Key);
    if (found == entries_.end()) {
      if (entries_.size() >= maxPlaces_) return nullptr;
      found = entries_.try_emplace(Key).first;
    }
    // Map nodes keep their place when the map grows, and none is erased.
    recent_[nextRecent_] = {Key, &found->second};
    nextRecent_ = (nextRecent_ + 1) % recent_.size();
    return &found->second;
  }

  struct TRecent {
    TKey Key{};
    TEntry* Entry = nullptr;
  };
  size_t maxPlaces_;
  size_t maxReplaced_;
  std::unordered_map<TKey, TEntry, THash> entries_;
  std::vector<std::unique_ptr<TValue>> replaced_;
  std::array<TRecent, 4> recent_{};
  size_t nextRecent_ = 0;
};
