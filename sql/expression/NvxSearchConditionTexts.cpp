// Boolean factors as SQL text and as native text.

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "foundation/NvxCodePage.h"
#include "foundation/NvxString.h"
#include "sql/expression/NvxSearchCondition.h"
#include "sql/expression/NvxSqlErrors.h"
#include "sql/expression/NvxSqlTypes.h"

namespace {

using Op = TNvxSqlOperator;

uint8_t Code(Op Operator) { return static_cast<uint8_t>(Operator); }

std::u16string QuotedChar(char16_t Ch) {
  return Ch == u'\'' ? std::u16string(u"''''") : u"'" + std::u16string(1, Ch) + u"'";
}

bool InComparesTexts(const TNvxExpression& Left, const TNvxSqlValueSet& Values) {
  if (NvxSqlIsTextType(Left.ColumnType())) return true;
  for (int32_t i = 0; i < Values.Count(); ++i)
    if (NvxSqlIsTextType(Values.Item(i).ColumnType())) return true;
  return false;
}

std::u16string LikeCountText(size_t Count) { return NvxAnsiToWide(std::to_string(Count)); }

bool LikeHasCasedLetter(std::u16string_view Text) {
  return std::any_of(Text.begin(), Text.end(), [](char16_t Ch) { return NvxUpCaseW(Ch) != NvxLowCaseW(Ch); });
}

// A run of a pattern piece between its "?", and where it starts in the piece.
struct TLikeRun {
  size_t Offset;
  std::u16string Text;
};

// The runs of Piece that hold a letter with case.
std::vector<TLikeRun> LikeCasedRuns(std::u16string_view Piece) {
  std::vector<TLikeRun> runs;
  for (size_t start = 0; start <= Piece.size();) {
    const size_t end = std::min(Piece.find(u'?', start), Piece.size());
    const std::u16string_view run = Piece.substr(start, end - start);
    if (LikeHasCasedLetter(run)) runs.push_back({start, std::u16string(run)});
    start = end + 1;
  }
  return runs;
}

// The pattern's pieces between its "*".
std::vector<std::u16string> LikePieces(std::u16string_view Pattern) {
  std::vector<std::u16string> pieces;
  for (size_t start = 0;;) {
    const size_t end = Pattern.find(u'*', start);
    if (end == std::u16string_view::npos) {
      pieces.emplace_back(Pattern.substr(start));
      return pieces;
    }
    pieces.emplace_back(Pattern.substr(start, end - start));
    start = end + 1;
  }
}

// Left without its first Head and its last Tail characters.
std::u16string LikeMiddle(const std::u16string& Left, size_t Head, size_t Tail) {
  const std::u16string length = u"Length(" + Left + u")";
  if (Head == 0 && Tail == 0) return Left;
  if (Tail == 0) return u"RightStr(" + Left + u", " + length + u" - " + LikeCountText(Head) + u")";
  const std::u16string front = u"LeftStr(" + Left + u", " + length + u" - " + LikeCountText(Tail) + u")";
  if (Head == 0) return front;
  return u"RightStr(" + front + u", " + length + u" - " + LikeCountText(Head + Tail) + u")";
}

std::u16string LikeHas(const std::u16string& Part, const std::u16string& Run) {
  return Part + u" HAS " + NvxNativeTextLiteral(Run);
}

// The letter run of the first piece at Run.Offset: as many characters of Left.
std::u16string LikeFrontPart(const std::u16string& Left, const TLikeRun& Run) {
  const std::u16string front = u"LeftStr(" + Left + u", " + LikeCountText(Run.Offset + Run.Text.size()) + u")";
  if (Run.Offset == 0) return front;
  return u"RightStr(" + front + u", " + LikeCountText(Run.Text.size()) + u")";
}

// The letter run of the last piece (of Length characters) at Run.Offset.
std::u16string LikeBackPart(const std::u16string& Left, const TLikeRun& Run, size_t Length) {
  const size_t fromEnd = Length - Run.Offset;
  const std::u16string back = u"RightStr(" + Left + u", " + LikeCountText(fromEnd) + u")";
  if (fromEnd == Run.Text.size()) return back;
  return u"LeftStr(" + back + u", " + LikeCountText(Run.Text.size()) + u")";
}

// The middle pieces (without "?") in Region, in their order and with their
// case: each found after the first place of the one before it, which is the
// earliest place that leaves room for the rest. Each piece repeats the
// region three times in the text: a few pieces only.
std::optional<std::vector<std::u16string>> LikeMiddleTests(std::u16string Region,
                                                           const std::vector<std::u16string>& Middle) {
  constexpr size_t kMostPieces = 3;
  const auto hasAnyChar = [](const std::u16string& Piece) { return Piece.find(u'?') != std::u16string::npos; };
  if (Middle.size() > kMostPieces || std::any_of(Middle.begin(), Middle.end(), hasAnyChar)) return std::nullopt;
  std::vector<std::u16string> tests;
  for (size_t k = 0; k + 1 < Middle.size(); ++k) {
    const std::u16string at = u"Pos(" + NvxNativeTextLiteral(Middle[k]) + u", " + Region + u")";
    tests.push_back(at + u" > 0");
    const size_t skipped = Middle[k].size() - 1; // beyond the piece's first character
    Region = u"RightStr(" + Region + u", Length(" + Region + u") - " + at +
             (skipped == 0 ? u"" : u" - " + LikeCountText(skipped)) + u")";
  }
  tests.push_back(LikeHas(Region, Middle.back()));
  return tests;
}

// The native LIKE ignores case. Beside it, these tests hold exactly where
// the letters of Pattern (in "*" and "?") also match with their case: each
// letter run of the first and of the last piece at its fixed place (HAS over
// a part as long as the run is equality), and the pieces between them in
// order in the middle. Letters among middle pieces of which one has "?", or
// among more than a few, have no such tests: none then.
std::optional<std::u16string> LikeCaseTests(const std::u16string& Left, std::u16string_view Pattern) {
  const std::vector<std::u16string> pieces = LikePieces(Pattern);
  std::vector<std::u16string> tests;
  for (const TLikeRun& run : LikeCasedRuns(pieces.front())) tests.push_back(LikeHas(LikeFrontPart(Left, run), run.Text));
  if (pieces.size() > 1) {
    const std::u16string& last = pieces.back();
    for (const TLikeRun& run : LikeCasedRuns(last))
      tests.push_back(LikeHas(LikeBackPart(Left, run, last.size()), run.Text));
    std::vector<std::u16string> middle;
    for (size_t i = 1; i + 1 < pieces.size(); ++i)
      if (!pieces[i].empty()) middle.push_back(pieces[i]);
    if (std::any_of(middle.begin(), middle.end(), [](const std::u16string& Piece) { return LikeHasCasedLetter(Piece); })) {
      const auto inOrder = LikeMiddleTests(LikeMiddle(Left, pieces.front().size(), last.size()), middle);
      if (!inOrder) return std::nullopt;
      tests.insert(tests.end(), inOrder->begin(), inOrder->end());
    }
  }
  std::u16string joined;
  for (const std::u16string& test : tests) joined += (joined.empty() ? u"" : u" AND ") + test;
  return joined;
}

} // namespace

