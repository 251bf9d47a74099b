/*
 * Turns the tokens of an RTF text into a flat run of print events. Next drives the work: it has
 * ReadToken fetch tokens until pending_ holds an event, and ReadToken passes each token on to the
 * group stack, the format setters or the word lookup. Those report through Emit, which drops
 * everything while the innermost group is skipped. A token may give no event, one or two, which is
 * why a queue stands between reader and caller.
 */
#include "runtime/rtf/hvRTFText.h"

#include <algorithm>
#include <array>

namespace {

// Destinations whose groups hold no printed text.
constexpr std::array<std::u16string_view, 26> kHiddenDestinations = {
    u"author",  u"colortbl", u"comment",   u"datastore", u"fldinst",  u"fonttbl",  u"footer",
    u"footerf", u"footerl",  u"footerr",   u"header",    u"headerf",  u"headerl",  u"headerr",
    u"info",    u"keywords", u"listoverridetable", u"listtable", u"object", u"operator",
    u"pict",    u"revtbl",   u"rsidtbl",   u"stylesheet", u"subject", u"title",
};

// A control word that prints as fixed characters; the match is exact and respects case.
struct TWordCharacter {
  std::u16string_view Word;
  std::u16string_view Text;
};
constexpr std::array<TWordCharacter, 8> kWordCharacters = {{
    {u"bullet", u"\u2022"},
    {u"emdash", u"\u2014"},
    {u"endash", u"\u2013"},
    {u"ldblquote", u"\u201C"},
    {u"lquote", u"\u2018"},
    {u"rdblquote", u"\u201D"},
    {u"rquote", u"\u2019"},
    {u"tab", u"\t"},
}};

// A control word's letters and whether its number is 0.
struct TWordParts {
  // A view into the word given to SplitWord, valid only until the reader's token text changes.
  std::u16string_view Name;
  // Set only for exactly "0": "b0" gives true, "b" and "b1" give false.
  bool Zero = false;
};

TWordParts SplitWord(std::u16string_view Word) {
  size_t letters = 0;
  while (letters < Word.size() && ((Word[letters] >= u'a' && Word[letters] <= u'z') ||
                                   (Word[letters] >= u'A' && Word[letters] <= u'Z')))
    ++letters;
  // "fs24" gives the name "fs"; a symbol such as ":" gives an empty name, which matches no table
  // entry.
  return TWordParts{Word.substr(0, letters), Word.substr(letters) == u"0"};
}

} // namespace

ThvRTFText::ThvRTFText(std::u16string Rtf) {
  reader_.SetText(std::move(Rtf));
  reader_.Reset();
  // The state of the document's own group, whose brace Reset has passed. It keeps groups_ from
  // ever being empty, which Current needs.
  groups_.push_back(TGroupState{});
}

void ThvRTFText::Emit(ThvRTFEvent Event, std::u16string Text) {
  if (!Current().Skipped) pending_.emplace_back(Event, std::move(Text));
}

void ThvRTFText::SetBold(bool On) {
  // Without a change there is no event, so "\b\b" switches bold on once.
  if (Current().Bold == On) return;
  Current().Bold = On;
  Emit(On ? ThvRTFEvent::BoldOn : ThvRTFEvent::BoldOff);
}

void ThvRTFText::SetItalic(bool On) {
  if (Current().Italic == On) return;
  Current().Italic = On;
  Emit(On ? ThvRTFEvent::ItalicOn : ThvRTFEvent::ItalicOff);
}

void ThvRTFText::OpenGroup() {
  // The copy hands down bold, italic and Skipped, so a group nested in a hidden one stays hidden.
  groups_.push_back(groups_.back());
  groupJustOpened_ = true;
}

void ThvRTFText::CloseGroup() {
  if (groups_.size() == 1) { // the document's own closing brace
    ended_ = true;
    return;
  }
  const TGroupState closed = groups_.back();
  groups_.pop_back();
  // Formatting changed inside a skipped group was never reported, so there is nothing to take
  // back.
  if (closed.Skipped || Current().Skipped) return;
  // Current is the outer group by now: after "{\b fett}" it is not bold while the closed one was,
  // which gives BoldOff.
  if (closed.Bold != Current().Bold) Emit(Current().Bold ? ThvRTFEvent::BoldOn : ThvRTFEvent::BoldOff);
  if (closed.Italic != Current().Italic) Emit(Current().Italic ? ThvRTFEvent::ItalicOn : ThvRTFEvent::ItalicOff);
}

