// Records through the interface alone: folder and single-file databases,
// tables from definition records, cursors, the edit cycle with its exact
// codes, memos and blobs, and record buffers that honour their size.

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <tuple>
#include <vector>

#include "api/cursor/NvxEngCursor.h"
#include "api/record/NvxEngRecord.h"
#include "tests/api/ApiTestSupport.h"
#include "tests/api/RecordCodec.h"
#include "tests/api/TableDefinitions.h"

namespace {

using apitest::ColumnSpec;
using apitest::RecordBuffer;
using apitest::TTableDefinition;

// Column numbers count from one in the order of Kunden()'s Columns, so Menge, the third entry, is
// 3. A column put in the middle of that list moves every constant after it.
constexpr int16_t kNr = 1, kName = 2, kMenge = 3, kNotiz = 4, kBild = 5, kText = 6;

// The three large columns differ in kind on purpose: a memo, a tagged blob and a wide memo each
// follow their own length and tag rules in the blob test. The key NachName on Name is the order
// the index tests switch to.
TTableDefinition Kunden() {
  TTableDefinition table;
  table.Spec.Name = "Kunden";
  table.Columns = {ColumnSpec("Nr", ctRecordId, 1, "Name"), ColumnSpec("Name", ctString, 20),
                   ColumnSpec("Menge", ctLongInt),   ColumnSpec("Notiz", ctMemo),
                   ColumnSpec("Bild", ctBlob),       ColumnSpec("Text", ctWideMemo)};
  table.Keys = {TNvxKeySpec{false, "NachName", "Name"}};
  return table;
}

enum class TKind { Folder, SingleFile };

// Each case runs on both kinds of database, with local sessions and with
// remote sessions against the test server.
class EngineRecords : public apitest::ApiTest,
                      public ::testing::WithParamInterface<std::tuple<TKind, apitest::TSessionPlace>> {
protected:
  // The place is set before the database opens because that open yields the session. Each ASSERT
  // guards the next step: the table needs the session, the cursor needs the table. A fatal failure
  // here makes gtest skip the test body, so no test runs on a zero handle.
  void SetUp() override {
    PlaceSessions(std::get<1>(GetParam()));
    session_ = std::get<0>(GetParam()) == TKind::Folder ? OpenDirectoryDatabase() : OpenSingleFileDatabase();
    ASSERT_EQ(Kunden().Create(session_), 0) << LastError(session_);
    table_ = NvxOpenTable(session_, u"Kunden", u"", 0x0F, 0, 0);
    ASSERT_GT(table_, 0) << LastError(session_);
    cursor_ = NvxCursorOpen(table_, "Kunden");
    ASSERT_GT(cursor_, 0);
  }
  // Inserts a customer through the record buffer: the post's code.
  int16_t Insert(const std::string& Name, int32_t Menge) {
    // EXPECT is used because ASSERT cannot stand in a function that returns a value. The image is
    // read before the fields are set, so whatever is not set here goes back as the new record
    // started out. The post's code is returned unchecked, for the caller to assert.
    EXPECT_EQ(NvxCursorInsert(cursor_), 0);
    RecordBuffer record(cursor_);
    EXPECT_EQ(record.Read(), 0);
    record.SetText(kName, Name);
    record.SetInteger(kMenge, Menge);
    EXPECT_EQ(record.Write(), 0);
    return NvxCursorPostInsert(cursor_);
  }
  int16_t session_ = 0, table_ = 0, cursor_ = 0;
};

// The edit cycle is walked with its codes: -57 answers a call that does not fit the cursor's
// state, first while browsing, then while inserting, then while editing.
TEST_P(EngineRecords, InsertEditPostAndDeleteGiveTheirCodes) {
  EXPECT_EQ(NvxCursorPost(cursor_), -57) << "not editing";
  EXPECT_EQ(NvxCursorPostInsert(cursor_), -57) << "not inserting";
  EXPECT_EQ(NvxCursorCancelInsert(cursor_), -57);
  // Inserting and editing are separate states with their own post and cancel. The refused Post
  // leaves the insert open, which is why CancelInsert still gives 0, and the abandoned record
  // never reaches the count.
  ASSERT_EQ(NvxCursorInsert(cursor_), 0);
  EXPECT_EQ(NvxCursorPost(cursor_), -57) << "inserting is not editing";
  EXPECT_EQ(NvxCursorCancelInsert(cursor_), 0);
  EXPECT_EQ(NvxTableGetRecordCount(table_), 0);

  ASSERT_EQ(Insert("Meier", 3), 0) << LastError(session_);
  ASSERT_EQ(Insert("Schulze", 5), 0);
  ASSERT_EQ(Insert("Albers", 7), 0);
  EXPECT_EQ(NvxTableGetRecordCount(table_), 3);
  EXPECT_EQ(NvxCursorGetRecordCount(cursor_), 3);

  // The goto answers with the record number reached, not with 0 for success. Numbers follow the
  // order of insertion, so 2 is Schulze.
  ASSERT_EQ(NvxCursorGotoRecordNumber(cursor_, 2), 2);
  RecordBuffer record(cursor_);
  ASSERT_EQ(record.Read(), 0);
  EXPECT_EQ(record.Text(kName), "Schulze");
  EXPECT_EQ(NvxCursorGetRecordId(cursor_), 2);
  // The image is read again once the edit is open and only Menge is changed in it, so Name goes
  // back as it was.
  ASSERT_EQ(NvxCursorEdit(cursor_), 0);
  ASSERT_EQ(record.Read(), 0);
  record.SetInteger(kMenge, 50);
  ASSERT_EQ(record.Write(), 0);
  // The wrong post is refused without ending the edit; otherwise the Post on the next line could
  // not give 0.
  EXPECT_EQ(NvxCursorPostInsert(cursor_), -57) << "editing is not inserting";
  ASSERT_EQ(NvxCursorPost(cursor_), 0);
  // Going to the record again and rereading it compares what the cursor delivers after the post,
  // not the bytes the test itself put into the buffer.
  ASSERT_EQ(NvxCursorGotoRecordNumber(cursor_, 2), 2);
  ASSERT_EQ(record.Read(), 0);
  EXPECT_EQ(record.Integer(kMenge), 50);

  // By name the records run Albers (3), Meier (1), Schulze (2). Last must therefore stand on
  // record 2 and First on Albers, although Albers was inserted last.
  ASSERT_EQ(NvxCursorSetIndex(cursor_, "NachName", 0), 0) << LastError(session_);
  // The index order stays after the posts above made the cursor evaluate its view again.
  EXPECT_EQ(NvxCursorLast(cursor_), 1);
  EXPECT_EQ(NvxCursorGetRecordNumber(cursor_), 2);
  ASSERT_EQ(NvxCursorFirst(cursor_), 1);
  ASSERT_EQ(record.Read(), 0);
  EXPECT_EQ(record.Text(kName), "Albers");
  // Three characters and the terminator fill the four units exactly, so the maximum passed to the
  // call does not count the terminator.
  char16_t key[4];
  ASSERT_EQ(NvxCursorGetKeyText(cursor_, key, 3), 0);
  EXPECT_EQ(std::u16string(key), u"Alb") << "texts are cut at the maximum";
  ASSERT_EQ(NvxCursorDelete(cursor_), 0);
  EXPECT_EQ(NvxTableGetRecordCount(table_), 2);

  // Only the bare column name is found. A name qualified with the table and an unknown one both
  // give 0, which cannot be mistaken for a column since numbers start at 1.
  EXPECT_EQ(NvxCursorGetColumnNumber(cursor_, "Menge"), kMenge);
  EXPECT_EQ(NvxCursorGetColumnNumber(cursor_, "Kunden.Menge"), 0);
  EXPECT_EQ(NvxCursorGetColumnNumber(cursor_, "Fehlt"), 0);
  std::array<uint8_t, TNvxColumnInfoRec::kSize> info{};
  // The table has six columns, so 0 and 7 are the nearest numbers outside the range on either
  // side.
  EXPECT_EQ(NvxCursorGetColumnInfo(cursor_, 0, info.data()), -10);
  EXPECT_EQ(NvxCursorGetColumnInfo(cursor_, 7, info.data()), -10);
  EXPECT_EQ(NvxCursorGetColumnType(cursor_, kText), ctWideMemo);
}

TEST_P(EngineRecords, RecordBuffersHonourTheirSize) {
  ASSERT_EQ(Insert("Meier", 3), 0);
  ASSERT_EQ(NvxCursorFirst(cursor_), 1);
  const int32_t size = NvxCursorGetRecordSize(cursor_);
  // Sixteen spare bytes and the 0xAB filling make a stray write visible, both at the start after a
  // refused read and just behind the record after a good one.
  std::vector<uint8_t> buffer(static_cast<size_t>(size) + 16, 0xAB);
  EXPECT_EQ(NvxCursorReadRecord(cursor_, buffer.data(), size - 1), -5);
  EXPECT_EQ(buffer[0], 0xAB) << "nothing written for a buffer that is too small";
  EXPECT_EQ(NvxCursorReadRecord(cursor_, nullptr, size), -5);
  // A buffer larger than the record is accepted. The byte at index size is the first one behind
  // the record and must keep its filling.
  ASSERT_EQ(NvxCursorReadRecord(cursor_, buffer.data(), size + 16), 0);
  EXPECT_EQ(buffer[static_cast<size_t>(size)], 0xAB) << "nothing written past the record";
  ASSERT_EQ(NvxCursorEdit(cursor_), 0);
  // The setter has the same lower limit as the reader, but it needs an open edit. Both refusals
  // leave that edit usable, so the exact size is then taken, and the cancel drops it.
  EXPECT_EQ(NvxCursorSetRecord(cursor_, buffer.data(), size - 1), -5);
  EXPECT_EQ(NvxCursorSetRecord(cursor_, nullptr, size), -5);
  EXPECT_EQ(NvxCursorSetRecord(cursor_, buffer.data(), size), 0);
  EXPECT_EQ(NvxCursorCancel(cursor_), 0);
}

TEST_P(EngineRecords, MemosAndBlobsTravelWithTheirTagsAndSizes) {
  ASSERT_EQ(NvxCursorInsert(cursor_), 0);
  const std::string memo = "Ein Memo";
  // The last argument counts bytes; the eight characters of the memo are eight bytes.
  EXPECT_EQ(NvxCursorWriteBlob(cursor_, kNotiz, reinterpret_cast<const uint8_t*>(memo.data()), 8), 0);
  const std::vector<uint8_t> blob{0x34, 0x12, 'P', 'N', 'G'}; // tag 0x1234, then the bytes
  EXPECT_EQ(NvxCursorWriteBlob(cursor_, kBild, blob.data(), 5), 0);
  const std::u16string wide = u"Gr\u00FC\u00DFe";
  // The text has five UTF-16 units and therefore ten bytes. Passing the character count 5 is
  // refused because it would split a unit.
  EXPECT_EQ(NvxCursorWriteBlob(cursor_, kText, reinterpret_cast<const uint8_t*>(wide.data()), 5), -10)
      << "a wide memo has an even length";
  EXPECT_EQ(NvxCursorWriteBlob(cursor_, kText, reinterpret_cast<const uint8_t*>(wide.data()), 10), 0);
  // A column of the wrong type and a column that does not exist are refused with the same code
  // when writing.
  EXPECT_EQ(NvxCursorWriteBlob(cursor_, kName, blob.data(), 5), -10) << "no memo or blob column";
  EXPECT_EQ(NvxCursorWriteBlob(cursor_, 9, blob.data(), 5), -10);
  // The image is read after the blob writes, so it already carries the pending references, and
  // Write hands them back together with the name.
  RecordBuffer pending(cursor_);
  ASSERT_EQ(pending.Read(), 0);
  EXPECT_EQ(pending.Integer(kNotiz), -1) << "a pending value reads as reference (0, -1)";
  pending.SetText(kName, "Meier");
  ASSERT_EQ(pending.Write(), 0);
  ASSERT_EQ(NvxCursorPostInsert(cursor_), 0) << LastError(session_);

  ASSERT_EQ(NvxCursorFirst(cursor_), 1);
  // Blob writes need an open insert or edit; after the post the cursor only browses.
  EXPECT_EQ(NvxCursorWriteBlob(cursor_, kNotiz, blob.data(), 2), -57) << "browsing";
  // The start value -1 is neither of the expected tags, so the checks below show that the call
  // really filled it in.
  int16_t tag = -1;
  // The size leaves out the two tag bytes: five written, three reported. This call also chooses
  // the value that ReadBlob delivers, since ReadBlob itself takes no column.
  ASSERT_EQ(NvxCursorGetBlobSize(cursor_, kBild, 0, &tag), 3);
  EXPECT_EQ(tag, 0x1234);
  // A chunked read: the first bytes only, the transfer ends with it.
  std::array<uint8_t, 8> bytes{};
  // Two of the three bytes are asked for and the transfer is over. The remaining G cannot be
  // fetched by a second read; that would need a new GetBlobSize.
  ASSERT_EQ(NvxCursorReadBlob(cursor_, bytes.data(), 2), 0);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 2), "PN");
  EXPECT_EQ(NvxCursorReadBlob(cursor_, bytes.data(), 2), -56) << "the transfer ended";
  // tag still holds 0x1234 from the blob, so the 0 expected here proves that a memo sets it too.
  ASSERT_EQ(NvxCursorGetBlobSize(cursor_, kNotiz, 0, &tag), 8);
  EXPECT_EQ(tag, 0);
  ASSERT_EQ(NvxCursorReadBlob(cursor_, bytes.data(), 8), 0);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), memo);
  ASSERT_EQ(NvxCursorGetBlobSize(cursor_, kText, 0, &tag), 10);
  // The string is sized beforehand because the read writes ten raw bytes into its five units.
  std::u16string back(5, u' ');
  ASSERT_EQ(NvxCursorReadBlob(cursor_, reinterpret_cast<uint8_t*>(back.data()), 10), 0);
  EXPECT_EQ(back, wide);
  // Reading tells the two mistakes apart: -10 for a column number out of range, -100 for a column
  // that holds no memo or blob.
  EXPECT_EQ(NvxCursorGetBlobSize(cursor_, 0, 0, &tag), -10);
  EXPECT_EQ(NvxCursorGetBlobSize(cursor_, kName, 0, &tag), -100);

  // A blob holding only its tag has size 0 and loads nothing.
  ASSERT_EQ(NvxCursorEdit(cursor_), 0);
  // Two bytes are the tag alone. The tag survives the post, but with size 0 no transfer begins, so
  // even a one-byte read gives -56.
  EXPECT_EQ(NvxCursorWriteBlob(cursor_, kBild, blob.data(), 2), 0);
  ASSERT_EQ(NvxCursorPost(cursor_), 0);
  EXPECT_EQ(NvxCursorGetBlobSize(cursor_, kBild, 0, &tag), 0);
  EXPECT_EQ(tag, 0x1234);
  EXPECT_EQ(NvxCursorReadBlob(cursor_, bytes.data(), 1), -56);
}

