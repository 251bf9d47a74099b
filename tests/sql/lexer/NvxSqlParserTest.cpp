// The SQL scanner: token streams of the dialect's edge cases, the errors with
// their row, column and line text, and the vocabulary tables against the
// vocabulary as documented.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/NvxCodePage.h"
#include "foundation/NvxCrypt.h"
#include "foundation/NvxMessages.h"
#include "sql/lexer/NvxSqlParser.h"

namespace {

using T = TNvxSqlToken;

// The defaulted comparison lets EXPECT_EQ compare whole vectors of tokens. The text is an owned
// copy, so it outlives the parser.
struct TScanned {
  T Token;
  std::u16string Text;
  friend bool operator==(const TScanned&, const TScanned&) = default;
};

// Googletest finds this function by argument-dependent lookup and uses it to print a mismatch as
// the token id and its text, for example 5:'abc', instead of raw bytes.
void PrintTo(const TScanned& Scanned, std::ostream* Out) {
  *Out << static_cast<int>(Scanned.Token) << ":'" << NvxUtf16ToUtf8(Scanned.Text) << "'";
}

// These mirror the two switches of the parser. Both are off by default, so a case names just the
// one it turns on.
struct TOptions {
  bool Positional = false;
  bool LocaleDecimals = false;
};

// Start already makes the first token current, so the loop stores before it advances. The end
// marker is not part of the result, and an empty or blank text gives an empty vector. A scan error
// passes through to the caller, which ExpectErrors relies on.
std::vector<TScanned> Scan(std::u16string_view Text, TOptions Options = {}) {
  TSqlParser parser;
  parser.Text = Text;
  parser.PositionalParams = Options.Positional;
  parser.LocaleDecimals = Options.LocaleDecimals;
  parser.Start();
  std::vector<TScanned> tokens;
  while (parser.Token != T::EndOfStatement) {
    // The token and its text must be stored before NextToken replaces them.
    tokens.push_back({parser.Token, parser.TokenText});
    parser.NextToken();
  }
  return tokens;
}

// The options stand last so that most rows of the table can leave them out.
struct TStreamCase {
  std::u16string Text;
  std::vector<TScanned> Tokens;
  TOptions Options = {};
};

TEST(SqlScannerTest, TextsGiveTheirTokenStreams) {
  // A hyphen inside a word belongs to the name, so "a-b" is one identifier, while blanks around it
  // make a minus. "3,5" is three tokens unless LocaleDecimals is on; then even "(1,2)" holds a
  // single number. A blank splits an operator: "<= >" is two tokens. Doubling a closing quote puts
  // one quote into the text, and within brackets "[[" stands for "[".
  const TStreamCase cases[] = {
      {u"select SELECT SeLeCt", {{T::Select, u"select"}, {T::Select, u"SELECT"}, {T::Select, u"SeLeCt"}}},
      {u"Ärger Größe", {{T::Identifier, u"Ärger"}, {T::Identifier, u"Größe"}}},
      {u"a-b x-1 my-table", {{T::Identifier, u"a-b"}, {T::Identifier, u"x-1"}, {T::Identifier, u"my-table"}}},
      {u"a - b", {{T::Identifier, u"a"}, {T::Minus, u"-"}, {T::Identifier, u"b"}}},
      {u"31.12.2007 12:30 1_000 1.5E-3 2e8",
       {{T::Number, u"31.12.2007"}, {T::Number, u"12:30"}, {T::Number, u"1_000"}, {T::Number, u"1.5E-3"},
        {T::Number, u"2e8"}}},
      {u"3,5", {{T::Number, u"3"}, {T::Comma, u","}, {T::Number, u"5"}}},
      {u"3,5 (1,2)", {{T::Number, u"3,5"}, {T::LeftBracket, u"("}, {T::Number, u"1,2"}, {T::RightBracket, u")"}},
       {.LocaleDecimals = true}},
      {u"a<>b a!=b a<= >b", {{T::Identifier, u"a"}, {T::NotEqual, u"<>"}, {T::Identifier, u"b"},
                             {T::Identifier, u"a"}, {T::NotEqual, u"!="}, {T::Identifier, u"b"},
                             {T::Identifier, u"a"}, {T::LessEqual, u"<="}, {T::Greater, u">"}, {T::Identifier, u"b"}}},
      {u"< <= > >= ! =", {{T::Less, u"<"}, {T::LessEqual, u"<="}, {T::Greater, u">"}, {T::GreaterEqual, u">="},
                          {T::Exclamation, u"!"}, {T::Equal, u"="}}},
      {u"'a'||'b'", {{T::String, u"a"}, {T::Plus, u"||"}, {T::String, u"b"}}},
      {u"'it''s' ''", {{T::String, u"it's"}, {T::String, u""}}},
      {u"\"my \"\"name\"\"\" [a [[b] $x-1 $", {{T::Name, u"my \"name\""}, {T::Name, u"a [b"},
                                               {T::Name, u"x-1"}, {T::Name, u""}}},
      {u"a -- rest\nb // rest\r\nc", {{T::Identifier, u"a"}, {T::Identifier, u"b"}, {T::Identifier, u"c"}}},
      {u"a /* one\n two **/ b", {{T::Identifier, u"a"}, {T::Identifier, u"b"}}},
      {u":Name1 = :x", {{T::Parameter, u"Name1"}, {T::Equal, u"="}, {T::Parameter, u"x"}}},
      {u"? = ?", {{T::Parameter, u"Param1"}, {T::Equal, u"="}, {T::Parameter, u"Param2"}}, {.Positional = true}},
      {u"x IS NUMERIC", {{T::Identifier, u"x"}, {T::Is, u"IS"}, {T::Null, u"NUMERIC"}}},
      {u"(a.b*c/d;e)", {{T::LeftBracket, u"("}, {T::Identifier, u"a"}, {T::Dot, u"."}, {T::Identifier, u"b"},
                        {T::Asterisk, u"*"}, {T::Identifier, u"c"}, {T::Divide, u"/"}, {T::Identifier, u"d"},
                        {T::Semicolon, u";"}, {T::Identifier, u"e"}, {T::RightBracket, u")"}}},
      {u" \t\r\n ", {}},
  };
  for (const TStreamCase& c : cases) EXPECT_EQ(Scan(c.Text, c.Options), c.Tokens) << NvxUtf16ToUtf8(c.Text);
}

// Row and column count from 1. LineText is the row that holds the error, without its line break.
struct TScanErrorCase {
  std::u16string Text;
  int16_t Code;
  std::string Argument;
  int32_t Row;
  int32_t Column;
  std::string LineText;
  TOptions Options = {};
};

// Each text raises its error with code, argument and place.
void ExpectErrors(std::span<const TScanErrorCase> Cases) {
  for (const TScanErrorCase& c : Cases) {
    SCOPED_TRACE(NvxUtf16ToUtf8(c.Text));
    // Only ESqlParser is caught, so an exception of another type fails the whole test instead of
    // being taken for the expected error.
    try {
      Scan(c.Text, c.Options);
      // Reached only when the scan ends without an error. ADD_FAILURE does not leave the function,
      // so the cases after this one are still checked.
      ADD_FAILURE() << "no error";
    } catch (const ESqlParser& e) {
      EXPECT_EQ(e.Code(), c.Code);
      EXPECT_EQ(e.Text(), c.Argument);
      EXPECT_EQ(e.Row(), c.Row);
      EXPECT_EQ(e.Column(), c.Column);
      // Position repeats the column within the row; it is not an offset into the whole text.
      EXPECT_EQ(e.Position(), c.Column);
      EXPECT_EQ(e.LineText(), c.LineText);
      // The message is rebuilt from the engine's message table, whose text is ANSI and has to
      // become UTF-8 before the comparison.
      EXPECT_EQ(std::string(e.what()), "SQL syntax error at row " + std::to_string(c.Row) + ", column " +
                                           std::to_string(c.Column) + ": " +
                                           NvxAnsiToUtf8(NvxFormatEngineMessage(c.Code, c.Argument)));
    }
  }
}

TEST(SqlScannerTest, ACharacterThatBeginsNoTokenIsErrorFortyFiveAtItsPlace) {
  // In the first case "#" is the fifth character of the third row. For ":1" the argument is the
  // "1", but the place is that of the colon, column 5. The two parameter styles exclude each
  // other: ":a" is refused with Positional on, "?" with it off. In "a\rb\r\n\rxy#" the rows are
  // "a", "b", an empty one and "xy#", hence row 4, column 3.
  const TScanErrorCase cases[] = {
      {u"a\nb\nabcd#x", NvxErr::TextNotAllowedHere, "#", 3, 5, "abcd#x"},
      {u"a ] b", NvxErr::TextNotAllowedHere, "]", 1, 3, "a ] b"},
      {u"x = :1", NvxErr::TextNotAllowedHere, "1", 1, 5, "x = :1"},
      {u"x = :", NvxErr::TextNotAllowedHere, ":", 1, 5, "x = :"},
      {u"x = :a", NvxErr::TextNotAllowedHere, ":", 1, 5, "x = :a", {.Positional = true}},
      {u"x = ?", NvxErr::TextNotAllowedHere, "?", 1, 5, "x = ?"},
      // A lone "|" is no concatenation.
      {u"a|b", NvxErr::TextNotAllowedHere, "|", 1, 2, "a|b"},
      {u"a |", NvxErr::TextNotAllowedHere, "|", 1, 3, "a |"},
      // What is opened and never closed is refused where it opens.
      {u"x = 'abc", NvxErr::TextNotAllowedHere, "'", 1, 5, "x = 'abc"},
      {u"x = \"abc\n", NvxErr::TextNotAllowedHere, "\"", 1, 5, "x = \"abc"},
      {u"\r\nx = [abc", NvxErr::TextNotAllowedHere, "[", 2, 5, "x = [abc"},
      {u"x /* abc *", NvxErr::TextNotAllowedHere, "/*", 1, 3, "x /* abc *"},
      // Rows count CR, LF and CR LF alike.
      {u"a\rb\r\n\rxy#", NvxErr::TextNotAllowedHere, "#", 4, 3, "xy#"},
  };
  ExpectErrors(cases);
}

// "<=>" is no operator here: reading it as "<>" would turn a null-safe
// equality into its opposite, so it is a syntax error at its "<".
TEST(SqlScannerTest, ANullSafeEqualityOperatorIsASyntaxError) {
  // The code differs from that of a stray character, and the argument is the whole operator. In
  // the second text two blanks, "y" and another blank come before "<", so it stands in column 5 of
  // row 2; LineText keeps the leading blanks.
  const TScanErrorCase cases[] = {
      {u"a<=>b", NvxErr::SyntaxError, "<=>", 1, 2, "a<=>b"},
      {u"x = 1 AND\n  y <=> NULL", NvxErr::SyntaxError, "<=>", 2, 5, "  y <=> NULL"},
  };
  ExpectErrors(cases);
}

TEST(SqlScannerTest, AnExpectedErrorNamesWhatWasExpectedAndWhatWasFound) {
  TSqlParser parser;
  parser.Text = u"SELECT a\n  FROM b WHERE";
  parser.Start();
  // Expect checks the current token and steps past it when it matches, so after these two calls
  // FROM is current.
  parser.Expect(T::Select);
  parser.Expect(T::Identifier);
  try {
    parser.Expect(T::Comma);
    FAIL() << "no error";
  } catch (const ENvxSqlUnexpectedToken& e) {
    EXPECT_EQ(e.Code(), NvxErr::Expected);
    EXPECT_EQ(e.Text(), ",");
    EXPECT_EQ(e.Found(), "FROM");
    // The place is that of the token found, not the end of the one before it: FROM follows two
    // blanks in the second row.
    EXPECT_EQ(e.Row(), 2);
    EXPECT_EQ(e.Column(), 3);
    EXPECT_EQ(e.LineText(), "  FROM b WHERE");
    EXPECT_EQ(std::string(e.what()), "\",\" expected at row 2, column 3.\r\n\"FROM\" found");
  }
  // At the end of the text the "found" part repeats the last token read.
  parser.NextToken();
  parser.NextToken();
  parser.NextToken();
  // The failed Expect left FROM current, so the three steps went to "b", to WHERE and to the end.
  // The check below only makes sense there, hence ASSERT.
  ASSERT_EQ(parser.Token, T::EndOfStatement);
  try {
    parser.CheckName();
    FAIL() << "no error";
  } catch (const ENvxSqlUnexpectedToken& e) {
    // CheckName accepts more than one fixed token, so the expected part is a description instead
    // of a token's text.
    EXPECT_EQ(e.Text(), "<name of table, index, column etc.>");
    EXPECT_EQ(e.Found(), "WHERE");
  }
}

TEST(SqlScannerTest, SavedStateGivesOneStepOfLookAhead) {
  TSqlParser parser;
  parser.Text = u"a, b";
  parser.Start();
  // The state is saved while "a" is current; two steps then pass the comma and reach "b".
  parser.SaveState();
  parser.NextToken();
  parser.NextToken();
  EXPECT_EQ(parser.TokenText, u"b");
  parser.RestoreState();
  EXPECT_EQ(parser.Token, T::Identifier);
  EXPECT_EQ(parser.TokenText, u"a");
  // Reading the comma again shows that the reading position was restored too, not just the token
  // and its text.
  parser.NextToken();
  EXPECT_EQ(parser.Token, T::Comma);
}

// ---------------------------------------------------------------------------
// The vocabulary against the documented one

struct TReference {
  // A multimap, because one token id may have several spellings. Entries with equal ids keep their
  // order in the file, and the first one is the text SqlTokenText must return.
  std::multimap<int, std::string> Tokens;
  // Each inner vector holds the cells of one line without the leading kind.
  std::vector<std::vector<std::string>> Types, Functions, Extract, Encryption;
  std::vector<std::string> TypeOrder;
};

// Each line is a kind followed by its cells, separated by tabs; empty lines, "#" lines and unknown
// kinds are passed over.
TReference ReadReference() {
  TReference reference;
  std::ifstream in(NVX_SQL_VOCABULARY);
  // A file that cannot be opened is reported here, but reading goes on and returns an empty
  // reference. The size checks at the start of the tests then stop them.
  EXPECT_TRUE(in.good()) << NVX_SQL_VOCABULARY;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> cells;
    std::stringstream fields(line);
    for (std::string cell; std::getline(fields, cell, '\t');) cells.push_back(cell);
    // The kind has to be a copy: erasing the first cell shifts the others, and a reference would
    // then show the next cell.
    const std::string kind = cells.front();
    cells.erase(cells.begin());
    if (kind == "token") reference.Tokens.emplace(std::stoi(cells[0]), cells[1]);
    if (kind == "type") reference.Types.push_back(cells);
    if (kind == "typeorder") reference.TypeOrder = cells;
    if (kind == "function") reference.Functions.push_back(cells);
    if (kind == "extract") reference.Extract.push_back(cells);
    if (kind == "encryption") reference.Encryption.push_back(cells);
  }
  return reference;
}

