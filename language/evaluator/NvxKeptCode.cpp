/*
 * Keeps one decoded form for one start, made on first use; a different start or different bytes
 * replace it.
 */
#include "language/evaluator/NvxKeptCode.h"

#include "language/evaluator/NvxDecodedCode.h"

TNvxKeptCode::TNvxKeptCode(std::string_view Code) : code_(Code) {}

TNvxKeptCode::~TNvxKeptCode() = default;

const TNvxDecodedCode* TNvxKeptCode::Decoded(int32_t Start) {
  if (translated_ && translatedStart_ == Start && translatedFrom_ == code_) return decoded_.get();
  if (running_ > 1) return nullptr; // an outer run still uses the form
  // A null answer is remembered too, so bytes the form does not cover are not translated again.
  decoded_ = TNvxDecodedCode::Translate(code_, Start);
  translatedFrom_ = code_;
  translatedStart_ = Start;
  translated_ = true;
  return decoded_.get();
}
