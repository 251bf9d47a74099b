// Boolean factors as SQL text and as native text.

#include "foundation/NvxCodePage.h"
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

std::u16string TNvxBooleanFactor::ComparisonNativeText(std::u16string_view Left, std::u16string_view Right) const {
  // A side without native text would turn the comparison into another test.
  if (Left.empty() || Right.empty()) NvxRefuseNativeText(u"comparison " + ToSqlText());
  return std::u16string(Left) + u" " + NvxNativeOperatorText(Code(operator_)) + u" " + std::u16string(Right);
}

std::u16string TNvxBooleanFactor::LikeNativeText(std::u16string_view Left) const {
  // The native LIKE knows "*" and "?" and no escape: only a literal pattern
  // without either and without the escape character keeps its meaning.
  const TNvxFactor* pattern = right_ ? right_->SingleFactor() : nullptr;
  if (pattern == nullptr || !pattern->IsLiteral() || pattern->Sign != TNvxSign::None)
    NvxRefuseNativeText(u"LIKE " + (right_ ? right_->ToSqlText() : u""));
  const bool native = (flags_ & NvxSqlBind::NativeWildcards) != 0;
  std::u16string text = pattern->LiteralText();
  for (char16_t& ch : text) {
    const bool special = (escape_ != 0 && ch == escape_) || (!native && (ch == u'*' || ch == u'?'));
    if (special) NvxRefuseNativeText(u"LIKE " + right_->ToSqlText());
    if (!native && ch == u'%') ch = u'*';
    if (!native && ch == u'_') ch = u'?';
  }
  return std::u16string(Left) + u" LIKE " + NvxNativeTextLiteral(text);
}

std::u16string TNvxBooleanFactor::ToNativeText() const {
  const std::u16string prefix = not_ ? u"NOT " : u"";
  if (sub_) return prefix + u"(" + sub_->ToNativeText() + u")";
  if (!left_) NvxRefuseNativeText(u"condition");
  const std::u16string left = left_->ToNativeText();
  switch (operator_) {
    case Op::IsNull: return prefix + u"IsUndef(" + left + u")";
    case Op::IsNotNull: return prefix + u"NOT IsUndef (" + left + u")";
    case Op::In:
      if (!values_) break;
      return prefix + left + u" in [" + values_->ToNativeText() + u"]";
    case Op::Between:
      if (!lower_ || !right_) break;
      return prefix + left + u" VON " + lower_->ToNativeText() + u" BIS " + right_->ToNativeText();
    case Op::Like: return prefix + LikeNativeText(left);
    case Op::NullSafeEqual: {
      const std::u16string right = right_ ? right_->ToNativeText() : u"";
      if (left.empty() || right.empty()) break;
      return prefix + u"((" + left + u" = " + right + u") OR (IsUndef(" + left + u") AND IsUndef(" + right + u")))";
    }
    case Op::Equal:
    case Op::NotEqual:
    case Op::Less:
    case Op::LessEqual:
    case Op::Greater:
    case Op::GreaterEqual:
    case Op::Has:
      if (!right_) break;
      return prefix + ComparisonNativeText(left, right_->ToNativeText());
    default: break;
  }
  NvxRefuseNativeText(ToSqlText());
}
