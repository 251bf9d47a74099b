#pragma once
// A typed frame on the session stack: pushes a copy of a value when made and,
// when it goes, pops it back and hands it to a restore function, on every
// path out of the scope (errors and exceptions included). Frames nest in
// scope order, so the stack's depth after the scope is its depth before.

#include <functional>
#include <type_traits>
#include <utility>

#include "foundation/NvxStack.h"

template <typename T>
class TNvxSessionStackFrame {
  static_assert(std::is_trivially_copyable_v<T>, "the session stack holds bytes");

public:
  TNvxSessionStackFrame(TNvxStack& Stack, const T& Value, std::function<void(const T&)> Restore)
      : stack_(Stack), mark_(Stack.Push(&Value, sizeof(T))), restore_(std::move(Restore)) {}
  ~TNvxSessionStackFrame() {
    stack_.PopTo(TNvxStackMark{mark_.Depth + 1});
    T value{};
    stack_.Pop(&value, sizeof(T));
    if (restore_) restore_(value);
  }
  TNvxSessionStackFrame(const TNvxSessionStackFrame&) = delete;
  TNvxSessionStackFrame& operator=(const TNvxSessionStackFrame&) = delete;

private:
  TNvxStack& stack_;
  TNvxStackMark mark_;
  std::function<void(const T&)> restore_;
};
