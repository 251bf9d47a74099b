#pragma once
// The result types of the relation layer and everything built on it.
//
// The engine interface carries three kinds of numbers in one signed 16-bit
// result: engine results (0, or minus an engine error number), values that an
// operation hands back in the same word (a slot, an ordinal), and the outcome
// of a step through an index (0 a key, 1 no key). Each kind is its own small
// value type here, so that one cannot be taken for another: converting is
// always written out, and Raw() is read only where a number leaves for the
// engine interface.

#include <cstdint>

#include "foundation/hvUtils.h"

// An engine result: 0 for success, a positive value where an operation says
// so, minus the engine error number (1 to 188) for failure.
class [[nodiscard]] TNvxResult {
public:
  constexpr TNvxResult() noexcept = default;

  static constexpr TNvxResult Success() noexcept { return TNvxResult(0); }
  // A value of 0 or more handed back as the result (a slot, an ordinal).
  static TNvxResult Value(int16_t Value) {
    hvPrecondition(Value >= 0, "a result value is 0 or more");
    return TNvxResult(Value);
  }
  // Failure with engine error Number (given positive).
  static TNvxResult Error(int16_t Number) {
    hvPrecondition(Number > 0, "an engine error number is positive");
    return TNvxResult(static_cast<int16_t>(-Number));
  }
  // A result of a lower layer that answers in raw numbers.
  static constexpr TNvxResult FromRaw(int16_t Raw) noexcept { return TNvxResult(Raw); }

  constexpr bool Ok() const noexcept { return value_ >= 0; }
  constexpr bool Failed() const noexcept { return value_ < 0; }
  // The engine error number of a failure, 0 for success.
  constexpr int16_t ErrorNumber() const noexcept { return value_ < 0 ? static_cast<int16_t>(-value_) : 0; }
  // The value of a success.
  constexpr int16_t Value() const noexcept { return value_ < 0 ? 0 : value_; }
  // The number as the engine interface passes it on.
  constexpr int16_t Raw() const noexcept { return value_; }

  friend constexpr bool operator==(TNvxResult, TNvxResult) noexcept = default;

private:
  constexpr explicit TNvxResult(int16_t Value) noexcept : value_(Value) {}

  int16_t value_ = 0;
};

// A record number, count, length or auto-number (0 or more), or minus an
// engine error number.
class [[nodiscard]] TNvxNumberResult {
public:
  constexpr TNvxNumberResult() noexcept = default;

  static TNvxNumberResult Value(int32_t Value) {
    hvPrecondition(Value >= 0, "a result value is 0 or more");
    return TNvxNumberResult(Value);
  }
  static TNvxNumberResult Error(int16_t Number) {
    hvPrecondition(Number > 0, "an engine error number is positive");
    return TNvxNumberResult(-Number);
  }
  // The error of a failed result; a successful one gives nothing to carry.
  static TNvxNumberResult From(TNvxResult Failure) {
    hvPrecondition(Failure.Failed(), "only a failure is carried over");
    return TNvxNumberResult(Failure.Raw());
  }
  static constexpr TNvxNumberResult FromRaw(int32_t Raw) noexcept { return TNvxNumberResult(Raw); }

  constexpr bool Ok() const noexcept { return value_ >= 0; }
  constexpr bool Failed() const noexcept { return value_ < 0; }
  constexpr int32_t Value() const noexcept { return value_ < 0 ? 0 : value_; }
  constexpr int16_t ErrorNumber() const noexcept { return value_ < 0 ? static_cast<int16_t>(-value_) : 0; }
  // Success, or the failure as an engine result.
  constexpr TNvxResult Status() const noexcept {
    return TNvxResult::FromRaw(value_ < 0 ? static_cast<int16_t>(value_) : int16_t{0});
  }
  constexpr int32_t Raw() const noexcept { return value_; }

  friend constexpr bool operator==(TNvxNumberResult, TNvxNumberResult) noexcept = default;

private:
  constexpr explicit TNvxNumberResult(int32_t Value) noexcept : value_(Value) {}

  int32_t value_ = 0;
};

// One step through an index: a key was found (and copied into the caller's
// key buffer), no key is there (not found, or past either end), or an error.
class [[nodiscard]] TNvxKeyResult {
public:
  static constexpr TNvxKeyResult Found() noexcept { return TNvxKeyResult(0); }
  static constexpr TNvxKeyResult NoKey() noexcept { return TNvxKeyResult(1); }
  static TNvxKeyResult Error(int16_t Number) {
    hvPrecondition(Number > 0, "an engine error number is positive");
    return TNvxKeyResult(static_cast<int16_t>(-Number));
  }
  // An index file's answer: 0, 1 or a negative result.
  static constexpr TNvxKeyResult FromIndex(int16_t Raw) noexcept { return TNvxKeyResult(Raw); }

  constexpr bool IsFound() const noexcept { return value_ == 0; }
  constexpr bool IsNoKey() const noexcept { return value_ == 1; }
  constexpr bool Failed() const noexcept { return value_ < 0; }
  // The failure as an engine result; success for Found and NoKey.
  constexpr TNvxResult Status() const noexcept {
    return TNvxResult::FromRaw(value_ < 0 ? value_ : int16_t{0});
  }
  constexpr int16_t Raw() const noexcept { return value_; }

  friend constexpr bool operator==(TNvxKeyResult, TNvxKeyResult) noexcept = default;

private:
  constexpr explicit TNvxKeyResult(int16_t Value) noexcept : value_(Value) {}

  int16_t value_ = 0;
};
