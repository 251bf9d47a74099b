#pragma once
// The comma-text form of a list of strings: the one text form in which string
// lists are stored and exchanged (key definitions in table headers, name lists
// of queries, choice lists of form elements). Its rules are fixed here alone.
//
// Writing: the items are joined with ","; an item that holds a comma, a double
// quote, a blank or any other byte up to 0x20 is enclosed in double quotes,
// with each double quote inside doubled. Empty items are written as nothing,
// except that a list of one empty item is written as "" (so that it differs
// from the empty list, which is the empty text).
//
// Reading: blanks and control characters between items are skipped. An item
// that starts with a double quote runs to the closing double quote (a doubled
// one stands for one quote; a missing closing quote takes the rest of the
// text); any other item runs up to the next comma, blank or control character,
// so an unquoted blank separates items as a comma does. Nothing between two
// commas is an empty item, and so is nothing after a comma that is the text's
// last character (a comma followed only by blanks adds no item).
//
// Every list comes back unchanged from reading what writing gave. Both forms
// work on bytes (code page 1252) and on UTF-16 units alike.

#include <string>
#include <string_view>
#include <vector>

namespace platform {

std::string CommaTextJoin(const std::vector<std::string>& items);
std::u16string CommaTextJoin(const std::vector<std::u16string>& items);

std::vector<std::string> CommaTextSplit(std::string_view text);
std::vector<std::u16string> CommaTextSplit(std::u16string_view text);

} // namespace platform
