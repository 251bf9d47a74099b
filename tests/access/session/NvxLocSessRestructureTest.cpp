// Restructuring a table keeps every record, its indexes and full-text indexes
// (under renamed columns too); a cancel, a refused record, an incompatible
// column or a process killed in the middle leaves the old table whole.
// Deleting and renaming need the table to themselves.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "access/fulltext/NvxFTIndexFile.h"
#include "foundation/NvxCodePage.h"
#include "storage/NvxRelationList.h"
#include "tests/access/LocalSessionTestSupport.h"
#include "tests/support/ForkedChild.h"

namespace {
namespace loc_sess_restructure_test {

using namespace sessiontest;
namespace fs = std::filesystem;

// The refusal test compares OpenFlags() with this value after each failed AlterTable, so the open
// in MakeKunden and that comparison have to go on using the same constant.
constexpr uint16_t kAllRights = kNvxOpenRights;
// The expected figures hang on this number: a third of the notes hold "Haus" (200), every tenth
// name repeats (60, written out as "60 /" in the refusal test), 571 records have an Nr of at most
// 4000, and the kill while copying comes at record 300. Keep it divisible by 2, 3 and 10, and
// adjust the written-out 60 when it changes.
constexpr int32_t kRows = 600;

// One record as the test compares it: the raw bytes of each column named,
// and the texts of its memo columns.
using Row = std::map<std::string, std::string>;

// Marks a column of the new layout as fed from an old one. Source is the 1-based column number in
// the table as it stands before the restructure; a column that does not go through here has no
// source and comes out as a new one, as Ort does. An old column that no specification names is
// dropped.
TNvxColumnInfoRec From(TNvxColumnInfoRec Spec, int16_t Source) {
  Spec.SourceColumn = Source;
  return Spec;
}

class RestructureTest : public SessionTest {
protected:
  // This body runs before the SessionTest part is destroyed, so the sessions end while the things
  // the base class holds still exist.
  ~RestructureTest() override { EndSessions(); }

