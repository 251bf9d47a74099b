// The statement corpus (statement_corpus.txt): every text parses, prints as
// its expected text after Normalize, and that text parses back to the same
// statements (printing it again gives it unchanged); every text marked
// invalid fails with its stated code at its stated row and column.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "foundation/NvxCodePage.h"
#include "sql/parser/NvxSqlStatementParser.h"

namespace {

struct TCorpusCase {
  int32_t Line = 0;
  std::string Input;
  std::string Expected; // valid cases: the printed statements joined by "; "
  bool Invalid = false;
  int32_t Code = 0, Row = 0, Column = 0;
};

// "\n", "\r", "\t" and "\\" stand for themselves in the corpus.
std::string Unescape(const std::string& Text) {
  std::string out;
  for (size_t i = 0; i < Text.size(); ++i) {
    if (Text[i] != '\\' || i + 1 == Text.size()) {
      out.push_back(Text[i]);
      continue;
    }
    const char next = Text[++i];
    out.push_back(next == 'n' ? '\n' : next == 'r' ? '\r' : next == 't' ? '\t' : next);
  }
  return out;
}

// Lines: "<input> => <expected>", or "!<code>@<row>:<col> <input>"; "#" comments.
std::vector<TCorpusCase> ReadCorpus() {
  std::ifstream file(NVX_SQL_STATEMENT_CORPUS);
  std::vector<TCorpusCase> cases;
  std::string line;
  for (int32_t number = 1; std::getline(file, line); ++number) {
    if (line.empty() || line[0] == '#') continue;
    TCorpusCase entry;
    entry.Line = number;
    if (line[0] == '!') {
      entry.Invalid = true;
      const size_t blank = line.find(' ');
      if (std::sscanf(line.c_str(), "!%d@%d:%d", &entry.Code, &entry.Row, &entry.Column) != 3 ||
          blank == std::string::npos)
        ADD_FAILURE() << "corpus line " << number << " is malformed";
      entry.Input = Unescape(line.substr(blank + 1));
    } else {
      const size_t arrow = line.find(" => ");
      if (arrow == std::string::npos) ADD_FAILURE() << "corpus line " << number << " has no \" => \"";
      entry.Input = Unescape(line.substr(0, arrow));
      entry.Expected = arrow == std::string::npos ? std::string() : Unescape(line.substr(arrow + 4));
    }
    cases.push_back(std::move(entry));
  }
  return cases;
}

// The statements of Text, each printed, joined by "; ".
std::string Printed(const std::string& Text) {
  TNvxSqlStatementParser parser;
  parser.Text = NvxUtf8ToUtf16(Text);
  std::string printed;
  for (const auto& statement : parser.ParseScript(nullptr))
    printed += (printed.empty() ? "" : "; ") + NvxUtf16ToUtf8(statement->GetSqlText());
  return printed;
}

std::string Described(const ESqlParser& e) {
  return std::to_string(e.Code()) + "@" + std::to_string(e.Row()) + ":" + std::to_string(e.Column()) + " " + e.what();
}

TEST(SqlCorpusTest, EveryTextPrintsAsExpectedAndReadsBackToTheSameStatements) {
  const std::vector<TCorpusCase> cases = ReadCorpus();
  ASSERT_GT(cases.size(), 100u);
  for (const TCorpusCase& entry : cases) {
    if (entry.Invalid) continue;
    SCOPED_TRACE("corpus line " + std::to_string(entry.Line) + ": " + entry.Input);
    try {
      const std::string printed = Printed(entry.Input);
      EXPECT_EQ(printed, entry.Expected);
      EXPECT_EQ(Printed(printed), printed) << "the printed text reads back as another statement";
    } catch (const ESqlParser& e) {
      ADD_FAILURE() << Described(e);
    }
  }
}

TEST(SqlCorpusTest, InvalidTextsFailWithTheirCodeAtTheirPosition) {
  for (const TCorpusCase& entry : ReadCorpus()) {
    if (!entry.Invalid) continue;
    SCOPED_TRACE("corpus line " + std::to_string(entry.Line) + ": " + entry.Input);
    try {
      const std::string printed = Printed(entry.Input);
      ADD_FAILURE() << "parsed as " << printed;
    } catch (const ESqlParser& e) {
      EXPECT_EQ(std::to_string(e.Code()) + "@" + std::to_string(e.Row()) + ":" + std::to_string(e.Column()),
                std::to_string(entry.Code) + "@" + std::to_string(entry.Row) + ":" + std::to_string(entry.Column))
          << e.what();
    }
  }
}

} // namespace
