// Editing through the data set: insert, append, edit, post, cancel and delete
// reach the table's files (ordinary columns, memos, blobs and relation rows);
// a wide memo of odd length is refused and the edit survives; two sessions
// editing one record; linked blob files inside and outside the database
// folder.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "api/dataset/NvxBlobStream.h"
#include "api/dataset/NvxDataSetErrors.h"
#include "api/session/NvxEngSession.h"
#include "platform/dataset/DatabaseError.h"
#include "tests/api/ApiTestSupport.h"
#include "tests/api/RecordCodec.h"
#include "tests/api/TableDefinitions.h"
#include "tests/api/dataset/DataSetTestSupport.h"

namespace nvx::dataset {

using apitest::ColumnSpec;
using platform::dataset::TBlobStreamMode;
using platform::dataset::TDataSetState;

namespace {

using datasettest::Nullable;

// The result is empty when Part is found and a readable complaint otherwise, so comparing it with
// "" makes a failing test print both texts.
std::string Contains(const std::string& Text, const std::string& Part) {
  return Text.find(Part) != std::string::npos ? std::string() : "\"" + Text + "\" lacks \"" + Part + "\"";
}

// SetUp builds the tables through a plain engine session, closes it, and reopens the folder
// through database_ and dataSet_. The tests edit through dataSet_ and then call Stored, which
// reads the same table through a second data set.
class DataSetEditing : public apitest::ApiTest {
protected:
  void SetUp() override {
    const int16_t maker = OpenDirectoryDatabase("edit");
    apitest::TTableDefinition partner;
    partner.Spec.Name = "Partner";
    partner.Columns = {ColumnSpec("Name", ctString, 20), ColumnSpec("Id", ctRecordId, 1, "Name")};
    ASSERT_EQ(partner.Create(maker), 0) << LastError(maker);
    // Relation columns of different names: each has its own relation table.
    for (const auto& [table, relation] : {std::pair{"Notizen", "Partners"}, std::pair{"Leer", "Leute"}}) {
      apitest::TTableDefinition notes;
      notes.Spec.Name = table;
      notes.Columns = {ColumnSpec("Nr", ctRecordId, 1),
                       Nullable(ColumnSpec("Text", ctString, 20)),
                       Nullable(ColumnSpec("Memo", ctMemo)),
                       Nullable(ColumnSpec("Bild", ctBlob)),
                       Nullable(ColumnSpec("Breit", ctWideMemo)),
                       Nullable(ColumnSpec(relation, ctRelation, 0, "Partner"))};
      ASSERT_EQ(notes.Create(maker), 0) << LastError(maker);
    }
    // Notizen starts with record 1 "eins" and record 2 "zwei", and its other nullable columns are
    // unset. Leer gets no records, which the test on empty tables relies on.
    datasettest::FillTextColumn(maker, u"Partner", "Name", {"Anna", "Bert"});
    datasettest::FillTextColumn(maker, u"Notizen", "Text", {"eins", "zwei"});
    // The session that made the tables ends here, so the tests reach them through the session of
    // database_ alone.
    ASSERT_EQ(NvxDeleteSession(maker), 0);

    folder_ = dir.File("edit");
    std::filesystem::create_directories(folder_ + "/bilder");
    std::ofstream(folder_ + "/bilder/a.jpg", std::ios::binary) << "JFIF-Inhalt";
    std::ofstream(folder_ + "/bilder/liesmich.txt", std::ios::binary) << "Text";
    // This file lies beside the database folder, not in it. The link made next has a path inside
    // the folder but leads to this file.
    std::ofstream(dir.File("geheim.jpg"), std::ios::binary) << "geheim";
    std::filesystem::create_symlink(dir.File("geheim.jpg"), folder_ + "/bilder/raus.jpg");

    database_.SetDatabaseName("Edit");
    database_.SetLocation(folder_);
    database_.SetPrivateDir(dir.File("private2"));
    dataSet_.SetDatabaseName("Edit");
    dataSet_.Open();
  }

