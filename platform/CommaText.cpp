/*
 * Converts lists of strings to comma text and back, with one template for each direction serving
 * both bytes and UTF-16 units. Join quotes whatever Split would otherwise break apart, so the two
 * must change together.
 */
#include "platform/CommaText.h"

#include <type_traits>

namespace platform {
namespace {

template <typename CharT>
bool IsBlankOrControl(CharT c) {
  // Without the unsigned cast, a byte such as 0xE9 would be negative where char is signed and
  // count as a blank.
  return static_cast<std::make_unsigned_t<CharT>>(c) <= 0x20;
}

template <typename CharT>
bool NeedsQuotes(std::basic_string_view<CharT> item) {
  for (CharT c : item)
    if (IsBlankOrControl(c) || c == CharT('"') || c == CharT(',')) return true;
  return false;
}

template <typename CharT>
std::basic_string<CharT> Join(const std::vector<std::basic_string<CharT>>& items) {
  const CharT quote = CharT('"');
  // The loop below would write this list as empty text, which reads back as no items.
  if (items.size() == 1 && items[0].empty()) return {quote, quote};
  std::basic_string<CharT> text;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) text += CharT(',');
    const std::basic_string<CharT>& item = items[i];
    if (!NeedsQuotes<CharT>(item)) {
      text += item;
      continue;
    }
    text += quote;
    for (CharT c : item) {
      // The item a"b is written as "a""b".
      if (c == quote) text += quote;
      text += c;
    }
    text += quote;
  }
  return text;
}

template <typename CharT>
std::vector<std::basic_string<CharT>> Split(std::basic_string_view<CharT> text) {
  const CharT quote = CharT('"');
  const CharT comma = CharT(',');
  std::vector<std::basic_string<CharT>> items;
  size_t pos = 0;
  const size_t end = text.size();
  auto skipBlanks = [&] {
    while (pos < end && IsBlankOrControl(text[pos])) ++pos;
  };

  skipBlanks();
  // Each pass starts on a character that is not blank and adds one item. The text "ab"cd gives two
  // items, ab and cd, as no comma is needed after a closing quote.
  while (pos < end) {
    std::basic_string<CharT> item;
    if (text[pos] == quote) {
      for (++pos; pos < end; ++pos) {
        if (text[pos] != quote) {
          item += text[pos];
        } else if (pos + 1 < end && text[pos + 1] == quote) {
          item += quote;
          ++pos;
        } else {
          ++pos; // past the closing quote
          break;
        }
      }
    } else {
      const size_t start = pos;
      while (pos < end && !IsBlankOrControl(text[pos]) && text[pos] != comma) ++pos;
      // At a comma the item is empty and pos has not moved; the comma step below then advances it,
      // so the loop ends.
      item.assign(text.substr(start, pos - start));
    }
    items.push_back(std::move(item));
    skipBlanks();
    if (pos < end && text[pos] == comma) {
      // The loop stops at the end of the text, so the empty item after a final comma is added
      // here: "a," gives two items.
      if (pos + 1 == end) items.emplace_back();
      ++pos;
      skipBlanks();
    }
  }
  return items;
}

} // namespace

std::string CommaTextJoin(const std::vector<std::string>& items) { return Join(items); }
std::u16string CommaTextJoin(const std::vector<std::u16string>& items) { return Join(items); }
std::vector<std::string> CommaTextSplit(std::string_view text) { return Split(text); }
std::vector<std::u16string> CommaTextSplit(std::u16string_view text) { return Split(text); }

} // namespace platform
