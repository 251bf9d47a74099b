// Random appends, changes and deletions on a table with every kind of index
// (record ID, link, unique key, a user index with a descending part) and memo
// and blob values, mirrored in SQLite: every index walks as SQLite's ORDER BY
// over the same rows and then the record number, every record reads back as
// SQLite holds it, and the consistency check finds nothing, before and after
// the table is closed and opened again. A deletion moves the last record into
// the gap; the mirror moves its row the same way.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "tests/access/TableTestSupport.h"

namespace {
namespace table_oracle_test {

using namespace tabletest;

// Each random operation goes to the table first and then to the mirror, so both hold the same rows
// under the same record numbers. SetUp builds the table and its indexes, RunOperations draws and
// applies the changes, and ExpectSameAsMirror compares index walks and records. The mirror, the
// set of codes in use and the random generator belong to the fixture, so a second batch of
// operations goes on where the first stopped. The constants are the column numbers, counted from 1
// in the order in which SetUp declares the columns.
constexpr int16_t kId = 1, kCode = 2, kPlace = 3, kGroup = 4, kPrice = 5, kNote = 6, kPicture = 7;

// One record's values in plain form, used for both sides of the comparison. Id is not drawn at
// random but taken from InitNewRecord, and a record without a memo or picture has an empty string
// here.
struct Row {
  int32_t Id = 0;
  std::string Code;
  int32_t Place = 0;
  int32_t Group = 0;
  double Price = 0;
  std::string Note;
  std::string Picture;
};

// The rows in SQLite, numbered as the table numbers its records.
class Mirror {
public:
  // NOCASE makes SQLite sort codes without regard to ASCII letter case, the order the table's text
  // index is held to. As recno is the primary key, two rows cannot have one number even for a
  // moment.
  Mirror() {
    EXPECT_EQ(sqlite3_open(":memory:", &db_), SQLITE_OK);
    Execute("CREATE TABLE t(recno INTEGER PRIMARY KEY, id INT, code TEXT COLLATE NOCASE, place INT, grp INT, "
            "price REAL, note TEXT, picture BLOB)");
  }
  ~Mirror() { sqlite3_close(db_); }

