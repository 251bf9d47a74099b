#pragma once
// What the compiler's files share and nobody else needs: the guard of
// nesting depth, small helpers, and the free-form compiler's walk.

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/NvxCodePage.h"
#include "foundation/NvxDynArray.h"
#include "language/values/Nvx02Classes.h"
#include "language/compiler/NvxParse.h"

// Below this much stack (StackSpaceLeft) a compiler refuses to go deeper.
inline constexpr int32_t kCompileStackReserve = 2000;

inline bool NvxStackIsShort() noexcept { return StackSpaceLeft() < kCompileStackReserve; }

// Counts one level of nesting while it lives.
class TNvxCoreCoder::TDepthGuard {
public:
  explicit TDepthGuard(TNvxCoreCoder& Coder);
  ~TDepthGuard();
  TDepthGuard(const TDepthGuard&) = delete;
  TDepthGuard& operator=(const TDepthGuard&) = delete;
  // Deeper than kMaxCompileDepth, or the stack runs short.
  bool TooDeep() const;

private:
  TNvxCoreCoder& coder_;
};

namespace nvxparse {

// A resolution step of the free-form compiler that found nothing of its kind
// (its errors are positive).
inline constexpr int16_t kPass = -1;

inline bool IsBlankOrBreak(char16_t Ch) { return Ch == u' ' || Ch == u'\t' || Ch == u'\r' || Ch == u'\n'; }
inline bool IsBlank(char16_t Ch) { return Ch == u' ' || Ch == u'\t'; }
inline bool IsDigit(char16_t Ch) { return Ch >= u'0' && Ch <= u'9'; }
inline bool IsQuote(char16_t Ch) { return Ch == u'\'' || Ch == u'"'; }
// A-Z, or a capital Ä, Ö, Ü (the character upper-cased).
inline bool StartsName(char16_t Upper) {
  return (Upper >= u'A' && Upper <= u'Z') || Upper == u'\u00C4' || Upper == u'\u00D6' || Upper == u'\u00DC';
}
// Equal in the engine's collation without regard to case.
bool SameWord(std::string_view A, std::string_view B);
bool SameWord(std::u16string_view A, std::string_view B);
// A construct of the reserved words: a statistic function, or Print, Choice,
// NLoop, the record loops, ExecMacro and Fields.
bool IsConstruct(uint8_t Group, uint8_t Number);
// The value type a member returns (0 for none).
uint16_t MemberResultType(const TMemberAttributes* Member);

// A name as read: its parts between the dots, where it starts, and where
// each prefix of its parts ends. A braced name is one part.
struct TName {
  std::vector<std::u16string> Parts;
  int32_t Start = 0;
  bool Braced = false;
  int32_t EndOfAll = 0;

  const std::u16string& First() const { return Parts.front(); }
  std::u16string Whole() const;
  // The position after the first Count parts.
  int32_t EndOf(size_t Count) const;
};
TName SplitName(std::u16string_view Text, int32_t Start, int32_t End, bool Braced);

// What Find gives for the whole name when it has parts (a unit may qualify
// variables and procedures), else for its first part; and how many parts that took.
template <class TFind>
std::pair<int32_t, size_t> WholeOrFirst(const TName& Name, TFind Find) {
  if (Name.Parts.size() > 1) {
    if (const int32_t number = Find(NvxWideToAnsi(Name.Whole())); number > 0) return {number, Name.Parts.size()};
  }
  return {Find(NvxWideToAnsi(Name.First())), 1};
}

} // namespace nvxparse

// One walk of the free-form compiler over a range of the source
// (NvxParseFreeForm.cpp, NvxParseFreeFormNames.cpp, NvxParseFreeFormConstructs.cpp).
class TNvxCoreCoder::TFreeForm {
public:
  // The range From..To (1-based, To included) of the coder's source.
  TFreeForm(TNvxCoreCoder& Coder, TNvxRltnIdx DefaultSlot, const TNvxRltnSet& Visible, int32_t From, int32_t To)
      : coder_(Coder), source_(Coder.Scanner.Source), visible_(Visible), defaultSlot_(DefaultSlot), pos_(From),
        end_(std::min<int32_t>(To, static_cast<int32_t>(Coder.Scanner.Source.size()))) {}

  // 0, or a positive error (its text in the scanner's ErrorText).
  int16_t Run();

