// The data file object over real files: tables of every level and column type
// created, filled, closed and read back; record numbers and their ends; the
// record count the file holds; the auto-number counter; index names; creating
// over existing files and failed creations; flushing.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "DataFileTestSupport.h"
#include "foundation/NvxErrors.h"
#include "foundation/hvMemory.h"

using dftest::AllTypes;
using dftest::Bytes;
using dftest::ColumnSpec;
using dftest::DataFileTest;
using dftest::SampleRecord;
using dftest::SpecOf;

namespace {

using nvxtest::IntAt;

// Rounds up to the next multiple of unit through integer division: RoundUp(10, 8) is 17 / 8 * 8 =
// 16, and RoundUp(16, 8) is 23 / 8 * 8 = 16, so an exact multiple stays as it is. It needs a value
// of zero or more and a unit above zero.
int64_t RoundUp(int64_t value, int64_t unit) { return (value + unit - 1) / unit * unit; }

// Columns whose raw values a wrong key turns into implausible ones.
std::vector<ColumnSpec> SmallTable() {
  // The RecordId column comes first because the counter tests need one: a table without it keeps
  // no counter, and its GetRecordId returns -1.
  return {SpecOf(ctRecordId, false), SpecOf(ctString, false), SpecOf(ctSmallInt, true), SpecOf(ctEnum, false)};
}

} // namespace

// ---- every level, every column type

TEST_F(DataFileTest, EveryLevelAndColumnTypeRoundTrips) {
  for (int16_t level = 1; level <= 5; ++level) {
    SCOPED_TRACE(testing::Message() << "level " << level);
    // Each level gets a file of its own, since creating over an existing file is refused with -72.
    const std::string name = "Level" + std::to_string(level) + ".dat";
    const std::vector<ColumnSpec> specs = AllTypes(level);
    {
      // The inner block destroys the writing object before the table is opened again, so the
      // checks below see what reached the file and not what the writer still held in memory.
      auto file = Create(level, specs, temNone, u"", name);
      ASSERT_TRUE(file->IsOpen());
      EXPECT_EQ(file->GetRecordCount(), 0);
      // AppendRecord returns the number of the new record, counted from 1. The three samples
      // differ in seed and in the flag argument, so records read back in the wrong order would not
      // match.
      EXPECT_EQ(file->AppendRecord(SampleRecord(*file).data()), 1);
      EXPECT_EQ(file->AppendRecord(SampleRecord(*file, true, 43).data()), 2);
      EXPECT_EQ(file->AppendRecord(SampleRecord(*file, false, 44).data()), 3);
      EXPECT_EQ(file->Close(), 0);
    }
    auto file = Open(u"", name);
    EXPECT_EQ(file->Level(), level);
    ASSERT_EQ(file->GetRecordCount(), 3);
    // The size must be asserted, not just expected, because the loop below indexes both lists by
    // specs.size().
    ASSERT_EQ(file->Columns().size(), specs.size());
    for (size_t i = 0; i < specs.size(); ++i) {
      EXPECT_EQ(file->Columns()[i].Name, specs[i].Name);
      EXPECT_EQ(file->Columns()[i].TypeCode, specs[i].Type);
    }
    Bytes record(file->RecordSize());
    ASSERT_EQ(file->ReadRecord(1, record.data()), 0);
    dftest::ExpectSampleRecord(*file, record);
    ASSERT_EQ(file->ReadRecord(2, record.data()), 0);
    dftest::ExpectSampleRecord(*file, record, true, 43);
    ASSERT_EQ(file->ReadRecord(3, record.data()), 0);
    dftest::ExpectSampleRecord(*file, record, false, 44);

    // The bytes the format fixes.
    const Bytes bytes = FileBytes(name);
    // Level 1 has neither the magic nor a level word, so its first bytes cannot be checked this
    // way.
    if (level > 1) {
      EXPECT_EQ(IntAt(bytes, 0), kNvxTableMagic);
      EXPECT_EQ(ThvMemory::ReadWord(bytes.data(), 4), level);
    }
    EXPECT_EQ(IntAt(bytes, NvxRecordCountOffset(level)), 3);
    // The file ends on a tile boundary, not at the last record: the data size is rounded up to
    // whole tiles. A reader therefore cannot derive the record count from the file size alone.
    EXPECT_EQ(static_cast<int64_t>(bytes.size()), RoundUp(file->GetDataSize(), kDefaultTileSize));
    // The table was created with temNone, so the first record lies in the file byte for byte as
    // the caller passed it, directly behind the header.
    EXPECT_EQ(Bytes(bytes.begin() + file->HeaderSize(), bytes.begin() + file->HeaderSize() + file->RecordSize()),
              SampleRecord(*file));
    if (level == 5) {
      EXPECT_EQ(file->HeaderSize() % kNvxL5HeaderUnit, 0);
      // Takes the last kNvxL5HeaderUnit + 1 bytes before record 1, one byte more than a whole
      // header unit. The zeros can be checked in the raw file only because this table is not
      // encrypted.
      const auto padding = Bytes(bytes.begin() + file->HeaderSize() - (kNvxL5HeaderUnit + 1),
                                 bytes.begin() + file->HeaderSize());
      EXPECT_EQ(padding, Bytes(padding.size(), 0)) << "the block ends in at least 8193 zero bytes";
    }
  }
}

