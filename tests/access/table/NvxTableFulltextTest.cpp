// The engine table's full-text indexes: creation, upkeep on every record
// change (the last record moving into a deleted one's place included) equal
// to a rebuild, reopening, dropping and searching.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include "foundation/NvxCodePage.h"
#include "foundation/NvxString.h"
#include "tests/access/FulltextTestSupport.h"
#include "tests/support/FileContent.h"

namespace {
namespace table_fulltext_test {

using namespace tabletest;
using nvx::engine::TNvxFTIndexFile;

// The fixture keeps two tables, the dictionary of words and the texts that refer to it. The tests
// reach the index either by name through Search or as the first in the list through Index.
class TableFulltext : public TableTest {
protected:
  TableFulltext() {
    dictionary = &fulltexttest::CreateDictionary(S(), "Woerter.dat");
    texts = &NewTexts();
  }
  TNvxTable& NewTexts() {
    // The field order matters: the helpers below address Titel as field 2 and Notiz as field 3 by
    // number.
    TNvxTable& t =
        S().CreateTable("Texte.dat", 5, {{"Id", ctRecordId, 1}, {"Titel", ctString, 60}, {"Notiz", ctMemo}});
    FindDictionary(t);
    return t;
  }
  // The dictionary is found through the open-table hook, as the session does.
  void FindDictionary(TNvxTable& Table) {
    // The lambda reads the dictionary member when it is called, not when it is set. For a name
    // other than Woerter it answers 0, which is how an index over a dictionary named "Fehlt" comes
    // to fail.
    Table.OpenTableHook = [this](std::string_view Name, uint16_t) -> TNvxRltnIdx {
      return NvxCompareShort(Name, "Woerter") == 0 ? static_cast<TNvxRltnIdx>(dictionary->RelationNumber()) : 0;
    };
  }

  // Returns the new record's number, or 0 after a recorded failure. The checks are EXPECT because
  // gtest's ASSERT macros return without a value and so cannot stand in a function that returns
  // one. The literals are UTF-8 and are converted to ANSI for the table.
  int32_t Append(const std::string& Title, const std::string& Note) {
    Bytes r = NewRecord(*texts);
    EXPECT_EQ(texts->InitNewRecord(r.data()), TNvxResult::Success());
    texts->SetStringField(r.data(), 2, false, NvxUtf8ToAnsi(Title));
    const TNvxNumberResult appended = texts->AppendRecord(r.data(), MemoValue(3, NvxUtf8ToAnsi(Note)));
    EXPECT_TRUE(appended.Ok()) << S().Services().GetErrorText();
    return appended.Ok() ? appended.Value() : 0;
  }
  void Modify(int32_t RecordNo, const std::string& Title, const std::string& Note) {
    // ModifyRecord takes the new and the old image. The new one starts as a copy of the old, so
    // the Id stays and Titel alone changes in the record buffer; the memo travels separately. A
    // failing ASSERT here leaves this helper, not the test that called it.
    Bytes old = NewRecord(*texts), r = NewRecord(*texts);
    ASSERT_EQ(texts->ReadRecord(RecordNo, old.data()), TNvxResult::Success());
    r = old;
    texts->SetStringField(r.data(), 2, false, NvxUtf8ToAnsi(Title));
    ASSERT_EQ(texts->ModifyRecord(r.data(), old.data(), RecordNo, MemoValue(3, NvxUtf8ToAnsi(Note))),
              TNvxResult::Success())
        << S().Services().GetErrorText();
  }
  void Delete(int32_t RecordNo) {
    Bytes r = NewRecord(*texts);
    ASSERT_EQ(texts->ReadRecord(RecordNo, r.data()), TNvxResult::Success());
    ASSERT_EQ(texts->DeleteRecord(r.data(), RecordNo), TNvxResult::Success()) << S().Services().GetErrorText();
  }
  // Collects the hits into a set by asking the result about record numbers 1 to the current count,
  // so tests compare plain sets whatever the order of the hits.
  std::set<int32_t> Search(const std::string& Utf8) {
    TNvxFulltextResult result("Volltext", texts->GetRecordCount(), NvxUtf8ToUtf16(Utf8));
    EXPECT_EQ(texts->FulltextSearch("Volltext", NvxUtf8ToUtf16(Utf8), 0, result), TNvxResult::Success());
    std::set<int32_t> found;
    for (int32_t r = 1; r <= texts->GetRecordCount(); ++r)
      if (result.Contains(r)) found.insert(r);
    return found;
  }
  // Full-text indexes count from 1. The cast to a reference throws std::bad_cast should the index
  // be of another type, so a test must have created one first.
  TNvxFTIndexFile& Index() { return dynamic_cast<TNvxFTIndexFile&>(*texts->FulltextIndex(1)); }

