/*
 * Turns a run-length coded PCX picture into an uncompressed BMP file held in memory.
 * PcxToBitmapFile checks the header first, then picks the decoder for 256 or 16 colours, and the
 * shared Decode loop lays out headers, palette and pixel rows. The two decoders differ in palette
 * source and in how a decoded line becomes bitmap pixels. The decoding loop does not repeat the
 * header checks, so they must come before it. Bad input ends in EInvalidPcx, and no partly built
 * file is returned.
 */
#include "forms/picture/Pcxctrl.h"

#include <algorithm>
#include <memory>

#include "platform/ui/PictureLimits.h"

namespace forms {
namespace {

using TPcxBytes = std::span<const std::uint8_t>;

constexpr std::uint8_t kPcxManufacturer = 10;
constexpr std::uint8_t kPcxPaletteMarker = 12;
constexpr std::size_t kPcxPaletteBytes = 768;
constexpr std::size_t kBmpFileHeaderSize = 14;
constexpr std::size_t kBmpInfoHeaderSize = 40;
// Bytes per line beyond what the width needs that a file may declare; more
// would only make the decoder work on bytes that show nothing.
constexpr std::int32_t kMaxPcxLinePadding = 64;

// Little-endian: the bytes 0x80 0x02 give 0x0280, which is 640. A field beyond the end reads as 0
// instead of failing.
std::uint16_t PcxLe16(TPcxBytes Bytes, std::size_t At) {
  return At + 1 < Bytes.size() ? static_cast<std::uint16_t>(Bytes[At] | Bytes[At + 1] << 8) : 0;
}

// Does no bounds check: Out must already reach past At + 1. FillHeaders meets this because Decode
// sizes the file before calling it.
void PutBmp16(std::vector<std::uint8_t>& Out, std::size_t At, std::uint32_t Value) {
  Out[At] = static_cast<std::uint8_t>(Value);
  Out[At + 1] = static_cast<std::uint8_t>(Value >> 8);
}

void PutBmp32(std::vector<std::uint8_t>& Out, std::size_t At, std::uint32_t Value) {
  PutBmp16(Out, At, Value & 0xFFFF);
  PutBmp16(Out, At + 2, Value >> 16);
}

// The run-length coded pixel data after the header, line by line.
class TPcxRunReader {
public:
  explicit TPcxRunReader(TPcxBytes Data) : data_(Data) {}

  // Fills Line with the next line's bytes. A run that goes beyond the line is
  // completed and its surplus dropped; the next line starts with the next byte.
  void DecodeRow(std::span<std::uint8_t> Line) {
    std::size_t filled = 0;
    // Each turn consumes at least one byte, so the loop ends with a full line or with the
    // exception from Next, even when runs of length 0 add nothing.
    while (filled < Line.size()) {
      const std::uint8_t b = Next();
      if (b < 0xC0) {
        Line[filled++] = b;
        continue;
      }
      // The low six bits are the run length: 0xC5 0x07 gives five bytes of 7. A literal of 0xC0 or
      // more can therefore only be coded as a run, such as 0xC1 0xFF for a single 0xFF. The value
      // byte is consumed even when the count is 0.
      const std::uint8_t value = Next();
      // Limits the run to the room left in the line, so fill_n cannot write past its end.
      const std::size_t count = std::min<std::size_t>(b - 0xC0u, Line.size() - filled);
      std::fill_n(Line.begin() + static_cast<std::ptrdiff_t>(filled), count, value);
      filled += count;
    }
  }

private:
  std::uint8_t Next() {
    if (position_ >= data_.size()) throw EInvalidPcx("the pixel data ends early");
    return data_[position_++];
  }

  TPcxBytes data_;
  std::size_t position_ = 0;
};

// Writes the BMP file of one PCX variant: headers, palette, then the rows
// bottom-up, each cut to the bitmap's own row length.
class TDecoder {
public:
  // Keeps Header by reference and Bytes as a view, so both must outlive the decoder. The row
  // stride is rounded up to the multiple of four bytes that BMP demands: 10 pixels of 8 bits are
  // 80 bits and take 12 bytes.
  TDecoder(const TPcxHeader& Header, TPcxBytes Bytes, std::uint16_t BitsPerPixel)
      : header_(Header), bytes_(Bytes), bitsPerPixel_(BitsPerPixel),
        rowStride_(((static_cast<std::size_t>(Header.Width()) * BitsPerPixel + 31) / 32) * 4) {}
  virtual ~TDecoder() = default;
  TDecoder(const TDecoder&) = delete;
  TDecoder& operator=(const TDecoder&) = delete;

