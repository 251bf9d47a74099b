#pragma once
// The listeners of a data set or a data source (its data sources, its links):
// they may join or leave while the list tells them something. One that leaves
// during a walk is not told from then on; one that joins is told from the next
// walk on. A walk allocates nothing, as it runs for every record a data set moves.

#include <algorithm>
#include <cstdint>
#include <vector>

namespace platform::dataset {

template <class T>
class TListenerList {
public:
  void Add(T& Item) { items_.push_back(&Item); }

  void Remove(T& Item) noexcept {
    const auto it = std::find(items_.begin(), items_.end(), &Item);
    if (it == items_.end()) return;
    if (walking_ > 0) {
      *it = nullptr; // dropped when the walk ends
      holes_ = true;
    } else {
      items_.erase(it);
    }
  }

  // The last listener, or none.
  T* Last() const noexcept {
    for (auto it = items_.rbegin(); it != items_.rend(); ++it)
      if (*it != nullptr) return *it;
    return nullptr;
  }

  template <class Visit>
  void ForEach(Visit&& Each) {
    ++walking_;
    const size_t count = items_.size();
    try {
      for (size_t i = 0; i < count; ++i)
        if (items_[i] != nullptr) Each(*items_[i]);
    } catch (...) {
      EndWalk();
      throw;
    }
    EndWalk();
  }

  template <class Visit>
  void ForEach(Visit&& Each) const {
    for (T* item : items_)
      if (item != nullptr) Each(static_cast<const T&>(*item));
  }

private:
  void EndWalk() noexcept {
    if (--walking_ > 0 || !holes_) return;
    items_.erase(std::remove(items_.begin(), items_.end(), nullptr), items_.end());
    holes_ = false;
  }

  std::vector<T*> items_;
  int32_t walking_ = 0;
  bool holes_ = false;
};

} // namespace platform::dataset
