// The remote session's commands byte for byte: each request equals the
// message written by hand from the format's tables, each answer decodes into
// the results and handles of the interface, blob values travel in the
// chunks the format fixes, and transport failures replace the results.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <numeric>
#include <string>
#include <vector>

#include "api/frame/NvxEngCodes.h"
#include "tests/api/remote/RecordingChannel.h"

namespace remotetest {

namespace {

// API session 3 logged in as connection 7: API table 517 (slot 5) is server
// table 1541, API cursor 771 is server cursor 3.
constexpr int16_t kSession = 3;
// Differs from kSession, so a request that carried the API session's number in place of the
// connection would fail the byte comparison.
constexpr int16_t kConnection = 7;
// Tables count sessions from zero in the high byte: (3 - 1) * 256 + 5 = 517.
constexpr int16_t kTable = 517;
// The same slot seen from the server, with the connection in place of the session: (7 - 1) * 256 +
// 5 = 1541.
constexpr int16_t kServerTable = 1541;
// Cursors keep the session number itself in the high byte: 3 * 256 + 3 = 771. Only the low byte,
// 3, travels in a request.
constexpr int16_t kCursor = 771;

// Builds a zeroed block with a marked first byte, so two blocks differ by size and by mark. Size
// must be at least 1, because the first byte is written without a check.
Bytes Filled(size_t Size, uint8_t First) {
  Bytes bytes(Size, 0);
  bytes[0] = First;
  return bytes;
}

class RemoteCommands : public ::testing::Test {
protected:
  RemoteCommands() : log(std::make_shared<Recording>()), session(RecordedSession(log, kSession, kConnection)) {}
  // The interface answers plain integers, so the enum's codes are converted before they are
  // compared with a result.
  int16_t Raw(TNvxApiCode Code) const { return NvxApiRaw(Code); }

