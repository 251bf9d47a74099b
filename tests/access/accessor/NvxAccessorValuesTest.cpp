// Column values through the record accessor: memos, blobs and wide memos
// written and read in chunks, their tags and sizes, chunks outside a value
// refused, and pending values that belong to the edited record only.

#include <gtest/gtest.h>

#include <numeric>

#include "foundation/NvxCodePage.h"
#include "tests/access/AccessorTestSupport.h"

namespace {
namespace accessor_values_test {

using namespace accessortest;

// Every test starts with records 1 and 2 in a fresh accessor a_, which does the writing. A second
// accessor on the same slot_ then reads, so it sees what was posted and not what is merely pending
// in a_. Writing runs Edit, PrepareLongValue, WriteChunk, CloseTransfer, Post; reading runs
// OpenLongValue, ReadChunk, EndTransfer.
class ValuesTest : public AccessorTest {
protected:
  // slot_ is declared before a_, so it is set when NewAccessor(slot_) runs; swapping the two
  // members would break this. Append returns the new record's number, which the tests rely on when
  // they address records 1 and 2.
  ValuesTest() : slot_(OpenValues()), a_(NewAccessor(slot_)) {
    for (int32_t i = 1; i <= 2; ++i) EXPECT_EQ(Append(*a_, {NameOf(i), i}), i);
  }
  ~ValuesTest() override { a_.reset(); }

