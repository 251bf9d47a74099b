/*
 * Gives stream access to a blob or memo value that stays in the data set's cache; the stream holds
 * no copy. The constructor fixes the record buffer, checks the mode and finds where the content
 * starts. position_ is an offset into the whole cached value, tag included, and start_ is
 * subtracted only in what Seek and GetSize return. Without a TNvxDataSet or an active buffer
 * valid_ stays false, and reads and writes then return 0.
 */
#include "api/dataset/NvxBlobStream.h"

#include <algorithm>
#include <cstring>

#include "api/dataset/NvxDataSet.h"
#include "platform/dataset/BlobField.h"
#include "platform/dataset/DataSetMessages.h"
#include "platform/dataset/DatabaseError.h"

namespace nvx::dataset {

using platform::dataset::TBlobStreamMode;
using platform::dataset::TDataSetState;

namespace {

constexpr int64_t kStreamTagBytes = 2;
constexpr int64_t kStreamLinkHeaderBytes = 4;

} // namespace

TNvxBlobStream::TNvxBlobStream(platform::dataset::TField& Field, TBlobStreamMode Mode) : field_(Field) {
  dataSet_ = dynamic_cast<TNvxDataSet*>(Field.DataSet());
  if (dataSet_ == nullptr) return;
  buffer_ = dataSet_->GetActiveRecordBuffer();
  if (buffer_ == nullptr) return;
  blob_ = dataSet_->DataTypeOf(Field) == TNvxDataType::dtBlob;
  // Both checks come before StoreBlobData empties the value, so a refused stream leaves the old
  // value in place.
  if (Mode != TBlobStreamMode::bmRead) {
    if (Field.ReadOnly())
      platform::dataset::DatabaseErrorFmt(platform::dataset::msg::kFieldReadOnly, Field.DisplayName(), dataSet_);
    const TDataSetState state = dataSet_->State();
    if (state != TDataSetState::dsEdit && state != TDataSetState::dsInsert)
      platform::dataset::DatabaseError(platform::dataset::msg::kNotEditing, dataSet_);
    dataSet_->StoreBlobData(Field, buffer_, {});
    // Emptying is a change in itself: a write stream closed without a Write still commits the
    // empty value.
    modified_ = true;
  } else if (blob_) {
    const std::vector<uint8_t>& bytes = dataSet_->GetBlobData(Field, buffer_);
    if (bytes.size() >= static_cast<size_t>(kStreamTagBytes)) {
      const auto tag = static_cast<int16_t>(bytes[0] | (bytes[1] << 8));
      // Two tags share a media kind, the odd one linked and the even one stored: tag 3 gives 4 / 2
      // = 2 with remainder 0, linked; tag 4 gives 5 / 2 = 2 with remainder 1, stored.
      mediaKind_ = (tag + 1) / 2;
      stored_ = (tag + 1) % 2 != 0; // an even tag: stored data
      if (stored_) {
        start_ = kStreamTagBytes;
      } else {
        const int64_t pathLength =
            bytes.size() >= static_cast<size_t>(kStreamLinkHeaderBytes) ? (bytes[2] | (bytes[3] << 8)) : 0;
        // With a path of 12 bytes the content starts at 4 + 12 = 16. A path length that runs past
        // the value is cut to its end, which leaves no content.
        start_ = std::min(kStreamLinkHeaderBytes + pathLength, static_cast<int64_t>(bytes.size()));
      }
    }
    position_ = start_;
  }
  valid_ = true;
}

TNvxBlobStream::~TNvxBlobStream() {
  if (!modified_) return;
  try {
    Commit();
  } catch (...) { // a destructor cannot raise; Commit shows the error to who calls it
  }
}

void TNvxBlobStream::Commit() {
  if (!valid_ || !modified_) return;
  // Cleared before the event goes out, so if a handler raises, the destructor won't send it a
  // second time.
  modified_ = false;
  if (auto* blobField = dynamic_cast<platform::dataset::TBlobField*>(&field_)) blobField->SetModified(true);
  dataSet_->MarkBlobModified(field_, buffer_);
  dataSet_->DataEvent(platform::dataset::TDataEvent::deFieldChange, {.Field = &field_});
}

int64_t TNvxBlobStream::DataLength() {
  return valid_ ? static_cast<int64_t>(dataSet_->GetBlobData(field_, buffer_).size()) : 0;
}

int32_t TNvxBlobStream::Read(void* Buffer, int32_t Count) {
  if (!valid_ || Count <= 0) return 0;
  const std::vector<uint8_t>& bytes = dataSet_->GetBlobData(field_, buffer_);
  const int64_t left = static_cast<int64_t>(bytes.size()) - position_;
  // A position beyond the end makes left negative; the clamp turns that into 0 bytes read.
  const auto count = static_cast<int32_t>(std::clamp<int64_t>(left, 0, Count));
  if (count > 0) std::memcpy(Buffer, bytes.data() + position_, static_cast<size_t>(count));
  position_ += count;
  return count;
}

int32_t TNvxBlobStream::Write(const void* Buffer, int32_t Count) {
  if (!valid_ || Count < 0) return 0;
  // Happens once: afterwards start_ is 2, and Seek doesn't go below start_, so position_ can't be
  // 0 again.
  if (position_ == 0 && blob_) {
    // The reverse of the constructor's sum: kind 2 stored gives 2 * 2 - 1 + 1 = 4.
    const auto tag = static_cast<int16_t>(mediaKind_ * 2 - 1 + (stored_ ? 1 : 0));
    const uint8_t tagBytes[kStreamTagBytes] = {static_cast<uint8_t>(tag & 0xFF),
                                               static_cast<uint8_t>((tag >> 8) & 0xFF)};
    dataSet_->WriteBlobData(field_, buffer_, tagBytes, kStreamTagBytes, 0);
    position_ = start_ = kStreamTagBytes;
  }
  dataSet_->WriteBlobData(field_, buffer_, Buffer, Count, position_);
  position_ += Count;
  modified_ = true;
  if (auto* blobField = dynamic_cast<platform::dataset::TBlobField*>(&field_)) blobField->SetModified(true);
  dataSet_->MarkBlobModified(field_, buffer_);
  return Count;
}

int64_t TNvxBlobStream::Seek(int64_t Offset, platform::SeekOrigin Origin) {
  switch (Origin) {
  case platform::SeekOrigin::Beginning: position_ = start_ + Offset; break;
  case platform::SeekOrigin::Current: position_ += Offset; break;
  case platform::SeekOrigin::End: position_ = DataLength() + Offset; break;
  }
  // Only the lower end is held, so a position past the end is allowed. With start_ 2, seeking to
  // 10 from the beginning sets 12 and returns 10.
  position_ = std::max(position_, start_);
  return position_ - start_;
}

int64_t TNvxBlobStream::GetSize() { return std::max<int64_t>(DataLength() - start_, 0); }

std::u16string TNvxBlobStream::ReadWideText(int64_t Count) {
  if (!valid_) return {};
  const std::vector<uint8_t>& bytes = dataSet_->GetBlobData(field_, buffer_);
  // Counts from the first byte of the value, whatever start_ and position_ are. Count 7 on a value
  // of 10 bytes gives 3 characters.
  const auto units = static_cast<size_t>(std::clamp<int64_t>(Count, 0, static_cast<int64_t>(bytes.size())) / 2);
  std::u16string text(units, u'\0');
  if (units > 0) std::memcpy(text.data(), bytes.data(), units * 2);
  return text;
}

} // namespace nvx::dataset
