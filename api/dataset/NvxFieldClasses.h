#pragma once
// The data set's own field classes (TNvxDataSet::GetFieldClass): link fields
// that give and take record ids as integers, wide texts, 64-bit integers, and
// blob fields that also hold wide memos (UTF-16 text of an even number of
// bytes), and memo fields whose text is read straight from the record
// buffer's blob cache.

#include <string>

#include "platform/dataset/BlobField.h"
#include "platform/dataset/NumericFields.h"
#include "platform/dataset/StringFields.h"

namespace nvx::dataset {

// A text field; for a link field AsInteger is the linked record's id.
class TNvxStringField : public platform::dataset::TStringField {
public:
  int32_t GetAsInteger() const override;
  void SetAsInteger(int32_t Value) override;
};

// A wide text field; an empty text is a present, empty value, never null.
class TNvxWideStringField : public platform::dataset::TWideStringField {
public:
  void SetAsString(const std::string& Value) override;
  void SetAsWideString(const std::u16string& Value) override;
};

// A 64-bit integer field (a variant's integer is taken whole, as the
// framework's field does).
class TNvxLargeIntField : public platform::dataset::TLargeintField {};

// A blob or wide memo field. A wide memo's text converts to and from code
// page 1252 for AsString and is a string variant.
class TNvxBlobField : public platform::dataset::TBlobField {
public:
  std::u16string GetAsWideString() const override;
  void SetAsWideString(const std::u16string& Value) override;
  std::string GetAsString() const override;
  void SetAsString(const std::string& Value) override;
  TNvxVariant GetAsVariant() const override;

protected:
  void SetVarValue(const TNvxVariant& Value) override;

private:
  bool IsWideMemo() const;
};

// A memo field. Its text is the cached value itself, copied once into the
// result instead of through a stream.
class TNvxMemoField : public platform::dataset::TMemoField {
public:
  std::string GetAsString() const override;
};

} // namespace nvx::dataset