std::u16string TNvxBooleanFactor::ToSqlText() const {
  const std::u16string prefix = not_ ? u"NOT " : u"";
  if (sub_) return prefix + u"(" + sub_->ToSqlText() + u")";
  if (!left_) return prefix;
  const std::u16string left = left_->ToSqlText();
  switch (operator_) {
    case Op::Between:
      return prefix + left + u" BETWEEN " + (lower_ ? lower_->ToSqlText() : u"") + u" AND " +
             (right_ ? right_->ToSqlText() : u"");
    case Op::In:
      if (values_) return prefix + left + u" IN (" + values_->ToSqlText() + u")";
      break;
    case Op::NullSafeEqual: {
      // The condition Simplify made it from.
      const std::u16string right = right_ ? right_->ToSqlText() : u"";
      return prefix + u"(" + left + u" = " + right + u" OR (" + left + u" IS NULL AND " + right + u" IS NULL))";
    }
    case Op::Like:
      if (escape_ != 0 && right_)
        return prefix + left + u" LIKE " + right_->ToSqlText() + u" ESCAPE " + QuotedChar(escape_);
      break;
    default: break;
  }
  const std::u16string op = NvxSqlOperatorText(Code(operator_));
  if (right_) return prefix + left + u" " + op + u" " + right_->ToSqlText();
  return prefix + left + u" " + op;
}

std::u16string TNvxBooleanFactor::NullGuards(std::initializer_list<const TNvxExpression*> Operands) const {
  std::vector<std::u16string> columns;
  for (const TNvxExpression* operand : Operands)
    if (operand != nullptr) operand->CollectFunctionColumns(columns, false);
  std::u16string guards;
  for (const std::u16string& column : columns) guards += u"NOT IsUndef (" + column + u") AND ";
  return guards;
}

std::u16string TNvxBooleanFactor::ComparisonNativeText(TNvxSqlOperator Operator, const TNvxExpression& Right) const {
  const std::u16string left = left_->ToNativeText();
  const std::u16string right = Right.ToNativeText();
  // A side without native text would turn the comparison into another test.
  if (left.empty() || right.empty()) NvxRefuseNativeText(u"comparison " + ToSqlText());
  const std::u16string comparison = left + u" " + NvxNativeOperatorText(Code(Operator)) + u" " + right;
  const std::u16string guards = NullGuards({left_.get(), &Right});
  return guards.empty() ? comparison : u"(" + guards + comparison + u")";
}

