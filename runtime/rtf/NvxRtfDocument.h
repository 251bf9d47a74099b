#pragma once
// A formatted text as the memo and the report's rich-text view show it:
// paragraphs (alignment, bullet) made of runs of equally formatted text
// (font, size, colour, bold, italic, underline, strike). Read from and
// written to the Rich Text Format by NvxRtfReader.h and NvxRtfWriter.h.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct TNvxRtfColor {
  uint8_t Red = 0;
  uint8_t Green = 0;
  uint8_t Blue = 0;
  bool operator==(const TNvxRtfColor&) const = default;
};

struct TNvxRtfCharFormat {
  std::u16string FontName;       // empty: the document's default font
  int32_t HalfPoints = 0;        // 0: the document's default size
  std::optional<TNvxRtfColor> Color; // none: the automatic colour
  bool Bold = false;
  bool Italic = false;
  bool Underline = false;
  bool Strike = false;
  bool operator==(const TNvxRtfCharFormat&) const = default;
};

struct TNvxRtfRun {
  std::u16string Text; // a line break inside the paragraph is U+2028
  TNvxRtfCharFormat Format;
  bool operator==(const TNvxRtfRun&) const = default;
};

enum class TNvxRtfAlignment : uint8_t { Left, Center, Right, Justify };

struct TNvxRtfParagraph {
  TNvxRtfAlignment Alignment = TNvxRtfAlignment::Left;
  bool Bullet = false;
  std::vector<TNvxRtfRun> Runs;
  bool operator==(const TNvxRtfParagraph&) const = default;
};

struct TNvxRtfDocument {
  std::u16string DefaultFontName = u"Arial";
  int32_t DefaultHalfPoints = 20;
  std::vector<TNvxRtfParagraph> Paragraphs;

  // The text without formatting: paragraphs separated by a line feed.
  std::u16string PlainText() const;
};
