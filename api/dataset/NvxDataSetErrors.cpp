/*
 * Turns negative engine interface results into exceptions whose message joins the attempted
 * action, the text of the result code and the engine's last error for the session.
 * NvxCheckApiResult and NvxRaiseApiErrorFmt lead to NvxRaiseApiError, which picks the exception
 * class and message form; NvxRaiseExpressionError builds its own message with the failing source.
 * The engine's error is fetched from the session only at this moment, so a caller should raise
 * before it makes further calls in that session.
 */
#include "api/dataset/NvxDataSetErrors.h"

#include <algorithm>
#include <array>

#include "api/frame/NvxEng.h"
#include "api/session/NvxEngSession.h"
#include "foundation/NvxCodePage.h"
#include "platform/Format.h"

namespace nvx::dataset {

namespace {

// Texts are read as the interface hands them out: at most 255 characters.
constexpr int32_t kTextMaximum = 255;

std::string CodeText(int16_t Code) {
  // Zero-filled and one longer than the length passed on, so the text stays terminated at full
  // length and is empty if nothing was written.
  std::array<char, kTextMaximum + 1> text{};
  (void)NvxGetErrorText(Code, text.data(), kTextMaximum);
  return NvxAnsiToUtf8(text.data());
}

struct TEngineError {
  int16_t Number = 0;
  std::string Text; // UTF-8
};

TEngineError LastEngineError(int16_t Session) {
  TEngineError error;
  std::array<char, kTextMaximum + 1> text{};
  // A failed query gives number 0, which NvxRaiseApiError takes as no engine error.
  if (NvxGetLastError(Session, &error.Number, text.data(), kTextMaximum) < 0) return {};
  error.Text = NvxAnsiToUtf8(text.data());
  return error;
}

bool IsTransportOrSessionCode(int16_t Code) {
  // Works as a range because the codes are negative and adjacent: -108 is the lower bound, -105
  // the upper; -100 falls outside.
  return Code >= NvxApiRaw(TNvxApiCode::ServerCommunication) && Code <= NvxApiRaw(TNvxApiCode::BadSessionHandle);
}

} // namespace

void NvxRaiseApiError(int16_t Session, std::string_view Action, int16_t Code) {
  const bool engineFailure = Code == NvxApiRaw(TNvxApiCode::EngineFailure);
  const std::string codeText = engineFailure ? std::string() : CodeText(Code);
  const std::string action(Action);
  if (IsTransportOrSessionCode(Code))
    throw platform::dataset::EDatabaseError(platform::StrFormat("%s: %s", action.c_str(), codeText.c_str()));
  const TEngineError engine = LastEngineError(Session);
  if (engine.Number == 0)
    throw ENorvexError(Code, platform::StrFormat("%s: %s", action.c_str(), codeText.c_str()), 0);
  if (engineFailure)
    throw ENorvexError(Code, platform::StrFormat("%s: %s", action.c_str(), engine.Text.c_str()), engine.Number);
  throw ENorvexError(Code, platform::StrFormat("%s: %s. %s", action.c_str(), codeText.c_str(), engine.Text.c_str()),
                     engine.Number);
}

void NvxRaiseApiErrorFmt(int16_t Session, const char* Format, std::string_view Argument, int16_t Code) {
  NvxRaiseApiError(Session, platform::StrFormat(Format, std::string(Argument).c_str()), Code);
}

int32_t NvxCheckApiResult(int32_t Result, int16_t Session, const char* Format, std::string_view Argument) {
  // Zero and positive results, such as counts or record numbers, come back unchanged, so calls can
  // be wrapped in place.
  if (Result < 0) NvxRaiseApiErrorFmt(Session, Format, Argument, static_cast<int16_t>(Result));
  return Result;
}

void NvxRaiseExpressionError(int16_t Session, std::u16string_view Expression, int16_t Code) {
  const std::string codeText = CodeText(Code);
  std::array<char16_t, kTextMaximum + 1> source{};
  const int16_t position = NvxGetErrorSource(Session, source.data(), kTextMaximum);
  std::u16string sourceText(source.data());
  // The source up to and including the character at the error position.
  const auto kept = static_cast<size_t>(std::clamp<int32_t>(position + 1, 0, kTextMaximum));
  // Position 4 keeps five characters; a negative position clamps to 0 and leaves the source empty.
  if (sourceText.size() > kept) sourceText.resize(kept);
  const TEngineError engine = LastEngineError(Session);
  const std::string expression = NvxUtf16ToUtf8(Expression);
  std::string message = platform::StrFormat("%s\r\n%s\r\nHinter\r\n%s\r\n%s", codeText.c_str(), expression.c_str(),
                                            NvxUtf16ToUtf8(sourceText).c_str(), engine.Text.c_str());
  throw ENorvexExpressionError(Code, std::move(message), engine.Text, std::move(sourceText),
                               std::u16string(Expression), engine.Number);
}

} // namespace nvx::dataset
