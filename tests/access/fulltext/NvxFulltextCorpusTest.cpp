// Searches of a table's full-text index over the German fortune texts equal an
// independent oracle (tests/access/fulltext_corpus_oracle.py, run at build
// time): the same records, single words in any case, umlauts and the sharp s,
// and wildcard patterns.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include "foundation/NvxString.h"
#include "tests/access/FulltextTestSupport.h"

#ifndef NVX_FT_CORPUS_ORACLE
#define NVX_FT_CORPUS_ORACLE ""
#endif

namespace {
namespace fulltext_corpus_test {

using namespace tabletest;

struct TExpectedSearch {
  std::string Pattern; // code page 1252
  std::vector<int32_t> Records;
};

struct TCorpusOracle {
  std::vector<std::string> Records;
  std::vector<TExpectedSearch> Searches;
};

// Reads the oracle's file; false when it is missing or says the corpus is absent.
bool ReadOracle(const std::string& Path, TCorpusOracle& Oracle, std::string& Problem) {
  std::ifstream in(Path, std::ios::binary);
  if (!in) {
    Problem = "no oracle file " + Path + " (python3 was missing at build time)";
    return false;
  }
  std::string word;
  size_t count = 0;
  in >> word;
  if (word == "absent") {
    Problem = "the fortunes-de texts are not installed (tools/setup installs them)";
    return false;
  }
  in >> count;
  for (size_t i = 0; i < count && in; ++i) {
    size_t length = 0;
    in >> length;
    in.get(); // the line feed after the length
    std::string record(length, '\0');
    in.read(record.data(), static_cast<std::streamsize>(length));
    Oracle.Records.push_back(std::move(record));
  }
  in >> word >> count;
  in.get();
  for (std::string line; Oracle.Searches.size() < count && std::getline(in, line);) {
    const size_t tab = line.find('\t');
    TExpectedSearch search{line.substr(0, tab), {}};
    std::istringstream numbers(line.substr(tab + 1));
    search.Records.assign(std::istream_iterator<int32_t>(numbers), std::istream_iterator<int32_t>());
    Oracle.Searches.push_back(std::move(search));
  }
  if (!in && !in.eof()) Problem = "the oracle file " + Path + " is cut short";
  return Problem.empty() && Oracle.Searches.size() == count;
}

// The records only one side holds, at most a few of each, for a readable failure.
std::string Difference(const std::vector<int32_t>& Found, const std::vector<int32_t>& Expected) {
  std::vector<int32_t> extra, missing;
  std::set_difference(Found.begin(), Found.end(), Expected.begin(), Expected.end(), std::back_inserter(extra));
  std::set_difference(Expected.begin(), Expected.end(), Found.begin(), Found.end(), std::back_inserter(missing));
  std::ostringstream out;
  const auto list = [&](const char* What, const std::vector<int32_t>& Numbers) {
    out << What << " " << Numbers.size() << ":";
    for (size_t i = 0; i < std::min<size_t>(Numbers.size(), 8); ++i) out << " " << Numbers[i];
    out << "\n";
  };
  list("found but not expected", extra);
  list("expected but not found", missing);
  return out.str();
}

class FulltextCorpus : public TableTest {};

TEST_F(FulltextCorpus, SearchesEqualTheOracle) {
  TCorpusOracle oracle;
  std::string problem;
  if (!ReadOracle(NVX_FT_CORPUS_ORACLE, oracle, problem)) {
    if (!problem.empty()) GTEST_SKIP() << problem;
    FAIL() << "the oracle file is incomplete";
  }
  ASSERT_GT(oracle.Records.size(), 1000u);

  TNvxTable& dictionary = fulltexttest::CreateDictionary(S(), "Woerter.dat");
  TNvxTable& texts = S().CreateTable("Sprueche.dat", 5, {{"Id", ctRecordId, 1}, {"Text", ctMemo}});
  texts.OpenTableHook = [&](std::string_view Name, uint16_t) -> TNvxRltnIdx {
    return NvxCompareShort(Name, "Woerter") == 0 ? static_cast<TNvxRltnIdx>(dictionary.RelationNumber()) : 0;
  };
  // Half the records before the index is built, half through the upkeep of appends.
  const size_t half = oracle.Records.size() / 2;
  const auto append = [&](const std::string& Text) {
    Bytes r = NewRecord(texts);
    ASSERT_EQ(texts.InitNewRecord(r.data()), TNvxResult::Success());
    ASSERT_TRUE(texts.AppendRecord(r.data(), MemoValue(2, Text)).Ok()) << S().Services().GetErrorText();
  };
  for (size_t i = 0; i < half; ++i) ASSERT_NO_FATAL_FAILURE(append(oracle.Records[i]));
  ASSERT_EQ(texts.CreateFulltextIndex("Volltext", "Text", {}, "Woerter"), 0) << S().Services().GetErrorText();
  for (size_t i = half; i < oracle.Records.size(); ++i) ASSERT_NO_FATAL_FAILURE(append(oracle.Records[i]));

  const int32_t count = texts.GetRecordCount();
  ASSERT_EQ(count, static_cast<int32_t>(oracle.Records.size()));
  for (const TExpectedSearch& search : oracle.Searches) {
    const std::u16string text = NvxAnsiToWide(search.Pattern);
    TNvxFulltextResult result("Volltext", count, text);
    ASSERT_EQ(texts.FulltextSearch("Volltext", text, 0, result), TNvxResult::Success()) << search.Pattern;
    std::vector<int32_t> found;
    for (int32_t r = 1; r <= count; ++r)
      if (result.Contains(r)) found.push_back(r);
    EXPECT_TRUE(found == search.Records) << NvxAnsiToUtf8(search.Pattern) << "\n" << Difference(found, search.Records);
  }
}

} // namespace fulltext_corpus_test
} // namespace