  // The order counts: the tests address these columns by number (Id 1, Name 2, Nr 3, Notiz 4),
  // both when they fill records and as the sources of a restructure. Id names the column Name in
  // its last argument, so a layout that renames or drops Name has to name another column there.
  static TNvxFieldSpecList KundenColumns() {
    return {Column("Id", ctRecordId, 1, "Name"), Column("Name", ctString, 20), Column("Nr", ctLongInt),
            Column("Notiz", ctMemo)};
  }
  // Kunden with kRows records (every tenth name twice), an index on Name and
  // a full-text index on Notiz; open in the returned slot.
  TNvxRltnIdx MakeKunden(TNvxLocalSession& Session, bool WithFulltext = true) {
    // The word table has to exist with its index before the full-text index below can be given its
    // name. It is an ordinary table of the same folder, so a test that builds Kunden twice in one
    // folder must delete Woerter as well.
    EXPECT_EQ(Session.CreateTable(NewTable("Woerter", {Column("Wort", ctString, 40), Column("Id", ctRecordId, 1)})),
              TNvxResult::Success());
    const TNvxResult words = Session.OpenTable("Woerter", {}, true, false, false, kAllRights);
    EXPECT_TRUE(TableIn(Session, words).CreateIndex("NachWort", "Wort", {}, 0, false).Ok());
    EXPECT_EQ(Session.CreateTable(NewTable("Kunden", KundenColumns())), TNvxResult::Success())
        << Session.Services().GetErrorText();
    const TNvxResult slot = Session.OpenTable("Kunden", {}, false, false, true, kAllRights);
    TNvxTable& t = TableIn(Session, slot);
    std::vector<uint8_t> record(static_cast<size_t>(t.GetRecordSize()));
    for (int32_t i = 1; i <= kRows; ++i) {
      EXPECT_EQ(t.InitNewRecord(record.data()), TNvxResult::Success());
      // Record 10 gets "Kunde9", the name of record 9, record 20 gets "Kunde19", and so on: 60
      // names occur twice. A unique key over Name must therefore fail, and a search for Kunde9
      // finds two records.
      t.SetStringField(record.data(), 2, false, "Kunde" + std::to_string(i % 10 == 0 ? i - 1 : i));
      t.SetIntegerField(record.data(), 3, false, i * 7);
      TNvxBlobDataList note(1);
      note[0].ColumnNo = 4;
      // Records 3, 6, 9 and so on share a note with the word the tests search for; the other notes
      // carry their record number, so a memo that ended up with the wrong record shows. No note is
      // empty, which Rows relies on.
      note[0].Text = i % 3 == 0 ? "Haus am See" : "Wald und Feld " + std::to_string(i);
      EXPECT_TRUE(t.AppendRecord(record.data(), note).Ok()) << Session.Services().GetErrorText();
    }
    // Both indexes are made after the records are in, so they are built over a filled table rather
    // than key by key.
    EXPECT_TRUE(t.CreateIndex("NachName", "Name", {}, 0, false).Ok()) << Session.Services().GetErrorText();
    if (WithFulltext) {
      // Unlike CreateIndex, this call reports success as a plain 0, hence the comparison instead
      // of Ok().
      EXPECT_EQ(t.CreateFulltextIndex("Volltext", "Notiz", {}, "Woerter"), 0) << Session.Services().GetErrorText();
    }
    return slot.Value();
  }
  // Reads the table in the order of FirstRecord and NextRecord into maps keyed by column name. Two
  // layouts can so be compared although their columns lie at other offsets. The walk ends at the
  // first step that is not Ok, so callers compare the number of rows too.
  static std::vector<Row> Rows(TNvxTable& Table, const std::vector<std::string>& Columns) {
    std::vector<Row> rows;
    std::vector<uint8_t> record(static_cast<size_t>(Table.GetRecordSize()));
    for (TNvxNumberResult n = Table.FirstRecord(); n.Ok(); n = Table.NextRecord(n.Value())) {
      EXPECT_EQ(Table.ReadRecord(n.Value(), record.data()), TNvxResult::Success());
      Row row;
      for (const std::string& name : Columns) {
        const int16_t column = Table.ColumnByName(name);
        const TNvxColumnDef* def = Table.GetColumnDef(column);
        // A name the table does not have is reported and left out of the row; the other columns
        // are still collected, and a later at() on the missing name throws.
        if (def == nullptr) {
          ADD_FAILURE() << "no column " << name;
          continue;
        }
        if (def->ColumnType == ctMemo) {
          std::string text;
          // A memo is compared by its text, fetched through the table, and not by the bytes its
          // column has in the record buffer.
          EXPECT_EQ(Table.GetMemoText(record.data(), column, false, -1, text), TNvxResult::Success());
          EXPECT_FALSE(text.empty()) << "every record has a note";
          row[name] = text;
        } else {
          // The slice is the column's stored form, including the length byte of a string, so it is
          // a byte comparison and not one of converted values. Name and Kunde compare equal
          // because both are strings of 20 and thus equally wide.
          row[name].assign(reinterpret_cast<const char*>(record.data()) + def->Offset,
                           static_cast<size_t>(def->DataSize()));
        }
      }
      rows.push_back(std::move(row));
    }
    return rows;
  }
  static std::vector<Row> KundenRows(TNvxTable& Table) { return Rows(Table, {"Id", "Name", "Nr", "Notiz"}); }
  // Turns the result into a set of record numbers by asking for each number from 1 to the record
  // count. Sets taken before and after a restructure can be compared directly, since the records
  // keep their numbers.
  static std::set<int32_t> Search(TNvxTable& Table, std::u16string_view Text) {
    TNvxFulltextResult result("Volltext", Table.GetRecordCount(), Text);
    EXPECT_EQ(Table.FulltextSearch("Volltext", Text, 0, result), TNvxResult::Success());
    std::set<int32_t> found;
    for (int32_t r = 1; r <= Table.GetRecordCount(); ++r)
      if (result.Contains(r)) found.insert(r);
    return found;
  }
  // Every file of the database folder with its size.
  std::map<std::string, uintmax_t> Files() const {
    // The tests compare two of these maps to show that a refused operation changed nothing, so a
    // file that appeared, vanished or changed its size shows. Subfolders and files ending in .net
    // are left out and do not count as a change.
    std::map<std::string, uintmax_t> files;
    for (const auto& entry : fs::directory_iterator(dir.Path()))
      if (entry.is_regular_file() && entry.path().extension() != ".net")
        files[entry.path().filename().string()] = entry.file_size();
    return files;
  }
  // Judges by the name alone: a leading tilde, or a tilde before a dot or an exclamation mark. A
  // user table whose own name begins with a tilde would count as well, so ask before such a table
  // is created.
  bool HasWorkingFiles() const {
    for (const auto& [name, size] : Files())
      if (name.front() == '~' || name.find("~.") != std::string::npos || name.find("~!") != std::string::npos)
        return true;
    return false;
  }
  // Keeps Id, renames Name to Kunde, drops Nr, keeps Notiz, adds Ort.
  static TNvxAlteration RenameDropAdd() {
    // The sources are 1, 2 and 4; old column 3 (Nr) is named by none and goes. Id refers to Kunde,
    // the new name, because its last argument is resolved in the new layout.
    TNvxAlteration alteration;
    alteration.Specs = {From(Column("Id", ctRecordId, 1, "Kunde"), 1), From(Column("Kunde", ctString, 20), 2),
                        From(Column("Notiz", ctMemo), 4), Column("Ort", ctString, 30)};
    return alteration;
  }
};

TEST_F(RestructureTest, KeptColumnsStayByteEqualIndexesFollowRenamedColumnsAndFulltextIsCarried) {
  Open(S(), dir.Path().string());
  const TNvxRltnIdx slot = MakeKunden(S());
  TNvxTable& before = TableIn(S(), TNvxResult::Value(slot));
  const std::vector<Row> old = KundenRows(before);
  const std::set<int32_t> haus = Search(before, u"Haus");
  // Pins the starting set at 200 records, so that the later comparison of the two searches cannot
  // succeed on two empty sets.
  ASSERT_EQ(haus.size(), static_cast<size_t>(kRows / 3));

  ASSERT_EQ(S().AlterTable(slot, RenameDropAdd()), TNvxResult::Success()) << S().Services().GetErrorText();

  // The slot number outlives the restructure, but the table is fetched from it anew; the tests do
  // not go on using the reference they had before AlterTable.
  TNvxTable& after = TableIn(S(), TNvxResult::Value(slot));
  EXPECT_EQ(after.Name(), "Kunden");
  EXPECT_EQ(after.ColumnCount(), 4);
  // 0 is the answer for a name that is no column, since column numbers begin at 1.
  EXPECT_EQ(after.ColumnByName("Nr"), 0);
  const std::vector<Row> now = Rows(after, {"Id", "Kunde", "Notiz", "Ort"});
  ASSERT_EQ(now.size(), old.size());
  // Row i of the walk is record i + 1, because no record was ever deleted. The new rows must come
  // in the old order, with the old bytes under the new column names, and Ort must be empty in each
  // of them.
  for (size_t i = 0; i < old.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(now[i].at("Id"), old[i].at("Id"));
    EXPECT_EQ(now[i].at("Kunde"), old[i].at("Name"));
    EXPECT_EQ(now[i].at("Notiz"), old[i].at("Notiz"));
    std::string ort;
    std::vector<uint8_t> record(static_cast<size_t>(after.GetRecordSize()));
    ASSERT_EQ(after.ReadRecord(static_cast<int32_t>(i + 1), record.data()), TNvxResult::Success());
    after.GetFieldAsString(record.data(), 4, ort);
    EXPECT_EQ(ort, "");
  }
  const TNvxResult index = after.FindIndex("NachName");
  ASSERT_TRUE(index.Ok()) << "the user index keeps its name";
  std::string definition;
  // The index is found by its unchanged name, but its definition must now read Kunde: the field it
  // refers to has been translated along with the column.
  after.GetIndexDescText(static_cast<uint8_t>(index.Value()), true, definition, 0, false);
  EXPECT_EQ(definition, "Kunde");
  EXPECT_EQ(Search(after, u"Haus"), haus) << "the full-text index came along";
  EXPECT_EQ(FakeAccessor::Of(S().DefaultAccessor(slot))->Name(), "AlterTable_Base");
  EXPECT_FALSE(HasWorkingFiles());
}

// The refusals run one after another on the same slot, so each one also starts from the state the
// one before left behind. A refusal that damaged the table, lost an index or changed the open
// flags would show at once or in the next case.
TEST_F(RestructureTest, EveryRefusalLeavesTheOldTableWholeAndOpen) {
  Open(S(), dir.Path().string());
  const TNvxRltnIdx slot = MakeKunden(S());
  const std::vector<Row> old = KundenRows(TableIn(S(), TNvxResult::Value(slot)));

  TNvxAlteration cancelled = RenameDropAdd();
  int32_t calls = 0;
  // A result other than 0 asks for the cancel. Letting the first half pass makes sure that records
  // have already been copied into the new table when the restructure has to be undone.
  cancelled.Progress = [&](int32_t Done, int32_t Total) -> int16_t {
    ++calls;
    return Done >= Total / 2 ? 1 : 0;
  };
  TNvxCandidateKeyDefs uniqueName;
  uniqueName.Add(std::make_unique<TNvxCandidateKeyDef>("EinName", false, "Name"));
  // Keeps all four columns with sources 1 to 4, so nothing but the unique key can be the reason
  // for the refusal. The alteration holds only a pointer to the key definitions, so uniqueName
  // must live until AlterTable has run.
  TNvxAlteration duplicates;
  duplicates.Specs = KundenColumns();
  for (int16_t i = 0; i < 4; ++i) duplicates.Specs[static_cast<size_t>(i)].SourceColumn = static_cast<int16_t>(i + 1);
  duplicates.CandidateKeys = &uniqueName;
  TNvxAlteration notANumber = RenameDropAdd();
  notANumber.Specs[1] = From(Column("Kunde", ctLongInt), 2); // "Kunde1" is no number
  TNvxAlteration incompatible = RenameDropAdd();
  // Notiz is already the source of the new Notiz here, which is allowed: one old column may feed
  // several new ones. The refusal comes from the pairing of types alone.
  incompatible.Specs.push_back(From(Column("Bild", ctBlob), 4)); // a memo cannot become a blob
  TNvxAlteration dropIndexed;
  // Id has to refer to Nr here, since its former reference Name is gone; otherwise the layout
  // itself would be faulty and the index would not be the reason for the refusal.
  dropIndexed.Specs = {From(Column("Id", ctRecordId, 1, "Nr"), 1), From(Column("Nr", ctLongInt), 3),
                       From(Column("Notiz", ctMemo), 4)}; // Name goes, NachName holds it

  // Argument is a part of the error text that has to name the culprit. An empty one is found in
  // every text, so the cancel is checked by its error number alone.
  struct Case {
    const char* What;
    const TNvxAlteration& Alteration;
    int16_t Error;
    const char* Argument;
  };
  // 60 is the number of repeated names among the 600 records. The 1 in parentheses is the record
  // whose value did not convert: "Kunde1" in the first record already stops the copying.
  const Case cases[] = {
      {"cancelled half-way", cancelled, 114, ""},
      {"a unique key over repeated names", duplicates, 30, "60 /"},
      {"a memo into a blob", incompatible, 44, "Notiz -> Bild"},
      {"names into numbers", notANumber, 44, "Name -> Kunde (1)"},
      {"dropping an indexed column", dropIndexed, 28, "NachName: Name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    EXPECT_EQ(S().AlterTable(slot, c.Alteration), TNvxResult::Error(c.Error));
    EXPECT_NE(S().Services().GetErrorText().find(c.Argument), std::string::npos) << S().Services().GetErrorText();
    TNvxTable& table = TableIn(S(), TNvxResult::Value(slot));
    EXPECT_TRUE(table.IsOpen());
    EXPECT_EQ(table.OpenFlags(), kAllRights) << "opened again as before";
    EXPECT_EQ(KundenRows(table), old);
    EXPECT_TRUE(table.FindIndex("NachName").Ok());
    EXPECT_EQ(Search(table, u"Haus").size(), static_cast<size_t>(kRows / 3));
  }
  // Only the cancelled case carries the callback, so the count is its alone; more than two calls
  // show that it did not end at the first report.
  EXPECT_GT(calls, 2) << "the cancel came from the progress callback";
  // The cancel must not outlast the restructure it ended: a flag left standing would still be
  // there for the session's next operation.
  EXPECT_FALSE(S().Cancel.load());
}

// A column may change its type across classes: every value is converted,
// and the caller learns how many values had to change to fit (a cut text, a
// rounded number). A value that converts to nothing stops the restructure.
TEST_F(RestructureTest, RetypedColumnsConvertEveryValueAndCountTheValuesThatChanged) {
  Open(S(), dir.Path().string());
  ASSERT_EQ(S().CreateTable(NewTable("Umbau", {Column("Id", ctRecordId, 1, "L"), Column("L", ctLongInt),
                                              Column("S", ctString, 40), Column("F", ctFloat),
                                              Column("D", ctDate), Column("Lang", ctString, 40)})),
            TNvxResult::Success());
  const TNvxResult slot = S().OpenTable("Umbau", {}, false, false, true, kAllRights);
  ASSERT_TRUE(slot.Ok()) << S().Services().GetErrorText();
  struct Source {
    const char* L;
    const char* S;
    const char* F;
    const char* D;
    const char* Lang;
  };
  // The second record is the one that must lose something: 2.5 has a fraction that a whole number
  // cannot keep, and the last text is longer than the ten characters of its new column. The first
  // record fits everywhere.
  const Source sources[] = {{"42", "42", "7", "15.03.2020", "kurz"},
                            {"-5", "-5", "2.5", "31.12.1999", "ein Text, länger als zehn"}};
  {
    TNvxTable& t = TableIn(S(), slot);
    std::vector<uint8_t> r(static_cast<size_t>(t.GetRecordSize()));
    for (const Source& source : sources) {
      ASSERT_EQ(t.InitNewRecord(r.data()), TNvxResult::Success());
      const char* texts[] = {source.L, source.S, source.F, source.D, source.Lang};
      // Column 1 is the record ID and is not set from a text, so column 2 takes texts[0] and
      // column 6 takes texts[4]. The texts are converted to the ANSI form first, because the
      // source holds them as UTF-8, where the umlaut takes two bytes.
      for (int16_t column = 2; column <= 6; ++column)
        ASSERT_EQ(t.SetFieldFromText(r.data(), column, false, NvxUtf8ToAnsi(texts[column - 2])), TNvxResult::Success());
      ASSERT_TRUE(t.AppendRecord(r.data(), {}).Ok()) << S().Services().GetErrorText();
    }
  }
  TNvxAlteration retype;
  // Old columns 4 and 5 each feed two new ones, so the same value is converted once to another
  // type and once to text. Only FZahl and Kurz lose something: 2.5 becomes 3 and the long text is
  // cut.
  retype.Specs = {From(Column("Id", ctRecordId, 1, "LText"), 1), From(Column("LText", ctString, 20), 2),
                  From(Column("SZahl", ctLongInt), 3),          From(Column("FZahl", ctLongInt), 4),
                  From(Column("FText", ctString, 20), 4),       From(Column("DStempel", ctTimeStamp), 5),
                  From(Column("DText", ctString, 20), 5),       From(Column("Kurz", ctString, 10), 6)};
  // Record 2's Float 2.5 is rounded and its long text cut: two values changed.
  ASSERT_EQ(S().AlterTable(slot.Value(), retype), TNvxResult::Value(2)) << S().Services().GetErrorText();
  struct Expected {
    const char* Column;
    const char* First;
    const char* Second;
  };
  // "ein Text, " is exactly ten characters, its last one the blank. A date turned into a time
  // stamp gets midnight, and this addition does not count as a changed value; nor does 2.5 written
  // out as text.
  const Expected expected[] = {
      {"LText", "42", "-5"},         {"SZahl", "42", "-5"},
      {"FZahl", "7", "3"},           {"FText", "7", "2.5"},
      {"DStempel", "15.03.2020_00:00:00.000", "31.12.1999_00:00:00.000"},
      {"DText", "15.03.2020", "31.12.1999"},
      {"Kurz", "kurz", "ein Text, "},
  };
  TNvxTable& t = TableIn(S(), slot);
  ASSERT_EQ(t.GetRecordCount(), 2);
  std::vector<uint8_t> first(static_cast<size_t>(t.GetRecordSize())), second(first.size());
  ASSERT_EQ(t.ReadRecord(1, first.data()), TNvxResult::Success());
  ASSERT_EQ(t.ReadRecord(2, second.data()), TNvxResult::Success());
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.Column);
    std::string one, two;
    (void)t.GetFieldAsString(first.data(), t.ColumnByName(e.Column), one);
    (void)t.GetFieldAsString(second.data(), t.ColumnByName(e.Column), two);
    EXPECT_EQ(one, e.First);
    EXPECT_EQ(two, e.Second);
  }

