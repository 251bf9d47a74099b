/*
 * Sends a program's CGI output, as code page 1252 bytes or as HTML text, through the one
 * process-wide channel. Every write ends in Send, which uses the installed output function or else
 * the standard output, and replaces the pending result. CgiTakeIOResult hands that result over
 * once and resets it to 0.
 */
#include "language/files/NvxCgi.h"

#include <string>

#include "foundation/NvxCodePage.h"
#include "foundation/NvxString.h"
#include "language/files/NvxStandardOutput.h"

namespace {

void Send(std::string_view Bytes) {
  TCgiChannel& channel = ProcessCgiChannel();
  channel.PendingResult = channel.Output ? channel.Output(Bytes) : NvxWriteStandardOutput(Bytes);
}

// One character (a surrogate pair as one) as HTML text.
void AppendHtml(std::string& Html, char32_t Code) {
  if (Code < 256) {
    const std::u16string entity = NvxCharToHtmlEntityW(static_cast<char16_t>(Code));
    Html += NvxUtf16ToUtf8(entity); // ASCII
  } else {
    Html += "&#" + std::to_string(static_cast<uint32_t>(Code)) + ";";
  }
}

} // namespace

void CgiWrite(std::u16string_view Text) { Send(NvxWideToAnsi(Text)); }

void CgiWriteLn(std::u16string_view Text) {
  CgiWrite(Text);
  // After a failed text the line end is not sent, because its own result would overwrite the
  // pending error.
  if (ProcessCgiChannel().PendingResult == 0) Send("\r\n");
}

void CgiWriteHtml(std::u16string_view Text) {
  std::string html;
  html.reserve(Text.size());
  for (size_t i = 0; i < Text.size(); ++i) {
    char32_t code = Text[i];
    const bool pair = code >= 0xD800 && code <= 0xDBFF && i + 1 < Text.size() && Text[i + 1] >= 0xDC00 &&
                      Text[i + 1] <= 0xDFFF;
    // For D83D DE00 this gives 0x10000 + 0xF400 + 0x200 = 0x1F600, written as "&#128512;"; ++i
    // skips the second half.
    if (pair) code = 0x10000 + ((code - 0xD800) << 10) + (Text[++i] - 0xDC00);
    AppendHtml(html, code);
  }
  Send(html);
}

uint32_t CgiTakeIOResult() noexcept {
  TCgiChannel& channel = ProcessCgiChannel();
  const uint32_t result = channel.PendingResult;
  channel.PendingResult = 0;
  return result;
}

void NvxSetCgiOutput(TCgiOutput Output) { ProcessCgiChannel().Output = std::move(Output); }
