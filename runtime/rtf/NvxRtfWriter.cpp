/*
 * Writes the body first and the tables afterwards, because the runs decide which fonts and colours
 * the tables hold. NvxWriteRtf builds the paragraphs into one string, where each run takes its
 * table numbers on first use, then puts the header and the tables ahead of it. Text passes through
 * AppendRtfText, which keeps the result 7-bit. PlainText is separate and joins the runs without
 * formats.
 */
#include "runtime/rtf/NvxRtfWriter.h"

#include <algorithm>
#include <cstdio>

#include "foundation/NvxCodePage.h"

std::u16string TNvxRtfDocument::PlainText() const {
  std::u16string text;
  for (size_t i = 0; i < Paragraphs.size(); ++i) {
    if (i > 0) text += u'\n';
    for (const TNvxRtfRun& run : Paragraphs[i].Runs) text += run.Text;
  }
  return text;
}

namespace {

// Index of Value in List, appended when missing.
template <class T>
size_t RtfTableIndex(std::vector<T>& List, const T& Value) {
  // Numbers follow first use and never change, so a number already written into the body stays
  // valid.
  const auto it = std::find(List.begin(), List.end(), Value);
  if (it != List.end()) return static_cast<size_t>(it - List.begin());
  List.push_back(Value);
  return List.size() - 1;
}

void AppendRtfHex(std::string& Out, uint8_t Byte) {
  char hex[8];
  std::snprintf(hex, sizeof hex, "\\'%02x", Byte);
  Out += hex;
}

// Text with the format's escapes: ASCII as it is, code page 1252 as "\'hh",
// everything else as "\uN?" (N signed 16-bit).
void AppendRtfText(std::string& Out, std::u16string_view Text) {
  // Works by UTF-16 unit, so a surrogate pair becomes two escapes. Control characters other than
  // tab and line breaks are dropped.
  for (const char16_t ch : Text) {
    if (ch == u'\\' || ch == u'{' || ch == u'}') {
      Out += '\\';
      Out += static_cast<char>(ch);
    } else if (ch == u'\t') {
      Out += "\\tab ";
    } else if (ch == 0x2028 || ch == u'\n' || ch == u'\r') {
      Out += "\\line ";
    } else if (ch >= 0x20 && ch < 0x80) {
      Out += static_cast<char>(ch);
    } else if (const int byte = NvxUtf16ToCodePageChar(ch, TNvxCodePage::Ansi1252); byte >= 0x80) {
      AppendRtfHex(Out, static_cast<uint8_t>(byte));
    } else if (ch >= 0x20) {
      Out += "\\u" + std::to_string(static_cast<int16_t>(ch)) + "?";
    }
  }
}

std::string RtfFontName(const std::u16string& Name) {
  std::string out;
  AppendRtfText(out, Name);
  return out;
}

} // namespace

std::string NvxWriteRtf(const TNvxRtfDocument& Document) {
  // The default font takes number 0, to which "\deff0" and the bullet's "\f0" refer.
  std::vector<std::u16string> fonts{Document.DefaultFontName};
  std::vector<TNvxRtfColor> colors;
  std::string body;
  for (size_t p = 0; p < Document.Paragraphs.size(); ++p) {
    const TNvxRtfParagraph& paragraph = Document.Paragraphs[p];
    if (p > 0) body += "\\par\n";
    // "\pard" drops the alignment and bullet of the paragraph before, which would otherwise carry
    // on.
    body += "\\pard";
    switch (paragraph.Alignment) {
    case TNvxRtfAlignment::Left: body += "\\ql"; break;
    case TNvxRtfAlignment::Center: body += "\\qc"; break;
    case TNvxRtfAlignment::Right: body += "\\qr"; break;
    case TNvxRtfAlignment::Justify: body += "\\qj"; break;
    }
    if (paragraph.Bullet) {
      body += "\\fi-360\\li720{\\pntext\\f0\\'95\\tab}{\\*\\pn\\pnlvlblt\\pnf0\\pnindent360{\\pntxtb\\'95}}";
    }
    if (body.back() != '}') body += ' '; // ends the last control word; behind a group it would be text
    for (const TNvxRtfRun& run : paragraph.Runs) {
      if (run.Text.empty()) continue;
      const TNvxRtfCharFormat& format = run.Format;
      body += "{\\f" + std::to_string(RtfTableIndex(fonts, format.FontName.empty() ? Document.DefaultFontName : format.FontName));
      body += "\\fs" + std::to_string(format.HalfPoints > 0 ? format.HalfPoints : Document.DefaultHalfPoints);
      // One more than the list position, because the colour table opens with an empty entry for
      // the automatic colour: the first colour used is "\cf1".
      if (format.Color) body += "\\cf" + std::to_string(RtfTableIndex(colors, *format.Color) + 1);
      if (format.Bold) body += "\\b";
      if (format.Italic) body += "\\i";
      if (format.Underline) body += "\\ul";
      if (format.Strike) body += "\\strike";
      // Without this space the text "5" behind "\fs20" would read as "\fs205".
      body += ' ';
      AppendRtfText(body, run.Text);
      body += '}';
    }
  }
  std::string out = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\n{\\fonttbl";
  for (size_t i = 0; i < fonts.size(); ++i) {
    out += "{\\f" + std::to_string(i) + "\\fnil\\fcharset0 " + RtfFontName(fonts[i]) + ";}";
  }
  out += "}\n";
  if (!colors.empty()) {
    out += "{\\colortbl ;";
    for (const TNvxRtfColor& color : colors) {
      out += "\\red" + std::to_string(color.Red) + "\\green" + std::to_string(color.Green) + "\\blue" +
             std::to_string(color.Blue) + ";";
    }
    out += "}\n";
  }
  out += body;
  out += "\n}\n";
  return out;
}
