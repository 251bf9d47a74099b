#pragma once
// CAST(a AS type): the argument's value converted to an SQL type. Targets
// without a value of their own in a record (AUTOINC, LONGVARCHAR,
// LONGVARBINARY, LONGVARWCHAR) are refused at Bind with error 44; a value
// that does not convert raises the conversion's error. Texts are cut to the
// target's size, truth values become 1 or 0.

#include <cstdint>

#include "sql/functions/NvxSqlStdFunction.h"

class TSqlCastFunction final : public TSqlStdFunction {
public:
  // SqlType: an SQL type code (sql/lexer/NvxSqlVocabulary.h); Size the length
  // of CHAR, VARCHAR, WCHAR and VARWCHAR (0: none).
  TSqlCastFunction(uint8_t SqlType, int32_t Size);

  uint8_t SqlType() const noexcept { return sqlType_; }
  int32_t Size() const noexcept { return size_; }

  bool IsAggregate() const override { return false; }
  void Bind(const TNvxSqlBinding& Binding) override;
  void Evaluate(TNvxVariant& Result, TNvxSqlReads& Reads) override;
  std::u16string ToSqlText() const override;
  std::u16string ToNativeText() const override;
  std::unique_ptr<TNvxFunction> Clone() const override;
  bool SameAs(const TNvxFunction& Other) const override;
  // A text target's size.
  int32_t TextLength() const override { return size_; }

private:
  TSqlCastFunction(const TSqlCastFunction& Source) = default;
  uint16_t TargetValueType() const;

  uint8_t sqlType_;
  int32_t size_;
};
