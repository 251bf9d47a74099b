// The free-form compiler: Compile walks a source text character by
// character, copies punctuation and operators into the code and replaces
// names, literals and constructs by their operands. Nested ranges (the
// bracket of a construct, an in-list) are compiled by a nested walk over the
// same source, so every position stays one of the whole text.

#include <utility>
#include <vector>

#include "foundation/NvxCodePage.h"
#include "foundation/NvxDate.h"
#include "foundation/NvxMessages.h"
#include "foundation/NvxString.h"
#include "language/Nvx02Classes.h"
#include "language/Nvx02Code.h"
#include "language/Nvx02Solver.h"
#include "language/Nvx02Values.h"
#include "language/NvxParse.h"
#include "language/NvxParseInternal.h"
#include "language/NvxResWords.h"
#include "language/NvxVars.h"
#include "language/NvxVarsStatistics.h"
#include "storage/NvxRelation.h"
#include "storage/NvxServices.h"

namespace {

// A resolution step that found nothing of its kind (errors are positive).
constexpr int16_t kPass = -1;

// These characters go into the code as their own byte. Those that get another code byte, or whose
// meaning depends on what follows, such as "(", "[", "=" and "<", have branches of their own in
// Step.
constexpr std::u16string_view kCopiedCharacters = u"!)*+,-/;\\]_}~";

bool IsBlankOrBreak(char16_t Ch) { return Ch == u' ' || Ch == u'\t' || Ch == u'\r' || Ch == u'\n'; }
// Line breaks do not count here, so SkipBlanks stops at one. The "(" of an argument list or
// construct must therefore stand on the same line as the word before it.
bool IsBlank(char16_t Ch) { return Ch == u' ' || Ch == u'\t'; }
bool IsDigit(char16_t Ch) { return Ch >= u'0' && Ch <= u'9'; }
bool IsQuote(char16_t Ch) { return Ch == u'\'' || Ch == u'"'; }
// Expects the upper-case form that Step prepares. A name that begins with another character has to
// be written in braces.
bool StartsName(char16_t Upper) {
  return (Upper >= u'A' && Upper <= u'Z') || Upper == u'\u00C4' || Upper == u'\u00D6' || Upper == u'\u00DC';
}
bool SameWord(std::u16string_view A, std::string_view B) { return NvxCompareShort(NvxWideToAnsi(A), B) == 0; }

// A construct of the reserved words: a statistic function, or Print, Choice,
// NLoop, the record loops, ExecMacro and Fields.
bool IsConstruct(uint8_t Group, uint8_t Number) {
  if (Group == NvxCode::GroupStatistic) return true;
  return Group == 0 && (Number == NvxCode::Print || Number == NvxCode::Choice ||
                        (Number >= NvxCode::NLoop && Number <= NvxCode::SumLoop));
}

// The first entry of a signature carries the result's type; 0 means that no type is known.
uint16_t ResultTypeOf(const TMemberAttributes* Member) {
  return Member != nullptr && !Member->Signature.empty() ? Member->Signature.front().ValueType : uint16_t{0};
}

// A name as read: its parts between the dots, where it starts, and where
// each prefix of its parts ends.
struct TName {
  // SplitName stores at least one part, even for an empty text, and First and Whole rely on it.
  std::vector<std::u16string> Parts;
  int32_t Start = 0;
  bool Braced = false;
  int32_t EndOfAll = 0;

  const std::u16string& First() const { return Parts.front(); }
  std::u16string Whole() const {
    std::u16string whole = Parts.front();
    for (size_t i = 1; i < Parts.size(); ++i) whole += u'.' + Parts[i];
    return whole;
  }
  // The position after the first Count parts.
  int32_t EndOf(size_t Count) const {
    // "Kunde.Name" starting at 5 gives EndOf(1) = 10, the position of the dot, and EndOf(2) = 15.
    // A step that uses just the first part thus leaves ".Name" to the main loop, which compiles it
    // as a member access. A braced name cannot be left half used, so its end is the same for each
    // count.
    if (Braced || Count >= Parts.size()) return EndOfAll;
    int32_t end = Start;
    for (size_t i = 0; i < Count; ++i) end += static_cast<int32_t>(Parts[i].size()) + (i > 0 ? 1 : 0);
    return end;
  }
};

TName SplitName(std::u16string_view Text, int32_t Start, int32_t End, bool Braced) {
  TName name;
  name.Start = Start;
  name.EndOfAll = End;
  name.Braced = Braced;
  // Inside braces a dot belongs to the name, so the text stays one part.
  if (Braced) {
    name.Parts.emplace_back(Text);
    return name;
  }
  size_t from = 0;
  for (size_t dot = Text.find(u'.'); dot != std::u16string_view::npos; dot = Text.find(u'.', from)) {
    name.Parts.emplace_back(Text.substr(from, dot - from));
    from = dot + 1;
  }
  name.Parts.emplace_back(Text.substr(from));
  return name;
}

} // namespace

// ---------------------------------------------------------------------------
// One walk over a range of the source

class TNvxCoreCoder::TFreeForm {
public:
  // The range From..To (1-based, To included) of the coder's source.
  TFreeForm(TNvxCoreCoder& Coder, TNvxRltnIdx DefaultSlot, const TNvxRltnSet& Visible, int32_t From, int32_t To)
      : coder_(Coder), source_(Coder.Scanner.Source), visible_(Visible), defaultSlot_(DefaultSlot), pos_(From),
        end_(std::min<int32_t>(To, static_cast<int32_t>(Coder.Scanner.Source.size()))) {}

  // 0, or a positive error (its text in the scanner's ErrorText).
  int16_t Run();

  // Code and Used are filled when Run returns, after an error as well; until then the output
  // stands in the coder.
  std::string Code;  // the code of the range
  TNvxRltnSet Used;  // the slots it uses
  int32_t Position = 0;      // where compiling stopped
  int32_t ErrorPosition = 0; // where the error was found

private:
  // The code and the relation set being built are the coder's while the walk runs.
  class TOutput {
  public:
    // Sets the enclosing walk's code and relations aside and starts with empty ones, so that a
    // nested Run on the same coder does not mix its bytes into the outer code.
    explicit TOutput(TFreeForm& Form)
        : form_(Form), code_(std::exchange(Form.coder_.Code, {})), relations_(std::exchange(Form.coder_.Relations, {})) {}
    // Runs on each way out of Run, errors included. The enclosing walk gets its own code and
    // relations back unchanged and has to add what it wants from the nested form itself.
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

  // A position outside the range reads as a zero character. Looking ahead thus needs no bounds
  // check, and a nested walk does not see the bracket that closes its range.
  char16_t At(int32_t P) const { return P >= 1 && P <= end_ ? source_[size_t(P - 1)] : u'\0'; }
  // Just the end is cut off. The front stays, because the scanning routines work with positions of
  // the whole text.
  std::u16string_view Range() const { return std::u16string_view(source_).substr(0, size_t(end_)); }
  int16_t Fail(int16_t Error, std::u16string Text);
  // Fails with the grammar compiler's error (negative), found at its token.
  int16_t FailFromGrammar(int16_t Result);
  void Emit(uint8_t Byte) { EmitByte(coder_.Code, Byte); }
  void SkipBlanks(int32_t& P) const {
    while (IsBlank(At(P))) ++P;
  }
  // The position of the closer matching the bracket at P, or 0 after failing.
  int32_t MatchingCloser(int32_t P);
  TNvxRltnIdx VisibleTable(std::u16string_view Name) const;

