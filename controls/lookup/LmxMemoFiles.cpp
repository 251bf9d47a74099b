/*
 * Moves memo text between files and the editor in two separate steps: raw bytes are read or
 * written, and bytes are decoded to or encoded from text. Errors arise only in the file step.
 */
#include "controls/lookup/LmxMemoFiles.h"

#include <QFile>

#include "foundation/NvxCodePage.h"

namespace controls {

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

bool FitsCodePage1252(const std::u16string& Text) {
  for (const char16_t ch : Text)
    if (NvxUtf16ToCodePageChar(ch, TNvxCodePage::Ansi1252) < 0) return false;
  return true;
}

} // namespace

bool LmxReadMemoFile(const QString& FileName, std::string& Bytes, QString& Error) {
  QFile file(FileName);
  if (!file.open(QIODevice::ReadOnly)) {
    Error = file.errorString();
    return false;
  }
  if (static_cast<size_t>(file.size()) > kLmxMemoFileLimit) {
    Error = u"Die Datei ist größer als %1 MB."_qs.arg(kLmxMemoFileLimit >> 20);
    return false;
  }
  // Asks for one byte more than the limit, so a file that grew after the size test is noticed.
  // Exactly 67108864 bytes (64 << 20) still pass.
  const QByteArray data = file.read(static_cast<qint64>(kLmxMemoFileLimit) + 1);
  if (file.error() != QFileDevice::NoError || static_cast<size_t>(data.size()) > kLmxMemoFileLimit) {
    Error = file.error() != QFileDevice::NoError ? file.errorString() : u"Die Datei ist zu groß."_qs;
    return false;
  }
  Bytes.assign(data.constData(), static_cast<size_t>(data.size()));
  return true;
}

bool LmxWriteMemoFile(const QString& FileName, const std::string& Bytes, QString& Error) {
  QFile file(FileName);
  // QFile buffers writes, so an error such as a full disk may show only at the flush.
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
      file.write(Bytes.data(), static_cast<qint64>(Bytes.size())) != static_cast<qint64>(Bytes.size()) ||
      !file.flush()) {
    Error = file.errorString();
    return false;
  }
  return true;
}

QString LmxDecodeMemoText(const std::string& Bytes) {
  QString text = std::string_view(Bytes).starts_with(kUtf8Bom)
                     ? QString::fromUtf8(Bytes.data() + kUtf8Bom.size(), static_cast<qsizetype>(Bytes.size() - kUtf8Bom.size()))
                     : QString::fromStdU16String(NvxAnsiToWide(Bytes));
  // The pairs go first; replacing single CRs first would turn "a\r\nb" into two breaks.
  text.replace(u"\r\n"_qs, u"\n"_qs).replace(u'\r', u'\n');
  return text;
}

std::string LmxEncodeMemoLines(const QString& Text) {
  QString lines = Text;
  lines.replace(QChar(0x2028), u'\n').replace(QChar(0x2029), u'\n');
  if (lines.endsWith(u'\n')) lines.chop(1); // the last line's break is written below
  std::u16string text;
  // Tests Text, not lines: "\n" is chopped to nothing yet must still give one CR LF, while empty
  // text gives no bytes. "a\nb" becomes "a\r\nb\r\n".
  if (!Text.isEmpty()) {
    lines += u'\n';
    text = lines.replace(u"\n"_qs, u"\r\n"_qs).toStdU16String();
  }
  // One character without a byte, such as a Greek alpha, switches the whole file to UTF-8.
  if (FitsCodePage1252(text)) return NvxWideToAnsi(text);
  return std::string(kUtf8Bom) + NvxUtf16ToUtf8(text);
}

} // namespace controls