// ---- records

// A table that CreateFile made is there after a power loss right after it
// returned: its header is durable, and so is its name in the folder (the
// temporary name under which it was written is not).
TEST_F(DataFileTest, ANewTableSurvivesAPowerLossRightAfterItsCreation) {
  fs.SyncsReachTheDisk = false; // the model decides what the loss keeps
  {
    auto file = Create(4, AllTypes(4));
    // The loss is simulated before Close, so what survives must have been made durable by the
    // creation itself and cannot be owed to work done while closing.
    fs.PowerLoss();
    file->Close();
  }
  fs.Restart();
  // Exactly one name may remain. A leftover temporary name, or a missing final one, would both
  // show here.
  EXPECT_EQ(Files(), std::vector<std::string>{"Kunden.dat"});
  auto file = Open();
  EXPECT_EQ(file->Columns().size(), AllTypes(4).size());
  EXPECT_EQ(file->GetRecordCount(), 0);
}

TEST_F(DataFileTest, AppendingToAnEmptyTableWritesRecordOneAtTheHeaderSize) {
  auto file = Create(3, SmallTable());
  const Bytes record = SampleRecord(*file);
  ASSERT_EQ(file->AppendRecord(record.data()), 1);
  // Without the flush the record might still sit in a cached page, and FileBytes looks at the
  // file.
  ASSERT_EQ(file->Flush(), 0);
  const Bytes bytes = FileBytes();
  EXPECT_EQ(static_cast<int64_t>(bytes.size()), RoundUp(file->HeaderSize() + file->RecordSize(), kDefaultTileSize));
  EXPECT_EQ(Bytes(bytes.begin() + file->HeaderSize(), bytes.begin() + file->HeaderSize() + record.size()), record);
}

TEST_F(DataFileTest, ALongAppendRunsOnAFewBuffersAndEveryRecordReadsBack) {
  // Past the budget, pages the append wrote leave the cache at each flush, so
  // the cache does not fill with pages written once; what they held is read
  // from the file.
  manager.DecCacheLimit(4096 - 64);
  auto file = Create(5, SmallTable());
  // Both counts are derived from the record size: the table fills about 60 tiles, and a flush
  // comes after about every 4 tiles of records. Integer division drops the remainder, so count
  // need not be a multiple of perFlush.
  const int32_t count = 60 * kDefaultTileSize / file->RecordSize();
  const int32_t perFlush = 4 * kDefaultTileSize / file->RecordSize();
  int64_t largestCache = 0;
  for (int32_t id = 1; id <= count; ++id) {
    ASSERT_EQ(file->AppendRecord(SampleRecord(*file, false, id).data()), id);
    if (id % perFlush == 0) {
      ASSERT_EQ(file->Flush(), 0);
      // The cache is measured directly after each flush, the moment at which written pages should
      // have left it. Growth between two flushes is not sampled.
      largestCache = std::max(largestCache, manager.CacheSize());
    }
  }
  // Covers the records appended since the last multiple of perFlush.
  ASSERT_EQ(file->Flush(), 0);
  // The bound of 10 tiles leaves room above the 4 tiles written per flush, yet lies far below the
  // 60 tiles that would pile up if written pages stayed cached.
  EXPECT_LE(largestCache, 10 * kDefaultTileSize) << "the file holds 60 pages";
  Bytes record(file->RecordSize());
  for (int32_t id = 1; id <= count; ++id) {
    ASSERT_EQ(file->ReadRecord(id, record.data()), 0) << id;
    dftest::ExpectSampleRecord(*file, record, false, id);
  }
  // Destroying the first object before opening the table again makes the last check depend on the
  // stored count and on the file's contents.
  file.reset();
  auto reopened = Open();
  ASSERT_EQ(reopened->LastRecord(), count);
  ASSERT_EQ(reopened->ReadRecord(count, record.data()), 0);
  dftest::ExpectSampleRecord(*reopened, record, false, count);
}

