// The message fields of the remote protocol: what the formatter writes, that
// it reads it back, and that a damaged message is refused before any byte past
// its end is read or any length it claims is allocated.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "api/remote/NvxFormatter.h"
#include "api/remote/NvxRemoteFailures.h"
#include "api/remote/NvxRemoteFraming.h"
#include "api/remote/NvxRemoteHandles.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The bytes are copied from the start of the stream up to its size, so the position left by the
// writes does not matter, and the result outlives the stream.
Bytes Written(const std::function<void(TNvxFormatter&)>& Write) {
  ThvMemoryStream stream;
  TNvxFormatter out(stream);
  Write(out);
  return Bytes(stream.Memory(), stream.Memory() + stream.GetSize());
}

// A stream holding exactly Content, at position 0.
struct Message {
  // The write is skipped for an empty vector, whose data pointer may be null. Writing moves the
  // position to the end, so it must go back to 0 before the formatter reads.
  explicit Message(const Bytes& Content) {
    if (!Content.empty()) stream.WriteBuffer(Content.data(), static_cast<int32_t>(Content.size()));
    stream.SetPosition(0);
  }
  // stream must be declared before in, because members are constructed in the order of declaration
  // and the formatter is given the stream.
  ThvMemoryStream stream;
  TNvxFormatter in{stream};
};

// A flag and a byte each take two bytes. Texts and blocks start with a four-byte count, which for
// wide text counts characters and not bytes: two characters give count 2 and four bytes. A null
// block is written as count 0 whatever length was passed. C text ends with a zero and raw bytes
// have neither count nor end.
TEST(RemoteFormatter, WritesEachFieldKindAsTheFormatSays) {
  struct Case {
    const char* Name;
    std::function<void(TNvxFormatter&)> Write;
    Bytes Expected;
  };
  const std::vector<Case> cases = {
      {"int16", [](TNvxFormatter& f) { f.WriteInt16(-2); }, {0xFE, 0xFF}},
      {"int32", [](TNvxFormatter& f) { f.WriteInt32(0x01020304); }, {4, 3, 2, 1}},
      {"flag", [](TNvxFormatter& f) { f.WriteFlag(true); }, {1, 0}},
      {"byte", [](TNvxFormatter& f) { f.WriteByte(0xAB); }, {0xAB, 0}},
      {"text", [](TNvxFormatter& f) { f.WriteString("ab"); }, {2, 0, 0, 0, 'a', 'b'}},
      {"empty text", [](TNvxFormatter& f) { f.WriteString(""); }, {0, 0, 0, 0}},
      {"wide text", [](TNvxFormatter& f) { f.WriteWideString(u"\u00e4z"); }, {2, 0, 0, 0, 0xE4, 0, 'z', 0}},
      {"empty wide text", [](TNvxFormatter& f) { f.WriteWideString(u""); }, {0, 0, 0, 0}},
      {"block", [](TNvxFormatter& f) { f.WriteBlock("\x01\x02", 2); }, {2, 0, 0, 0, 1, 2}},
      {"null block", [](TNvxFormatter& f) { f.WriteBlock(nullptr, 5); }, {0, 0, 0, 0}},
      {"C text", [](TNvxFormatter& f) { f.WriteCString("ok"); }, {'o', 'k', 0}},
      {"raw", [](TNvxFormatter& f) { f.WriteBytes("xyz", 3); }, {'x', 'y', 'z'}},
  };
  for (const Case& c : cases) EXPECT_EQ(Written(c.Write), c.Expected) << c.Name;
}

