#pragma once
// The visible content of an RTF text, as the print-out prints a memo: runs of
// text, paragraph ends, and bold and italic switching on and off.
//
// Built on the token reader (runtime/rtf/hvRTFFormatter.h). Groups scope the
// character formatting: what a group switches on ends with the group
// ("{\b fett} normal"). Groups that hold no printed text are skipped whole:
// destinations marked "\*" and the known ones (font, colour and style
// tables, document information, pictures, objects, headers and footers, list
// and revision tables, field instructions). Text in every other group prints,
// whatever its depth, so that the body text of word processors, which sits in
// groups, is not lost. "\line" and "\page" end a paragraph too, "\tab" gives
// a tab, and the typographic words (\emdash, \endash, \bullet, \lquote,
// \rquote, \ldblquote, \rdblquote) give their characters. The two halves
// of a character beyond the Basic Multilingual Plane come in one Text event
// even when a control word stands between their escapes.

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/rtf/hvRTFFormatter.h"

enum class ThvRTFEvent : uint8_t { End, Text, Paragraph, BoldOn, BoldOff, ItalicOn, ItalicOff };

class ThvRTFText {
public:
  // Reads Rtf from behind its opening brace.
  explicit ThvRTFText(std::u16string Rtf);

  // The next event; Text() holds the text of a Text event.
  ThvRTFEvent Next();
  const std::u16string& Text() const noexcept { return text_; }

private:
  struct TGroupState {
    bool Bold = false;
    bool Italic = false;
    bool Skipped = false;
  };

  TGroupState& Current() { return groups_.back(); }
  void SetBold(bool On);
  void SetItalic(bool On);
  void OpenGroup();
  void CloseGroup();
  void ControlWord(std::u16string_view Word);
  void Emit(ThvRTFEvent Event, std::u16string Text = {});
  // Reads one token into the pending events: false at the end.
  bool ReadToken();

  ThvRTFFormatter reader_;
  std::vector<TGroupState> groups_;
  bool groupJustOpened_ = false;
  bool ended_ = false;
  std::deque<std::pair<ThvRTFEvent, std::u16string>> pending_;
  std::u16string text_;
};

// The text of an RTF text without formatting: paragraphs end with a line feed.
std::u16string hvRTFToPlainText(std::u16string_view Rtf);