  std::string Code;  // the code of the range
  TNvxRltnSet Used;  // the slots it uses
  int32_t Position = 0;      // where compiling stopped
  int32_t ErrorPosition = 0; // where the error was found

private:
  // The code and the relation set being built are the coder's while the walk runs.
  class TOutput {
  public:
    explicit TOutput(TFreeForm& Form)
        : form_(Form), code_(std::exchange(Form.coder_.Code, {})), relations_(std::exchange(Form.coder_.Relations, {})) {}
    ~TOutput() {
      form_.Code = std::exchange(form_.coder_.Code, std::move(code_));
      form_.Used = std::exchange(form_.coder_.Relations, relations_);
    }
    TOutput(const TOutput&) = delete;
    TOutput& operator=(const TOutput&) = delete;

  private:
    TFreeForm& form_;
    std::string code_;
    TNvxRltnSet relations_;
  };

  struct TTableBracket {
    int32_t End;         // the position of the closing bracket
    TNvxRltnIdx Default; // the default slot before it
  };

  char16_t At(int32_t P) const { return P >= 1 && P <= end_ ? source_[size_t(P - 1)] : u'\0'; }
  std::u16string_view Range() const { return std::u16string_view(source_).substr(0, size_t(end_)); }
  int16_t Fail(int16_t Error, std::u16string Text);
  // Fails with the grammar compiler's error (negative), found at its token.
  int16_t FailFromGrammar(int16_t Result);
  void Emit(uint8_t Byte) { EmitByte(coder_.Code, Byte); }
  void SkipBlanks(int32_t& P) const {
    while (nvxparse::IsBlank(At(P))) ++P;
  }
  // The position of the closer matching the bracket at P, or 0 after failing.
  int32_t MatchingCloser(int32_t P);
  TNvxRltnIdx VisibleTable(std::u16string_view Name) const;

  void Step();
  void FormatWidth(uint8_t Byte);
  bool IsLeftRightWidth() const;
  // The quoted text whose delimiter stands at P; false after failing.
  bool Quoted(int32_t& P, std::u16string& Text);
  void DateLiteral();
  void TextLiteral();
  void OpenBracket();
  void InList();
  // Compiles From..To with this walk's default slot and visible tables.
  int16_t Nested(int32_t From, int32_t To, std::string& Sub, TNvxRltnSet& SubUsed);
  void NumberLiteral();
  void MemberStep();
  int16_t Member(uint16_t ClassId, int32_t Number, int32_t After);
  int16_t ArgumentsAfter(int32_t& P);
  void HostName();
  void DollarName();
  void Name();
  int16_t ReadBracedName(int32_t& P, std::u16string& Name);

  // ---- name resolution
  void Resolve(const nvxparse::TName& Name);
  int16_t Literal(const nvxparse::TName& Name);
  int16_t TypeConversion(const nvxparse::TName& Name);
  int16_t MemberOfClass(const nvxparse::TName& Name);
  int16_t LanguageNames(const nvxparse::TName& Name);
  int16_t EnumOfLastField(const nvxparse::TName& Name);
  int16_t Variable(const nvxparse::TName& Name);
  int16_t Procedure(const nvxparse::TName& Name);
  int16_t UserAggregate(const nvxparse::TName& Name);
  int16_t EnumOfVisibleTable(const nvxparse::TName& Name);
  int16_t ExternalRoutine(const nvxparse::TName& Name);
  int16_t GlobalMember(const nvxparse::TName& Name);
  int16_t ReservedWord(const nvxparse::TName& Name);
  int16_t Field(const nvxparse::TName& Name);
  int16_t Table(const nvxparse::TName& Name);
  int16_t FieldsAndTables(const nvxparse::TName& Name);

  // ---- constructs
  int16_t Construct(uint8_t Group, uint8_t Number, std::u16string_view Word);
  int16_t ExecMacro(int32_t Open, int32_t Close, std::string& Sub, TNvxRltnSet& SubUsed);
  int16_t Choice(const std::string& Sub);
  int16_t NLoop(const std::string& Sub);
  int16_t Statistic(uint8_t Number, uint8_t Level, size_t ConstructAt, std::string& Sub, TNvxRltnSet SubUsed);

  TNvxCoreCoder& coder_;
  const std::u16string& source_;
  const TNvxRltnSet visible_;
  TNvxRltnIdx defaultSlot_;
  int32_t pos_;
  const int32_t end_;
  int32_t itemStart_ = 0;
  int32_t checkedTo_ = 0; // the furthest position a bracket balance check covered
  bool afterIn_ = false;  // the last item was the operator "in"
  int16_t error_ = 0;
  std::vector<TTableBracket> tableBrackets_;
};
