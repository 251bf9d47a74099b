#pragma once
// The text file renderer: the page renderer as a plain text file. Text goes
// into the file, every move to a lower line starts a new line (one line
// break, however far the move), pictures, lines, fills and colours are
// dropped, and
// horizontal positions are lost: texts on one line follow one another.
//
// FileFormat 1 writes DOS text (code page 850), any other value Windows text
// (code page 1252); the frame passes 2 for Windows text and 3 for HTML, whose
// file the print-out writes itself. A character that code page 850 lacks
// takes the engine's OEM form of its code page 1252 character (typographic
// quotes become plain ones); one that neither code page holds becomes "?".
//
// A page that follows text starts on a new line, so that the first line of
// a page never joins the last one of the page before.
//
// Its fixed measures make a page of 100 characters by 100 lines for the
// print-out: every character is 10 units wide and a line 10 units high.
//
// BeginDoc raises EhvFileRendererError when the file cannot be created;
// EndDoc raises it when a write to the file failed, so that a full disk does
// not pass as a finished document.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Exception.h"
#include "runtime/renderer/hvRenderer.h"
#include "runtime/renderer/hvTextFileWriter.h"

inline constexpr int32_t kFileFormatDosText = 1;
inline constexpr int32_t kFileFormatWindowsText = 2;
inline constexpr int32_t kFileFormatHtml = 3;

// The file of a text file renderer could not be created or written; the
// system's error number with it.
class EhvFileRendererError : public platform::EInOutError {
public:
  using EInOutError::EInOutError;
};

class ThvFileRenderer : public ThvRenderer {
public:
  explicit ThvFileRenderer(std::string Name = {}) : ThvRenderer(std::move(Name)) {}

  std::string FileName; // UTF-8 path
  int32_t FileFormat = kFileFormatWindowsText;

  std::u16string GetFontName() override { return u"Font"; }
  void SetFontName(std::u16string_view) override {}
  int32_t GetFontSize() override { return 10; }
  void SetFontSize(int32_t) override {}
  ThvFontStyles GetFontStyle() override { return {}; }
  void SetFontStyle(ThvFontStyles) override {}

  // (characters written since the last BeginPage, the last y moved to)
  ThvPoint GetPenPos() override { return ThvPoint{column_, line_}; }
  void TextOut(std::u16string_view Text) override;
  void Draw(const ThvGraphic&, int32_t, int32_t) override {}
  void MoveTo(int32_t X, int32_t Y) override;
  void LineTo(int32_t, int32_t) override {}
  void SetFontColor(ThvColor) override {}
  void SetPen(ThvColor, int32_t) override {}
  void FillRect(int32_t, int32_t, int32_t, int32_t, ThvColor) override {}

  ThvSize TextExtent(std::u16string_view Text, int32_t Count) override;
  ThvSize GetAverageCharSize() override { return ThvSize{10, 10}; }
  ThvSize GetPhysicalPageSize(int32_t) override { return ThvSize{800, 660}; }

  void BeginDoc() override;
  void EndDoc() override;
  void BeginPage() override;
  int32_t EndPage() override { return 0; }

private:
  ThvTextFileWriter file_;
  int32_t column_ = 0;
  int32_t line_ = 0;
};

// Text as the bytes of a DOS text file (code page 850).
std::string hvEncodeDosText(std::u16string_view Text);