  // A text that is no number stops the retyping, named by columns and record.
  std::vector<uint8_t> r(static_cast<size_t>(t.GetRecordSize()));
  // The third record is appended to the already retyped table. LText is a string column by now and
  // takes "vier" without complaint; only the way back to a number can fail.
  ASSERT_EQ(t.InitNewRecord(r.data()), TNvxResult::Success());
  ASSERT_EQ(t.SetFieldFromText(r.data(), t.ColumnByName("LText"), false, "vier"), TNvxResult::Success());
  ASSERT_TRUE(t.AppendRecord(r.data(), {}).Ok());
  TNvxAlteration back;
  // The sources count in the present layout, where column 2 is LText and no longer L. The other
  // columns are named by no source, so a restructure that went through would drop them.
  back.Specs = {From(Column("Id", ctRecordId, 1, "L"), 1), From(Column("L", ctLongInt), 2)};
  EXPECT_EQ(S().AlterTable(slot.Value(), back), TNvxResult::Error(44));
  EXPECT_NE(S().Services().GetErrorText().find("LText -> L (3)"), std::string::npos) << S().Services().GetErrorText();
  // After Id, LText, SZahl, FZahl and FText, DStempel is the sixth column. Its place shows that
  // the refused restructure, which would have dropped it, took nothing away.
  EXPECT_EQ(TableIn(S(), slot).ColumnByName("DStempel"), 6) << "the table keeps its columns";
}

TEST_F(RestructureTest, ALeftoverWorkingTableIsReplacedAndATildeTableGetsAnotherWorkingName) {
  Open(S(), dir.Path().string());
  const TNvxRltnIdx slot = MakeKunden(S());
  // Puts a table where the restructure wants to build its own, as an interrupted run might have
  // left it. Its column Alt has nothing to do with Kunden, so taking it over instead of replacing
  // it would show. The stem is used because NewTable takes the name without the extension.
  ASSERT_EQ(S().CreateTable(NewTable(fs::path(TNvxLocalSession::RestructureWorkingName("Kunden.dat")).stem().string(),
                                     {Column("Alt", ctLongInt)})),
            TNvxResult::Success());
  ASSERT_EQ(S().AlterTable(slot, RenameDropAdd()), TNvxResult::Success()) << S().Services().GetErrorText();
  // This has to be asked before ~Tilde is created, whose leading tilde HasWorkingFiles would take
  // for a working file.
  EXPECT_FALSE(HasWorkingFiles());

  // Were the working name of such a table its own name, the restructure would build the new table
  // on top of the old one.
  EXPECT_NE(TNvxLocalSession::RestructureWorkingName("~Kunden.dat"), "~Kunden.dat");
  ASSERT_EQ(S().CreateTable(NewTable("~Tilde", {Column("A", ctLongInt)})), TNvxResult::Success());
  const TNvxResult tilde = S().OpenTable("~Tilde", {}, false, false, false, kAllRights);
  TNvxAlteration add;
  add.Specs = {From(Column("A", ctLongInt), 1), Column("B", ctString, 5)};
  ASSERT_EQ(S().AlterTable(tilde.Value(), add), TNvxResult::Success()) << S().Services().GetErrorText();
  EXPECT_EQ(TableIn(S(), tilde).ColumnCount(), 2);
  EXPECT_TRUE(fs::exists(dir.File("~Tilde.dat")));
}

// A process stopped while it wrote the swap's marker leaves the marker
// without its plan (empty, or cut short) beside the working table: the next
// open of the table removes both and finds the old table whole.
TEST_F(RestructureTest, AMarkerWithoutItsPlanTakesItsWorkingTableAlong) {
  const std::string working = fs::path(TNvxLocalSession::RestructureWorkingName("Kunden.dat")).stem().string();
  // The second marker breaks off in the middle of the working table's name, so it names the old
  // file but no complete partner to swap it with. Both rounds use the same folder.
  for (const std::string marker : {"", "Kunden.dat\t~Kun"}) {
    SCOPED_TRACE(testing::Message() << "marker \"" << marker << "\"");
    Open(S(), dir.Path().string());
    const TNvxRltnIdx made = MakeKunden(S(), false);
    const std::vector<Row> old = KundenRows(TableIn(S(), TNvxResult::Value(made)));
    ASSERT_EQ(S().CreateTable(NewTable(working, {Column("Alt", ctLongInt)})), TNvxResult::Success());
    // The working table and the marker are put in place while the database is closed, as a process
    // that has died would leave them. The cleaning up is expected from the OpenTable that follows.
    ASSERT_EQ(S().CloseDatabase(), TNvxResult::Success());
    // The stream is a temporary, so the file is written and closed at the end of this statement,
    // before the database is opened again.
    std::ofstream(dir.File("Kunden.swp"), std::ios::binary) << marker;

    Open(S(), dir.Path().string());
    const TNvxResult slot = S().OpenTable("Kunden", {}, false, false, true, kAllRights);
    ASSERT_TRUE(slot.Ok()) << S().Services().GetErrorText();
    EXPECT_EQ(KundenRows(TableIn(S(), slot)), old);
    EXPECT_FALSE(HasWorkingFiles());
    EXPECT_FALSE(fs::exists(dir.File("Kunden.swp")));
    // Clears the folder for the next round, in which MakeKunden creates both tables under the same
    // names again.
    for (const char* table : {"Kunden", "Woerter"})
      ASSERT_EQ(S().DeleteTable(table, {}, 1), TNvxResult::Success()) << S().Services().GetErrorText();
    ASSERT_EQ(S().CloseDatabase(), TNvxResult::Success());
  }
}

TEST_F(RestructureTest, ColumnsPairByTypeClass) {
  Open(S(), dir.Path().string());
  ASSERT_EQ(S().CreateTable(NewTable("Typen", {Column("Id", ctRecordId, 1, "Zahl"), Column("Zahl", ctLongInt), Column("Bruch", ctFloat),
                                               Column("Text", ctString, 20), Column("Notiz", ctMemo),
                                               Column("Bild", ctBlob), Column("Zeit", ctTime), Column("Tag", ctDate),
                                               Column("Stempel", ctTimeStamp), Column("Ja", ctBoolean),
                                               Column("Paare", ctRelation, 0, "@")})),
            TNvxResult::Success())
      << S().Services().GetErrorText();
  const TNvxResult slot = S().OpenTable("Typen", {}, false, false, true, kAllRights);
  ASSERT_TRUE(slot.Ok()) << S().Services().GetErrorText();
  struct Case {
    const char* Source;
    const char* Target;
    bool Compatible;
  };
  // Compatibility does not pass on from pair to pair: Stempel goes with both Tag and Zeit, yet Tag
  // and Zeit do not go with each other. Blobs and relation columns pair only with their own kind
  // in these cases.
  const Case cases[] = {
      {"Zahl", "Bruch", true},   {"Bruch", "Zahl", true},    {"Text", "Zahl", true},    {"Zahl", "Text", true},
      {"Notiz", "Text", true},   {"Text", "Notiz", true},    {"Stempel", "Tag", true},  {"Zeit", "Stempel", true},
      {"Tag", "Zeit", false},    {"Zahl", "Tag", false},     {"Ja", "Text", true},      {"Bild", "Bild", true},
      {"Bild", "Bruch", false},  {"Notiz", "Bild", false},   {"Bild", "Notiz", false},  {"Paare", "Paare", true},
      {"Text", "Paare", false},  {"Paare", "Text", false},
  };
  TNvxTable& table = TableIn(S(), slot);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Source << " -> " << c.Target);
    EXPECT_EQ(S().FieldsCompatible(slot.Value(), table.ColumnByName(c.Source), slot.Value(),
                                   table.ColumnByName(c.Target)),
              c.Compatible);
  }
  EXPECT_FALSE(S().FieldsCompatible(slot.Value(), 99, slot.Value(), 1)) << "no such column";
  TNvxColumnPairs pairs;
  // Matched against itself, the table has a namesake of the same type for each of its eleven
  // columns. Ten pairs remain, as the record ID is left out when the third argument is false.
  S().MatchingColumns(slot.Value(), slot.Value(), false, pairs);
  EXPECT_EQ(pairs.size(), static_cast<size_t>(table.ColumnCount() - 1)) << "every column but the auto-number";
}

