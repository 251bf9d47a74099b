// Fuzz entry for the SQL parser: any input (UTF-8) is read as a script of
// statements of every kind, as one search condition and as one value
// expression. Each must parse or raise the parser's error, never crash or
// hang; and whatever parses prints a text that parses again and prints the
// same (the round trip every statement promises).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "foundation/NvxCodePage.h"
#include "sql/parser/NvxSqlStatementParser.h"

namespace {

std::u16string PrintedScript(const std::u16string& Text) {
  TNvxSqlStatementParser parser;
  parser.Text = Text;
  std::u16string printed;
  for (const auto& statement : parser.ParseScript(nullptr))
    printed += (printed.empty() ? u"" : u"; ") + statement->GetSqlText();
  return printed;
}

void RoundTrip(const std::u16string& Text) {
  std::u16string printed;
  try {
    printed = PrintedScript(Text);
  } catch (const ESqlParser&) {
    return; // not a statement: the parser said so
  }
  // What printed must read back as the same statements.
  if (PrintedScript(printed) != printed) std::abort();
}

template <class TProduction>
void Quietly(TProduction Production) {
  try {
    Production();
  } catch (const ESqlParser&) {
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::u16string text =
      NvxUtf8ToUtf16(std::string_view(reinterpret_cast<const char*>(Data), Size));
  RoundTrip(text);
  Quietly([&] {
    TNvxSqlStatementParser parser;
    parser.Text = text;
    (void)parser.ParseConditionText(nullptr);
  });
  Quietly([&] {
    TNvxSqlStatementParser parser;
    parser.Text = text;
    (void)parser.ParseExpressionText(nullptr);
  });
  return 0;
}
