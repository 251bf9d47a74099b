#pragma once
// Blob and memo fields. Their values travel through the data set's blob
// streams (TDataSet::CreateBlobStream), never through GetData, which only
// tells whether a value is present. A memo's text is code page 1252.
// Display text: "(BLOB)" / "(MEMO)" with a value, "(Blob)" / "(Memo)" without.

#include <string>
#include <vector>

#include "platform/Stream.h"
#include "platform/dataset/Field.h"

namespace platform::dataset {

class TBlobField : public TField {
public:
  TBlobField();

  bool IsBlob() const override { return true; }
  int32_t DataSize() const override { return 0; }
  // The value's length in bytes.
  int64_t BlobSize() const;
  // Set by writing streams; the data set clears it when it refills the record.
  bool Modified() const noexcept { return modified_; }
  void SetModified(bool Value) noexcept { modified_ = Value; }

  // Replaces the value by the rest of Stream / copies it into Stream.
  void LoadFromStream(platform::Stream& Stream);
  void SaveToStream(platform::Stream& Stream) const;
  std::vector<uint8_t> GetAsBytes() const;
  void SetAsBytes(const std::vector<uint8_t>& Value);

  std::string GetAsString() const override;
  void SetAsString(const std::string& Value) override;
  TNvxVariant GetAsVariant() const override;

protected:
  TBlobField(TFieldType DataType);
  bool AcceptsType(TFieldType Type) const override;
  std::string GetText(bool DisplayText) const override;
  void SetVarValue(const TNvxVariant& Value) override;
  // The display text's word ("BLOB", "MEMO").
  virtual const char* ClassWord() const { return "BLOB"; }

private:
  bool modified_ = false;
};

class TMemoField : public TBlobField {
public:
  TMemoField();

  TNvxVariant GetAsVariant() const override;

protected:
  bool AcceptsType(TFieldType Type) const override;
  const char* ClassWord() const override { return "MEMO"; }
  void SetVarValue(const TNvxVariant& Value) override;
};

} // namespace platform::dataset
