#pragma once
// TNvxLineBuffers: the text buffers that runs of print lines borrow and give
// back with their storage, so that a line printed group after group formats
// into storage it already has instead of allocating it anew. A run borrows
// through TLent, which gives the buffer back, emptied, when it ends; nested
// runs (list entries) borrow buffers of their own.

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

class TNvxLineBuffers {
public:
  // Room for every spare buffer up front: giving one back never allocates.
  TNvxLineBuffers() { spare_.reserve(kMaxSpare); }
  TNvxLineBuffers(const TNvxLineBuffers&) = delete;
  TNvxLineBuffers& operator=(const TNvxLineBuffers&) = delete;

  class TLent {
  public:
    explicit TLent(TNvxLineBuffers& From) : from_(From), text_(From.Take()) {}
    ~TLent() { from_.Give(std::move(text_)); }
    TLent(const TLent&) = delete;
    TLent& operator=(const TLent&) = delete;

    std::u16string& operator*() noexcept { return text_; }
    std::u16string* operator->() noexcept { return &text_; }

  private:
    TNvxLineBuffers& from_;
    std::u16string text_;
  };

private:
  // Buffers kept, and the largest storage kept (a long memo's is let go).
  static constexpr size_t kMaxSpare = 16;
  static constexpr size_t kMaxKeptCapacity = 4096;

  std::u16string Take() {
    if (spare_.empty()) return {};
    std::u16string text = std::move(spare_.back());
    spare_.pop_back();
    return text;
  }
  void Give(std::u16string&& Text) noexcept {
    if (spare_.size() >= kMaxSpare || Text.capacity() > kMaxKeptCapacity) return;
    Text.clear();
    spare_.push_back(std::move(Text));
  }

  std::vector<std::u16string> spare_;
};
