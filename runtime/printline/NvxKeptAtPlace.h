#pragma once
// TNvxKeptAtPlace: what the runs of a job make from a text in its code, kept
// by the text's place (a key that starts with the text's address) while the
// text's bytes stay those it was made from. Other bytes at a place make it
// anew; the replaced one stays alive, as a run may still be using it. Past
// the bounds (places kept, values replaced) nothing more is kept and the
// caller goes its slower way.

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
    auto found = entries_.find(Key);
    if (found == entries_.end()) {
      if (entries_.size() >= maxPlaces_) return nullptr;
      found = entries_.try_emplace(Key).first;
    }
    TEntry& entry = found->second;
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
  size_t maxPlaces_;
  size_t maxReplaced_;
  std::unordered_map<TKey, TEntry, THash> entries_;
  std::vector<std::unique_ptr<TValue>> replaced_;
};
