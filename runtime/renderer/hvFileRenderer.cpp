/*
 * Turns page drawing calls into a sequential text file. BeginDoc creates the file, MoveTo turns
 * downward moves into line breaks, TextOut encodes and appends, and EndDoc closes it. The last
 * line position, line_, links MoveTo and BeginPage.
 */
#include "runtime/renderer/hvFileRenderer.h"

#include <algorithm>

#include "foundation/NvxCodePage.h"
#include "foundation/NvxString.h"
#include "platform/LastError.h"

namespace {

constexpr int32_t kCharacterSize = 10;

[[noreturn]] void RaiseFileError(const std::string& Action, const std::string& FileName) {
  // The error code is read first, because building the message could overwrite it.
  const uint32_t code = platform::GetLastError();
  throw EhvFileRendererError(code, Action + " \"" + FileName + "\". " + platform::SystemErrorMessage(code));
}

} // namespace

std::string hvEncodeDosText(std::u16string_view Text) {
  std::string bytes;
  bytes.reserve(Text.size());
  for (const char16_t ch : Text) {
    int oem = NvxUtf16ToCodePageChar(ch, TNvxCodePage::Oem850);
    if (oem < 0) {
      const int ansi = NvxUtf16ToCodePageChar(ch, TNvxCodePage::Ansi1252);
      oem = ansi < 0 ? kCodePageReplacement : static_cast<uint8_t>(NvxAnsiToOemChar(static_cast<char>(ansi)));
    }
    bytes += static_cast<char>(oem);
  }
  return bytes;
}

void ThvFileRenderer::TextOut(std::u16string_view Text) {
  if (Text.empty()) return;
  const std::string bytes =
      FileFormat == kFileFormatDosText ? hvEncodeDosText(Text) : NvxUtf16ToCodePage(Text, TNvxCodePage::Ansi1252);
  file_.Write(bytes);
  column_ += static_cast<int32_t>(bytes.size());
}

void ThvFileRenderer::MoveTo(int32_t /*X*/, int32_t Y) {
  // Y grows downward, and a move up or along the same line writes nothing. From line_ 0, moves to
  // 0, 10, 10 and 30 give two breaks. After BeginPage has set line_ to -1, even a move to 0 breaks
  // the line.
  if (Y <= line_) return;
  file_.Write("\r\n");
  line_ = Y;
}

ThvSize ThvFileRenderer::TextExtent(std::u16string_view Text, int32_t Count) {
  const auto length = static_cast<int32_t>(Text.size());
  // A negative Count measures the whole text, a larger one is cut to its length: for five
  // characters, 3 gives 30 and 9 gives 50.
  return ThvSize{kCharacterSize * (Count < 0 ? length : std::min(Count, length)), kCharacterSize};
}

void ThvFileRenderer::BeginDoc() {
  if (!file_.Create(FileName)) RaiseFileError("Cannot create file", FileName);
  column_ = 0;
  line_ = 0;
}

void ThvFileRenderer::EndDoc() {
  if (!file_.Close()) RaiseFileError("Cannot write file", FileName);
}

void ThvFileRenderer::BeginPage() {
  column_ = 0;
  // A page after text starts on a line of its own, also when its first text lies at the top.
  line_ = file_.Written() > 0 ? -1 : 0;
}