  // Must stay declared before the session: members are initialised in the order of declaration,
  // and the session's initialiser already reads the log.
  std::shared_ptr<Recording> log;
  std::unique_ptr<TNvxRemoteSession> session;
};

// The session has to keep both numbers apart, since handles from the caller carry 3 and table
// numbers for the server are made from 7.
TEST_F(RemoteCommands, TheLogInSendsTheDatabasePartAndKeepsTheConnection) {
  EXPECT_TRUE(session->IsOpen());
  EXPECT_EQ(session->ConnectionNumber(), kConnection);
  EXPECT_EQ(session->SessionNumber(), kSession);
}

// One row per command: the call, the request it must send, the answer the
// server gives, the result the call must return, and a check of its outputs.
TEST_F(RemoteCommands, EachRequestMatchesItsTableAndEachAnswerDecodes) {
  // Reused by many rows below. The largest capacity passed for it is 63, which leaves one byte for
  // the closing zero.
  char text[64] = {};
  int16_t number = 0;
  // Goes out as a single byte, 0 here, and is overwritten by the byte in the answer to 3058.
  uint8_t exact = 0;
  uint8_t record[8] = {};
  const uint8_t newRecord[4] = {9, 8, 7, 6};
  int16_t tag = 0;
  // Both are 568 bytes, the size of a column record, so the whole block can be compared in one
  // step.
  std::vector<uint8_t> info(568, 0), infoAnswer(568, 0);
  // Filled with question marks rather than zeros, so that a character the call did not write can
  // be told from a closing zero.
  char16_t wide[8] = {u'?', u'?', u'?', u'?', u'?', u'?', u'?', u'?'};
  int16_t catalogue = 0, kind = 0;
  // A table of one column and one key: each record a block of its own size
  // whose first byte tells them apart.
  const Bytes spec = Filled(268, 0x11), column = Filled(568, 0x22), key = Filled(298, 0x33);
  // Holds bare pointers into the three blocks above, which therefore have to outlive the calls.
  // Members not set here keep their defaults, and the expected requests show two zero int16
  // between the column block and the key count. Creating a table sends the password at the very
  // end, altering one sends it straight after the table's own block.
  TNvxRemoteTableDefinition definition;
  definition.TableSpec = spec.data();
  definition.ColumnCount = 1;
  definition.Columns = column.data();
  definition.KeyCount = 1;
  definition.Keys = key.data();
  // 70000 does not fit an int16, so a mark cut to 16 bits on its way would show. Three marks make
  // 12 bytes, the length expected in the request for 3034.
  const int32_t marks[3] = {5, 70000, 9};
  // The call is told the capacity is 3. The fourth element is a guard that must still be -1
  // afterwards.
  int32_t marksBack[4] = {0, 0, 0, -1};
  // Eight characters for calls that pass a capacity of 7, leaving room for the closing zero.
  char16_t keyText[8] = {};
  Bytes indexInfo(162, 0);
  const Bytes indexAnswer = Filled(162, 0x44);
  // API cursors 771 and 3 * 256 + 9 = 777. Command 1050 sends them as one block of int16 slot
  // numbers, the bytes 3, 0, 9, 0, whereas 1030 sends the same slots as two separate fields.
  const int16_t contextCursors[2] = {kCursor, static_cast<int16_t>(kSession * 256 + 9)};
  // Passed with a capacity of 7, so the eighth byte is a guard.
  uint8_t code[8] = {0, 0, 0, 0, 0, 0, 0, 0xEE};
  // The records read back and sent out: each a block of its own size.
  Bytes settings = Filled(690, 0x61), settingsBack(692, 0xEE);
  // Marks the last of the 690 bytes with its own value, so a record cut short or shifted before
  // the padding fails the comparison.
  settings[689] = 0x62;
  Bytes settingsSent = settings;
  // What goes out is 692 bytes: the caller's 690 and two zeros. The caller's buffer has only 690,
  // so the padding has to be added by the call and not read from behind the buffer.
  settingsSent.insert(settingsSent.end(), {0, 0});
  // The table info is filled with 0xEE because its last two bytes must be set by the call even
  // though the answer does not carry them. With a zeroed buffer, an untouched state byte would
  // look right.
  Bytes tableSpec(268, 0), check(556, 0), foreignKey(604, 0), tableInfo(20, 0xEE), fulltext(1106, 0);
  // The relation is both input and output: its call sends this block and then overwrites it with
  // the one answered. The search record is only sent.
  Bytes relation = Filled(1820, 0x16), search = Filled(1636, 0x19);
  // Two rows use these buffers one after the other. The second is a refused call and checks that
  // the first row's text is still there.
  char parentKeys[16] = {}, ownKeys[16] = {};
  char relationTables[9];
  // The array is one byte longer than the largest capacity passed for it, and the fill shows how
  // far each call wrote.
  std::fill(std::begin(relationTables), std::end(relationTables), '?');
  // API number 777, server number 9. It serves as the master cursor in the link rows.
  const int16_t otherCursor = static_cast<int16_t>(kSession * 256 + 9);
  // API table 518 is slot 6, so the server's number is (7 - 1) * 256 + 6 = 1542. One row decodes
  // that number from an answer, others send it in a request.
  const int16_t otherTable = kTable + 1; // server table 1542
  int16_t match = 0;
  // Room for the header of 28 bytes and two entries of 276 each, 580 bytes in all, so that an
  // overlong copy would stay inside the vector and be seen in the guard bytes.
  Bytes lockInfo(28 + 2 * 276, 0xEE);
  // Travels in the native export as the number of entries, 2, followed by the bytes 1, 0, 3, 0.
  const int16_t columnMap[2] = {1, 3};
  // The first and last bytes are marked, so a block that is shifted or cut fails the comparison of
  // the whole record.
  infoAnswer[0] = 0x5A;
  infoAnswer[567] = 0xA5;
  struct Case {
    const char* Name;
    std::function<int32_t()> Call;
    // The complete message expected, including the converted handles. It is built before any call
    // runs, so a row that changes its own buffer, such as the relation, is still compared with the
    // content sent.
    Bytes Request;
    Bytes Answer;
    int32_t Result;
    // Left empty when a row has no outputs to look at.
    std::function<void()> Check;
  };
  // The rows run in this order and share their buffers. Some checks rely on what an earlier row
  // left behind, namely the two refused link calls and the cut list of relation tables, so moving
  // or removing a row can break another. Negative results in the answers must come back unchanged.
  // Table and cursor numbers in answers must come back as API handles: 5 becomes 517 for an opened
  // table, 3 becomes 771 for an opened cursor. Commands labelled as cursor form send table slot 5
  // alone instead of 1541.
  const std::vector<Case> cases = {
      {"1001 open database", [&] { return session->OpenDatabase("kunden@.", u"pw", u"key", 1); },
       Request(1001).I16(kConnection).Text("kunden").Wide(u"pw").Wide(u"key").I16(1), Response(1001).I16(0), 0, {}},
      {"1000 create database", [&] { return session->CreateDatabase(1, "kunden.nvxd", 1, 2, u"pw"); },
       Request(1000).I16(kConnection).I16(1).Text("kunden.nvxd").I16(1).I16(2).Wide(u"pw"), Response(1000).I16(-54),
       -54, {}},
      {"1031 create table: the format's fields, then the keys and the password",
       [&] { return session->CreateTable(definition, u"geheim"); },
       Request(1031).I16(kConnection).Block(spec).I16(1).Block(column).I16(0).I16(0).I16(1).Block(key).Wide(u"geheim"),
       Response(1031).I16(0), 0, {}},
      {"2004 alter table: the format's fields, then the keys",
       [&] { return session->AlterTable(kTable, definition, u"geheim"); },
       Request(2004).I16(kServerTable).Block(spec).Wide(u"geheim").I16(1).Block(column).I16(0).I16(0).I16(1).Block(key),
       Response(2004).I16(-21), -21, {}},
      {"1050 execute statements: the server's cursor numbers travel",
       [&] { return session->ExecuteStatements(1001, contextCursors, 2, code, u"x := 1", 7); },
       Request(1050).I16(kConnection).I16(1001).I32(2).Block({3, 0, 9, 0}).Wide(u"x := 1").I32(7),
       Response(1050).I16(0).Block({3, 0, 0, 0, 1, 2, 3, 4}), 0,
       [&] {
         // The answered block has eight bytes. The first seven fit the capacity, so the fifth must
         // have arrived.
         EXPECT_EQ(code[4], 1);
         // The eighth answered byte is 4, so finding it here would mean the copy followed the
         // answer's length instead of the capacity.
         EXPECT_EQ(code[7], 0xEE) << "never past the capacity";
       }},
      {"1030 compile condition", [&] { return session->CompileCondition(contextCursors, 2, 0, code, u"a > 1", 7); },
       Request(1030).I16(kConnection).I32(2).I16(3).I16(9).I16(0).Wide(u"a > 1").I32(7), Response(1030).I16(-44).Block({}),
       -44, {}},
      {"1002 close database", [&] { return session->CloseDatabase(); }, Request(1002).I16(kConnection),
       Response(1002).I16(0), 0, {}},
      {"1004 database type", [&] { return session->GetDatabaseType(); }, Request(1004).I16(kConnection),
       Response(1004).I16(1), 1, {}},
      {"1006 table list", [&] { return session->GetTableList(text, 20); }, Request(1006).I16(kConnection).I32(20),
       Response(1006).I32(11).Text("Kunden;Orte"), 11, [&] { EXPECT_STREQ(text, "Kunden;Orte"); }},
      {"1009 last error", [&] { return session->GetLastError(&number, text, 63); },
       Request(1009).I16(kConnection).I16(63), Response(1009).I16(0).I16(19).Text("nicht gefunden"), 0,
       [&] {
         // The answer holds two int16 before the text. The first, 0, is the call's result, the
         // second goes into the caller's number.
         EXPECT_EQ(number, 19);
         EXPECT_STREQ(text, "nicht gefunden");
       }},
      {"1008 primary table", [&] { return session->SetPrimaryTable(kTable); },
       Request(1008).I16(kConnection).I16(kServerTable), Response(1008).I16(0), 0, {}},
      {"1010 error source", [&] { return session->GetErrorSource(wide, 7); }, Request(1010).I16(kConnection).I16(7),
       Response(1010).I16(4).Wide(u"a+b"), 4, [&] { EXPECT_EQ(std::u16string(wide), u"a+b"); }},
      {"1012 rename table", [&] { return session->RenameTable(u"Alt", u"Neu", u"pw"); },
       Request(1012).I16(kConnection).Wide(u"Alt").Wide(u"Neu").Wide(u"pw"), Response(1012).I16(0), 0, {}},
      {"1019 add table link", [&] { return session->AddTableLink("$a[1]=$b[2]"); },
       Request(1019).I16(kConnection).Text("$a[1]=$b[2]"), Response(1019).I16(0), 0, {}},
      {"1020 close unused tables", [&] { return session->CloseUnusedTables(); }, Request(1020).I16(kConnection),
       Response(1020).I16(0), 0, {}},
      {"1021 delete table", [&] { return session->DeleteTable(u"Alt", u""); },
       Request(1021).I16(kConnection).Wide(u"Alt").Wide(u""), Response(1021).I16(-12), -12, {}},
      {"1026 database info", [&] { return session->GetDatabaseInfo(&catalogue, &kind); },
       Request(1026).I16(kConnection), Response(1026).I16(0).Block({1, 0, 3, 0}), 0,
       [&] {
         // The block of four bytes is read as two int16 with the low byte first: 1, 0 gives 1 and
         // 3, 0 gives 3.
         EXPECT_EQ(catalogue, 1);
         EXPECT_EQ(kind, 3);
       }},
      {"1027 table links never past the caller's capacity", [&] { return session->GetTableLinks(wide, 5); },
       Request(1027).I16(kConnection), Response(1027).I16(9).Wide(u"$a=$b\r$c=$d"), 9,
       [&] {
         // Eleven characters were answered and the capacity is 5, so the text ends after the first
         // link. The result 9 is passed on as the server gave it and is not adjusted to the cut.
         EXPECT_EQ(std::u16string(wide), u"$a=$b");
         // Index 5 takes the closing zero. Index 6 still holds the initial fill, which also shows
         // that the earlier error source call, with a capacity of 7, did not pad the rest of the
         // buffer.
         EXPECT_EQ(wide[6], u'?');
       }},
      {"1041 session options", [&] { return session->SetSessionOptions(1, 0, 70000); },
       Request(1041).I16(kConnection).I16(1).I16(0).I32(70000), Response(1041).I16(0), 0, {}},
      {"1011 open table", [&] { return session->OpenTable(u"Kunden", u"", 2, 0, 1); },
       Request(1011).I16(kConnection).Wide(u"Kunden").Wide(u"").I16(2).I16(0).I16(1), Response(1011).I16(5), 517, {}},
      {"1011 open table refused", [&] { return session->OpenTable(u"X", nullptr, 0, 0, 0); },
       Request(1011).I16(kConnection).Wide(u"X").Wide(u"").I16(0).I16(0).I16(0), Response(1011).I16(-30), -30, {}},
      {"1022 table exists", [&] { return session->TableExists("kunden"); },
       Request(1022).I16(kConnection).Text("kunden"), Response(1022).I16(1), 1, {}},
      {"1040 find table", [&] { return session->FindTable(u"Orte"); }, Request(1040).I16(kConnection).Wide(u"Orte"),
       Response(1040).I16(6), 518, {}},
      {"2000 table name (cursor form)", [&] { return session->GetTableName(kTable, text, 40, 1); },
       Request(2000).I16(5).I16(40).I16(1), Response(2000).I16(0).Text("kunden.dat"), 0,
       [&] { EXPECT_STREQ(text, "kunden.dat"); }},
      {"2025 record count", [&] { return session->TableGetRecordCount(kTable); }, Request(2025).I16(kServerTable),
       Response(2025).I32(70000), 70000, {}},
      {"2005 check count", [&] { return session->TableGetCheckCount(kTable); }, Request(2005).I16(kServerTable),
       Response(2005).I16(2), 2, {}},
      {"2009 index list", [&] { return session->TableGetIndexList(kTable, text, 30); },
       Request(2009).I16(kServerTable).I16(30), Response(2009).I16(0).Text("kunden.ix1"), 0,
       [&] { EXPECT_STREQ(text, "kunden.ix1"); }},
      {"2013 drop index", [&] { return session->TableDropIndex(kTable, "Name"); },
       Request(2013).I16(kServerTable).Text("Name"), Response(2013).I16(-16), -16, {}},
      {"2012 create index (no capacity, no progress)", [&] { return session->TableCreateIndex(kTable, "N", "Name", 1); },
       Request(2012).I16(kServerTable).Text("N").Text("Name").I16(1), Response(2012).I16(-18), -18, {}},
      {"2011 index definition", [&] { return session->GetIndexDefinition(kTable, "N", text, 20, 1, 0x102); },
       Request(2011).I16(kServerTable).Text("N").I16(20).I16(1).I16(2), Response(2011).I16(1).Text("Name:10"), 1,
       [&] { EXPECT_STREQ(text, "Name:10"); }},
      {"1033 index info (a table command)", [&] { return session->TableGetIndexInfo(kTable, "N", indexInfo.data()); },
       Request(1033).I16(kServerTable).Text("N"), Response(1033).I16(0).Block(indexAnswer), 0,
       [&] { EXPECT_EQ(indexInfo, indexAnswer); }},
      {"2017 foreign key count", [&] { return session->TableGetForeignKeyCount(kTable); },
       Request(2017).I16(kServerTable), Response(2017).I16(0), 0, {}},
      {"2028 close table", [&] { return session->CloseTable(kTable); }, Request(2028).I16(kServerTable),
       Response(2028).I16(0), 0, {}},
      {"3000 cursor open", [&] { return session->CursorOpen(kTable, "Name"); },
       Request(3000).I16(kServerTable).Text("Name"), Response(3000).I16(3), kCursor, {}},
      {"3001 cursor close", [&] { return session->CursorClose(kCursor); }, Request(3001).I16(3), Response(3001).I16(0),
       0, {}},
      {"3085 record size (generic int16)",
       [&] { return session->CallInt16(TNvxRemoteCommand::CursorGetRecordSize, kCursor); }, Request(3085).I16(3),
       Response(3085).I16(120), 120, {}},
      {"3019 first (generic int32)", [&] { return session->CallInt32(TNvxRemoteCommand::CursorFirst, kCursor); },
       Request(3019).I16(3), Response(3019).I32(70001), 70001, {}},
      {"3014 column count", [&] { return session->CursorGetColumnCount(kCursor); }, Request(3014).I16(3),
       Response(3014).I16(4), 4, {}},
      {"3021 move", [&] { return session->CursorMove(kCursor, -2); }, Request(3021).I16(3).I32(-2),
       Response(3021).I32(-11), -11, {}},
      {"3024 goto record number", [&] { return session->CursorGotoRecordNumber(kCursor, 70000); },
       Request(3024).I16(3).I32(70000), Response(3024).I32(70000), 70000, {}},
      {"3052 cursor's table becomes an API handle", [&] { return session->CursorGetTable(kCursor); },
       Request(3052).I16(3), Response(3052).I16(5), kTable, {}},
      {"3058 search key", [&] { return session->CursorSearchKey(kCursor, "Name", u"Mei", &exact); },
       Request(3058).I16(3).Text("Name").Wide(u"Mei").Block({0}), Response(3058).I32(12).Block({1}), 12,
       [&] { EXPECT_EQ(exact, 1); }},
      {"3086 read record", [&] { return session->CursorReadRecord(kCursor, record, 8); }, Request(3086).I16(3).I32(8),
       Response(3086).I16(0).Block({1, 2, 3, 4, 5, 6, 7, 8}), 0, [&] { EXPECT_EQ(record[7], 8); }},
      {"3088 set record", [&] { return session->CursorSetRecord(kCursor, newRecord, 4); },
       Request(3088).I16(3).I32(4).Block({9, 8, 7, 6}), Response(3088).I16(0), 0, {}},
      {"3096 record id at full width", [&] { return session->CursorSetRecordId(kCursor, 70000); },
       Request(3096).I16(3).I32(70000), Response(3096).I16(0), 0, {}},
      {"3010 order name, cut at the caller's capacity", [&] { return session->CursorGetAccessPathName(kCursor, text, 4); },
       Request(3010).I16(3), Response(3010).I16(0).Text("NachName").I16(99), 0, [&] { EXPECT_STREQ(text, "Nach"); }},
      {"3025 column info", [&] { return session->CursorGetColumnInfo(kCursor, 2, info.data()); },
       Request(3025).I16(3).I16(2), Response(3025).I16(0).Block(infoAnswer), 0, [&] { EXPECT_EQ(info, infoAnswer); }},
      {"3033 compare records", [&] { return session->CursorCompareRecords(kCursor, "Name", 1, 70000); },
       Request(3033).I16(3).Text("Name").I32(1).I32(70000), Response(3033).I16(-1), -1, {}},
      {"3050 set index", [&] { return session->CursorSetIndex(kCursor, "Name", 1); },
       Request(3050).I16(3).Text("Name").I16(1), Response(3050).I16(0), 0, {}},
      {"3057 mark count (int32)", [&] { return session->CallInt32(TNvxRemoteCommand::CursorGetMarkCount, kCursor); },
       Request(3057).I16(3), Response(3057).I32(40000), 40000, {}},
      {"3065 is marked", [&] { return session->CursorIsMarked(kCursor, 70000); }, Request(3065).I16(3).I32(70000),
       Response(3065).I16(1), 1, {}},
      {"3066 column number", [&] { return session->CursorGetColumnNumber(kCursor, "Menge"); },
       Request(3066).I16(3).Text("Menge"), Response(3066).I16(3), 3, {}},
      {"3094 column type", [&] { return session->CursorGetColumnType(kCursor, 3); }, Request(3094).I16(3).I16(3),
       Response(3094).I16(16), 16, {}},
      {"3100 marked only", [&] { return session->CursorSetMarkedOnly(kCursor, 1); }, Request(3100).I16(3).I16(1),
       Response(3100).I16(0), 0, {}},
      {"3108 sort index", [&] { return session->CursorSetSortIndex(kCursor, "Name"); },
       Request(3108).I16(3).Text("Name"), Response(3108).I16(0), 0, {}},
      {"3109 SQL filter", [&] { return session->CursorSetSqlFilter(kCursor, u"Menge > 4", 2); },
       Request(3109).I16(3).Wide(u"Menge > 4").I16(2), Response(3109).I16(0), 0, {}},
      {"3111 goto position", [&] { return session->CursorGotoPosition(kCursor, 70000); },
       Request(3111).I16(3).I32(70000), Response(3111).I32(70000), 70000, {}},
      {"3117 refresh", [&] { return session->CursorRefresh(kCursor, 1); }, Request(3117).I16(3).I16(1),
       Response(3117).I16(0), 0, {}},
      {"30054 record id", [&] { return session->CursorGetRecordId(kCursor); }, Request(30054).I16(3),
       Response(30054).I32(70000), 70000, {}},
      {"3034 add marks: the record numbers travel", [&] { return session->CursorAddMarks(kCursor, marks, 3); },
       Request(3034).I16(3).I32(12).I32(5).I32(70000).I32(9).I32(3), Response(3034).I16(0), 0, {}},
      {"3038 get marks: the server's cursor number and the capacity out, the marks back",
       [&] { return session->CursorGetMarks(kCursor, marksBack, 3); }, Request(3038).I16(3).I32(4).I32(3),
       Response(3038).I32(5).I32(12).I32(5).I32(70000).I32(9), 5,
       [&] {
         // The answer is the result 5, a length of 12 bytes and then three int32. The result may
         // exceed the capacity, since 5 is returned while only three marks are delivered.
         EXPECT_EQ(marksBack[1], 70000);
         EXPECT_EQ(marksBack[3], -1) << "never past the capacity";
       }},
      {"3023 mark matching (no progress)", [&] { return session->CursorMarkMatching(kCursor, u"Menge > 4", 1); },
       Request(3023).I16(3).Wide(u"Menge > 4").I16(1), Response(3023).I32(70000), 70000, {}},
      {"3042 goto mark", [&] { return session->CursorGotoMark(kCursor, -1, 1); }, Request(3042).I16(3).I32(-1).I16(1),
       Response(3042).I32(1), 1, {}},
      {"3071 mark duplicates (generic int32)",
       [&] { return session->CallInt32(TNvxRemoteCommand::CursorMarkDuplicates, kCursor); }, Request(3071).I16(3),
       Response(3071).I32(39999), 39999, {}},
      {"3053 key text", [&] { return session->CursorGetKeyText(kCursor, keyText, 7); }, Request(3053).I16(3).I16(7),
       Response(3053).I16(0).Wide(u"Meier"), 0, [&] { EXPECT_EQ(std::u16string(keyText), u"Meier"); }},
      {"3055 assign", [&] { return session->CursorAssign(kCursor, "Menge = 1"); },
       Request(3055).I16(3).Text("Menge = 1"), Response(3055).I16(-7), -7, {}},
      {"3500 blob size", [&] { return session->CursorGetBlobSize(kCursor, 2, 0, &tag); },
       Request(3500).I16(3).I16(2).I32(0), Response(3500).I32(10000).I16(1), 10000, [&] { EXPECT_EQ(tag, 1); }},
      {"1013 file parameters", [&] { return session->SetFileParameters(8192, 1024); },
       Request(1013).I16(kConnection).I32(8192).I32(1024), Response(1013).I16(0), 0, {}},
      {"1039 session settings: the 690 bytes and 2 of padding",
       [&] { return session->SetSessionSettings(settings.data()); },
       Request(1039).I16(kConnection).Block(settingsSent), Response(1039).I16(0), 0, {}},
      {"1055 default settings: the padding stays behind",
       [&] { return session->GetDefaultSessionSettings(settingsBack.data()); }, Request(1055).I16(kConnection),
       Response(1055).I16(0).Block(Filled(692, 0x55)), 0,
       [&] {
         // The answer carries 692 bytes and only the first 690 belong to the caller.
         EXPECT_EQ(settingsBack[0], 0x55);
         // Index 690 is the first byte of padding. Copying the whole answered block would put a
         // zero here and overrun a caller who has exactly 690 bytes.
         EXPECT_EQ(settingsBack[690], 0xEE) << "never past the 690 bytes";
       }},
      {"2001 link (cursor form): the parent becomes an API table handle",
       [&] { return session->TableGetLink(kTable, parentKeys, ownKeys, 10, 12); }, Request(2001).I16(5).I16(10).I16(12),
       Response(2001).I16(1542).Text("Nr").Text("KdNr"), otherTable,
       [&] {
         // The server's parent 1542 has become API table 518 as the result, and the parent's key
         // text precedes the table's own in the answer. This content has to survive the refused
         // call in the next row, whose answer holds two empty texts.
         EXPECT_STREQ(parentKeys, "Nr");
         EXPECT_STREQ(ownKeys, "KdNr");
       }},
      {"2001 link refused: the key buffers stay as they were",
       [&] { return session->TableGetLink(kTable, parentKeys, ownKeys, 10, 12); }, Request(2001).I16(5).I16(10).I16(12),
       Response(2001).I16(-103).Text("").Text(""), -103, [&] { EXPECT_STREQ(parentKeys, "Nr"); }},
      {"2019 link to a parent: its server number travels",
       [&] { return session->TableGetLinkTo(kTable, otherTable, parentKeys, ownKeys, 10, 12); },
       Request(2019).I16(kServerTable).I16(1542).I16(10).I16(12), Response(2019).I16(2).Text("Ort").Text("Name"), 2,
       [&] { EXPECT_STREQ(parentKeys, "Ort"); }},
      {"2026 link columns: the other table as the server's number",
       [&] { return session->TableGetLinkColumns(kTable, otherTable, text, 30); },
       Request(2026).I16(kServerTable).I16(1542).I16(30), Response(2026).I16(0).Text("Woerter"), 0,
       [&] { EXPECT_STREQ(text, "Woerter"); }},
      {"2010 relation tables: the names and their zeros, never past the byte count",
       [&] { return session->TableGetRelationTables(kTable, relationTables, 8); },
       Request(2010).I16(kServerTable).I16(8), Response(2010).I16(0).Text(std::string("ab\0cd\0\0", 7)), 0,
       [&] {
         // The text is built with an explicit length because it contains zeros; a plain C string
         // would end after the first name. Seven bytes are answered for a capacity of 8.
         EXPECT_EQ(std::string(relationTables, 7), std::string("ab\0cd\0\0", 7));
         // The call must neither add a further zero nor clear the rest of the capacity.
         EXPECT_EQ(relationTables[7], '?') << "only the bytes the server's call wrote";
       }},
      {"2010 relation tables cut: the last byte a zero whatever the server sent",
       [&] { return session->TableGetRelationTables(kTable, relationTables, 4); },
       Request(2010).I16(kServerTable).I16(4), Response(2010).I16(0).Text("Woerter"), 0,
       [&] {
         // With a capacity of 4, three characters of the answer fit and the fourth byte becomes
         // the closing zero.
         EXPECT_EQ(std::string(relationTables, 4), std::string("Woe\0", 4));
         // The previous row left a, b, zero, c, d in the first five bytes. Index 4 lies just
         // behind the capacity and so must still be the d.
         EXPECT_EQ(relationTables[4], 'd') << "the row before left it";
       }},
      {"2030 relation table name (cursor form)",
       [&] { return session->TableGetRelationTableName(kTable, "Woerter", text, 30); },
       Request(2030).I16(5).Text("Woerter").I16(30), Response(2030).I16(0).Text("Woerter.rel"), 0,
       [&] { EXPECT_STREQ(text, "Woerter.rel"); }},
      {"2015 properties (cursor form)", [&] { return session->TableGetProperties(kTable, tableSpec.data()); },
       Request(2015).I16(5), Response(2015).I16(0).Block(Filled(268, 0x12)), 0,
       [&] { EXPECT_EQ(tableSpec, Filled(268, 0x12)); }},
      {"2006 check, numbered from 0", [&] { return session->TableGetCheck(kTable, 0, check.data()); },
       Request(2006).I16(kServerTable).I16(0), Response(2006).I16(0).Block(Filled(556, 0x13)), 0,
       [&] { EXPECT_EQ(check, Filled(556, 0x13)); }},
      {"2018 foreign key, numbered from 1", [&] { return session->TableGetForeignKey(kTable, 1, foreignKey.data()); },
       Request(2018).I16(kServerTable).I16(1), Response(2018).I16(-10).Block({}), -10,
       [&] { EXPECT_EQ(foreignKey, Bytes(604, 0)); }},
      {"2027 table info: 18 bytes, the two after as a first-format server leaves them",
       [&] { return session->TableGetInfo(kTable, tableInfo.data()); }, Request(2027).I16(kServerTable),
       Response(2027).I16(0).Block(Bytes(18, 0x14)), 0,
       [&] {
         // The last of the 18 bytes the server sent.
         EXPECT_EQ(tableInfo[17], 0x14);
         // The buffer held 0xEE before the call and the answer ends one byte earlier, so this zero
         // was written by the call itself.
         EXPECT_EQ(tableInfo[18], 0) << "state";
         // Filled in the same way, but with 1: a caller that reads this byte gets a passed check
         // when the server says nothing about it.
         EXPECT_EQ(tableInfo[19], 1) << "blob check passed";
       }},
      {"2007 full-text index count", [&] { return session->TableGetFulltextIndexCount(kTable); },
       Request(2007).I16(kServerTable), Response(2007).I16(2), 2, {}},
      {"2008 full-text index", [&] { return session->TableGetFulltextIndex(kTable, 1, fulltext.data()); },
       Request(2008).I16(kServerTable).I16(1), Response(2008).I16(0).Block(Filled(1106, 0x15)), 0,
       [&] { EXPECT_EQ(fulltext, Filled(1106, 0x15)); }},
      {"2023 create full-text index (no progress)",
       [&] { return session->TableCreateFulltextIndex(kTable, "Volltext", "Text", "Woerter"); },
       Request(2023).I16(kServerTable).Text("Volltext").Text("Text").Text("Woerter"), Response(2023).I16(-18), -18, {}},
      {"2020 rebuild indexes (cursor form): an absent name travels empty",
       [&] { return session->TableRebuildIndexes(kTable, nullptr); }, Request(2020).I16(5).Text(""),
       Response(2020).I16(0), 0, {}},
      {"2022 create relation: the record goes out and comes back",
       [&] { return session->TableCreateRelation(kTable, relation.data()); },
       Request(2022).I16(kServerTable).Block(Filled(1820, 0x16)), Response(2022).I16(0).Block(Filled(1820, 0x17)), 0,
       [&] { EXPECT_EQ(relation, Filled(1820, 0x17)); }},
      {"3009 lookup link", [&] { return session->CursorLookupLink(kCursor, 2, u"Mei", &match); },
       Request(3009).I16(3).I16(2).Wide(u"Mei"), Response(3009).I32(70000).I16(1), 70000,
       [&] { EXPECT_EQ(match, 1); }},
      {"3028 insert linked: the master's server number", [&] { return session->CursorInsertLinked(kCursor, otherCursor); },
       Request(3028).I16(3).I16(9), Response(3028).I16(0), 0, {}},
      {"3073 set link: C texts, an absent order as one zero byte",
       [&] { return session->CursorSetLink(kCursor, otherCursor, 70000, "KdNr=Nr", nullptr); },
       Request(3073).I16(3).I16(9).I32(70000).CText("KdNr=Nr").CText(""), Response(3073).I16(0), 0, {}},
      {"3116 link text: the record id at full width",
       [&] { return session->CursorGetLinkText(kCursor, 2, 70000, keyText, 7); },
       Request(3116).I16(3).I16(2).I32(70000).I16(7), Response(3116).I16(0).Wide(u"Berlin"), 0,
       [&] { EXPECT_EQ(std::u16string(keyText), u"Berlin"); }},
      {"3116 link text refused: the buffer stays as it was",
       [&] { return session->CursorGetLinkText(kCursor, 2, 70001, keyText, 7); },
       Request(3116).I16(3).I16(2).I32(70001).I16(7), Response(3116).I16(-9).Wide(u""), -9,
       [&] { EXPECT_EQ(std::u16string(keyText), u"Berlin"); }},
      {"3070 relation pair at full width", [&] { return session->CursorSetRelationPair(kCursor, 70000, 0, 70002); },
       Request(3070).I16(3).I32(70000).I32(0).I32(70002), Response(3070).I16(0), 0, {}},
      {"3037 full-text search", [&] { return session->CursorFulltextSearch(kCursor, "Woerter", u"kaiser", 1); },
       Request(3037).I16(3).Text("Woerter").Wide(u"kaiser").I16(1), Response(3037).I16(0), 0, {}},
      {"3072 full-text search record: an int32 answer",
       [&] { return session->CursorFulltextSearchEx(kCursor, search.data(), 1); },
       Request(3072).I16(3).Block(Filled(1636, 0x19)).I16(1), Response(3072).I32(-17), -17, {}},
      {"3112 sort marks", [&] { return session->CursorSortMarks(kCursor, "Name"); }, Request(3112).I16(3).Text("Name"),
       Response(3112).I16(0), 0, {}},
      {"3090 enum ordinal: the text's length and one, then the text",
       [&] { return session->CursorGetEnumOrdinal(kCursor, 4, "rot"); }, Request(3090).I16(3).I16(4).I16(4).Text("rot"),
       Response(3090).I16(2), 2, {}},
      {"3060 lock info: the header and the whole entries that fit",
       [&] { return session->CursorGetLockInfo(kCursor, lockInfo.data(), 28 + 276 + 10); }, Request(3060).I16(3),
       Response(3060).I16(0).I32(28 + 2 * 276).Block(Bytes(28 + 2 * 276, 0x18)), 0,
       [&] {
         // The capacity is 28 + 276 + 10 = 314 bytes and the server sends 580. The header and one
         // entry take 304, so index 303 is the last byte of the entry that fits.
         EXPECT_EQ(lockInfo[28 + 275], 0x18);
         // Ten bytes of capacity are left, too few for another entry, and they must stay untouched
         // so that a caller does not read half an entry as a whole one.
         EXPECT_EQ(lockInfo[28 + 276], 0xEE) << "no part of an entry";
       }},
      {"3049 delete marked (no progress)", [&] { return session->CursorDeleteMarked(kCursor, 1); },
       Request(3049).I16(3).I16(1), Response(3049).I16(0), 0, {}},
      {"3056 replace: an int32 answer", [&] { return session->CursorReplace(kCursor, "Menge > 1", "Menge := 0", 0); },
       Request(3056).I16(3).Text("Menge > 1").Text("Menge := 0").I16(0), Response(3056).I32(70000), 70000, {}},
      {"3043 native export: the format's fields, then the password and the clear-copy flag",
       [&] { return session->ExportNative(kCursor, "Kopie", u"pw", 1, columnMap, 2, "Menge > 1"); },
       Request(3043).I16(3).Text("Kopie").I32(2).Block({1, 0, 3, 0}).Text("Menge > 1").Wide(u"pw").I16(1),
       Response(3043).I32(70000), 70000, {}},
      {"4010 statement close", [&] { return session->StatementClose(772); }, Request(4010).I16(4),
       Response(4010).I16(0), 0, {}},
  };
  for (const Case& c : cases) {
    // The count of requests below holds for one row only if the log starts empty each time.
    log->Requests.clear();
    // The same answer is given whatever was asked, so a wrong request does not show in the result
    // and has to be caught by the comparison below.
    log->Respond = [&](const Bytes&) { return c.Answer; };
    EXPECT_EQ(c.Call(), c.Result) << c.Name;
    // A second message would be a failure too. The assertion ends the test before index 0 is read
    // from an empty list.
    ASSERT_EQ(log->Requests.size(), 1u) << c.Name;
    EXPECT_EQ(log->Requests[0], c.Request) << c.Name;
    // Calling an empty std::function throws, so rows without a check are skipped here.
    if (c.Check) c.Check();
  }
}

// Calls that must send nothing: the protocol carries no answer for them, or
// their arguments are refused first.
TEST_F(RemoteCommands, RefusedCallsSendNothing) {
  // Its content is never read, as the calls that get it are refused. It supplies a pointer that is
  // not null, so the size alone must cause the refusal: -1 for reading a record, and 4 for the
  // lock info, whose header already needs 28 bytes.
  uint8_t record[4];
  // Should a call reach the channel after all, the empty answer would yield the unavailable code
  // rather than the one expected, and the log would no longer be empty.
  log->Respond = [](const Bytes&) { return Bytes{}; };
  // Refused whatever the cursor: the handle is a good one, and the code says that the function
  // does not exist on the server.
  EXPECT_EQ(session->CursorCompileExpression(kCursor), Raw(TNvxApiCode::NotOnServer));
  EXPECT_EQ(session->CursorReadRecord(kCursor, nullptr, 4), Raw(TNvxApiCode::InvalidRecord));
  EXPECT_EQ(session->CursorSetRecord(kCursor, nullptr, 4), Raw(TNvxApiCode::InvalidRecord));
  // A negative length is refused like a missing buffer, before it could be sent or used as a size.
  EXPECT_EQ(session->CursorReadRecord(kCursor, record, -1), Raw(TNvxApiCode::InvalidRecord));
  // Records the call must fill or send, absent.
  for (const int32_t result :
       {int32_t{session->SetSessionSettings(nullptr)}, int32_t{session->GetDefaultSessionSettings(nullptr)},
        int32_t{session->TableGetProperties(kTable, nullptr)}, int32_t{session->TableGetCheck(kTable, 0, nullptr)},
        int32_t{session->TableGetForeignKey(kTable, 1, nullptr)}, int32_t{session->TableGetInfo(kTable, nullptr)},
        int32_t{session->TableGetFulltextIndex(kTable, 1, nullptr)},
        int32_t{session->TableCreateRelation(kTable, nullptr)},
        int32_t{session->CursorFulltextSearchEx(kCursor, nullptr, 0)},
        int32_t{session->CursorOpenRelationTable(kCursor, nullptr, "Woerter")},
        session->CursorSearchRecordKey(kCursor, "Name", nullptr, 8, nullptr),
        int32_t{session->CursorGetLockInfo(kCursor, nullptr, 100)},
        int32_t{session->CursorGetLockInfo(kCursor, record, 4)}})
    EXPECT_EQ(result, Raw(TNvxApiCode::InvalidRecord));
  // A master cursor or parent table of another session names nothing there.
  const int16_t foreignCursor = (kSession + 1) * 256 + 3, foreignTable = kSession * 256 + 5;
  // Only the slot of a cursor travels, so without this check slot 3 of session 4 would reach the
  // server as cursor 3 of this connection, a different object.
  EXPECT_EQ(session->CursorInsertLinked(kCursor, foreignCursor), Raw(TNvxApiCode::BadCursorHandle));
  EXPECT_EQ(session->CursorSetLink(kCursor, foreignCursor, 1, "a=b", ""), Raw(TNvxApiCode::BadCursorHandle));
  // Here the code names the table family. The missing key buffers are not what is reported.
  EXPECT_EQ(session->TableGetLinkTo(kTable, foreignTable, nullptr, nullptr, 0, 0), Raw(TNvxApiCode::BadTableHandle));
  // The log is not cleared anywhere in this test, so this one check covers all the calls above.
  EXPECT_TRUE(log->Requests.empty());
}

// 3059 and 3067 send the caller's record: the server's record size comes
// first (3085), and decides how many bytes go; a negative size, or a caller's
// buffer smaller than it, ends the call before the command.
TEST_F(RemoteCommands, RecordArgumentsSendTheServersRecordSizeFirst) {
  // Four bytes, which the rows below compare with answered record sizes of 4, -101 and 6.
  const uint8_t record[4] = {1, 2, 3, 4};
  uint8_t exact = 0;
  struct Case {
    const char* Name;
    std::function<int32_t()> Call;
    // What the server answers to 3085, either a size or a negative error code.
    int16_t RecordSize;
    Bytes Answer;
    // The complete list in order. A list with 3085 alone means that the command itself must not be
    // sent.
    std::vector<Bytes> Requests;
    int32_t Result;
  };
  // With size 4 both commands send the length 4 and the four bytes. The size -101 is an error and
  // becomes the result as it stands. With size 6 and a buffer of 4, sending would read two bytes
  // past the caller's record, so the search ends with the invalid record code. Opening a relation
  // table takes no buffer length, so there the caller must supply at least as many bytes as the
  // server's record has. Its answer 9 becomes 3 * 256 + 9 = 777.
  const std::vector<Case> cases = {
      {"3067 opens a relation table as an API cursor",
       [&] { return session->CursorOpenRelationTable(kCursor, record, "Woerter"); }, 4, Response(3067).I16(9),
       {Request(3085).I16(3), Request(3067).I16(3).I32(4).Block({1, 2, 3, 4}).Text("Woerter")}, kSession * 256 + 9},
      {"3067 with a negative size", [&] { return session->CursorOpenRelationTable(kCursor, record, "Woerter"); }, -101,
       {}, {Request(3085).I16(3)}, -101},
      {"3059 searches with the record's key", [&] { return session->CursorSearchRecordKey(kCursor, "Name", record, 4, &exact); },
       4, Response(3059).I32(70000).I16(1),
       {Request(3085).I16(3), Request(3059).I16(3).Text("Name").I32(4).Block({1, 2, 3, 4}).I16(0)}, 70000},
      {"3059 with a buffer smaller than the record",
       [&] { return session->CursorSearchRecordKey(kCursor, "Name", record, 4, &exact); }, 6, {}, {Request(3085).I16(3)},
       Raw(TNvxApiCode::InvalidRecord)},
  };
  for (const Case& c : cases) {
    log->Requests.clear();
    // Two different requests can arrive in one call, so the answer is picked by the command code.
    // Rows that must stop after the size leave their own answer empty.
    log->Respond = [&](const Bytes& r) -> Bytes {
      if ((r[2] | r[3] << 8) == 3085) return Response(3085).I16(c.RecordSize);
      return c.Answer;
    };
    EXPECT_EQ(c.Call(), c.Result) << c.Name;
    // Comparing the whole lists checks the order and the number of messages as well as their
    // bytes.
    EXPECT_EQ(log->Requests, c.Requests) << c.Name;
  }
  // Set by the third row, which answers 1. The last row ends before its command, so it must leave
  // the flag alone and the value is still there after the loop.
  EXPECT_EQ(exact, 1) << "the answered exact flag";
}

// A bad answer header, a cut or an empty answer: the transport result (a bad
// header reads no field into the caller's outputs), and the connection
// closed, so that later calls answer -106 and send nothing.
TEST_F(RemoteCommands, ABadAnswerIsMinus108AndLaterCallsMinus106) {
  struct Case {
    const char* Name;
    Bytes Answer;
    int16_t Result;
    // False for the answer cut in its text: its header is good and the number stands before the
    // cut, so that output may already have been written.
    bool OutputsUntouched;
  };
  // The first row changes the message kind, the second answers 1009 with the code 1010. The third
  // announces 50 bytes of text and delivers one. These three count as broken communication, while
  // an answer without any bytes counts as an unavailable server.
  const std::vector<Case> cases = {
      {"kind 1", Wire().I16(1).I16(1009).I16(0).I16(19).Text("x"), Raw(TNvxApiCode::ServerCommunication), true},
      {"other code", Response(1010).I16(0).I16(19).Text("x"), Raw(TNvxApiCode::ServerCommunication), true},
      {"cut in a field", Response(1009).I16(0).I16(19).I32(50).Raw({'a'}), Raw(TNvxApiCode::ServerCommunication),
       false},
      {"empty", Bytes{}, Raw(TNvxApiCode::ServerUnavailable), true},
  };
  for (const Case& c : cases) {
    // A bad answer closes the connection for good, so each row needs a new session. The log is
    // replaced first because the new session is built on it.
    log = std::make_shared<Recording>();
    session = RecordedSession(log, kSession, kConnection);
    log->Respond = [&](const Bytes&) { return c.Answer; };
    // Values no row answers, so that any write to the outputs can be seen.
    int16_t number = -1;
    char text[8] = "keep";
    EXPECT_EQ(session->GetLastError(&number, text, 7), c.Result) << c.Name;
    if (c.OutputsUntouched) {
      EXPECT_EQ(number, -1) << c.Name;
      EXPECT_STREQ(text, "keep") << c.Name;
    }
    // The channel would give the same bad answer again. Getting the unavailable code even in the
    // rows that first gave a communication error shows that the session itself refuses the call.
    EXPECT_EQ(session->GetDatabaseType(), Raw(TNvxApiCode::ServerUnavailable)) << c.Name;
    // Still the one request from the first call; the second did not reach the channel.
    EXPECT_EQ(log->Requests.size(), 1u) << c.Name;
  }
}

// The server's mark list never lands past the caller's array: more marks
// than the capacity sent, or a block that is no list of int32, is -108.
TEST_F(RemoteCommands, MarksBeyondTheCapacityAskedForAreRefused) {
  // The first answer delivers three marks, 12 bytes, for a capacity of 2. The second announces
  // three bytes, which is not a multiple of four and so cannot be a list of int32.
  for (const Bytes& answer : {Bytes(Response(3038).I32(3).I32(12).I32(1).I32(2).I32(3)),
                              Bytes(Response(3038).I32(1).I32(3).Raw({1, 0, 0}))}) {
    // The refusal ends the connection, so the second answer needs a session of its own.
    log = std::make_shared<Recording>();
    session = RecordedSession(log, kSession, kConnection);
    log->Respond = [&](const Bytes&) { return answer; };
    // One element more than the capacity passed below; the third is the guard.
    int32_t marks[3] = {-1, -1, -1};
    EXPECT_EQ(session->CursorGetMarks(kCursor, marks, 2), Raw(TNvxApiCode::ServerCommunication));
    // Only the guard is checked. What the first two elements hold after a refusal is not promised
    // here.
    EXPECT_EQ(marks[2], -1);
  }
}

TEST_F(RemoteCommands, ALogInAnsweredWithZeroLeavesTheSessionUnconnected) {
  // A separate log, because the fixture's own session is already connected and has its own.
  auto refusedLog = std::make_shared<Recording>();
  TNvxRemoteSession refused("db@.", [&](std::string_view) { return std::make_unique<RecordingChannel>(refusedLog, 0); });
  // Connection 0 means that the log-in failed, and Init hands it on to the caller as its result.
  EXPECT_EQ(refused.Init(2), 0);
  EXPECT_FALSE(refused.IsOpen());
  // The object stays usable after the failed log-in: a command answers a code and does not touch
  // the channel.
  EXPECT_EQ(refused.GetDatabaseType(), Raw(TNvxApiCode::ServerUnavailable));
  EXPECT_TRUE(refusedLog->Requests.empty());
}

// ---- blob values in chunks

// The code and the two int32 fields after the cursor of each request.
struct Sent {
  // Decides what the next two fields mean. For 3503 they are the column and the total length, for
  // 3501 and 3504 the offset and the length of one chunk. Other commands have neither and carry -1
  // twice.
  int Code;
  int32_t First;
  int32_t Second;
  // Lets whole vectors of these be compared in the tests below.
  bool operator==(const Sent&) const = default;
};

// Reduces the requests to code, position and length, so a test can state the sequence of chunks
// without spelling out their content.
std::vector<Sent> Summary(const std::vector<Bytes>& Requests) {
  std::vector<Sent> sent;
  for (const Bytes& r : Requests) {
    // Reads an int32 with the low byte first. A request too short for it yields -1, which then
    // fails the comparison instead of reading past the end.
    const auto at = [&](size_t i) -> int32_t {
      return i + 4 <= r.size() ? static_cast<int32_t>(r[i] | r[i + 1] << 8 | r[i + 2] << 16 | r[i + 3] << 24) : -1;
    };
    const int code = r[2] | r[3] << 8;
    // Two bytes of kind, two of code and two of cursor come first, so the fields start at 6. Here
    // the column is an int16 at 6 and the length follows at 8. The chunk commands have an int32
    // offset at 6 and therefore their length at 10.
    if (code == 3503) sent.push_back({code, r[6] | r[7] << 8, at(8)});
    else if (code == 3504 || code == 3501) sent.push_back({code, at(6), at(10)});
    else sent.push_back({code, -1, -1});
  }
  return sent;
}

// Answers blob commands: chunks of a value counting up, a failure on the
// FailingChunk-th 3504.
std::function<Bytes(const Bytes&)> BlobServer(int FailingChunk = 0) {
  // The counter lives inside the returned function, hence mutable, and each new server starts
  // again at 0. The first chunk counts as 1, so the default of 0 never matches and nothing fails.
  return [FailingChunk, chunks = 0](const Bytes& r) mutable -> Bytes {
    const int code = r[2] | r[3] << 8;
    if (code == 3501) {
      // The length is put together from three bytes only, which is ample for chunks of up to 4096.
      const int32_t offset = r[6] | r[7] << 8 | r[8] << 16 | r[9] << 24, n = r[10] | r[11] << 8 | r[12] << 16;
      Bytes chunk(static_cast<size_t>(n));
      // The pattern depends on the offset in the whole value. As 251 does not divide 4096, the
      // second chunk starts with 4096 % 251 = 80, so a chunk stored at the wrong place or fetched
      // twice shows.
      for (int32_t i = 0; i < n; ++i) chunk[static_cast<size_t>(i)] = static_cast<uint8_t>((offset + i) % 251);
      return Response(code).I16(0).Raw(chunk);
    }
    // The counter moves only for 3504, because the code is tested first. Start and end commands do
    // not count as chunks.
    if (code == 3504 && ++chunks == FailingChunk) return Response(code).I16(-100);
    return Response(code).I16(0);
  };
}

TEST_F(RemoteCommands, ABlobIsReadIn4096ByteChunksAndTheReadIsAlwaysEnded) {
  struct Case {
    int32_t Length;
    std::vector<Sent> Expected;
  };
  // 10000 bytes are two full chunks and a rest of 1808. A length of 0 still sends one read of
  // nothing before the end. A length of exactly 4096 takes a single read, with no empty one after
  // it.
  const std::vector<Case> cases = {
      {10000, {{3501, 0, 4096}, {3501, 4096, 4096}, {3501, 8192, 1808}, {3502, -1, -1}}},
      {0, {{3501, 0, 0}, {3502, -1, -1}}},
      {4096, {{3501, 0, 4096}, {3502, -1, -1}}},
  };
  for (const Case& c : cases) {
    log->Requests.clear();
    log->Respond = BlobServer();
    // The extra byte is a guard behind the value. It also keeps the pointer valid when the length
    // is 0.
    std::vector<uint8_t> value(static_cast<size_t>(c.Length) + 1, 0xEE);
    EXPECT_EQ(session->CursorReadBlob(kCursor, value.data(), c.Length), 0) << c.Length;
    EXPECT_EQ(Summary(log->Requests), c.Expected) << c.Length;
    // Stops at the first wrong byte, so a misplaced chunk gives one message and not thousands.
    for (int32_t i = 0; i < c.Length; ++i) ASSERT_EQ(value[static_cast<size_t>(i)], i % 251) << i;
    EXPECT_EQ(value.back(), 0xEE) << "a byte past the value was written";
  }
}

TEST_F(RemoteCommands, ABlobIsWrittenIn32768ByteChunksAndTheWriteIsAlwaysEnded) {
  struct Case {
    const char* Name;
    int32_t Length;
    int FailingChunk;
    int16_t Result;
    std::vector<Sent> Expected;
  };
  // 70000 bytes are two chunks of 32768 and a rest of 4464. An empty value sends no chunk at all,
  // unlike the read of an empty blob. When the second chunk fails, the third is not sent but 3505
  // still is, and the result is the chunk's -100, not the 0 that the end command answers.
  const std::vector<Case> cases = {
      {"70,000 bytes", 70000, 0, 0,
       {{3503, 2, 70000}, {3504, 0, 32768}, {3504, 32768, 32768}, {3504, 65536, 4464}, {3505, -1, -1}}},
      {"an empty value clears and ends", 0, 0, 0, {{3503, 2, 0}, {3505, -1, -1}}},
      {"a failing chunk still ends", 70000, 2, -100,
       {{3503, 2, 70000}, {3504, 0, 32768}, {3504, 32768, 32768}, {3505, -1, -1}}},
  };
  for (const Case& c : cases) {
    log->Requests.clear();
    // A new server for each row, so the count of chunks starts from the beginning.
    log->Respond = BlobServer(c.FailingChunk);
    std::vector<uint8_t> value(static_cast<size_t>(c.Length));
    // The bytes wrap from 255 to 0. Their content is not compared here; the summary looks at
    // offsets and lengths only.
    std::iota(value.begin(), value.end(), uint8_t{0});
    EXPECT_EQ(session->CursorWriteBlob(kCursor, 2, value.data(), c.Length), c.Result) << c.Name;
    EXPECT_EQ(Summary(log->Requests), c.Expected) << c.Name;
  }
}

// The end command belongs to a write that has begun. When 3503 is refused, neither a chunk nor
// 3505 may follow, in contrast to a chunk that fails later.
TEST_F(RemoteCommands, AFailingBlobStartSendsNothingMore) {
  // Every request would get this answer to 3503, so the code passed back is the one of the start.
  log->Respond = [](const Bytes&) { return Response(3503).I16(-57); };
  const uint8_t value[3] = {1, 2, 3};
  EXPECT_EQ(session->CursorWriteBlob(kCursor, 2, value, 3), -57);
  EXPECT_EQ(log->Requests.size(), 1u);
}

} // namespace

} // namespace remotetest