  std::vector<std::uint8_t> Decode() {
    const std::size_t infoSize = kBmpInfoHeaderSize + PaletteSize();
    // With the 1024-byte palette the pixels start at 14 + 40 + 1024 = 1078, with the 64-byte one
    // at 118.
    const std::size_t pixelOffset = kBmpFileHeaderSize + infoSize;
    const auto height = static_cast<std::size_t>(header_.Height());
    // The zero fill matters: header fields that FillHeaders skips, the fourth byte of each palette
    // entry and the padding at row ends are never written later.
    std::vector<std::uint8_t> file(pixelOffset + rowStride_ * height, 0);
    FillHeaders(file, infoSize);
    ReadPalette(std::span(file).subspan(kBmpFileHeaderSize + kBmpInfoHeaderSize, PaletteSize()));
    TPcxRunReader reader(bytes_.subspan(kPcxHeaderSize));
    // One buffer serves all rows and holds every plane of a line one after another, so a run may
    // cross from one plane into the next.
    std::vector<std::uint8_t> line(static_cast<std::size_t>(header_.BytesPerLine) * header_.Planes);
    for (std::size_t r = 0; r < height; ++r) {
      reader.DecodeRow(line);
      const std::span<const std::uint8_t> pixels = RowPixels(line);
      // Drops line padding that the bitmap has no room for. A 256-colour line of 10 bytes is
      // shorter than its stride of 12, and the last two bytes stay zero.
      const std::size_t count = std::min(pixels.size(), rowStride_);
      // The first PCX line is the top one and goes last: with a height of 3, row 0 lands at two
      // strides past the pixel offset.
      std::copy_n(pixels.begin(), count, file.begin() + static_cast<std::ptrdiff_t>(pixelOffset + rowStride_ * (height - 1 - r)));
    }
    return file;
  }

protected:
  virtual std::size_t PaletteSize() const = 0;
  // The palette as blue, green, red, 0 entries.
  virtual void ReadPalette(std::span<std::uint8_t> Palette) const = 0;
  // Goes into the info header, where 0 stands for the full number of colours of the bit depth.
  virtual std::uint32_t ColoursUsed() const = 0;
  // The bitmap's pixel bytes of one decoded line.
  virtual std::span<const std::uint8_t> RowPixels(std::span<const std::uint8_t> Line) = 0;

  const TPcxHeader& header_;
  TPcxBytes bytes_;

private:
  void FillHeaders(std::vector<std::uint8_t>& File, std::size_t InfoSize) const {
    const auto imageSize = static_cast<std::uint32_t>(rowStride_ * static_cast<std::size_t>(header_.Height()));
    File[0] = 'B';
    File[1] = 'M';
    PutBmp32(File, 2, static_cast<std::uint32_t>(File.size()));
    PutBmp32(File, 10, static_cast<std::uint32_t>(kBmpFileHeaderSize + InfoSize));
    const std::size_t info = kBmpFileHeaderSize;
    PutBmp32(File, info, kBmpInfoHeaderSize);
    PutBmp32(File, info + 4, static_cast<std::uint32_t>(header_.Width()));
    PutBmp32(File, info + 8, static_cast<std::uint32_t>(header_.Height())); // positive: rows bottom-up
    PutBmp16(File, info + 12, 1);
    PutBmp16(File, info + 14, bitsPerPixel_);
    PutBmp32(File, info + 20, imageSize);
    PutBmp32(File, info + 32, ColoursUsed());
  }

