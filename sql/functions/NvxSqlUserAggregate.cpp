/*
 * Carries a user aggregate's name and arguments through the expression tree, so that it can be
 * cloned and written as text, while Bind and Evaluate both raise FeatureNotSupported.
 */
#include "sql/functions/NvxSqlUserAggregate.h"

#include "sql/expression/NvxSqlErrors.h"

TSqlUserAggregate::TSqlUserAggregate(int16_t ResultType, uint16_t ClassId, std::u16string ClassName)
    : classId_(ClassId), className_(std::move(ClassName)) {
  SetResultType(ResultType);
}

std::unique_ptr<TNvxFunction> TSqlUserAggregate::Clone() const {
  // Plain new, because the copy constructor is private and std::make_unique could not reach it.
  return std::unique_ptr<TNvxFunction>(new TSqlUserAggregate(*this));
}

void TSqlUserAggregate::Bind(const TNvxSqlBinding&) { NvxRaiseSqlError(NvxErr::FeatureNotSupported, className_); }

void TSqlUserAggregate::Evaluate(TNvxVariant&, TNvxSqlReads&) { NvxRaiseSqlError(NvxErr::FeatureNotSupported, className_); }

std::u16string TSqlUserAggregate::ToSqlText() const {
  return ArgumentCount() == 0 ? className_ : className_ + u"(" + ArgumentsSqlText(u", ") + u")";
}

std::u16string TSqlUserAggregate::ToNativeText() const {
  return ArgumentCount() == 0 ? className_ : className_ + u"(" + ArgumentsNativeText(u", ") + u")";
}
