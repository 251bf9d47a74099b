#pragma once
// A variable set for one scope and given its former value back when the
// scope ends, also when an exception leaves it; and a call made at the end of
// a scope.

#include <utility>

template <class T>
class TNvxScopedValue {
public:
  TNvxScopedValue(T& Variable, T Value) : variable_(Variable), saved_(std::exchange(Variable, std::move(Value))) {}
  ~TNvxScopedValue() { variable_ = std::move(saved_); }
  TNvxScopedValue(const TNvxScopedValue&) = delete;
  TNvxScopedValue& operator=(const TNvxScopedValue&) = delete;

private:
  T& variable_;
  T saved_;
};

template <class TCall>
class TNvxScopeExit {
public:
  explicit TNvxScopeExit(TCall Call) : call_(std::move(Call)) {}
  ~TNvxScopeExit() { call_(); }
  TNvxScopeExit(const TNvxScopeExit&) = delete;
  TNvxScopeExit& operator=(const TNvxScopeExit&) = delete;

private:
  TCall call_;
};