  void Step();
  void FormatWidth(uint8_t Byte);
  bool IsLeftRightWidth() const;
  void DateLiteral();
  void TextLiteral();
  void OpenBracket();
  void InList();
  void NumberLiteral();
  void MemberStep();
  int16_t Member(uint16_t ClassId, int32_t Number, int32_t After);
  int16_t ArgumentsAfter(int32_t& P);
  void HostName();
  void DollarName();
  void Name();
  int16_t ReadBracedName(int32_t& P, std::u16string& Name);

  // ---- name resolution
  void Resolve(const TName& Name);
  int16_t Literal(const TName& Name);
  int16_t TypeConversion(const TName& Name);
  int16_t MemberOfClass(const TName& Name);
  int16_t LanguageNames(const TName& Name);
  int16_t EnumOfLastField(const TName& Name);
  int16_t Variable(const TName& Name);
  int16_t Procedure(const TName& Name);
  int16_t UserAggregate(const TName& Name);
  int16_t EnumOfVisibleTable(const TName& Name);
  int16_t ExternalRoutine(const TName& Name);
  int16_t GlobalMember(const TName& Name);
  int16_t ReservedWord(const TName& Name);
  int16_t Field(const TName& Name);
  int16_t Table(const TName& Name);
  int16_t FieldsAndTables(const TName& Name);

  // ---- constructs
  int16_t Construct(uint8_t Group, uint8_t Number, std::u16string_view Word);
  int16_t ExecMacro(int32_t Open, int32_t Close, std::string& Sub, TNvxRltnSet& SubUsed);
  int16_t Choice(const std::string& Sub);
  int16_t NLoop(const std::string& Sub);
  int16_t Statistic(uint8_t Number, uint8_t Level, size_t ConstructAt, std::string& Sub, TNvxRltnSet SubUsed);