// A record just inserted is the cursor's current record as the table stores
// it (its memo and blob references too), its key places it in the order, and
// the cursor's filter judges it by its values.
TEST_P(EngineRecords, AnInsertedRecordIsCurrentAsTheTableStoresIt) {
  ASSERT_EQ(Insert("Meier", 3), 0);
  ASSERT_EQ(Insert("Schulze", 5), 0);
  ASSERT_EQ(NvxCursorSetIndex(cursor_, "NachName", 0), 0) << LastError(session_);
  // Of the two records only Schulze with Menge 5 meets the condition; Meier with 3 does not. The
  // mark count shows which records the filter has accepted.
  ASSERT_EQ(NvxCursorSetSqlFilter(cursor_, u"Menge > 4", 1), 0) << LastError(session_);
  ASSERT_EQ(NvxCursorGetMarkCount(cursor_), 1);

  ASSERT_EQ(NvxCursorInsert(cursor_), 0);
  const std::string memo = "Notiz zu Albers";
  ASSERT_EQ(NvxCursorWriteBlob(cursor_, kNotiz, reinterpret_cast<const uint8_t*>(memo.data()),
                               static_cast<int32_t>(memo.size())), 0);
  RecordBuffer inserted(cursor_);
  ASSERT_EQ(inserted.Read(), 0);
  inserted.SetText(kName, "Albers");
  inserted.SetInteger(kMenge, 9);
  ASSERT_EQ(inserted.Write(), 0);
  ASSERT_EQ(NvxCursorPostInsert(cursor_), 0) << LastError(session_);
  // Without this second read the buffer would still hold the image from before the post, with the
  // memo's pending reference, and could not equal the stored record below.
  ASSERT_EQ(inserted.Read(), 0);
  EXPECT_EQ(NvxCursorGetMarkCount(cursor_), 2) << "Menge 9 meets the filter";
  ASSERT_EQ(Insert("Zander", 1), 0);
  EXPECT_EQ(NvxCursorGetMarkCount(cursor_), 2) << "Menge 1 does not";

  // The second cursor has its own position, so it can fetch record 3, Albers, while cursor_ stands
  // on Zander, record 4.
  const int16_t reader = NvxCursorOpen(table_, "Leser");
  ASSERT_GT(reader, 0);
  ASSERT_EQ(NvxCursorGotoRecordNumber(reader, 3), 3);
  RecordBuffer stored(reader);
  ASSERT_EQ(stored.Read(), 0);
  EXPECT_EQ(inserted.Bytes(), stored.Bytes()) << "the image after the post is the stored record";
  // A pending memo reads as -1 here, so a positive value shows that the post put a stored
  // reference in its place.
  EXPECT_GT(stored.Integer(kNotiz), 0) << "the memo's reference";

  // With Becker as record 5 the names run Albers (3), Becker (5), Meier (1), Schulze (2), Zander
  // (4). One step back must reach 3, and two steps on from there must reach 1. Meier fails the
  // filter and is still reached, so the filter as set above marks records without hiding them.
  ASSERT_EQ(NvxCursorInsert(cursor_), 0);
  RecordBuffer becker(cursor_);
  ASSERT_EQ(becker.Read(), 0);
  becker.SetText(kName, "Becker");
  ASSERT_EQ(becker.Write(), 0);
  ASSERT_EQ(NvxCursorPostInsert(cursor_), 0);
  EXPECT_EQ(NvxCursorGetRecordNumber(cursor_), 5);
  ASSERT_EQ(NvxCursorMove(cursor_, -1), 0) << "the order goes on from the new record's key";
  EXPECT_EQ(NvxCursorGetRecordNumber(cursor_), 3) << "Albers";
  ASSERT_EQ(NvxCursorMove(cursor_, 2), 0);
  EXPECT_EQ(NvxCursorGetRecordNumber(cursor_), 1) << "Meier";
  EXPECT_EQ(NvxCursorClose(reader), 0);
}

