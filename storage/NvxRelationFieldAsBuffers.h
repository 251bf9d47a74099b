#pragma once
// The engine interface's field buffers as GetFieldAs and SetFieldFrom
// (storage/NvxRelation.h) see them: the caller's buffer that a value is
// written into, never past its MaxLength bytes, and the caller's value in one
// of the representations of TNvxFieldMode, read no further than its
// terminator or the most the column takes. Internal to the relation unit.

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "foundation/hvMemory.h"
#include "storage/NvxRelation.h"

// A representation the column's type does not offer or take, or a buffer too
// small for it: -14, not recorded.
TNvxResult NvxNoFieldForMode();
// A number outside the column's range: -81, not recorded.
TNvxResult NvxValueOutOfRange();

// Whether a mode is one of the texts (3, 4, 5).
constexpr bool NvxIsTextMode(TNvxFieldMode Mode) noexcept {
  return Mode == fmText || Mode == fmShortText || Mode == fmWideText;
}

// The caller's MaxLength bytes. What does not fit is refused before a byte is
// written, or cut where a text may be cut.
class TNvxFieldBuffer {
public:
  TNvxFieldBuffer(void* Dest, int32_t MaxLength);

  size_t Size() const noexcept { return view_.Size(); }

  TNvxResult PutBytes(const void* Bytes, size_t Count) const;
  template <class T>
  TNvxResult Put(T Value) const {
    return PutBytes(&Value, sizeof Value);
  }
  // Mode 3: the text and a zero byte; mode 4: a length byte and at most 255
  // characters. Cuttable texts are cut to the buffer, others must fit.
  TNvxResult PutText(std::string_view Text, TNvxFieldMode Mode, bool Cuttable) const;
  // UTF-16: zero-terminated, or Counted (a 16-bit count first); at most
  // MaxChars characters and what the buffer holds.
  TNvxResult PutWide(std::u16string_view Text, bool Counted, int64_t MaxChars, bool Cuttable) const;

private:
  ThvMemoryView view_;
};

// The caller's value in representation Mode. For a null value nothing is read:
// Take gives the zero value and the texts are empty.
class TNvxFieldSource {
public:
  TNvxFieldSource(const void* Source, TNvxFieldMode Mode, bool IsNull) noexcept
      : source_(Source), mode_(Mode), isNull_(IsNull) {}

  TNvxFieldMode Mode() const noexcept { return mode_; }
  bool IsNull() const noexcept { return isNull_; }

  // A value of fixed size at the start of the source.
  template <class T>
  T Take() const noexcept {
    T value{};
    if (!isNull_) std::memcpy(&value, source_, sizeof value);
    return value;
  }
  // The bytes of the source, for stored forms of variable size.
  const uint8_t* Bytes() const noexcept { return static_cast<const uint8_t*>(source_); }

  // A zero-terminated text of at most Max bytes (mode 3).
  std::string_view Text(size_t Max) const;
  // A length byte and its characters (mode 4, and the short stored form).
  std::string_view ShortText() const;
  // A zero-terminated UTF-16 text of at most Max units (mode 5).
  std::u16string WideText(size_t Max) const;
  // The text of mode 3, 4 or 5 (UTF-16 as code page 1252), at most Max characters.
  std::string ModeText(size_t Max) const;

private:
  const void* source_;
  TNvxFieldMode mode_;
  bool isNull_;
};