TEST_F(DataFileTest, RecordNumbersEndWithRecordNotFound) {
  auto file = Create(5, SmallTable());
  // On an empty table both ends and the step from 0 answer -19, the code for a record that does
  // not exist.
  EXPECT_EQ(file->FirstRecord(), -19);
  EXPECT_EQ(file->LastRecord(), -19);
  EXPECT_EQ(file->NextRecord(0), -19);
  for (int32_t id = 1; id <= 3; ++id) ASSERT_EQ(file->AppendRecord(SampleRecord(*file, false, id).data()), id);
  EXPECT_EQ(file->FirstRecord(), 1);
  EXPECT_EQ(file->LastRecord(), 3);
  // Number 0 stands before the first record, so a loop can start with NextRecord(0) and run until
  // -19 comes back: here 1, 2, 3, -19.
  EXPECT_EQ(file->NextRecord(0), 1);
  EXPECT_EQ(file->NextRecord(2), 3);
  EXPECT_EQ(file->NextRecord(3), -19);
  EXPECT_EQ(file->PriorRecord(3), 2);
  EXPECT_EQ(file->PriorRecord(1), -19);
  EXPECT_TRUE(errors.empty()) << "running off the end records no error";
}

TEST_F(DataFileTest, RecordsOutsideTheTableAreRefused) {
  auto file = Create(5, SmallTable());
  ASSERT_EQ(file->AppendRecord(SampleRecord(*file).data()), 1);
  ASSERT_EQ(file->Flush(), 0);
  const Bytes before = FileBytes();
  // The fill of 0xAA differs from the stored sample, so a write that slipped through would show in
  // the byte comparison below.
  Bytes record(file->RecordSize(), 0xAA);
  // The table holds one record, so these are the number just below the range, a negative one, the
  // one just past the end, and the largest, for which a computation of n + 1 in 32 bits would
  // overflow.
  for (int32_t n : {0, -1, 2, INT32_MAX}) {
    SCOPED_TRACE(n);
    // Reading and writing fail with different codes: -2 for a read, -3 for a write.
    EXPECT_EQ(file->ReadRecord(n, record.data()), -2);
    EXPECT_EQ(file->WriteRecord(n, record.data()), -3);
  }
  // Flushing again before the comparison brings out any page that a refused write might have
  // changed in the cache.
  ASSERT_EQ(file->Flush(), 0);
  EXPECT_EQ(FileBytes(), before) << "writing record 0 writes nothing";
  ASSERT_FALSE(errors.empty());
  // A call returns the negative code, while the recorded error carries the same number as a
  // positive one, together with the file name.
  EXPECT_EQ(errors.back().Code, 3);
  EXPECT_EQ(errors.back().Arg, "Kunden.dat");
}

TEST_F(DataFileTest, RemovingAndTruncatingShrinkTheFile) {
  auto file = Create(4, SmallTable());
  const Bytes record = SampleRecord(*file);
  // Enough records to fill several tiles.
  const int32_t count = 3 * kDefaultTileSize / file->RecordSize();
  for (int32_t i = 1; i <= count; ++i) ASSERT_EQ(file->AppendRecord(record.data()), i);
  ASSERT_EQ(file->Flush(), 0);
  EXPECT_EQ(static_cast<int64_t>(FileBytes().size()), RoundUp(file->GetDataSize(), kDefaultTileSize));

  ASSERT_EQ(file->RemoveLastRecord(), 0);
  EXPECT_EQ(file->GetRecordCount(), count - 1);
  ASSERT_EQ(file->Truncate(), 0);
  EXPECT_EQ(file->GetRecordCount(), 0);
  // Removing from an empty table gives -19, like running off the end, and not a write error.
  EXPECT_EQ(file->RemoveLastRecord(), -19);
  ASSERT_EQ(file->Flush(), 0);
  const Bytes bytes = FileBytes();
  // After the flush only the header is left, rounded up to whole tiles, and the stored count is 0.
  EXPECT_EQ(static_cast<int64_t>(bytes.size()), RoundUp(file->HeaderSize(), kDefaultTileSize));
  EXPECT_EQ(IntAt(bytes, NvxRecordCountOffset(4)), 0);
}

TEST_F(DataFileTest, WriteRecordReplacesOneRecord) {
  auto file = Create(2, SmallTable());
  for (int32_t id = 1; id <= 3; ++id) ASSERT_EQ(file->AppendRecord(SampleRecord(*file, false, id).data()), id);
  ASSERT_EQ(file->WriteRecord(2, SampleRecord(*file, true, 99).data()), 0);
  Bytes record(file->RecordSize());
  // Record 2 must carry the new contents with seed 99, while its neighbours 1 and 3 keep theirs.
  // Only the first element has to name std::tuple: the list's element type is deduced from it and
  // the others are converted.
  for (auto [n, id, nulls] : {std::tuple{1, 1, false}, {2, 99, true}, {3, 3, false}}) {
    ASSERT_EQ(file->ReadRecord(n, record.data()), 0);
    dftest::ExpectSampleRecord(*file, record, nulls, id);
  }
}

