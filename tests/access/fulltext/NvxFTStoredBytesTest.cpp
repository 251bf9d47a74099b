// The stored bytes of full-text indexes: a fixed workload over a generated
// corpus (flushes part way, words known from earlier flushes, removals and
// changed texts, clamped counts, wide texts, words cut to the keyword column)
// writes the ".ift" file byte for byte, and the dictionary's records, as
// recorded when the workload was written. A change to how the buffer gathers words or how a
// flush writes them must leave these digests alone: stored indexes are read
// by every earlier and later build.

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "foundation/NvxCodePage.h"
#include "tests/access/FulltextTestSupport.h"

namespace {
namespace ft_stored_bytes_test {

using fulltexttest::Texts;
using namespace tabletest;

// FNV-1a over bytes, as 16 hex digits.
class TDigest {
public:
  void Add(const uint8_t* Bytes, size_t Count) {
    for (size_t i = 0; i < Count; ++i) hash_ = (hash_ ^ Bytes[i]) * 1099511628211ull;
  }
  std::string Text() const {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash_));
    return text;
  }

private:
  uint64_t hash_ = 14695981039346656037ull;
};

// A file's bytes; "missing" for no file.
std::string FileDigest(const std::filesystem::path& Path) {
  std::ifstream in(Path, std::ios::binary);
  if (!in) return "missing";
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  TDigest digest;
  digest.Add(bytes.data(), bytes.size());
  return digest.Text();
}

// The dictionary's records in record order (its file's header changes from
// run to run; the keywords and their numbers do not).
std::string RecordsDigest(TNvxTable& Table) {
  TDigest digest;
  Bytes record = NewRecord(Table);
  for (int32_t r = 1; r <= Table.GetRecordCount(); ++r) {
    EXPECT_TRUE(Table.ReadRecord(r, record.data()).Ok()) << r;
    digest.Add(record.data(), record.size());
  }
  return digest.Text();
}

// Texts of code page 1252 drawn from a vocabulary with the cases the buffer
// tells apart or takes for one: case variants, accents the collation takes
// for one letter, the sharp s, a "*" inside a word, digits, and words longer
// than the 40-character keyword column that share their cut form.
class TCorpus {
public:
  explicit TCorpus(uint32_t Seed) : random_(Seed) {
    const char* stems[] = {"haus", "Bär", "bàr", "Maße", "mase", "straße", "STRASSE", "könig", "Kaiser",
                           "über", "uber", "Öl", "ol", "café", "cafe", "haus*", "x1", "42", "_a_", "Ärger"};
    const char* syllables[] = {"ka", "ber", "lin", "mü", "ße", "ton", "Ä", "ri", "gel", "ö", "sch", "à"};
    for (const char* stem : stems) words_.push_back(NvxUtf8ToAnsi(stem));
    for (int i = 0; i < 3000; ++i) {
      std::string word;
      for (uint32_t n = 1 + random_() % 4; n-- > 0;) word += NvxUtf8ToAnsi(syllables[random_() % std::size(syllables)]);
      if (random_() % 3 == 0) word[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(word[0])));
      words_.push_back(word);
    }
    const std::string longStem(38, 'w');
    for (const char* tail : {"alpha", "beta", "gamma"}) words_.push_back(longStem + tail);
  }

  // A text of 1 to 60 words, common words far more often than rare ones.
  std::string Text() {
    std::string text;
    for (uint32_t n = 1 + random_() % 60; n-- > 0;) {
      const uint32_t pick = random_() % 100 < 70 ? random_() % 60 : random_() % words_.size();
      text += words_[pick % words_.size()];
      text += " ,.;-\n"[random_() % 6];
    }
    return text;
  }

private:
  std::mt19937 random_;
  std::vector<std::string> words_;
};

class FulltextStoredBytes : public TableTest {};

