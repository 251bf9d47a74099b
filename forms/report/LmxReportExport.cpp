// Text and HTML exports of prepared reports.

#include "forms/report/LmxReportExport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <numbers>

#include "foundation/NvxCodePage.h"

namespace nvx::report {

namespace {

// A text's offset from the left margin is divided by this to find its character column, so a
// larger value packs the exported lines closer together.
constexpr int32_t kExportColumnWidth = 25; // tenths of a millimetre per text column

// Text points into the page's own items and is not a copy, so a piece may be used only while the
// page it was taken from is alive and unchanged.
struct TExportTextPiece {
  int32_t Top;
  int32_t Left;
  int32_t Height;
  const std::u16string* Text;
};

// Builds one output line from the texts of a row, left to right. Origin is the page's left margin,
// which becomes column 0. The row is sorted in place.
std::u16string JoinRow(std::vector<TExportTextPiece>& Row, int32_t Origin) {
  std::sort(Row.begin(), Row.end(), [](const auto& A, const auto& B) { return A.Left < B.Left; });
  std::u16string line;
  for (const TExportTextPiece& piece : Row) {
    // Half a column is added so that the division rounds to the nearest column: with Origin 100, a
    // Left of 260 gives 172 / 25 = column 6 and a Left of 265 gives 177 / 25 = column 7. Texts
    // left of the margin go to column 0.
    const size_t column = static_cast<size_t>(std::max(0, (piece.Left - Origin + kExportColumnWidth / 2) / kExportColumnWidth));
    // A text whose column is already taken follows after a single space, so neighbours never run
    // together; it then stands further right than its column.
    if (line.size() < column) line.append(column - line.size(), u' ');
    else if (!line.empty()) line += u' ';
    line += *piece.Text;
  }
  while (!line.empty() && line.back() == u' ') line.pop_back();
  return line;
}

// Works on the UTF-8 bytes. The characters replaced are all ASCII, and the bytes of longer
// sequences are 0x80 and up, so these pass through whole; the unsigned cast keeps them from
// counting as control characters where char is signed.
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

// Tenths of a millimetre as CSS millimetres.
std::string HtmlMm(int64_t Tenths) {
  char text[32];
  std::snprintf(text, sizeof text, "%lld.%lldmm", static_cast<long long>(Tenths / 10),
                static_cast<long long>(std::llabs(Tenths % 10)));
  // The whole part of -5 tenths is 0 and loses its sign, so the minus is put back here: -5 gives
  // "-0.5mm". For -15 the whole part already carries it: "-1.5mm".
  return (Tenths < 0 && Tenths > -10) ? "-" + std::string(text) : std::string(text);
}

// Red is in the lowest byte, blue in the third, so 0x0000FF becomes "#ff0000". The buffer holds
// exactly the seven characters and the terminator.
std::string HtmlColor(TLmxColor Color) {
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", Color & 0xFF, (Color >> 8) & 0xFF, (Color >> 16) & 0xFF);
  return text;
}

// A font name as a CSS family: letters, digits, spaces, '-' and '_' only,
// so that a name from a report file adds nothing to the style.
std::string HtmlFontFamily(std::u16string_view Name) {
  std::string family;
  for (char16_t c : Name)
    if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u' ' || c == u'-' ||
        c == u'_')
      family += static_cast<char>(c);
  // Single quotes, because the family stands inside a style attribute that is itself in double
  // quotes.
  return family.empty() ? std::string("sans-serif") : "'" + family + "',sans-serif";
}

// Appends one item as a box placed from the paper's top left corner. A text gets no width: its
// Left already includes the alignment worked out by the layout.
void AppendHtmlItem(std::string& Out, const TLmxPreparedItem& Item) {
  const std::string at = "left:" + HtmlMm(Item.Left) + ";top:" + HtmlMm(Item.Top);
  switch (Item.Kind) {
  case TLmxPreparedKind::Text: {
    Out += "<div style=\"" + at + ";font-family:" + HtmlFontFamily(Item.Font.Name) +
           ";font-size:" + std::to_string(Item.Font.Size) + "pt";
    if (Item.Font.Style & LmxFontStyle::Bold) Out += ";font-weight:bold";
    if (Item.Font.Style & LmxFontStyle::Italic) Out += ";font-style:italic";
    // Both decorations go into one property, since a second text-decoration would replace the
    // first instead of adding to it.
    if (Item.Font.Style & (LmxFontStyle::Underline | LmxFontStyle::StrikeOut))
      Out += std::string(";text-decoration:") + ((Item.Font.Style & LmxFontStyle::Underline) ? "underline " : "") +
             ((Item.Font.Style & LmxFontStyle::StrikeOut) ? "line-through" : "");
    if (Item.Font.Color != kLmxBlack) Out += ";color:" + HtmlColor(Item.Font.Color);
    Out += "\">";
    AppendHtmlEscaped(Out, Item.Text);
    Out += "</div>\n";
    break;
  }
  case TLmxPreparedKind::Fill:
    if (Item.Width <= 0 || Item.Height <= 0) break;
    Out += "<div style=\"" + at + ";width:" + HtmlMm(Item.Width) + ";height:" + HtmlMm(Item.Height) +
           ";background:" + HtmlColor(Item.Color) + "\"></div>\n";
    break;
  case TLmxPreparedKind::Line: { // a rule as long as the line, turned to its direction
    // Width and Height are the distance to the line's end: 300 and 400 give a rule 500 tenths
    // long, turned by 53 degrees. A vertical line has Width 0 and turns by 90, downwards, because
    // CSS angles run clockwise.
    const double length = std::hypot(static_cast<double>(Item.Width), static_cast<double>(Item.Height));
    const double degrees = std::atan2(static_cast<double>(Item.Height), static_cast<double>(Item.Width)) * 180.0 / std::numbers::pi;
    Out += "<div style=\"" + at + ";width:" + HtmlMm(std::llround(length)) + ";height:0;border-top:" +
           HtmlMm(std::max(1, Item.PenWidth)) + " solid " + HtmlColor(Item.Color);
    // Turning about the box's top left corner keeps the line's start in place. Angles are rounded
    // to whole degrees, and no transform is written for 0.
    if (std::lround(degrees) != 0) Out += ";transform-origin:0 0;transform:rotate(" + std::to_string(std::lround(degrees)) + "deg)";
    Out += "\"></div>\n";
    break;
  }
  case TLmxPreparedKind::Picture: // pictures stay on paper
    break;
  }
}

} // namespace