TEST_F(DataFileTest, AReadOnlyTableRefusesEveryChange) {
  {
    auto file = Create(5, SmallTable());
    // There is no explicit Close here. The destructor at the end of the block has to bring the
    // record to the file, as the bytes are taken right after it and the count is expected to be 1.
    ASSERT_EQ(file->AppendRecord(SampleRecord(*file).data()), 1);
  }
  const Bytes before = FileBytes();
  auto file = Open(u"", "Kunden.dat", true);
  const Bytes record = SampleRecord(*file);
  // Record 1 exists, so the refusal comes from the read-only mode and not from the record number.
  // The five other changing calls answer with the same -3.
  EXPECT_EQ(file->WriteRecord(1, record.data()), -3);
  EXPECT_EQ(file->AppendRecord(record.data()), -3);
  EXPECT_EQ(file->RemoveLastRecord(), -3);
  EXPECT_EQ(file->Truncate(), -3);
  EXPECT_EQ(file->SetLastId(7), -3);
  EXPECT_EQ(file->WriteIndexList(), -3);
  EXPECT_EQ(file->GetRecordCount(), 1);
  EXPECT_EQ(file->Close(), 0);
  // Compared after Close, so that closing a read-only table is shown to write nothing either.
  EXPECT_EQ(FileBytes(), before);
}

// ---- the record count the file holds

TEST_F(DataFileTest, ACountLargerThanTheFileIsLoweredAndStoredOnlyByAChange) {
  // Level 5 is lowered here as well, although the header reader returns that level's count as it
  // stands (see RecordCountLargerThanTheFileIsLoweredInMemoryOnly). For that level the correction
  // belongs to the data file object.
  for (int16_t level : {1, 3, 5}) {
    SCOPED_TRACE(testing::Message() << "level " << level);
    const std::string name = "Cut" + std::to_string(level) + ".dat";
    int64_t cut = 0;
    {
      auto file = Create(level, SmallTable(), temNone, u"", name);
      for (int32_t id = 1; id <= 3; ++id) ASSERT_EQ(file->AppendRecord(SampleRecord(*file, false, id).data()), id);
      // With a header of 100 bytes and records of 10, say, the cut is at 121: 21 bytes follow the
      // header, which is two whole records and one byte. The header still says 3.
      cut = file->HeaderSize() + 2 * file->RecordSize() + 1; // record 3 is cut short
    }
    Bytes bytes = FileBytes(name);
    bytes.resize(static_cast<size_t>(cut));
    PutBytes(bytes, name);
    {
      // A read-only open corrects the count in memory too, and RecordCountPending tells that the
      // file still holds the old number. The half record 3 cannot be read.
      auto file = Open(u"", name, true);
      EXPECT_EQ(file->GetRecordCount(), 2);
      EXPECT_TRUE(file->RecordCountPending());
      Bytes record(file->RecordSize());
      EXPECT_EQ(file->ReadRecord(3, record.data()), -2);
    }
    {
      // Even a writable table leaves the stored count alone as long as nothing changes: the
      // lowered count does not make the header dirty for a flush.
      auto file = Open(u"", name);
      EXPECT_EQ(file->GetRecordCount(), 2);
      ASSERT_EQ(file->Flush(), 0);
    }
    EXPECT_EQ(FileBytes(name), bytes) << "opening and flushing write nothing";
    {
      auto file = Open(u"", name);
      // The new record takes number 3, the place of the one cut short. Storing the count along
      // with it ends the pending state.
      ASSERT_EQ(file->AppendRecord(SampleRecord(*file, false, 9).data()), 3);
      EXPECT_FALSE(file->RecordCountPending());
    }
    auto file = Open(u"", name);
    EXPECT_EQ(IntAt(FileBytes(name), NvxRecordCountOffset(level)), 3);
    Bytes record(file->RecordSize());
    ASSERT_EQ(file->ReadRecord(3, record.data()), 0);
    dftest::ExpectSampleRecord(*file, record, false, 9);
  }
}

