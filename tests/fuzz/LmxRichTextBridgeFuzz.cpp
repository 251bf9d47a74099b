// Fuzz entry for the memo's formatted text: the bytes are read as RTF into a
// text document (offscreen), which is written as RTF again. Any input is
// read or refused without reading outside the bytes and without raising; a
// document that was read writes an RTF that reads back to the same text.

#include <QGuiApplication>
#include <QTextDocument>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "controls/lookup/LmxRichTextBridge.h"
#include "runtime/rtf/NvxRtfReader.h"

namespace {

// The application object a text document's fonts need, made once.
void EnsureRichTextApplication() {
  static QGuiApplication* application = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "LmxRichTextBridgeFuzz";
    static char* argv[] = {name, nullptr};
    return new QGuiApplication(argc, argv);
  }();
  (void)application;
}

std::u16string WithoutTrailingBreaks(std::u16string Text) {
  while (!Text.empty() && Text.back() == u'\n') Text.pop_back();
  return Text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  EnsureRichTextApplication();
  const std::string_view bytes(reinterpret_cast<const char*>(Data), Size);
  QTextDocument document;
  QString error;
  if (!controls::LmxLoadRtf(bytes, document, error)) {
    if (error.isEmpty()) std::abort(); // refused without a message
    return 0;
  }
  const TNvxRtfReadResult again = NvxReadRtfBytes(controls::LmxSaveRtf(document));
  if (!again.Ok()) std::abort(); // the writer wrote what the reader refuses
  if (WithoutTrailingBreaks(again.Document.PlainText()) !=
      WithoutTrailingBreaks(controls::LmxTextDocumentToRtf(document).PlainText()))
    std::abort(); // the text changed on its way through the writer
  return 0;
}
