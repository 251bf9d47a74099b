#pragma once
// TNvxKeptCode: a code that one caller runs again and again (a report's group
// formula, once per record): a copy of its bytes that the runs may mark in
// place, and the decoded form of those bytes (NvxDecodedCode.h), translated
// once instead of looked up in the evaluator's cache on every call. The form
// remembers the bytes it was made from: bytes changed since are translated
// again, so a kept code runs exactly as the same code given anew.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class TNvxDecodedCode;

class TNvxKeptCode {
public:
  explicit TNvxKeptCode(std::string_view Code);
  ~TNvxKeptCode();
  TNvxKeptCode(const TNvxKeptCode&) = delete;
  TNvxKeptCode& operator=(const TNvxKeptCode&) = delete;

  std::string& Code() noexcept { return code_; }
  // The decoded form of the code from Start; nullptr when the form does not
  // cover it. While a run of the form is under way (Enter/Leave), a changed
  // code gives nullptr instead of a new form, so the running one stays.
  const TNvxDecodedCode* Decoded(int32_t Start);
  void Enter() noexcept { ++running_; }
  void Leave() noexcept { --running_; }

private:
  std::string code_;
  std::string translatedFrom_;
  int32_t translatedStart_ = 0;
  bool translated_ = false;
  int32_t running_ = 0;
  std::unique_ptr<TNvxDecodedCode> decoded_;
};
