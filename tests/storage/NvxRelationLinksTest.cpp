// Record identity and links over real tables: auto-numbers to record numbers
// and back, display texts of linked records, a display text to its record
// (an exact match links, any other text makes a new linked record), the rows
// of a relation table, and memo and blob contents through a record's column.

#include <gtest/gtest.h>

#include <climits>

#include "foundation/NvxErrors.h"
#include "storage/NvxRelationKeyRules.h"
#include "tests/storage/NvxRelationTableSupport.h"

namespace {

using nvxtest::FileRelation;
using nvxtest::RelationFilesTest;
using nvxtest::TableColumn;

// In session 1 a slot's global number equals the slot itself, so these values serve the relation
// list as well as the TargetSlot and PartnerSlot of link columns.
constexpr TNvxRltnIdx kKunden = 1, kOrte = 2, kProjekte = 3, kPaare = 4;

// Orte (slot 2) shown by their names; Kunden (slot 1) link to them.
class LinksTest : public nvxtest::RelationFilesTest {
protected:
  // The order of the reference members below decides the order of creation: orte is declared
  // first, so it exists before the table that links to it.
  LinksTest()
      : orte(AddTable(kOrte, "Orte.dat", 5, {TableColumn("Nr", ctRecordId, 1), TableColumn("Name", ctString, 20)},
                      u"Name")),
        kunden(AddTable(kKunden, "Kunden.dat", 5,
                        {TableColumn("Nr", ctRecordId, 1), TableColumn("Name", ctString, 20),
                         TableColumn("Ort", ctLink, 0, true, u"Orte")})) {
    // The column's detail text only names the target table; the slot that links are resolved
    // through is set by hand once kunden is open.
    Link(kunden, 3).TargetSlot = kOrte;
    // Appending in this order gives ids[0] to Berlin as record 1, ids[1] to Hamburg as record 2
    // and ids[2] to Köln as record 3, which the tests count on.
    for (const char* name : {"Berlin", "Hamburg", "Köln"}) ids.push_back(AddOrt(name));
  }

  static TNvxAdlColumnDef& Link(FileRelation& table, int16_t column) {
    return *table.GetAdlColumnDef(column);
  }
  // InitNewRecord has to run before Append, because it assigns the auto-number whose key Append
  // then puts into the record-ID index.
  int32_t AddOrt(std::string_view utf8) {
    std::vector<uint8_t> record = orte.NewRecord();
    EXPECT_EQ(orte.InitNewRecord(record.data()), TNvxResult::Success());
    EXPECT_EQ(orte.SetFieldFromText(record.data(), 2, false, NvxUtf8ToAnsi(utf8)), TNvxResult::Success());
    orte.Append(record);
    int32_t id = 0;
    EXPECT_TRUE(orte.GetRecordId(record.data(), id));
    return id;
  }
  // Takes a record number, not an auto-number, so it can check what a freshly added record holds
  // by its place in the file.
  std::string OrtName(int32_t recordNo) {
    std::vector<uint8_t> record = orte.NewRecord();
    EXPECT_EQ(orte.ReadRecord(recordNo, record.data()), TNvxResult::Success());
    std::string name;
    orte.GetStringField(record.data(), 2, name);
    return NvxAnsiToUtf8(name);
  }