std::u16string TNvxBooleanFactor::LikeNativeText(bool Negated) const {
  // The native LIKE knows "*" and "?", no escape, and ignores case: only a
  // literal pattern without either and without the escape character keeps
  // its meaning; where case counts, tests of its letters stand beside it.
  const TNvxFactor* pattern = right_ ? right_->SingleFactor() : nullptr;
  if (pattern == nullptr || !pattern->IsLiteral() || pattern->Sign != TNvxSign::None)
    NvxRefuseNativeText(u"LIKE " + (right_ ? right_->ToSqlText() : u""));
  const bool native = (flags_ & NvxSqlBind::NativeWildcards) != 0;
  const bool ignoreCase = (flags_ & NvxSqlBind::IgnoreCase) != 0;
  std::u16string text = pattern->LiteralText();
  for (char16_t& ch : text) {
    const bool special = (escape_ != 0 && ch == escape_) || (!native && (ch == u'*' || ch == u'?'));
    if (special) NvxRefuseNativeText(u"LIKE " + right_->ToSqlText());
    if (!native && ch == u'%') ch = u'*';
    if (!native && ch == u'_') ch = u'?';
  }
  const std::u16string left = left_->ToNativeText();
  const std::u16string guards = NullGuards({left_.get()});
  // A pattern of "%" only matches every text, the empty one too, which the
  // native "*" does not: it tests for a value.
  if (!text.empty() && text.find_first_not_of(u'*') == std::u16string::npos) {
    const std::u16string value = u"NOT IsUndef (" + left + u")";
    return Negated ? u"(" + value + u" AND IsUndef (" + left + u"))" : u"(" + guards + value + u")";
  }
  std::u16string like = left + u" LIKE " + NvxNativeTextLiteral(text);
  if (!ignoreCase) {
    const std::optional<std::u16string> letters = LikeCaseTests(left, text);
    if (!letters) NvxRefuseNativeText(u"LIKE " + right_->ToSqlText() + u" with regard to case");
    if (!letters->empty()) like = u"(NOT IsUndef (" + left + u") AND " + like + u" AND " + *letters + u")";
  }
  if (!Negated) return guards.empty() ? like : u"(" + guards + like + u")";
  return u"(" + guards + u"NOT IsUndef (" + left + u") AND NOT " + like + u")";
}

std::u16string TNvxBooleanFactor::NativeText(bool Negated) const {
  const bool negated = Negated != not_;
  if (sub_) return u"(" + sub_->NativeText(negated) + u")";
  if (!left_) NvxRefuseNativeText(u"condition");
  return PredicateNativeText(negated);
}

// One predicate, or its negation: the negated predicates hold exactly where
// the predicate is false (not where it is undecided).
std::u16string TNvxBooleanFactor::PredicateNativeText(bool Negated) const {
  const auto notNull = [](const std::u16string& Text) { return u"NOT IsUndef (" + Text + u")"; };
  switch (operator_) {
    case Op::IsNull:
    case Op::IsNotNull: {
      const std::u16string left = left_->ToNativeText();
      return (operator_ == Op::IsNull) != Negated ? u"IsUndef(" + left + u")" : notNull(left);
    }
    case Op::In: {
      if (!values_) break;
      // The native list ignores case: texts are compared one by one, as the
      // other comparisons of the condition compare them.
      if (!Negated && (values_->Count() == 0 || !InComparesTexts(*left_, *values_)))
        return left_->ToNativeText() + u" in [" + values_->ToNativeText() + u"]";
      if (values_->Count() == 0) return notNull(left_->ToNativeText());
      const Op comparison = Negated ? Op::NotEqual : Op::Equal;
      std::u16string text;
      for (int32_t i = 0; i < values_->Count(); ++i)
        text += (i == 0 ? u"" : Negated ? u" AND " : u" OR ") + ComparisonNativeText(comparison, values_->Item(i));
      return u"(" + text + u")";
    }
    case Op::Between:
      if (!lower_ || !right_) break;
      if (!Negated) {
        const std::u16string guards = NullGuards({left_.get(), lower_.get(), right_.get()});
        const std::u16string between =
            left_->ToNativeText() + u" VON " + lower_->ToNativeText() + u" BIS " + right_->ToNativeText();
        return guards.empty() ? between : u"(" + guards + between + u")";
      }
      return u"(" + ComparisonNativeText(Op::Less, *lower_) + u" OR " + ComparisonNativeText(Op::Greater, *right_) +
             u")";
    case Op::Like: return LikeNativeText(Negated);
    case Op::NullSafeEqual: {
      const std::u16string left = left_->ToNativeText();
      const std::u16string right = right_ ? right_->ToNativeText() : u"";
      if (left.empty() || right.empty()) break;
      const std::u16string same =
          u"((" + left + u" = " + right + u") OR (IsUndef(" + left + u") AND IsUndef(" + right + u")))";
      return Negated ? u"NOT " + same : same;
    }
    case Op::Has: {
      if (!right_) break;
      const std::u16string has = ComparisonNativeText(Op::Has, *right_);
      if (!Negated) return has;
      return u"(" + notNull(left_->ToNativeText()) + u" AND " + notNull(right_->ToNativeText()) + u" AND NOT " +
             has + u")";
    }
    case Op::Equal:
    case Op::NotEqual:
    case Op::Less:
    case Op::LessEqual:
    case Op::Greater:
    case Op::GreaterEqual:
      if (!right_) break;
      return ComparisonNativeText(
          Negated ? static_cast<Op>(NvxNegatedOperator(Code(operator_))) : operator_, *right_);
    default: break;
  }
  NvxRefuseNativeText(ToSqlText());
}