TEST_F(DataFileTest, RefreshReadsWhatAnotherClientWrote) {
  auto writer = Create(5, SmallTable());
  // The reader opens before the append and keeps the count it read then. It still says 0 after the
  // writer's flush and changes only through Refresh.
  auto reader = Open();
  ASSERT_EQ(writer->AppendRecord(SampleRecord(*writer).data()), 1);
  ASSERT_EQ(writer->Flush(), 0);
  EXPECT_EQ(reader->GetRecordCount(), 0);
  ASSERT_EQ(reader->Refresh(), 0);
  ASSERT_EQ(reader->GetRecordCount(), 1);
  Bytes record(reader->RecordSize());
  ASSERT_EQ(reader->ReadRecord(1, record.data()), 0);
  dftest::ExpectSampleRecord(*reader, record);
  EXPECT_EQ(reader->ReopenShared(), 0);
}

// ---- the auto-number counter

TEST_F(DataFileTest, AutoNumbersAreIssuedNotedAndGivenBack) {
  // These two levels keep the counter in different places, so the same steps are run against both.
  for (int16_t level : {3, 5}) {
    SCOPED_TRACE(testing::Message() << "level " << level);
    const std::string name = "Auto" + std::to_string(level) + ".dat";
    auto file = Create(level, SmallTable(), temNone, u"", name);
    EXPECT_EQ(file->GetLastId(), 1) << "the counter starts at the RecordId column's size";
    // The record starts with ID 0, which lies below the counter of 1. AssignRecordId therefore
    // issues 1 and moves the counter to 2, the next number to be given out.
    Bytes record = SampleRecord(*file, false, 0);
    int32_t id = 0;
    ASSERT_EQ(file->AssignRecordId(record.data()), 0);
    EXPECT_EQ(file->GetRecordId(record.data(), id), 4);
    EXPECT_EQ(id, 1);
    EXPECT_EQ(file->GetLastId(), 2);

    ASSERT_EQ(file->SetRecordId(record.data(), 10), 0);
    ASSERT_EQ(file->AssignRecordId(record.data()), 0);
    file->GetRecordId(record.data(), id);
    EXPECT_EQ(id, 10) << "an ID above the counter is kept";
    EXPECT_EQ(file->GetLastId(), 11);

    // NoteRecordId only ever raises the counter: noting 20 moves it to 21, one past the ID, while
    // noting 5 afterwards leaves it at 21.
    file->SetRecordId(record.data(), 20);
    ASSERT_EQ(file->NoteRecordId(record.data()), 0);
    EXPECT_EQ(file->GetLastId(), 21);
    file->SetRecordId(record.data(), 5);
    ASSERT_EQ(file->NoteRecordId(record.data()), 0);
    EXPECT_EQ(file->GetLastId(), 21);

    // An ID can be given back only if it was the last one issued. With the counter at 42, ID 41 is
    // the last and the counter returns to 41; with it at 43, ID 42 came later, so releasing 41
    // changes nothing.
    ASSERT_EQ(file->SetLastId(42), 0);
    ASSERT_EQ(file->ReleaseRecordId(41), 0);
    EXPECT_EQ(file->GetLastId(), 41);
    ASSERT_EQ(file->SetLastId(43), 0);
    ASSERT_EQ(file->ReleaseRecordId(41), 0);
    EXPECT_EQ(file->GetLastId(), 43);

    ASSERT_EQ(file->Flush(), 0);
    // Level 5 has a fixed offset for the counter, while level 3 keeps it in the last 4 bytes of
    // the header, so its place moves with the header size.
    const int64_t at = level == 5 ? kNvxL5CounterOffset : file->HeaderSize() - 4;
    EXPECT_EQ(IntAt(FileBytes(name), at), 43);
    ASSERT_EQ(file->Close(), 0);
    EXPECT_EQ(Open(u"", name)->GetLastId(), 43);
  }
}

TEST_F(DataFileTest, TheCounterStopsAtItsEnd) {
  auto file = Create(5, SmallTable());
  // Issuing INT32_MAX would require a next value beyond the 32-bit range. The call fails with -171
  // instead and leaves both the record and the counter untouched.
  ASSERT_EQ(file->SetLastId(INT32_MAX), 0);
  Bytes record = SampleRecord(*file, false, 0);
  const Bytes before = record;
  EXPECT_EQ(file->AssignRecordId(record.data()), -171);
  EXPECT_EQ(record, before);
  EXPECT_EQ(file->GetLastId(), INT32_MAX);
}

