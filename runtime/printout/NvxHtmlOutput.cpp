/*
 * Turns UTF-16 text and style changes into HTML bytes that go straight to the file writer. The
 * stack of open elements is the state that links the calls: style and font switches consult and
 * change it, and the tail empties it. CloseDownTo hands its list of interrupted elements to
 * Reopen, which walks it backwards to restore the same nesting. The head must be written before
 * any text and the tail last, since no call here checks that order.
 */
#include "runtime/printout/NvxHtmlOutput.h"

#include <algorithm>

#include "foundation/NvxCodePage.h"

namespace {

constexpr std::string_view kLineEnd = "\r\n";

// Appends one UTF-16 unit (or a surrogate pair starting at Text[I]) as UTF-8.
void AppendUtf8(std::u16string_view Text, size_t& I, std::string& Out) {
  const char32_t unit = Text[I];
  char32_t code = unit;
  if (unit >= 0xD800 && unit <= 0xDBFF && I + 1 < Text.size() && Text[I + 1] >= 0xDC00 && Text[I + 1] <= 0xDFFF) {
    // Each half carries ten bits: D83D DE00 gives 10000 + F400 + 200 = 1F600 (hex).
    code = 0x10000 + ((unit - 0xD800) << 10) + (Text[I + 1] - 0xDC00);
    // Steps over the low half, so that the caller's own increment lands on the next character.
    ++I;
  } else if (unit >= 0xD800 && unit <= 0xDFFF) {
    // A surrogate without its partner has no valid UTF-8 form.
    code = kUnicodeReplacement;
  }
  if (code < 0x80) {
    Out += static_cast<char>(code);
  } else if (code < 0x800) {
    // The lead byte holds the high bits, each following byte six more: U+00E4 becomes C3 A4.
    Out += static_cast<char>(0xC0 | (code >> 6));
    Out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    Out += static_cast<char>(0xE0 | (code >> 12));
    Out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    Out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    Out += static_cast<char>(0xF0 | (code >> 18));
    Out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    Out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    Out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

void AppendEscaped(std::u16string_view Text, std::string& Out) {
  for (size_t i = 0; i < Text.size(); ++i) {
    switch (const char16_t ch = Text[i]) {
    case u'&':
      Out += "&amp;";
      break;
    case u'<':
      Out += "&lt;";
      break;
    case u'>':
      Out += "&gt;";
      break;
    case u'"':
      Out += "&quot;";
      break;
    case u'\'':
      Out += "&#39;";
      break;
    default:
      // Tabs and line ends are dropped here too, so a break in the page must come from LineBreak.
      // AppendUtf8 may move i past a surrogate pair.
      if (ch > 31) AppendUtf8(Text, i, Out);
    }
  }
}

} // namespace

std::string NvxHtmlFontSize(int32_t Points) {
  // 9 points give -1, 10 to 14 give 0, and 18 gives 2. The minus comes from to_string, so just the
  // plus is added by hand.
  const int32_t step = (Points - 12) / 3; // rounds toward zero
  return (step < 0 ? "" : "+") + std::to_string(step);
}

void TNvxHtmlOutput::WriteHead() {
  for (std::string_view line : {"<html>", "<head>",
                                "  <meta http-equiv=\"content-type\" content=\"text/html; charset=UTF-8\">",
                                "</head>", "<body>"}) {
    file_.Write(line);
    file_.Write(kLineEnd);
  }
}

void TNvxHtmlOutput::WriteTail() {
  while (!open_.empty()) {
    file_.Write("</" + open_.back().Name + ">");
    open_.pop_back();
  }
  file_.Write("</body>");
  file_.Write(kLineEnd);
  file_.Write("</html>");
  file_.Write(kLineEnd);
}

void TNvxHtmlOutput::WriteText(std::u16string_view Text) {
  utf8_.clear();
  AppendEscaped(Text, utf8_);
  file_.Write(utf8_);
}

void TNvxHtmlOutput::WriteSpaces(int32_t Count) {
  for (int32_t i = 0; i < Count; ++i) file_.Write("&nbsp;");
}

void TNvxHtmlOutput::LineBreak() {
  file_.Write("<br>");
  file_.Write(kLineEnd);
}

bool TNvxHtmlOutput::IsOpen(std::string_view Name) const {
  return std::any_of(open_.begin(), open_.end(), [Name](const TElement& e) { return e.Name == Name; });
}

void TNvxHtmlOutput::Open(TElement Element) {
  file_.Write(Element.OpenTag);
  open_.push_back(std::move(Element));
}

std::vector<TNvxHtmlOutput::TElement> TNvxHtmlOutput::CloseDownTo(std::string_view Name) {
  std::vector<TElement> inner;
  if (!IsOpen(Name)) return inner;
  // Ends because IsOpen has found the name; without that check, back() would run on an empty
  // stack.
  while (open_.back().Name != Name) {
    file_.Write("</" + open_.back().Name + ">");
    inner.push_back(std::move(open_.back()));
    open_.pop_back();
  }
  file_.Write("</" + open_.back().Name + ">");
  open_.pop_back();
  return inner;
}

// Inner is innermost first, so it is walked from its end to open the outermost element first.
void TNvxHtmlOutput::Reopen(std::vector<TElement> Inner) {
  for (auto it = Inner.rbegin(); it != Inner.rend(); ++it) Open(std::move(*it));
}

void TNvxHtmlOutput::SetBold(bool On) {
  // Ignoring a repeated switch keeps at most one such element open, so closing one is enough to
  // end bold.
  if (On == IsOpen("b")) return;
  if (On)
    Open(TElement{"b", "<b>"});
  else
    Reopen(CloseDownTo("b"));
}

void TNvxHtmlOutput::SetItalic(bool On) {
  if (On == IsOpen("i")) return;
  if (On)
    Open(TElement{"i", "<i>"});
  else
    Reopen(CloseDownTo("i"));
}

void TNvxHtmlOutput::SetFont(std::u16string_view Face, int32_t Points) {
  // The styles switched on inside the old font go on inside the new one.
  std::vector<TElement> inner = CloseDownTo("font");
  std::string face;
  // The face goes inside a quoted attribute, where a raw quote would end the value early.
  AppendEscaped(Face, face);
  // With a font holding "b", the output is "</b></font>", the new font tag, then "<b>". With no
  // font open, the new one simply nests inside the current styles.
  Open(TElement{"font", "<font face=\"" + face + "\" size=\"" + NvxHtmlFontSize(Points) + "\">"});
  Reopen(std::move(inner));
}