TEST_F(RestructureTest, CopyRecordsCopiesOnlyTheRecordsTheConditionHolds) {
  Open(S(), dir.Path().string());
  const TNvxRltnIdx kunden = MakeKunden(S(), false);
  ASSERT_EQ(S().CreateTable(NewTable("Auszug")), TNvxResult::Success());
  const TNvxResult auszug = S().OpenTable("Auszug", {}, false, false, false, kAllRights);
  ASSERT_TRUE(auszug.Ok());
  TNvxColumnPairs pairs;
  // Here the target's slot comes first and the source's second; CopyRecords below takes them the
  // other way round. Mixing them up would pair the columns in the wrong direction.
  S().MatchingColumns(auszug.Value(), kunden, false, pairs);
  ASSERT_EQ(pairs.size(), 2u);

  struct Case {
    std::u16string Condition;
    int16_t Error;
    int32_t Written;
  };
  // 571 * 7 is 3997 and 572 * 7 is 4004, so records 572 to 600 are copied, 29 in all. The
  // condition writes kunde9 in lower case while the records hold Kunde9: the comparison must
  // ignore case to find records 9 and 10; record 2 comes in through Nr 14.
  const Case cases[] = {
      {u"", 0, kRows},
      {u"Nr > 4000", 0, kRows - 571},          // i * 7 > 4000 from i = 572 on
      {u"Name = 'kunde9' or Nr = 14", 0, 3},    // "Kunde9" twice (9 and 10), and 2
      {u"Nr < 0", 0, 0},
      {u"Unbekannt > 1", 50, 0},                // no such column: nothing is copied
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(NvxWideToAnsi(c.Condition));
    TNvxTable& target = TableIn(S(), auszug);
    // All cases share one target, so it is emptied first; otherwise the record count would add up
    // over the cases and no longer equal what this copy wrote.
    ASSERT_TRUE(target.DeleteAll().Ok());
    TNvxCopyCount count;
    const TNvxResult copied = S().CopyRecords(kunden, auszug.Value(), {}, c.Condition, pairs, count);
    if (c.Error != 0) {
      EXPECT_EQ(copied, TNvxResult::Error(c.Error));
    } else {
      EXPECT_EQ(copied, TNvxResult::Success()) << S().Services().GetErrorText();
    }
    EXPECT_EQ(count.Written, c.Written);
    EXPECT_EQ(target.GetRecordCount(), c.Written);
    // This is checked after the refused condition too, so the way out through an error has to
    // release the locks like the normal one.
    EXPECT_EQ(target.ReadLockCount() + target.WriteLockCount(), 0) << "the locks are released";
  }
}

// Owner record number and partner record number of every link of a relation table.
std::set<std::pair<int32_t, int32_t>> Links(TNvxRelation& Pairs) {
  // Being a set, it makes the comparison independent of the order of the links, so a rebuilt
  // relation table may store them differently. A link stored twice would count once.
  std::set<std::pair<int32_t, int32_t>> links;
  std::vector<uint8_t> record(static_cast<size_t>(Pairs.GetRecordSize()));
  for (TNvxNumberResult n = Pairs.FirstRecord(); n.Ok(); n = Pairs.NextRecord(n.Value())) {
    EXPECT_EQ(Pairs.ReadRecord(n.Value(), record.data()), TNvxResult::Success());
    int32_t owner = 0, partner = 0;
    Pairs.GetLinkField(record.data(), 1, owner);
    Pairs.GetLinkField(record.data(), 2, partner);
    links.emplace(owner, partner);
  }
  return links;
}