TEST_F(DataFileTest, ATableWithoutRecordIdKeepsNoCounter) {
  auto file = Create(3, {SpecOf(ctString, false), SpecOf(ctLongInt, false)});
  ASSERT_EQ(file->AppendRecord(SampleRecord(*file).data()), 1);
  ASSERT_EQ(file->Flush(), 0);
  const Bytes before = FileBytes();
  EXPECT_EQ(file->GetLastId(), 0);
  // Setting the counter reports success although there is none to set. It must not touch the file,
  // because at level 3 a counter would be written to the last 4 header bytes.
  EXPECT_EQ(file->SetLastId(77), 0);
  ASSERT_EQ(file->Flush(), 0);
  EXPECT_EQ(FileBytes(), before) << "the last 4 header bytes belong to another section";
  Bytes record = SampleRecord(*file);
  // Starting from 0 shows that the failing call itself sets id to INT32_MIN, so a caller that
  // ignores the -1 does not go on with an old ID.
  int32_t id = 0;
  EXPECT_EQ(file->GetRecordId(record.data(), id), -1);
  EXPECT_EQ(id, INT32_MIN);
  EXPECT_EQ(file->AssignRecordId(record.data()), -1);
}

// ---- index names

TEST_F(DataFileTest, LevelOneKeepsIndexNamesSixToFifteenInItsCompanion) {
  auto file = NewFile();
  file->SetLevel(1);
  for (const ColumnSpec& spec : SmallTable())
    ASSERT_EQ(file->AddColumn(spec.Name, spec.Type, spec.Calculation, spec.Detail, spec.Flags, spec.Size), 0);
  // Seven names exceed the 5 that a level 1 table holds itself, so IN6 and IN7 go to Kunden.cin.
  for (int i = 1; i <= 7; ++i) file->IndexNames().push_back("KUNDEN.IN" + std::to_string(i));
  TNvxNamedDefs keys, foreign;
  ASSERT_EQ(file->CreateFile(keys, foreign), 0);
  ASSERT_EQ(file->Close(), 0);
  EXPECT_EQ(Files(), (std::vector<std::string>{"Kunden.cin", "Kunden.dat"}));
  EXPECT_EQ(Open()->IndexNames().size(), 7u);

  std::filesystem::remove(PathOf("Kunden.cin"));
  EXPECT_EQ(Open()->IndexNames().size(), 5u) << "a missing companion ends the list after 5 names";

  // With the companion gone the list holds 5 names. Adding two makes 7 again, so WriteIndexList
  // has to create the companion anew; the old IN6 and IN7 stay lost.
  auto writer = Open();
  writer->IndexNames().push_back("KUNDEN.IN8");
  writer->IndexNames().push_back("KUNDEN.IN9");
  ASSERT_EQ(writer->WriteIndexList(), 0);
  ASSERT_EQ(writer->Close(), 0);
  EXPECT_EQ(Open()->IndexNames(),
            (std::vector<std::string>{"KUNDEN.IN1", "KUNDEN.IN2", "KUNDEN.IN3", "KUNDEN.IN4", "KUNDEN.IN5",
                                      "KUNDEN.IN8", "KUNDEN.IN9"}));
}

TEST_F(DataFileTest, IndexNamesAreRewrittenInPlace) {
  auto file = Create(4, SmallTable());
  file->IndexNames() = {"KUNDEN.IND", "KUNDEN.IN1", "NAME.IN2"};
  // Positions count from 1: deleting 2 removes KUNDEN.IN1 and leaves NAME.IN2. The positions 0 and
  // 9 lie outside the list and are ignored.
  file->DeleteIndexName(2);
  file->DeleteIndexName(0);
  file->DeleteIndexName(9);
  ASSERT_EQ(file->WriteIndexList(), 0);
  ASSERT_EQ(file->Flush(), 0);
  auto other = Open();
  EXPECT_EQ(other->IndexNames(), (std::vector<std::string>{"KUNDEN.IND", "NAME.IN2"}));

  // Level 4 holds 50 names, so 51 is the smallest list that must be refused.
  file->IndexNames().assign(51, "X.IND");
  const Bytes before = FileBytes();
  EXPECT_EQ(file->WriteIndexList(), -117);
  ASSERT_EQ(file->Flush(), 0);
  EXPECT_EQ(FileBytes(), before) << "a list the block cannot hold is refused before anything is written";
  // The second object reads its list again from the file, which shows that the two names stored
  // earlier are still whole.
  ASSERT_EQ(other->ReadIndexList(), 0);
  EXPECT_EQ(other->IndexNames(), (std::vector<std::string>{"KUNDEN.IND", "NAME.IN2"}));
}