  TNvxCoreCoder& coder_;
  const std::u16string& source_;
  const TNvxRltnSet visible_;
  // Changes while the walk is inside the bracket of a table name, see tableBrackets_.
  TNvxRltnIdx defaultSlot_;
  int32_t pos_;
  const int32_t end_;
  // Where the current item began; Fail reports this position, not the character at which the
  // trouble showed.
  int32_t itemStart_ = 0;
  int32_t checkedTo_ = 0; // the furthest position a bracket balance check covered
  bool afterIn_ = false;  // the last item was the operator "in"
  int16_t error_ = 0;
  // The table brackets still open, the innermost last.
  std::vector<TTableBracket> tableBrackets_;
};

// Text is taken by value, since callers pass the scanner's own ErrorText. The error is returned so
// that a caller can fail and return in one statement, but setting error_ is what stops the loop in
// Run; Step can therefore ignore the results of its calls.
int16_t TNvxCoreCoder::TFreeForm::Fail(int16_t Error, std::u16string Text) {
  coder_.Scanner.ErrorText = std::move(Text);
  error_ = Error;
  ErrorPosition = itemStart_;
  return Error;
}

int16_t TNvxCoreCoder::TFreeForm::FailFromGrammar(int16_t Result) {
  // The grammar compiler knows the token at fault, which is more exact than the start of the item,
  // so the error position moves there.
  itemStart_ = coder_.Scanner.TokenStart;
  return Fail(static_cast<int16_t>(-Result), coder_.Scanner.ErrorText);
}

int16_t TNvxCoreCoder::TFreeForm::Run() {
  // Must stand before anything that can emit or return, because its destructor hands the result to
  // the form.
  const TOutput output(*this);
  const TDepthGuard guard(coder_);
  itemStart_ = pos_;
  // Constructs and lists run nested walks on the same coder, so the nesting of the source becomes
  // recursion here, and the guard bounds it.
  if (guard.TooDeep()) return Fail(NvxErr::TooLong, u"");
  while (error_ == 0 && pos_ <= end_) {
    // A table's slot is the default up to its closing bracket. In "T(x)+y" the bracket ends at 4,
    // so the "+" at 5 brings back the earlier default, and y is looked up with that one.
    while (!tableBrackets_.empty() && pos_ > tableBrackets_.back().End) {
      defaultSlot_ = tableBrackets_.back().Default;
      tableBrackets_.pop_back();
    }
    itemStart_ = pos_;
    Step();
  }
  Position = error_ != 0 ? ErrorPosition : pos_;
  return error_;
}

int32_t TNvxCoreCoder::TFreeForm::MatchingCloser(int32_t P) {
  // SkipBalancedW leaves this position just behind the closer: for "(a)b" from 1 it becomes 4, and
  // the result is 3. Positions start at 1, so 0 is free to report failure.
  int32_t after = P;
  bool tooDeep = false;
  if (const int16_t e = SkipBalancedW(Range(), after, coder_.Scanner.ErrorText, &tooDeep)) {
    // Brackets nested deeper than the check follows are the nesting limit's refusal.
    Fail(tooDeep ? NvxErr::TooLong : e, tooDeep ? std::u16string() : coder_.Scanner.ErrorText);
    return 0;
  }
  return after - 1;
}

TNvxRltnIdx TNvxCoreCoder::TFreeForm::VisibleTable(std::u16string_view Name) const {
  const TNvxRltnIdx slot = coder_.Session().SlotByName(NvxWideToAnsi(Name));
  // A table that is not visible, or whose slot has no relation, counts as unknown, so the caller
  // goes on to the next meaning of the name.
  return slot > 0 && RltnSetContains(visible_, slot) && coder_.RelationOf(slot) != nullptr ? slot : TNvxRltnIdx{0};
}

// ---------------------------------------------------------------------------
// The main loop

void TNvxCoreCoder::TFreeForm::Step() {
  const char16_t raw = At(pos_);
  // Case is folded for characters below 256; raw keeps the character as written for the error
  // text.
  const char16_t c = raw < 256 ? NvxUpCaseW(raw) : raw;
  const char16_t n = At(pos_ + 1);
  // The type left by the last item matters to a "." that follows directly. Any other character, a
  // blank included, sets it back to the class being compiled, so a bare name is tried as a member
  // of that class.
  if (c != u'.') coder_.CurrentType = coder_.ClassType;
  if (IsBlankOrBreak(c)) {
    ++pos_;
    return;
  }
  // Blanks have returned above, so "in [" works with or without them, while any other item between
  // the two clears the flag.
  const bool afterIn = std::exchange(afterIn_, false);
  if (c == u':' && n == u'=') {
    Emit(NvxCode::Assign);
    pos_ += 2;
  } else if (c == u':') {
    FormatWidth(NvxCode::WidthColon);
  } else if ((c == u'L' || c == u'R') && IsLeftRightWidth()) {
    // This branch stands before the one for names, which would otherwise take the letter as a
    // name.
    FormatWidth(c == u'L' ? NvxCode::WidthLeft : NvxCode::WidthRight);
  } else if (c == u'.' && n == u'.') {
    // Two dots end the range: the position jumps behind it, and the rest is not compiled.
    pos_ = end_ + 1;
  } else if ((c == u'D' || c == u'T') && IsQuote(n)) {
    DateLiteral();
  } else if (kCopiedCharacters.find(c) != std::u16string_view::npos) {
    Emit(static_cast<uint8_t>(c));
    ++pos_;
  } else if (IsQuote(c)) {
    TextLiteral();
  } else if (c == u'#' || c == u'&' || c == u'=' || c == u'|') {
    Emit(c == u'#' ? NvxCode::NotEqual : c == u'&' ? NvxCode::And : c == u'=' ? NvxCode::Equal : NvxCode::Contains);
    ++pos_;
  } else if (c == u'<' || c == u'>') {
    // "<>" and "><" both mean not equal. With "=" as the second character the pair is "<=" or
    // ">="; otherwise one character is used up.
    const bool less = c == u'<';
    const bool twoChars = n == u'=' || n == (less ? u'>' : u'<');
    Emit(n == u'=' ? (less ? NvxCode::LessEqual : NvxCode::GreaterEqual)
         : twoChars ? NvxCode::NotEqual
                    : (less ? NvxCode::Less : NvxCode::Greater));
    pos_ += twoChars ? 2 : 1;
  } else if (c == u'?' && n == u'?') {
    pos_ += 2;
    Construct(0, NvxCode::Select, u"??");
  } else if (c == u'?') {
    Emit(NvxCode::Like);
    ++pos_;
  } else if (c == u'^') {
    // A "^" at the end of the range has no character to work on; At would give zero and a text
    // constant would arise from nothing.
    if (pos_ + 1 > end_) {
      Fail(NvxErr::NotAllowedHere, u"^");
      return;
    }
    // "^" and a letter give a control character from the low five bits: "M" is 77, and 77 & 31 is
    // 13. Lower case gives the same, as 109 & 31 is 13 too.
    Emit(NvxCode::StringConst);
    (void)EmitWideText(coder_.Code, std::u16string(1, static_cast<char16_t>(n & 31)));
    pos_ += 2;
  } else if (c == u'(') {
    OpenBracket();
  } else if (c == u'[') {
    // After the operator "in" the bracket holds a list, compiled as a whole; elsewhere it is an
    // ordinary bracket, and its contents are left to the main loop.
    if (afterIn) {
      InList();
    } else {
      Emit(NvxCode::OpenBracket);
      ++pos_;
    }
  } else if (IsDigit(c)) {
    NumberLiteral();
  } else if (c == u'.' && NvxIsIdentCharW(n)) {
    MemberStep();
  } else if (c == u'@') {
    HostName();
  } else if (c == u'$') {
    DollarName();
  } else if (StartsName(c) || c == u'{') {
    Name();
  } else {
    Fail(NvxErr::NotAllowedHere, std::u16string(1, raw));
  }
}

bool TNvxCoreCoder::TFreeForm::IsLeftRightWidth() const {
  int32_t p = pos_ + 1;
  // The blank is what tells a width from a name: "L 10" is a width, "L10" a name.
  if (!IsBlank(At(p))) return false;
  SkipBlanks(p);
  return IsDigit(At(p));
}

void TNvxCoreCoder::TFreeForm::FormatWidth(uint8_t Byte) {
  int32_t p = pos_ + 1;
  SkipBlanks(p);
  // Reached with ":" alone, since IsLeftRightWidth has already seen a digit after "L" or "R".
  if (!IsDigit(At(p))) { // a ":" alone
    Emit(NvxCode::Colon);
    ++pos_;
    return;
  }
  Emit(Byte);
  std::string digits;
  while (IsDigit(At(p))) digits += static_cast<char>(At(p++));
  int32_t at = 1;
  EmitSmallInteger(coder_.Code, ReadSmallNumber(digits, at));
  // The look past the blanks uses a second position. If no suffix follows, pos_ ends right after
  // the digits and the blanks are left to the main loop.
  int32_t q = p;
  SkipBlanks(q);
  // The "F" must stand alone, so that a word such as "From" after the width stays a name.
  if (NvxUpCaseW(At(q)) == u'F' && !NvxIsIdentCharW(At(q + 1))) {
    Emit(NvxCode::FormatF);
    p = q + 1;
  } else if (At(q) == u'.' || At(q) == u'_') {
    Emit(static_cast<uint8_t>(At(q)));
    p = q + 1;
  }
  pos_ = p;
}

void TNvxCoreCoder::TFreeForm::DateLiteral() {
  // Starts at the quote, behind the "D" or "T". Both letters take the same path and give a real
  // constant made from the time stamp.
  int32_t p = pos_ + 1;
  std::u16string text;
  if (const int16_t e = coder_.Scanner.ScanQuotedText(Range(), p, text)) {
    // The scanner reports errors as negative numbers, Fail takes positive ones.
    Fail(static_cast<int16_t>(-e), coder_.Scanner.ErrorText);
    return;
  }
  TNvxTimeStampRec stamp;
  if (text.empty() || NvxStrToTimeStamp(NvxWideToAnsi(text), stamp) != 0) {
    Fail(NvxErr::InvalidDate, text);
    return;
  }
  EmitRealConstant(coder_.Code, NvxTimeStampToDouble(stamp));
  pos_ = p;
}

void TNvxCoreCoder::TFreeForm::TextLiteral() {
  int32_t p = pos_;
  std::u16string text;
  if (const int16_t e = coder_.Scanner.ScanQuotedText(Range(), p, text)) {
    Fail(static_cast<int16_t>(-e), coder_.Scanner.ErrorText);
    return;
  }
  Emit(NvxCode::StringConst);
  if (const int16_t e = EmitWideText(coder_.Code, text)) {
    Fail(e, u"");
    return;
  }
  pos_ = p;
}

void TNvxCoreCoder::TFreeForm::OpenBracket() {
  // Checking an outer bracket covers the ones inside it. In "((a))" the first bracket sets
  // checkedTo_ to 5, so the one at 2 is not checked again, and deep nesting does not scan the same
  // text over and over.
  if (pos_ > checkedTo_) {
    const int32_t close = MatchingCloser(pos_);
    if (close == 0) return;
    checkedTo_ = close;
  }
  Emit(NvxCode::Open);
  ++pos_;
}

void TNvxCoreCoder::TFreeForm::InList() {
  const int32_t close = MatchingCloser(pos_);
  if (close == 0) return;
  // The flag holds for the nested walk and is put back before the result is looked at, so an error
  // leaves it as it was too.
  const bool listCompile = std::exchange(coder_.ListCompile, true);
  TFreeForm list(coder_, defaultSlot_, visible_, pos_ + 1, close - 1);
  const int16_t e = list.Run();
  coder_.ListCompile = listCompile;
  if (e != 0) {
    // The nested walk has already put its text into the scanner. Just number and position are
    // taken over, because Fail would replace the position with the start of the list.
    error_ = e;
    ErrorPosition = list.ErrorPosition;
    return;
  }
  Emit(NvxCode::Embedded);
  AppendCountedAnsi(coder_.Code, list.Code);
  // The nested walk collected its relations apart, so the slots used in the list have to be added
  // here to count for the whole expression.
  RltnSetAdd(coder_.Relations, list.Used);
  pos_ = close + 1;
}

void TNvxCoreCoder::TFreeForm::NumberLiteral() {
  int32_t p = pos_;
  const std::u16string text = ScanNumberW(Range(), p);
  TNvxVariant value;
  // A negative result is the error; the text shown with it is the number as scanned.
  if (const int16_t parsed = ParseValueLiteral(text, value); parsed < 0) {
    Fail(static_cast<int16_t>(-parsed), text);
    return;
  }
  if (const int16_t e = EmitConstant(coder_.Code, value)) {
    Fail(e, u"");
    return;
  }
  pos_ = p;
}

void TNvxCoreCoder::TFreeForm::MemberStep() {
  int32_t p = pos_ + 1;
  const std::u16string name = ReadIdentW(Range(), p, 0);
  const uint16_t type = coder_.CurrentType;
  const uint16_t classId = EasyTypeToClassId(type);
  // Types that do not belong to a class are not looked up, and 0 leads on to the late-bound
  // branch.
  const int32_t member = classId >= kFirstClassId ? FindMemberNumber(classId, NvxWideToAnsi(name)) : 0;
  if (member > 0) {
    Emit(NvxCode::MemberStep);
    Member(classId, member, p);
  } else if (type == kEasyTypeOleObject || type == kEasyTypeAny) {
    Emit(NvxCode::MemberStep);
    // The members of such an object are not known here, so the name itself goes into the code. The
    // result is of any type again, which lets a chain such as a.b.c go on the same way.
    Emit(NvxCode::OleMember);
    if (const int16_t e = EmitWideText(coder_.Code, name)) {
      Fail(e, u"");
      return;
    }
    coder_.CurrentType = kEasyTypeAny;
    ArgumentsAfter(p);
  } else {
    Fail(NvxErr::UnknownIdentifier, name);
  }
}

int16_t TNvxCoreCoder::TFreeForm::Member(uint16_t ClassId, int32_t Number, int32_t After) {
  const TMemberAttributes* attributes = GetMemberAttributes(ClassId, Number);
  // Without attributes the member is coded as a method, and its result type is 0.
  const bool property = attributes != nullptr && attributes->IsProperty != 0;
  EmitByteAndWord(coder_.Code, property ? NvxCode::Property : NvxCode::Method, static_cast<uint16_t>(Number));
  coder_.CurrentType = ResultTypeOf(attributes);
  return ArgumentsAfter(After);
}

int16_t TNvxCoreCoder::TFreeForm::ArgumentsAfter(int32_t& P) {
  // The bracket is looked for with a second position, so without one P and the blanks after the
  // name stay as they were. pos_ is set here in both cases, and callers need not move it.
  int32_t q = P;
  SkipBlanks(q);
  if (At(q) == u'(') {
    std::string piece;
    // The grammar compiler takes the default slot from the coder, while this walk keeps its own,
    // which may be that of a table bracket.
    coder_.DefaultSlot = defaultSlot_;
    if (const int16_t e = coder_.ArgumentsAt(q, piece)) return FailFromGrammar(e);
    coder_.Code += piece;
    P = q;
  }
  pos_ = P;
  return 0;
}

void TNvxCoreCoder::TFreeForm::HostName() {
  int32_t p = pos_ + 1;
  const std::u16string name = ReadIdentW(Range(), p, 0);
  const std::string ansi = NvxWideToAnsi(name);
  // A host name needs the flag, a name and the consent of the callbacks; if one is lacking, it is
  // reported as unknown.
  if (coder_.HostNameFlag == 0 || name.empty() || !coder_.Callbacks().OnLookupName(ansi)) {
    Fail(NvxErr::UnknownIdentifier, u"@" + name);
    return;
  }
  Emit(NvxCode::HostName);
  if (const int16_t e = EmitShortString(coder_.Code, ansi)) {
    Fail(e, u"");
    return;
  }
  pos_ = p;
}

int16_t TNvxCoreCoder::TFreeForm::ReadBracedName(int32_t& P, std::u16string& Name) {
  // P is the 1-based position of "{", and as a 0-based index it points to the character after it.
  // For "{ab}" at 1 the "}" is found at index 3, the name is "ab", and P becomes 5, just behind
  // the brace.
  const size_t close = Range().find(u'}', size_t(P));
  if (close == std::u16string_view::npos) return Fail(NvxErr::NotAllowedHere, u"<end of file>");
  Name = source_.substr(size_t(P), close - size_t(P));
  P = static_cast<int32_t>(close) + 2;
  return 0;
}

void TNvxCoreCoder::TFreeForm::DollarName() {
  int32_t p = pos_ + 1;
  SkipBlanks(p);
  TName name;
  if (At(p) == u'{') {
    std::u16string text;
    if (ReadBracedName(p, text) != 0) return;
    name = SplitName(text, pos_, p, true);
  } else {
    const int32_t start = p;
    const std::u16string text = ReadNameW(Range(), p, 0);
    if (text.empty()) {
      Fail(NvxErr::UnknownIdentifier, u"$");
      return;
    }
    name = SplitName(text, start, start + static_cast<int32_t>(text.size()), false);
  }
  // The "$" limits the meaning to a field, a table or a variable. A name that Resolve would take
  // for a reserved word or a function can be reached this way.
  int16_t result = FieldsAndTables(name);
  if (result == kPass) result = Variable(name);
  if (result == kPass) Fail(NvxErr::UnknownIdentifier, name.Whole());
}

void TNvxCoreCoder::TFreeForm::Name() {
  int32_t p = pos_;
  // Braces allow characters that ReadNameW would stop at, and they keep the name from being taken
  // as a reserved word.
  if (At(p) == u'{') {
    std::u16string text;
    if (ReadBracedName(p, text) != 0) return;
    Resolve(SplitName(text, pos_, p, true));
    return;
  }
  const std::u16string text = ReadNameW(Range(), p, 0);
  Resolve(SplitName(text, pos_, pos_ + static_cast<int32_t>(text.size()), false));
}

// ---------------------------------------------------------------------------
// Name resolution

void TNvxCoreCoder::TFreeForm::Resolve(const TName& Name) {
  const bool strict = coder_.StrictTyping();
  // The first step that knows the name wins. kPass goes on to the next one, 0 means compiled, and
  // a positive error ends the search. A step that passes has changed neither the code nor pos_, so
  // the next one starts afresh.
  int16_t result = Literal(Name);
  if (result == kPass) result = TypeConversion(Name);
  if (result == kPass) result = MemberOfClass(Name);
  // With strict typing, variables and procedures come before external routines, global members and
  // reserved words and so hide them; without it they come after.
  if (result == kPass && strict) result = LanguageNames(Name);
  if (result == kPass) result = ExternalRoutine(Name);
  if (result == kPass) result = GlobalMember(Name);
  if (result == kPass) result = ReservedWord(Name);
  if (result == kPass && !strict) result = LanguageNames(Name);
  if (result == kPass) result = FieldsAndTables(Name);
  // Without strict typing this comes last, so a field or table hides an enumeration value of the
  // same name.
  if (result == kPass && !strict) result = EnumOfVisibleTable(Name);
  if (result == kPass) Fail(NvxErr::UnknownIdentifier, Name.Whole());
}

// The enumeration value of the field just compiled, a variable, a procedure,
// a user aggregate, and (with strict typing) an enumeration value of any
// visible table.
int16_t TNvxCoreCoder::TFreeForm::LanguageNames(const TName& Name) {
  int16_t result = EnumOfLastField(Name);
  if (result == kPass) result = Variable(Name);
  if (result == kPass) result = Procedure(Name);
  if (result == kPass) result = UserAggregate(Name);
  if (result == kPass && coder_.StrictTyping()) result = EnumOfVisibleTable(Name);
  return result;
}

int16_t TNvxCoreCoder::TFreeForm::FieldsAndTables(const TName& Name) {
  const bool strict = coder_.StrictTyping();
  // When a table and a field share a name, strict typing prefers the table, otherwise the field
  // wins.
  int16_t result = strict ? Table(Name) : Field(Name);
  if (result == kPass) result = strict ? Field(Name) : Table(Name);
  return result;
}

int16_t TNvxCoreCoder::TFreeForm::Literal(const TName& Name) {
  const std::u16string& word = Name.First();
  if (SameWord(word, "NULL")) {
    Emit(NvxCode::Null);
  } else if (SameWord(word, "Ja") || SameWord(word, "True") || SameWord(word, "Nein") || SameWord(word, "False")) {
    Emit(NvxCode::ByteConst);
    Emit(SameWord(word, "Ja") || SameWord(word, "True") ? 1 : 0);
  } else {
    return kPass;
  }
  // Just the first part is used, so anything after a dot is left to the main loop.
  pos_ = Name.EndOf(1);
  return 0;
}

int16_t TNvxCoreCoder::TFreeForm::TypeConversion(const TName& Name) {
  // With a dot or in braces, "as" is an ordinary name.
  if (Name.Parts.size() != 1 || Name.Braced || !SameWord(Name.First(), "as")) return kPass;
  int32_t p = Name.EndOfAll;
  SkipBlanks(p);
  const std::u16string typeName = ReadIdentW(Range(), p, 0);
  const uint16_t type = EasyTypeFromName(NvxWideToAnsi(typeName));
  if (type == 0) return Fail(NvxParseErr::UnknownVariableType, typeName);
  EmitByteAndWord(coder_.Code, NvxCode::Convert, type);
  // A "." right after the type name is then looked up in the new type.
  coder_.CurrentType = type;
  pos_ = p;
  return 0;
}

int16_t TNvxCoreCoder::TFreeForm::MemberOfClass(const TName& Name) {
  const uint16_t type = coder_.CurrentType;
  const uint16_t classId = EasyTypeToClassId(type);
  // Unlike MemberStep, this writes no step byte before the member, as the name stands without an
  // object in front of it.
  if (classId >= kFirstClassId) {
    if (const int32_t member = FindMemberNumber(classId, NvxWideToAnsi(Name.First())); member > 0)
      return Member(classId, member, Name.EndOf(1));
  }
  // With one of these two types the step does not pass: a name that is not a known member becomes
  // a late-bound one, and the later kinds are not tried.
  if (type != kEasyTypeOleObject && type != kEasyTypeAny) return kPass;
  Emit(NvxCode::OleMember);
  if (const int16_t e = EmitWideText(coder_.Code, Name.First())) return Fail(e, u"");
  coder_.CurrentType = kEasyTypeAny;
  int32_t p = Name.EndOf(1);
  return ArgumentsAfter(p);
}

int16_t TNvxCoreCoder::TFreeForm::EnumOfLastField(const TName& Name) {
  // EnumSlot and EnumColumn name the column whose values may follow; a column of 0 means there is
  // none, as at the start of Compile.
  TNvxRelation* relation = coder_.EnumColumn > 0 ? coder_.RelationOf(coder_.EnumSlot) : nullptr;
  const int16_t ordinal =
      relation != nullptr ? relation->GetEnumOrdinal(coder_.EnumColumn, NvxWideToAnsi(Name.Whole())) : int16_t{0};
  // Ordinals of enumeration values start at 1, so 0 or less means that the column has no such
  // value.
  if (ordinal <= 0) return kPass;
  EmitSmallInteger(coder_.Code, static_cast<uint16_t>(ordinal));
  pos_ = Name.EndOfAll;
  return 0;
}

int16_t TNvxCoreCoder::TFreeForm::EnumOfVisibleTable(const TName& Name) {
  const std::string text = NvxWideToAnsi(Name.Whole());
  for (TNvxRltnIdx slot = kNvxFirstSlot; slot <= kNvxLastSlot; ++slot) {
    TNvxRelation* relation = RltnSetContains(visible_, slot) ? coder_.RelationOf(slot) : nullptr;
    if (relation == nullptr) continue;
    for (int16_t column = 1; column <= relation->ColumnCount(); ++column) {
      // Slots and columns are searched in ascending order and the first match wins, even if
      // another table has a value of the same name.
      if (relation->GetColumnType(column) != ctEnum) continue;
      if (const int16_t ordinal = relation->GetEnumOrdinal(column, text); ordinal > 0) {
        EmitSmallInteger(coder_.Code, static_cast<uint16_t>(ordinal));
        // The number alone does not show where it came from, so the slot is noted as used by this
        // expression.
        RltnSetInclude(coder_.Relations, slot);
        pos_ = Name.EndOfAll;
        return 0;
      }
    }
  }
  return kPass;
}

int16_t TNvxCoreCoder::TFreeForm::Variable(const TName& Name) {
  const TNvxCoreVariables* store = coder_.Store();
  if (store == nullptr) return kPass;
  // The whole dotted name is tried first, then its first part. In the second case EndOf(1) leaves
  // the rest, and the type set below decides how the main loop reads it.
  size_t used = Name.Parts.size();
  int32_t number = used > 1 ? store->FindVariable(NvxWideToAnsi(Name.Whole())) : 0;
  if (number <= 0) {
    used = 1;
    number = store->FindVariable(NvxWideToAnsi(Name.First()));
  }
  if (number <= 0) return kPass;
  if (store->IsArray(number)) {
    EmitByteAndWord(coder_.Code, NvxCode::ArrayElement, static_cast<uint16_t>(number));
    // An array operand carries its number of dimensions after the variable number. The index
    // bracket is not read here; it is the next item of the main loop.
    Emit(static_cast<uint8_t>(const_cast<TNvxCoreVariables*>(store)->GetArrayDimensionCount(number)));
  } else {
    EmitByteAndWord(coder_.Code, NvxCode::Variable, static_cast<uint16_t>(number));
  }
  // The slots a variable depends on are needed by the expression as well, although no field of
  // them appears in it.
  coder_.AddVariableDependencies(number);
  const TNvxVariable* variable = store->GetVariable(number);
  coder_.CurrentType = variable != nullptr ? variable->ValueType : uint16_t{0};
  pos_ = Name.EndOf(used);
  return 0;
}

int16_t TNvxCoreCoder::TFreeForm::Procedure(const TName& Name) {
  const TNvxCoreVariables* store = coder_.Store();
  if (store == nullptr) return kPass;
  size_t used = Name.Parts.size();
  int32_t number = used > 1 ? store->FindProcedure(NvxWideToAnsi(Name.Whole())) : 0;
  if (number <= 0) {
    used = 1;
    number = store->FindProcedure(NvxWideToAnsi(Name.First()));
  }
  if (number <= 0) return kPass;
  // Just the operand is written. A bracket with arguments after it is compiled by the main loop
  // like any other.
  EmitByteAndWord(coder_.Code, NvxCode::Procedure, static_cast<uint16_t>(number));
  coder_.CurrentType = static_cast<uint16_t>(store->GetProcedureResultType(number));
  pos_ = Name.EndOf(used);
  return 0;
}

int16_t TNvxCoreCoder::TFreeForm::UserAggregate(const TName& Name) {
  const std::string className = NvxWideToAnsi(Name.First());
  const uint16_t classId = AggregateClassId(className);
  TNvxCoreVariables* store = coder_.Store();
  if (classId == 0 || store == nullptr) return kPass;
  int32_t p = Name.EndOf(1);
  // Blanks are skipped with a copy, so without a bracket the position stays right behind the name.
  int32_t q = p;
  SkipBlanks(q);
  std::string arguments;
  if (At(q) == u'(') {
    coder_.DefaultSlot = defaultSlot_;
    if (const int16_t e = coder_.ArgumentsAt(q, arguments)) return FailFromGrammar(e);
    p = q;
  }
  // Class and compiled arguments form the key under which the aggregate's variable is stored. The
  // same aggregate with the same arguments finds that variable again and makes no second object.
  std::string key;
  EmitByteAndWord(key, NvxCode::AggregateKey, classId);
  key += arguments;
  const uint16_t resultType = ResultTypeOf(GetMemberAttributes(classId, FindMemberNumber(classId, "Calculate")));
  int32_t number = store->FindVariableNamed(key);
  if (number <= 0 || dynamic_cast<const TNvxUserAggregate*>(store->GetVariable(number)) == nullptr) {
    // Both procedures must exist before an object is made, so this failure leaves nothing to clean
    // up.
    const int32_t reset = store->FindModuleProcedure(className, "Reset");
    const int32_t calculate = store->FindModuleProcedure(className, "Calculate");
    if (reset <= 0 || calculate <= 0) return Fail(NvxErr::UnknownIdentifier, Name.First());
    TNvxSolverBase* solver = coder_.Evaluator();
    const int32_t object = solver != nullptr ? solver->NewObject(classId) : 0;
    if (object <= 0) return Fail(NvxParseErr::InvalidObject, u"");
    std::string resetCode;
    std::string stepCode;
    EmitByteAndWord(resetCode, NvxCode::Procedure, static_cast<uint16_t>(reset));
    EmitByteAndWord(stepCode, NvxCode::Procedure, static_cast<uint16_t>(calculate));
    // The step code calls Calculate with the arguments as compiled here; Reset gets none.
    stepCode += arguments;
    number = store->AddVariable(std::make_unique<TNvxUserAggregate>(key, std::move(stepCode), std::move(resetCode),
                                                                    static_cast<uint16_t>(object), resultType));
    if (number < 0) {
      // The store took no variable for the object, so it is given back here. solver is not null at
      // this point, because object could not be above 0 without it.
      solver->FreeObject(object);
      return Fail(static_cast<int16_t>(-number), u"");
    }
  }
  EmitByteAndWord(coder_.Code, NvxCode::Variable, static_cast<uint16_t>(number));
  coder_.CurrentType = resultType;
  pos_ = p;
  return 0;
}

int16_t TNvxCoreCoder::TFreeForm::ExternalRoutine(const TName& Name) {
  const int32_t number = coder_.FindExternalRoutine(NvxWideToAnsi(Name.First()));
  if (number <= 0) return kPass;
  EmitByteAndWord(coder_.Code, NvxCode::External, static_cast<uint16_t>(number));
  pos_ = Name.EndOf(1);
  return 0;
}

int16_t TNvxCoreCoder::TFreeForm::GlobalMember(const TName& Name) {
  const int32_t code = FindGlobalMember(NvxWideToAnsi(Name.First()));
  // Here 0 is a valid code, and just a negative one means "not found".
  if (code < 0) return kPass;
  EmitByteAndWord(coder_.Code, NvxCode::GlobalMember, static_cast<uint16_t>(code));
  const uint16_t resultType = ResultTypeOf(GetMemberOfCode(static_cast<uint16_t>(code)));
  // Any other result leaves the current type as Step set it.
  if (NvxIsObjectType(resultType)) coder_.CurrentType = resultType;
  pos_ = Name.EndOf(1);
  return 0;
}

int16_t TNvxCoreCoder::TFreeForm::ReservedWord(const TName& Name) {
  uint8_t group = 0;
  uint8_t number = 0;
  if (Name.Braced || !LookupResWord(NvxWideToAnsi(Name.First()), group, number)) return kPass;
  // Must come before Construct, which looks for its bracket from pos_.
  pos_ = Name.EndOf(1);
  if (IsConstruct(group, number)) return Construct(group, number, Name.First());
  // Group 0 is implied: its words are one byte, the others are the group byte and the number.
  if (group != 0) Emit(group);
  Emit(number);
  if (group == 0 && number == NvxCode::Default) {
    Emit(0);
    Emit(0);
  }
  // Tells Step that a "[" coming next opens a list.
  afterIn_ = group == 0 && number == NvxCode::In;
  return 0;
}

int16_t TNvxCoreCoder::TFreeForm::Field(const TName& Name) {
  // Each entry is a slot and a column of it; the first is where the field starts, and each further
  // one is reached over a link.
  std::vector<std::pair<TNvxRltnIdx, int16_t>> path;
  const auto& parts = Name.Parts;
  size_t next = 1;
  if (parts.size() >= 2) {
    // Table and column are taken together. If the first part is a visible table but the second is
    // no column of it, the first part is still tried as a column below.
    if (const TNvxRltnIdx table = VisibleTable(parts[0]); table > 0) {
      if (const int16_t column = coder_.ColumnOf(table, parts[1]); column > 0) {
        path.emplace_back(table, column);
        next = 2;
      }
    }
  }
  if (path.empty()) {
    // The default slot has precedence: its column is taken even if other visible tables have one
    // of the same name.
    if (const int16_t column = coder_.ColumnOf(defaultSlot_, parts[0]); column > 0) {
      path.emplace_back(defaultSlot_, column);
    } else {
      for (TNvxRltnIdx slot = kNvxFirstSlot; slot <= kNvxLastSlot; ++slot) {
        if (slot == defaultSlot_ || !RltnSetContains(visible_, slot)) continue;
        const int16_t found = coder_.ColumnOf(slot, parts[0]);
        if (found <= 0) continue;
        // Outside the default slot a name must be unique, so the search goes on after the first
        // match to find a second one.
        if (!path.empty()) return Fail(NvxParseErr::Ambiguous, parts[0]);
        path.emplace_back(slot, found);
      }
      if (path.empty()) return kPass;
    }
  }
  // Each further part follows the column before it. "Order.Customer.Name", with Order a table and
  // Customer a link column, gives two entries: Customer in Order, then Name in the table the link
  // leads to.
  for (; next < parts.size(); ++next) {
    const TNvxColumnDef* def = coder_.RelationOf(path.back().first)->GetColumnDef(path.back().second);
    const auto* link = dynamic_cast<const TNvxAdlColumnDef*>(def);
    TNvxRltnIdx target = 0;
    if (link != nullptr && def->ColumnType == ctLink) {
      target = static_cast<TNvxRltnIdx>(link->TargetSlot);
    } else if (link != nullptr && def->ColumnType == ctRelation) {
      // A relation column can be followed from the first entry of the path, but not after another
      // hop.
      if (path.size() > 1) return Fail(NvxErr::TooLong, u"");
      target = link->PartnerSlot;
    } else {
      return Fail(NvxErr::SyntaxError, Name.Whole());
    }
    if (coder_.RelationOf(target) == nullptr) return Fail(NvxParseErr::TableNotFound, NvxAnsiToWide(link->TargetName));
    // The path has one entry more than it has hops, so its size is the number of hops after this
    // one, and exactly MaxLinkHops are still allowed.
    if (static_cast<int32_t>(path.size()) > NvxCode::MaxLinkHops) return Fail(NvxErr::TooLong, u"");
    const int16_t column = coder_.ColumnOf(target, parts[next]);
    if (column <= 0) return Fail(NvxParseErr::NoColumn, parts[next]);
    path.emplace_back(target, column);
  }
  coder_.EmitFieldPath(path);
  pos_ = Name.EndOfAll;
  return 0;
}

int16_t TNvxCoreCoder::TFreeForm::Table(const TName& Name) {
  const TNvxRltnIdx slot = VisibleTable(Name.Whole());
  if (slot <= 0) return kPass;
  Emit(NvxCode::Table);
  Emit(static_cast<uint8_t>(slot));
  RltnSetInclude(coder_.Relations, slot);
  coder_.CurrentType = 0;
  pos_ = Name.EndOfAll;
  // The bracket must follow without a blank to make this table the default inside it.
  if (At(pos_) != u'(') return 0;
  const int32_t close = MatchingCloser(pos_);
  if (close == 0) return error_;
  // The bracket itself is not used up. The main loop writes it next, and this mark spares it a
  // second balance check.
  checkedTo_ = std::max(checkedTo_, close);
  // Keeps the present default, so that Run can bring it back behind the bracket.
  tableBrackets_.push_back({close, defaultSlot_});
  defaultSlot_ = slot;
  return 0;
}

// ---------------------------------------------------------------------------
// Constructs

int16_t TNvxCoreCoder::TFreeForm::Construct(uint8_t Group, uint8_t Number, std::u16string_view Word) {
  // Remembers where the bytes of the construct begin; Statistic later cuts the code back to this
  // point.
  const size_t constructAt = coder_.Code.size();
  if (Group != 0) Emit(Group);
  Emit(Number);
  int32_t p = pos_;
  uint8_t level = 0;
  // These functions may carry a level in brackets before the argument, as in Sum[2](x). Without
  // one it is 0.
  if (Group == NvxCode::GroupStatistic && Number >= kStatSum && Number <= kStatAvg) {
    int32_t q = p;
    SkipBlanks(q);
    if (At(q) == u'[') {
      ++q;
      SkipBlanks(q);
      std::string digits;
      while (IsDigit(At(q))) digits += static_cast<char>(At(q++));
      SkipBlanks(q);
      // At most three digits reach std::stoi, so it cannot overflow: "1000" is refused by its
      // length, "300" by its value.
      if (digits.empty() || digits.size() > 3 || std::stoi(digits) > UINT8_MAX)
        return Fail(NvxErr::SyntaxError, std::u16string(Word));
      if (At(q) != u']') return Fail(NvxErr::Expected, u"]");
      level = static_cast<uint8_t>(std::stoi(digits));
      p = q + 1;
    }
  }
  SkipBlanks(p);
  if (At(p) != u'(') return Fail(NvxParseErr::TooFewArguments, std::u16string(Word));
  const int32_t open = p;
  const int32_t close = MatchingCloser(open);
  if (close == 0) return error_;
  checkedTo_ = std::max(checkedTo_, close);
  // A bracket with nothing but blanks and line breaks in it counts as having no argument. Without
  // this check the nested walk would succeed with empty code.
  int32_t blank = open + 1;
  while (blank < close && IsBlankOrBreak(At(blank))) ++blank;
  if (blank == close) return Fail(NvxParseErr::TooFewArguments, std::u16string(Word));
  std::string sub;
  TNvxRltnSet subUsed;
  if (Group == 0 && Number == NvxCode::ExecMacro) {
    if (const int16_t e = ExecMacro(open, close, sub, subUsed)) return e;
  } else {
    // The contents are compiled as a range of their own, with the default slot valid here. Their
    // code comes back apart, so that each construct can wrap it in its own form.
    TFreeForm inner(coder_, defaultSlot_, visible_, open + 1, close - 1);
    if (const int16_t e = inner.Run()) {
      error_ = e;
      ErrorPosition = inner.ErrorPosition;
      return e;
    }
    sub = std::move(inner.Code);
    subUsed = inner.Used;
  }
  // The steps below look at what stands behind the closing bracket.
  pos_ = close + 1;
  if (Group == NvxCode::GroupStatistic) return Statistic(Number, level, constructAt, sub, subUsed);
  RltnSetAdd(coder_.Relations, subUsed);
  switch (Number) {
  case NvxCode::ExecMacro:
    // ExecMacro has already written the opening bracket and the module name; the rest and the
    // closing bracket complete the call.
    coder_.Code += sub;
    Emit(NvxCode::Close);
    return 0;
  case NvxCode::Choice: return Choice(sub);
  case NvxCode::NLoop: return NLoop(sub);
  case NvxCode::Print:
  case NvxCode::Fields: break;
  default: // the record loops
    // The set of slots used by the argument goes before its text, as part of the operand.
    EmitRelationSet(coder_.Code, subUsed);
    // An "S" directly behind the bracket asks for the sorted form. It must not be the start of a
    // longer name.
    if (NvxUpCaseW(At(pos_)) == u'S' && !NvxIsIdentCharW(At(pos_ + 1))) {
      if (const int16_t e = EmitShortString(coder_.Code, sub)) return Fail(e, u"");
      Emit(NvxCode::SortedSuffix);
      ++pos_;
      return 0;
    }
    break;
  }
  // The argument is stored as a short string, whose limited length can be exceeded; that ends in
  // an error here.
  if (const int16_t e = EmitShortString(coder_.Code, sub)) return Fail(e, u"");
  return 0;
}

int16_t TNvxCoreCoder::TFreeForm::ExecMacro(int32_t Open, int32_t Close, std::string& Sub, TNvxRltnSet& SubUsed) {
  int32_t p = Open + 1;
  // The text is cut before the closing bracket, so the module's path cannot run beyond it.
  const std::u16string module = ReadPathWordW(Range().substr(0, size_t(Close - 1)), p);
  TNvxCoderCallbacks& callbacks = coder_.Callbacks();
  if (module.empty() || !callbacks.OnUseModule(NvxWideToAnsi(module)))
    return Fail(NvxParseErr::ModuleNotFound, module);
  // Once OnUseModule has succeeded, OnEndModule must follow on each way out. It runs after the
  // nested walk below, so the rest is compiled while the module is in use.
  struct TModuleEnd {
    TNvxCoderCallbacks& Callbacks;
    ~TModuleEnd() { Callbacks.OnEndModule(); }
  } const moduleEnd{callbacks};
  Emit(NvxCode::Open);
  Emit(NvxCode::StringConst);
  if (const int16_t e = EmitWideText(coder_.Code, module)) return Fail(e, u"");
  // Starts right behind the module name, so a comma there becomes part of the rest.
  TFreeForm rest(coder_, defaultSlot_, visible_, p, Close - 1);
  if (const int16_t e = rest.Run()) {
    error_ = e;
    ErrorPosition = rest.ErrorPosition;
    return e;
  }
  Sub = std::move(rest.Code);
  SubUsed = rest.Used;
  return 0;
}

int16_t TNvxCoreCoder::TFreeForm::Choice(const std::string& Sub) {
  std::string run(1, static_cast<char>(NvxCode::ChoiceTable));
  // The evaluator itself works out the table: the argument's code is run once with a marker byte
  // in front, and each character of the resulting text is one 16-bit entry of the table.
  run += Sub;
  TNvxVariant table;
  if (const int16_t e = coder_.EvaluateOnce(run, table)) return Fail(e, coder_.Scanner.ErrorText);
  if (table.Kind() != kEasyTypeString || table.Text().size() < 2)
    return Fail(NvxParseErr::TooFewArguments, u"Choice");
  const std::vector<uint16_t> entries(table.Text().begin(), table.Text().end());
  // The table has to stand before the choices it describes, so it goes in first and the argument's
  // code after it.
  if (const int16_t e = InsertChoiceTable(coder_.Code, static_cast<int32_t>(coder_.Code.size()) + 1, entries))
    return Fail(e, u"");
  const int32_t tableAt = static_cast<int32_t>(coder_.Code.size()) - static_cast<int32_t>(2 * entries.size() + 2);
  coder_.Code += Sub;
  Emit(0);
  // The table the evaluator made must describe the choices just written.
  int32_t at = tableAt;
  TNvxChoiceTable check;
  // The end that the table gives must lie just behind the last byte written, counted from 1.
  if (ReadChoiceTable(coder_.Code, at, check) != 0 || check.End() != static_cast<int32_t>(coder_.Code.size()) + 1)
    return Fail(NvxErr::IncompleteExpression, u"");
  coder_.CurrentType = kEasyTypeAny;
  return 0;
}

int16_t TNvxCoreCoder::TFreeForm::NLoop(const std::string& Sub) {
  // Builds the whole operand: construct byte, marker, the argument as a short string, and a
  // closing zero. It is evaluated once so that a faulty loop is reported when compiling; the value
  // itself is not used.
  std::string run{static_cast<char>(NvxCode::NLoop), static_cast<char>(NvxCode::NLoopMarker)};
  if (const int16_t e = EmitShortString(run, Sub)) return Fail(e, u"");
  run.push_back('\0');
  TNvxVariant value;
  if (const int16_t e = coder_.EvaluateOnce(run, value)) return Fail(e, coder_.Scanner.ErrorText);
  coder_.Code.append(run, 1); // without the construct byte, which stands already
  return 0;
}

int16_t TNvxCoreCoder::TFreeForm::Statistic(uint8_t Number, uint8_t Level, size_t ConstructAt, std::string& Sub,
                                            TNvxRltnSet SubUsed) {
  uint16_t argumentType = 0;
  // The result's type depends on the function and on the type of its argument, so the argument's
  // code is examined first.
  if (const int16_t e = coder_.TypeOfCode(Sub, argumentType)) return Fail(e, coder_.Scanner.ErrorText);
  const int32_t resultType = StatisticResultType(Number, argumentType);
  if (resultType < 0) return Fail(static_cast<int16_t>(-resultType), u"");
  RltnSetAdd(coder_.Relations, SubUsed);
  TNvxRltnSet dependencies = SubUsed;
  // An argument that starts with a variable may itself be a statistic, as in a sum over a sum. Its
  // dependencies are then taken over too, since the outer value rests on them.
  if (const TNvxCoreVariables* store = coder_.Store();
      store != nullptr && Sub.size() >= 3 && static_cast<uint8_t>(Sub[0]) == NvxCode::Variable) {
    // The number is stored low byte first: the bytes 44 and 1 give 44 + 256 = 300.
    const int32_t inner = static_cast<uint8_t>(Sub[1]) | (static_cast<uint8_t>(Sub[2]) << 8);
    if (store->IsStatisticFunction(inner)) {
      RltnSetAdd(dependencies, store->GetDependencies(inner));
      RltnSetInclude(dependencies, 0);
    }
  }
  // Function, level and argument code make up the key, so Sum[1](x) and Sum[2](x) have different
  // ones.
  std::string key{static_cast<char>(NvxCode::GroupStatistic), static_cast<char>(Number), static_cast<char>(Level)};
  key += Sub;
  const int32_t number = coder_.StatisticVariable(key, static_cast<uint16_t>(resultType), dependencies);
  if (number < 0) return Fail(static_cast<int16_t>(-number), u"");
  // Takes back the bytes Construct wrote for the function. In the expression the statistic is just
  // a variable operand.
  coder_.Code.resize(ConstructAt);
  EmitByteAndWord(coder_.Code, NvxCode::Variable, static_cast<uint16_t>(number));
  coder_.CurrentType = static_cast<uint16_t>(resultType);
  return 0;
}

// ---------------------------------------------------------------------------
// The entry point

int16_t TNvxCoreCoder::Compile(uint16_t ClassId, TNvxRltnIdx DefaultSlot, int32_t& Position,
                               std::u16string_view Source, TNvxRltnSet& UsedSlots, std::string& CodeOut,
                               const TNvxRltnSet& VisibleSlots) {
  TNvxCompileContext& session = Session();
  // A compilation gives the link model back as it found it, and may run inside another.
  struct TRestore {
    // The members are initialised in this order, so the coder and the session are there before
    // their state is taken. Scanner and code are moved out, the rest is copied.
    TNvxCoreCoder& Coder;
    TNvxCompileContext& Session;
    TNvxRltnIdx Primary = Session.PrimarySlot();
    TNvxScanner Scanner = std::move(Coder.Scanner);
    std::string Code = std::move(Coder.Code);
    TNvxRltnSet Relations = Coder.Relations;
    TNvxRltnIdx DefaultSlot = Coder.DefaultSlot;
    uint16_t ClassType = Coder.ClassType;
    // Runs on each return, after the error has been reported, as the report still needs this
    // compilation's scanner text.
    ~TRestore() {
      Session.SetPrimarySlot(Primary);
      Coder.Scanner = std::move(Scanner);
      Coder.Code = std::move(Code);
      Coder.Relations = Relations;
      Coder.DefaultSlot = DefaultSlot;
      Coder.ClassType = ClassType;
    }
  } const restore{*this, session};

  Services().ClearError();
  RltnSetClear(UsedSlots);
  RltnSetClear(LinkRelations);
  // No field has been compiled yet, so a name cannot be taken as a value of a field from an
  // earlier compilation.
  EnumSlot = 0;
  EnumColumn = 0;
  CodeOut.clear();
  Scanner = TNvxScanner{};
  // The walks keep a reference to this copy, so it must stay unchanged until the outermost one has
  // ended.
  Scanner.Source.assign(Source);
  if (Position < 1) Position = 1;
  if (ClassId != 0 && !IsKnownClassId(ClassId)) {
    ReportError(NvxParseErr::InvalidObject, "", Position, Source);
    return -NvxParseErr::InvalidObject;
  }
  ClassType = ClassId == 0 ? uint16_t{0} : ClassIdToEasyType(ClassId);
  CurrentType = ClassType;
  this->DefaultSlot = DefaultSlot;
  TFreeForm form(*this, DefaultSlot, VisibleSlots, Position, static_cast<int32_t>(Source.size()));
  int16_t error = form.Run();
  // Position comes back as the place of the error or, on success, as the first position behind the
  // text.
  Position = form.Position;
  // The length is checked once for the finished code. The scanner's text is cleared, since it does
  // not belong to this error.
  if (error == 0 && CheckCodeLength(form.Code) != 0) {
    error = NvxErr::TooLong;
    Scanner.ErrorText.clear();
  }
  if (error != 0) {
    ReportError(error, NvxWideToAnsi(Scanner.ErrorText), Position, Source);
    // Inside the walk errors are positive; the caller gets them negated.
    return static_cast<int16_t>(-error);
  }
  // Code and slots are handed over on success alone; after an error both stay empty, as cleared
  // above.
  CodeOut = std::move(form.Code);
  UsedSlots = form.Used;
  return 0;
}