TEST_F(RestructureTest, ARenamedRelationColumnTakesItsRelationTableAlongAndADroppedOneLosesIt) {
  Open(S(), dir.Path().string());
  ASSERT_EQ(S().CreateTable(NewTable("Leute", {Column("Id", ctRecordId, 1, "Name"), Column("Name", ctString, 20),
                                               Column("Freunde", ctRelation, 0, "@"),
                                               Column("Feinde", ctRelation, 0, "@")})),
            TNvxResult::Success())
      << S().Services().GetErrorText();
  const TNvxResult slot = S().OpenTable("Leute", {}, false, false, true, kAllRights);
  ASSERT_TRUE(slot.Ok()) << S().Services().GetErrorText();
  TNvxTable& leute = TableIn(S(), slot);
  std::vector<uint8_t> record(static_cast<size_t>(leute.GetRecordSize()));
  for (int32_t i = 1; i <= 4; ++i) {
    ASSERT_EQ(leute.InitNewRecord(record.data()), TNvxResult::Success());
    leute.SetStringField(record.data(), 2, false, "Person" + std::to_string(i));
    ASSERT_TRUE(leute.AppendRecord(record.data(), {}).Ok());
  }
  // The relation column has its links in a table of its own, named after the column with the
  // ending .rel. It was opened along with Leute, so it can be looked up by that name.
  TNvxRelation& freunde = *S().RelationBySlot(S().SlotByName("Freunde.rel"));
  std::vector<uint8_t> link(static_cast<size_t>(freunde.GetRecordSize()));
  const std::set<std::pair<int32_t, int32_t>> links{{1, 2}, {1, 3}, {4, 1}};
  for (const auto& [owner, partner] : links) {
    ASSERT_EQ(freunde.InitNewRecord(link.data()), TNvxResult::Success());
    freunde.SetLinkField(link.data(), 1, false, owner);
    freunde.SetLinkField(link.data(), 2, false, partner);
    ASSERT_TRUE(freunde.AppendRecord(link.data(), {}).Ok());
  }
  ASSERT_EQ(freunde.Flush(true), TNvxResult::Success());
  TNvxAlteration alteration;
  // Freunde is column 3 and goes on as Bekannte. Feinde, column 4, has no successor, so its
  // relation table has to go with it.
  alteration.Specs = {From(Column("Id", ctRecordId, 1, "Name"), 1), From(Column("Name", ctString, 20), 2),
                      From(Column("Bekannte", ctRelation, 0, "@"), 3)};

  // A failure leaves the relation tables as they were, without the new one.
  TNvxAlteration cancelled = alteration;
  // Cancels at the first report of a copied record, so the restructure has begun its work when it
  // has to be taken back.
  cancelled.Progress = [](int32_t Done, int32_t) -> int16_t { return Done > 0 ? 1 : 0; };
  EXPECT_EQ(S().AlterTable(slot.Value(), cancelled), TNvxResult::Error(114));
  EXPECT_FALSE(fs::exists(dir.File("Bekannte.rel")));
  EXPECT_TRUE(fs::exists(dir.File("Feinde.rel")));
  EXPECT_EQ(Links(*S().RelationBySlot(S().SlotByName("Freunde.rel"))), links);

  // The same alteration without the callback must now succeed, which also shows that the cancelled
  // attempt left nothing in its way.
  ASSERT_EQ(S().AlterTable(slot.Value(), alteration), TNvxResult::Success()) << S().Services().GetErrorText();
  EXPECT_FALSE(fs::exists(dir.File("Freunde.rel")));
  EXPECT_FALSE(fs::exists(dir.File("Feinde.rel"))) << "the dropped column's relation table goes";
  const TNvxRltnIdx bekannte = S().SlotByName("Bekannte.rel");
  ASSERT_GT(bekannte, 0) << "opened with the table";
  EXPECT_EQ(Links(*S().RelationBySlot(bekannte)), links);
  EXPECT_FALSE(HasWorkingFiles());

  // A renamed relation column's old name taken by another column: both would
  // claim the links.
  TNvxAlteration trade;
  // Column 3 is called Bekannte by now. Renaming it to Andere while a new column takes the name
  // Bekannte would leave two columns with a claim to the file Bekannte.rel, so the restructure is
  // refused before any link moves.
  trade.Specs = {From(Column("Id", ctRecordId, 1, "Name"), 1), From(Column("Name", ctString, 20), 2),
                 From(Column("Andere", ctRelation, 0, "@"), 3), Column("Bekannte", ctRelation, 0, "@")};
  EXPECT_EQ(S().AlterTable(slot.Value(), trade), TNvxResult::Error(71));
  ASSERT_GT(S().SlotByName("Bekannte.rel"), 0);
  EXPECT_EQ(Links(*S().RelationBySlot(S().SlotByName("Bekannte.rel"))), links);
  EXPECT_FALSE(fs::exists(dir.File("Andere.rel")));
}

TEST_F(RestructureTest, AnOlderLevelCarriesItsIndexesThroughWorkingNames) {
  Open(S(), dir.Path().string());
  ASSERT_EQ(S().CreateTable(NewTable("Alt", CustomerColumns(), 3)), TNvxResult::Success());
  const TNvxResult slot = S().OpenTable("Alt", {}, false, false, true, kAllRights);
  TNvxTable& alt = TableIn(S(), slot);
  std::vector<uint8_t> record(static_cast<size_t>(alt.GetRecordSize()));
  for (int32_t i = 1; i <= 50; ++i) {
    ASSERT_EQ(alt.InitNewRecord(record.data()), TNvxResult::Success());
    // The names run from Name99 down to Name50: all different, as the unique index below needs
    // them, and in the opposite order of the records.
    alt.SetStringField(record.data(), 2, false, "Name" + std::to_string(100 - i));
    alt.SetIntegerField(record.data(), 3, false, i);
    ASSERT_TRUE(alt.AppendRecord(record.data(), {}).Ok());
  }
  ASSERT_TRUE(alt.CreateIndex("NachName", "Name", {}, 0, true).Ok()) << S().Services().GetErrorText();
  // At this level an index is a file of its own that bears the index's name. The old and the new
  // table cannot both have a NachName.ind in the folder at once, which is why the new one is built
  // under a working name first.
  ASSERT_TRUE(fs::exists(dir.File("NachName.ind")));

  TNvxAlteration alteration;
  alteration.Level = 3;
  alteration.Specs = {From(Column("Id", ctRecordId, 1, "Kunde"), 1), From(Column("Kunde", ctString, 20), 2),
                      Column("Ort", ctString, 10)};
  ASSERT_EQ(S().AlterTable(slot.Value(), alteration), TNvxResult::Success()) << S().Services().GetErrorText();

  TNvxTable& now = TableIn(S(), slot);
  EXPECT_EQ(now.GetLevel(), 3);
  EXPECT_TRUE(fs::exists(dir.File("NachName.ind")));
  // The working names of the indexes contain $$, which HasWorkingFiles does not look for, so they
  // are checked here.
  for (const auto& [name, size] : Files()) EXPECT_EQ(name.find("$$"), std::string::npos) << name;
  const TNvxResult index = now.FindIndex("NachName");
  ASSERT_TRUE(index.Ok()) << "the index keeps its name";
  std::string definition;
  now.GetIndexDescText(static_cast<uint8_t>(index.Value()), true, definition, 0, false);
  EXPECT_EQ(definition, "Kunde");
  EXPECT_TRUE(now.GetIndex(static_cast<uint8_t>(index.Value()))->IsUnique());
  EXPECT_EQ(now.GetRecordCount(), 50);
}

