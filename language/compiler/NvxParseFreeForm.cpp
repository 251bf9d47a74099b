// The free-form compiler: Compile walks a source text character by
// character, copies punctuation and operators into the code and replaces
// names, literals and constructs by their operands. Nested ranges (the
// bracket of a construct, an in-list) are compiled by a nested walk over the
// same source, so every position stays one of the whole text. Here: the walk,
// its literals, brackets and members, and the entry point; names resolve in
// NvxParseFreeFormNames.cpp, constructs compile in NvxParseFreeFormConstructs.cpp.

#include <utility>
#include <vector>

#include "foundation/NvxCodePage.h"
#include "foundation/NvxDate.h"
#include "foundation/NvxErrors.h"
#include "foundation/NvxString.h"
#include "language/values/Nvx02Classes.h"
#include "language/lexicon/Nvx02Code.h"
#include "language/values/Nvx02Solver.h"
#include "language/values/Nvx02Values.h"
#include "language/compiler/NvxParse.h"
#include "language/compiler/NvxParseInternal.h"
#include "language/lexicon/NvxResWords.h"
#include "language/variables/NvxVars.h"
#include "language/variables/NvxVarsStatistics.h"
#include "storage/NvxRelation.h"
#include "storage/NvxServices.h"

using namespace nvxparse;

namespace {

// Each character here must be its own code byte, since Step emits it by a plain cast. The opening
// brackets are missing because they have branches of their own.
constexpr std::u16string_view kCopiedCharacters = u"!)*+,-/;\\]_}~";

} // namespace

// Records the error at the start of the current item; the nonzero error_ then ends the loop in
// Run. Takes the positive error number, while Compile returns it negated.
int16_t TNvxCoreCoder::TFreeForm::Fail(int16_t Error, std::u16string Text) {
  coder_.Scanner.ErrorText = std::move(Text);
  error_ = Error;
  ErrorPosition = itemStart_;
  return Error;
}

int16_t TNvxCoreCoder::TFreeForm::FailFromGrammar(int16_t Result) {
  // The grammar reads ahead on its own, so the error belongs at its last token and not at the item
  // where the walk stood.
  itemStart_ = coder_.Scanner.TokenStart;
  return Fail(static_cast<int16_t>(-Result), coder_.Scanner.ErrorText);
}