// Tells keywords from operators and signs by a first letter from A to Z; lower case does not
// count.
bool IsKeywordText(const std::string& Text) { return !Text.empty() && Text[0] >= 'A' && Text[0] <= 'Z'; }

TEST(SqlVocabularyTest, TokensAndKeywordsAreThoseDocumented) {
  const TReference reference = ReadReference();
  // Fixing the number guards against a shortened file, which could otherwise agree with too little
  // checked.
  ASSERT_EQ(reference.Tokens.size(), 117u);
  std::multimap<int, std::string> keywords;
  for (const TNvxSqlKeyword& keyword : NvxSqlKeywords())
    keywords.emplace(static_cast<int>(keyword.Token), std::string(keyword.Name));
  std::multimap<int, std::string> documented;
  for (const auto& [id, text] : reference.Tokens)
    if (IsKeywordText(text)) documented.emplace(id, text);
  // Multimaps compare element by element, so spellings that share an id must also come in the same
  // order in both tables.
  EXPECT_EQ(keywords, documented);
  for (int id = 0; id < kNvxSqlTokenCount; ++id) {
    const auto [first, last] = reference.Tokens.equal_range(id);
    // Each id below the token count needs at least one documented text. The test stops here
    // otherwise, because first is dereferenced in the next step.
    ASSERT_NE(first, last) << id;
    EXPECT_EQ(SqlTokenText(static_cast<T>(id)), first->second) << id;
  }
  // The scanner reads every keyword, in any case, as its id.
  for (const auto& [id, text] : documented) {
    // A new parser for each keyword; after Start its first token is already current.
    TSqlParser parser;
    parser.Text = NvxAnsiToWide(text);
    parser.Start();
    EXPECT_EQ(static_cast<int>(parser.Token), id) << text;
  }
}

