#pragma once
// A user aggregate (an aggregate class of the language) named in SQL. The
// language computes user aggregates in its own evaluation only; in SQL such
// a node is refused at Bind with error 187 and the class's name, so that no
// query runs into a value that is never computed.

#include <cstdint>
#include <string>

#include "sql/expression/NvxExpression.h"

class TSqlUserAggregate final : public TNvxFunction {
public:
  TSqlUserAggregate(int16_t ResultType, uint16_t ClassId, std::u16string ClassName);

  uint16_t ClassId() const noexcept { return classId_; }
  bool IsAggregate() const override { return true; }
  void Bind(const TNvxSqlBinding& Binding) override;
  void Evaluate(TNvxVariant& Result, TNvxSqlReads& Reads) override;
  std::u16string ToSqlText() const override;
  std::u16string ToNativeText() const override;
  std::unique_ptr<TNvxFunction> Clone() const override;
  void ResetAggregate() override {}
  void AccumulateAggregate(TNvxSqlReads&) override {}

private:
  TSqlUserAggregate(const TSqlUserAggregate& Source) = default;

  uint16_t classId_;
  std::u16string className_;
};