  void Append(int32_t recordNo, const Row& row) {
    sqlite3_stmt* s = Prepare("INSERT INTO t VALUES (?,?,?,?,?,?,?,?)");
    sqlite3_bind_int(s, 1, recordNo);
    Bind(s, 2, row);
    EXPECT_EQ(sqlite3_step(s), SQLITE_DONE);
    sqlite3_finalize(s);
  }
  void Change(int32_t recordNo, const Row& row) {
    sqlite3_stmt* s = Prepare("UPDATE t SET id=?, code=?, place=?, grp=?, price=?, note=?, picture=? WHERE recno=?");
    // The seven values take parameters 1 to 7 and the record number comes last as 8, whereas
    // Append has the number at 1 and the values from 2 on.
    Bind(s, 1, row);
    sqlite3_bind_int(s, 8, recordNo);
    EXPECT_EQ(sqlite3_step(s), SQLITE_DONE);
    sqlite3_finalize(s);
  }
  // The last record takes the deleted one's number.
  void Delete(int32_t recordNo, int32_t count) {
    // The row has to go before another takes its number, or the primary key would refuse the
    // update. With 10 rows, deleting 3 turns row 10 into row 3; deleting row 10 leaves nothing to
    // renumber.
    Execute("DELETE FROM t WHERE recno=" + std::to_string(recordNo));
    if (recordNo < count)
      Execute("UPDATE t SET recno=" + std::to_string(recordNo) + " WHERE recno=" + std::to_string(count));
  }
  std::vector<int32_t> Order(const std::string& orderBy) {
    std::vector<int32_t> order;
    // The record number settles ties: without it SQLite may return rows with equal values, such as
    // two with the same place, in whatever order it likes.
    sqlite3_stmt* s = Prepare("SELECT recno FROM t ORDER BY " + orderBy + ", recno");
    while (sqlite3_step(s) == SQLITE_ROW) order.push_back(sqlite3_column_int(s, 0));
    sqlite3_finalize(s);
    return order;
  }
  // SQLite's text and blob pointers end with the statement, so the row copies them before
  // sqlite3_finalize. Bind writes an empty text as an empty string and not as NULL, so both text
  // columns have a string to copy.
  Row Get(int32_t recordNo) {
    sqlite3_stmt* s = Prepare("SELECT id, code, place, grp, price, note, picture FROM t WHERE recno=?");
    sqlite3_bind_int(s, 1, recordNo);
    Row row;
    EXPECT_EQ(sqlite3_step(s), SQLITE_ROW);
    row.Id = sqlite3_column_int(s, 0);
    row.Code = reinterpret_cast<const char*>(sqlite3_column_text(s, 1));
    row.Place = sqlite3_column_int(s, 2);
    row.Group = sqlite3_column_int(s, 3);
    row.Price = sqlite3_column_double(s, 4);
    row.Note = reinterpret_cast<const char*>(sqlite3_column_text(s, 5));
    row.Picture.assign(static_cast<const char*>(sqlite3_column_blob(s, 6)), static_cast<size_t>(sqlite3_column_bytes(s, 6)));
    sqlite3_finalize(s);
    return row;
  }

private:
  void Execute(const std::string& sql) { EXPECT_EQ(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql; }
  sqlite3_stmt* Prepare(const std::string& sql) {
    sqlite3_stmt* s = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr), SQLITE_OK) << sql;
    return s;
  }
  // SQLITE_TRANSIENT makes SQLite copy the bytes during the call. A length of -1 ends a text at
  // its first zero byte, which suits codes and notes since they contain none; the picture is bound
  // with its size.
  static void Bind(sqlite3_stmt* s, int at, const Row& row) {
    sqlite3_bind_int(s, at, row.Id);
    sqlite3_bind_text(s, at + 1, row.Code.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(s, at + 2, row.Place);
    sqlite3_bind_int(s, at + 3, row.Group);
    sqlite3_bind_double(s, at + 4, row.Price);
    sqlite3_bind_text(s, at + 5, row.Note.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_blob(s, at + 6, row.Picture.data(), static_cast<int>(row.Picture.size()), SQLITE_TRANSIENT);
  }

  sqlite3* db_ = nullptr;
};

class TableOracleTest : public TableTest, public ::testing::WithParamInterface<int16_t> {
protected:
  // From level 4 on, the unique key on Code is part of the table's creation; below that it is
  // added afterwards as a unique index. The index names differ with it, which ExpectSameAsMirror
  // allows for.
  void SetUp() override {
    const int16_t level = GetParam();
    const std::vector<Column> columns = {{"Id", ctRecordId, 1},   {"Code", ctString, 12}, {"Ort", ctLink, 0, false, u"Orte"},
                                         {"Gruppe", ctLongInt},   {"Preis", ctFloat, 2},  {"Notiz", ctMemo},
                                         {"Bild", ctBlob}};
    TNvxNamedDefs keys;
    keys.Add(std::make_unique<TNvxCandidateKeyDef>("", false, "Code"));
    table_ = &S().CreateTable("Artikel.dat", level, columns, level >= 4 ? &keys : nullptr);
    if (level < 4) {
      ASSERT_TRUE(table_->CreateIndex("Code", "Code", {}, 0, true).Ok()) << S().Services().GetErrorText();
    }
    ASSERT_TRUE(table_->CreateIndex("GP", "Gruppe, -Preis", {}, 0, false).Ok()) << S().Services().GetErrorText();
  }

  std::string RandomText(size_t length) {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.,;";
    std::string text(length, ' ');
    // The count leaves out the zero that ends kLetters, because a zero inside a note would cut it
    // short in the mirror.
    for (char& c : text) c = kLetters[random_() % (sizeof kLetters - 1)];
    return text;
  }
  // Draws a K or k with six digits until the code is new. The set keeps the form with a capital K,
  // so k123456 is passed over while K123456 is in use. A code counts as taken once drawn, before a
  // record holds it.
  std::string NewCode() {
    for (;;) {
      std::string code = "K" + std::to_string(100000 + random_() % 900000);
      if (random_() % 2) code[0] = 'k';
      std::string upper = code;
      upper[0] = 'K';
      if (codes_.insert(upper).second) return code;
    }
  }
  // Needed whenever a record loses its code, or the set would go on blocking a code that is free
  // again. Only the first letter varies in case, so raising it gives the stored form.
  void ForgetCode(const std::string& code) {
    std::string upper = code;
    upper[0] = 'K';
    codes_.erase(upper);
  }

  // Writes Row into Record and names the long values that change.
  TNvxBlobDataList Fill(Bytes& record, const Row& row, bool note, bool picture) {
    TNvxTable& t = *table_;
    t.SetStringField(record.data(), kCode, false, row.Code);
    t.SetLinkField(record.data(), kPlace, false, row.Place);
    t.SetIntegerField(record.data(), kGroup, false, row.Group);
    t.SetFloatField(record.data(), kPrice, false, row.Price);
    TNvxBlobDataList values;
    // A value whose flag is false stays out of the list, and the record keeps the one it has. With
    // the flag set, an empty string is passed on too and replaces the old value.
    if (note) values.push_back({kNote, row.Note, {}});
    if (picture) values.push_back({kPicture, row.Picture, {}});
    return values;
  }

  Row ReadRow(int32_t recordNo) {
    TNvxTable& t = *table_;
    Bytes r = NewRecord(t);
    EXPECT_EQ(t.ReadRecord(recordNo, r.data()), TNvxResult::Success());
    Row row;
    (void)t.GetIntegerField(r.data(), kId, row.Id);
    (void)t.GetStringField(r.data(), kCode, row.Code);
    (void)t.GetLinkField(r.data(), kPlace, row.Place);
    (void)t.GetIntegerField(r.data(), kGroup, row.Group);
    (void)t.GetFloatField(r.data(), kPrice, row.Price);
    EXPECT_EQ(t.GetMemoText(r.data(), kNote, false, -1, row.Note), TNvxResult::Success());
    EXPECT_EQ(t.GetBlobData(r.data(), kPicture, row.Picture), TNvxResult::Success());
    return row;
  }

  std::vector<int32_t> Walk(const std::string& indexName) {
    TNvxTable& t = *table_;
    const int16_t slot = t.IndexSlotByName(indexName);
    EXPECT_GE(slot, 0) << indexName;
    // Cast to uint8_t, a slot of -1 would become 255, so the walk stops before the cast.
    if (slot < 0) return {};
    // Each step puts the key it found into this one buffer, and the record number is read from the
    // key's first four bytes.
    std::vector<uint8_t> key(static_cast<size_t>(t.GetIndex(static_cast<uint8_t>(slot))->KeyLength()));
    std::vector<int32_t> order;
    for (TNvxKeyResult step = t.IndexFirst(static_cast<uint8_t>(slot), key.data()); step.IsFound();
         step = t.IndexNext(static_cast<uint8_t>(slot), key.data()))
      order.push_back(ThvMemory::ReadInteger(key.data(), 0));
    return order;
  }

  void ExpectSameAsMirror(const char* when) {
    SCOPED_TRACE(when);
    TNvxTable& t = *table_;
    const bool level3 = GetParam() < 4;
    EXPECT_EQ(Walk(level3 ? "Artikel.inr" : "sys_Inr"), mirror_.Order("id"));
    EXPECT_EQ(Walk(level3 ? "Artikel.in1" : "sys_In1"), mirror_.Order("place"));
    EXPECT_EQ(Walk(level3 ? "Code" : "sys_Unique0"), mirror_.Order("code"));
    EXPECT_EQ(Walk("GP"), mirror_.Order("grp, price DESC"));
    for (int32_t n = 1; n <= t.GetRecordCount(); ++n) {
      const Row ours = ReadRow(n), theirs = mirror_.Get(n);
      // These are exact comparisons: a code must keep its letter case though the index ignores it,
      // and prices are quarters such as 1249.75, which a double holds without rounding.
      ASSERT_TRUE(ours.Id == theirs.Id && ours.Code == theirs.Code && ours.Place == theirs.Place &&
                  ours.Group == theirs.Group && ours.Price == theirs.Price && ours.Note == theirs.Note &&
                  ours.Picture == theirs.Picture)
          << "record " << n;
    }
    ExpectSound(S(), t);
  }

  void RunOperations(int32_t operations) {
    TNvxTable& t = *table_;
    for (int32_t op = 0; op < operations; ++op) {
      const int32_t count = t.GetRecordCount();
      // Of 100 throws, 45 append, 30 change and 25 delete, so the table gains about one record in
      // five operations, some 2000 after 10000. An empty table always gets an append.
      const uint32_t dice = random_() % 100;
      if (count == 0 || dice < 45) {
        Row row;
        row.Code = NewCode();
        row.Place = static_cast<int32_t>(random_() % 50);
        row.Group = static_cast<int32_t>(random_() % 20);
        row.Price = static_cast<double>(random_() % 5000) / 4;
        if (random_() % 2) row.Note = RandomText(random_() % 600);
        if (random_() % 3 == 0) row.Picture = RandomText(random_() % 1500);
        Bytes r = NewRecord(t);
        ASSERT_EQ(t.InitNewRecord(r.data()), TNvxResult::Success());
        (void)t.GetIntegerField(r.data(), kId, row.Id);
        // Fill writes into the buffer without resizing it, so r.data() points to the finished
        // record whichever argument is evaluated first.
        const TNvxNumberResult appended = t.AppendRecord(r.data(), Fill(r, row, true, true));
        ASSERT_EQ(appended, TNvxNumberResult::Value(count + 1)) << S().Services().GetErrorText();
        mirror_.Append(count + 1, row);
      } else if (dice < 75) {
        const auto n = static_cast<int32_t>(1 + random_() % count);
        Row row = mirror_.Get(n);
        Bytes old = NewRecord(t);
        ASSERT_EQ(t.ReadRecord(n, old.data()), TNvxResult::Success());
        Bytes r = old;
        if (random_() % 4 == 0) {
          // The old code is released before the new one is drawn, so the draw may even return the
          // record's own code, which its unique key permits.
          ForgetCode(row.Code);
          row.Code = NewCode();
        }
        row.Group = static_cast<int32_t>(random_() % 20);
        row.Price = static_cast<double>(random_() % 5000) / 4;
        if (random_() % 3 == 0) row.Place = static_cast<int32_t>(random_() % 50);
        const bool note = random_() % 3 == 0, picture = random_() % 4 == 0;
        if (note) row.Note = random_() % 4 ? RandomText(random_() % 700) : "";
        if (picture) row.Picture = RandomText(random_() % 1200);
        ASSERT_EQ(t.ModifyRecord(r.data(), old.data(), n, Fill(r, row, note, picture)), TNvxResult::Success())
            << S().Services().GetErrorText();
        mirror_.Change(n, row);
      } else {
        const auto n = static_cast<int32_t>(1 + random_() % count);
        // The code is looked up while the mirror still has the row under this number; after the
        // deletion the number may belong to another record.
        ForgetCode(mirror_.Get(n).Code);
        ASSERT_EQ(t.DeleteRecord(nullptr, n), TNvxResult::Success()) << S().Services().GetErrorText();
        // The count was taken before the deletion, so it is still the number of the record that
        // moved.
        mirror_.Delete(n, count);
      }
    }
  }

  TNvxTable* table_ = nullptr;
  Mirror mirror_;
  // A fixed seed for each level, 5045 for level 5 and 3027 for level 3, makes a failing run
  // repeatable.
  std::mt19937 random_{GetParam() * 1009u};
  std::set<std::string> codes_;
};

TEST_P(TableOracleTest, TenThousandChangesKeepEveryIndexInTheMirrorsOrder) {
  RunOperations(4000);
  ExpectSameAsMirror("after 4000 changes");
  RunOperations(6000);
  ExpectSameAsMirror("after 10000 changes");
  ASSERT_EQ(table_->Close(), TNvxResult::Success());
  S().Open(*table_);
  ExpectSameAsMirror("opened again");
}

// One level on each side of the switch at 4 in SetUp, so both ways of making the unique key are
// run.
INSTANTIATE_TEST_SUITE_P(Levels, TableOracleTest, ::testing::Values<int16_t>(5, 3),
                         [](const auto& info) { return "Level" + std::to_string(info.param); });

} // namespace table_oracle_test
} // namespace
