#pragma once
// TNvxCoreFunction: a built-in function of the native language called from
// SQL by its reserved word (group and number), with the language's own
// signature: missing trailing arguments become the empty values of their
// types, arguments convert to the parameter types as the language converts
// them (error 44 where it cannot). CurrentRecordId takes a table name, which
// Bind turns into the table's slot (error 50 for no open table); Str of an
// enumeration column gives the value's name.
//
// Random, NewGuid, Today and Now are not deterministic: never constant, and
// their use marks an evaluation volatile.

#include <cstdint>
#include <string>
#include <vector>

#include "sql/expression/NvxExpression.h"

class TNvxCoreFunction final : public TNvxFunction {
public:
  TNvxCoreFunction(uint8_t Group, uint8_t Number);

  uint8_t Group() const noexcept { return group_; }
  uint8_t Number() const noexcept { return number_; }

  bool IsDeterministic() const override;
  void Bind(const TNvxSqlBinding& Binding) override;
  void Evaluate(TNvxVariant& Result, TNvxSqlReads& Reads) override;
  std::u16string ToSqlText() const override;
  std::u16string ToNativeText() const override;
  std::unique_ptr<TNvxFunction> Clone() const override;
  bool SameAs(const TNvxFunction& Other) const override;

private:
  TNvxCoreFunction(const TNvxCoreFunction& Source) = default;
  bool Is(uint8_t Group, uint8_t Number) const noexcept { return group_ == Group && number_ == Number; }
  std::u16string Name() const;
  void AddMissingArguments(const std::vector<uint16_t>& Parameters);
  void BindTableName(const TNvxSqlBinding& Binding);
  void ConvertArgument(const TNvxSqlBinding& Binding, int32_t Index, uint16_t Parameter);

  uint8_t group_;
  uint8_t number_;
  std::u16string tableName_; // CurrentRecordId's table as written
  bool enumName_ = false;    // Str of an enumeration column
  TNvxDbContext* context_ = nullptr; // the context the call reads tables in
};
