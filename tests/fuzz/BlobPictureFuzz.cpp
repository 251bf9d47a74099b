// Fuzz entry for the picture path of image controls: any bytes of a blob are
// recognised by the image format rules and decoded (GIF, JPEG and BMP by the
// platform's readers, PCX by the forms' own, waves and metafiles kept), and
// either give a picture within the size limits or are kept as they came,
// without reading or writing outside the bytes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <QGuiApplication>

#include "forms/picture/NvxExtComps.h"
#include "foundation/hvUtils.h"
#include "platform/ui/PictureLimits.h"

namespace {

// Bytes that are no picture get a placeholder with a text, which needs the
// application's fonts: one offscreen application for the whole run.
void EnsureBlobPictureApplication() {
  static int argc = 1;
  static char name[] = "BlobPictureFuzz";
  static char* argv[] = {name, nullptr};
  if (QGuiApplication::instance() != nullptr) return;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static QGuiApplication application(argc, argv);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  EnsureBlobPictureApplication();
  forms::TNvxBlobProvider provider;
  forms::TBlobPicture picture;
  provider.SetPicture(&picture);
  ThvMemoryStream stream;
  if (Size > 0) stream.WriteBuffer(Data, static_cast<int32_t>(Size));
  stream.SetPosition(0);
  provider.DecodeBlob(stream);
  if (provider.Kind() > 6) std::abort(); // a kind no rule gives
  if (const std::vector<uint8_t>* raw = provider.RawData()) {
    if (*raw != std::vector<uint8_t>(Data, Data + Size)) std::abort(); // kept bytes changed
  }
  const platform::ui::QtGraphic* graphic = picture.Graphic.get();
  if (graphic != nullptr && !graphic->IsPlaceholder()) {
    const int64_t width = graphic->Width(), height = graphic->Height();
    if (width <= 0 || height <= 0 || width > platform::ui::kMaxPictureSide || height > platform::ui::kMaxPictureSide ||
        width * height > platform::ui::kMaxPicturePixels)
      std::abort(); // a picture beyond the limits was made
  }
  return 0;
}
