/*
 * Copies column values into a caller's buffer and reads a caller's values back out of one. On the
 * way out, each Put method first works out the room left after a terminator or count, then refuses
 * or cuts, and only then writes, so a refused value leaves the buffer as it was. On the way in,
 * ModeText picks the reader for the mode, and a null flag stops the text readers before they touch
 * the source.
 */
#include "storage/NvxRelationFieldAsBuffers.h"

#include <algorithm>

#include "foundation/NvxCodePage.h"
#include "foundation/NvxErrors.h"
#include "storage/NvxRelationColumns.h"

TNvxResult NvxNoFieldForMode() { return TNvxResult::Error(NvxErr::NotAColumn); }

TNvxResult NvxValueOutOfRange() { return TNvxResult::Error(NvxErr::ValueOutsideAdmittedRange); }

// ---------------------------------------------------------------------------
// TNvxFieldBuffer

TNvxFieldBuffer::TNvxFieldBuffer(void* Dest, int32_t MaxLength)
    : view_(Dest, static_cast<size_t>(std::max(MaxLength, 0))) {}

TNvxResult TNvxFieldBuffer::PutBytes(const void* Bytes, size_t Count) const {
  if (Count > Size()) return NvxNoFieldForMode();
  view_.WriteBytes(0, Bytes, static_cast<int32_t>(Count));
  return TNvxResult::Success();
}

TNvxResult TNvxFieldBuffer::PutText(std::string_view Text, TNvxFieldMode Mode, bool Cuttable) const {
  if (Size() < 1) return NvxNoFieldForMode();
  // One byte is set aside for the terminator or the length byte: 3 bytes take "ab" of a cuttable
  // "abcd".
  size_t room = Size() - 1;
  if (Mode == fmShortText) room = std::min(room, kShortStringMax);
  if (Text.size() > room) {
    if (!Cuttable) return NvxNoFieldForMode();
    Text = Text.substr(0, room);
  }
  if (Mode == fmShortText) {
    view_.WriteByte(0, static_cast<uint8_t>(Text.size()));
    view_.WriteBytes(1, Text.data(), static_cast<int32_t>(Text.size()));
  } else {
    view_.WriteBytes(0, Text.data(), static_cast<int32_t>(Text.size()));
    view_.WriteByte(static_cast<int32_t>(Text.size()), 0);
  }
  return TNvxResult::Success();
}

TNvxResult TNvxFieldBuffer::PutWide(std::u16string_view Text, bool Counted, int64_t MaxChars, bool Cuttable) const {
  // Signed, so a buffer under 2 bytes gives -1 and is refused rather than wrapping round. 9 bytes
  // hold 3 units beside the count or terminator.
  const int64_t fits = static_cast<int64_t>(Size() / 2) - 1;
  const int64_t room = std::min(MaxChars, fits);
  if (room < 0) return NvxNoFieldForMode();
  if (static_cast<int64_t>(Text.size()) > room) {
    if (!Cuttable) return NvxNoFieldForMode();
    Text = Text.substr(0, static_cast<size_t>(room));
  }
  const auto bytes = static_cast<int32_t>(Text.size() * 2);
  if (Counted) {
    view_.WriteWord(0, static_cast<uint16_t>(Text.size()));
    view_.WriteBytes(2, Text.data(), bytes);
  } else {
    view_.WriteBytes(0, Text.data(), bytes);
    view_.WriteWord(bytes, 0);
  }
  return TNvxResult::Success();
}

// ---------------------------------------------------------------------------
// TNvxFieldSource

std::string_view TNvxFieldSource::Text(size_t Max) const {
  if (isNull_) return {};
  const auto* text = static_cast<const char*>(source_);
  // The view points into the caller's memory, so it must not outlive the source.
  return std::string_view(text, strnlen(text, Max));
}

std::string_view TNvxFieldSource::ShortText() const {
  if (isNull_) return {};
  return std::string_view(reinterpret_cast<const char*>(Bytes() + 1), Bytes()[0]);
}

std::u16string TNvxFieldSource::WideText(size_t Max) const {
  std::u16string text;
  if (isNull_) return text;
  for (size_t i = 0; i < Max; ++i) {
    char16_t unit;
    // Copied bytewise, as the source need not be aligned for char16_t.
    std::memcpy(&unit, Bytes() + 2 * i, sizeof unit);
    if (unit == 0) break;
    text += unit;
  }
  return text;
}

std::string TNvxFieldSource::ModeText(size_t Max) const {
  switch (mode_) {
    case fmText:
      return std::string(Text(Max));
    case fmShortText:
      return std::string(ShortText().substr(0, Max));
    // Any other mode is read as UTF-16, so callers must rule out non-text modes first.
    default:
      return NvxWideToAnsi(WideText(Max));
  }
}
