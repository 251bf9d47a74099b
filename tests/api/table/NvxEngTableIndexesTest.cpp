// A table's indexes described through the interface: definition texts in
// their name and length modes, the information record, and the auto-number
// counter set back to the highest RecordId.

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "api/cursor/NvxEngCursor.h"
#include "api/record/NvxEngRecord.h"
#include "tests/api/ApiTestSupport.h"
#include "tests/api/RecordCodec.h"
#include "tests/api/TableDefinitions.h"

namespace {

using apitest::ColumnSpec;
using apitest::TTableDefinition;

// Works on one table, Artikel, which SetUp creates with a primary key on Name and two further
// indexes, NachMenge and Eindeutig. The tests read definition texts and figures back through the
// table handle, and Insert adds records through a cursor where a test needs them. Refusals are
// checked by their codes and by what the call leaves in the caller's buffer. The constants are
// column numbers counted from 1, after Nr, which holds the record id.
constexpr int16_t kArtikelName = 2, kArtikelMenge = 3;

// Each case runs with a local session and with a remote one against the
// test server.
class EngineTableIndexes : public apitest::ApiTest, public ::testing::WithParamInterface<apitest::TSessionPlace> {
protected:
  void SetUp() override {
    PlaceSessions(GetParam());
    // Pairs the name of a test with the reason why it can't hold for a remote session.
    SkipWhereOnlyLocalHolds({
        {"ResetAutoIncContinuesAfterTheHighestRecordId", "the protocol carries no NvxTableResetAutoInc (-107)"},
    });
    // A skip raised inside a helper leaves only that helper, so SetUp has to ask for it and return
    // by itself.
    if (IsSkipped()) return;
    session_ = OpenDirectoryDatabase();
    TTableDefinition table;
    table.Spec.Name = "Artikel";
    table.Columns = {ColumnSpec("Nr", ctRecordId, 1), ColumnSpec("Name", ctString, 30), ColumnSpec("Menge", ctLongInt)};
    table.Keys = {TNvxKeySpec{true, "PK_Artikel", "Name"}};
    ASSERT_EQ(table.Create(session_), 0) << LastError(session_);
    table_ = NvxOpenTable(session_, u"Artikel", u"", 0x0F, 0, 0);
    ASSERT_GT(table_, 0) << LastError(session_);
    // Mixes a column without a length, a minus sign and a length of 10, so that the length modes
    // give different texts.
    ASSERT_EQ(NvxTableCreateIndex(table_, "NachMenge", "Menge, -Name:10", 0, 0, nullptr), 0) << LastError(session_);
    // The 1 after the field list sets this index apart; its definition is later reported with
    // result 1 instead of 0.
    ASSERT_EQ(NvxTableCreateIndex(table_, "Eindeutig", "Menge", 1, 0, nullptr), 0) << LastError(session_);
  }
  // Returns the code of the post unchecked, so callers assert on it; the steps before it are
  // checked here.
  int16_t Insert(int16_t Cursor, const std::string& Name, int32_t Menge) {
    EXPECT_EQ(NvxCursorInsert(Cursor), 0);
    apitest::RecordBuffer record(Cursor);
    EXPECT_EQ(record.Read(), 0);
    record.SetText(kArtikelName, Name);
    record.SetInteger(kArtikelMenge, Menge);
    EXPECT_EQ(record.Write(), 0);
    return NvxCursorPostInsert(Cursor);
  }
  int16_t session_ = 0, table_ = 0;
};

// The result also tells the kind of index: 0 for NachMenge, 1 for Eindeutig, 2 for the primary
// key, and a negative code for a refusal.
TEST_P(EngineTableIndexes, DefinitionTextsFollowNamesAndLengthModes) {
  struct TCase {
    const char* Index;
    uint8_t Names;
    int32_t LengthMode;
    int16_t Result;
    std::string Text;
  };
  // Names 1 gives bare column names, 0 wraps them as ${Name}. Length mode 0 leaves lengths out, 1
  // shows those given in the definition, and 2 adds the column's own, such as 4 for Menge. 0x0102
  // has the low byte 2 and so acts as mode 2.
  for (const TCase& c : {
           TCase{"NachMenge", 1, 0, 0, "Menge, -Name"},
           TCase{"NachMenge", 0, 0, 0, "${Menge}, -${Name}"},
           TCase{"NachMenge", 1, 1, 0, "Menge, -Name:10"},
           TCase{"NachMenge", 1, 0x0102, 0, "Menge:4, -Name:10"}, // only the low byte counts
           TCase{"Eindeutig", 1, 0, 1, "Menge"},
           TCase{"PK_Artikel", 1, 0, 2, "Name"},
       }) {
    // Not empty at the start, so a call that writes nothing is noticed.
    char text[128] = "x";
    EXPECT_EQ(NvxGetIndexDefinition(table_, c.Index, text, 127, c.Names, c.LengthMode), c.Result) << c.Index;
    EXPECT_EQ(std::string(text), c.Text) << c.Index << " names " << int{c.Names} << " mode " << c.LengthMode;
  }
  char cut[8] = "xxxxxxx";
  // The maximum doesn't count the NUL: 3 gives "Men" and a NUL, four bytes in all. Cutting is no
  // error, the result stays 0.
  EXPECT_EQ(NvxGetIndexDefinition(table_, "NachMenge", cut, 3, 1, 0), 0);
  EXPECT_STREQ(cut, "Men") << "cut at the maximum";
  // An unknown index gives -16 and also empties the buffer, which still held "Men".
  EXPECT_EQ(NvxGetIndexDefinition(table_, "Fehlt", cut, 7, 1, 0), -16);
  EXPECT_STREQ(cut, "");
  char untouched[8] = "before";
  EXPECT_EQ(NvxGetIndexDefinition(table_ + 1, "NachMenge", untouched, 7, 1, 0), -17);
  EXPECT_STREQ(untouched, "") << "a bad table handle empties the buffer";
}

TEST_P(EngineTableIndexes, InformationRecordOfAnIndexAndAllZeroForAMissingOne) {
  const int16_t cursor = NvxCursorOpen(table_, "Artikel");
  // Five records, A0 to A4 with Menge 0 to 4; the key count below must come to the same 5.
  for (int32_t i = 0; i < 5; ++i) ASSERT_EQ(Insert(cursor, "A" + std::to_string(i), i), 0);
  std::array<uint8_t, TNvxIndexInfoRec::kSize> block{};
  ASSERT_EQ(NvxTableGetIndexInfo(table_, "NachMenge", block.data()), 0) << LastError(session_);
  const TNvxIndexInfoRec info = TNvxIndexInfoRec::ReadFrom(block);
  // Searched for and not compared, so the record's name may hold more than the index name.
  EXPECT_NE(info.Name.find("NachMenge"), std::string::npos) << info.Name;
  // A long integer takes 4 bytes and Name is limited to 10, so a key has at least 14.
  EXPECT_GE(info.KeyLength, 4 + 10) << "Menge and ten bytes of Name";
  EXPECT_GE(info.Figure1, 1) << "height";
  EXPECT_GE(info.Figure2, 1) << "pages";
  EXPECT_GT(info.Capacity, 5);
  EXPECT_LE(info.Capacity, INT32_MAX);
  EXPECT_EQ(info.Figure3, 5) << "keys";

  // Filled with a byte other than zero, so the zeros checked below must come from the call.
  block.fill(0xAB);
  // A missing index counts as success here, while NvxGetIndexDefinition answers it with -16.
  ASSERT_EQ(NvxTableGetIndexInfo(table_, "Fehlt", block.data()), 0);
  for (const uint8_t byte : block) ASSERT_EQ(byte, 0) << "a missing index gives zeros";
  EXPECT_EQ(NvxTableGetIndexInfo(table_, "NachMenge", nullptr), -5);
  EXPECT_EQ(NvxTableGetIndexInfo(0, "NachMenge", block.data()), -17);
}

TEST_P(EngineTableIndexes, ResetAutoIncContinuesAfterTheHighestRecordId) {
  const int16_t cursor = NvxCursorOpen(table_, "Artikel");
  // The letters serve as numbers: 'A' is 65, so Menge becomes 66, 67 and 68, different for each
  // record.
  for (const char* name : {"A", "B", "C"}) ASSERT_EQ(Insert(cursor, name, 1 + name[0]), 0);
  ASSERT_EQ(NvxCursorLast(cursor), 1);
  ASSERT_EQ(NvxCursorGetRecordId(cursor), 3);
  // Deletes the record with id 3, which leaves 2 as the highest. After the reset the next insert
  // must therefore get 2 + 1 = 3.
  ASSERT_EQ(NvxCursorDelete(cursor), 0);

  ASSERT_EQ(NvxTableResetAutoInc(table_), 0) << LastError(session_);
  ASSERT_EQ(Insert(cursor, "D", 99), 0);
  EXPECT_EQ(NvxCursorGetRecordId(cursor), 3) << "the deleted record's id is handed out again";
  EXPECT_EQ(NvxTableResetAutoInc(0), -17);
  EXPECT_EQ(NvxTableResetAutoInc(table_ + 1), -17);
}

// Columns may be called like reserved words of the language; an index whose
// field list names them takes them as the columns.
TEST_P(EngineTableIndexes, AnIndexTakesColumnsNamedLikeReservedWords) {
  TTableDefinition table;
  table.Spec.Name = "Werte";
  table.Columns = {ColumnSpec("Wert", ctLongInt), ColumnSpec("Jahr", ctSmallInt), ColumnSpec("Count", ctString, 20)};
  ASSERT_EQ(table.Create(session_), 0) << LastError(session_);
  const int16_t werte = NvxOpenTable(session_, u"Werte", u"", 0x0F, 0, 0);
  ASSERT_GT(werte, 0) << LastError(session_);
  struct TCase {
    const char* Index;
    const char* Definition;
    const char* Described;
  } const cases[] = {
      {"NachWert", "Wert", "Wert"},
      {"NachJahrWert", "Jahr, -Wert", "Jahr, -Wert"},
      {"NachCount", " Count:5 ", "Count:5"},
      {"NachNamen", "$Wert, Jahr", "Wert, Jahr"},
  };
  // The described text is a normal form: blanks around " Count:5 " and the "$" before Wert are
  // gone, while the minus sign and the length stay.
  for (const TCase& c : cases) {
    EXPECT_EQ(NvxTableCreateIndex(werte, c.Index, c.Definition, 0, 0, nullptr), 0) << c.Index << " " << LastError(session_);
    char described[256] = {};
    // Any result from 0 up is a success, as the positive ones only tell the kind of index. The
    // size passed leaves one byte for the NUL.
    EXPECT_GE(NvxGetIndexDefinition(werte, c.Index, described, sizeof described - 1, 1, 1), 0) << c.Index;
    EXPECT_STREQ(described, c.Described) << c.Index;
  }
  // One unknown name refuses the whole list, although Wert before it exists.
  EXPECT_EQ(NvxTableCreateIndex(werte, "NachNichts", "Wert, Fehlt", 0, 0, nullptr), -18) << "an unknown column";
}

INSTANTIATE_TEST_SUITE_P(Sessions, EngineTableIndexes,
                         ::testing::Values(apitest::TSessionPlace::Local, apitest::TSessionPlace::Remote),
                         [](const auto& Info) { return std::string(apitest::PlaceName(Info.param)); });

} // namespace