  TNvxTable* dictionary = nullptr;
  TNvxTable* texts = nullptr;
};

TEST_F(TableFulltext, IndexesRecordsAlreadyThereAndFollowsEveryChange) {
  Append("Haus haus", "HAUS");
  Append("rot grün", "");
  // The index is created after two appends, so creation itself has to take in the existing
  // records. The blank after the comma in the column list is accepted.
  ASSERT_EQ(texts->CreateFulltextIndex("Volltext", "Titel, Notiz", {}, "Woerter"), 0)
      << S().Services().GetErrorText();
  EXPECT_TRUE(S().Files().FileExists("Texte!Volltext.ift"));
  EXPECT_EQ(Search("haus"), (std::set<int32_t>{1}));
  const int32_t haus = TNvxFTDictionary(*dictionary).Find(u"Haus");
  // Case is ignored and both columns count together: "Haus haus" gives two occurrences and "HAUS"
  // in the memo a third.
  EXPECT_EQ(Index().EntryCount(haus, 1), 3);

  // One change covers three cases: "rot" stays, "grün" has to leave the index and "blau" has to
  // enter it.
  Modify(2, "rot blau", "");
  EXPECT_EQ(Search("rot"), (std::set<int32_t>{2}));
  EXPECT_EQ(Search("grün"), (std::set<int32_t>{}));
  EXPECT_EQ(Search("blau"), (std::set<int32_t>{2}));

  Append("Rathaus", "am Markt");
  Delete(1); // record 3 moves into place 1
  EXPECT_EQ(Search("*haus"), (std::set<int32_t>{1}));
  // The deleted record 1 would have matched "*haus" as well; "markt" occurs in the moved record
  // alone and so proves that its keywords now carry number 1.
  EXPECT_EQ(Search("markt"), (std::set<int32_t>{1}));
  EXPECT_EQ(Search("rot,-markt"), (std::set<int32_t>{2}));
}

TEST_F(TableFulltext, UpkeepThroughAppendModifyAndDeleteEqualsARebuild) {
  ASSERT_EQ(texts->CreateFulltextIndex("Volltext", "Titel,Notiz", {}, "Woerter"), 0)
      << S().Services().GetErrorText();
  const char* vocabulary[] = {"Kaiser", "König", "Haus", "Boot", "rot", "grün", "blau", "Straße", "Müller", "x"};
  uint32_t seed = 12345;
  // A linear congruential generator with a fixed seed, so a failure can be repeated. Unsigned
  // overflow wraps by definition, and the shift drops the low bits, whose periods are short.
  const auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 16; };
  const auto text = [&](int words) {
    std::string t;
    for (int i = 0; i < words; ++i) t += std::string(vocabulary[next() % 10]) + (next() % 3 == 0 ? ", " : " ");
    return t;
  };
  // Titles get 0 to 5 words and notes 0 to 7, so empty fields and words repeated within a record
  // occur too.
  for (int i = 0; i < 120; ++i) Append(text(static_cast<int>(next() % 6)), text(static_cast<int>(next() % 8)));
  for (int i = 0; i < 60; ++i) {
    const int32_t count = texts->GetRecordCount();
    // Record numbers start at 1, hence the added one. The count cannot become 0 here: 120 records
    // less at most 60 deletions leave 60.
    const auto recordNo = static_cast<int32_t>(next() % static_cast<uint32_t>(count)) + 1;
    switch (next() % 3) {
    case 0: Modify(recordNo, text(3), text(5)); break;
    case 1: Delete(recordNo); break;
    default: Append(text(2), text(4)); break;
    }
  }
  const std::vector<TNvxFTIndexFile::TEntry> kept = Index().AllEntries();
  // Two empty lists would compare equal and prove nothing.
  ASSERT_FALSE(kept.empty());
  ASSERT_EQ(texts->RebuildFulltextIndex(1, {}), 0) << S().Services().GetErrorText();
  EXPECT_EQ(Index().AllEntries(), kept);
}

// A build whose keyword buffer outgrows its bound (half the page cache's
// budget, at least 1 MB) writes it part way: the buffer never holds much more
// than the bound, and the index equals the one the upkeep kept.
TEST_F(TableFulltext, ABuildBeyondItsMemoryBoundWritesPartWayAndEqualsTheUpkeep) {
  ASSERT_EQ(texts->CreateFulltextIndex("Volltext", "Notiz", {}, "Woerter"), 0) << S().Services().GetErrorText();
  uint32_t seed = 99;
  // The shift leaves 24 bits, far more than the 40000 different words need, so the remainders
  // spread almost evenly.
  const auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 8; };
  for (int i = 0; i < 4000; ++i) {
    std::string note;
    for (int w = 0; w < 25; ++w) note += "w" + std::to_string(next() % 40000) + " der die das ";
    Append("", note);
  }
  // The entries are copied before the rebuild replaces them; they come from the upkeep alone, as
  // the index was created on an empty table.
  const std::vector<TNvxFTIndexFile::TEntry> kept = Index().AllEntries();
  // The cache limit is lowered by 7168 KB so that the small bound applies to the rebuild, and
  // raised by the same amount afterwards.
  GetPageManager()->DecCacheLimit(8192 - 1024);
  constexpr size_t kBound = size_t{1} << 20;
  std::vector<size_t> held;
  // The progress callback serves as a probe: it samples the buffer's size while the build is
  // running.
  ASSERT_EQ(texts->RebuildFulltextIndex(1, [&](int32_t, int32_t) { held.push_back(Index().KeywordBufferBytes()); }), 0)
      << S().Services().GetErrorText();
  GetPageManager()->IncCacheLimit(8192 - 1024);
  EXPECT_EQ(Index().AllEntries(), kept);
  // Without samples the loop below would pass unseen. Calls at 0, 1000, 2000 and 3000 of the 4000
  // records already give four.
  ASSERT_GE(held.size(), 4u);
  // Without the bound the buffer would hold some 100,000 words' changes by the end.
  for (const size_t bytes : held) EXPECT_LE(bytes, 2 * kBound);
}

