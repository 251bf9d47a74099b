// Group 201 (functions of one text) and group 206 (functions of two texts).

#include <algorithm>

#include "foundation/NvxCodePage.h"
#include "foundation/NvxErrors.h"
#include "foundation/NvxShortString.h"
#include "foundation/NvxString.h"
#include "language/lexicon/Nvx02CodeBytes.h"
#include "language/values/Nvx02Values.h"
#include "language/builtins/NvxBuiltins.h"
#include "language/files/NvxCgi.h"
#include "language/evaluator/NvxCoreSolver.h"
#include "language/files/NvxEasyFile.h"
#include "language/lexicon/NvxResWords.h"
#include "language/evaluator/NvxSoundex.h"
#include "platform/Environment.h"
#include "platform/Keyboard.h"
#include "platform/LastError.h"

namespace {

using NvxBuiltinArgument::kOpen;
using NvxBuiltinArgument::kNext;

// Texts handed to the host as short strings.
std::string ShortAnsi(std::u16string_view Text) {
  return NvxWideToAnsi(Text.substr(0, std::min(Text.size(), kShortStringMax)));
}

std::u16string Converted(std::u16string Text, void (*Conversion)(std::u16string&)) {
  Conversion(Text);
  return Text;
}

// ---- pure conversions (every pass)

void Soundex(const std::u16string& Text, TNvxVariant& Value) { Value.SetString(NvxSoundex(Text)); }
void Upper(const std::u16string& Text, TNvxVariant& Value) {
  Value.SetString(Converted(Text, NvxUpperCaseCodePageW));
}
void Lower(const std::u16string& Text, TNvxVariant& Value) {
  Value.SetString(Converted(Text, NvxLowerCaseCodePageW));
}
void Length(const std::u16string& Text, TNvxVariant& Value) { Value.SetInteger(static_cast<int64_t>(Text.size())); }
void Swap(const std::u16string& Text, TNvxVariant& Value) { Value.SetString(Converted(Text, NvxSwapCaretPartsW)); }
void Asc(const std::u16string& Text, TNvxVariant& Value) { Value.SetInteger(Text.empty() ? 0 : Text[0]); }
void OemToAnsi(const std::u16string& Text, TNvxVariant& Value) {
  Value.SetString(Converted(Text, NvxOemToAnsiW));
}
void AnsiToOem(const std::u16string& Text, TNvxVariant& Value) {
  Value.SetString(Converted(Text, NvxAnsiToOemW));
}
// TestLn: trimmed of blanks; a line end after a text that is left.
void TestLn(const std::u16string& Text, TNvxVariant& Value) {
  const size_t first = Text.find_first_not_of(u' ');
  if (first == std::u16string::npos) return Value.SetString(u"");
  const size_t last = Text.find_last_not_of(u' ');
  Value.SetString(Text.substr(first, last - first + 1) + u"\r\n");
}
void GetSize(const std::u16string& Text, TNvxVariant& Value) { Value.SetInteger(EasyFileSize(Text)); }

struct TPureMember {
  uint8_t Number;
  TNvxPureTextFunction Run;
};
constexpr TPureMember kPureMembers[] = {
    {1, Soundex}, {3, Upper}, {5, Length}, {6, Swap}, {9, Asc}, {26, OemToAnsi},
    {27, AnsiToOem}, {37, TestLn}, {38, GetSize}, {46, Lower},
};

// ---- actions (run pass with actions allowed; otherwise the neutral value)

// The I/O result of a CGI write: 0 stays 0, access denied is 1, any other 2.
int64_t CgiResult() {
  const uint32_t result = CgiTakeIOResult();
  return result == 0 ? 0 : result == platform::ERROR_ACCESS_DENIED ? 1 : 2;
}

// The next key-down or key-up message, when its key is among Keys (all keys
// when empty) and held down: its character. Such a message is taken from the
// queue in any case; another kind (a character message) is left for its owner.
std::u16string TestKeys(const std::u16string& Keys) {
  platform::Keyboard& keyboard = platform::CurrentKeyboard();
  const std::optional<platform::KeyMessage> message = keyboard.PeekKey();
  if (!message || message->Message < platform::WM_KEYDOWN || message->Message > platform::WM_KEYUP) return {};
  if (!keyboard.TakeKey(*message)) return {};
  const auto character = static_cast<char16_t>(message->KeyCode & 0xFF);
  if (!Keys.empty() && Keys.find(character) == std::u16string::npos) return {};
  if (!keyboard.IsKeyDown(message->KeyCode)) return {};
  return std::u16string(1, character);
}

// An action member: its neutral value, and what it does when it may act.
struct TActionMember {
  uint8_t Number;
  const char16_t* Name; // for the refusal in table texts; null when it changes nothing outside
  bool TextResult;      // neutral "" instead of 0
  void (*Run)(TNvxCoreSolver&, const std::u16string&, TNvxVariant&);
};

constexpr TActionMember kActionMembers[] = {
    {4, u"DelFile", false,
     [](TNvxCoreSolver&, const std::u16string& Text, TNvxVariant& Value) {
       const std::string name = NvxWideToAnsi(Text);
       NvxSetFileRecAttr(name, 0);
       Value.SetInteger(NvxEraseFile(name));
     }},
    {11, nullptr, true,
     [](TNvxCoreSolver&, const std::u16string& Text, TNvxVariant& Value) {
       Value.SetString(NvxUtf8ToUtf16(platform::EnvironmentVariable(NvxUtf16ToUtf8(Text))));
     }},
    {15, nullptr, false,
     [](TNvxCoreSolver&, const std::u16string& Text, TNvxVariant& Value) {
       Value.SetInteger(NvxIsRegularFile(NvxWideToAnsi(Text)) ? 1 : 0);
     }},
    {17, u"MakeDir", false,
     [](TNvxCoreSolver&, const std::u16string& Text, TNvxVariant& Value) {
       Value.SetInteger(MakeDirResult(NvxUtf16ToUtf8(Text)));
     }},
    {18, u"ChDir", false,
     [](TNvxCoreSolver&, const std::u16string& Text, TNvxVariant& Value) {
       const bool done = platform::SetCurrentDirectory(NvxUtf16ToUtf8(Text));
       Value.SetInteger(ChDirResultOf(done ? platform::ERROR_SUCCESS : platform::GetLastError()));
     }},
    {19, u"RemDir", false,
     [](TNvxCoreSolver&, const std::u16string& Text, TNvxVariant& Value) {
       Value.SetInteger(RemDirResult(NvxUtf16ToUtf8(Text)));
     }},
    {21, u"SetPara", false,
     [](TNvxCoreSolver& Solver, const std::u16string& Text, TNvxVariant& Value) {
       Solver.Host().OnSetParameters(NvxWideToAnsi(Text), 1);
       Value.SetInteger(0);
     }},
    {24, u"Compile", false,
     [](TNvxCoreSolver& Solver, const std::u16string& Text, TNvxVariant& Value) {
       Value.SetInteger(Solver.Host().OnCompileModule(NvxWideToAnsi(Text)));
     }},
    {25, nullptr, false,
     [](TNvxCoreSolver& Solver, const std::u16string& Text, TNvxVariant& Value) {
       Value.SetInteger(Solver.Host().OnGetParameter(ShortAnsi(Text)));
     }},
    {30, nullptr, true,
     [](TNvxCoreSolver&, const std::u16string& Text, TNvxVariant& Value) { Value.SetString(TestKeys(Text)); }},
    {35, u"InitFont", false,
     [](TNvxCoreSolver& Solver, const std::u16string& Text, TNvxVariant& Value) {
       Value.SetInteger(Solver.Host().OnInitFont(NvxWideToAnsi(Text)));
     }},
};

// CgiWrite (41), CgiWriteLn (42), CgiWriteHtm (44): the whole text, then the mapped I/O result.
void (*CgiWriter(uint8_t Number))(std::u16string_view) {
  switch (Number) {
    case 41: return CgiWrite;
    case 42: return CgiWriteLn;
    case 44: return CgiWriteHtml;
    default: return nullptr;
  }
}

// 47 RealVal: the text as a literal, as a Real; Real 0 when it is none.
void RealVal(TNvxBuiltinCall& Call, const std::u16string& Text, TNvxVariant& Value) {
  TNvxVariant literal;
  TNvxCoreSolver& solver = Call.Solver();
  int16_t result = ParseValueLiteral(Text, literal);
  if (result == 0) result = solver.ConvertValue(literal, literal, false, kEasyTypeReal);
  if (result == 0 && literal.Kind() == kEasyTypeReal) return Value.SetReal(literal.Real());
  Value.SetReal(0);
  if (Call.MayAct()) Call.Fail(static_cast<int16_t>(result < 0 ? -result : NvxErr::TypeMismatch), Text);
}

// 22 Val, 23 ValStr: the text evaluated as code, in the run pass only.
void EvalText(TNvxBuiltinCall& Call, bool AsString, const std::u16string& Text, TNvxVariant& Value) {
  if (!Text.empty() && Call.MayAct() && Call.EvaluateText(Text, Value)) return;
  if (AsString)
    Value.SetString(u"");
  else
    Value.SetReal(0);
}

// The two-text functions.
int64_t Pos(const std::u16string& Sub, const std::u16string& Text) {
  if (Sub.empty()) return 0;
  const size_t at = Text.find(Sub);
  return at == std::u16string::npos ? 0 : static_cast<int64_t>(at + 1);
}

// Occurrences of Part in Text, overlapping ones counted, compared unit by
// unit as the texts are held (with case): a character outside the code page
// is itself, never the "?" a conversion would make of it.
int64_t Scan(const std::u16string& Part, const std::u16string& Text) {
  if (Part.empty()) return 0;
  int64_t count = 0;
  for (size_t at = Text.find(Part); at != std::u16string::npos; at = Text.find(Part, at + 1)) ++count;
  return count;
}

std::u16string SubPath(const std::u16string& Whole, const std::u16string& Part) {
  if (Whole.find(Part) == std::u16string::npos) return Whole;
  return Whole.substr(Part.size());
}

void PosMember(const std::u16string& First, const std::u16string& Second, TNvxVariant& Value) {
  Value.SetInteger(Pos(First, Second));
}
void ScanMember(const std::u16string& First, const std::u16string& Second, TNvxVariant& Value) {
  Value.SetInteger(Scan(First, Second));
}

char16_t FillChar(const std::u16string& Fill) { return Fill.empty() ? u' ' : Fill[0]; }

std::u16string LTrim(const std::u16string& Text, const std::u16string& Fill) {
  const size_t first = Text.find_first_not_of(FillChar(Fill));
  return first == std::u16string::npos ? std::u16string() : Text.substr(first);
}

std::u16string RTrim(const std::u16string& Text, const std::u16string& Fill) {
  const size_t last = Text.find_last_not_of(FillChar(Fill));
  return last == std::u16string::npos ? std::u16string() : Text.substr(0, last + 1);
}

void SubPathMember(const std::u16string& First, const std::u16string& Second, TNvxVariant& Value) {
  Value.SetString(SubPath(First, Second));
}
void LTrimMember(const std::u16string& First, const std::u16string& Second, TNvxVariant& Value) {
  Value.SetString(LTrim(First, Second));
}
void RTrimMember(const std::u16string& First, const std::u16string& Second, TNvxVariant& Value) {
  Value.SetString(RTrim(First, Second));
}

struct TPureTwoTextMember {
  uint8_t Number;
  TNvxPureTwoTextFunction Run;
  bool SecondOptional; // the second text may be left out: "" then
};
constexpr TPureTwoTextMember kPureTwoTextMembers[] = {
    {1, PosMember, false},     {2, ScanMember, false},   {10, SubPathMember, false},
    {15, LTrimMember, true},   {16, RTrimMember, true},
};

} // namespace