#ifdef NVX_TEST_DRIVER_DIR
// A table of one collation restructured into another, and deleted from a
// session of another collation: the session ends with the collation of what
// it has open.
TEST_F(RestructureTest, ARestructureMayChangeTheCollationAndADeleteLeavesTheSessionsCollation) {
  Open(S(), dir.Path().string());
  const fs::path drivers = dir.Path() / "drivers";
  fs::create_directories(drivers);
  // The driver is stored under the ending that the table gives as its collation name, Rev, in the
  // folder the session is told to look in.
  fs::copy_file(fs::path(NVX_TEST_DRIVER_DIR) / "NvxLDr60.Reverse", drivers / "NvxLDr60.Rev");
  S().Services().SetDriverDir(drivers.string());
  TNvxNewTable reversed = NewTable("Rueckwaerts");
  reversed.Collation = "Rev";
  ASSERT_EQ(S().CreateTable(reversed), TNvxResult::Success()) << S().Services().GetErrorText();
  const TNvxResult slot = S().OpenTable("Rueckwaerts", {}, false, false, true, kAllRights);
  ASSERT_TRUE(slot.Ok()) << S().Services().GetErrorText();
  ASSERT_EQ(S().Services().CollationName(), "Rev");

  // The alteration names no collation, which means the built-in one. The session then reports "*"
  // while the data file reports an empty name; the two notations stand for the same state.
  TNvxAlteration builtIn;
  builtIn.Specs = CustomerColumns();
  for (int16_t i = 0; i < 3; ++i) builtIn.Specs[static_cast<size_t>(i)].SourceColumn = static_cast<int16_t>(i + 1);
  ASSERT_EQ(S().AlterTable(slot.Value(), builtIn), TNvxResult::Success()) << S().Services().GetErrorText();
  EXPECT_EQ(S().Services().CollationName(), "*");
  EXPECT_EQ(TableIn(S(), slot).DataFile()->CollationName(), "");

  // A failed restructure into "Rev" leaves the session with the table's collation.
  TNvxAlteration refused = builtIn;
  refused.Collation = "Rev";
  // Column 3 is used a second time, as the source of a blob, which its type does not allow. The
  // restructure thus fails although it was asked to change the collation, and the session must not
  // be left in the new one.
  refused.Specs.push_back(From(Column("Zahl", ctBlob), 3));
  EXPECT_EQ(S().AlterTable(slot.Value(), refused), TNvxResult::Error(44));
  EXPECT_EQ(S().Services().CollationName(), "*");
  TNvxAlteration back = builtIn;
  back.Collation = "Rev";
  ASSERT_EQ(S().AlterTable(slot.Value(), back), TNvxResult::Success()) << S().Services().GetErrorText() << S().Services().ErrorArg();
  EXPECT_EQ(S().Services().CollationName(), "Rev");
  EXPECT_EQ(TableIn(S(), slot).DataFile()->CollationName(), "Rev");

  // The table keeps Rev in its file, but the session is put back to the built-in collation and
  // opens another table with it. Deleting Rueckwaerts now needs a collation that differs from that
  // of the open table, and the session must return to "*" afterwards.
  ASSERT_EQ(S().CloseRelation(slot.Value(), true, true), TNvxResult::Success());
  S().Services().ResetCollation();
  ASSERT_EQ(S().CreateTable(NewTable("Vorwaerts")), TNvxResult::Success());
  ASSERT_TRUE(S().OpenTable("Vorwaerts", {}, false, false, true, kAllRights).Ok());
  ASSERT_EQ(S().DeleteTable("Rueckwaerts", {}, 1), TNvxResult::Success()) << S().Services().GetErrorText();
  EXPECT_FALSE(fs::exists(dir.File("Rueckwaerts.dat")));
  EXPECT_EQ(S().Services().CollationName(), "*");
  // Creating and opening one more table shows that the session really works in the collation it
  // reports.
  ASSERT_EQ(S().CreateTable(NewTable("Weitere")), TNvxResult::Success()) << S().Services().GetErrorText();
  EXPECT_TRUE(S().OpenTable("Weitere", {}, false, false, true, kAllRights).Ok()) << S().Services().GetErrorText();
}
#endif

// A process restructuring Kunden is killed at Stage; the next opener finds a
// whole table: the old one before the new one was in place, else the new one.
class RestructureKillTest : public RestructureTest, public testing::WithParamInterface<TNvxRestructureStage> {};

TEST_P(RestructureKillTest, AKilledRestructureLeavesAWholeTable) {
  std::vector<Row> old;
  {
    Open(S(), dir.Path().string());
    // Kunden is written and closed before the fork, so the child opens it from the files like any
    // other process. The rows read here are the yardstick for the table found after the kill.
    old = KundenRows(TableIn(S(), TNvxResult::Value(MakeKunden(S()))));
    ASSERT_EQ(S().CloseDatabase(), TNvxResult::Success());
  }
  const TNvxRestructureStage stage = GetParam();
  // The child inherits copies of the parent's page manager and sessions. It puts a page manager of
  // its own in place first and releases the old one without running its destructor; then it ends
  // the inherited sessions and opens the database afresh. Keep this order, so that ending the
  // sessions no longer works on the parent's page manager.
  nvxtest::ForkedChild child([&](nvxtest::ChildChannel&) {
    (void)NvxReplacePageManager(std::make_unique<TNvxPageManager>()).release();
    EndSessions(); // the child's session is the one the language reads
    TNvxLocalSession& session = NewSession();
    session.SetLocation(dir.Path().string());
    if (session.OpenDatabase().Failed()) return 2;
    const TNvxResult slot = session.OpenTable("Kunden", {}, false, false, true, kAllRights);
    if (slot.Failed()) {
      fprintf(stderr, "child: %s\n", session.Services().GetErrorText().c_str());
      return 3;
    }
    int32_t copied = 0;
    session.RestructureHook = [&](TNvxRestructureStage At) {
      // RecordCopied is reported per record, so the kill waits for number 300, in the middle of
      // the copying; the other stages kill at their first report. The counter moves only at
      // RecordCopied, since the conditions before it cut the evaluation short. SIGKILL leaves the
      // process no chance to tidy up.
      if (At == stage && (At != TNvxRestructureStage::RecordCopied || ++copied == kRows / 2)) raise(SIGKILL);
    };
    const TNvxResult altered = session.AlterTable(slot.Value(), RenameDropAdd());
    fprintf(stderr, "not killed: %d %s\n", altered.Raw(), session.Services().GetErrorText().c_str());
    return 4;
  });
  // The child's own return codes are 2, 3 and 4; -1 stands for an end by signal. A child that
  // finished the restructure returns 4 and fails here, so the stage was truly reached.
  EXPECT_EQ(child.Wait(), -1) << "killed by the signal";

  TNvxLocalSession& session = S();
  Open(session, dir.Path().string());
  const TNvxResult slot = session.OpenTable("Kunden", {}, false, false, true, kAllRights);
  ASSERT_TRUE(slot.Ok()) << session.Services().GetErrorText();
  TNvxTable& table = TableIn(session, slot);
  EXPECT_EQ(Search(table, u"Haus").size(), static_cast<size_t>(kRows / 3));
  // NewInPlace is the point of no return: from there on the opener must come out at the new
  // layout, with Kunde in place of Name. At the two earlier stages it must find the old rows, byte
  // for byte, and the old index.
  if (stage == TNvxRestructureStage::NewInPlace) {
    const std::vector<Row> now = Rows(table, {"Id", "Kunde", "Notiz"});
    ASSERT_EQ(now.size(), old.size());
    for (size_t i = 0; i < old.size(); ++i) EXPECT_EQ(now[i].at("Kunde"), old[i].at("Name"));
  } else {
    EXPECT_EQ(KundenRows(table), old);
    EXPECT_TRUE(table.FindIndex("NachName").Ok());
  }
  EXPECT_FALSE(fs::exists(dir.File(fs::path(TNvxLocalSession::RestructureBackupName("Kunden.dat")).string())));
  // The table restructures again over whatever the killed one left.
  if (stage != TNvxRestructureStage::NewInPlace) {
    EXPECT_EQ(session.AlterTable(slot.Value(), RenameDropAdd()), TNvxResult::Success())
        << session.Services().GetErrorText();
  }
  EXPECT_FALSE(HasWorkingFiles());
}

INSTANTIATE_TEST_SUITE_P(Stages, RestructureKillTest,
                         testing::Values(TNvxRestructureStage::RecordCopied, TNvxRestructureStage::OldMovedAside,
                                         TNvxRestructureStage::NewInPlace));

// A restructure of a table with a memo, a blob and three indexes is killed
// after each rename of its swap in turn, and after each old file deleted once
// it is committed: the next opener finds the old table or the new one, whole,
// with every memo and blob as it was and every index holding one key per
// record; no backup, working file or marker stays.
class RestructureSwapTest : public RestructureTest {
protected:
  static constexpr int32_t kKonten = 150;
  // The lengths run from a bare "Notiz 7" to 1800 characters more for N = 6, so short and long
  // memos alternate and a memo given to the wrong record is noticed.
  static std::string NoteOf(int32_t N) { return "Notiz " + std::to_string(N) + std::string(size_t(N % 7) * 300, 'n'); }
  // The size goes from 50 to 8050 bytes and the letter changes with each record. For N = 27 it is
  // 50 + 2 * 2000 = 4050 times the letter b.
  static std::string PictureOf(int32_t N) { return std::string(size_t(50 + N % 5 * 2000), static_cast<char>('a' + N % 26)); }

