// Text and HTML exports of prepared reports.

#include "forms/report/LmxReportExport.h"

#include <algorithm>
#include <fstream>

#include "foundation/NvxCodePage.h"

namespace nvx::report {

namespace {

constexpr int32_t kExportColumnWidth = 25; // tenths of a millimetre per text column

struct TExportTextPiece {
  int32_t Top;
  int32_t Left;
  int32_t Height;
  const std::u16string* Text;
};

std::u16string JoinRow(std::vector<TExportTextPiece>& Row, int32_t Origin) {
  std::sort(Row.begin(), Row.end(), [](const auto& A, const auto& B) { return A.Left < B.Left; });
  std::u16string line;
  for (const TExportTextPiece& piece : Row) {
    const size_t column = static_cast<size_t>(std::max(0, (piece.Left - Origin + kExportColumnWidth / 2) / kExportColumnWidth));
    if (line.size() < column) line.append(column - line.size(), u' ');
    else if (!line.empty()) line += u' ';
    line += *piece.Text;
  }
  while (!line.empty() && line.back() == u' ') line.pop_back();
  return line;
}

void AppendHtmlEscaped(std::string& Out, std::u16string_view Text) {
  for (char c : NvxUtf16ToUtf8(Text)) {
    switch (c) {
    case '&': Out += "&amp;"; break;
    case '<': Out += "&lt;"; break;
    case '>': Out += "&gt;"; break;
    case '"': Out += "&quot;"; break;
    case '\'': Out += "&#39;"; break;
    default:
      if (static_cast<unsigned char>(c) < 0x20) Out += ' '; // control characters have no place in a page
      else Out += c;
    }
  }
}

} // namespace

std::vector<std::u16string> LmxPageTextLines(const TLmxPreparedPage& Page) {
  std::vector<TExportTextPiece> pieces;
  for (const TLmxPreparedItem& item : Page.Items)
    if (item.Kind == TLmxPreparedKind::Text && !item.Text.empty())
      pieces.push_back(TExportTextPiece{item.Top, item.Left, std::max(1, item.Height), &item.Text});
  std::stable_sort(pieces.begin(), pieces.end(), [](const auto& A, const auto& B) { return A.Top < B.Top; });
  std::vector<std::u16string> lines;
  size_t at = 0;
  while (at < pieces.size()) { // a row: the texts whose tops lie within half a line of its first
    const int32_t reach = pieces[at].Top + pieces[at].Height / 2;
    std::vector<TExportTextPiece> row;
    while (at < pieces.size() && pieces[at].Top <= reach) row.push_back(pieces[at++]);
    lines.push_back(JoinRow(row, Page.MarginLeft));
  }
  return lines;
}

TLmxTextExport::TLmxTextExport(const std::string& FileName, TLmxTextExportFormat Format) {
  renderer_.FileName = FileName;
  renderer_.FileFormat = Format == TLmxTextExportFormat::DosText ? kFileFormatDosText : kFileFormatWindowsText;
  renderer_.BeginDoc();
}

void TLmxTextExport::Page(const TLmxPreparedPage& Page) {
  renderer_.BeginPage();
  int32_t row = 0;
  for (const std::u16string& line : LmxPageTextLines(Page)) {
    renderer_.MoveTo(0, row++);
    renderer_.TextOut(line);
  }
  renderer_.EndPage();
}

void TLmxTextExport::Finish() { renderer_.EndDoc(); }

void LmxExportText(const TLmxPreparedReport& Prepared, const std::string& FileName, TLmxTextExportFormat Format) {
  TLmxTextExport text(FileName, Format);
  for (const TLmxPreparedPage& page : Prepared.Pages) text.Page(page);
  text.Finish();
}

std::string LmxHtmlDocument(const TLmxPreparedReport& Prepared, std::u16string_view Title) {
  std::string html = "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>";
  AppendHtmlEscaped(html, Title);
  html += "</title>\n<style>.page{page-break-after:always}pre{font-family:monospace}</style>\n</head>\n<body>\n";
  int32_t number = 0;
  for (const TLmxPreparedPage& page : Prepared.Pages) {
    html += "<div class=\"page\" id=\"page" + std::to_string(++number) + "\">\n<pre>";
    bool first = true;
    for (const std::u16string& line : LmxPageTextLines(page)) {
      if (!first) html += '\n';
      first = false;
      AppendHtmlEscaped(html, line);
    }
    html += "</pre>\n</div>\n";
  }
  html += "</body>\n</html>\n";
  return html;
}

void LmxExportHtml(const TLmxPreparedReport& Prepared, const std::string& FileName, std::u16string_view Title) {
  const std::string html = LmxHtmlDocument(Prepared, Title);
  std::ofstream file(FileName, std::ios::binary | std::ios::trunc);
  if (!file) throw ELmxReportError("Cannot create file " + FileName + ".");
  file.write(html.data(), static_cast<std::streamsize>(html.size()));
  file.close();
  if (!file) throw ELmxReportError("Cannot write file " + FileName + ".");
}

} // namespace nvx::report
