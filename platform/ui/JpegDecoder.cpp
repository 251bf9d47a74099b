#include "platform/ui/JpegDecoder.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <jpeglib.h>
#include <jerror.h>

#include "platform/ui/PictureLimits.h"

namespace platform::ui {

namespace {

constexpr int kMaxJpegScans = 1000;
constexpr long kMaxJpegWorkMemory = 512L * 1024 * 1024;

struct TJpegDecoding;

// The library's error manager and the decoding it reports to.
struct TJpegErrors {
  jpeg_error_mgr Manager;
  TJpegDecoding* Decoding;
};

// The state of one decoding; libjpeg's errors jump back to the one setjmp.
// Everything that must be released lives here, so that the jump skips no
// destructor.
struct TJpegDecoding {
  jpeg_decompress_struct Info{};
  TJpegErrors Errors{{}, this};
  jpeg_progress_mgr Progress{};
  std::jmp_buf Failure{};
  bool Truncated = false;
  JSAMPLE* Row = nullptr; // malloc'ed
  QImage Image;
};

TJpegDecoding& DecodingOf(j_common_ptr Info) { return *reinterpret_cast<TJpegErrors*>(Info->err)->Decoding; }

[[noreturn]] void JpegFailed(j_common_ptr Info) { std::longjmp(DecodingOf(Info).Failure, 1); }

void JpegMessage(j_common_ptr Info, int Level) {
  // Warnings (level -1): a stream that ends early makes the library invent
  // the rest of the picture; such a picture is refused.
  if (Level < 0 && Info->err->msg_code == JWRN_JPEG_EOF) DecodingOf(Info).Truncated = true;
}

void JpegProgress(j_common_ptr Info) {
  const auto* decompress = reinterpret_cast<j_decompress_ptr>(Info);
  if (decompress->input_scan_number > kMaxJpegScans) std::longjmp(DecodingOf(Info).Failure, 1);
}

void StoreRow(TJpegDecoding& Decoding, const JSAMPLE* Row, int Y) {
  auto* line = reinterpret_cast<QRgb*>(Decoding.Image.scanLine(Y));
  const jpeg_decompress_struct& info = Decoding.Info;
  for (JDIMENSION x = 0; x < info.output_width; ++x) {
    if (info.out_color_space == JCS_CMYK) {
      // Stored inverted, as the usual writers of CMYK JPEG do.
      const JSAMPLE* p = Row + 4 * x;
      line[x] = qRgb(p[0] * p[3] / 255, p[1] * p[3] / 255, p[2] * p[3] / 255);
    } else if (info.output_components == 1) {
      line[x] = qRgb(Row[x], Row[x], Row[x]);
    } else {
      const JSAMPLE* p = Row + 3 * x;
      line[x] = qRgb(p[0], p[1], p[2]);
    }
  }
}

// Decodes into Decoding.Image; false on any failure. No object with a
// destructor may be made here after setjmp.
bool RunJpegDecoding(TJpegDecoding& Decoding, std::span<const uint8_t> Bytes) {
  jpeg_decompress_struct& info = Decoding.Info;
  info.err = jpeg_std_error(&Decoding.Errors.Manager);
  Decoding.Errors.Manager.error_exit = JpegFailed;
  Decoding.Errors.Manager.emit_message = JpegMessage;
  if (setjmp(Decoding.Failure) != 0) return false;
  jpeg_create_decompress(&info);
  info.mem->max_memory_to_use = kMaxJpegWorkMemory;
  Decoding.Progress.progress_monitor = JpegProgress;
  info.progress = &Decoding.Progress;
  jpeg_mem_src(&info, Bytes.data(), static_cast<unsigned long>(Bytes.size()));
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) return false;
  if (!IsPictureSizeAllowed(info.image_width, info.image_height)) return false;
  const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
  info.out_color_space = cmyk ? JCS_CMYK : (info.num_components == 1 ? JCS_GRAYSCALE : JCS_RGB);
  jpeg_start_decompress(&info);
  Decoding.Image = QImage(static_cast<int>(info.output_width), static_cast<int>(info.output_height),
                          QImage::Format_RGB32);
  if (Decoding.Image.isNull()) return false;
  Decoding.Row = static_cast<JSAMPLE*>(std::malloc(static_cast<size_t>(info.output_width) * info.output_components));
  if (Decoding.Row == nullptr) return false;
  while (info.output_scanline < info.output_height) {
    JSAMPLE* rows[1] = {Decoding.Row};
    const int y = static_cast<int>(info.output_scanline);
    if (jpeg_read_scanlines(&info, rows, 1) != 1) return false;
    StoreRow(Decoding, Decoding.Row, y);
  }
  jpeg_finish_decompress(&info);
  return !Decoding.Truncated;
}

} // namespace

QImage DecodeJpeg(std::span<const uint8_t> Bytes) {
  if (Bytes.size() < 4) return {};
  auto decoding = std::make_unique<TJpegDecoding>();
  const bool decoded = RunJpegDecoding(*decoding, Bytes);
  std::free(decoding->Row);
  jpeg_destroy_decompress(&decoding->Info);
  if (!decoded) return {};
  return std::move(decoding->Image);
}

} // namespace platform::ui