// Nothing in the message names the kind of a field, so the reads must follow in exactly the order
// of the writes.
TEST(RemoteFormatter, ReadsBackWhatItWrote) {
  const Bytes bytes = Written([](TNvxFormatter& f) {
    f.WriteInt16(-515);
    f.WriteInt32(70000);
    f.WriteString("Kunden");
    f.WriteWideString(u"M\u00fcller");
    f.WriteBlock("\0\1\2", 3);
    f.WriteBytes("raw", 3);
  });
  Message m(bytes);
  EXPECT_EQ(m.in.ReadInt16(), -515);
  EXPECT_EQ(m.in.ReadInt32(), 70000);
  char text[16];
  // The capacity 15 leaves the sixteenth element for the terminator, which the reader writes in
  // addition.
  EXPECT_EQ(m.in.ReadString(text, 15), 6);
  EXPECT_STREQ(text, "Kunden");
  char16_t wide[16];
  // The wide reader returns a pointer to the terminator where the narrow one returns a length.
  const char16_t* end = m.in.ReadWideString(wide, 15);
  EXPECT_EQ(std::u16string(static_cast<const char16_t*>(wide), end), u"M\u00fcller");
  EXPECT_EQ(*end, u'\0');
  // The nines show where the read stops: three bytes are replaced and the fourth stays 9, since a
  // block gets no terminator.
  uint8_t block[8] = {9, 9, 9, 9};
  EXPECT_EQ(m.in.ReadBlock(block, 8), 3);
  EXPECT_EQ(Bytes(block, block + 4), (Bytes{0, 1, 2, 9}));
  char raw[3];
  m.in.ReadBytes(raw, 3);
  EXPECT_EQ(std::string(raw, 3), "raw");
  EXPECT_EQ(m.in.Remaining(), 0);
}

// A field longer than the caller's capacity fills the capacity, and the next
// field is still read where it begins.
TEST(RemoteFormatter, AFieldBeyondItsCapacityIsCutAndTheNextFieldStillReads) {
  const std::string long300(300, 'x');
  const Bytes bytes = Written([&](TNvxFormatter& f) {
    f.WriteString(long300);
    f.WriteWideString(u"abcdef");
    f.WriteBlock("123456", 6);
    f.WriteInt16(42);
  });
  Message m(bytes);
  // Index 255 takes the terminator, and index 256 is a guard that must keep its question mark. The
  // array thus shows that a capacity of 255 writes 256 bytes at most.
  std::string text(257, '?');
  EXPECT_EQ(m.in.ReadString(text.data(), 255), 255);
  EXPECT_EQ(text.substr(0, 255), std::string(255, 'x'));
  EXPECT_EQ(text[255], '\0');
  EXPECT_EQ(text[256], '?');
  char16_t wide[4] = {u'?', u'?', u'?', u'?'};
  // The result points behind the two characters kept. The comparison is made over three units so
  // that the terminator is included, and the fourth unit is a guard.
  EXPECT_EQ(m.in.ReadWideString(wide, 2), wide + 2);
  EXPECT_EQ(std::u16string(wide, 3), std::u16string(u"ab\0", 3));
  EXPECT_EQ(wide[3], u'?');
  uint8_t block[2];
  EXPECT_EQ(m.in.ReadBlock(block, 2), 2);
  // The value 42 comes out only if each read before it also skipped the part it could not deliver:
  // 45 characters, 4 wide characters and 4 block bytes.
  EXPECT_EQ(m.in.ReadInt16(), 42);
}

TEST(RemoteFormatter, ANegativeCountIsAnEmptyField) {
  // The count reads as -1. Only its four bytes are consumed, so the int16 behind it still gives 7.
  Message m(Bytes{0xFF, 0xFF, 0xFF, 0xFF, 7, 0});
  char text[4] = "abc";
  EXPECT_EQ(m.in.ReadString(text, 3), 0);
  EXPECT_STREQ(text, "");
  EXPECT_EQ(m.in.ReadInt16(), 7);
}