std::vector<std::u16string> LmxPageTextLines(const TLmxPreparedPage& Page) {
  std::vector<TExportTextPiece> pieces;
  for (const TLmxPreparedItem& item : Page.Items)
    if (item.Kind == TLmxPreparedKind::Text && !item.Text.empty())
      pieces.push_back(TExportTextPiece{item.Top, item.Left, std::max(1, item.Height), &item.Text});
  // Sorting by Top lets the loop below collect each row from neighbouring entries.
  std::stable_sort(pieces.begin(), pieces.end(), [](const auto& A, const auto& B) { return A.Top < B.Top; });
  std::vector<std::u16string> lines;
  size_t at = 0;
  while (at < pieces.size()) { // a row: the texts whose tops lie within half a line of its first
    // The reach is set by the row's first text and does not grow with later ones: with Top 100 and
    // Height 40, a text at 120 joins the row and one at 121 starts the next. Gaps between rows
    // produce no blank lines.
    const int32_t reach = pieces[at].Top + pieces[at].Height / 2;
    std::vector<TExportTextPiece> row;
    while (at < pieces.size() && pieces[at].Top <= reach) row.push_back(pieces[at++]);
    lines.push_back(JoinRow(row, Page.MarginLeft));
  }
  return lines;
}

TLmxTextExport::TLmxTextExport(const std::string& FileName, TLmxTextExportFormat Format) {
  renderer_.FileName = FileName;
  // Name and format are set before BeginDoc, which starts the document with them.
  renderer_.FileFormat = Format == TLmxTextExportFormat::DosText ? kFileFormatDosText : kFileFormatWindowsText;
  renderer_.BeginDoc();
}

void TLmxTextExport::Page(const TLmxPreparedPage& Page) {
  renderer_.BeginPage();
  int32_t row = 0;
  for (const std::u16string& line : LmxPageTextLines(Page)) {
    // The line already carries its leading spaces, so it is written from column 0; rows count from
    // 0 again on each page.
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
  // The relative page box makes the absolute positions of its items count from the paper's corner.
  // The pre setting keeps runs of spaces that HTML would otherwise collapse.
  html += "</title>\n<style>.page{position:relative;overflow:hidden;margin:0 auto 8mm;background:#fff;"
          "box-shadow:0 0 2mm #888;page-break-after:always}.page div{position:absolute;white-space:pre;"
          "line-height:1.2}</style>\n</head>\n<body>\n";
  int32_t number = 0;
  for (const TLmxPreparedPage& page : Prepared.Pages) {
    html += "<div class=\"page\" id=\"page" + std::to_string(++number) + "\" style=\"width:" + HtmlMm(page.Width) +
            ";height:" + HtmlMm(page.Height) + "\">\n";
    // Items are written in list order, and later boxes paint over earlier ones, so a fill has to
    // come before the text it lies behind.
    for (const TLmxPreparedItem& item : page.Items) AppendHtmlItem(html, item);
    html += "</div>\n";
  }
  html += "</body>\n</html>\n";
  return html;
}

void LmxExportHtml(const TLmxPreparedReport& Prepared, const std::string& FileName, std::u16string_view Title) {
  const std::string html = LmxHtmlDocument(Prepared, Title);
  // Binary mode keeps the line feeds as they are on every platform.
  std::ofstream file(FileName, std::ios::binary | std::ios::trunc);
  const auto failed = [&FileName] { return ELmxReportError("Fehler beim Schreiben in Datei \"" + FileName + "\""); };
  if (!file) throw failed();
  file.write(html.data(), static_cast<std::streamsize>(html.size()));
  file.close();
  // Checked after close, since buffered data may reach the disk only then; an error in write
  // leaves the stream failed and is caught here too.
  if (!file) throw failed();
}

} // namespace nvx::report
