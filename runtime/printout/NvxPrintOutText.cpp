// Text output: segments and their codes, measuring, fitting and wrapping.

#include "runtime/printout/NvxPrintOut.h"

#include <algorithm>

#include "runtime/printout/NvxDeviceUnits.h"
#include "runtime/printout/NvxPrintOutCallbacks.h"

namespace {

bool IsLayoutCode(char16_t Ch) noexcept {
  switch (Ch) {
  case NvxLayoutCode::Boundary:
  case NvxLayoutCode::BoldOn:
  case NvxLayoutCode::BoldOff:
  case NvxLayoutCode::Tab:
  case NvxLayoutCode::LineFeed:
  case NvxLayoutCode::ItalicOn:
  case NvxLayoutCode::ItalicOff:
  case NvxLayoutCode::CarriageReturn:
  case NvxLayoutCode::FontChange:
    return true;
  default:
    return false;
  }
}

bool IsStyleCode(char16_t Ch) noexcept {
  return Ch == NvxLayoutCode::BoldOn || Ch == NvxLayoutCode::BoldOff || Ch == NvxLayoutCode::ItalicOn ||
         Ch == NvxLayoutCode::ItalicOff;
}

bool IsLineBreak(char16_t Ch) noexcept { return Ch == u'\n' || Ch == u'\r'; }

// Codes 0 to 20 take no room when a text is measured.
bool TakesNoRoom(char16_t Ch) noexcept { return Ch <= 20; }

// A text without any code up to the font change: no line break, no layout
// code and nothing that takes no room, so it prints and measures as it stands.
bool IsPlainText(std::u16string_view Text) noexcept {
  for (const char16_t ch : Text)
    if (ch <= NvxLayoutCode::FontChange) return false;
  return true;
}

// A text as the host measures it: without the characters that take no
// room, and for each prefix of the text how many measured characters it has.
class TMeasuredText {
public:
  explicit TMeasuredText(std::u16string_view Text) : kept_(Text.size() + 1, 0) {
    for (size_t i = 0; i < Text.size(); ++i) {
      if (!TakesNoRoom(Text[i])) measured_ += Text[i];
      kept_[i + 1] = static_cast<int32_t>(measured_.size());
    }
  }

  // Width of the first Count characters of the text.
  int32_t PrefixWidth(size_t Count) const {
    return NvxPrintOutCallbacks().TextExtent(measured_, kept_[Count]).Width;
  }
  int32_t Width() const { return NvxPrintOutCallbacks().TextExtent(measured_, -1).Width; }

  // The smallest i whose prefix of i + 1 characters is wider than Width, or
  // the text's length when the whole text fits; prefix widths grow with length.
  size_t FirstOverflow(int32_t Width) const {
    size_t low = 0;
    size_t high = kept_.size() - 1;
    while (low < high) {
      const size_t middle = (low + high) / 2;
      if (PrefixWidth(middle + 1) > Width)
        high = middle;
      else
        low = middle + 1;
    }
    return low;
  }

private:
  std::u16string measured_;
  std::vector<int32_t> kept_;
};

} // namespace

int32_t TNvxPrintOut::MeasureText(std::u16string_view Text) {
  if (std::none_of(Text.begin(), Text.end(), TakesNoRoom)) return NvxPrintOutCallbacks().TextExtent(Text, -1).Width;
  measured_.clear();
  for (const char16_t ch : Text)
    if (!TakesNoRoom(ch)) measured_ += ch;
  return NvxPrintOutCallbacks().TextExtent(measured_, -1).Width;
}

std::u16string TNvxPrintOut::FitText(std::u16string_view Text, int32_t Width) {
  if (Text.size() <= 1 || MeasureText(Text) <= Width) return std::u16string(Text);
  const size_t fits = TMeasuredText(Text).FirstOverflow(Width);
  return std::u16string(Text.substr(0, std::max<size_t>(fits, 1)));
}

