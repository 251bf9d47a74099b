#pragma once
// The data sets' exceptions and the functions that turn an engine interface
// result into one. Every message starts with the action that was attempted
// (UTF-8), then the interface's text for the result code, then the engine's
// own message when the session has one:
//
//   "%s: %s"      action, code text       (no engine error)
//   "%s: %s"      action, engine text     (code -100 with an engine error)
//   "%s: %s. %s"  action, code text, engine text
//
// Codes -105 to -108 (bad session, server transport) raise the framework's
// EDatabaseError "%s: %s" with the code text; the session is not asked, as it
// can no longer tell anything.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dataset/DatabaseError.h"

namespace nvx::dataset {

class ENorvexError : public platform::dataset::EDatabaseError {
public:
  ENorvexError(int16_t Code, std::string Message, int16_t EngineError)
      : EDatabaseError(std::move(Message)), errorCode_(Code), engineError_(EngineError) {}
  // The interface's result code.
  int16_t ErrorCode() const noexcept { return errorCode_; }
  // The engine error number, 0 when the session had none.
  int16_t EngineError() const noexcept { return engineError_; }

private:
  int16_t errorCode_;
  int16_t engineError_;
};

// A text that did not compile or failed when it ran.
class ENorvexExpressionError : public ENorvexError {
public:
  ENorvexExpressionError(int16_t Code, std::string Message, std::string EngineMessage, std::u16string SourceText,
                         std::u16string Expression, int16_t EngineError)
      : ENorvexError(Code, std::move(Message), EngineError), engineMessage_(std::move(EngineMessage)),
        sourceText_(std::move(SourceText)), expression_(std::move(Expression)) {}
  // The engine's message (UTF-8).
  const std::string& EngineMessage() const noexcept { return engineMessage_; }
  // The compiled source up to and including the error position.
  const std::u16string& SourceText() const noexcept { return sourceText_; }
  const std::u16string& Expression() const noexcept { return expression_; }

private:
  std::string engineMessage_;
  std::u16string sourceText_;
  std::u16string expression_;
};

// Raises the exception for Code after Action failed in Session (see above).
[[noreturn]] void NvxRaiseApiError(int16_t Session, std::string_view Action, int16_t Code);
// The action is Format with its one "%s" replaced by Argument.
[[noreturn]] void NvxRaiseApiErrorFmt(int16_t Session, const char* Format, std::string_view Argument, int16_t Code);
// Raises as NvxRaiseApiErrorFmt when Result is negative; passes Result on otherwise.
int32_t NvxCheckApiResult(int32_t Result, int16_t Session, const char* Format, std::string_view Argument = {});
// Raises ENorvexExpressionError for Expression, which failed with Code:
// "code text\r\nexpression\r\nHinter\r\nsource up to the error\r\nengine text".
[[noreturn]] void NvxRaiseExpressionError(int16_t Session, std::u16string_view Expression, int16_t Code);

} // namespace nvx::dataset