// The index file's own path: records in, flushes part way, removals and new
// texts for some records, a clamped count, wide texts.
TEST_F(FulltextStoredBytes, AWorkloadOfChangesWritesTheRecordedFiles) {
  TNvxTable& dictionary = fulltexttest::CreateDictionary(S(), "Woerter.dat");
  auto index = fulltexttest::NewIndexFile(S(), dictionary, "Texte!Volltext.ift", {2});
  TCorpus corpus(20261213);
  std::vector<std::string> texts(1);
  for (int32_t record = 1; record <= 2400; ++record) {
    texts.push_back(corpus.Text());
    index->UpdateRecordWords(Texts(2, texts.back()), record);
    if (record % 700 == 0) index->FlushKeywordBuffer();
    if (record % 9 == 0) {
      TNvxBlobDataList wide(1);
      wide[0].ColumnNo = 2;
      wide[0].WideText = NvxAnsiToWide(corpus.Text()) + u" \u03A9mega \u20ACuro \u4E16\u754C";
      index->UpdateRecordWords(wide, record);
    }
  }
  index->FlushKeywordBuffer();
  // Changed texts: the old words out, new ones in, some kept over two record writes before a flush.
  for (int32_t record = 100; record <= 900; record += 3) {
    index->RemoveRecordWords(Texts(2, texts[static_cast<size_t>(record)]), record);
    if (record % 2 == 0) index->UpdateRecordWords(Texts(2, corpus.Text()), record);
    if (record % 51 == 0) index->FlushKeywordBuffer();
  }
  std::string many;
  for (int i = 0; i < 33000; ++i) many += "viel ";
  index->UpdateRecordWords(Texts(2, many), 2401);
  index->UpdateRecordWords(Texts(2, "viel neu"), 2402);
  index->RemoveRecordWords(Texts(2, "viel"), 2402);
  index->FlushKeywordBuffer();
  EXPECT_EQ(index->KeywordCount(), 0);
  ASSERT_EQ(index->Flush(), 0);
  index->Close();
  EXPECT_EQ(RecordsDigest(dictionary), "60211d841d47cbae");
  EXPECT_EQ(FileDigest(dir.Path() / "Texte!Volltext.ift"), "f9790fa9e4151b65");
}

// The engine table's build over records already there, with texts added and
// changed through the upkeep afterwards.
TEST_F(FulltextStoredBytes, ATableBuildWritesTheRecordedFiles) {
  TNvxTable& dictionary = fulltexttest::CreateDictionary(S(), "Woerter.dat");
  TNvxTable& texts = S().CreateTable("Sprueche.dat", 5, {{"Id", ctRecordId, 1}, {"Text", ctMemo}});
  texts.OpenTableHook = [&](std::string_view Name, uint16_t) -> TNvxRltnIdx {
    return NvxCompareShort(Name, "Woerter") == 0 ? static_cast<TNvxRltnIdx>(dictionary.RelationNumber()) : 0;
  };
  TCorpus corpus(4711);
  const auto append = [&] {
    Bytes r = NewRecord(texts);
    ASSERT_EQ(texts.InitNewRecord(r.data()), TNvxResult::Success());
    ASSERT_TRUE(texts.AppendRecord(r.data(), MemoValue(2, corpus.Text())).Ok()) << S().Services().GetErrorText();
  };
  for (int i = 0; i < 1500; ++i) ASSERT_NO_FATAL_FAILURE(append());
  ASSERT_EQ(texts.CreateFulltextIndex("Volltext", "Text", {}, "Woerter"), 0) << S().Services().GetErrorText();
  for (int i = 0; i < 200; ++i) ASSERT_NO_FATAL_FAILURE(append());
  ASSERT_TRUE(texts.Close().Ok());
  EXPECT_EQ(RecordsDigest(dictionary), "22003a0e98aa72fe");
  EXPECT_EQ(FileDigest(dir.Path() / "Sprueche!Volltext.ift"), "7c82c67176b8d177");
}

} // namespace ft_stored_bytes_test
} // namespace
