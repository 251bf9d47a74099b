#pragma once
// TXmlTable: an export as an XML data packet, one UTF-8 document with a field
// list and one ROW element per row (doc/formats/xml-data-packet.md). Export
// only: opened for reading it yields no columns and no rows.
//
// Column names become valid, distinct attribute names; names and values are
// escaped, so every document is well-formed whatever the data holds. The
// row keeps its values in UTF-8, so every character of a wide text reaches
// the document.

#include <memory>
#include <string>
#include <vector>

#include "api/external/NvxExtFileReader.h"
#include "api/external/NvxExtFileWriter.h"
#include "api/external/NvxExtTable.h"

namespace nvx::external {

class TXmlTable : public TFileTable {
public:
  void SetFileName(std::string_view Name) override;
  int64_t GetSize() override;
  int64_t GetPosition() override { return GetSize(); }
  void Open() override;
  void Close() override;
  void Discard() noexcept override;
  void First() override {}
  void Next() override {}
  void Post() override;
  void Flush() override {}
  bool IsEof() override { return true; }
  // The row's values are UTF-8 texts.
  bool KeepsAnsiText() const noexcept override { return false; }
  std::u16string GetField(int32_t Index) override;
  void SetField(int32_t Index, std::u16string_view Value) override;
  void SetFieldAnsi(int32_t Index, std::string_view Value) override;

  // The attribute name of each declared column, in UTF-8 (known after Open).
  const std::vector<std::string>& AttributeNames() const noexcept { return attributeNames_; }

private:
  void WriteHead();

  std::unique_ptr<TNvxExtFileWriter> writer_;
  int64_t readSize_ = 0;
  std::vector<std::string> attributeNames_;
  std::string line_;
};

// The packet's pieces, exposed for their tests.
// A column name (code page 1252) as a valid XML attribute name in UTF-8,
// distinct from every name in Taken and from "RowState".
std::string NvxXmlAttributeName(std::string_view Name, const std::vector<std::string>& Taken);
// UTF-8 text escaped for an attribute value: & < > " as entities, tab, CR and
// LF as character references, other control characters (which XML 1.0
// cannot hold) as U+FFFD.
std::string NvxXmlEscape(std::string_view Utf8);
// The field-type text of a column type ("" for types without one).
std::string NvxXmlFieldType(int16_t Type, int32_t Size);
// A row's value (the engine's display text, in UTF-8) as written, not yet
// escaped: a time as hh:nn:ss and the milliseconds without a separator
// ("12:34:56789"), a date and time as yyyymmdd, "T" and such a time.
std::string NvxXmlValue(int16_t Type, std::string_view Text);

} // namespace nvx::external
