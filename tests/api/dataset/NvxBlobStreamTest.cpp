// Memo and blob values through the data set's blob streams: stored and
// linked blobs with their tags hidden, wide memos, seeking and partial reads,
// writing into the cache, linked paths that lead out of the database folder
// refused, and a memo and a blob of one insert read back whole.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "api/dataset/NvxBlobStream.h"
#include "api/dataset/NvxFieldClasses.h"
#include "foundation/NvxCodePage.h"
#include "platform/dataset/BlobField.h"
#include "platform/dataset/DatabaseError.h"
#include "tests/api/ApiTestSupport.h"
#include "tests/api/TableDefinitions.h"
#include "tests/api/dataset/DataSetTestSupport.h"

namespace nvx::dataset {

using apitest::ColumnSpec;
using platform::dataset::TBlobStreamMode;

namespace {

constexpr int16_t kMemo = 2, kPicture = 3, kWideMemo = 4;

std::vector<uint8_t> Bytes(std::string_view Text) { return {Text.begin(), Text.end()}; }

// A blob value: the tag (low byte first), then Data.
std::vector<uint8_t> Tagged(int16_t Tag, std::string_view Data) {
  std::vector<uint8_t> value{static_cast<uint8_t>(Tag & 0xFF), static_cast<uint8_t>((Tag >> 8) & 0xFF)};
  value.insert(value.end(), Data.begin(), Data.end());
  return value;
}

// A linked blob value: an odd tag, the path's length and the path.
std::vector<uint8_t> Linked(int16_t Tag, std::string_view Path) {
  std::string header{static_cast<char>(Path.size() & 0xFF), static_cast<char>(Path.size() >> 8)};
  return Tagged(Tag, header + std::string(Path));
}

std::string Read(platform::Stream& Stream, int32_t Count) {
  std::string text(static_cast<size_t>(Count), '\0');
  text.resize(static_cast<size_t>(Stream.Read(text.data(), Count)));
  return text;
}

class DataSetBlobs : public apitest::ApiTest {
protected:
  void SetUp() override {
    const int16_t maker = OpenDirectoryDatabase("blobs");
    apitest::TTableDefinition table;
    table.Spec.Name = "Medien";
    table.Columns = {ColumnSpec("Nr", ctRecordId, 1), ColumnSpec("Text", ctMemo), ColumnSpec("Bild", ctBlob),
                     ColumnSpec("Breit", ctWideMemo)};
    for (TNvxColumnInfoRec& column : table.Columns) column.Attributes = 0x20;
    ASSERT_EQ(table.Create(maker), 0) << LastError(maker);
    const std::string folder = dir.File("blobs");
    std::filesystem::create_directories(folder + "/bilder");
    std::ofstream(folder + "/bilder/a.jpg", std::ios::binary) << "JFIF-verknuepft";
    std::ofstream(dir.File("geheim.txt"), std::ios::binary) << "geheim";
    std::filesystem::create_symlink(dir.File("geheim.txt"), folder + "/bilder/raus.jpg");

    const int16_t cursor = NvxCursorOpen(NvxOpenTable(maker, u"Medien", u"", 0x0F, 0, 0), "Fill");
    const std::u16string wide = u"abc";
    const std::vector<std::vector<std::pair<int16_t, std::vector<uint8_t>>>> records = {
        {{kMemo, Bytes("Notiz")}, {kPicture, Tagged(12, "JPEG0123456789")},
         {kWideMemo, {reinterpret_cast<const uint8_t*>(wide.data()), reinterpret_cast<const uint8_t*>(wide.data()) + 6}}},
        {{kPicture, Linked(11, "bilder\\a.jpg")}},
        {{kPicture, Linked(11, "..\\geheim.txt")}},
        {{kPicture, Linked(11, "bilder\\raus.jpg")}},
        {{kPicture, Linked(11, "bilder\\fehlt.jpg")}},
        {},
    };
    for (const auto& values : records) {
      ASSERT_EQ(NvxCursorInsert(cursor), 0);
      for (const auto& [column, value] : values)
        ASSERT_EQ(NvxCursorWriteBlob(cursor, column, value.data(), static_cast<int32_t>(value.size())), 0)
            << LastError(maker);
      ASSERT_EQ(NvxCursorPostInsert(cursor), 0) << LastError(maker);
    }
    ASSERT_EQ(NvxCursorClose(cursor), 0);
    ASSERT_EQ(NvxDeleteSession(maker), 0);

    database_.SetDatabaseName("Blobs");
    database_.SetLocation(folder);
    database_.SetPrivateDir(dir.File("private2"));
    dataSet_.SetDatabaseName("Blobs");
    dataSet_.Open();
  }