TEST_F(TableFulltext, AReopenedTableKeepsItsIndexCurrent) {
  Append("erster Satz", "");
  ASSERT_EQ(texts->CreateFulltextIndex("Volltext", "Titel", {}, "Woerter"), 0) << S().Services().GetErrorText();
  ASSERT_EQ(texts->Close(), TNvxResult::Success());
  // The hook is set before the open, so that the dictionary can be found when the index opens with
  // its table.
  FindDictionary(*texts);
  S().Open(*texts);
  ASSERT_EQ(texts->FulltextIndexCount(), 1);
  EXPECT_TRUE(texts->FulltextIndex(1)->IsOpen());
  Append("zweiter Satz", "");
  // Record 1 was indexed before the close and record 2 after the reopening; finding both shows
  // that the old entries survived and that upkeep resumed.
  EXPECT_EQ(Search("satz"), (std::set<int32_t>{1, 2}));
}

TEST_F(TableFulltext, CreationFailuresLeaveNoIndexAndNoFile) {
  // The first case fails on its second column although the first is valid, the second on a
  // dictionary that the hook answers with 0.
  const struct {
    const char* Name;
    const char* Columns;
    const char* Dictionary;
  } cases[] = {
      {"Volltext", "Titel,Unbekannt", "Woerter"},
      {"Volltext", "Titel", "Fehlt"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(texts->CreateFulltextIndex(c.Name, c.Columns, {}, c.Dictionary), -18) << c.Columns;
    EXPECT_EQ(texts->FulltextIndexOf(c.Name), 0);
    // A file left behind would also make the valid creation below fail, since an existing file is
    // refused.
    EXPECT_FALSE(S().Files().FileExists("Texte!Volltext.ift"));
  }
  ASSERT_EQ(texts->CreateFulltextIndex("Volltext", "Titel", {}, "Woerter"), 0);
  EXPECT_EQ(texts->CreateFulltextIndex("Volltext", "Titel", {}, "Woerter"), -18); // the file exists
  EXPECT_EQ(texts->FulltextIndexCount(), 1);
}

TEST_F(TableFulltext, DroppingRemovesFileAndListEntry) {
  ASSERT_EQ(texts->CreateFulltextIndex("Volltext", "Titel", {}, "Woerter"), 0);
  ASSERT_EQ(texts->DropFulltextIndex(1), 0);
  EXPECT_FALSE(S().Files().FileExists("Texte!Volltext.ift"));
  EXPECT_EQ(texts->FulltextIndexOf("Volltext"), 0);
  Append("nach dem Löschen", ""); // no index to keep
  ASSERT_EQ(texts->Close(), TNvxResult::Success());
  // The second open shows that the removal was stored with the table and not just made in memory.
  S().Open(*texts);
  EXPECT_EQ(texts->FulltextIndexCount(), 0);
}

TEST_F(TableFulltext, RebuildReportsProgressEveryThousandRecords) {
  for (int i = 0; i < 2500; ++i) Append("w" + std::to_string(i % 7), "");
  std::vector<std::pair<int32_t, int32_t>> calls;
  ASSERT_EQ(texts->CreateFulltextIndex("Volltext", "Titel", [&](int32_t Done, int32_t Total) {
    calls.emplace_back(Done, Total);
  }, "Woerter"), 0);
  // Progress starts with 0 and ends with the total, even where that is no full thousand, as with
  // 2500.
  EXPECT_EQ(calls, (std::vector<std::pair<int32_t, int32_t>>{{0, 2500}, {1000, 2500}, {2000, 2500}, {2500, 2500}}));
}

TEST_F(TableFulltext, TwoIndexesShareOneDictionary) {
  Append("Kaiser", "Wilhelm");
  ASSERT_EQ(texts->CreateFulltextIndex("Titel", "Titel", {}, "Woerter"), 0);
  ASSERT_EQ(texts->CreateFulltextIndex("Notiz", "Notiz", {}, "Woerter"), 0);
  // The second index is rebuilt, but the first is searched: a rebuild must not remove words from
  // the dictionary that the other index still uses.
  ASSERT_EQ(texts->RebuildFulltextIndex(2, {}), 0);
  TNvxFulltextResult result("Titel", 1, u"kaiser");
  ASSERT_EQ(texts->FulltextSearch("Titel", u"kaiser", 0, result), TNvxResult::Success());
  EXPECT_TRUE(result.Contains(1)); // the other index's rebuild kept its keywords
}

// A damaged full-text index file (emptied, cut to its header, header or root
// zeroed, missing) refuses the table's open with 95 naming it, never reading
// as an index that finds nothing; a tolerant open lets the table be mended.
TEST_F(TableFulltext, ADamagedIndexFileRefusesTheOpenByName) {
  // Enough entries for a root above the leaves: a lost root is then found.
  for (int i = 0; i < 1500; ++i) Append("wort" + std::to_string(i) + " haus", "");
  ASSERT_EQ(texts->CreateFulltextIndex("Volltext", "Titel", {}, "Woerter"), 0) << S().Services().GetErrorText();
  ASSERT_EQ(texts->Close(), TNvxResult::Success());
  const std::string file = dir.File("Texte!Volltext.ift");
  const std::vector<uint8_t> good = nvxtest::ReadAllBytes(file);
  // The page size is read from the file's own header, so that the damage below hits whole pages:
  // the header is the first page, the root the second.
  const auto pageSize = static_cast<size_t>(ThvMemory::ReadInteger(good.data(), 6));
  struct Case {
    const char* What;
    std::function<void(std::vector<uint8_t>&)> Damage; // empty: the file goes
  };
  const Case cases[] = {
      {"emptied", [](std::vector<uint8_t>& B) { B.clear(); }},
      {"cut to its header", [&](std::vector<uint8_t>& B) { B.resize(pageSize); }},
      {"header zeroed", [&](std::vector<uint8_t>& B) { std::fill_n(B.begin(), pageSize, uint8_t{0}); }},
      {"root zeroed", [&](std::vector<uint8_t>& B) { std::fill_n(B.begin() + pageSize, pageSize, uint8_t{0}); }},
      {"missing", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    std::vector<uint8_t> bytes = good;
    // An empty std::function tests as false, which selects the case of the missing file.
    if (c.Damage) {
      c.Damage(bytes);
      nvxtest::WriteAllBytes(file, bytes);
    } else {
      std::remove(file.c_str());
    }
    texts->SetFlags(kNvxOpenRights);
    EXPECT_EQ(texts->Open(false), TNvxResult::Error(NvxErr::IndexDamaged));
    EXPECT_NE(S().Services().GetErrorText().find("Volltext"), std::string::npos) << S().Services().GetErrorText();
    // The tolerant open has to succeed on the same damage. The close after it frees the file for
    // the next case.
    ASSERT_EQ(texts->Open(true), TNvxResult::Success()) << S().Services().GetErrorText();
    ASSERT_EQ(texts->Close(), TNvxResult::Success());
  }
  // With the original bytes back the strict open works again, so the refused opens did no lasting
  // harm to the table.
  nvxtest::WriteAllBytes(file, good);
  S().Open(*texts);
  EXPECT_EQ(Search("haus").size(), 1500u);
}

// A damaged index file answers the search with an error, never an exception.
TEST_F(TableFulltext, ASearchOnADamagedFileAnswersWithAnError) {
  for (int32_t i = 1; i <= 300; ++i) Append("Satz Nummer " + std::to_string(i) + " über Kaiser und Könige", "");
  ASSERT_EQ(texts->CreateFulltextIndex("Volltext", "Titel", {}, "Woerter"), 0) << S().Services().GetErrorText();
  const std::string file = (dir.Path() / Index().FileName()).string();
  ASSERT_EQ(texts->Close(), TNvxResult::Success());
  const std::uintmax_t size = std::filesystem::file_size(file);
  // This keeps the subtraction below from wrapping and ensures that there is something to
  // overwrite.
  ASSERT_GT(size, 4096u);
  for (const char fill : {'\xA5', '\xFF', '\x01'}) {
    SCOPED_TRACE(static_cast<int>(static_cast<uint8_t>(fill)));
    {
      // Opening for both input and output keeps the content, so the first 4096 bytes stay intact.
      // The inner block closes the stream, and with it writes the damage out, before the table
      // opens.
      std::fstream damage(file, std::ios::binary | std::ios::in | std::ios::out);
      damage.seekp(4096);
      const std::string bytes(static_cast<size_t>(size - 4096), fill);
      damage.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    FindDictionary(*texts);
    (void)texts->Open(false);
    TNvxFulltextResult result("Volltext", texts->GetRecordCount(), u"kaiser");
    TNvxResult searched = TNvxResult::Success();
    // Whether the search fails may depend on the fill byte. What must hold is that nothing is
    // thrown and that a failure leaves an error code.
    EXPECT_NO_THROW(searched = texts->FulltextSearch("Volltext", u"kaiser", 0, result));
    if (searched.Failed()) {
      EXPECT_NE(S().Services().ErrorCode(), 0) << "the failure is recorded";
    }
    (void)texts->Close();
  }
}

} // namespace table_fulltext_test
} // namespace
