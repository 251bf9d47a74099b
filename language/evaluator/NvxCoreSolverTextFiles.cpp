// The language's text files by handle (group 204), the print-out's text
// attributes (group 209), the text to print (operand 210) and ExecMacro
// (operand 220), which evaluates expressions in the context of another
// module. The first three read their arguments through TNvxBuiltinCall, so
// the decoded form calls them with its argument nodes as it calls the other
// groups.

#include <algorithm>

#include "foundation/NvxCodePage.h"
#include "foundation/NvxErrors.h"
#include "language/values/Nvx02Values.h"
#include "language/evaluator/NvxBuiltinCall.h"
#include "language/evaluator/NvxCoreSolver.h"
#include "language/lexicon/Nvx02CodeBytes.h"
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

// An Integer argument as the walker reads one: Default unless it is an Integer.
int64_t IntegerArgument(TNvxBuiltinCall& Call, uint8_t Byte, bool Required, int64_t Default = 0) {
  TNvxVariant value;
  if (!Call.Converted(Byte, kEasyTypeInteger, Required, value)) return Default;
  return value.Kind() == kEasyTypeInteger ? value.Integer() : Default;
}

} // namespace

void NvxEvalTextFileFunction(TNvxBuiltinCall Call, TNvxVariant& Value) {
  uint8_t function = 0;
  if (!Call.FunctionNumber(function)) return;
  if (function < kReset || function > kAppend) return Call.Fail(NvxErr::TextNotAllowedHere, FunctionText(function));
  const bool opens = function == kReset || function == kRewrite || function == kAppend;
  const bool writes = function == kWrite || function == kWriteln;

  // The arguments: a file name, or a handle and what the member adds.
  TNvxVariant name, text;
  int64_t handle = 0, count = 1;
  if (opens) {
    if (!Call.Converted(NvxCode::Open, kEasyTypeString, true, name)) return;
  } else {
    handle = IntegerArgument(Call, NvxCode::Open, true);
    if (writes) Call.Converted(NvxCode::And, kEasyTypeString, true, text);
    if (function == kRead && !Call.Failed()) count = IntegerArgument(Call, NvxCode::And, false, 1);
  }
  if (!Call.Close()) return;

  // The neutral values, which the acting members replace.
  if (writes)
    Value = text;
  else if (function == kRead || function == kReadLn)
    Value.SetString(u"");
  else
    Value.SetInteger(0);
  if (!Call.MayAct()) {
    if (!writes) Call.Defer();
    return;
  }
  if (Call.RefusedInTableText(TextFileName(function))) return;
  Call.Guarded([&] {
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

void NvxEvalTextAttributeFunction(TNvxBuiltinCall Call, TNvxVariant& Value) {
  uint8_t function = 0;
  if (!Call.FunctionNumber(function)) return;
  if (function != kBold && function != kItalic) return Call.Fail(NvxErr::TextNotAllowedHere, FunctionText(function));
  const int64_t on = IntegerArgument(Call, NvxCode::Open, true);
  if (!Call.Close()) return;
  const char16_t character = function == kBold ? (on != 0 ? kBoldOn : kBoldOff) : (on != 0 ? kItalicOn : kItalicOff);
  Value.SetString(std::u16string(1, character));
}

// 210: a text to print; the host prints it in the run pass with actions allowed.
void NvxEvalPrint(TNvxBuiltinCall Call, TNvxVariant& Value) {
  std::string text;
  if (!Call.ShortText(text)) return;
  Value.SetString(NvxAnsiToWide(text));
  if (!Call.MayAct() || Call.RefusedInTableText(u"Print")) return;
  if (const int16_t result = Call.Print(text)) Call.Fail(result < 0 ? static_cast<int16_t>(-result) : result);
}

// The walker reaches them as every group: a replaying walker takes the
// outcome a decoded call kept where the member would act.
void TNvxCoreSolver::EvalTextFile(TNvxVariant& Value) {
  EvalBuiltin(NvxCode::GroupTextFile, NvxEvalTextFileFunction, Value);
}

void TNvxCoreSolver::EvalTextAttribute(TNvxVariant& Value) {
  EvalBuiltin(NvxCode::GroupAttribute, NvxEvalTextAttributeFunction, Value);
}

// ExecMacro("(" module name, expressions ")"): the host makes the module
// current; every module entered is left again, also when an expression fails.
void TNvxCoreSolver::EvalExecMacro(TNvxVariant& Value) {
  if (RefusedInTableText(u"ExecMacro")) return;
  Value.Clear();
  TNvxVariant module;
  const bool opened = Accept(NvxCode::Open) && Peek() == NvxCode::StringConst;
  int32_t at = position_;
  if (!opened || ReadCodeConstant(CodeView(), at, module) != 0 || module.Kind() != kEasyTypeString ||
      module.Text().empty())
    return Fail(NvxErr::SyntaxError, u"ExecMacro");
  position_ = at;
  // A statement replayed after its decoded run takes the construct's outcome
  // of that run: the module is not entered, its expressions not run again.
  if (ReplayedConstruct(Value, true)) return;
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