int16_t TNvxCoreCoder::TFreeForm::Run() {
  const TOutput output(*this);
  const TDepthGuard guard(coder_);
  itemStart_ = pos_;
  // Nested ranges call Run from within Run; the guard bounds that recursion and turns excess depth
  // into an ordinary error.
  if (guard.TooDeep()) return Fail(NvxErr::ExpressionTooLongOrDeep, u"");
  while (error_ == 0 && pos_ <= end_) {
    // A table bracket changes the default slot up to and including End, so the former one must be
    // back before the next item is read. This is a loop because several brackets can end at the
    // same place.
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
  int32_t after = P;
  bool tooDeep = false;
  if (const int16_t e = SkipBalancedW(Range(), after, coder_.Scanner.ErrorText, &tooDeep)) {
    // Brackets nested deeper than the check follows are the nesting limit's refusal.
    Fail(tooDeep ? NvxErr::ExpressionTooLongOrDeep : e, tooDeep ? std::u16string() : coder_.Scanner.ErrorText);
    return 0;
  }
  // SkipBalancedW stops one past the closer. Positions start at 1, which leaves 0 free to mean a
  // failure that is already recorded.
  return after - 1;
}

TNvxRltnIdx TNvxCoreCoder::TFreeForm::VisibleTable(std::u16string_view Name) const {
  const TNvxRltnIdx slot = coder_.Session().SlotByName(NvxWideToAnsi(Name));
  return slot > 0 && RltnSetContains(visible_, slot) && coder_.RelationOf(slot) != nullptr ? slot : TNvxRltnIdx{0};
}

// ---------------------------------------------------------------------------
// The walk

void TNvxCoreCoder::TFreeForm::Step() {
  const char16_t raw = At(pos_);
  const char16_t c = raw < 256 ? NvxUpCaseW(raw) : raw;
  const char16_t n = At(pos_ + 1);
  // The type left by a name or member survives only into a "." that follows directly. Even a blank
  // in between resets it, and the member is then sought in the class being compiled for.
  if (c != u'.') coder_.CurrentType = coder_.ClassType;
  if (IsBlankOrBreak(c)) {
    ++pos_;
    return;
  }
  // Taken after the blank test, so "in [" with blanks still opens a list, while any other item in
  // between cancels it.
  const bool afterIn = std::exchange(afterIn_, false);
  if (c == u':' && n == u'=') {
    Emit(NvxCode::Assign);
    pos_ += 2;
  } else if (c == u':') {
    FormatWidth(NvxCode::WidthColon);
  } else if ((c == u'L' || c == u'R') && IsLeftRightWidth()) {
    FormatWidth(c == u'L' ? NvxCode::WidthLeft : NvxCode::WidthRight);
  } else if (c == u'.' && n == u'.') {
    // Two dots end the walk and the rest is not compiled; in a nested walk that is only the rest
    // of the nested range.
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
    const bool less = c == u'<';
    // Both "<>" and "><" mean not equal.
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
    // The character after "^" must lie within this range, or a nested walk would take its closing
    // bracket. Its low five bits make a one-character text: "^A" gives 65 & 31 = 1, and "^a" gives
    // the same.
    if (pos_ + 1 > end_) {
      Fail(NvxErr::TextNotAllowedHere, u"^");
      return;
    }
    Emit(NvxCode::StringConst);
    (void)EmitWideText(coder_.Code, std::u16string(1, static_cast<char16_t>(n & 31)));
    pos_ += 2;
  } else if (c == u'(') {
    OpenBracket();
  } else if (c == u'[') {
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
    Fail(NvxErr::TextNotAllowedHere, std::u16string(1, raw));
  }
}

bool TNvxCoreCoder::TFreeForm::IsLeftRightWidth() const {
  // "L 10" is a width, whereas "L10" and "L x" are left to be read as names.
  int32_t p = pos_ + 1;
  if (!IsBlank(At(p))) return false;
  SkipBlanks(p);
  return IsDigit(At(p));
}

void TNvxCoreCoder::TFreeForm::FormatWidth(uint8_t Byte) {
  int32_t p = pos_ + 1;
  SkipBlanks(p);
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
  int32_t q = p;
  SkipBlanks(q);
  // An F counts only when it stands alone: "10 F" takes it, "10 From" leaves the word to the walk.
  // Blanks are passed only if a suffix follows.
  if (NvxUpCaseW(At(q)) == u'F' && !NvxIsIdentCharW(At(q + 1))) {
    Emit(NvxCode::FormatF);
    p = q + 1;
  } else if (At(q) == u'.' || At(q) == u'_') {
    Emit(static_cast<uint8_t>(At(q)));
    p = q + 1;
  }
  pos_ = p;
}

bool TNvxCoreCoder::TFreeForm::Quoted(int32_t& P, std::u16string& Text) {
  if (const int16_t e = coder_.Scanner.ScanQuotedText(Range(), P, Text)) {
    Fail(static_cast<int16_t>(-e), coder_.Scanner.ErrorText);
    return false;
  }
  return true;
}

void TNvxCoreCoder::TFreeForm::DateLiteral() {
  int32_t p = pos_ + 1;
  std::u16string text;
  if (!Quoted(p, text)) return;
  TNvxTimeStampRec stamp;
  if (text.empty() || NvxStrToTimeStamp(NvxWideToAnsi(text), stamp) != 0) {
    Fail(NvxErr::InvalidDate, text);
    return;
  }
  // D and T literals compile alike, to the whole time stamp as a real number; no date constant is
  // emitted.
  EmitRealConstant(coder_.Code, NvxTimeStampToDouble(stamp));
  pos_ = p;
}

void TNvxCoreCoder::TFreeForm::TextLiteral() {
  int32_t p = pos_;
  std::u16string text;
  if (!Quoted(p, text)) return;
  Emit(NvxCode::StringConst);
  if (const int16_t e = EmitWideText(coder_.Code, text)) {
    Fail(e, u"");
    return;
  }
  pos_ = p;
}

void TNvxCoreCoder::TFreeForm::OpenBracket() {
  // The check of an outer bracket covers those inside it. For "((a))" the first one sets
  // checkedTo_ to 5, so the one at 2 is not scanned again. The closers themselves are emitted
  // later as copied characters.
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
  const bool listCompile = std::exchange(coder_.ListCompile, true);
  std::string list;
  TNvxRltnSet used;
  const int16_t e = Nested(pos_ + 1, close - 1, list, used);
  // Put back before the error test, so that a failed list does not leave the flag set for what is
  // compiled next.
  coder_.ListCompile = listCompile;
  if (e != 0) return;
  Emit(NvxCode::Embedded);
  AppendCountedAnsi(coder_.Code, list);
  // The nested walk gathers its slots in a set of its own, so they must be added here for the
  // caller to learn of them.
  RltnSetAdd(coder_.Relations, used);
  pos_ = close + 1;
}

int16_t TNvxCoreCoder::TFreeForm::Nested(int32_t From, int32_t To, std::string& Sub, TNvxRltnSet& SubUsed) {
  TFreeForm inner(coder_, defaultSlot_, visible_, From, To);
  if (const int16_t e = inner.Run()) {
    // The inner walk has already put the error text in the shared scanner. Fail is not used here
    // because it would replace the exact position with the start of the whole construct.
    error_ = e;
    ErrorPosition = inner.ErrorPosition;
    return e;
  }
  Sub = std::move(inner.Code);
  SubUsed = inner.Used;
  return 0;
}

void TNvxCoreCoder::TFreeForm::NumberLiteral() {
  int32_t p = pos_;
  const std::u16string text = ScanNumberW(Range(), p);
  TNvxVariant value;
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
  // Members of a known class come first and are stored by number. Failing that, an OLE object or a
  // value of any type takes the name as written; for other types the name is an error.
  const int32_t member = classId >= kFirstClassId ? FindMemberNumber(classId, NvxWideToAnsi(name)) : 0;
  if (member > 0) {
    Emit(NvxCode::MemberStep);
    Member(classId, member, p);
  } else if (type == kEasyTypeOleObject || type == kEasyTypeAny) {
    Emit(NvxCode::MemberStep);
    Emit(NvxCode::OleMember);
    if (const int16_t e = EmitWideText(coder_.Code, name)) {
      Fail(e, u"");
      return;
    }
    // With this type a further step, as in a.b.c, is accepted by name as well.
    coder_.CurrentType = kEasyTypeAny;
    ArgumentsAfter(p);
  } else {
    Fail(NvxErr::UnknownIdentifier, name);
  }
}

int16_t TNvxCoreCoder::TFreeForm::Member(uint16_t ClassId, int32_t Number, int32_t After) {
  const TMemberAttributes* attributes = GetMemberAttributes(ClassId, Number);
  const bool property = attributes != nullptr && attributes->IsProperty != 0;
  EmitByteAndWord(coder_.Code, property ? NvxCode::Property : NvxCode::Method, static_cast<uint16_t>(Number));
  coder_.CurrentType = MemberResultType(attributes);
  return ArgumentsAfter(After);
}

int16_t TNvxCoreCoder::TFreeForm::ArgumentsAfter(int32_t& P) {
  // Blanks may stand before "(", but if none follows, pos_ stays right behind the name, so the
  // blanks are left to the walk. The arguments go through the grammar, which needs this walk's
  // default slot.
  int32_t q = P;
  SkipBlanks(q);
  if (At(q) == u'(') {
    std::string piece;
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
  // The order matters: the callback is asked only when host names are enabled and there is a name
  // to look up.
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
  // P is the 1-based place of the opening brace and so the 0-based index of the character after
  // it. For "{ab}" at 1, close is 3, the name has 2 characters, and P becomes 5, just past the
  // closing brace.
  const size_t close = Range().find(u'}', size_t(P));
  if (close == std::u16string_view::npos) return Fail(NvxErr::TextNotAllowedHere, u"<end of file>");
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
  // After "$" only fields, tables and variables are tried, in that order. kPass means that a step
  // did not recognise the name; with any other result the name has been dealt with, or its error
  // recorded.
  int16_t result = FieldsAndTables(name);
  if (result == kPass) result = Variable(name);
  if (result == kPass) Fail(NvxErr::UnknownIdentifier, name.Whole());
}

void TNvxCoreCoder::TFreeForm::Name() {
  int32_t p = pos_;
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
// The entry point

int16_t TNvxCoreCoder::Compile(uint16_t ClassId, TNvxRltnIdx DefaultSlot, int32_t& Position,
                               std::u16string_view Source, TNvxRltnSet& UsedSlots, std::string& CodeOut,
                               const TNvxRltnSet& VisibleSlots) {
  TNvxCompileContext& session = Session();
  // A compilation gives the link model back as it found it, and may run inside another.
  struct TRestore {
    // The destructor puts all this back on every way out, errors included. Scanner and code are
    // moved rather than copied, so an outer compilation's unfinished code waits here while this
    // one uses the same coder.
    TNvxCoreCoder& Coder;
    TNvxCompileContext& Session;
    TNvxRltnIdx Primary = Session.PrimarySlot();
    TNvxScanner Scanner = std::move(Coder.Scanner);
    std::string Code = std::move(Coder.Code);
    TNvxRltnSet Relations = Coder.Relations;
    TNvxRltnIdx DefaultSlot = Coder.DefaultSlot;
    uint16_t ClassType = Coder.ClassType;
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
  // The results are emptied before anything can fail, so a refused source leaves no slots and no
  // code. VisibleSlots is a reference read later, so it must not be the same set as UsedSlots.
  RltnSetClear(UsedSlots);
  RltnSetClear(LinkRelations);
  EnumSlot = 0;
  EnumColumn = 0;
  CodeOut.clear();
  Scanner = TNvxScanner{};
  Scanner.Source.assign(Source);
  if (Position < 1) Position = 1;
  if (ClassId != 0 && !IsKnownClassId(ClassId)) {
    ReportError(NvxErr::InvalidObjectReference, "", Position, Source);
    return -NvxErr::InvalidObjectReference;
  }
  ClassType = ClassId == 0 ? uint16_t{0} : ClassIdToEasyType(ClassId);
  CurrentType = ClassType;
  this->DefaultSlot = DefaultSlot;
  TFreeForm form(*this, DefaultSlot, VisibleSlots, Position, static_cast<int32_t>(Source.size()));
  int16_t error = form.Run();
  Position = form.Position;
  // The length is known only after the whole walk, so no single item is to blame: the error text
  // is cleared and Position stays at the end.
  if (error == 0 && CheckCodeLength(form.Code) != 0) {
    error = NvxErr::ExpressionTooLongOrDeep;
    Scanner.ErrorText.clear();
  }
  if (error != 0) {
    ReportError(error, NvxWideToAnsi(Scanner.ErrorText), Position, Source);
    return static_cast<int16_t>(-error);
  }
  CodeOut = std::move(form.Code);
  UsedSlots = form.Used;
  return 0;
}
