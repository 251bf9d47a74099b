// The language's text files by handle (group 204), the print-out's text
// attributes (group 209) and ExecMacro (operand 220), which evaluates
// expressions in the context of another module.

#include <algorithm>

#include "foundation/NvxCodePage.h"
#include "foundation/NvxErrors.h"
#include "language/values/Nvx02Values.h"
#include "language/evaluator/NvxCoreSolver.h"
#include "language/files/NvxEasyFile.h"
#include "language/values/NvxScopedValue.h"

namespace {

// Group 204.
constexpr uint8_t kReset = 1;
constexpr uint8_t kRewrite = 2;
constexpr uint8_t kWrite = 3;
constexpr uint8_t kWriteln = 4;
constexpr uint8_t kRead = 5;
constexpr uint8_t kReadLn = 6;
constexpr uint8_t kEoT = 7;
constexpr uint8_t kClose = 8;
constexpr uint8_t kAppend = 9;

// Group 209 and the characters the print-out reads as switches.
constexpr uint8_t kBold = 1;
constexpr uint8_t kItalic = 2;
constexpr char16_t kBoldOn = 6, kBoldOff = 7, kItalicOn = 11, kItalicOff = 12;

std::u16string FunctionText(uint8_t Function) { return std::u16string(1, static_cast<char16_t>(Function)); }

std::u16string_view TextFileName(uint8_t Function) {
  switch (Function) {
    case kReset: return u"Reset";
    case kRewrite: return u"Rewrite";
    case kAppend: return u"TAppend";
    case kWrite: return u"Write";
    case kWriteln: return u"Writeln";
    case kRead: return u"Read";
    case kReadLn: return u"ReadLn";
    case kEoT: return u"EoT";
    default: return u"Close";
  }
}

} // namespace

void TNvxCoreSolver::EvalTextFile(TNvxVariant& Value) {
  uint8_t function = 0;
  if (!Read(ReadCodeByte, function)) return;
  if (function < kReset || function > kAppend) return Fail(NvxErr::TextNotAllowedHere, FunctionText(function));
  const bool opens = function == kReset || function == kRewrite || function == kAppend;
  const bool writes = function == kWrite || function == kWriteln;

  // The arguments: a file name, or a handle and what the member adds.
  TNvxVariant name, text;
  int64_t handle = 0, count = 1;
  if (opens) {
    if (!ReadArgument(NvxCode::Open, kEasyTypeString, true, name)) return;
  } else {
    handle = ReadIntegerArgument(NvxCode::Open, true);
    if (writes) ReadArgument(NvxCode::And, kEasyTypeString, true, text);
    if (function == kRead && !Failed()) count = ReadIntegerArgument(NvxCode::And, false, 1);
  }
  if (!ReadClose()) return;

  // The neutral values, which the acting members replace.
  if (writes)
    Value = text;
  else if (function == kRead || function == kReadLn)
    Value.SetString(u"");
  else
    Value.SetInteger(0);
  if (!MayAct()) {
    if (!writes) Defer();
    return;
  }
  if (RefusedInTableText(TextFileName(function))) return;
  Guarded([&] {
    switch (function) {
      case kReset: return Value.SetInteger(EasyFileOpen(name.Text(), kEncodingAnsi, kEasyFileRead));
      case kRewrite: return Value.SetInteger(EasyFileOpen(name.Text(), kEncodingAnsi, kEasyFileCreate));
      case kAppend: return Value.SetInteger(EasyFileOpen(name.Text(), kEncodingAnsi, kEasyFileAppend));
      case kWrite: return EasyFileWrite(text.Text(), handle);
      case kWriteln: return EasyFileWriteLine(text.Text(), handle);
      case kRead:
        return Value.SetString(EasyFileRead(static_cast<int32_t>(std::clamp<int64_t>(count, 0, INT32_MAX)), handle));
      case kReadLn: return Value.SetString(EasyFileReadLine(handle));
      case kEoT: return Value.SetInteger(EasyFileEof(handle));
      default: return EasyFileClose(handle);
    }
  });
}

void TNvxCoreSolver::EvalTextAttribute(TNvxVariant& Value) {
  uint8_t function = 0;
  if (!Read(ReadCodeByte, function)) return;
  if (function != kBold && function != kItalic) return Fail(NvxErr::TextNotAllowedHere, FunctionText(function));
  const int64_t on = ReadIntegerArgument(NvxCode::Open, true);
  if (!ReadClose()) return;
  const char16_t character = function == kBold ? (on != 0 ? kBoldOn : kBoldOff) : (on != 0 ? kItalicOn : kItalicOff);
  Value.SetString(std::u16string(1, character));
}

// ExecMacro("(" module name, expressions ")"): the host makes the module
// current; every module entered is left again, also when an expression fails.
void TNvxCoreSolver::EvalExecMacro(TNvxVariant& Value) {
  if (RefusedInTableText(u"ExecMacro")) return;
  Value.Clear();
  TNvxVariant module;
  const bool opened = Accept(NvxCode::Open) && Peek() == NvxCode::StringConst;
  int32_t at = position_;
  if (!opened || ReadCodeConstant(*code_, at, module) != 0 || module.Kind() != kEasyTypeString ||
      module.Text().empty())
    return Fail(NvxErr::SyntaxError, u"ExecMacro");
  position_ = at;
  const std::string fileName = NvxWideToAnsi(module.Text());
  if (!host_->OnEnterModule(fileName)) return Fail(NvxErr::FileNotFoundOrAccessDenied, module.Text());
  struct TModuleLeave {
    TNvxHostCallbacks& Host;
    ~TModuleLeave() { Host.OnLeaveModule(); }
  } const leave{*host_};
  while (!Failed() && Accept(NvxCode::And)) {
    const TNvxScopedValue<bool> single(singleFactor_, false);
    EvalExpression(Value);
  }
  ReadClose();
}