TEST(SqlVocabularyTest, TypesFunctionsPartsAndCiphersAreThoseDocumented) {
  const TReference reference = ReadReference();
  ASSERT_EQ(reference.Types.size(), 24u);
  // The cells are the type name, its SQL type code and the column type that code maps to.
  for (const std::vector<std::string>& type : reference.Types) {
    const uint8_t code = static_cast<uint8_t>(std::stoi(type[1]));
    EXPECT_EQ(SqlTypeOfName(type[0]), code) << type[0];
    EXPECT_EQ(SqlTypeToColumnType(code), std::stoi(type[2])) << type[0];
  }
  std::vector<std::string> order;
  for (const TNvxSqlTypeName& type : NvxSqlTypeNames()) order.emplace_back(type.Name);
  EXPECT_EQ(order, reference.TypeOrder);
  // The name is an output argument: a known code overwrites it, while the unknown code 22 returns
  // false and leaves "DECIMAL" from the call before.
  std::string name = "unchanged";
  EXPECT_TRUE(SqlTypeName(4, name));
  EXPECT_EQ(name, "DECIMAL");
  EXPECT_FALSE(SqlTypeName(22, name));
  EXPECT_EQ(name, "DECIMAL");
  // Names are found regardless of case. An unknown name gives 0, and that 0 maps to the column
  // type 255.
  EXPECT_EQ(SqlTypeOfName("varchar"), NvxSqlType::VarChar);
  EXPECT_EQ(SqlTypeOfName("TEXT"), 0);
  EXPECT_EQ(SqlTypeToColumnType(0), 255);

  // Equal sizes are required first, since the loop uses one index for both tables. It therefore
  // also checks that they list the functions in the same order.
  ASSERT_EQ(reference.Functions.size(), NvxSqlFunctions().size());
  for (size_t i = 0; i < reference.Functions.size(); ++i) {
    const std::vector<std::string>& documented = reference.Functions[i];
    const TNvxSqlFunctionEntry& entry = NvxSqlFunctions()[i];
    EXPECT_EQ(entry.Name, documented[0]);
    EXPECT_EQ(entry.ArgumentCount(), std::stoi(documented[1])) << documented[0];
    EXPECT_EQ(entry.Code(), std::stoi(documented[2])) << documented[0];
    EXPECT_EQ(SqlFunctionOfName(documented[0]), entry.Code());
    // The index lookup is the reverse of the table: the code of entry i must lead back to i.
    EXPECT_EQ(SqlFunctionIndex(entry.Code()), static_cast<int32_t>(i));
  }
  EXPECT_EQ(SqlFunctionOfName("substring"), NvxSqlFn::Substring);
  EXPECT_EQ(SqlFunctionOfName("NOSUCH"), 0);
  // The code for an extracted year has no entry of its own in the function table, so the lookup
  // gives -1.
  EXPECT_EQ(SqlFunctionIndex(NvxSqlFn::ExtractYear), -1);

  ASSERT_EQ(reference.Extract.size(), NvxSqlExtractParts().size());
  for (const std::vector<std::string>& part : reference.Extract) {
    EXPECT_EQ(SqlExtractPartOfName(part[0]), std::stoi(part[1])) << part[0];
    std::string upper = part[0];
    // Subtracting 32 turns a lower-case ASCII letter into its capital, "y" (121) into "Y" (89).
    // This holds only while the documented part names consist of the letters a to z.
    for (char& ch : upper) ch = static_cast<char>(ch - 32);
    EXPECT_EQ(SqlExtractPartOfName(upper), std::stoi(part[1])) << upper;
  }
  EXPECT_EQ(SqlExtractPartOfName("fortnight"), 0);

  ASSERT_EQ(reference.Encryption.size(), 8u);
  for (const std::vector<std::string>& cipher : reference.Encryption) {
    const std::optional<TNvxEncryptionMethod> method = NvxEncryptionMethodByName(cipher[0]);
    // The optional must hold a method before it is dereferenced below, so an unknown cipher name
    // ends the test.
    ASSERT_TRUE(method.has_value()) << cipher[0];
    EXPECT_EQ(static_cast<int>(*method), std::stoi(cipher[1])) << cipher[0];
  }
}

} // namespace