  std::uint16_t bitsPerPixel_;
  std::size_t rowStride_;
};

// 256 colours: one plane of 8 bits; the palette follows the pixels after a byte 12.
class TDecoder256 final : public TDecoder {
public:
  TDecoder256(const TPcxHeader& Header, TPcxBytes Bytes) : TDecoder(Header, Bytes, 8) {}

protected:
  std::size_t PaletteSize() const override { return 1024; }
  std::uint32_t ColoursUsed() const override { return 256; }
  void ReadPalette(std::span<std::uint8_t> Palette) const override {
    const bool hasPalette = bytes_.size() >= kPcxHeaderSize + kPcxPaletteBytes + 1 &&
                            bytes_[bytes_.size() - kPcxPaletteBytes - 1] == kPcxPaletteMarker;
    const TPcxBytes rgb = bytes_.last(kPcxPaletteBytes);
    for (std::size_t i = 0; i < 256; ++i)
      for (std::size_t c = 0; c < 3; ++c)
        Palette[i * 4 + c] = hasPalette ? rgb[i * 3 + 2 - c] : static_cast<std::uint8_t>(i);
  }
  std::span<const std::uint8_t> RowPixels(std::span<const std::uint8_t> Line) override { return Line; }
};

// 16 colours: four planes of 1 bit, merged into 4-bit pixels, two a byte;
// the palette is the header's.
class TDecoder16 final : public TDecoder {
public:
  TDecoder16(const TPcxHeader& Header, TPcxBytes Bytes)
      : TDecoder(Header, Bytes, 4), merged_(static_cast<std::size_t>(Header.BytesPerLine) * 4) {}

protected:
  std::size_t PaletteSize() const override { return 64; }
  std::uint32_t ColoursUsed() const override { return 0; }
  void ReadPalette(std::span<std::uint8_t> Palette) const override {
    // Reverses the header's red, green, blue order: for entry 1, header bytes 3, 4, 5 go to
    // palette bytes 6, 5, 4.
    for (std::size_t i = 0; i < 16; ++i)
      for (std::size_t c = 0; c < 3; ++c) Palette[i * 4 + c] = header_.Palette16[i * 3 + 2 - c];
  }
  std::span<const std::uint8_t> RowPixels(std::span<const std::uint8_t> Line) override {
    const std::size_t bytesPerLine = header_.BytesPerLine;
    std::size_t out = 0;
    for (std::size_t k = 0; k < bytesPerLine; ++k) {
      std::uint8_t p[4] = {Line[k], Line[bytesPerLine + k], Line[2 * bytesPerLine + k], Line[3 * bytesPerLine + k]};
      for (int i = 0; i < 4; ++i) {
        std::uint8_t pair = 0;
        for (int plane = 0; plane < 4; ++plane) {
          // Plane 0 supplies the lowest bit of the colour index. If only planes 0 and 2 have their
          // top bit set, the first pixel is colour 5 and the high nibble is 5.
          pair |= static_cast<std::uint8_t>(((p[plane] >> 7) & 1) << (4 + plane)); // first pixel: high nibble
          pair |= static_cast<std::uint8_t>(((p[plane] >> 6) & 1) << plane);       // second pixel: low nibble
          p[plane] = static_cast<std::uint8_t>(p[plane] << 2);
        }
        merged_[out++] = pair;
      }
    }
    return merged_;
  }

private:
  std::vector<std::uint8_t> merged_;
};

// The bytes a line of each plane needs for the width.
std::int32_t PcxBytesNeeded(const TPcxHeader& Header) {
  // Rounds up to whole bytes: 10 pixels need 2 bytes at 1 bit and 10 bytes at 8 bits.
  return (Header.Width() * Header.BitsPerPixel + 7) / 8;
}

} // namespace

TPcxHeader ReadPcxHeader(std::span<const std::uint8_t> Bytes) noexcept {
  TPcxHeader h;
  // The last byte read below is at 67, so from here on no field is cut off.
  if (Bytes.size() < 70) return h;
  h.Manufacturer = Bytes[0];
  h.Version = Bytes[1];
  h.Encoding = Bytes[2];
  h.BitsPerPixel = Bytes[3];
  h.Xmin = PcxLe16(Bytes, 4);
  h.Ymin = PcxLe16(Bytes, 6);
  h.Xmax = PcxLe16(Bytes, 8);
  h.Ymax = PcxLe16(Bytes, 10);
  std::copy_n(Bytes.begin() + 16, 48, h.Palette16);
  h.Planes = Bytes[65];
  h.BytesPerLine = PcxLe16(Bytes, 66);
  return h;
}

bool IsPcxHeader(std::span<const std::uint8_t> Bytes) noexcept {
  if (Bytes.size() < 3 || Bytes[0] != kPcxManufacturer || Bytes[2] != 1) return false;
  const std::uint8_t version = Bytes[1];
  return version == 0 || (version >= 2 && version <= 5);
}

std::vector<std::uint8_t> PcxToBitmapFile(std::span<const std::uint8_t> Bytes) {
  if (Bytes.size() < kPcxHeaderSize) throw EInvalidPcx("the header is incomplete");
  const TPcxHeader header = ReadPcxHeader(Bytes);
  if (header.Manufacturer != kPcxManufacturer) throw EInvalidPcx("no PCX header");
  const bool colours256 = header.BitsPerPixel == 8 && header.Planes == 1;
  const bool colours16 = header.BitsPerPixel == 1 && header.Planes == 4;
  if (!colours256 && !colours16) throw EInvalidPcx("only 256 and 16 colours are read");
  if (header.Xmax < header.Xmin || header.Ymax < header.Ymin) throw EInvalidPcx("the picture has no pixels");
  // Must precede Decode, which allocates the whole bitmap from these dimensions.
  if (!platform::ui::IsPictureSizeAllowed(header.Width(), header.Height())) throw EInvalidPcx("the picture is too large");
  const std::int32_t needed = PcxBytesNeeded(header);
  if (header.BytesPerLine < needed) throw EInvalidPcx("the lines are shorter than the width");
  // A 16-colour picture 10 pixels wide needs 2 bytes per plane, so 2 to 66 are accepted.
  if (header.BytesPerLine > needed + kMaxPcxLinePadding) throw EInvalidPcx("the lines are far longer than the width");
  std::unique_ptr<TDecoder> decoder;
  if (colours256)
    decoder = std::make_unique<TDecoder256>(header, Bytes);
  else
    decoder = std::make_unique<TDecoder16>(header, Bytes);
  return decoder->Decode();
}

void TPCXBitmap::LoadFromStream(platform::Stream& Source) {
  const std::int64_t size = Source.GetSize();
  // The cap also keeps the size within the 32-bit count that Read takes.
  if (size > kMaxPcxFileBytes) throw EInvalidPcx("the file is too large");
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::max<std::int64_t>(size, 0)));
  Source.SetPosition(0);
  const std::int32_t read = Source.Read(bytes.data(), static_cast<std::int32_t>(bytes.size()));
  // After a short read only the bytes received are decoded; an empty or failed read ends in the
  // incomplete header error. The bitmap of an earlier load stays when conversion raises.
  bytes.resize(static_cast<std::size_t>(std::max(read, 0)));
  LoadFromBytes(bytes);
}

} // namespace forms
