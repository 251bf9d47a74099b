// Full-text indexes through the interface: created over a keyword table,
// counted and described back, refused with their codes, and searched with
// the search record of NvxCursorFulltextSearchEx.

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "api/cursor/NvxEngCursor.h"
#include "api/cursor/NvxEngFulltextSearchRec.h"
#include "api/record/NvxEngRecord.h"
#include "tests/api/ApiTestSupport.h"
#include "tests/api/RecordCodec.h"
#include "tests/api/TableDefinitions.h"

namespace {

using apitest::ColumnSpec;
using apitest::TTableDefinition;

// Runs against a dictionary table, Woerter, and a level 5 table, Notizen, whose three texts SetUp
// inserts through a cursor. SetUp makes no full-text index, so a test that needs one creates it
// before it searches or asks for it. Search packs its arguments into the byte block that the
// search call takes, and the outcome is read from return codes and from the marks on the cursor.
// Each test runs once with a local and once with a remote session. The constant is 2 because Text
// is the second column of Notizen, counted from 1.
constexpr int16_t kNotizenText = 2;

class EngineFulltext : public apitest::ApiTest, public ::testing::WithParamInterface<apitest::TSessionPlace> {
protected:
  // The place is chosen first, as it decides where the session opened next lives. Woerter is
  // created and opened before any test names it as the dictionary.
  void SetUp() override {
    PlaceSessions(GetParam());
    session_ = OpenDirectoryDatabase();
    TTableDefinition words;
    words.Spec.Name = "Woerter";
    words.Columns = {ColumnSpec("Wort", ctString, 40), ColumnSpec("Id", ctRecordId, 1)};
    ASSERT_EQ(words.Create(session_), 0) << LastError(session_);
    const int16_t dictionary = NvxOpenTable(session_, u"Woerter", u"", 0x0F, 0, 0);
    ASSERT_GT(dictionary, 0) << LastError(session_);
    ASSERT_EQ(NvxTableCreateIndex(dictionary, "NachWort", "Wort", 0, 0, nullptr), 0) << LastError(session_);
    table_ = CreateNotes("Notizen", 5);
    cursor_ = NvxCursorOpen(table_, "Notizen");
    ASSERT_GT(cursor_, 0);
    // Records 1 and 3 contain "rot" and record 2 doesn't; SearchRecordMarksTheHits counts on this
    // order.
    for (const char* text : {"rot und blau", "gruen", "rot"}) {
      // One record takes five steps in this order: start the insert, read the new record into the
      // buffer, set the text, write the buffer back, post.
      ASSERT_EQ(NvxCursorInsert(cursor_), 0);
      apitest::RecordBuffer record(cursor_);
      ASSERT_EQ(record.Read(), 0);
      record.SetText(kNotizenText, text);
      ASSERT_EQ(record.Write(), 0);
      ASSERT_EQ(NvxCursorPostInsert(cursor_), 0);
    }
  }
  // Uses EXPECT and not ASSERT because it returns a value, and the fatal macros work only in void
  // functions.
  int16_t CreateNotes(const std::string& Name, int16_t Level) {
    TTableDefinition notes;
    notes.Spec.Name = Name;
    notes.Spec.Level = Level;
    notes.Columns = {ColumnSpec("Nr", ctRecordId, 1), ColumnSpec("Text", ctString, 60)};
    EXPECT_EQ(notes.Create(session_), 0) << LastError(session_);
    // Widens character by character, which is right only for plain ASCII names such as those used
    // here.
    const std::u16string wide(Name.begin(), Name.end());
    const int16_t table = NvxOpenTable(session_, wide.c_str(), u"", 0x0F, 0, 0);
    EXPECT_GT(table, 0) << LastError(session_);
    return table;
  }
  // Returns the block by value, so the caller owns the bytes whose pointer it passes to the
  // search.
  static std::array<uint8_t, TNvxFulltextSearchRec::kSize> Search(std::u16string Column, std::u16string Text) {
    TNvxFulltextSearchRec search;
    search.KeywordColumn = std::move(Column);
    search.Tables = {u"Woerter"};
    search.SearchText = std::move(Text);
    search.WordChars = u"_0123456789";
    std::array<uint8_t, TNvxFulltextSearchRec::kSize> block{};
    search.WriteTo(block);
    return block;
  }
  int16_t session_ = 0, table_ = 0, cursor_ = 0;
};

TEST_P(EngineFulltext, CreatedCountedAndDescribedBack) {
  EXPECT_EQ(NvxTableGetFulltextIndexCount(table_), 0);
  ASSERT_EQ(NvxTableCreateFulltextIndex(table_, "Volltext", "Text", "Woerter", nullptr), 0) << LastError(session_);
  EXPECT_EQ(NvxTableGetFulltextIndexCount(table_), 1);

  std::array<uint8_t, TNvxFulltextIndexRec::kSize> block{};
  // Indexes are numbered from 1: with a single index, number 1 describes it, while 0 and 2 are
  // refused with -16 below.
  ASSERT_EQ(NvxTableGetFulltextIndex(table_, 1, block.data()), 0) << LastError(session_);
  const TNvxFulltextIndexRec index = TNvxFulltextIndexRec::ReadFrom(block);
  EXPECT_EQ(index.Name, "Volltext");
  EXPECT_EQ(index.Definition, "Text");
  EXPECT_EQ(index.Dictionary, "Woerter");

  struct TCase {
    const char* What;
    int16_t Result;
    int16_t Expected;
  };
  // The calls run while this list is being built, from first to last, so all of them are done
  // before the first comparison. The description was read out of the block earlier, so reusing the
  // block does no harm.
  for (const TCase& c : {
           TCase{"number 0", NvxTableGetFulltextIndex(table_, 0, block.data()), -16},
           TCase{"number 2", NvxTableGetFulltextIndex(table_, 2, block.data()), -16},
           TCase{"no record", NvxTableGetFulltextIndex(table_, 1, nullptr), -5},
           TCase{"the same name", NvxTableCreateFulltextIndex(table_, "Volltext", "Text", "Woerter", nullptr), -18},
           TCase{"no such column", NvxTableCreateFulltextIndex(table_, "Kaputt", "Fehlt", "Woerter", nullptr), -18},
           TCase{"no name", NvxTableCreateFulltextIndex(table_, nullptr, "Text", "Woerter", nullptr), -18},
       })
    EXPECT_EQ(c.Result, c.Expected) << c.What;
  EXPECT_EQ(NvxTableGetFulltextIndexCount(table_), 1) << "refused indexes leave nothing behind";
}

TEST_P(EngineFulltext, SearchRecordMarksTheHits) {
  ASSERT_EQ(NvxTableCreateFulltextIndex(table_, "Volltext", "Text", "Woerter", nullptr), 0) << LastError(session_);
  // The record's KeywordColumn carries the name of the index here, not that of the column Text.
  const auto search = Search(u"Volltext", u"rot");
  ASSERT_EQ(NvxCursorFulltextSearchEx(cursor_, search.data(), 0, nullptr), 0) << LastError(session_);
  // "rot und blau" and "rot" are the two hits; "gruen", the second record, stays unmarked.
  EXPECT_EQ(NvxCursorGetMarkCount(cursor_), 2);
  EXPECT_EQ(NvxCursorIsMarked(cursor_, 1), 1);
  EXPECT_EQ(NvxCursorIsMarked(cursor_, 2), 0);

  // A missing search record gives -5, a cursor handle that is 0 or was never handed out gives
  // -101.
  EXPECT_EQ(NvxCursorFulltextSearchEx(cursor_, nullptr, 0, nullptr), -5);
  EXPECT_EQ(NvxCursorFulltextSearchEx(0, search.data(), 0, nullptr), -101);
  EXPECT_EQ(NvxCursorFulltextSearchEx(cursor_ + 1, search.data(), 0, nullptr), -101);
}

TEST_P(EngineFulltext, BelowLevelFourTheKeywordTableMustBeOpen) {
  // Alt has level 3 where Notizen has 5, and it has no column called Stichwort. The search ends
  // with -17 and leaves no marks.
  const int16_t old = CreateNotes("Alt", 3);
  const int16_t cursor = NvxCursorOpen(old, "Alt");
  const auto search = Search(u"Stichwort", u"rot");
  EXPECT_EQ(NvxCursorFulltextSearchEx(cursor, search.data(), 0, nullptr), -17);
  EXPECT_EQ(NvxCursorGetMarkCount(cursor), 0);
}

// The last argument names each run after its place, so a failure shows which kind of session it
// came from.
INSTANTIATE_TEST_SUITE_P(Sessions, EngineFulltext,
                         ::testing::Values(apitest::TSessionPlace::Local, apitest::TSessionPlace::Remote),
                         [](const auto& Info) { return std::string(apitest::PlaceName(Info.param)); });

} // namespace
