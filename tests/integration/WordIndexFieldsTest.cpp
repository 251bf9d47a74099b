// A word index over fields beyond the indexed table's own columns: a field
// of another table's current record and a field at the end of a link path,
// compiled by the language and read through the session's accessors.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "access/wordbuild/NvxWordIndexBuild.h"
#include "foundation/NvxErrors.h"
#include "language/builtins/NvxBuiltinTables.h"
#include "tests/integration/AccessorSession.h"

namespace {

using namespace integration;

using TWordsOf = std::map<int32_t, std::set<std::string>>; // record identity -> its words

// Builds a word index over Kunden, with the words in one table and pairs of customer and word in
// another, and checks it by reading both tables back. SetUp fills the data and opens the two index
// tables, Build turns a field list into a build description, and Index gathers the result as words
// per customer. Build and Index both use the slots in words and links when they are called, so a
// test can redirect them by changing these members. The accessors' positions matter too: a field
// of an unlinked table comes from that table's current record.
class WordIndexFieldsTest : public AccessorSession {
protected:
  void SetUp() override {
    MakeSmallDatabase();
    for (const char16_t* name : {u"Bonn", u"Aachen"}) ASSERT_TRUE(Append(kOrte, {{2, TextValue(name)}}).Ok());
    // 1 Abel in Aachen, 2 Meier in Bonn, 3 Nagel nowhere.
    ASSERT_TRUE(Append(kKunden, {{2, TextValue(u"Abel")}, {4, IntValue(2)}}).Ok()) << Error();
    ASSERT_TRUE(Append(kKunden, {{2, TextValue(u"Meier")}, {4, IntValue(1)}}).Ok());
    ASSERT_TRUE(Append(kKunden, {{2, TextValue(u"Nagel")}}).Ok());
    ASSERT_TRUE(Append(kAuftraege, {{4, TextValue(u"Eilig")}}).Ok());
    ASSERT_TRUE(Append(kAuftraege, {{4, TextValue(u"Langsam")}}).Ok());
    // Woerter numbers each word in its column Nr; Verweise pairs a customer with such a number.
    Create(NewTable("Woerter", {Column("Wort", ctString, 30), Column("Anzahl", ctSmallInt),
                                Column("Nr", ctRecordId, 1, "Wort")}));
    Create(NewTable("Verweise", {Column("Kunde", ctLink, 0, "Kunden"), Column("Wort", ctLink, 0, "Woerter")}));
    words = OpenTable("Woerter");
    links = OpenTable("Verweise");
  }

  // A field list that does not convert fails the test, but the description is still returned.
  TNvxWordIndexBuild Build(std::u16string_view FieldList) {
    TNvxWordIndexBuild build;
    build.Handle = static_cast<int16_t>(Services().Handle());
    build.Table = kKunden;
    build.WordTable = words;
    build.LinkTable = links;
    EXPECT_TRUE(NvxWordFieldsFromCode(Compiled(FieldList), build.Fields)) << NvxUtf16ToUtf8(FieldList);
    return build;
  }
  // Reads the word table first, since the link records hold just word numbers, then replaces each
  // number by its word. A customer without words has no entry, and a repeated link does not show,
  // as the words form a set. A link to an unknown word number makes at() throw, which fails the
  // test.
  TWordsOf Index() {
    std::map<int32_t, std::string> byNumber;
    TNvxTable& w = Table(words);
    Bytes record(static_cast<size_t>(w.GetRecordSize()));
    for (int32_t n = 1; n <= w.GetRecordCount(); ++n) {
      EXPECT_EQ(w.ReadRecord(n, record.data()), TNvxResult::Success());
      int32_t number = 0;
      std::string word;
      EXPECT_TRUE(w.GetRecordId(record.data(), number));
      (void)w.GetStringField(record.data(), 1, word);
      byNumber[number] = word;
    }
    TWordsOf index;
    TNvxTable& l = Table(links);
    // The buffer is sized anew because the link table's records have their own length.
    record.assign(static_cast<size_t>(l.GetRecordSize()), 0);
    for (int32_t n = 1; n <= l.GetRecordCount(); ++n) {
      EXPECT_EQ(l.ReadRecord(n, record.data()), TNvxResult::Success());
      int32_t id = 0, word = 0;
      EXPECT_TRUE(l.GetLinkField(record.data(), 1, id));
      EXPECT_TRUE(l.GetLinkField(record.data(), 2, word));
      index[id].insert(byNumber.at(word));
    }
    return index;
  }