TEST_F(DataFileTest, RecordKeyDisplayDescriptionTravelsInTheLongForm) {
  auto file = NewFile();
  for (const ColumnSpec& spec : SmallTable())
    ASSERT_EQ(file->AddColumn(spec.Name, spec.Type, spec.Calculation, spec.Detail, spec.Flags, spec.Size), 0);
  TNvxIndexFieldList desc;
  // The long form is filled with 0xEE before the short description is copied over its start, so
  // the bytes behind it are recognisable. They must come back as zeros: only the short part is
  // stored.
  desc.fill(0xEE);
  const TNvxIdDisplayDesc shortDesc = NvxIdDisplayDescFromNames(file->Columns(), u"C1,C2");
  std::copy(shortDesc.begin(), shortDesc.end(), desc.begin());
  file->SetIdDisplayDesc(desc);
  TNvxNamedDefs keys, foreign;
  ASSERT_EQ(file->CreateFile(keys, foreign), 0);
  ASSERT_EQ(file->Close(), 0);
  TNvxIndexFieldList read;
  Open()->GetIdDisplayDesc(read);
  EXPECT_TRUE(std::equal(shortDesc.begin(), shortDesc.end(), read.begin()));
  EXPECT_TRUE(std::all_of(read.begin() + shortDesc.size(), read.end(), [](uint8_t b) { return b == 0; }));
}

// ---- creating

TEST_F(DataFileTest, CreatingOverAnExistingFileLeavesItAlone) {
  const Bytes existing{'k', 'e', 'e', 'p'};
  PutBytes(existing);
  auto file = NewFile();
  ASSERT_EQ(file->AddColumn("Nr", ctLongInt, u"", u"", 0, 0), 0);
  TNvxNamedDefs keys, foreign;
  EXPECT_EQ(file->CreateFile(keys, foreign), -72);
  EXPECT_FALSE(file->IsOpen());
  EXPECT_EQ(FileBytes(), existing);
  // No temporary file may be left beside the existing table either.
  EXPECT_EQ(Files(), std::vector<std::string>{"Kunden.dat"});
  ASSERT_FALSE(errors.empty());
  EXPECT_EQ(errors.back().Code, 72);
  EXPECT_EQ(errors.back().Arg, "Kunden.dat");
}

TEST_F(DataFileTest, CreatingRefusesWhatTheLevelLacks) {
  auto file = NewFile();
  file->SetLevel(3);
  file->SetKind(temBlowfish);
  file->SetPassword(u"geheim");
  ASSERT_EQ(file->AddColumn("Nr", ctLongInt, u"", u"", 0, 0), 0);
  TNvxNamedDefs keys, foreign;
  // The header builder itself accepts level 3 with Blowfish (see EncryptionKindsAndPasswords), so
  // this refusal is one that creating a table adds. It comes before any file is made.
  EXPECT_EQ(file->CreateFile(keys, foreign), -117);
  EXPECT_TRUE(Files().empty());

  auto empty = NewFile("Leer.dat");
  EXPECT_EQ(empty->CreateFile(keys, foreign), -117) << "a table needs a column";
  EXPECT_TRUE(Files().empty());
}

TEST_F(DataFileTest, AFailedCreationRemovesOnlyWhatItMade) {
  PutBytes({'o', 't', 'h', 'e', 'r'}, "Kunden.cin");
  auto file = NewFile();
  file->SetLevel(1);
  for (const ColumnSpec& spec : SmallTable())
    ASSERT_EQ(file->AddColumn(spec.Name, spec.Type, spec.Calculation, spec.Detail, spec.Flags, spec.Size), 0);
  // Seven names make the creation need a companion, whose name is already taken by a foreign file
  // here.
  for (int i = 1; i <= 7; ++i) file->IndexNames().push_back("K.IN" + std::to_string(i));
  fs.WriteFault = fstest::FaultInjectingFileSystem::TransferFault{0, platform::ERROR_DISK_FULL};
  TNvxNamedDefs keys, foreign;
  EXPECT_EQ(file->CreateFile(keys, foreign), -3);
  EXPECT_FALSE(file->IsOpen());
  // The table file that was begun is gone again, while the companion that was there before keeps
  // its name and its bytes.
  EXPECT_EQ(Files(), std::vector<std::string>{"Kunden.cin"});
  EXPECT_EQ(FileBytes("Kunden.cin"), (Bytes{'o', 't', 'h', 'e', 'r'}));

  // Once the disk takes it, a companion left without its table is replaced.
  fs.WriteFault.reset();
  // The same object is used again without adding columns or names: a failed creation keeps the
  // definition it was given.
  ASSERT_EQ(file->CreateFile(keys, foreign), 0);
  ASSERT_EQ(file->Close(), 0);
  EXPECT_EQ(Files(), (std::vector<std::string>{"Kunden.cin", "Kunden.dat"}));
  EXPECT_EQ(Open()->IndexNames().size(), 7u);
}

// ---- opening

