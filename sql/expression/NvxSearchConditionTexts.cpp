// Boolean factors as SQL text and as native text.

#include "foundation/NvxCodePage.h"
#include "foundation/NvxString.h"
#include "sql/expression/NvxSearchCondition.h"
#include "sql/expression/NvxSqlErrors.h"

namespace {

using Op = TNvxSqlOperator;

uint8_t Code(Op Operator) { return static_cast<uint8_t>(Operator); }

std::u16string QuotedChar(char16_t Ch) {
  return Ch == u'\'' ? std::u16string(u"''''") : u"'" + std::u16string(1, Ch) + u"'";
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
  // its meaning, and one with letters only when case is ignored anyway.
  const TNvxFactor* pattern = right_ ? right_->SingleFactor() : nullptr;
  if (pattern == nullptr || !pattern->IsLiteral() || pattern->Sign != TNvxSign::None)
    NvxRefuseNativeText(u"LIKE " + (right_ ? right_->ToSqlText() : u""));
  const bool native = (flags_ & NvxSqlBind::NativeWildcards) != 0;
  const bool ignoreCase = (flags_ & NvxSqlBind::IgnoreCase) != 0;
  std::u16string text = pattern->LiteralText();
  for (char16_t& ch : text) {
    const bool special = (escape_ != 0 && ch == escape_) || (!native && (ch == u'*' || ch == u'?')) ||
                         (!ignoreCase && NvxUpCaseW(ch) != NvxLowCaseW(ch));
    if (special) NvxRefuseNativeText(u"LIKE " + right_->ToSqlText());
    if (!native && ch == u'%') ch = u'*';
    if (!native && ch == u'_') ch = u'?';
  }
  const std::u16string left = left_->ToNativeText();
  // A pattern of "%" only matches every text, the empty one too, which the
  // native "*" does not: it tests for a value.
  if (!text.empty() && text.find_first_not_of(u'*') == std::u16string::npos) {
    const std::u16string guards = NullGuards({left_.get()});
    const std::u16string value = u"NOT IsUndef (" + left + u")";
    return Negated ? u"(" + value + u" AND IsUndef (" + left + u"))" : u"(" + guards + value + u")";
  }
  const std::u16string like = left + u" LIKE " + NvxNativeTextLiteral(text);
  const std::u16string guards = NullGuards({left_.get()});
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
      if (!Negated) return left_->ToNativeText() + u" in [" + values_->ToNativeText() + u"]";
      std::u16string text;
      for (int32_t i = 0; i < values_->Count(); ++i)
        text += (i > 0 ? u" AND " : u"") + ComparisonNativeText(Op::NotEqual, values_->Item(i));
      return values_->Count() == 0 ? notNull(left_->ToNativeText()) : u"(" + text + u")";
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