TNvxPrintOut::TWrap TNvxPrintOut::WrapText(std::u16string_view Text, int32_t Width, bool MayMove) {
  const size_t lineBreak = static_cast<size_t>(std::find_if(Text.begin(), Text.end(), IsLineBreak) - Text.begin());
  if (lineBreak == Text.size() && MeasureText(Text) <= Width) return TWrap{std::u16string(Text), {}};
  const TMeasuredText measured(Text);
  const size_t overflow = measured.FirstOverflow(Width);
  const auto split = [Text](size_t FirstEnd, size_t RestStart) {
    return TWrap{std::u16string(Text.substr(0, FirstEnd)), std::u16string(Text.substr(RestStart))};
  };
  if (lineBreak < overflow) {
    const size_t end = lineBreak + (Text[lineBreak] == u'\r' && lineBreak + 1 < Text.size() &&
                                            Text[lineBreak + 1] == u'\n'
                                        ? 2
                                        : 1);
    return split(end, end);
  }
  const std::u16string_view upToOverflow = Text.substr(0, overflow + 1);
  if (const size_t blank = upToOverflow.rfind(u' '); blank != std::u16string_view::npos) return split(blank, blank + 1);
  if (MayMove && geometry_.X > geometry_.LeftMargin) return TWrap{{}, std::u16string(Text)};
  if (const size_t hyphen = Text.substr(0, overflow).rfind(u'-'); hyphen != std::u16string_view::npos)
    return split(hyphen + 1, hyphen + 1);
  const size_t hard = std::max<size_t>(overflow, 1);
  return split(hard, hard);
}

int32_t TNvxPrintOut::LineRoom() const noexcept {
  int32_t room = int32_t{geometry_.PageWidth} - geometry_.RightMargin - geometry_.X;
  if (geometry_.X == 0) room -= geometry_.LeftMargin;
  return room;
}

void TNvxPrintOut::OutputWrapped(std::u16string_view Text) {
  const bool loneStyle = Text.size() == 1 && IsStyleCode(Text[0]);
  const bool loneFont = Text.size() >= 2 && Text[0] == NvxLayoutCode::FontChange && Text[1] == Text.size() - 2;
  if (loneStyle || loneFont) return OutputText(Text);
  if (Text.empty()) return;
  // A text that fits on the line prints as it stands, without copies: no
  // line ends between its parts, so no page break can change it meanwhile.
  if (IsPlainText(Text)) {
    // One pass decides what the general path finds in three.
    if (NvxPrintOutCallbacks().TextExtent(Text, -1).Width <= LineRoom()) {
      if (openCount_ <= 0) return;
      StartLine();
      return EmitSegment(Text);
    }
  } else if (std::none_of(Text.begin(), Text.end(), IsLineBreak) && MeasureText(Text) <= LineRoom()) {
    return OutputText(Text);
  }
  std::u16string rest(Text);
  while (!rest.empty()) {
    TWrap wrap = WrapText(rest, LineRoom(), true);
    OutputText(wrap.First);
    if (wrap.Rest.empty()) break;
    EndLine(false); // the next part starts at the left margin
    rest = std::move(wrap.Rest);
  }
}

void TNvxPrintOut::OutputText(std::u16string_view Text) {
  if (openCount_ <= 0) return;
  StartLine();
  size_t start = 0;
  size_t pos = 0;
  while (pos < Text.size()) {
    if (!IsLayoutCode(Text[pos])) {
      ++pos;
      continue;
    }
    EmitSegment(Text.substr(start, pos - start));
    ApplyCode(Text, pos);
    start = pos;
  }
  EmitSegment(Text.substr(start));
}

void TNvxPrintOut::ApplyCode(std::u16string_view Text, size_t& Pos) {
  switch (Text[Pos++]) {
  case NvxLayoutCode::BoldOn:
    return BoldOn();
  case NvxLayoutCode::BoldOff:
    return BoldOff();
  case NvxLayoutCode::ItalicOn:
    return ItalicOn();
  case NvxLayoutCode::ItalicOff:
    return ItalicOff();
  case NvxLayoutCode::FontChange: {
    if (Pos >= Text.size()) return;
    const size_t declared = Text[Pos++];
    const size_t length = std::min(declared, Text.size() - Pos);
    const std::u16string_view alias = Text.substr(Pos, length);
    Pos += length;
    return SelectFont(alias, true);
  }
  default:
    return; // a boundary, a tab or a line break prints nothing
  }
}

void TNvxPrintOut::EmitSegment(std::u16string_view Segment) {
  if (Segment.empty()) return;
  // A text file takes the segment as it stands (its writer prints "^" as a blank).
  if (toFile_ && !IsHtml()) return WriteFileText(Segment);
  segment_.assign(Segment);
  std::replace(segment_.begin(), segment_.end(), u'^', u' ');
  if (toFile_) return WriteFileText(segment_);
  const int32_t room = int32_t{geometry_.PageWidth} - geometry_.RightMargin - geometry_.X;
  int32_t width = MeasureText(segment_);
  if (width > room && segment_.size() > 1) {
    segment_ = FitText(segment_, room);
    width = MeasureText(segment_);
  }
  NvxPrintOutCallbacks().TextOut(int32_t{geometry_.X} + geometry_.ColumnOffset, geometry_.Y, segment_);
  geometry_.X = NvxClampDevice(int64_t{geometry_.X} + width);
}