  // These references stay valid when a test adds more tables, since the fixture keeps each
  // relation in a heap object of its own.
  FileRelation& orte;
  FileRelation& kunden;
  std::vector<int32_t> ids;
};

TEST_F(LinksTest, AutoNumbersAndRecordNumbersTranslateThroughTheRecordIdIndex) {
  EXPECT_EQ(orte.RecordNoOfId(ids[1]), TNvxNumberResult::Value(2));
  // An unknown auto-number is a successful lookup with record number 0, not an error.
  EXPECT_EQ(orte.RecordNoOfId(999), TNvxNumberResult::Value(0));
  // LockCalls counts requests, so an unchanged count shows that auto-number 0 was answered without
  // asking for a read or write lock.
  const int32_t calls = orte.LockCalls;
  EXPECT_EQ(orte.RecordNoOfId(0), TNvxNumberResult::Value(0));
  EXPECT_EQ(orte.LockCalls, calls) << "no index is asked for auto-number 0";
  EXPECT_EQ(orte.RecordIdOfRecordNo(3), TNvxNumberResult::Value(ids[2]));
  // ReadLocks is a depth: 0 means that each read lock taken by the lookups above was given back.
  EXPECT_EQ(orte.ReadLocks, 0);

  FileRelation& plain = AddTable(9, "Plain.dat", 5, {TableColumn("A", ctLongInt)});
  std::vector<uint8_t> record = plain.NewRecord();
  // Preset to 7 so that INT32_MIN below proves that a failed GetRecordId overwrites the output.
  int32_t id = 7;
  EXPECT_FALSE(plain.GetRecordId(record.data(), id));
  EXPECT_EQ(id, INT32_MIN);
  EXPECT_FALSE(plain.SetRecordId(record.data(), 5));
  EXPECT_EQ(plain.RecordIdOfRecordNo(1), TNvxNumberResult::Error(NvxErr::NoAutoNumberColumn));

  record = orte.NewRecord();
  EXPECT_TRUE(orte.SetRecordId(record.data(), 12));
  EXPECT_TRUE(orte.GetRecordId(record.data(), id));
  EXPECT_EQ(id, 12);
  // The call still reports success and replaces the 12 set before with 0; a return of false is
  // what a table without an auto-number column gives.
  EXPECT_TRUE(orte.SetRecordId(record.data(), 0));
  int32_t stored = -1;
  orte.GetIntegerField(record.data(), 1, stored);
  EXPECT_EQ(stored, 0) << "an auto-number below 1 is none";
}

TEST_F(LinksTest, ADisplayTextLinksToTheRecordThatShowsItAndToNoNeighbour) {
  EXPECT_EQ(kunden.LinkIdOfText(3, u"Hamburg"), TNvxNumberResult::Value(ids[1]));
  EXPECT_EQ(kunden.LinkIdOfText(3, u"hamburg"), TNvxNumberResult::Value(ids[1])) << "shown texts ignore case";
  // Neither lookup may add a record, so the count is still the three of the fixture.
  EXPECT_EQ(orte.GetRecordCount(), 3);

  // "Bonn" lies between Berlin and Hamburg: it gets a record of its own.
  const TNvxNumberResult bonn = kunden.LinkIdOfText(3, u"Bonn");
  // The next key after "Bonn" is Hamburg's, so a lookup that accepted the nearest record would
  // return ids[1]. Instead the count goes from 3 to 4 and the new auto-number leads to record 4.
  ASSERT_TRUE(bonn.Ok());
  EXPECT_EQ(orte.GetRecordCount(), 4);
  EXPECT_EQ(orte.RecordNoOfId(bonn.Value()), TNvxNumberResult::Value(4));
  EXPECT_EQ(OrtName(4), "Bonn");
  EXPECT_EQ(kunden.LinkIdOfText(3, u"Bonn"), bonn) << "and is found from then on";
  // "Zwickau" sorts behind the last key, so here the search has no next record at all; the outcome
  // must still be a new record.
  const TNvxNumberResult zwickau = kunden.LinkIdOfText(3, u"Zwickau");
  ASSERT_TRUE(zwickau.Ok());
  EXPECT_EQ(orte.GetRecordCount(), 5);
  EXPECT_NE(zwickau, bonn);

  // Stored as a Link column's value from a text.
  std::vector<uint8_t> record = kunden.NewRecord();
  // The variant holds a text while the column holds a link, so storing it has to go through the
  // same translation from text to auto-number.
  ASSERT_EQ(kunden.SetFieldFromVariant(record.data(), 3, [] {
    TNvxVariant text;
    text.SetString(u"K\u00F6ln");
    return text;
  }()), TNvxResult::Success());
  int32_t linked = 0;
  EXPECT_TRUE(kunden.GetLinkField(record.data(), 3, linked));
  EXPECT_EQ(linked, ids[2]);

  // An empty text is a valid "no link" and yields 0 without an error.
  EXPECT_EQ(kunden.LinkIdOfText(3, u""), TNvxNumberResult::Value(0));
  EXPECT_EQ(kunden.LinkIdOfText(2, u"Berlin"), TNvxNumberResult::Value(0)) << "no link column";
  // The target is looked up in the process-wide list by its slot, so taking orte out makes it
  // unreachable although the table itself is still open.
  NvxRelationList().Clear(TRelationList::GlobalNumber(1, kOrte));
  EXPECT_EQ(kunden.LinkIdOfText(3, u"Berlin"), TNvxNumberResult::Error(NvxErr::TableNotFound));
  EXPECT_EQ(services->ErrorArg(), "Orte");
  // Puts the entry back as AddTable made it, so the teardown starts from the usual state.
  NvxRelationList().SetItem(TRelationList::GlobalNumber(1, kOrte), &orte);
}

TEST_F(LinksTest, ADisplayTextIsFoundExactlyOrAsTheNextRecord) {
  // The preset -1 is none of the three outcomes: 2 for an exact match, 1 for the next record in
  // display order, 0 when the text lies behind the last key.
  int16_t found = -1;
  EXPECT_EQ(orte.FindByIdDisplayText(u"K\u00F6ln", found), TNvxNumberResult::Value(ids[2]));
  EXPECT_EQ(found, 2);
  // "Dortmund" falls between Berlin and Hamburg, so Hamburg's auto-number comes back with outcome
  // 1.
  EXPECT_EQ(orte.FindByIdDisplayText(u"Dortmund", found), TNvxNumberResult::Value(ids[1]));
  EXPECT_EQ(found, 1);
  EXPECT_EQ(orte.FindByIdDisplayText(u"Zeitz", found), TNvxNumberResult::Value(0));
  EXPECT_EQ(found, 0);
  // kunden does have an auto-number column; the same error code also stands for the missing
  // display index.
  EXPECT_EQ(kunden.FindByIdDisplayText(u"Meier", found), TNvxNumberResult::Error(NvxErr::NoAutoNumberColumn))
      << "a table without display index";
}

TEST_F(LinksTest, ALinkedRecordShowsItsDisplayText) {
  std::u16string text;
  EXPECT_EQ(kunden.GetLinkDisplayText(3, ids[0], text), TNvxResult::Success());
  EXPECT_EQ(text, u"Berlin");
  // GetIdDisplayText of the file relation gives error 98 for an unknown auto-number, but a link
  // column reports success. The text held "Berlin" before, so the empty result also shows that it
  // is cleared.
  EXPECT_EQ(kunden.GetLinkDisplayText(3, 999, text), TNvxResult::Success());
  EXPECT_EQ(text, u"") << "a record that is gone shows nothing";
  EXPECT_EQ(kunden.GetLinkDisplayText(2, ids[0], text), TNvxResult::Error(NvxErr::WrongColumnType));
  EXPECT_EQ(services->ErrorArg(), "Name");
  FileRelation& plain = AddTable(9, "Plain.dat", 5, {TableColumn("A", ctLongInt)});
  // The link now leads to an open table without an auto-number column, and the error argument
  // names that target rather than the column.
  Link(kunden, 3).TargetSlot = 9;
  EXPECT_EQ(kunden.GetLinkDisplayText(3, 1, text), TNvxResult::Error(NvxErr::NoAutoNumberColumn));
  EXPECT_EQ(services->ErrorArg(), plain.Name());
  Link(kunden, 3).TargetSlot = 0;
  EXPECT_EQ(kunden.GetLinkDisplayText(3, 1, text), TNvxResult::Error(NvxErr::TableNotFound));
}

TEST_F(LinksTest, PartnerTextsAddOnlyTheMissingRelationRows) {
  FileRelation& projekte = AddTable(kProjekte, "Projekte.dat", 5,
                                    {TableColumn("Nr", ctRecordId, 1), TableColumn("Titel", ctString, 20),
                                     TableColumn("Orte", ctRelation, 0, false, u"Orte")});
  FileRelation& paare = AddTable(kPaare, "Orte.rel", 5,
                                 {TableColumn("Eigner", ctLink, 0, false, u"Projekte"),
                                  TableColumn("Partner", ctLink, 0, false, u"Orte")});
  // A relation column needs two slots: TargetSlot is the table of pairs and PartnerSlot the table
  // whose records are shown.
  TNvxAdlColumnDef& relation = Link(projekte, 3);
  relation.TargetSlot = kPaare;
  relation.PartnerSlot = kOrte;
  // The pair index of a relation table lies in slot 3.
  for (const char* definition : {"Partner", "Eigner", "Partner, Eigner", "Eigner, Partner"})
    ASSERT_TRUE(paare.CreateIndexFromText(std::string("P") + definition[0] + std::to_string(paare.HighestIndexSlot() + 1),
                                          definition, {}, 0, false).Ok());
  // The pair table has neither an auto-number nor display columns, so no system index takes a slot
  // and the four definitions fill slots 0 to 3 in order. The last one begins with column 1, the
  // owner.
  ASSERT_EQ(NvxIndexDescColumn(paare.GetIndex(3)->Description(), 1), 1);

  // SetRelationFromText takes no record, so the owner's auto-number has to stand in the relation's
  // own buffer before the call.
  uint8_t* owner = projekte.RecordBuffer();
  ASSERT_EQ(projekte.InitNewRecord(owner), TNvxResult::Success());
  int32_t ownId = 0;
  ASSERT_TRUE(projekte.GetRecordId(owner, ownId));
  std::vector<uint8_t> pair = paare.NewRecord();
  paare.SetLinkField(pair.data(), 1, false, ownId);
  paare.SetLinkField(pair.data(), 2, false, ids[1]);
  paare.Append(pair);

  // The text is split at "/" and blanks around the parts are dropped. One row for Hamburg exists,
  // two are added, which makes 3, and Celle also becomes a new record in orte.
  EXPECT_EQ(projekte.SetRelationFromText(3, u" Berlin / Hamburg /Celle  "), TNvxResult::Success());
  EXPECT_EQ(paare.GetRecordCount(), 3) << "Berlin and Celle are added, Hamburg was there";
  EXPECT_EQ(orte.GetRecordCount(), 4);
  EXPECT_EQ(OrtName(4), "Celle");
  // Both partners have rows already, and Hamburg's row stays although the text leaves it out: rows
  // are added, not removed.
  EXPECT_EQ(projekte.SetRelationFromText(3, u"Celle/Berlin"), TNvxResult::Success());
  EXPECT_EQ(paare.GetRecordCount(), 3);
  EXPECT_EQ(projekte.GetRelationTableName("Orte"), "Orte.rel");
}

TEST_F(RelationFilesTest, LongValuesAreReadOnlyForAChain) {
  FileRelation& table = AddTable(1, "Akten.dat", 5,
                                 {TableColumn("M", ctMemo), TableColumn("B", ctBlob), TableColumn("W", ctWideMemo)});
  std::vector<uint8_t> record = table.NewRecord();
  std::string text;
  std::u16string wide;
  EXPECT_EQ(table.GetMemoText(record.data(), 1, false, -1, text), TNvxResult::Success());
  EXPECT_EQ(table.GetBlobData(record.data(), 2, text), TNvxResult::Success());
  EXPECT_EQ(table.GetBlobWideText(record.data(), 3, wide), TNvxResult::Success());
  EXPECT_EQ(table.GetBlobSizeOf(record.data(), 2), TNvxNumberResult::Value(0));
  EXPECT_EQ(table.GetBlobTagOf(record.data(), 2), 0);
  EXPECT_EQ(text, "");
  EXPECT_EQ(table.LongValueReads, 0) << "block 0 reaches no file";
  EXPECT_EQ(table.GetMemoSizeOf(record.data(), 1), TNvxNumberResult::Value(0));
  EXPECT_EQ(table.LongValueReads, 1) << "the memo size is asked for block 0 as well";

  ASSERT_EQ(table.WriteMemo(record.data(), 1, "Notiz"), TNvxResult::Success());
  // The literal is split because "B" is a hex digit and would otherwise be read as part of the
  // escape before it. The length is 2 leading bytes plus 4 letters, 6 in all.
  ASSERT_EQ(table.WriteBlob(record.data(), 2, std::string("\x42\x4D" "Bild", 6)), TNvxResult::Success());
  ASSERT_EQ(table.WriteBlobWide(record.data(), 3, u"Gr\u00FC\u00DFe"), TNvxResult::Success());
  EXPECT_EQ(table.GetMemoText(record.data(), 1, false, -1, text), TNvxResult::Success());
  EXPECT_EQ(text, "Notiz");
  EXPECT_EQ(table.GetBlobSizeOf(record.data(), 2), TNvxNumberResult::Value(6));
  // The tag is the first two bytes read as a little-endian word: 0x42 then 0x4D gives 0x4D42.
  EXPECT_EQ(table.GetBlobTagOf(record.data(), 2), 0x4D42);
  EXPECT_EQ(table.GetBlobWideText(record.data(), 3, wide), TNvxResult::Success());
  EXPECT_EQ(wide, u"Gr\u00FC\u00DFe");
}

TEST_F(RelationFilesTest, RelationTableNamesKeepEightCharactersAtLevelOne) {
  FileRelation& old = AddTable(1, "Alt.dat", 1, {TableColumn("A", ctSmallInt)});
  // At level 1 the name is cut to its first eight characters before the extension is added; at
  // level 5 below it stays whole.
  EXPECT_EQ(old.GetRelationTableName("Partnerliste"), "Partnerl.rel");
  FileRelation& current = AddTable(2, "Neu.dat", 5, {TableColumn("A", ctLongInt)});
  EXPECT_EQ(current.GetRelationTableName("Partnerliste"), "Partnerliste.rel");
  EXPECT_EQ(NvxTableNameOfFile("Daten\\Kunden.DAT"), "Kunden");
  // The folder is dropped after either kind of separator, and the data file extension goes in any
  // case, but ".rel" stays. That keeps a relation table apart from a table of the same base name.
  EXPECT_EQ(NvxTableNameOfFile("Daten/Orte.rel"), "Orte.rel");
  EXPECT_TRUE(NvxSameTableName("Daten\\Kunden.dat", "Kunden"));
  EXPECT_FALSE(NvxSameTableName("Orte.rel", "Orte"));
}

} // namespace