TEST_F(DataFileTest, OpenReportsMissingAndHeldFiles) {
  EXPECT_EQ(OpenError(u"", "Fehlt.dat"), 37);
  {
    auto file = Create(5, SmallTable());
    ASSERT_EQ(file->Close(), 0);
  }
  // Another process (a page manager and file system of its own) holds the file alone.
  ThvOSFileSystem otherFs;
  // Both file systems are rooted in the same folder, so the two sides meet at the same file. The
  // holder is declared after the file system and page manager it uses, and so is destroyed before
  // them.
  otherFs.SetRoot(dir.Path().string());
  TNvxPageManager otherManager;
  auto client = std::make_unique<TNvxClientStorage>(&otherManager, 2, &otherFs);
  client->FileName = u"Kunden.dat";
  // The holder takes ownership of the client storage, so client is empty from here on.
  TNvxDataFile1 holder(std::move(client), nullptr);
  TNvxNamedDefs foreign, candidates;
  holder.Open(false, true, foreign, candidates);
  EXPECT_EQ(OpenError(), NvxErr::TableStillInUse) << "in use, not 'cannot open'";
  // Opens a second time to look at the description, which consists of the bare file name.
  try {
    Open();
  } catch (const ENvxEngine& e) {
    EXPECT_EQ(NvxWideToAnsi(e.Description()), "Kunden.dat");
  }
  EXPECT_FALSE(NewFile()->IsOpen());
}

TEST_F(DataFileTest, AnObjectOpensAgainAfterClosing) {
  {
    auto file = Create(4, SmallTable(), temRijndael, u"geheim");
    ASSERT_EQ(file->AppendRecord(SampleRecord(*file).data()), 1);
  }
  auto file = NewFile();
  file->SetPassword(u"geheim");
  TNvxNamedDefs foreign, candidates;
  file->Open(false, false, foreign, candidates);
  EXPECT_EQ(file->GetRecordCount(), 1);
  ASSERT_EQ(file->Close(), 0);
  // Close drops the columns, the encryption object and the password, so nothing of the old table
  // is left when the object opens the next one.
  EXPECT_TRUE(file->Columns().empty());
  EXPECT_EQ(file->Encryption(), nullptr);
  // The password went with the close.
  try {
    file->Open(false, false, foreign, candidates);
    ADD_FAILURE() << "opened without a password";
  } catch (const ENvxEngine& e) {
    EXPECT_EQ(e.Code(), 38);
  }
  // The failed attempt leaves the object usable: setting the password again is enough to open the
  // table.
  file->SetPassword(u"geheim");
  file->Open(false, false, foreign, candidates);
  EXPECT_EQ(file->GetRecordCount(), 1);
}

// ---- flushing

TEST_F(DataFileTest, FlushReachesTheDiskAndReportsFailures) {
  auto file = Create(5, SmallTable());
  ASSERT_EQ(file->AppendRecord(SampleRecord(*file).data()), 1);
  const int32_t before = fs.FlushCalls;
  ASSERT_EQ(file->Flush(), 0);
  EXPECT_GT(fs.FlushCalls, before) << "the written pages are made durable";

  // The second append gives the failing flush something to write. The failure is reported as -3
  // and recorded, and it does not stick: the next flush succeeds.
  ASSERT_EQ(file->AppendRecord(SampleRecord(*file).data()), 2);
  fs.FlushFails = true;
  EXPECT_EQ(file->Flush(), -3);
  ASSERT_FALSE(errors.empty());
  EXPECT_EQ(errors.back().Code, 3);
  fs.FlushFails = false;
  EXPECT_EQ(file->Flush(), 0);
}

TEST_F(DataFileTest, AFailedWriteLeavesTheRecordAndTheBufferAlone) {
  const int32_t count = 400;
  {
    auto file = Create(5, SmallTable(), temBlowfish, u"geheim");
    for (int32_t id = 1; id <= count; ++id) ASSERT_EQ(file->AppendRecord(SampleRecord(*file, false, id).data()), id);
  }
  auto file = Open(u"geheim");
  const Bytes replacement = SampleRecord(*file, true, 7);
  // WriteRecord has to encrypt what it stores in this table. The copy kept in replacement reveals
  // whether the caller's buffer was left as plain text when the call fails.
  Bytes buffer = replacement;
  // The last record's page is not cached yet: loading it fails.
  fs.ReadFault = fstest::FaultInjectingFileSystem::TransferFault{-1, platform::ERROR_IO_DEVICE};
  EXPECT_EQ(file->WriteRecord(count, buffer.data()), -3);
  EXPECT_EQ(buffer, replacement);
  fs.ReadFault.reset();
  Bytes record(file->RecordSize());
  // Once reading works again, the record must still hold its first contents, so the failed call
  // changed neither the file nor a cached page.
  ASSERT_EQ(file->ReadRecord(count, record.data()), 0);
  dftest::ExpectSampleRecord(*file, record, false, count);
}
