// Where the print-out's output goes: the host's callbacks, or a text or HTML
// file that the print-out writes itself.

#include "runtime/printout/NvxPrintOut.h"

#include <algorithm>
#include <exception>

#include "foundation/NvxCodePage.h"
#include "foundation/NvxErrors.h"
#include "runtime/printout/NvxPrintOutCallbacks.h"
#include "storage/NvxServices.h"

namespace {

constexpr std::string_view kNoDocumentText =
    "Die Ausgabe des Jobs kann nicht beginnen: kein Ausgabeziel (Renderer) eingerichtet";

int16_t ToResult(int32_t Value) noexcept {
  return static_cast<int16_t>(std::clamp<int32_t>(Value, INT16_MIN, INT16_MAX));
}

} // namespace

int16_t TNvxPrintOut::OpenOutput(uint8_t Mode, std::optional<std::string_view> FileName) {
  toFile_ = FileName.has_value();
  mode_ = Mode;
  if (!toFile_) {
    try {
      const int16_t begun = ToResult(NvxPrintOutCallbacks().BeginDocument());
      if (begun >= 0) return begun;
      // The host refused the document and says no more (a host without a
      // renderer): the job does not run, and its error says why.
      services_.SetError(NvxErr::FreeText, kNoDocumentText);
      return -NvxErr::FreeText;
    } catch (const std::exception& error) { // the host's document could not begin (a file renderer's file)
      services_.SetError(NvxErr::ErrorWritingFile, NvxUtf8ToAnsi(error.what()));
      return -NvxErr::ErrorWritingFile;
    }
  }
  fileName_ = std::string(*FileName);
  if (!file_.Create(fileName_)) {
    toFile_ = false;
    services_.SetError(NvxErr::ErrorWritingFile, NvxUtf8ToAnsi(fileName_));
    return -NvxErr::ErrorWritingFile;
  }
  if (IsHtml()) html_.WriteHead();
  return 0;
}

int16_t TNvxPrintOut::CloseOutput() {
  if (!toFile_) {
    try {
      NvxPrintOutCallbacks().EndDocument();
      return 0;
    } catch (const std::exception& error) {
      services_.SetError(NvxErr::ErrorWritingFile, NvxUtf8ToAnsi(error.what()));
      return -NvxErr::ErrorWritingFile;
    }
  }
  if (IsHtml()) html_.WriteTail();
  if (file_.Close()) return 0;
  services_.SetError(NvxErr::ErrorWritingFile, NvxUtf8ToAnsi(fileName_));
  return -NvxErr::ErrorWritingFile;
}

void TNvxPrintOut::EndRun() noexcept {
  if (openCount_ > 0) --openCount_;
}

void TNvxPrintOut::WriteFileText(std::u16string_view Text) {
  if (IsHtml()) return html_.WriteText(Text);
  // One byte at most per character, converted in pieces on the stack; "^"
  // is a blank that holds words together.
  char bytes[256];
  size_t length = 0;
  for (const char16_t ch : Text) {
    if (ch <= 31) continue;
    if (length == sizeof bytes) {
      file_.Write(std::string_view(bytes, length));
      length = 0;
    }
    if (ch < 128) { // the same byte in code page 1252
      bytes[length++] = ch == u'^' ? ' ' : static_cast<char>(ch);
      continue;
    }
    const int byte = NvxUtf16ToCodePageChar(ch, TNvxCodePage::Ansi1252);
    bytes[length++] = byte < 0 ? kCodePageReplacement : static_cast<char>(byte);
  }
  file_.Write(std::string_view(bytes, length));
}

void TNvxPrintOut::WriteFormFeed() {
  if (toFile_ && !IsHtml() && pageSettings_[NvxPageSetting::FF] != 0) file_.Write("\f");
}

void TNvxPrintOut::WriteFileBlanks(int32_t Count) {
  if (Count <= 0) return;
  if (IsHtml()) return html_.WriteSpaces(Count);
  static constexpr std::string_view kBlanks = "                                                                ";
  for (int32_t left = Count; left > 0;) {
    const size_t piece = std::min(static_cast<size_t>(left), kBlanks.size());
    file_.Write(kBlanks.substr(0, piece));
    left -= static_cast<int32_t>(piece);
  }
}

void TNvxPrintOut::WriteFileLineEnd() {
  if (IsHtml()) return html_.LineBreak();
  file_.Write("\r\n");
}
