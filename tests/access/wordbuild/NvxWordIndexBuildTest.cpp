// A level-3 table's word index made by the session through its Relation
// column and searched by the table itself.

#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "access/wordbuild/NvxWordIndexBuild.h"
#include "access/wordindex/NvxWordIndexSearch.h"
#include "foundation/NvxCodePage.h"
#include "tests/access/LocalSessionTestSupport.h"

namespace {

using namespace sessiontest;

class SessionFulltext : public SessionTest {
protected:
  ~SessionFulltext() override { EndSessions(); }

  void AddText(TNvxTable& Table, const std::string& Utf8) {
    std::vector<uint8_t> record(static_cast<size_t>(Table.GetRecordSize()));
    ASSERT_EQ(Table.InitNewRecord(record.data()), TNvxResult::Success());
    Table.SetStringField(record.data(), 2, false, NvxUtf8ToAnsi(Utf8));
    ASSERT_TRUE(Table.AppendRecord(record.data(), {}).Ok()) << S().Services().GetErrorText();
  }
  std::set<int32_t> Search(TNvxTable& Table, std::u16string_view Text) {
    TNvxFulltextResult result("", Table.GetRecordCount(), Text);
    EXPECT_EQ(Table.FulltextSearch("", Text, 1, result), TNvxResult::Success()) << S().Services().GetErrorText();
    std::set<int32_t> found;
    for (int32_t r = 1; r <= Table.GetRecordCount(); ++r)
      if (result.Contains(r)) found.insert(r);
    return found;
  }
};

TEST_F(SessionFulltext, ALevelThreeTableSearchesTheWordIndexOfItsRelationColumn) {
  Open(S(), dir.Path().string());
  ASSERT_EQ(S().CreateTable(NewTable(
                "Woerter", {Column("Wort", ctString, 30), Column("Anzahl", ctSmallInt), Column("Id", ctRecordId, 1, "Wort")},
                3)),
            TNvxResult::Success())
      << S().Services().GetErrorText();
  ASSERT_EQ(S().CreateTable(NewTable("Texte",
                                     {Column("Id", ctRecordId, 1), Column("Titel", ctString, 60),
                                      Column("Woerter", ctRelation, 0, "Woerter")},
                                     3)),
            TNvxResult::Success())
      << S().Services().GetErrorText();
  ASSERT_TRUE(S().OpenTable("Woerter", {}, false, false, true, kNvxOpenRights).Ok()) << S().Services().GetErrorText();
  const TNvxResult slot = S().OpenTable("Texte", {}, false, false, true, kNvxOpenRights);
  ASSERT_TRUE(slot.Ok()) << S().Services().GetErrorText();
  TNvxTable& texts = TableIn(S(), slot);
  AddText(texts, "Kaiser Wilhelm und die Kaiserin");
  AddText(texts, "König Ludwig und der Kaiser");
  AddText(texts, "die Straße");

  const std::string stopList = dir.File("stop.txt");
  std::ofstream(stopList) << "und\nDIE\nder\n";
  TNvxWordIndexBuild build;
  build.Table = static_cast<TNvxRltnIdx>(slot.Value());
  build.ExtraChars = "_0123456789";
  int32_t records = 0, words = 0;
  ASSERT_GT(BuildFulltextIndex(S(), build, "Woerter", u"Titel", stopList, records, words), 0)
      << S().Services().GetErrorText();
  EXPECT_EQ(records, 3);
  EXPECT_EQ(words, 6); // Kaiser Wilhelm Kaiserin König Ludwig Straße

  EXPECT_EQ(Search(texts, u"kaiser"), (std::set<int32_t>{1, 2}));
  EXPECT_EQ(Search(texts, u"kaiser*,-ludwig"), (std::set<int32_t>{1}));
  EXPECT_EQ(Search(texts, u"und"), (std::set<int32_t>{}));
  EXPECT_EQ(Search(texts, NvxUtf8ToUtf16("straße+könig")), (std::set<int32_t>{2, 3}));
  TNvxFulltextResult result("", 3, u"");
  EXPECT_EQ(texts.FulltextSearch("", u"kaiser)", 1, result).Raw(), kFtTextLeftOver);
}

} // namespace
