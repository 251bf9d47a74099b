/*
 * Turns RTF text into paragraphs of formatted runs in one pass over the tokens of ThvRTFFormatter.
 * A group start pushes a copy of the current group state and a group end pops it, so formats, and
 * the choice between body, tables and skipped content, end with their group. Text goes to the font
 * table, the colour table or the current paragraph, as that state says. Font and colour numbers
 * are looked up when their word is met, so the tables must stand ahead of the text; the default
 * font is settled only at the end.
 */
#include "runtime/rtf/NvxRtfReader.h"

#include <algorithm>
#include <array>
#include <map>
#include <optional>

#include "foundation/NvxCodePage.h"
#include "runtime/rtf/hvRTFFormatter.h"

namespace {

enum class TRtfDestination : uint8_t { Body, FontTable, ColorTable, Skipped };

// Because a nested group inherits Destination, whatever lies inside a skipped group is skipped
// too, at whatever depth.
struct TRtfReaderGroup {
  TRtfDestination Destination = TRtfDestination::Body;
  TNvxRtfCharFormat Char;
  int32_t Font = -1; // -1: the default font
  TNvxRtfAlignment Alignment = TNvxRtfAlignment::Left;
  bool Bullet = false;
};

// Groups that hold nothing shown (besides those marked "\*", which the token
// reader passes over itself).
constexpr std::array<std::u16string_view, 30> kRtfSkippedGroups = {
    u"author",   u"comment",  u"datastore", u"fldinst",  u"footer",   u"footerf",  u"footerl",  u"footerr",
    u"header",   u"headerf",  u"headerl",   u"headerr",  u"info",     u"keywords", u"listoverridetable",
    u"listtable", u"listtext", u"object",   u"operator", u"pict",     u"pntext",   u"pntxta",   u"pntxtb",
    u"revtbl",   u"rsidtbl",  u"stylesheet", u"subject", u"title",    u"generator", u"xmlnstbl",
};

struct TRtfWordCharacter {
  std::u16string_view Word;
  char16_t Character;
};
constexpr std::array<TRtfWordCharacter, 10> kRtfWordCharacters = {{
    {u"bullet", 0x2022},
    {u"emdash", 0x2014},
    {u"emspace", 0x2003},
    {u"endash", 0x2013},
    {u"enspace", 0x2002},
    {u"ldblquote", 0x201C},
    {u"line", 0x2028},
    {u"lquote", 0x2018},
    {u"rdblquote", 0x201D},
    {u"rquote", 0x2019},
}};

// In half points, so 1638 points at most.
constexpr int32_t kRtfMaxHalfPoints = 3276;
constexpr size_t kRtfMaxTableEntries = 4096;

struct TRtfWord {
  std::u16string_view Name;
  std::optional<int32_t> Number;
};

// Splits a word into letters and number: "fs24" gives fs and 24, "li-360" gives li and -360, "b"
// gives no number. A symbol such as ":" has no letters and gives an empty name, which matches no
// known word.
TRtfWord SplitRtfWord(std::u16string_view Word) {
  size_t letters = 0;
  while (letters < Word.size() && ((Word[letters] >= u'a' && Word[letters] <= u'z') ||
                                   (Word[letters] >= u'A' && Word[letters] <= u'Z')))
    ++letters;
  TRtfWord word{Word.substr(0, letters), std::nullopt};
  std::u16string_view digits = Word.substr(letters);
  if (digits.empty()) return word;
  const bool negative = digits.front() == u'-';
  if (negative) digits.remove_prefix(1);
  int64_t value = 0;
  for (const char16_t ch : digits) {
    if (ch < u'0' || ch > u'9') break;
    // The cap keeps the value within 32 bits however many digits follow; the product before it
    // needs the 64-bit type.
    value = std::min<int64_t>(value * 10 + (ch - u'0'), 1'000'000'000);
  }
  word.Number = static_cast<int32_t>(negative ? -value : value);
  return word;
}

// Reads one document: the constructor sets the start, and Read consumes the tokens and moves the
// result out, so an object serves one call.
class TRtfDocumentReader {
public:
  explicit TRtfDocumentReader(std::u16string_view Rtf) {
    tokens_.SetText(std::u16string(Rtf));
    tokens_.Reset();
    // The state of the document's own group, whose brace Reset has passed over. It is never
    // popped, so Current has an entry at all times.
    groups_.emplace_back();
  }

  TNvxRtfReadResult Read() {
    TNvxRtfReadResult result;
    bool ended = false;
    while (!ended) {
      const ThvRTFToken token = tokens_.NextToken();
      // True only for the token right behind an opening brace, since only there does a word name a
      // destination.
      const bool first = groupJustOpened_;
      groupJustOpened_ = false;
      switch (token) {
      case ThvRTFToken::End: ended = true; break;
      case ThvRTFToken::GroupStart:
        // The document's group counts too: with 200 entries open the next brace is refused, and
        // the Document returned is empty.
        if (groups_.size() >= kNvxRtfMaxDepth) {
          result.Error = "Der formatierte Text ist zu tief verschachtelt.";
          return result;
        }
        groups_.push_back(groups_.back());
        groupJustOpened_ = true;
        break;
      case ThvRTFToken::GroupEnd:
        if (groups_.size() == 1) {
          ended = true; // the document's closing brace
        } else {
          groups_.pop_back();
        }
        break;
      case ThvRTFToken::Paragraph: EndParagraph(); break;
      case ThvRTFToken::Text: AddText(tokens_.TokenText()); break;
      case ThvRTFToken::ItalicOn:
      case ThvRTFToken::ItalicOff: Current().Char.Italic = token == ThvRTFToken::ItalicOn; break;
      case ThvRTFToken::BoldOn:
      case ThvRTFToken::BoldOff: Current().Char.Bold = token == ThvRTFToken::BoldOn; break;
      case ThvRTFToken::ControlWord: Word(tokens_.TokenText(), first); break;
      }
    }
    // A last paragraph without "\par" is still taken, while a "\par" at the very end adds no empty
    // one. A text without content gives one empty paragraph.
    if (!paragraph_.Runs.empty() || document_.Paragraphs.empty()) FinishParagraph();
    // Runs that name the default font are stored with an empty name, which stands for it. This
    // waits until the end because "\deff" may precede the font table.
    auto defaultFont = fonts_.find(defaultFont_);
    if (defaultFont != fonts_.end()) {
      document_.DefaultFontName = defaultFont->second;
      for (TNvxRtfParagraph& paragraph : document_.Paragraphs)
        for (TNvxRtfRun& run : paragraph.Runs)
          if (run.Format.FontName == defaultFont->second) run.Format.FontName.clear();
    }
    result.Document = std::move(document_);
    return result;
  }

private:
  TRtfReaderGroup& Current() { return groups_.back(); }

  void Word(std::u16string_view Token, bool FirstInGroup) {
    const TRtfWord word = SplitRtfWord(Token);
    TRtfReaderGroup& group = Current();
    if (group.Destination == TRtfDestination::Skipped) return;
    if (FirstInGroup) {
      if (word.Name == u"fonttbl") {
        group.Destination = TRtfDestination::FontTable;
        return;
      }
      if (word.Name == u"colortbl") {
        group.Destination = TRtfDestination::ColorTable;
        return;
      }
      if (std::find(kRtfSkippedGroups.begin(), kRtfSkippedGroups.end(), word.Name) != kRtfSkippedGroups.end()) {
        // A list paragraph's number text: the paragraph is a list item.
        if (word.Name == u"pntext" || word.Name == u"listtext") {
          // FirstInGroup means a group was just pushed, so a parent exists. The mark goes there
          // because this group's own state is lost at its closing brace.
          groups_[groups_.size() - 2].Bullet = true;
          NoteParagraph(groups_[groups_.size() - 2]);
        }
        group.Destination = TRtfDestination::Skipped;
        return;
      }
    }
    // A word without a number counts as 1, so "\strike" switches on and "\strike0" off.
    const int32_t number = word.Number.value_or(1);
    if (group.Destination == TRtfDestination::FontTable) {
      if (word.Name == u"f") {
        fontEntry_ = number;
        fontName_.clear();
      }
      return;
    }
    if (group.Destination == TRtfDestination::ColorTable) {
      const auto component = static_cast<uint8_t>(std::clamp(number, 0, 255));
      if (word.Name == u"red") pendingColor_.Red = component;
      if (word.Name == u"green") pendingColor_.Green = component;
      if (word.Name == u"blue") pendingColor_.Blue = component;
      // Tells an explicit black, "\red0\green0\blue0;", from an empty entry, which means the
      // automatic colour.
      colorGiven_ = colorGiven_ || word.Name == u"red" || word.Name == u"green" || word.Name == u"blue";
      return;
    }
    TNvxRtfCharFormat& format = group.Char;
    if (word.Name == u"b") format.Bold = number != 0;
    else if (word.Name == u"i") format.Italic = number != 0;
    else if (word.Name == u"ul" || word.Name == u"uld" || word.Name == u"uldb" || word.Name == u"ulw" ||
             word.Name == u"ulwave" || word.Name == u"uldash" || word.Name == u"ulth")
      format.Underline = number != 0;
    else if (word.Name == u"ulnone") format.Underline = false;
    else if (word.Name == u"strike" || word.Name == u"striked") format.Strike = number != 0;
    else if (word.Name == u"fs") format.HalfPoints = std::clamp(number, 0, kRtfMaxHalfPoints);
    else if (word.Name == u"f") SetFont(group, number);
    else if (word.Name == u"cf") format.Color = number > 0 && static_cast<size_t>(number) < colors_.size() ? colors_[number] : std::nullopt;
    else if (word.Name == u"plain") {
      // Character formats only; alignment and bullet stay until "\pard" or a word of their own
      // changes them.
      format = TNvxRtfCharFormat{};
      group.Font = -1;
    } else if (word.Name == u"pard") {
      group.Alignment = TNvxRtfAlignment::Left;
      group.Bullet = false;
      NoteParagraph(group);
    } else if (ParagraphWord(group, word.Name, number)) {
      NoteParagraph(group);
    } else if (word.Name == u"deff") defaultFont_ = number;
    else if (word.Name == u"tab" || word.Name == u"cell") AddText(u"\t");
    else if (word.Name == u"page" || word.Name == u"row") EndParagraph();
    else {
      // Words that stand for one character; an unknown word matches none and leaves nothing.
      for (const TRtfWordCharacter& entry : kRtfWordCharacters)
        if (word.Name == entry.Word) AddText(std::u16string_view(&entry.Character, 1));
    }
  }

  // Alignment and list words; false for others.
  static bool ParagraphWord(TRtfReaderGroup& Group, std::u16string_view Name, int32_t Number) {
    if (Name == u"ql") Group.Alignment = TNvxRtfAlignment::Left;
    else if (Name == u"qc") Group.Alignment = TNvxRtfAlignment::Center;
    else if (Name == u"qr") Group.Alignment = TNvxRtfAlignment::Right;
    else if (Name == u"qj") Group.Alignment = TNvxRtfAlignment::Justify;
    else if (Name == u"ls" || Name == u"pn" || Name == u"pnlvlblt") Group.Bullet = Number > 0;
    else return false;
    return true;
  }

  // The paragraph being read takes Group's settings (they hold wherever in
  // the paragraph they stand).
  void NoteParagraph(const TRtfReaderGroup& Group) {
    paragraphAlignment_ = Group.Alignment;
    paragraphBullet_ = Group.Bullet;
  }

  // An index missing from the table leaves the name empty, which falls back to the default font.
  void SetFont(TRtfReaderGroup& Group, int32_t Index) {
    Group.Font = Index;
    const auto it = fonts_.find(Index);
    Group.Char.FontName = it != fonts_.end() ? it->second : std::u16string();
  }

  void AddText(std::u16string_view Text) {
    TRtfReaderGroup& group = Current();
    switch (group.Destination) {
    case TRtfDestination::Skipped: return;
    case TRtfDestination::FontTable: return FontText(Text);
    case TRtfDestination::ColorTable: return ColorText(Text);
    case TRtfDestination::Body: break;
    }
    std::u16string shown;
    for (const char16_t ch : Text)
      if (ch >= 0x20 || ch == u'\t') shown += ch; // no control characters
    // Text that shows nothing must not start a run, or Read would take it for a paragraph with
    // content.
    if (shown.empty()) return;
    NoteParagraph(group);
    Text = shown;
    // An equal format extends the last run, so text split by braces or unknown words stays
    // together: "ab{c}d" gives a single run abcd.
    if (!paragraph_.Runs.empty() && paragraph_.Runs.back().Format == group.Char) {
      paragraph_.Runs.back().Text += Text;
    } else {
      paragraph_.Runs.push_back(TNvxRtfRun{std::u16string(Text), group.Char});
    }
  }

  // Collects a name piece by piece, since it may come in several tokens, and enters it at the
  // semicolon: "{\f2 Arial;}" puts Arial under 2. Characters past 256 are dropped.
  void FontText(std::u16string_view Text) {
    for (const char16_t ch : Text) {
      if (ch != u';') {
        if (fontName_.size() < 256) fontName_ += ch;
        continue;
      }
      if (fonts_.size() < kRtfMaxTableEntries) fonts_[fontEntry_] = Trimmed(fontName_);
      fontName_.clear();
    }
  }

  // Each semicolon closes an entry, so its position gives the number: ";\red255\green0\blue0;"
  // yields no colour at 0 and red at 1, which "\cf1" picks.
  void ColorText(std::u16string_view Text) {
    for (const char16_t ch : Text) {
      if (ch != u';') continue;
      if (colors_.size() < kRtfMaxTableEntries)
        colors_.push_back(colorGiven_ ? std::optional<TNvxRtfColor>(pendingColor_) : std::nullopt);
      pendingColor_ = TNvxRtfColor{};
      colorGiven_ = false;
    }
  }

  static std::u16string Trimmed(const std::u16string& Text) {
    const size_t first = Text.find_first_not_of(u' ');
    if (first == std::u16string::npos) return {};
    return Text.substr(first, Text.find_last_not_of(u' ') - first + 1);
  }

  // A "\par" inside a table or a skipped group ends nothing. In the body, the group where the
  // paragraph ends has the last word on alignment and bullet.
  void EndParagraph() {
    if (Current().Destination != TRtfDestination::Body) return;
    NoteParagraph(Current());
    FinishParagraph();
  }

  // The next paragraph starts with the settings in force.
  void FinishParagraph() {
    paragraph_.Alignment = paragraphAlignment_;
    paragraph_.Bullet = paragraphBullet_;
    document_.Paragraphs.push_back(std::move(paragraph_));
    paragraph_ = TNvxRtfParagraph{};
    NoteParagraph(Current());
  }

  ThvRTFFormatter tokens_;
  std::vector<TRtfReaderGroup> groups_;
  bool groupJustOpened_ = false;
  std::map<int32_t, std::u16string> fonts_;
  int32_t fontEntry_ = 0;
  std::u16string fontName_;
  int32_t defaultFont_ = 0;
  std::vector<std::optional<TNvxRtfColor>> colors_;
  TNvxRtfColor pendingColor_;
  bool colorGiven_ = false;
  TNvxRtfDocument document_;
  TNvxRtfParagraph paragraph_;
  TNvxRtfAlignment paragraphAlignment_ = TNvxRtfAlignment::Left;
  bool paragraphBullet_ = false;
};

} // namespace

TNvxRtfReadResult NvxReadRtf(std::u16string_view Rtf) {
  // This check also guarantees the leading brace that Reset steps over.
  if (!IsRTFText(Rtf)) {
    TNvxRtfReadResult refused;
    refused.Error = "Der Text ist kein formatierter Text (RTF).";
    return refused;
  }
  return TRtfDocumentReader(Rtf).Read();
}

TNvxRtfReadResult NvxReadRtfBytes(std::string_view Bytes) { return NvxReadRtf(NvxAnsiToWide(Bytes)); }
