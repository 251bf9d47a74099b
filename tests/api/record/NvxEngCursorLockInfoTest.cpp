// The lock state of a cursor's table through the interface: the lock file's
// sessions, a table opened without lock file, and a record that honours its
// size.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/cursor/NvxEngCursor.h"
#include "api/record/NvxEngRecord.h"
#include "foundation/hvMemory.h"
#include "tests/api/ApiTestSupport.h"
#include "tests/api/TableDefinitions.h"

namespace {

using apitest::ColumnSpec;

// Reads the lock state of a table into a byte record, once with a lock file and once for a table
// opened exclusively, each with local and remote sessions. The record is a header of 28 bytes
// followed by entries of 276 bytes, so room for 1000 entries makes 276,028 bytes. The tests fill
// it with 0xEE beforehand and look for that value behind the last byte that may be written.
constexpr int32_t kHeader = 28, kEntry = 276, kFullRecord = kHeader + 1000 * kEntry;

class EngineLockInfo : public apitest::ApiTest, public ::testing::WithParamInterface<apitest::TSessionPlace> {
protected:
  void SetUp() override {
    PlaceSessions(GetParam());
    session_ = OpenDirectoryDatabase();
    apitest::TTableDefinition table;
    table.Spec.Name = "Kunden";
    table.Columns = {ColumnSpec("Name", ctString, 20)};
    ASSERT_EQ(table.Create(session_), 0) << LastError(session_);
  }
  int16_t OpenCursor(int16_t Mode) {
    const int16_t table = NvxOpenTable(session_, u"Kunden", u"", Mode, 0, 0);
    EXPECT_GT(table, 0) << LastError(session_);
    return NvxCursorOpen(table, "Kunden");
  }
  // The header begins with 4-byte integers: counter 1 lies at bytes 4 to 7, and the six read in
  // these tests end before byte 24.
  static int32_t Counter(const std::vector<uint8_t>& Record, int32_t I) { return ThvMemory::ReadInteger(Record.data(), 4 * I); }
  int16_t session_ = 0;
};

TEST_P(EngineLockInfo, TheLockFileListsThisSession) {
  const int16_t cursor = OpenCursor(0x0F);
  // The table is empty, so -11 is the expected answer and no failure.
  ASSERT_EQ(NvxCursorFirst(cursor), -11) << "a read took the table's lock once";
  std::vector<uint8_t> record(kFullRecord, 0xEE);
  ASSERT_EQ(NvxCursorGetLockInfo(cursor, record.data(), kFullRecord), 0) << LastError(session_);
  const int32_t entries = Counter(record, 0);
  ASSERT_GE(entries, 1);
  EXPECT_GE(Counter(record, 1), 1) << "sessions";
  EXPECT_EQ(record[24], 0);
  EXPECT_EQ(record[25], 0);
  const uint8_t* first = record.data() + kHeader;
  EXPECT_EQ(first[260], 1) << "the entry holds this session";
  EXPECT_GT(first[0], 0) << "a length-prefixed connection name";
  EXPECT_EQ(record[kHeader + entries * kEntry], 0xEE) << "nothing after the listed entries";

  // Ten bytes more than the size passed: 314 are there, 304 are announced, and byte 304 must keep
  // its 0xEE. One byte less than the header is refused with -5.
  std::vector<uint8_t> small(kHeader + kEntry + 10, 0xEE);
  ASSERT_EQ(NvxCursorGetLockInfo(cursor, small.data(), kHeader + kEntry), 0);
  EXPECT_EQ(small[kHeader + kEntry], 0xEE) << "nothing beyond the size given";
  EXPECT_EQ(NvxCursorGetLockInfo(cursor, small.data(), kHeader - 1), -5);
  EXPECT_EQ(NvxCursorGetLockInfo(cursor, nullptr, kFullRecord), -5);
  EXPECT_EQ(NvxCursorGetLockInfo(0, small.data(), kFullRecord), -101);
}

TEST_P(EngineLockInfo, AnExclusiveTableHasNoLockFile) {
  const int16_t cursor = OpenCursor(0x10F);
  std::vector<uint8_t> record(kHeader, 0xEE);
  ASSERT_EQ(NvxCursorGetLockInfo(cursor, record.data(), kHeader), 0);
  // Without a lock file the call still succeeds, and a buffer of header size is enough: counter 1
  // reads 1 and the rest 0.
  for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(Counter(record, i), i == 1 ? 1 : 0) << "counter " << i;
}

INSTANTIATE_TEST_SUITE_P(Sessions, EngineLockInfo,
                         ::testing::Values(apitest::TSessionPlace::Local, apitest::TSessionPlace::Remote),
                         [](const auto& Info) { return std::string(apitest::PlaceName(Info.param)); });

} // namespace
