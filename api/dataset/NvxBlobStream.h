#pragma once
// TNvxBlobStream: a memo or blob field's value in the active record buffer of
// its TNvxDataSet, read and written in the data set's blob cache. A blob's
// tag and link path are hidden: reading starts after them (2 bytes for a
// stored value, 4 and the path for a linked one, whose file content follows),
// and the first write at the start puts the tag of the media kind before the
// data. Positions and the size count from the content's start.
//
// A write stream empties the value when made. When a stream that changed the
// value ends, the field and the data set hear of it (Commit); a stream's
// destructor commits when no one did, and keeps what OnChange raises then
// from leaving the destructor: call Commit to see it.

#include <cstdint>
#include <string>

#include "platform/Stream.h"
#include "platform/dataset/DataSetTypes.h"
#include "platform/dataset/Field.h"

namespace nvx::dataset {

class TNvxDataSet;

class TNvxBlobStream : public platform::Stream {
public:
  // Write modes raise when the field is read-only or the data set not editing.
  TNvxBlobStream(platform::dataset::TField& Field, platform::dataset::TBlobStreamMode Mode);
  ~TNvxBlobStream() override;

  int32_t Read(void* Buffer, int32_t Count) override;
  int32_t Write(const void* Buffer, int32_t Count) override;
  int64_t Seek(int64_t Offset, platform::SeekOrigin Origin) override;
  int64_t GetSize() override;
  void SetSize(int64_t) override {}

  // The first Count bytes of the value as UTF-16 text; an odd last byte is
  // no character and is left out.
  std::u16string ReadWideText(int64_t Count);
  // Marks the field and the cache changed and sends the field-change event.
  void Commit();

  // From the tag of a blob value: the media kind and whether the data is
  // stored (false: linked). 0 and true for other values.
  int32_t MediaKind() const noexcept { return mediaKind_; }
  bool Stored() const noexcept { return stored_; }
  bool Valid() const noexcept { return valid_; }

private:
  int64_t DataLength();

  TNvxDataSet* dataSet_ = nullptr;
  platform::dataset::TField& field_;
  platform::dataset::TRecordBuffer buffer_ = nullptr;
  int64_t start_ = 0;
  int64_t position_ = 0;
  int32_t mediaKind_ = 0;
  bool stored_ = true;
  bool blob_ = false; // a tagged blob value
  bool modified_ = false;
  bool valid_ = false;
};

} // namespace nvx::dataset