  // Writes Bytes into Column of record N in chunks of Piece bytes, and posts.
  void WriteInChunks(int32_t N, int16_t Column, const std::string& Bytes, size_t Piece) {
    // ASSERT_EQ needs a function returning void and on failure leaves only this helper, so the
    // calling test goes on. On success a_ stays on record N, and several tests use it there
    // without another GoToRecord.
    ASSERT_EQ(a_->GoToRecord(N), TNvxResult::Success());
    ASSERT_EQ(a_->Edit(), TNvxResult::Success());
    // The whole size is announced before the first chunk, in bytes for wide memos too: 777
    // characters are announced as 1554.
    ASSERT_EQ(a_->PrepareLongValue(Column, static_cast<int32_t>(Bytes.size())), TNvxResult::Success());
    for (size_t at = 0; at < Bytes.size(); at += Piece) {
      // The last chunk takes what is left: 5000 bytes in pieces of 333 are 15 full chunks up to
      // 4995 and one of 5.
      const size_t count = std::min(Piece, Bytes.size() - at);
      ASSERT_EQ(a_->WriteChunk(static_cast<int64_t>(at), Span(Bytes).subspan(at, count)), TNvxResult::Success());
    }
    // Closing ends the chunk transfer but keeps the value pending in the edit; Post is what stores
    // it.
    a_->CloseTransfer();
    ASSERT_EQ(a_->Post(), TNvxResult::Success()) << S().Services().GetErrorText();
  }
  // Reads the whole value of Column of record N in chunks of Piece bytes.
  std::string ReadInChunks(TNvxAccessor& Reader, int32_t N, int16_t Column, size_t Piece, uint16_t& Tag) {
    // Only EXPECT is possible here, since the function returns a string.
    EXPECT_EQ(Reader.GoToRecord(N), TNvxResult::Success());
    // For a blob the size and the chunk offsets count from behind the two tag bytes, which come
    // back in Tag instead. The result therefore lacks the tag that WriteInChunks was given as part
    // of the bytes.
    const TNvxNumberResult size = Reader.OpenLongValue(Column, Tag);
    EXPECT_TRUE(size.Ok());
    std::string bytes(static_cast<size_t>(size.Value()), '\0');
    for (size_t at = 0; at < bytes.size(); at += Piece) {
      const size_t count = std::min(Piece, bytes.size() - at);
      EXPECT_EQ(Reader.ReadChunk(static_cast<int64_t>(at), static_cast<int32_t>(count),
                                 std::span<uint8_t>(reinterpret_cast<uint8_t*>(bytes.data()) + at, count)),
                TNvxResult::Success());
    }
    Reader.EndTransfer();
    return bytes;
  }
  // Views the string's bytes without copying them, so the string must outlive the span and keep
  // its length.
  static std::span<const uint8_t> Span(const std::string& Bytes) {
    return {reinterpret_cast<const uint8_t*>(Bytes.data()), Bytes.size()};
  }
  // The writable counterpart for reads: the string's current size is the room offered, so it must
  // be sized before the call.
  static std::span<uint8_t> Room(std::string& Bytes) {
    return {reinterpret_cast<uint8_t*>(Bytes.data()), Bytes.size()};
  }
  // The letters depend on the position, so a chunk put at a wrong offset shows. Steps of 7 run
  // through all 26 letters, and every 251 bytes the sequence shifts by one: byte 250 is 'i' (1750
  // % 26 = 8), byte 251 is 'q' (1758 % 26 = 16) where 'p' would follow without the shift. A
  // shorter pattern is the beginning of a longer one, which tests use to compare prefixes.
  static std::string Pattern(size_t Size) {
    std::string bytes(Size, '\0');
    for (size_t i = 0; i < Size; ++i) bytes[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
    return bytes;
  }

  TNvxRltnIdx slot_;
  std::unique_ptr<TNvxAccessor> a_;
};

// Pieces differ between writing and reading, so the result cannot depend on the chunk borders used
// when the value was stored.
TEST_F(ValuesTest, LongValuesWrittenInChunksReadBackInOtherChunks) {
  const std::string memo = Pattern(5000);
  // The first two bytes are the tag, low byte first, giving 0x1234. With the 3001 bytes behind it
  // the stored size is 3003.
  const std::string blob = std::string("\x34\x12", 2) + Pattern(3001);
  std::u16string wide(777, u'x');
  // Each of the 777 characters differs, from U+0100 to U+0408, so lost or swapped characters are
  // noticed.
  std::iota(wide.begin(), wide.end(), u'\u0100');
  const std::string wideBytes(reinterpret_cast<const char*>(wide.data()), wide.size() * 2);
  WriteInChunks(1, kNote, memo, 333);
  WriteInChunks(1, kPicture, blob, 1000);
  WriteInChunks(2, kWide, wideBytes, 64);

  auto reader = NewAccessor(slot_, "Reader");
  // Starts at a value no column here has, so the 0 expected for the memo must have been written by
  // the open.
  uint16_t tag = 99;
  EXPECT_EQ(ReadInChunks(*reader, 1, kNote, 700, tag), memo);
  EXPECT_EQ(tag, 0);
  EXPECT_EQ(ReadInChunks(*reader, 1, kPicture, 512, tag), blob.substr(2)) << "the size counts behind the tag";
  EXPECT_EQ(tag, 0x1234);
  EXPECT_EQ(reader->LongValueSize(kPicture).Raw(), 3003) << "the stored size has the tag";
  EXPECT_EQ(reader->GetBlobTag(kPicture).Raw(), 0x1234);
  EXPECT_EQ(ReadInChunks(*reader, 2, kWide, 100, tag), wideBytes);
  std::u16string read;
  // The limit counts characters here, not bytes: 5 gives the first five characters, which are ten
  // bytes.
  ASSERT_EQ(reader->ReadWideMemo(kWide, read, 5), TNvxResult::Success());
  EXPECT_EQ(read, wide.substr(0, 5));
}

// Offset 3 falls on the second byte of 'b' (bytes 2 and 3) and is taken back to 2, the start of
// character 3 / 2 = 1. Reading from byte 3 itself would give the zero high byte first.
TEST_F(ValuesTest, AWideMemoChunkStartsAtAWholeCharacter) {
  // The length 8 is passed because every second byte of these characters is zero and would end a
  // plain C string.
  WriteInChunks(1, kWide, std::string(reinterpret_cast<const char*>(u"abcd"), 8), 8);
  uint16_t tag = 0;
  ASSERT_EQ(a_->OpenLongValue(kWide, tag).Raw(), 8);
  uint8_t chunk[2] = {};
  ASSERT_EQ(a_->ReadChunk(3, 2, chunk), TNvxResult::Success());
  EXPECT_EQ(chunk[0], 'b') << "byte offset 3 reads from character 1";
  a_->EndTransfer();
}

// One chunk request against a memo of 100 bytes: Offset and Count go to ReadChunk as they are,
// Room is the size of the destination in bytes. Name becomes part of the test's name, so it must
// be unique and made of letters and digits.
struct ChunkCase {
  const char* Name;
  int64_t Offset;
  int32_t Count;
  size_t Room;
};

class ChunkBoundsTest : public ValuesTest, public ::testing::WithParamInterface<ChunkCase> {};

// Each bad request must fail with 81, be recorded as -81 and leave the destination untouched. The
// same range is then tried as a write, where it has a counterpart.
TEST_P(ChunkBoundsTest, AChunkOutsideTheValueIsRefusedOnReadAndWrite) {
  const ChunkCase c = GetParam();
  WriteInChunks(1, kNote, Pattern(100), 100);
  uint16_t tag = 0;
  ASSERT_EQ(a_->OpenLongValue(kNote, tag).Raw(), 100);
  std::vector<uint8_t> room(c.Room, 0xEE);
  EXPECT_EQ(a_->ReadChunk(c.Offset, c.Count, room), TNvxResult::Error(81));
  EXPECT_EQ(S().Services().ErrorCode(), -81);
  EXPECT_EQ(room, std::vector<uint8_t>(c.Room, 0xEE)) << "nothing was copied";
  a_->EndTransfer();

  ASSERT_EQ(a_->Edit(), TNvxResult::Success());
  ASSERT_EQ(a_->PrepareLongValue(kNote, 100), TNvxResult::Success());
  // A negative count is raised to 0, as it would turn into a huge size in the cast.
  const std::vector<uint8_t> source(static_cast<size_t>(std::max(c.Count, 0)), 'w');
  // A write takes its length from the span, so NegativeCount cannot be expressed, and
  // DestinationTooSmall would be a valid write of 32 bytes at offset 0. Both are left out here.
  if (c.Count >= 0 && c.Room >= static_cast<size_t>(c.Count)) {
    EXPECT_EQ(a_->WriteChunk(c.Offset, source), TNvxResult::Error(81));
  }
  a_->CloseTransfer();
  a_->Cancel();
}

// PastTheEnd misses by one byte: 90 + 11 = 101. FarOffset is 2^40, whose low 32 bits are all zero;
// an offset cut to 32 bits would become 0 and be accepted.
INSTANTIATE_TEST_SUITE_P(Bounds, ChunkBoundsTest,
                         ::testing::Values(ChunkCase{"PastTheEnd", 90, 11, 64}, ChunkCase{"AtTheEnd", 100, 1, 64},
                                           ChunkCase{"NegativeOffset", -1, 1, 64},
                                           ChunkCase{"FarOffset", int64_t{1} << 40, 1, 64},
                                           ChunkCase{"NegativeCount", 0, -1, 64},
                                           ChunkCase{"DestinationTooSmall", 0, 32, 16}),
                         [](const ::testing::TestParamInfo<ChunkCase>& Info) { return Info.param.Name; });

TEST_F(ValuesTest, ChunksWithoutAnOpenTransferAreRefused) {
  uint8_t byte = 0;
  EXPECT_EQ(a_->ReadChunk(0, 1, std::span<uint8_t>(&byte, 1)), TNvxResult::Error(81));
  EXPECT_EQ(a_->WriteChunk(0, std::span<const uint8_t>(&byte, 1)), TNvxResult::Error(81));
  // A prepared value that a cancel dropped takes no more chunks.
  ASSERT_EQ(a_->GoToRecord(1), TNvxResult::Success());
  ASSERT_EQ(a_->Edit(), TNvxResult::Success());
  ASSERT_EQ(a_->PrepareLongValue(kNote, 10), TNvxResult::Success());
  // There is no CloseTransfer before this, so the cancel alone must end the open write transfer.
  a_->Cancel();
  EXPECT_EQ(a_->WriteChunk(0, std::span<const uint8_t>(&byte, 1)), TNvxResult::Error(81));
  uint16_t tag = 0;
  // Raw() gives a size when it succeeds and the negated error code when it fails, here error 168.
  EXPECT_EQ(a_->OpenLongValue(kName, tag).Raw(), -168) << "a text column has no long value";
}

// Around the two tag bytes: one byte is too short for a tag, two are a tag with no data, and more
// are a tag with data behind it. Only the last part reads with ReadBlob, which counts the tag as
// data.
TEST_F(ValuesTest, BlobTagsAndSizesAtTheirEdges) {
  WriteInChunks(1, kPicture, "\x05", 1);
  auto reader = NewAccessor(slot_, "Reader");
  uint16_t tag = 9;
  ASSERT_EQ(reader->GoToRecord(1), TNvxResult::Success());
  EXPECT_EQ(reader->OpenLongValue(kPicture, tag).Raw(), 0);
  EXPECT_EQ(tag, 0) << "one byte holds no tag";
  reader->EndTransfer();

  WriteInChunks(1, kPicture, "\x05\x01", 2);
  // The reader did not move since the last open, yet must see the value a_ has posted in between.
  // The tag is again low byte first: 05 01 gives 0x0105.
  EXPECT_EQ(reader->OpenLongValue(kPicture, tag).Raw(), 0);
  EXPECT_EQ(tag, 0x0105);
  reader->EndTransfer();

  // No separate tag is put in front, so the pattern's own first two letters take its place.
  WriteInChunks(1, kPicture, Pattern(100), 100);
  std::string data;
  ASSERT_EQ(reader->ReadBlob(kPicture, data, 10), TNvxResult::Success());
  EXPECT_EQ(data, Pattern(10)) << "the 2 tag bytes and 8 data bytes";
}

// Moving to another record neither posts nor drops the edit: the pending memo is hidden while a_
// stands on record 2 and is there again for the post on record 1.
TEST_F(ValuesTest, APendingValueBelongsToTheEditedRecordOnly) {
  WriteInChunks(2, kNote, "zwei", 4);
  ASSERT_EQ(a_->GoToRecord(1), TNvxResult::Success());
  ASSERT_EQ(a_->Edit(), TNvxResult::Success());
  ASSERT_EQ(a_->SetMemoText(kNote, "neu"), TNvxResult::Success());
  std::string text;
  ASSERT_EQ(a_->ReadMemo(kNote, text, -1), TNvxResult::Success());
  EXPECT_EQ(text, "neu") << "the edited record shows its pending value";
  EXPECT_EQ(a_->LongValueSize(kNote).Raw(), 3);

  ASSERT_EQ(a_->GoToRecord(2), TNvxResult::Success());
  ASSERT_EQ(a_->ReadMemo(kNote, text, -1), TNvxResult::Success());
  EXPECT_EQ(text, "zwei") << "another record shows what is stored";
  EXPECT_FALSE(a_->HasPendingValue(kNote));

  // Back to the edited record before posting.
  ASSERT_EQ(a_->GoToRecord(1), TNvxResult::Success());
  ASSERT_EQ(a_->Post(), TNvxResult::Success());
  auto reader = NewAccessor(slot_, "Reader");
  // Record 2 is checked as well, since a pending value posted to the wrong record would overwrite
  // its "zwei".
  for (const auto& [n, stored] : std::vector<std::pair<int32_t, std::string>>{{1, "neu"}, {2, "zwei"}}) {
    ASSERT_EQ(reader->GoToRecord(n), TNvxResult::Success());
    ASSERT_EQ(reader->ReadMemo(kNote, text, -1), TNvxResult::Success());
    EXPECT_EQ(text, stored);
  }
}

// Reading a value whole hands over the value read for the call; the edited
// record's pending value stays where it is, for the next read and the post.
TEST_F(ValuesTest, WholeReadsLeaveTheValueInPlace) {
  const std::string memo = Pattern(3000);
  const std::string blob = std::string("\x34\x12", 2) + Pattern(2000);
  const std::u16string wide(300, u'\u00E4');
  const std::string wideBytes(reinterpret_cast<const char*>(wide.data()), wide.size() * 2);
  // Two passes are needed: a read that moved the value out instead of copying it would pass the
  // first and fail the second. It runs on the editing accessor for pending values and on a reader
  // for stored ones.
  const auto expectWhole = [&](TNvxAccessor& Reader) {
    for (int pass = 0; pass < 2; ++pass) {
      SCOPED_TRACE(pass);
      std::string text, data;
      std::u16string wideText;
      ASSERT_EQ(Reader.ReadMemo(kNote, text, -1), TNvxResult::Success());
      EXPECT_EQ(text, memo);
      ASSERT_EQ(Reader.ReadBlob(kPicture, data, -1), TNvxResult::Success());
      EXPECT_EQ(data, blob);
      ASSERT_EQ(Reader.ReadWideMemo(kWide, wideText, -1), TNvxResult::Success());
      EXPECT_EQ(wideText, wide);
      uint16_t tag = 0;
      // ReadBlob above returned all 2002 bytes with the tag, while the open reports the 2000
      // behind it.
      EXPECT_EQ(Reader.OpenLongValue(kPicture, tag).Raw(), static_cast<int32_t>(blob.size() - 2));
      EXPECT_EQ(tag, 0x1234);
      Reader.EndTransfer();
    }
  };
  ASSERT_EQ(a_->GoToRecord(1), TNvxResult::Success());
  ASSERT_EQ(a_->Edit(), TNvxResult::Success());
  ASSERT_EQ(a_->SetMemoText(kNote, memo), TNvxResult::Success());
  ASSERT_EQ(a_->SetBlobText(kPicture, blob), TNvxResult::Success());
  // The wide memo is made pending through chunks, the other two as whole texts, so both ways of
  // setting a value are covered.
  ASSERT_EQ(a_->PrepareLongValue(kWide, static_cast<int32_t>(wideBytes.size())), TNvxResult::Success());
  ASSERT_EQ(a_->WriteChunk(0, Span(wideBytes)), TNvxResult::Success());
  // The write transfer must end before expectWhole opens a read transfer on the same accessor.
  a_->CloseTransfer();
  expectWhole(*a_);
  ASSERT_EQ(a_->Post(), TNvxResult::Success()) << S().Services().GetErrorText();
  auto reader = NewAccessor(slot_, "Reader");
  ASSERT_EQ(reader->GoToRecord(1), TNvxResult::Success());
  expectWhole(*reader);
  uint16_t tag = 0;
  EXPECT_EQ(ReadInChunks(*reader, 1, kNote, 1000, tag), memo) << "the stored value stays for chunked reads";
}

// Values of kLargeValueBytes and more stay in their file when opened: a read
// from the start goes into the reader's buffer, other chunks take the value
// whole; both give the bytes a small value's transfer gives.
TEST_F(ValuesTest, LargeValuesReadFromTheirStartOrInChunksAlike) {
  constexpr auto kLarge = static_cast<size_t>(TNvxAccessor::kLargeValueBytes);
  std::string lines = Pattern(kLarge + 300);
  // Two letters give way to two bytes, so the length stays. The highest offset needs kLarge + 300
  // to reach past it, as replace throws for a position behind the end.
  for (const size_t at : {0u, 251u, 5000u, 65000u}) lines.replace(at, 2, "\r\n");
  // The limit counts bytes and a character has two, so half of it plus 7 characters lies just
  // above it.
  std::u16string wide(kLarge / 2 + 7, u'x');
  std::iota(wide.begin(), wide.end(), u'\u0100');
  // The sizes lie around the limit: one byte below it, exactly on it when the tag is not counted,
  // and above it. No two rows share a record and column, since all values are stored before the
  // first is read.
  const struct {
    const char* what;
    int32_t record;
    int16_t column;
    std::string written;
    size_t skip; // the tag's bytes
  } cases[] = {
      {"memo with line breaks", 1, kNote, lines, 0},
      {"memo one byte below the size", 2, kNote, Pattern(kLarge - 1), 0},
      {"blob", 1, kPicture, std::string("\x34\x12", 2) + Pattern(2 * kLarge + 5), 2},
      {"blob of the size behind its tag", 2, kPicture, std::string("\x01\x02", 2) + Pattern(kLarge), 2},
      {"wide memo", 2, kWide, std::string(reinterpret_cast<const char*>(wide.data()), wide.size() * 2), 0},
  };
  for (const auto& c : cases) WriteInChunks(c.record, c.column, c.written, 40000);
  auto reader = NewAccessor(slot_, "Reader");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string expected = c.written.substr(c.skip);
    // Low byte first, so 01 02 gives 0x0201. The casts to uint8_t keep a char above 0x7F from
    // being widened as a negative number.
    const uint16_t expectedTag = c.skip == 0 ? 0 : static_cast<uint16_t>(static_cast<uint8_t>(c.written[0]) |
                                                                         static_cast<uint8_t>(c.written[1]) << 8);
    uint16_t tag = 0;
    ASSERT_EQ(reader->GoToRecord(c.record), TNvxResult::Success());
    ASSERT_EQ(reader->OpenLongValue(c.column, tag).Raw(), static_cast<int32_t>(expected.size()));
    EXPECT_EQ(tag, expectedTag);
    // Five bytes more than the value, so a read that runs over its end changes the trailing "#".
    std::string whole(expected.size() + 5, '#');
    ASSERT_EQ(reader->ReadChunk(0, static_cast<int32_t>(expected.size()), Room(whole)), TNvxResult::Success());
    EXPECT_TRUE(whole == expected + "#####") << "the whole value, nothing past it";
    std::string start(10, '#');
    ASSERT_EQ(reader->ReadChunk(0, 10, Room(start)), TNvxResult::Success());
    EXPECT_EQ(start, expected.substr(0, 10)) << "the start again, from the same transfer";
    reader->EndTransfer();
    // 9998 is even, so each chunk of the wide memo starts at a whole character.
    EXPECT_TRUE(ReadInChunks(*reader, c.record, c.column, 9998, tag) == expected) << "chunk by chunk";
    // Opened anew, so that the chunk at the end is the first one this transfer is asked for.
    ASSERT_EQ(reader->OpenLongValue(c.column, tag).Raw(), static_cast<int32_t>(expected.size()));
    std::string tail(8, '#');
    ASSERT_EQ(reader->ReadChunk(static_cast<int64_t>(expected.size()) - 8, 8, Room(tail)), TNvxResult::Success());
    EXPECT_EQ(tail, expected.substr(expected.size() - 8)) << "a chunk at the end first";
    // Starts at 2 with the full length and so ends two bytes past the value. The buffer has five
    // spare bytes, so its room is not the reason for the refusal.
    EXPECT_EQ(reader->ReadChunk(2, static_cast<int32_t>(expected.size()), Room(whole)), TNvxResult::Error(81));
    reader->EndTransfer();
  }
}

// A large value opened and read later is the value opened while its file
// stays unchanged, even when its record moved meanwhile; after a change of
// the file it is the value its record holds then, and a deleted record has
// none.
TEST_F(ValuesTest, ALargeValueIsReadAsOpenedUntilItsFileChanges) {
  constexpr auto kLarge = static_cast<size_t>(TNvxAccessor::kLargeValueBytes);
  const std::string first = Pattern(kLarge + 10);
  std::string second = first;
  // One byte differs and the size is equal, so the size alone cannot tell the two values apart.
  second[5] = '!';
  // The buffer is refilled with "#" each time, so bytes left from an earlier read cannot pass for
  // a result.
  const auto readOpened = [&](TNvxAccessor& Reader, size_t Size, std::string& Read) {
    Read.assign(Size, '#');
    return Reader.ReadChunk(0, static_cast<int32_t>(Size), Room(Read));
  };
  EXPECT_EQ(Append(*a_, {"drei", 3}), 3);
  WriteInChunks(3, kNote, first, kLarge);
  auto reader = NewAccessor(slot_, "Reader");
  uint16_t tag = 0;
  std::string read;

  // Record 3 moves to place 1 when record 1 (without long values) goes.
  ASSERT_EQ(reader->GoToRecord(3), TNvxResult::Success());
  ASSERT_EQ(reader->OpenLongValue(kNote, tag).Raw(), static_cast<int32_t>(first.size()));
  ASSERT_EQ(a_->GoToRecord(1), TNvxResult::Success());
  ASSERT_EQ(a_->Delete(), TNvxResult::Success());
  // Only two records are left and number 3 no longer exists, but the opened transfer still
  // delivers its value.
  ASSERT_EQ(readOpened(*reader, first.size(), read), TNvxResult::Success());
  EXPECT_TRUE(read == first);
  reader->EndTransfer();

  // Replaced by a value of the same size, or by a longer one, after the open.
  for (const std::string& replacement : {second, second + "++"}) {
    ASSERT_EQ(reader->GoToRecord(1), TNvxResult::Success());
    ASSERT_EQ(reader->OpenLongValue(kNote, tag).Raw(), static_cast<int32_t>(first.size()));
    WriteInChunks(1, kNote, replacement, kLarge);
    // Asks for the size reported at the open. The longer replacement still covers that range, so
    // its first bytes come back without the "++".
    ASSERT_EQ(readOpened(*reader, first.size(), read), TNvxResult::Success());
    EXPECT_TRUE(read == replacement.substr(0, first.size())) << "the record's value now";
    reader->EndTransfer();
    // Puts the first value back, as the next round and the block after the loop expect its size at
    // the open.
    WriteInChunks(1, kNote, first, kLarge);
  }
  // Replaced by a shorter one: the chunk lies outside it.
  ASSERT_EQ(reader->GoToRecord(1), TNvxResult::Success());
  ASSERT_EQ(reader->OpenLongValue(kNote, tag).Raw(), static_cast<int32_t>(first.size()));
  WriteInChunks(1, kNote, first.substr(1), kLarge);
  EXPECT_EQ(readOpened(*reader, first.size(), read), TNvxResult::Error(81));
  reader->EndTransfer();
  // Deleted after the open.
  ASSERT_EQ(reader->OpenLongValue(kNote, tag).Raw(), static_cast<int32_t>(first.size() - 1));
  ASSERT_EQ(a_->GoToRecord(1), TNvxResult::Success());
  ASSERT_EQ(a_->Delete(), TNvxResult::Success());
  // The count fits the value last stored, so 19 is about the missing record and not about the
  // chunk's range.
  EXPECT_EQ(readOpened(*reader, first.size() - 1, read), TNvxResult::Error(19));
  reader->EndTransfer();
}

// An empty text is a pending change like any other: the post must replace "alt" with it, not take
// it for nothing to store. The column's block reference going to 0 shows that no empty value is
// kept in its place.
TEST_F(ValuesTest, AnEmptyMemoPostedEmptiesTheStoredOne) {
  WriteInChunks(1, kNote, "alt", 3);
  ASSERT_EQ(a_->Edit(), TNvxResult::Success());
  ASSERT_EQ(a_->SetMemoText(kNote, ""), TNvxResult::Success());
  ASSERT_EQ(a_->Post(), TNvxResult::Success());
  std::string text = "?";
  ASSERT_EQ(a_->GetColumnText(kNote, text), TNvxResult::Value(0));
  EXPECT_EQ(text, "");
  EXPECT_EQ(a_->Relation().GetBlockRef(a_->RecordBuffer(), kNote), 0) << "the chain went";
}

TEST_F(ValuesTest, OutputsAreSizedToTheColumnAndBadColumnsAreErrors) {
  ASSERT_EQ(a_->GoToRecord(1), TNvxResult::Success());
  ASSERT_EQ(a_->Edit(), TNvxResult::Success());
  ASSERT_EQ(a_->SetColumnFromText(kName, std::string(20, 'z'), false), TNvxResult::Success());
  ASSERT_EQ(a_->Post(), TNvxResult::Success());
  std::vector<uint8_t> out;
  bool present = false;
  ASSERT_EQ(a_->FormatColumn(kName, fmText, out, present), TNvxResult::Success());
  EXPECT_TRUE(present);
  // Built from the pointer alone, so the text ends at the first zero byte; FormatColumn must put
  // one behind the 20 characters.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.data())), std::string(20, 'z'));
  ASSERT_EQ(a_->GetRawColumn(kNr, out, present), TNvxResult::Success());
  // The vector still held the longer text, so it must shrink to the four bytes of the number. The
  // low byte comes first, hence the 1 in out[0].
  EXPECT_EQ(out.size(), 4u);
  EXPECT_EQ(out[0], 1);

  std::string text;
  EXPECT_EQ(a_->GetColumnText(99, text), TNvxResult::Error(14));
  EXPECT_EQ(a_->SetColumnFromText(0, "x", false), TNvxResult::Error(14));
  TNvxVariant tooLarge;
  // 2^40 does not fit the column's four bytes and must be refused, not cut to its low 32 bits,
  // which are 0.
  tooLarge.SetInteger(int64_t{1} << 40);
  EXPECT_EQ(a_->SetColumnValue(kNr, tooLarge), TNvxResult::Error(81));
}

// SetColumnValue stores a text as it is or not at all: a text longer than
// its column, or with a character the column's code page cannot hold, is
// refused with 81 (recorded) and leaves the column as it was; nothing is cut
// or changed to "?" behind the caller's back.
TEST_F(ValuesTest, SetColumnValueRefusesATextItsColumnCannotHold) {
  // The column holds 20 characters, so 20 pass and 21 do not. Umlauts and ß are in its code page,
  // the Greek and the Cyrillic letter are not, whether they come first or in the middle.
  const struct {
    std::u16string Text;
    bool Stored;
  } cases[] = {
      {std::u16string(20, u'z'), true},  {u"Grüße aus Köln", true}, {u"", true},
      {std::u16string(21, u'z'), false}, {u"\u03A9mega", false},    {u"Stra\u0416e", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(NvxUtf16ToUtf8(c.Text));
    ASSERT_EQ(a_->GoToRecord(1), TNvxResult::Success());
    ASSERT_EQ(a_->Edit(), TNvxResult::Success());
    // Set anew in each round, so a refused text is compared with "vorher" and not with what the
    // previous case stored.
    ASSERT_EQ(a_->SetColumnFromText(kName, "vorher", false), TNvxResult::Success());
    // Cleared so that the code checked below can only come from SetColumnValue.
    S().Services().ClearError();
    TNvxVariant value;
    value.SetString(c.Text);
    EXPECT_EQ(a_->SetColumnValue(kName, value), c.Stored ? TNvxResult::Success() : TNvxResult::Error(81));
    EXPECT_EQ(S().Services().ErrorCode(), c.Stored ? 0 : -81);
    // A refusal does not end the edit: the post still succeeds and stores "vorher".
    ASSERT_EQ(a_->Post(), TNvxResult::Success()) << S().Services().GetErrorText();
    TNvxVariant stored;
    ASSERT_EQ(a_->GetColumnValue(kName, stored), TNvxResult::Success());
    EXPECT_EQ(stored.Text(), c.Stored ? c.Text : u"vorher");
  }
}

} // namespace accessor_values_test
} // namespace