void ThvRTFText::ControlWord(std::u16string_view Word) {
  const TWordParts parts = SplitWord(Word);
  // A destination counts only as its group's first token; ReadToken clears the flag after this
  // call.
  if (groupJustOpened_ &&
      std::find(kHiddenDestinations.begin(), kHiddenDestinations.end(), parts.Name) != kHiddenDestinations.end()) {
    Current().Skipped = true;
    return;
  }
  // Plain "b" and "b0" arrive as tokens of their own; this catches forms such as "b1".
  if (parts.Name == u"b") return SetBold(!parts.Zero);
  if (parts.Name == u"i") return SetItalic(!parts.Zero);
  if (parts.Name == u"plain") {
    SetBold(false);
    SetItalic(false);
    return;
  }
  // With "cell" as a tab, a table row becomes one line of tab-separated cells.
  if (parts.Name == u"line" || parts.Name == u"page" || parts.Name == u"row") return Emit(ThvRTFEvent::Paragraph);
  if (parts.Name == u"cell") return Emit(ThvRTFEvent::Text, u"\t");
  for (const TWordCharacter& entry : kWordCharacters)
    if (parts.Name == entry.Word) return Emit(ThvRTFEvent::Text, std::u16string(entry.Text));
}

bool ThvRTFText::ReadToken() {
  if (ended_) return false;
  const ThvRTFToken token = reader_.NextToken();
  // Taken before the switch, since OpenGroup sets the flag anew.
  const bool firstInGroup = groupJustOpened_;
  switch (token) {
  case ThvRTFToken::End:
    ended_ = true;
    break;
  case ThvRTFToken::GroupStart:
    OpenGroup();
    return true; // groupJustOpened_ stays set for the group's first token
  case ThvRTFToken::GroupEnd:
    CloseGroup();
    break;
  case ThvRTFToken::Paragraph:
    Emit(ThvRTFEvent::Paragraph);
    break;
  case ThvRTFToken::Text:
    // Next looks at the first and last unit of a Text event, so an empty one must not be queued.
    if (!reader_.TokenText().empty()) Emit(ThvRTFEvent::Text, reader_.TokenText());
    break;
  case ThvRTFToken::ItalicOn:
  case ThvRTFToken::ItalicOff:
    SetItalic(token == ThvRTFToken::ItalicOn);
    break;
  case ThvRTFToken::BoldOn:
  case ThvRTFToken::BoldOff:
    SetBold(token == ThvRTFToken::BoldOn);
    break;
  case ThvRTFToken::ControlWord:
    ControlWord(reader_.TokenText());
    break;
  }
  if (firstInGroup) groupJustOpened_ = false;
  return true;
}

ThvRTFEvent ThvRTFText::Next() {
  while (pending_.empty() && ReadToken()) {
  }
  // Nothing pending here means that ReadToken reported the end; further calls give End again.
  if (pending_.empty()) {
    text_.clear();
    return ThvRTFEvent::End;
  }
  // A character beyond the Basic Multilingual Plane comes as two "\uN", and
  // a word between them ("\uc1") splits the text: its halves are joined.
  const auto isHigh = [](char16_t Unit) { return Unit >= 0xD800 && Unit <= 0xDBFF; };
  const auto isLow = [](char16_t Unit) { return Unit >= 0xDC00 && Unit <= 0xDFFF; };
  while (pending_.front().first == ThvRTFEvent::Text && isHigh(pending_.front().second.back())) {
    while (pending_.size() < 2 && ReadToken()) {
    }
    // Another event between the halves, or the end of the text, leaves the high half as it is.
    if (pending_.size() < 2 || pending_[1].first != ThvRTFEvent::Text || !isLow(pending_[1].second.front())) break;
    pending_.front().second += pending_[1].second;
    pending_.erase(pending_.begin() + 1);
  }
  ThvRTFEvent event = pending_.front().first;
  text_ = std::move(pending_.front().second);
  pending_.pop_front();
  return event;
}

std::u16string hvRTFToPlainText(std::u16string_view Rtf) {
  ThvRTFText content{std::u16string(Rtf)};
  std::u16string plain;
  for (ThvRTFEvent event = content.Next(); event != ThvRTFEvent::End; event = content.Next()) {
    if (event == ThvRTFEvent::Text) plain += content.Text();
    if (event == ThvRTFEvent::Paragraph) plain += u'\n';
  }
  return plain;
}