// Every read of a cut message: each prefix of a full message either reads its
// fields or is refused with "Cannot read"; no read goes past the prefix.
TEST(RemoteFormatter, EveryCutOfAMessageIsRefusedWithCannotRead) {
  const Bytes full = Written([](TNvxFormatter& f) {
    f.WriteInt16(2);
    f.WriteInt32(5);
    f.WriteString("name");
    f.WriteWideString(u"wide");
    f.WriteBlock("blk", 3);
    f.WriteBytes("rw", 2);
  });
  // The full message has 35 bytes: 2, 4, 8, 12, 7 and 2. The cuts run from 0 to 34, so even the
  // longest prefix lacks the last raw byte and must be refused.
  for (size_t cut = 0; cut < full.size(); ++cut) {
    Message m(Bytes(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(cut)));
    try {
      char text[8];
      char16_t wide[8];
      uint8_t block[8];
      (void)m.in.ReadInt16();
      (void)m.in.ReadInt32();
      (void)m.in.ReadString(text, 7);
      (void)m.in.ReadWideString(wide, 7);
      (void)m.in.ReadBlock(block, 7);
      m.in.ReadBytes(block, 2);
      // Reaching this point means that some read accepted bytes the prefix does not hold.
      ADD_FAILURE() << "a message cut at " << cut << " read whole";
    } catch (const ENvxRemoteMalformed& error) {
      EXPECT_STREQ(error.what(), kNvxCannotRead) << cut;
    }
  }
}

// A count that claims more than the message holds is refused before any
// buffer of that size is made.
TEST(RemoteFormatter, ACountBeyondTheMessageIsRefusedBeforeAllocating) {
  // The first three readers return data of the size the message claims. The last has a fixed
  // buffer and a capacity of 3, and must refuse the count as well and not just cut the field.
  const std::vector<std::function<void(TNvxFormatter&)>> reads = {
      [](TNvxFormatter& f) { (void)f.ReadText(); },
      [](TNvxFormatter& f) { (void)f.ReadWideText(); },
      [](TNvxFormatter& f) { (void)f.ReadBlockBytes(); },
      [](TNvxFormatter& f) {
        char text[4];
        (void)f.ReadString(text, 3);
      },
  };
  for (const auto& read : reads) {
    // The count is 0x7FFFFFFF with only two bytes behind it.
    Message m(Bytes{0xFF, 0xFF, 0xFF, 0x7F, 'a', 'b'});
    EXPECT_THROW(read(m.in), ENvxRemoteMalformed);
  }
}

TEST(RemoteFraming, ALengthOutsideFourToTheMaximumIsRefused) {
  struct Case {
    uint32_t Length;
    bool Accepted;
  };
  // Both limits belong to the accepted range: with a maximum of 1000, lengths 4 and 1000 pass
  // while 3 and 1001 do not. 0xFFFFFFFF would be -1 as a signed number and must not slip through
  // as a small one.
  for (const Case c : {Case{0, false}, Case{3, false}, Case{4, true}, Case{1000, true}, Case{1001, false},
                       Case{0xFFFFFFFFu, false}}) {
    uint8_t header[kNvxFrameHeaderBytes];
    NvxWriteFrameHeader(header, c.Length);
    if (c.Accepted) EXPECT_EQ(NvxReadFrameLength(header, 1000), c.Length);
    else EXPECT_THROW((void)NvxReadFrameLength(header, 1000), ENvxRemoteMalformed) << c.Length;
  }
}

// Cursor handles are session * 256 + number, so 2 and 3 give 515. Table handles count the session
// from zero, so 2 and 3 give 256 + 3 = 259. Zero and negative answers are codes and pass
// unchanged. Towards the server, table 517 has the low byte 5 and becomes 3 * 256 + 5 = 773 in
// session 4, while a cursor is sent as its low byte alone.
TEST(RemoteHandles, AnsweredNumbersBecomeApiHandlesAndFailuresPass) {
  EXPECT_EQ(NvxApiCursorHandle(2, 3), 515);
  EXPECT_EQ(NvxApiTableHandle(2, 3), 259);
  EXPECT_EQ(NvxApiTableHandle(3, 5), 517);
  EXPECT_EQ(NvxApiTableHandle(3, -30), -30);
  EXPECT_EQ(NvxApiCursorHandle(3, 0), 0);
  EXPECT_EQ(NvxServerTableNumber(4, 517), 773);
  EXPECT_EQ(NvxServerCursorNumber(515), 3);
  EXPECT_EQ(NvxServerCursorNumber(-5), -5);
}

} // namespace
