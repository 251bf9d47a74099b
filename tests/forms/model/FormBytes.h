#pragma once
// Form-stream bytes written field by field from the layout tables (not by
// the code under test), for fixtures of every version.

#include <bit>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "forms/model/LmxMask.h"
#include "foundation/hvUtils.h"

namespace nvx::forms::test {

class FormBytes {
public:
  FormBytes& U8(uint8_t V) {
    Bytes.push_back(V);
    return *this;
  }
  FormBytes& I16(int16_t V) { return Le(static_cast<uint16_t>(V), 2); }
  FormBytes& I32(int32_t V) { return Le(static_cast<uint32_t>(V), 4); }
  FormBytes& U32(uint32_t V) { return Le(V, 4); }
  FormBytes& F64(double V) { return Le(std::bit_cast<uint64_t>(V), 8); }
  FormBytes& Str(std::string_view Text) {
    I16(static_cast<int16_t>(Text.size()));
    Bytes.insert(Bytes.end(), Text.begin(), Text.end());
    return *this;
  }
  FormBytes& Raw(const std::vector<uint8_t>& More) {
    Bytes.insert(Bytes.end(), More.begin(), More.end());
    return *this;
  }
  FormBytes& Action(int32_t Kind, std::string_view Text) { return I32(Kind).Str(Text); }

  // The common element part as version Version stores it.
  FormBytes& Common(int16_t Version, std::string_view Name, int16_t SubKind = 0, int16_t Anchors = 24,
                    int16_t FrameCode = 1, uint32_t Color = 0xFF000000, uint8_t Visible = 1) {
    Str(Name).Str("hint").I16(Anchors).I16(SubKind).I16(10).I16(20).I16(310).I16(80);
    I16(FrameCode).U32(Color).I16(0).U8(7);
    if (Version >= 53) U8(Visible);
    return *this;
  }
  // The column part after the common part.
  FormBytes& Column(std::string_view ColumnName) {
    Str(ColumnName).U8(0).I16(0).Str("").Action(0, "").Action(1, "dbl").Action(0, "").Action(0, "");
    return *this;
  }
  // An input field's own part with no check and no entry help.
  FormBytes& InputPart(int16_t Version, uint8_t Alignment = 0) {
    if (Version >= 55) U32(0xFF000005);
    I16(0).U8(Alignment).U8(2).I16(0).Str("preset").I16(0).I16(0).U8(0);
    if (Version >= 45) Str("comment").Str("").Str("");
    return *this;
  }
  // A form stream's head: one format, the colours, designer words and the page count.
  FormBytes& FormHead(int16_t PageCount) {
    I16(1);
    std::vector<uint8_t> format(97, 0);
    format[2] = 'S';
    format[43] = static_cast<uint8_t>(-35);
    format[44] = 0xFF;
    const char face[] = "Arial";
    std::copy(face, face + 5, format.begin() + 61);
    Raw(format);
    for (int i = 0; i < 16; ++i) U32(static_cast<uint32_t>(i));
    I16(1).I16(8).I16(1).I16(8).I16(0).I16(-1);
    return I16(PageCount);
  }
  // A page record's fields 1 to 8 (PageType word first when given).
  FormBytes& PageHead(std::string_view Name, int16_t PageType = -100) {
    if (PageType != -100) I16(PageType);
    return Str(Name).I16(1000).I16(800).U32(0xFF00000F).I16(3).I16(4).Str("").U8(9);
  }
  // The form's fields after the pages, with no filters.
  FormBytes& FormTail(int16_t Version) {
    if (Version >= 57) U8(1);
    I16(-1).I32(0).I16(0).Str("cond").Str("msg").Str("open").Str("").Str("").Str("").Str("");
    return I16(-1).I16(-1).I16(-1);
  }
  FormBytes& FileHead(int16_t Version) {
    Bytes.insert(Bytes.end(), {'W', 'N', 'V', 'X', 'M', 'S'});
    return I16(Version);
  }

  std::vector<uint8_t> Bytes;

private:
  template <typename T>
  FormBytes& Le(T V, int Count) {
    for (int i = 0; i < Count; ++i) Bytes.push_back(static_cast<uint8_t>(static_cast<uint64_t>(V) >> (8 * i)));
    return *this;
  }
};

// A memory stream holding Bytes, positioned at 0.
inline std::unique_ptr<ThvMemoryStream> StreamOf(const std::vector<uint8_t>& Bytes) {
  auto stream = std::make_unique<ThvMemoryStream>();
  if (!Bytes.empty()) stream->WriteBuffer(Bytes.data(), static_cast<int32_t>(Bytes.size()));
  stream->SetPosition(0);
  return stream;
}

inline std::vector<uint8_t> BytesOf(ThvMemoryStream& Stream) {
  return std::vector<uint8_t>(Stream.Memory(), Stream.Memory() + Stream.GetSize());
}

// The version-59 stream of a form.
inline std::vector<uint8_t> FormStream(const TLmxMask& Form) {
  ThvMemoryStream stream;
  Form.WriteToStream(stream);
  return BytesOf(stream);
}

// A BMP file of Width x Height 24-bit pixels, built from the header layout.
inline std::vector<uint8_t> SmallBitmap(int32_t Width, int32_t Height) {
  const int32_t stride = (Width * 3 + 3) / 4 * 4;
  const uint32_t size = 14 + 40 + static_cast<uint32_t>(stride * Height);
  FormBytes b;
  b.U8('B').U8('M').U32(size).U32(0).U32(54);
  b.U32(40).I32(Width).I32(Height).I16(1).I16(24).U32(0).U32(static_cast<uint32_t>(stride * Height));
  b.I32(2835).I32(2835).U32(0).U32(0);
  for (int32_t i = 0; i < stride * Height; ++i) b.U8(static_cast<uint8_t>(i * 7));
  return b.Bytes;
}

} // namespace nvx::forms::test
