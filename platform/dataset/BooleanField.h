#pragma once
// Yes/no fields. Their text is one of two display values ("True;False" by
// default, "Ja;Nein" for a German form); setting a text takes either value
// (ignoring case) or "True"/"False", and an empty text clears the field.
// As the foundation's tagged value a boolean is the integer -1 or 0.

#include <string>

#include "platform/dataset/Field.h"

namespace platform::dataset {

class TBooleanField : public TField {
public:
  TBooleanField();

  int32_t DataSize() const override { return 2; }
  // "TrueText;FalseText".
  const std::string& DisplayValues() const noexcept { return displayValues_; }
  void SetDisplayValues(std::string Values);

  std::string GetAsString() const override;
  void SetAsString(const std::string& Value) override;
  bool GetAsBoolean() const override;
  void SetAsBoolean(bool Value) override;
  int32_t GetAsInteger() const override;
  void SetAsInteger(int32_t Value) override;
  TNvxVariant GetAsVariant() const override;

protected:
  void SetVarValue(const TNvxVariant& Value) override;

private:
  std::string displayValues_ = "True;False";
  std::string trueText_ = "True";
  std::string falseText_ = "False";
};

} // namespace platform::dataset
