#pragma once
// The HTML file that the print-out writes in mode 4.
//
// Text is UTF-8 and escaped ("&", "<", ">" and quotes become entities,
// characters up to 31 are left out), so that a "<script>" in a table prints
// as text; the head declares that charset. Bold, italic and font changes
// open and close elements so that they always nest: an element closed while
// others are open inside it closes them first and opens them again behind
// it, and the tail closes whatever is still open. The element that a font
// opens ends at the next font change.
//
// Lines end with "<br>" and CR LF; padding of fields is "&nbsp;".

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/renderer/hvTextFileWriter.h"

class TNvxHtmlOutput {
public:
  explicit TNvxHtmlOutput(ThvTextFileWriter& File) : file_(File) {}

  // "<html>", "<head>", the charset's meta element, "</head>", "<body>".
  void WriteHead();
  // Closes every open element, then "</body>" and "</html>".
  void WriteTail();

  void WriteText(std::u16string_view Text);
  void WriteSpaces(int32_t Count);
  void WriteRaw(std::string_view Bytes) { file_.Write(Bytes); }
  void LineBreak();

  void SetBold(bool On);
  void SetItalic(bool On);
  // "<font face=... size=...>" with size (Points - 12) div 3, signed.
  void SetFont(std::u16string_view Face, int32_t Points);

private:
  struct TElement {
    std::string Name;    // "b", "i", "font"
    std::string OpenTag; // as written
  };

  bool IsOpen(std::string_view Name) const;
  void Open(TElement Element);
  // Closes the element of that name and, first, those inside it, which it
  // returns (innermost first); nothing when it is not open.
  std::vector<TElement> CloseDownTo(std::string_view Name);
  void Reopen(std::vector<TElement> Inner);

  ThvTextFileWriter& file_;
  std::vector<TElement> open_; // outermost first
  std::string utf8_;           // reused buffer of WriteText
};

// The size attribute of a font of that many points: "+0", "-1", "+1", ...
std::string NvxHtmlFontSize(int32_t Points);