  TNvxRltnIdx words = 0;
  TNvxRltnIdx links = 0;
};

TEST_F(WordIndexFieldsTest, LinkPathsAndOtherTablesFieldsAreIndexedAndTheAccessorsStayPut) {
  ASSERT_TRUE(Default(kKunden).GoToRecord(2).Ok());
  ASSERT_TRUE(Default(kAuftraege).GoToRecord(1).Ok());
  ASSERT_TRUE(Default(kOrte).GoToRecord(2).Ok());
  // The result counts links, not distinct words: 3 for Abel, 3 for Meier and 2 for Nagel make 8,
  // though there are six different words. "Eilig" comes with each customer because Auftraege
  // stands on record 1. Orte stands on Aachen, yet Meier gets "Bonn", so the path follows the link
  // and not the current place.
  EXPECT_EQ(FtBuildWordIndex(Build(u"Name, Ort.Name, Auftraege.Name")), 8) << Error();
  EXPECT_EQ(Index(), (TWordsOf{{1, {"Abel", "Aachen", "Eilig"}}, {2, {"Meier", "Bonn", "Eilig"}},
                               {3, {"Nagel", "Eilig"}}}))
      << "a link to no record adds no words";
  EXPECT_EQ(Default(kKunden).RecordNo(), 2);
  EXPECT_EQ(Default(kOrte).RecordNo(), 2);
  EXPECT_EQ(Default(kAuftraege).RecordNo(), 1);

  // One record indexed later reads the same kinds of field.
  ASSERT_TRUE(Append(kKunden, {{2, TextValue(u"Otto")}, {4, IntValue(1)}}).Ok());
  ASSERT_TRUE(Default(kAuftraege).GoToRecord(2).Ok());
  // The customer is given by number, 4, while the accessor stays on 2. Name is not in the list, so
  // "Otto" is not among the words.
  EXPECT_EQ(FtIndexCurrentRecord(Build(u"Ort.Name, Auftraege.Name"), 4), 0) << Error();
  EXPECT_EQ(Index()[4], (std::set<std::string>{"Bonn", "Langsam"}));
  EXPECT_EQ(Default(kKunden).RecordNo(), 2);
}

TEST_F(WordIndexFieldsTest, APathThroughATableThatIsNotOpenEndsTheBuildWithoutChanges) {
  ASSERT_EQ(FtBuildWordIndex(Build(u"Name")), 3);
  const TWordsOf before = Index();
  TNvxWordIndexBuild build = Build(u"Name");
  TNvxWordField broken;
  broken.Slot = kKunden;
  broken.Column = 2;
  // Each step is a slot and a 16-bit column, low byte first: column 4 of Kunden, then column 2 of
  // slot 99.
  broken.Path = std::string{char{kKunden}, 4, 0, char{99}, 2, 0}; // Ort into slot 99
  build.Fields.push_back(broken);
  ASSERT_TRUE(Default(kKunden).GoToRecord(3).Ok());
  // 0 links are reported and the earlier index survives, so the failed build must not have emptied
  // the tables.
  EXPECT_EQ(FtBuildWordIndex(build), 0);
  EXPECT_EQ(Index(), before);
  EXPECT_EQ(Default(kKunden).RecordNo(), 3);

  TNvxWordFields fields;
  EXPECT_FALSE(NvxWordFieldsFromCode(std::string{char(254), 2, char{kKunden}, 4}, fields)) << "a cut path";
  EXPECT_FALSE(NvxWordFieldsFromCode(std::string{char(186), 1, 2, 0}, fields)) << "another kind of item";
}

// ScanRecs and ScanRec in a program: Kunden's word index into a link table
// (Bezug.rel) and the word table, the stop words read from a file.
TEST_F(WordIndexFieldsTest, ProgramsBuildTheWordIndexIntoALinkTable) {
  // Keeps the slot of Verweise for the refusal below, as links now moves to Bezug.rel and Index
  // follows it. Both tables have the same columns; they differ in the name's ending.
  const TNvxRltnIdx plain = links;
  Create(NewTable("Bezug.rel", {Column("Kunde", ctLink, 0, "Kunden"), Column("Wort", ctLink, 0, "Woerter")}));
  links = OpenTable("Bezug.rel");
  ASSERT_GT(links, 0);
  // Leaves the call open after the link table's slot, so Rest has to bring the remaining arguments
  // and the closing parenthesis.
  const auto call = [&](std::string_view Member, TNvxRltnIdx Links, std::string_view Rest) {
    return NvxUtf8ToUtf16(std::string(Member) + "(1, " + std::to_string(words) + ", " + std::to_string(Links) + std::string(Rest));
  };
  const std::string stopWords = testing::TempDir() + "stopwoerter.txt";
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // program reads it.
  std::ofstream(stopWords) << "meier\r\n";

  EXPECT_EQ(Eval(call("ScanRecs", links, ", Fields(Name))"), kCheck).Error, -1) << "deferred";
  EXPECT_EQ(Table(links).GetRecordCount(), 0) << "the check pass builds nothing";
  const TRun built = Eval(call("ScanRecs", links, ", Fields(Name), '', 0, '" + stopWords + "', 0, 0, 0, '')"));
  ASSERT_EQ(built.Error, 0) << Error();
  // Three customers less Meier: the stop word "meier" matches despite its small letter and the
  // line's CR LF ending.
  EXPECT_EQ(built.Value.Integer(), 2);
  EXPECT_EQ(Index(), (TWordsOf{{1, {"Abel"}}, {3, {"Nagel"}}}));

  ASSERT_TRUE(Append(kKunden, {{2, TextValue(u"Otto")}}).Ok());
  // ScanRec takes no record number, so the accessor has to stand on the new customer first.
  ASSERT_TRUE(Default(kKunden).GoToRecord(4).Ok());
  const TRun one = Eval(call("ScanRec", links, ", Fields(Name))"));
  ASSERT_EQ(one.Error, 0) << Error();
  EXPECT_EQ(Index()[4], (std::set<std::string>{"Otto"}));

  // Without a field list, or into a table that is no link table.
  EXPECT_EQ(Eval(call("ScanRecs", links, ", 'Name')")).Error, NvxErr::NotAColumn);
  EXPECT_EQ(Eval(call("ScanRecs", plain, ", Fields(Name))")).Error, NvxErr::InvalidTableNameOrNumber);
  EXPECT_EQ(Eval(call("ScanRec", 99, ", Fields(Name))")).Error, NvxErr::InvalidTableNameOrNumber);
  std::filesystem::remove(stopWords);
}

} // namespace