TNvxPureTextFunction NvxPureTextFunction(uint8_t Number) noexcept {
  for (const TPureMember& member : kPureMembers)
    if (member.Number == Number) return member.Run;
  return nullptr;
}

TNvxPureTwoTextFunction NvxPureTwoTextFunction(uint8_t Number) noexcept {
  for (const TPureTwoTextMember& member : kPureTwoTextMembers)
    if (member.Number == Number) return member.Run;
  return nullptr;
}

bool NvxSecondTextOptional(uint8_t Number) noexcept {
  for (const TPureTwoTextMember& member : kPureTwoTextMembers)
    if (member.Number == Number) return member.SecondOptional;
  return false;
}

void NvxEvalTextFunction(TNvxBuiltinCall Call, TNvxVariant& Value) {
  uint8_t number = 0;
  std::u16string text;
  if (!Call.FunctionNumber(number) || !Call.Text(kOpen, text) || !Call.Close()) return;
  if (const TNvxPureTextFunction member = NvxPureTextFunction(number)) return member(text, Value);
  for (const TActionMember& member : kActionMembers) {
    if (member.Number != number) continue;
    if (!Call.MayAct()) return member.TextResult ? Value.SetString(u"") : Value.SetInteger(0);
    if (member.Name != nullptr && Call.RefusedInTableText(member.Name)) return;
    return member.Run(Call.Solver(), text, Value);
  }
  if (auto* writer = CgiWriter(number)) {
    if (!Call.MayAct() || Call.RefusedInTableText(u"CGI")) return Value.SetInteger(0);
    writer(text);
    return Value.SetInteger(CgiResult());
  }
  switch (number) {
    case 22: return EvalText(Call, false, text, Value);
    case 23: return EvalText(Call, true, text, Value);
    case 47: return RealVal(Call, text, Value);
    default: return; // no such function (CgiGetParam among them): the value stays
  }
}

void NvxEvalTwoTextFunction(TNvxBuiltinCall Call, TNvxVariant& Value) {
  uint8_t number = 0;
  if (!Call.FunctionNumber(number)) return;
  const bool secondRequired = !NvxSecondTextOptional(number);
  std::u16string first, second;
  if (!Call.Text(kOpen, first) || !Call.Text(kNext, second, secondRequired) || !Call.Close()) return;
  if (const TNvxPureTwoTextFunction member = NvxPureTwoTextFunction(number)) member(first, second, Value);
}
