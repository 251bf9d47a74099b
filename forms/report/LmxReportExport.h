#pragma once
// Exports of prepared reports: Windows text and DOS text (code page 850)
// through the text file renderer, and HTML of our own.
//
// Text: each page's text lines in reading order; texts on one line are
// placed at their column (a column per 2.5 mm) and joined with spaces.
// HTML: a box of the paper's size per page holding its texts (font,
// styles, colour), fills and lines (colour and width) at their places, in
// millimetres; every text escaped; pictures stay on paper.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "forms/report/LmxReportEngine.h"
#include "runtime/renderer/hvFileRenderer.h"

namespace nvx::report {

enum class TLmxTextExportFormat : uint8_t { WindowsText, DosText };

// The page's lines as the text export writes them.
std::vector<std::u16string> LmxPageTextLines(const TLmxPreparedPage& Page);

// A text export a page at a time, for pages handed over as they are
// prepared (TLmxReportEngine::Prepare with a page sink). The constructor
// creates the file, Finish closes it; both raise the text file renderer's
// error when the file cannot be created or written.
class TLmxTextExport {
public:
  TLmxTextExport(const std::string& FileName, TLmxTextExportFormat Format);
  void Page(const TLmxPreparedPage& Page);
  void Finish();

private:
  ThvFileRenderer renderer_;
};

// Raises the text file renderer's error when the file cannot be written.
void LmxExportText(const TLmxPreparedReport& Prepared, const std::string& FileName, TLmxTextExportFormat Format);

std::string LmxHtmlDocument(const TLmxPreparedReport& Prepared, std::u16string_view Title);
// Raises ELmxReportError when the file cannot be written.
void LmxExportHtml(const TLmxPreparedReport& Prepared, const std::string& FileName, std::u16string_view Title);

} // namespace nvx::report
