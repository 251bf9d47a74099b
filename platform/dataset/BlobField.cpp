/*
 * Gives blob and memo fields their values as bytes, text or variants, all carried by streams that
 * the data set creates. Reads funnel through GetAsBytes and writes through SetAsBytes, each
 * opening its own stream for the one call, so no content is cached in the field. TMemoField
 * changes only the accepted types and the variant form, which is text instead of bytes.
 */
#include "platform/dataset/BlobField.h"

#include <algorithm>
#include <memory>

#include "foundation/NvxCodePage.h"
#include "platform/dataset/DataSet.h"
#include "platform/dataset/DataSetMessages.h"
#include "platform/dataset/DatabaseError.h"

namespace platform::dataset {

namespace {

// Bounds each write so that its size fits the stream's 32-bit count: 150000 bytes go out as 65536,
// 65536 and 18928.
constexpr int32_t kCopyChunk = 64 * 1024;

// Starts at the stream's present position, not its beginning, and goes on until a read yields
// nothing, so the size need not be known.
std::vector<uint8_t> ReadAll(platform::Stream& Stream) {
  std::vector<uint8_t> bytes;
  uint8_t chunk[4096];
  for (int32_t n; (n = Stream.Read(chunk, sizeof chunk)) > 0;) bytes.insert(bytes.end(), chunk, chunk + n);
  return bytes;
}

void WriteAll(platform::Stream& Stream, const uint8_t* Data, size_t Count) {
  while (Count > 0) {
    const auto n = static_cast<int32_t>(std::min<size_t>(Count, kCopyChunk));
    Stream.WriteBuffer(Data, n);
    Data += n;
    Count -= static_cast<size_t>(n);
  }
}

} // namespace

TBlobField::TBlobField() : TBlobField(TFieldType::ftBlob) {}

TBlobField::TBlobField(TFieldType DataType) : TField(DataType, 0) {}

// ftMemo and ftFmtMemo are absent here because TMemoField accepts them in its override.
bool TBlobField::AcceptsType(TFieldType Type) const {
  return Type == TFieldType::ftBlob || Type == TFieldType::ftGraphic || Type == TFieldType::ftTypedBinary ||
         Type == TFieldType::ftWideMemo;
}

// Without a data set the size is 0, whereas reading or writing the content reports an error. The
// cast is needed because CreateBlobStream takes a non-const field, here only for reading.
int64_t TBlobField::BlobSize() const {
  if (DataSet() == nullptr) return 0;
  std::unique_ptr<platform::Stream> stream =
      DataSet()->CreateBlobStream(const_cast<TBlobField&>(*this), TBlobStreamMode::bmRead);
  return stream->GetSize();
}

std::vector<uint8_t> TBlobField::GetAsBytes() const {
  if (DataSet() == nullptr) DatabaseErrorFmt(msg::kFieldNoDataSet, DisplayName());
  std::unique_ptr<platform::Stream> stream =
      DataSet()->CreateBlobStream(const_cast<TBlobField&>(*this), TBlobStreamMode::bmRead);
  return ReadAll(*stream);
}

void TBlobField::SetAsBytes(const std::vector<uint8_t>& Value) {
  if (DataSet() == nullptr) DatabaseErrorFmt(msg::kFieldNoDataSet, DisplayName());
  std::unique_ptr<platform::Stream> stream = DataSet()->CreateBlobStream(*this, TBlobStreamMode::bmWrite);
  WriteAll(*stream, Value.data(), Value.size());
}

// The source is read to its end before the blob is opened for writing, so a source that raises
// midway leaves the field untouched.
void TBlobField::LoadFromStream(platform::Stream& Stream) { SetAsBytes(ReadAll(Stream)); }

void TBlobField::SaveToStream(platform::Stream& Stream) const {
  const std::vector<uint8_t> bytes = GetAsBytes();
  WriteAll(Stream, bytes.data(), bytes.size());
}

std::string TBlobField::GetAsString() const {
  const std::vector<uint8_t> bytes = GetAsBytes();
  return std::string(bytes.begin(), bytes.end());
}

void TBlobField::SetAsString(const std::string& Value) { SetAsBytes(std::vector<uint8_t>(Value.begin(), Value.end())); }

TNvxVariant TBlobField::GetAsVariant() const {
  TNvxVariant result;
  if (IsNull()) {
    result.SetNull();
  } else {
    const std::vector<uint8_t> bytes = GetAsBytes();
    result.SetBytes(bytes.data(), static_cast<int32_t>(bytes.size()));
  }
  return result;
}

// Bytes go in as they are and text is converted to the ANSI code page first; other kinds, null
// among them, end in AccessError.
void TBlobField::SetVarValue(const TNvxVariant& Value) {
  if (Value.Kind() == kNvxVarBytes) {
    const auto bytes = Value.Bytes();
    SetAsBytes(std::vector<uint8_t>(bytes.begin(), bytes.end()));
  } else if (Value.Kind() == kNvxVarString) {
    SetAsString(NvxWideToAnsi(Value.Text()));
  } else {
    AccessError("Variant");
  }
}

std::string TBlobField::GetText(bool DisplayText) const {
  // Content is returned only for editing text of types other than ftBlob; otherwise a placeholder
  // in parentheses stands for it.
  if (!DisplayText && DataType() != TFieldType::ftBlob) return GetAsString();
  // For a null field the letters after the first are lowered, which tells it from a filled one.
  // The shift is plain ASCII arithmetic, so it relies on the word being all capitals.
  std::string word = ClassWord();
  if (IsNull())
    for (size_t i = 1; i < word.size(); ++i) word[i] = static_cast<char>(word[i] - 'A' + 'a');
  return "(" + word + ")";
}

TMemoField::TMemoField() : TBlobField(TFieldType::ftMemo) {}

bool TMemoField::AcceptsType(TFieldType Type) const {
  return Type == TFieldType::ftMemo || Type == TFieldType::ftFmtMemo;
}

// Null is kept apart from empty text: only a field that is not null yields a string, widened from
// the ANSI code page.
TNvxVariant TMemoField::GetAsVariant() const {
  TNvxVariant result;
  if (IsNull())
    result.SetNull();
  else
    result.SetString(NvxAnsiToWide(GetAsString()));
  return result;
}

// Bytes, and the error for unsuitable kinds, are left to the base class.
void TMemoField::SetVarValue(const TNvxVariant& Value) {
  if (Value.Kind() == kNvxVarString)
    SetAsString(NvxWideToAnsi(Value.Text()));
  else
    TBlobField::SetVarValue(Value);
}

} // namespace platform::dataset