  // Konto in the database at Folder, written and closed.
  void MakeKonto(const std::string& Folder) {
    Open(S(), Folder);
    ASSERT_EQ(S().CreateTable(NewTable("Konto", {Column("Id", ctRecordId, 1, "Name"), Column("Nr", ctLongInt),
                                                 Column("Name", ctString, 20), Column("Notiz", ctMemo),
                                                 Column("Bild", ctBlob)})),
              TNvxResult::Success());
    const TNvxResult slot = S().OpenTable("Konto", {}, false, false, true, kAllRights);
    TNvxTable& t = TableIn(S(), slot);
    std::vector<uint8_t> r(static_cast<size_t>(t.GetRecordSize()));
    for (int32_t n = 1; n <= kKonten; ++n) {
      ASSERT_EQ(t.InitNewRecord(r.data()), TNvxResult::Success());
      // Nr is three times the record's number n, so ExpectWholeKonto can work out from a stored Nr
      // which memo and blob belong to it (nr / 3).
      t.SetIntegerField(r.data(), 2, false, n * 3);
      // The names count down while the records count up, so the order of the name index differs
      // from the order of the records.
      t.SetStringField(r.data(), 3, false, "Konto " + std::to_string(kKonten - n));
      ASSERT_TRUE(t.AppendRecord(r.data(), {{4, NoteOf(n), {}}, {5, PictureOf(n), {}}}).Ok());
    }
    for (const auto& [name, fields] : {std::pair{"NachNr", "Nr"}, {"NachName", "Name"}, {"NachBeidem", "Name, -Nr"}})
      ASSERT_TRUE(t.CreateIndex(name, fields, {}, 0, false).Ok()) << S().Services().GetErrorText();
    // The database has to be closed here, because the callers copy the folder file by file
    // afterwards.
    ASSERT_EQ(S().CloseDatabase(), TNvxResult::Success());
  }
  // Keeps every column, widens Name to 30 and adds Ort.
  static TNvxAlteration Widen() {
    // The columns keep their places and Ort is added at the end, so Nr is column 2 in the old and
    // in the new table; ExpectWholeKonto reads it by that number.
    TNvxAlteration alteration;
    alteration.Specs = {From(Column("Id", ctRecordId, 1, "Name"), 1), From(Column("Nr", ctLongInt), 2),
                        From(Column("Name", ctString, 30), 3),        From(Column("Notiz", ctMemo), 4),
                        From(Column("Bild", ctBlob), 5),              Column("Ort", ctString, 20)};
    return alteration;
  }
  // Restructures Konto at Folder in a child killed after the Kill-th rename or
  // deletion of the swap; false when it had fewer (the child was not killed).
  bool KillAfterRename(const std::string& Folder, int32_t Kill) {
    // The child does not use the sessions and the page manager it inherited, for the same reason
    // as in RestructureKillTest. It returns 4 when the restructure ran to its end and 5 when it
    // failed; only -1 (killed) and 4 are accepted.
    nvxtest::ForkedChild child([&](nvxtest::ChildChannel&) {
      (void)NvxReplacePageManager(std::make_unique<TNvxPageManager>()).release();
      EndSessions();
      TNvxLocalSession& session = NewSession();
      session.SetLocation(Folder);
      if (session.OpenDatabase().Failed()) return 2;
      const TNvxResult slot = session.OpenTable("Konto", {}, false, false, true, kAllRights);
      if (slot.Failed()) return 3;
      int32_t steps = 0;
      session.RestructureHook = [&](TNvxRestructureStage At) {
        // Renames and deletions share one counter, so raising Kill from 1 upwards goes through the
        // whole swap, first its renames and then the deletions after the commit.
        const bool step = At == TNvxRestructureStage::FileRenamed || At == TNvxRestructureStage::OldFileDeleted;
        if (step && ++steps == Kill) raise(SIGKILL);
      };
      return session.AlterTable(slot.Value(), Widen()).Ok() ? 4 : 5;
    });
    const int exit = child.Wait();
    EXPECT_TRUE(exit == -1 || exit == 4) << exit;
    return exit == -1;
  }
  // The table at Folder is the old or the new Konto, whole.
  void ExpectWholeKonto(const std::string& Folder) {
    Open(S(), Folder);
    const TNvxResult slot = S().OpenTable("Konto", {}, false, false, true, kAllRights);
    ASSERT_TRUE(slot.Ok()) << S().Services().GetErrorText();
    TNvxTable& t = TableIn(S(), slot);
    ASSERT_EQ(t.GetRecordCount(), kKonten);
    // The presence of Ort decides which layout the checks expect. Either is right; what must not
    // occur is a mixture, such as the new column together with the old width of Name.
    const bool isNew = t.ColumnByName("Ort") > 0;
    EXPECT_EQ(t.GetColumnDef(t.ColumnByName("Name"))->DataSize(), isNew ? 31 : 21) << "a length byte and the text";
    std::vector<uint8_t> r(static_cast<size_t>(t.GetRecordSize()));
    for (int32_t n = 1; n <= kKonten; ++n) {
      ASSERT_EQ(t.ReadRecord(n, r.data()), TNvxResult::Success());
      int32_t nr = 0;
      (void)t.GetIntegerField(r.data(), 2, nr);
      std::string note, picture;
      EXPECT_EQ(t.GetMemoText(r.data(), t.ColumnByName("Notiz"), false, -1, note), TNvxResult::Success());
      EXPECT_EQ(t.GetBlobData(r.data(), t.ColumnByName("Bild"), picture), TNvxResult::Success());
      EXPECT_EQ(note, NoteOf(nr / 3)) << "record " << n;
      EXPECT_EQ(picture, PictureOf(nr / 3)) << "record " << n;
    }
    for (const char* index : {"NachNr", "NachName", "NachBeidem"}) {
      SCOPED_TRACE(index);
      const TNvxResult found = t.FindIndex(index);
      ASSERT_TRUE(found.Ok());
      const auto slotOfIndex = static_cast<uint8_t>(found.Value());
      ASSERT_TRUE(t.EnsureIndexOpen(slotOfIndex));
      std::vector<uint8_t> key(static_cast<size_t>(t.GetIndex(slotOfIndex)->KeyLength()));
      std::set<int32_t> records;
      TNvxKeyResult step = t.IndexFirst(slotOfIndex, key.data());
      // The record number stands at the start of each key. The walk stops once more than 150
      // different records have turned up; it then has not reached the end of the index, so the
      // check for IsNoKey fails along with the count.
      for (; step.IsFound() && records.size() <= size_t(kKonten); step = t.IndexNext(slotOfIndex, key.data()))
        records.insert(ThvMemory::ReadInteger(key.data(), 0));
      EXPECT_TRUE(step.IsNoKey());
      EXPECT_EQ(records.size(), size_t(kKonten));
    }
    // Looks at the folder itself and not through Files(), which lists the test's main folder and
    // not the copies in its subfolders.
    for (const auto& entry : fs::directory_iterator(Folder)) {
      const std::string name = entry.path().filename().string();
      EXPECT_TRUE(name.find('~') == std::string::npos && entry.path().extension() != ".swp" &&
                  entry.path().extension() != ".$$i")
          << name << " stayed";
    }
    ASSERT_EQ(S().CloseDatabase(), TNvxResult::Success());
  }
};

TEST_F(RestructureSwapTest, ASwapKilledAfterAnyRenameReopensAsTheOldOrTheNewTableWhole) {
  const fs::path original = dir.Path() / "vorlage";
  fs::create_directories(original);
  MakeKonto(original.string());
  int32_t killed = 0;
  // The number of steps in a swap is not written down here: the loop kills one step later each
  // time, on a fresh copy of the template, until a child gets through unharmed. That last copy is
  // not examined.
  for (int32_t kill = 1;; ++kill) {
    SCOPED_TRACE(testing::Message() << "killed after step " << kill);
    const fs::path folder = dir.Path() / ("lauf" + std::to_string(kill));
    fs::copy(original, folder);
    if (!KillAfterRename(folder.string(), kill)) break;
    ++killed;
    ExpectWholeKonto(folder.string());
    if (HasFailure()) break;
  }
  // The lower bound keeps the test from passing when the hook is hardly called, for instance if
  // the very first child got through and nothing had been tested.
  EXPECT_GE(killed, 15) << "data, memo, blob, three indexes and the record-ID index: moved twice, deleted once";
}