// Assign needs no Edit or Post around it. The right side reads the current record, so Menge
// becomes 3 + 5 = 8, and one text may set several columns, separated by commas.
TEST_P(EngineRecords, AssignChangesTheCurrentRecordOrReportsWhy) {
  ASSERT_EQ(Insert("Albers", 3), 0);
  ASSERT_EQ(Insert("Berger", 10), 0);
  ASSERT_EQ(NvxCursorFirst(cursor_), 1);
  ASSERT_EQ(NvxCursorAssign(cursor_, "Menge = Menge + 5, Name = 'Adler'"), 0) << LastError(session_);
  RecordBuffer record(cursor_);
  ASSERT_EQ(record.Read(), 0);
  EXPECT_EQ(record.Integer(kMenge), 8);
  EXPECT_EQ(record.Text(kName), "Adler");
  ASSERT_EQ(NvxCursorLast(cursor_), 1);
  ASSERT_EQ(record.Read(), 0);
  EXPECT_EQ(record.Integer(kMenge), 10) << "only the current record";

  struct TCase {
    const char* Text;
    int16_t Error;
  };
  // 87: the text does not compile; 58: it assigns no column of a table.
  for (const TCase& c : {TCase{"Menge = (", 87}, TCase{"Menge = Fehlt", 87}, TCase{"Fehlt = 1", 87}, TCase{"", 58},
                         TCase{nullptr, 58}}) {
    // Every refusal returns the same -7; what went wrong is found only in the session's last
    // error, so the number is fetched right after each call. The null text is replaced in the
    // messages because a null char pointer must not be streamed.
    EXPECT_EQ(NvxCursorAssign(cursor_, c.Text), -7) << (c.Text ? c.Text : "null");
    int16_t number = 0;
    char text[256];
    ASSERT_EQ(NvxGetLastError(session_, &number, text, 255), 0);
    EXPECT_EQ(number, c.Error) << (c.Text ? c.Text : "null");
  }
  // The cursor has stood on Berger since NvxCursorLast, so his Menge of 10 is the value the
  // refused texts could have changed.
  ASSERT_EQ(record.Read(), 0);
  EXPECT_EQ(record.Integer(kMenge), 10) << "a refused text changes nothing";
  // A handle that names no cursor gives -101, distinct from the -7 for a text that cannot be
  // carried out.
  EXPECT_EQ(NvxCursorAssign(0, "Menge = 1"), -101);
}

// Two kinds times two places run each test four times.
INSTANTIATE_TEST_SUITE_P(FolderAndSingleFile, EngineRecords,
                         ::testing::Combine(::testing::Values(TKind::Folder, TKind::SingleFile),
                                            ::testing::Values(apitest::TSessionPlace::Local,
                                                              apitest::TSessionPlace::Remote)),
                         [](const auto& Info) {
                           // gtest requires the names to be unique and made of letters, digits and
                           // underscores, so the two parts are joined without a separator.
                           return std::string(std::get<0>(Info.param) == TKind::Folder ? "Folder" : "SingleFile") +
                                  apitest::PlaceName(std::get<1>(Info.param));
                         });

} // namespace