  TNvxDatabase database_;
  datasettest::TEditableTable dataSet_{u"Medien"};
};

// Emptying a memo or a blob in an edit reaches the table with the post.
TEST_F(DataSetBlobs, AClearedMemoOrBlobIsStoredEmpty) {
  for (const char* column : {"Text", "Bild"}) {
    SCOPED_TRACE(column);
    dataSet_.First();
    ASSERT_FALSE(dataSet_.FieldByName(column).AsString().empty());
    dataSet_.Edit();
    dataSet_.FieldByName(column).Clear();
    dataSet_.Post();
    datasettest::TEditableTable reader{u"Medien"};
    reader.SetDatabaseName("Blobs");
    reader.Open();
    EXPECT_TRUE(reader.FieldByName(column).AsString().empty()) << reader.FieldByName(column).AsString();
  }
}

TEST_F(DataSetBlobs, StoredAndLinkedValuesReadWithoutTagAndPath) {
  struct TCase {
    int32_t Record;
    const char* Content; // nullptr: refused
    int32_t MediaKind;
    bool Stored;
  };
  for (const TCase& c : {
           TCase{1, "JPEG0123456789", 6, true},
           TCase{2, "JFIF-verknuepft", 6, false},
           TCase{3, nullptr, 0, false},  // "..": out of the folder
           TCase{4, nullptr, 0, false},  // a symbolic link in the folder that leads out
           TCase{5, "", 6, false},       // the file is missing: no content, the link stays
           TCase{6, "", 0, true},        // no value
       }) {
    SCOPED_TRACE(c.Record);
    dataSet_.GotoRecordNumber(c.Record);
    platform::dataset::TField& picture = dataSet_.FieldByName("Bild");
    if (c.Content == nullptr) {
      try {
        TNvxBlobStream stream(picture, TBlobStreamMode::bmRead);
        ADD_FAILURE() << "read";
      } catch (const platform::dataset::EDatabaseError& error) {
        EXPECT_NE(std::string(error.what()).find("au\u00dferhalb des Datenbankordners"), std::string::npos)
            << error.what();
      }
      continue;
    }
    TNvxBlobStream stream(picture, TBlobStreamMode::bmRead);
    EXPECT_EQ(stream.MediaKind(), c.MediaKind);
    EXPECT_EQ(stream.Stored(), c.Stored);
    EXPECT_EQ(stream.GetSize(), static_cast<int64_t>(std::string(c.Content).size()));
    EXPECT_EQ(Read(stream, 100), c.Content);
  }
  dataSet_.First();
  EXPECT_EQ(dataSet_.FieldByName("Text").AsString(), "Notiz");
  EXPECT_FALSE(dataSet_.FieldByName("Bild").IsNull());
  dataSet_.Last();
  EXPECT_TRUE(dataSet_.FieldByName("Bild").IsNull());
  EXPECT_TRUE(dataSet_.FieldByName("Text").IsNull());
}

TEST_F(DataSetBlobs, StreamsSeekAndReadParts) {
  TNvxBlobStream stream(dataSet_.FieldByName("Bild"), TBlobStreamMode::bmRead);
  struct TStep {
    int64_t Offset;
    platform::SeekOrigin Origin;
    int64_t Position;
    int32_t Count;
    const char* Read;
  };
  for (const TStep& step : {
           TStep{4, platform::SeekOrigin::Beginning, 4, 3, "012"},
           TStep{2, platform::SeekOrigin::Current, 9, 2, "56"},
           TStep{-3, platform::SeekOrigin::End, 11, 10, "789"}, // a read past the end gives what is left
           TStep{0, platform::SeekOrigin::Current, 14, 5, ""},
           TStep{-50, platform::SeekOrigin::Current, 0, 4, "JPEG"}, // never before the content
       }) {
    EXPECT_EQ(stream.Seek(step.Offset, step.Origin), step.Position);
    EXPECT_EQ(Read(stream, step.Count), step.Read);
  }
}

TEST_F(DataSetBlobs, WideMemosAndWritesGoThroughTheCache) {
  auto& wide = dynamic_cast<TNvxBlobField&>(dataSet_.FieldByName("Breit"));
  EXPECT_EQ(wide.AsWideString(), u"abc");
  EXPECT_EQ(wide.AsString(), "abc");
  EXPECT_EQ(wide.AsVariant().Text(), u"abc");
  {
    TNvxBlobStream stream(wide, TBlobStreamMode::bmRead);
    EXPECT_EQ(stream.ReadWideText(5), u"ab") << "an odd last byte is no character";
  }
  EXPECT_THROW(wide.SetAsWideString(u"x"), platform::dataset::EDatabaseError) << "not editing";

  dataSet_.Edit();
  wide.SetAsString("d\xE9" "f");
  EXPECT_EQ(dataSet_.GetBlobData(wide, dataSet_.GetActiveRecordBuffer()).size(), 6u);
  EXPECT_EQ(wide.AsWideString(), u"d\u00e9f");
  EXPECT_TRUE(dataSet_.IsBlobModified(wide, dataSet_.GetActiveRecordBuffer()));

  auto& picture = dynamic_cast<platform::dataset::TBlobField&>(dataSet_.FieldByName("Bild"));
  { TNvxBlobStream emptied(picture, TBlobStreamMode::bmWrite); }
  EXPECT_TRUE(picture.IsNull()) << "a write stream empties the value";
  EXPECT_TRUE(picture.Modified());
  {
    TNvxBlobStream stream(picture, TBlobStreamMode::bmWrite);
    stream.WriteBuffer("PNG!", 4);
    stream.Commit();
  }
  const std::vector<uint8_t>& stored = dataSet_.GetBlobData(picture, dataSet_.GetActiveRecordBuffer());
  EXPECT_EQ(std::string(stored.begin(), stored.end()), std::string("\0\0PNG!", 6)) << "tag 0 before the data";
  EXPECT_EQ(picture.AsString(), "PNG!");

  int changes = 0;
  picture.OnChange = [&](platform::dataset::TField&) { ++changes; };
  picture.SetAsString("GIF");
  EXPECT_EQ(changes, 1);
  dataSet_.Cancel();
  EXPECT_EQ(picture.AsString(), "JPEG0123456789") << "a cancel drops the cached change";
}

// A memo's text comes from the record buffer's cache as its stream reads it:
// no value, one block, whole blocks and a block more, line breaks, and texts
// that cross the file's cached buffers; wide memos of even lengths alike.
TEST_F(DataSetBlobs, MemosOfEveryLengthReadAsTheirStreamsRead) {
  const auto text = [](size_t Length) {
    std::string made;
    for (size_t i = 0; made.size() < Length; ++i) made += i % 9 == 8 ? std::string("\r\n") : std::string(1, char('a' + i % 26));
    made.resize(Length);
    if (!made.empty() && made.back() == '\r') made.back() = 'x';
    return made;
  };
  const std::vector<size_t> lengths = {0, 1, 251, 252, 253, 504, 8 * 1024 + 3, 20000};
  for (const size_t length : lengths) {
    dataSet_.Append();
    dataSet_.FieldByName("Text").SetAsString(text(length));
    dataSet_.FieldByName("Breit").SetAsWideString(std::u16string(length / 2, u'\u00e4'));
    dataSet_.Post();
  }
  dataSet_.First();
  for (int32_t skip = 0; skip < 6; ++skip) dataSet_.Next(); // the fixture's records
  for (const size_t length : lengths) {
    SCOPED_TRACE(length);
    ASSERT_FALSE(dataSet_.Eof());
    auto& memo = dynamic_cast<platform::dataset::TBlobField&>(dataSet_.FieldByName("Text"));
    const std::vector<uint8_t> streamed = memo.GetAsBytes(); // through a blob stream
    EXPECT_EQ(memo.AsString(), text(length));
    EXPECT_EQ(memo.AsString(), std::string(streamed.begin(), streamed.end()));
    EXPECT_EQ(memo.AsVariant().Text(), NvxAnsiToWide(text(length)));
    EXPECT_EQ(dataSet_.FieldByName("Breit").AsWideString(), std::u16string(length / 2, u'\u00e4'));
    dataSet_.Next();
  }
  EXPECT_TRUE(dataSet_.Eof());

  dataSet_.Last();
  platform::dataset::TField& memo = dataSet_.FieldByName("Text");
  dataSet_.Edit();
  memo.SetAsString("neu");
  EXPECT_EQ(memo.AsString(), "neu") << "the edited value";
  dataSet_.Cancel();
  EXPECT_EQ(memo.AsString(), text(lengths.back()));
}

// One insert through the engine interface that writes a memo and a tagged
// blob: both values come back whole through the interface and through the
// data set, whether the record buffer is set before or after the values, for
// a blob of a few bytes and one of many blocks.
constexpr int16_t kInsertName = 2, kInsertMemo = 3, kInsertPicture = 4;
constexpr int16_t kStoredBitmapTag = 2; // media kind 1 (bitmap) x 2: held in the blob

// Data of Size bytes in which every position has a byte of its own pattern.
std::string PatternBytes(size_t Size) {
  std::string bytes(Size, '\0');
  for (size_t i = 0; i < Size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return bytes;
}

struct TInsertCase {
  const char* Label;
  bool RecordFirst;   // the record buffer set before the long values (else after)
  size_t PictureSize; // the data after the tag
};

class LongValuesOfOneInsert : public apitest::ApiTest, public ::testing::WithParamInterface<TInsertCase> {
protected:
  void SetUp() override {
    session_ = OpenDirectoryDatabase("langwerte");
    apitest::TTableDefinition table;
    table.Spec.Name = "Kunden";
    table.Columns = {ColumnSpec("Nr", ctRecordId, 1), ColumnSpec("Name", ctString, 20), ColumnSpec("Notiz", ctMemo),
                     ColumnSpec("Bild", ctBlob)};
    ASSERT_EQ(table.Create(session_), 0) << LastError(session_);
    cursor_ = NvxCursorOpen(NvxOpenTable(session_, u"Kunden", u"", 0x0F, 0, 0), "Einfuegen");
    ASSERT_GT(cursor_, 0) << LastError(session_);
  }

  // The insert as a program makes it: the record's fields, the memo, the
  // blob (tag first), in the order the case names.
  void InsertCustomer(const std::string& Memo, const std::string& Picture) {
    ASSERT_EQ(NvxCursorInsert(cursor_), 0);
    apitest::RecordBuffer record(cursor_);
    ASSERT_EQ(record.Read(), 0);
    record.SetText(kInsertName, "M\xFCller");
    if (GetParam().RecordFirst) {
      ASSERT_EQ(record.Write(), 0);
    }
    ASSERT_EQ(NvxCursorWriteBlob(cursor_, kInsertMemo, reinterpret_cast<const uint8_t*>(Memo.data()),
                                 static_cast<int32_t>(Memo.size())), 0) << LastError(session_);
    ASSERT_EQ(NvxCursorWriteBlob(cursor_, kInsertPicture, reinterpret_cast<const uint8_t*>(Picture.data()),
                                 static_cast<int32_t>(Picture.size())), 0) << LastError(session_);
    if (!GetParam().RecordFirst) {
      // A buffer read before the values were written holds no references: it
      // must not take the pending values back.
      ASSERT_EQ(record.Write(), 0);
    }
    ASSERT_EQ(NvxCursorPostInsert(cursor_), 0) << LastError(session_);
  }

  // The whole stored value of Column through the interface, and its tag.
  std::string ReadWhole(int16_t Column, int16_t& Tag) {
    Tag = -1;
    const int32_t size = NvxCursorGetBlobSize(cursor_, Column, 0, &Tag);
    EXPECT_GE(size, 0) << LastError(session_);
    if (size <= 0) return {};
    std::string bytes(static_cast<size_t>(size), '\0');
    EXPECT_EQ(NvxCursorReadBlob(cursor_, reinterpret_cast<uint8_t*>(bytes.data()), size), 0);
    return bytes;
  }

  int16_t session_ = 0, cursor_ = 0;
};

TEST_P(LongValuesOfOneInsert, MemoAndTaggedBlobReadBackWhole) {
  const std::string memo = "Kunde seit 1990.\r\nGr\xFC\xDF" "e an Anna. Zahlt p\xFCnktlich.";
  const std::string data = "BM" + PatternBytes(GetParam().PictureSize - 2);
  const std::string picture = std::string{static_cast<char>(kStoredBitmapTag), '\0'} + data;
  InsertCustomer(memo, picture);

  ASSERT_EQ(NvxCursorFirst(cursor_), 1);
  int16_t tag = -1;
  EXPECT_EQ(ReadWhole(kInsertMemo, tag), memo);
  EXPECT_EQ(tag, 0);
  const std::string blob = ReadWhole(kInsertPicture, tag);
  EXPECT_EQ(blob.size(), data.size());
  EXPECT_TRUE(blob == data) << "the blob's data after its tag";
  EXPECT_EQ(tag, kStoredBitmapTag);
  ASSERT_EQ(NvxCursorClose(cursor_), 0);
  ASSERT_EQ(NvxDeleteSession(session_), 0);

  TNvxDatabase database;
  database.SetDatabaseName("Langwerte");
  database.SetLocation(dir.File("langwerte"));
  database.SetPrivateDir(dir.File("privat"));
  datasettest::TEditableTable customers{u"Kunden"};
  customers.SetDatabaseName("Langwerte");
  customers.Open();
  customers.First();
  EXPECT_EQ(customers.FieldByName("Notiz").AsString(), memo);
  auto& field = dynamic_cast<platform::dataset::TBlobField&>(customers.FieldByName("Bild"));
  ASSERT_FALSE(field.IsNull());
  TNvxBlobStream stream(field, TBlobStreamMode::bmRead);
  EXPECT_EQ(stream.MediaKind(), 1) << "a bitmap";
  EXPECT_TRUE(stream.Stored()) << "held in the blob, not linked";
  ASSERT_EQ(stream.GetSize(), static_cast<int64_t>(data.size()));
  std::string read(data.size(), '\0');
  ASSERT_EQ(stream.Read(read.data(), static_cast<int32_t>(read.size())), static_cast<int32_t>(data.size()));
  EXPECT_TRUE(read == data) << "the data set's blob after its tag";
  const std::vector<uint8_t> cached = customers.GetBlobData(field, customers.GetActiveRecordBuffer());
  EXPECT_TRUE(std::string(cached.begin(), cached.end()) == picture) << "the cache holds tag and data";
}

INSTANTIATE_TEST_SUITE_P(Orders, LongValuesOfOneInsert,
                         ::testing::Values(TInsertCase{"RecordFirstSmall", true, 12},
                                           TInsertCase{"RecordFirstManyBlocks", true, 4662},
                                           TInsertCase{"ValuesFirstSmall", false, 12},
                                           TInsertCase{"ValuesFirstManyBlocks", false, 4662}),
                         [](const ::testing::TestParamInfo<TInsertCase>& Info) { return Info.param.Label; });

} // namespace

} // namespace nvx::dataset