// While another process copies the records or swaps the table's files, an
// open is refused as "in use" and recovers nothing; once the restructure is
// done the table opens new.
TEST_F(RestructureSwapTest, AnOpenDuringARestructureIsRefusedAsInUse) {
  const fs::path original = dir.Path() / "vorlage";
  fs::create_directories(original);
  MakeKonto(original.string());
  struct Stage {
    const char* What;
    TNvxRestructureStage At;
    int32_t Count; // the how-manieth call of the hook at At
  };
  // The second rename is chosen so that the swap has begun but is not finished: some files have
  // been moved, others have not.
  const Stage stages[] = {{"copying", TNvxRestructureStage::RecordCopied, 1},
                          {"swapping", TNvxRestructureStage::FileRenamed, 2}};
  for (const Stage& stage : stages) {
    SCOPED_TRACE(stage.What);
    const fs::path folder = dir.Path() / stage.What;
    fs::copy(original, folder);
    nvxtest::ForkedChild child([&](nvxtest::ChildChannel& channel) {
      (void)NvxReplacePageManager(std::make_unique<TNvxPageManager>()).release();
      EndSessions();
      TNvxLocalSession& session = NewSession();
      session.SetLocation(folder.string());
      if (session.OpenDatabase().Failed()) return 2;
      const TNvxResult slot = session.OpenTable("Konto", {}, false, false, true, kAllRights);
      if (slot.Failed()) return 3;
      int32_t calls = 0;
      session.RestructureHook = [&](TNvxRestructureStage At) {
        // Calls at other stages are not counted, because the first condition already returns. Once
        // Count is passed the hook does nothing more, so the child stops a single time.
        if (At != stage.At || ++calls != stage.Count) return;
        // The child reports that it has reached the point and then blocks inside the restructure
        // until the test sends a byte. The files stay in this half-way state for as long as the
        // test tries to open the table.
        channel.Send('r');
        (void)channel.Receive();
      };
      return session.AlterTable(slot.Value(), Widen()).Ok() ? 0 : 5;
    });
    ASSERT_EQ(child.Receive(), 'r');
    Open(S(), folder.string());
    // Unlike after a kill, the half-finished state belongs to a living process here. An opener
    // that tidied it up would pull the files from under the running restructure, so it has to be
    // turned away.
    EXPECT_EQ(S().OpenTable("Konto", {}, false, false, true, kAllRights), TNvxResult::Error(NvxErr::TableStillInUse));
    EXPECT_NE(S().Services().GetErrorText().find("Konto"), std::string::npos) << S().Services().GetErrorText();
    ASSERT_EQ(S().CloseDatabase(), TNvxResult::Success());
    child.Send('c');
    EXPECT_EQ(child.Wait(), 0);
    // This accepts the old table as well as the new one, so a separate look for Ort follows: the
    // child was not killed, and its restructure must have taken effect although an open came in
    // between.
    ExpectWholeKonto(folder.string());
    Open(S(), folder.string());
    EXPECT_GT(TableIn(S(), S().OpenTable("Konto", {}, false, false, true, kAllRights)).ColumnByName("Ort"), 0);
    ASSERT_EQ(S().CloseDatabase(), TNvxResult::Success());
  }
}

// Another process holds Kunden open until told 'c'.
TEST_F(RestructureTest, DeleteAndRenameRefuseWhileAnotherProcessHasTheTableAndChangeNothing) {
  {
    Open(S(), dir.Path().string());
    MakeKunden(S(), false);
    ASSERT_EQ(S().CloseDatabase(), TNvxResult::Success());
  }
  // The database is closed before this fork, and the holder opens it with a session of its own, so
  // the two processes meet only at the files. It keeps the table until it is told to close, and
  // its exit code shows whether that went well.
  nvxtest::ForkedChild holder([&](nvxtest::ChildChannel& channel) {
    (void)NvxReplacePageManager(std::make_unique<TNvxPageManager>()).release();
    EndSessions(); // the child's session is the one the language reads
    TNvxLocalSession& session = NewSession();
    session.SetLocation(dir.Path().string());
    if (session.OpenDatabase().Failed()) return 2;
    if (session.OpenTable("Kunden", {}, false, false, true, kAllRights).Failed()) return 3;
    channel.Send('o');
    if (channel.Receive() != 'c') return 4;
    return session.CloseDatabase().Ok() ? 0 : 5;
  });
  ASSERT_EQ(holder.Receive(), 'o');
  // Taken after the holder has reported the table open, so that files its opening may create are
  // already in the picture and do not look like a change.
  const auto files = Files();
  TNvxLocalSession& session = S();
  Open(session, dir.Path().string());
  // Opening the table beside the holder must succeed: sharing it is allowed, and only deleting,
  // renaming and restructuring need it alone.
  const TNvxResult open = session.OpenTable("Kunden", {}, false, false, true, kAllRights);
  ASSERT_TRUE(open.Ok());

  EXPECT_TRUE(session.DeleteTable("Kunden", {}, 1).Failed());
  EXPECT_TRUE(session.RenameTable("Kunden", "Leute", {}).Failed());
  EXPECT_TRUE(session.AlterTable(open.Value(), RenameDropAdd()).Failed());
  EXPECT_EQ(Files(), files);
  EXPECT_GT(session.SlotByName("Kunden"), 0) << "still open in this session";

  holder.Send('c');
  EXPECT_EQ(holder.Wait(), 0);
  // The same call that was refused above must succeed once the holder is gone, although this
  // session itself still has the table open; it is closed and opened again under the new name
  // along the way.
  ASSERT_EQ(session.RenameTable("Kunden", "Leute", {}), TNvxResult::Success()) << session.Services().GetErrorText();
  EXPECT_FALSE(fs::exists(dir.File("Kunden.dat")));
  const TNvxResult renamed = TNvxResult::Value(session.SlotByName("Leute"));
  ASSERT_GT(renamed.Value(), 0) << "open again under its new name";
  EXPECT_EQ(TableIn(session, renamed).GetRecordCount(), kRows);

  ASSERT_EQ(session.DeleteTable("Leute", {}, 1), TNvxResult::Success()) << session.Services().GetErrorText();
  // Asks whether a name begins with Leute, so it covers the companion files with other endings as
  // well as the data file.
  for (const auto& [name, size] : Files()) EXPECT_EQ(name.rfind("Leute", 0), std::string::npos) << name;
  EXPECT_EQ(session.SlotByName("Leute"), 0);
}

TEST_F(RestructureTest, RenameAndDeleteKeepTheSystemTablesInStep) {
  // The other tests open a plain folder; this one creates a real database, because only that has
  // the list of tables the test is about.
  ASSERT_EQ(S().CreateDatabase(0, dir.File("db"), {}, temDefault, true), TNvxResult::Success());
  Open(S(), dir.File("db"));
  ASSERT_EQ(S().CreateTable(NewTable("Kunden")), TNvxResult::Success());
  const TNvxResult opened = S().OpenUserTable("Kunden", {}, false, kAllRights);
  ASSERT_TRUE(opened.Ok());
  const auto listed = [&] {
    std::vector<std::string> names;
    S().ListTables(names);
    return names;
  };
  ASSERT_EQ(listed(), std::vector<std::string>{"Kunden"});

  ASSERT_EQ(S().RenameTable("Kunden", "Leute", {}), TNvxResult::Success()) << S().Services().GetErrorText();
  EXPECT_EQ(listed(), std::vector<std::string>{"Leute"});
  // Closing and opening again shows that the new name was stored in the database and not just
  // changed in the running session.
  ASSERT_EQ(S().CloseDatabase(), TNvxResult::Success());
  Open(S(), dir.File("db"));
  EXPECT_GT(S().SlotByName("Leute"), 0) << "the database opens the renamed table from its list";

  // Another table's relation column named like the table: its relation table is no file of the table.
  ASSERT_EQ(S().CreateTable(NewTable("Shop", {Column("Id", ctRecordId, 1, "Nr"), Column("Nr", ctLongInt), Column("Leute", ctRelation, 0, "@")})),
            TNvxResult::Success())
      << S().Services().GetErrorText();
  ASSERT_TRUE(fs::exists(dir.File("db/Leute.rel")));
  // The table Leute and the column Leute of Shop share the first part of their file names.
  // Deleting the table has to take Leute.dat and leave Leute.rel, which holds the links of Shop.
  ASSERT_EQ(S().DeleteTable("Leute", {}, 1), TNvxResult::Success()) << S().Services().GetErrorText();
  // Shop does not show up in the list: it was only created and not opened with OpenUserTable, as
  // Kunden was. The list is therefore empty once Leute is gone.
  EXPECT_TRUE(listed().empty());
  EXPECT_FALSE(fs::exists(dir.File("db/Leute.dat")));
  EXPECT_TRUE(fs::exists(dir.File("db/Leute.rel")));
  EXPECT_EQ(S().DeleteTable("Leute", {}, 1), TNvxResult::Error(37)) << "a table that is not there";
}

} // namespace loc_sess_restructure_test
} // namespace
