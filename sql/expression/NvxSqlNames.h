#pragma once
// Names in SQL text: how a table, column or alias name is written so that the
// parser reads it back as the same name. A word the scanner reads as an
// identifier and the parser as a column (no keyword, no DATE, TIME or
// TIMESTAMP, no SQL or native function name) is written as it stands; any
// other name goes in double quotes, a quote inside doubled. A text literal
// goes in single quotes.

#include <string>
#include <string_view>

// One name part.
std::u16string NvxSqlNameText(std::u16string_view Name);
// A column name as the parser stores it ("Table.Column" or "Column"): each
// part written by NvxSqlNameText, split at the first ".".
std::u16string NvxSqlColumnNameText(std::u16string_view Name);
// A text as a literal: in single quotes, a quote inside doubled (the scanner
// reads a doubled quote as one).
std::u16string NvxSqlTextLiteral(std::u16string_view Text);