  // The texts of a column as a fresh data set reads them from the files.
  std::vector<std::string> Stored(const char* Field, const char16_t* Table = u"Notizen") {
    // A separate data set has its own cursor and record buffer, so unposted values in the buffer
    // of dataSet_ are not what is read here. A field without a value adds "" to the list, which is
    // how the expectations below show empty memos and relations.
    datasettest::TEditableTable fresh(Table);
    fresh.SetDatabaseName("Edit");
    fresh.Open();
    std::vector<std::string> texts;
    for (fresh.First(); !fresh.Eof(); fresh.Next()) texts.push_back(fresh.FieldByName(Field).AsString());
    return texts;
  }

  std::string folder_;
  // Members are destroyed in reverse order of declaration, so dataSet_ goes before the database it
  // was opened on. Keep database_ declared first.
  TNvxDatabase database_;
  datasettest::TEditableTable dataSet_{u"Notizen"};
};

TEST_F(DataSetEditing, PostedInsertsAndEditsReachTheFilesCancelledOnesDoNot) {
  // The appended record sets one ordinary column, one memo and one relation, because a single Post
  // has to store all three kinds. "Bert/Anna" is deliberately not in the order of the Partner
  // records: reading back the same text shows that the order given is stored.
  dataSet_.Append();
  dataSet_.FieldByName("Text").SetAsString("drei");
  dataSet_.FieldByName("Memo").SetAsString("eine Notiz");
  dataSet_.FieldByName("Partners").SetAsString("Bert/Anna");
  dataSet_.Post();
  EXPECT_EQ(dataSet_.State(), TDataSetState::dsBrowse);
  EXPECT_EQ(dataSet_.FieldByName("Text").AsString(), "drei") << "the data set stands on the new record";
  EXPECT_GT(dataSet_.GetRecordNumber(), 0);
  EXPECT_EQ(Stored("Text"), (std::vector<std::string>{"eins", "zwei", "drei"}));
  EXPECT_EQ(Stored("Memo"), (std::vector<std::string>{"", "", "eine Notiz"}));
  EXPECT_EQ(Stored("Partners"), (std::vector<std::string>{"", "", "Bert/Anna"})) << "relation rows written by the post";

  // The same record is edited twice. The cancelled edit must bring "eins" back into the buffer,
  // and the posted one must change record 1 without touching the other two.
  dataSet_.First();
  dataSet_.Edit();
  dataSet_.FieldByName("Text").SetAsString("verworfen");
  dataSet_.Cancel();
  EXPECT_EQ(dataSet_.FieldByName("Text").AsString(), "eins");
  dataSet_.Edit();
  dataSet_.FieldByName("Text").SetAsString("EINS");
  dataSet_.FieldByName("Memo").SetAsString("neu");
  dataSet_.Post();
  EXPECT_EQ(Stored("Text"), (std::vector<std::string>{"EINS", "zwei", "drei"}));
  EXPECT_EQ(Stored("Memo"), (std::vector<std::string>{"neu", "", "eine Notiz"}));

  // The post left the cursor on record 1, so one step leads to "zwei". The insert starts from
  // there, and Cancel has to return there rather than to the first or last record.
  dataSet_.Next(); // on "zwei"
  dataSet_.Insert();
  EXPECT_EQ(dataSet_.GetRecordNumber(), 0) << "a new record has no number yet";
  dataSet_.FieldByName("Text").SetAsString("nie");
  dataSet_.Cancel();
  EXPECT_EQ(dataSet_.FieldByName("Text").AsString(), "zwei") << "a cancelled insert returns where it started";
  EXPECT_EQ(Stored("Text"), (std::vector<std::string>{"EINS", "zwei", "drei"}));
}

TEST_F(DataSetEditing, DeletingAndCancellingOnAnEmptyTableLeaveTheCursorAfterTheLast) {
  // The last record has no successor, so after the delete the data set must fall back to the one
  // before it, "eins".
  dataSet_.Last();
  dataSet_.Delete();
  EXPECT_EQ(dataSet_.FieldByName("Text").AsString(), "eins");
  EXPECT_EQ(Stored("Text"), std::vector<std::string>{"eins"});
  // The second delete removes the remaining record, which leaves dataSet_ as empty as a table that
  // never had records. Both ways of being empty are then tried in the loop below.
  dataSet_.Edit();
  dataSet_.Delete(); // deleting while editing drops the edit first
  EXPECT_TRUE(dataSet_.IsEmpty());
  EXPECT_TRUE(Stored("Text").empty());

  datasettest::TEditableTable empty(u"Leer");
  empty.SetDatabaseName("Edit");
  empty.Open();
  empty.Insert();
  empty.Cancel(); // nothing to return to: the cursor goes to the last record, and there is none
  EXPECT_TRUE(empty.IsEmpty());
  EXPECT_TRUE(empty.Bof() && empty.Eof());
  // One table was emptied by deletes and the other went through a cancelled insert. Appending to
  // each shows that neither path leaves the cursor in a state that blocks a new record.
  for (datasettest::TEditableTable* table : {&empty, &dataSet_}) {
    table->Append(); // both still work
    table->FieldByName("Text").SetAsString("wieder");
    table->Post();
    EXPECT_EQ(table->RecordCount(), 1);
  }
  EXPECT_EQ(Stored("Text", u"Leer"), std::vector<std::string>{"wieder"});
}

TEST_F(DataSetEditing, AppendFromCurrentStartsWithACopyOfTheRecordAPlainAppendDoesNot) {
  // The source record needs a memo first, since only a value kept outside the record itself shows
  // whether the copy covers more than the record's bytes.
  dataSet_.Last(); // "zwei"
  dataSet_.Edit();
  dataSet_.FieldByName("Memo").SetAsString("m2");
  dataSet_.Post();
  // The new record counts as modified at once, before any field is set, so the Post below stores
  // the copy without further input.
  dataSet_.AppendFromCurrent();
  EXPECT_EQ(dataSet_.State(), TDataSetState::dsInsert);
  EXPECT_TRUE(dataSet_.Modified());
  EXPECT_EQ(dataSet_.FieldByName("Text").AsString(), "zwei");
  dataSet_.Post();
  // A second, plain append follows directly, because a copy source left over from the first would
  // show up here as "zwei" instead of a null field.
  dataSet_.Append();
  EXPECT_TRUE(dataSet_.FieldByName("Text").IsNull()) << "the copy source is gone after the first append";
  dataSet_.Cancel();
  EXPECT_EQ(Stored("Text"), (std::vector<std::string>{"eins", "zwei", "zwei"}));
  EXPECT_EQ(Stored("Memo"), (std::vector<std::string>{"", "m2", "m2"})) << "the engine copies the memo";
}

TEST_F(DataSetEditing, AddedRecordsKeepTheIdTheEngineAssigns) {
  // The bytes are copied out of the data set's buffer before anything is added, so both calls get
  // the same record 1 however the data set uses its buffer meanwhile.
  const std::vector<uint8_t> first(dataSet_.GetActiveRecordBuffer(),
                                   dataSet_.GetActiveRecordBuffer() + NvxCursorGetRecordSize(dataSet_.CursorHandle()));
  dataSet_.InternalAddRecord(first.data(), true); // holds record 1's id
  // Both values of the second argument are tried. The bytes passed carry Nr 1 each time, yet the
  // stored records must get 3 and 4, while their Text stays "eins".
  dataSet_.InternalAddRecord(first.data(), false);
  EXPECT_EQ(Stored("Nr"), (std::vector<std::string>{"1", "2", "3", "4"}));
  EXPECT_EQ(Stored("Text"), (std::vector<std::string>{"eins", "zwei", "eins", "eins"}));
}

TEST_F(DataSetEditing, ARecordTheEngineReportedGoneIsNeitherEditedNorDeleted) {
  // A new number of 0 tells the data set that the record no longer exists. The table itself is not
  // changed, so Stored still finds both records at the end, and a delete that went through would
  // be noticed there.
  dataSet_.RecordMoved(1, 0); // record 1 is gone
  // The unary plus turns each lambda into a plain function pointer. Without it the two lambdas
  // would have different types and could not share one braced list.
  for (const auto& operation : {+[](TNvxDataSet& DataSet) { DataSet.Edit(); },
                                +[](TNvxDataSet& DataSet) { DataSet.Delete(); }}) {
    try {
      operation(dataSet_);
      ADD_FAILURE() << "went on";
    } catch (const platform::dataset::EDatabaseError& error) {
      EXPECT_STREQ(error.what(), "This record has been deleted");
    }
    EXPECT_EQ(dataSet_.State(), TDataSetState::dsBrowse);
  }
  EXPECT_EQ(Stored("Text"), (std::vector<std::string>{"eins", "zwei"}));
}

TEST_F(DataSetEditing, AWideMemoOfOddLengthIsRefusedAndTheEditSurvives) {
  platform::dataset::TField& wide = dataSet_.FieldByName("Breit");
  dataSet_.Edit();
  dataSet_.FieldByName("Text").SetAsString("behalten");
  // The five bytes are written straight into the blob's data, past the field's text conversion,
  // and the blob is then marked as modified so that Post takes it up. Five bytes cannot be divided
  // into two-byte characters, so the post is refused.
  dataSet_.WriteBlobData(wide, dataSet_.GetActiveRecordBuffer(), "abcde", 5, 0);
  dataSet_.MarkBlobModified(wide, dataSet_.GetActiveRecordBuffer());
  try {
    dataSet_.Post();
    ADD_FAILURE() << "posted";
  } catch (const platform::dataset::EDatabaseError& error) {
    EXPECT_EQ(Contains(error.what(), "must have even number of bytes"), "");
  }
  // A refused post must leave the data set in dsEdit with the other changes intact, so that the
  // value can be corrected and posted again.
  EXPECT_EQ(dataSet_.State(), TDataSetState::dsEdit);
  EXPECT_EQ(dataSet_.FieldByName("Text").AsString(), "behalten");
  // Six bytes are three two-byte characters, "abc". The length is passed explicitly because the
  // text contains zero bytes. No second mark is needed: the one set before the refused post still
  // holds, as the stored "abc" shows.
  dataSet_.WriteBlobData(wide, dataSet_.GetActiveRecordBuffer(), "a\0b\0c\0", 6, 0);
  dataSet_.Post();
  EXPECT_EQ(Stored("Breit"), (std::vector<std::string>{"abc", ""}));
  EXPECT_EQ(Stored("Text"), (std::vector<std::string>{"behalten", "zwei"}));
}

TEST_F(DataSetEditing, ASecondSessionEditingTheRecordGetsTheLockErrorAndKeepsItsBuffer) {
  // The same folder is opened under another database name and with another private folder, which
  // gives a second session competing for the same records.
  TNvxDatabase second;
  second.SetDatabaseName("Zweite");
  second.SetLocation(folder_);
  second.SetPrivateDir(dir.File("private3"));
  second.LockingTimeout = 50; // the lock error at once: the first session holds the record
  datasettest::TEditableTable other(u"Notizen");
  other.SetDatabaseName("Zweite");
  other.Open();

  dataSet_.Edit();
  dataSet_.FieldByName("Text").SetAsString("erste");
  // The first session's Edit holds the lock on record 1 and has changed only its own buffer. The
  // second must fail in Edit itself, stay in dsBrowse and still show "eins".
  try {
    other.Edit();
    ADD_FAILURE() << "a second lock on the record";
  } catch (const ENorvexError& error) {
    EXPECT_EQ(Contains(error.what(), "Datensatz lesen"), "");
  }
  EXPECT_EQ(other.State(), TDataSetState::dsBrowse);
  EXPECT_EQ(other.FieldByName("Text").AsString(), "eins") << "the buffer is what it was";
  // From here on the second session waits, as a user's would: the first gives
  // its table locks back through its unlock thread, which a busy machine delays.
  ASSERT_EQ(NvxSetSessionOptions(second.SessionHandle(), 0, 0, 20000), 0);
  // The refusal concerns record 1 alone. The second session can edit and post record 2 while the
  // first is still in the middle of its edit.
  other.Next();
  other.Edit(); // another record is free
  other.FieldByName("Text").SetAsString("andere");
  other.Post();
  // Going back to record 1 before the first session posts is what gives the next Edit something to
  // prove: it must read the record again and show "erste", not the text loaded here.
  other.First();

  dataSet_.Post();
  other.Edit(); // free again, and the edit shows the record as stored now
  EXPECT_EQ(other.FieldByName("Text").AsString(), "erste");
  other.Cancel();
  // Stored reads through the first session's database, so "andere" also shows that a record posted
  // by the second session is visible to the first.
  EXPECT_EQ(Stored("Text"), (std::vector<std::string>{"erste", "andere"}));
}

TEST_F(DataSetEditing, LinkedBlobFilesStayInsideTheDatabaseFolder) {
  platform::dataset::TField& picture = dataSet_.FieldByName("Bild");
  // The file itself is acceptable and is linked further down. The refusal here comes from the
  // state, since the data set is still browsing.
  EXPECT_THROW(dataSet_.LinkBlobFile(picture, folder_ + "/bilder/a.jpg"), platform::dataset::EDatabaseError)
      << "not editing";
  dataSet_.Edit();
  struct TCase {
    std::string File;
    const char* Refusal; // nullptr: linked
    int32_t Tag = 0;     // the linked value's tag
  };
  // The order of the cases matters: a.jpg stands last, so its link is the one left in the field
  // for the checks after the loop. The path with ".." begins with the folder's own text, and the
  // symbolic link lies inside the folder, so comparing the beginnings of paths would let both
  // through.
  for (const TCase& c : {
           TCase{"", "must not be empty"},
           TCase{folder_ + "/../geheim.jpg", "au\u00dferhalb des Datenbankordners"},
           TCase{dir.File("geheim.jpg"), "au\u00dferhalb des Datenbankordners"},
           TCase{folder_ + "/bilder/raus.jpg", "au\u00dferhalb des Datenbankordners"}, // a symbolic link leading out
           TCase{folder_ + "/bilder/liesmich.txt", nullptr, 0xFFFF}, // no media kind: tag -1
           TCase{folder_ + "/bilder/a.jpg", nullptr, 11},            // a picture of kind 6
       }) {
    SCOPED_TRACE(c.File);
    if (c.Refusal != nullptr) {
      try {
        dataSet_.LinkBlobFile(picture, c.File);
        ADD_FAILURE() << "linked";
      } catch (const platform::dataset::EDatabaseError& error) {
        EXPECT_EQ(Contains(error.what(), c.Refusal), "");
      }
      continue;
    }
    dataSet_.LinkBlobFile(picture, c.File);
    EXPECT_TRUE(dataSet_.Modified());
    const std::vector<uint8_t>& bytes = dataSet_.GetBlobData(picture, dataSet_.GetActiveRecordBuffer());
    // The size is asserted before the first bytes are indexed, so a value that is too short ends
    // the test instead of being read past its end.
    ASSERT_GE(bytes.size(), 4u);
    // The tag is the first two bytes, low byte first: 0B 00 gives 11, and FF FF gives 0xFFFF,
    // which is -1 as a signed 16-bit number.
    EXPECT_EQ(bytes[0] | (bytes[1] << 8), c.Tag);
  }
  // The link is kept relative to the database folder and with a backslash, although the path was
  // passed as absolute and with forward slashes.
  EXPECT_EQ(dataSet_.GetBlobLinkFileName(picture), "bilder\\a.jpg");
  dataSet_.Post();

  datasettest::TEditableTable fresh(u"Notizen");
  fresh.SetDatabaseName("Edit");
  fresh.Open();
  EXPECT_EQ(fresh.GetBlobLinkFileName(fresh.FieldByName("Bild")), "bilder\\a.jpg");
  TNvxBlobStream stream(fresh.FieldByName("Bild"), TBlobStreamMode::bmRead);
  // The table holds the link and the content stays in the file, so the stream must report the
  // value as not stored and still deliver the file's bytes.
  EXPECT_FALSE(stream.Stored());
  EXPECT_EQ(stream.MediaKind(), 6);
  // The buffer is larger than the file, and the text is cut to the count Read returns.
  // "JFIF-Inhalt" has 11 bytes, so a stream that also returned the path or the tag would make the
  // text longer or different.
  std::string content(64, '\0');
  content.resize(static_cast<size_t>(stream.Read(content.data(), 64)));
  EXPECT_EQ(content, "JFIF-Inhalt") << "the file's bytes after the path";
  fresh.Next();
  EXPECT_EQ(fresh.GetBlobLinkFileName(fresh.FieldByName("Bild")), "") << "no value";
}

} // namespace

} // namespace nvx::dataset
