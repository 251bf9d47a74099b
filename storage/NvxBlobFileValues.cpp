// The two kinds of value in a file of numbered blocks: memo text, ended by a
// zero byte in its last block, and blobs, counted by the length in their
// first block.

#include <algorithm>
#include <bit>
#include <cstring>
#include <exception>
#include <limits>
#include <new>

#include "foundation/NvxString.h"
#include "foundation/hvMemory.h"
#include "storage/NvxBlobFile.h"

namespace {

// The bytes that break a run of memo text: the text's end (0, and 26 as
// older files have it) and the line breaks (CR, LF). Stored and written text
// alike: a character outside the OEM conversion is stored as it is.
constexpr bool IsTextBreak(uint8_t Ch) noexcept {
  return Ch == TNvxMemoFile::kTextEnd || Ch == TNvxMemoFile::kOldTextEnd || Ch == '\r' || Ch == '\n';
}

// The offset of the first byte in Data[0, Count) that breaks a run of text
// (IsTextBreak), or Count. Eight bytes at a time: a word's first byte below
// 32 (the breaks are among them) is found at once, and only such a byte is
// looked at on its own.
size_t FindTextBreak(const uint8_t* Data, size_t Count) noexcept {
  constexpr uint64_t kOnes = 0x0101010101010101u;
  constexpr uint64_t kHighBits = 0x8080808080808080u;
  size_t at = 0;
  while (at + 8 <= Count) {
    uint64_t word;
    std::memcpy(&word, Data + at, 8);
    // The high bit of each byte below 32; exact for the lowest such byte (a
    // borrow only marks bytes above it).
    const uint64_t low = (word - kOnes * 32) & ~word & kHighBits;
    if (low == 0) {
      at += 8;
      continue;
    }
    at += static_cast<size_t>(std::countr_zero(low)) / 8;
    if (IsTextBreak(Data[at]))
      return at;
    ++at;
  }
  while (at < Count && !IsTextBreak(Data[at]))
    ++at;
  return at;
}

// A memo block's data part: its stored text up to the text's end, the CRs in
// it, whether it holds a CR or an LF, and whether the end is in this block.
struct TStoredPart {
  const uint8_t* Data;
  int32_t Count;
  int32_t LineBreaks;
  bool HasBreaks;
  bool EndsText;
};

TStoredPart StoredPartOf(const uint8_t* Data, int32_t Size) noexcept {
  int32_t lineBreaks = 0;
  bool hasBreaks = false;
  size_t at = 0;
  for (;;) {
    at += FindTextBreak(Data + at, static_cast<size_t>(Size) - at);
    if (at == static_cast<size_t>(Size))
      return {Data, Size, lineBreaks, hasBreaks, false};
    if (Data[at] == TNvxMemoFile::kTextEnd || Data[at] == TNvxMemoFile::kOldTextEnd)
      return {Data, static_cast<int32_t>(at), lineBreaks, hasBreaks, true};
    lineBreaks += Data[at] == '\r' ? 1 : 0;
    hasBreaks = true;
    ++at;
  }
}

// Puts Count bytes into Dest at At as far as Dest reaches; At counts them all.
void PutInto(std::span<char> Dest, int64_t& At, const void* Bytes, size_t Count) noexcept {
  if (At < static_cast<int64_t>(Dest.size())) {
    const size_t room = Dest.size() - static_cast<size_t>(At);
    std::memcpy(Dest.data() + At, Bytes, std::min(room, Count));
  }
  At += static_cast<int64_t>(Count);
}

// A block's stored text as read text into Dest at At (see PutInto): a CR as
// CR LF, an LF as a blank.
void PutStoredText(const TStoredPart& Part, std::span<char> Dest, int64_t& At) noexcept {
  if (!Part.HasBreaks) {
    PutInto(Dest, At, Part.Data, static_cast<size_t>(Part.Count));
    return;
  }
  const uint8_t* from = Part.Data;
  const uint8_t* const end = Part.Data + Part.Count;
  while (from < end) {
    const size_t run = FindTextBreak(from, static_cast<size_t>(end - from));
    PutInto(Dest, At, from, run);
    from += run;
    if (from == end)
      break;
    if (*from == '\r')
      PutInto(Dest, At, "\r\n", 2);
    else
      PutInto(Dest, At, " ", 1);
    ++from;
  }
}

// The characters that a block's stored text gives: a CR reads as CR LF (a
// blank on one line), an LF as a blank.
int64_t TextLengthOf(const TStoredPart& Part, bool NoLineBreaks) noexcept {
  return int64_t{Part.Count} + (NoLineBreaks ? 0 : Part.LineBreaks);
}

// Appends a block's stored memo bytes [From, To) as text, up to the text's
// end (Ended then set): a CR as CR LF (a blank on one line), an LF as a
// blank, up to Limit characters in all, never half a CR LF. False when the
// limit ended the text.
bool AppendStoredText(std::string& Text, const uint8_t* From, const uint8_t* To, bool NoLineBreaks, size_t Limit,
                      bool& Ended) {
  Ended = false;
  while (From < To) {
    const uint8_t* stop = From + FindTextBreak(From, static_cast<size_t>(To - From));
    const auto run = static_cast<size_t>(stop - From);
    if (run >= Limit - Text.size()) {
      Text.append(reinterpret_cast<const char*>(From), Limit - Text.size());
      return false;
    }
    Text.append(reinterpret_cast<const char*>(From), run);
    if (stop == To)
      break;
    if (*stop == TNvxMemoFile::kTextEnd || *stop == TNvxMemoFile::kOldTextEnd) {
      Ended = true;
      break;
    }
    if (*stop == '\n' || NoLineBreaks) {
      Text.push_back(' ');
    } else {
      if (Limit - Text.size() < 2)
        return false;
      Text.append("\r\n");
    }
    if (Text.size() >= Limit)
      return false;
    From = stop + 1;
  }
  return true;
}

// How many characters from Text's start are stored as they are (in the OEM
// code page when Oem is set): up to a line break, a character stored as 0
// or 26, or Count characters.
size_t PlainRun(const char* Text, size_t Count, uint8_t* Dest, bool Oem) noexcept {
  if (!Oem) {
    const size_t run = FindTextBreak(reinterpret_cast<const uint8_t*>(Text), Count);
    std::memcpy(Dest, Text, run);
    return run;
  }
  size_t k = 0;
  for (; k < Count; ++k) {
    const char ch = Text[k];
    const auto stored = static_cast<uint8_t>(NvxAnsiToOemChar(ch));
    if (ch == '\r' || ch == '\n' || stored == TNvxMemoFile::kTextEnd || stored == TNvxMemoFile::kOldTextEnd)
      break;
    Dest[k] = stored;
  }
  return k;
}

} // namespace

// ---------------------------------------------------------------------------
// Memo file

TNvxMemoFile::TNvxMemoFile(std::unique_ptr<TNvxClientStorage> Storage)
    : TNvxBlockedBinaryFile(std::move(Storage), true, kMemoBlockSize) {}

void TNvxMemoFile::GetInfo(TNvxBlockScanEntry& Entry) {
  Entry.Info = -1;
  Entry.Terminated = StoredPartOf(Buffer().data() + kDataOffset, DataSize()).EndsText ? 1 : 0;
}

template <typename Consumer>
int16_t TNvxMemoFile::WalkText(int32_t First, Consumer&& Consume, std::vector<int32_t>* Blocks) {
  if (!IsBlockInRange(First))
    return kMemoDamaged;
  TChainWalk walk(*this);
  for (int32_t block = First;; block = LinkOf(Buffer()) & kBlockNumberMask) {
    if (!walk.Visit(block))
      return MarkDamaged(kMemoDamaged);
    const int16_t result = ReadChainBlock(walk, block, Buffer());
    if (result < 0)
      return result;
    const TStoredPart part = StoredPartOf(Buffer().data() + kDataOffset, DataSize());
    if (!Consume(part))
      break;
    if (part.EndsText)
      break;
  }
  if (Blocks != nullptr)
    *Blocks = walk.TakeBlocks();
  return 0;
}

int16_t TNvxMemoFile::CollectChain(int32_t First, std::vector<int32_t>& Blocks) {
  return WalkText(First, [](const TStoredPart&) { return true; }, &Blocks);
}

int16_t TNvxMemoFile::ReadText(int32_t First, std::string& Text, bool NoLineBreaks, int32_t MaxLen) {
  Text.clear();
  if (First == 0 || MaxLen == 0)
    return 0;
  if (!IsBlockInRange(First))
    return kMemoDamaged;
  const size_t limit = MaxLen < 0 ? std::numeric_limits<size_t>::max() : static_cast<size_t>(MaxLen);
  // The text of the first blocks (at most 64 KB, where growing costs little)
  // goes straight into Text; a longer chain is walked to its end first, so
  // that Text is sized once for the rest, which is then read.
  constexpr size_t kDirectBlocks = 256;
  int16_t result = 0;
  try {
    // Room for two blocks' text and its line breaks: most memos need no more.
    Text.reserve(std::min(limit, static_cast<size_t>(4 * DataSize())));
    TChainWalk walk(*this);
    int64_t restLength = 0;
    bool complete = false;
    for (int32_t block = First;; block = LinkOf(Buffer()) & kBlockNumberMask) {
      if (!walk.Visit(block)) {
        result = MarkDamaged(kMemoDamaged);
        break;
      }
      result = ReadChainBlock(walk, block, Buffer());
      if (result < 0)
        break;
      const uint8_t* data = Buffer().data() + kDataOffset;
      if (walk.Blocks().size() <= kDirectBlocks) {
        bool ended = false;
        complete = !AppendStoredText(Text, data, data + DataSize(), NoLineBreaks, limit, ended) || ended;
        if (complete)
          break;
        continue;
      }
      const TStoredPart part = StoredPartOf(data, DataSize());
      restLength += TextLengthOf(part, NoLineBreaks);
      if (part.EndsText || Text.size() + static_cast<uint64_t>(restLength) >= limit)
        break;
    }
    if (result == 0 && !complete) {
      Text.reserve(static_cast<size_t>(std::min<uint64_t>(Text.size() + static_cast<uint64_t>(restLength), limit)));
      const std::vector<int32_t>& blocks = walk.Blocks();
      for (size_t k = kDirectBlocks; k < blocks.size(); ++k) {
        result = ReadChainBlock(walk, blocks[k], Buffer());
        if (result < 0)
          break;
        const uint8_t* data = Buffer().data() + kDataOffset;
        bool ended = false;
        if (!AppendStoredText(Text, data, data + DataSize(), NoLineBreaks, limit, ended) || ended)
          break;
      }
    }
  } catch (const std::bad_alloc&) {
    result = kOutOfMemory;
  }
  if (result < 0) {
    Text.clear();
    return result;
  }
  if (Level() < 2)
    NvxOemToAnsi(Text);
  return 0;
}

int32_t TNvxMemoFile::GetTextLength(int32_t First) {
  if (First == 0)
    return 0;
  int64_t length = 0;
  const int16_t result = WalkText(First, [&](const TStoredPart& Part) {
    length += TextLengthOf(Part, false);
    return true;
  });
  if (result < 0)
    return result;
  return length > std::numeric_limits<int32_t>::max() ? kOutOfMemory : static_cast<int32_t>(length);
}

int64_t TNvxMemoFile::ReadTextInto(int32_t First, std::span<char> Dest) {
  if (First == 0)
    return 0;
  int64_t length = 0;
  const int16_t result = WalkText(First, [&](const TStoredPart& Part) {
    PutStoredText(Part, Dest, length);
    return true;
  });
  if (result < 0)
    return result;
  if (Level() < 2)
    for (char& ch : Dest.first(static_cast<size_t>(std::min<int64_t>(length, static_cast<int64_t>(Dest.size())))))
      ch = NvxOemToAnsiChar(ch);
  return length;
}

int32_t TNvxMemoFile::WriteText(int32_t First, std::string_view Text) {
  return ReplaceChain(First, [&]() -> int32_t {
    const std::span<uint8_t> block = Buffer();
    const int32_t blockSize = BlockSize();
    const bool oem = Level() < 2;
    int32_t pos = kDataOffset;
    int32_t first = 0;
    bool stored = false;
    for (size_t i = 0; i < Text.size();) {
      const size_t count = std::min(static_cast<size_t>(blockSize - pos), Text.size() - i);
      const size_t run = PlainRun(Text.data() + i, count, block.data() + pos, oem);
      pos += static_cast<int32_t>(run);
      i += run;
      stored = stored || run > 0;
      if (run < count) {
        const char ch = Text[i];
        if (ch != '\r' && ch != '\n')
          break; // stored as 0 or 26: reading ends here, so storing ends here
        block[static_cast<size_t>(pos++)] = kStoredLineBreak;
        stored = true;
        i += ch == '\r' && i + 1 < Text.size() && Text[i + 1] == '\n' ? 2 : 1;
      }
      if (pos == blockSize) {
        const int32_t taken = WriteNextBlock(block, false);
        if (taken < 0)
          return taken;
        if (first == 0)
          first = taken;
        pos = kDataOffset;
      }
    }
    if (!stored)
      return 0;
    std::fill(block.begin() + pos, block.end(), uint8_t{0}); // the end, and no leftovers
    const int32_t taken = WriteNextBlock(block, true);
    if (taken < 0)
      return taken;
    return first == 0 ? taken : first;
  }, static_cast<int64_t>(Text.size()));
}

int16_t TNvxMemoFile::CheckChains() {
  if (Buffer2().empty())
    return kReadError;
  // The free chain ends at a link that names no block (as the writer takes
  // it); only a chain that comes back to a block is damaged.
  TChainWalk walk(*this);
  for (int32_t block = FirstFree(); block >= 1 && block <= BlockCount();) {
    if (!walk.Visit(block))
      return kMemoDamaged;
    const int16_t result = ReadBlock(block, Buffer2());
    if (result < 0)
      return result;
    block = LinkOf(Buffer2());
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Blob file

TNvxBlobFile::TNvxBlobFile(std::unique_ptr<TNvxClientStorage> Storage)
    : TNvxBlockedBinaryFile(std::move(Storage), false, kDefaultBlockSize) {}

void TNvxBlobFile::GetInfo(TNvxBlockScanEntry& Entry) {
  Entry.Info = ThvMemory::ReadInteger(Buffer().data(), kLengthOffset);
  Entry.Terminated = 0;
}

int16_t TNvxBlobFile::ReadFirstBlock(int32_t First, int32_t& Length) {
  Length = 0;
  if (!IsBlockInRange(First))
    return kBlobDamaged;
  const int16_t result = ReadBlock(First, Buffer());
  if (result < 0)
    return result;
  Length = ThvMemory::ReadInteger(Buffer().data(), kLengthOffset);
  // No chain holds more than the blocks the file can reach.
  const int64_t capacity = (BlockSize() - kFirstDataOffset) + (ReachableBlocks() - 1) * DataSize();
  if (Length < 0 || Length > capacity)
    return MarkDamaged(kBlobDamaged);
  return 0;
}

int32_t TNvxBlobFile::GetSize(int32_t First) {
  if (First == 0)
    return 0;
  int32_t length;
  const int16_t result = ReadFirstBlock(First, length);
  return result < 0 ? result : length;
}

int32_t TNvxBlobFile::GetTag(int32_t First) {
  if (First == 0)
    return 0;
  int32_t length;
  const int16_t result = ReadFirstBlock(First, length);
  if (result < 0)
    return result;
  return length < 2 ? 0 : ThvMemory::ReadWord(Buffer().data(), kFirstDataOffset);
}

template <typename Consumer>
int16_t TNvxBlobFile::WalkBlob(int32_t First, int16_t LinkDamage, int32_t& Length, Consumer&& Consume,
                               std::vector<int32_t>* Blocks) {
  int16_t result = ReadFirstBlock(First, Length);
  if (result < 0)
    return result;
  TChainWalk walk(*this);
  walk.Visit(First);
  int32_t part = std::min(Length, BlockSize() - kFirstDataOffset);
  Consume(Buffer().data() + kFirstDataOffset, part);
  for (int32_t done = part; done < Length; done += part) {
    const int32_t block = LinkOf(Buffer());
    if (!walk.Visit(block))
      return MarkDamaged(LinkDamage);
    result = ReadChainBlock(walk, block, Buffer());
    if (result < 0)
      return result;
    part = std::min(Length - done, DataSize());
    Consume(Buffer().data() + kDataOffset, part);
  }
  if (Blocks != nullptr)
    *Blocks = walk.TakeBlocks();
  return 0;
}

int16_t TNvxBlobFile::ReadString(int32_t First, std::string& Data) {
  Data.clear();
  if (First == 0)
    return 0;
  int16_t result;
  try {
    int32_t length;
    result = WalkBlob(First, kBlobDamaged, length, [&](const uint8_t* Bytes, int32_t Count) {
      if (Data.empty())
        Data.reserve(static_cast<size_t>(length));
      Data.append(reinterpret_cast<const char*>(Bytes), static_cast<size_t>(Count));
    });
  } catch (const std::bad_alloc&) {
    result = kOutOfMemory;
  }
  if (result < 0)
    Data.clear();
  return result;
}

int64_t TNvxBlobFile::ReadDataInto(int32_t First, int32_t Skip, std::span<uint8_t> Dest) {
  if (First == 0)
    return 0;
  int32_t length = 0;
  int64_t at = -int64_t{Skip}; // where the next bytes go in Dest
  const int16_t result = WalkBlob(First, kBlobDamaged, length, [&](const uint8_t* Bytes, int32_t Count) {
    const int64_t from = std::max<int64_t>(0, -at);
    const int64_t to = std::min<int64_t>(Count, static_cast<int64_t>(Dest.size()) - at);
    if (from < to)
      std::memcpy(Dest.data() + at + from, Bytes + from, static_cast<size_t>(to - from));
    at += Count;
  });
  return result < 0 ? result : length;
}

// Freeing reports a damaged link as -112 in both kinds of file.
int16_t TNvxBlobFile::CollectChain(int32_t First, std::vector<int32_t>& Blocks) {
  int32_t length;
  return WalkBlob(First, kMemoDamaged, length, [](const uint8_t*, int32_t) {}, &Blocks);
}

int32_t TNvxBlobFile::WriteData(int32_t First, std::string_view Data) {
  return ReplaceChain(First, [&]() -> int32_t {
    if (Data.empty())
      return 0;
    if (Data.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
      return kFileTooLarge;
    const int32_t length = static_cast<int32_t>(Data.size());
    const std::span<uint8_t> block = Buffer();
    ThvMemory::WriteInteger(block.data(), kLengthOffset, length);
    int32_t offset = kFirstDataOffset;
    int32_t copied = 0;
    int32_t first = 0;
    for (;;) {
      const int32_t part = std::min(length - copied, BlockSize() - offset);
      std::memcpy(block.data() + offset, Data.data() + copied, static_cast<size_t>(part));
      std::fill(block.begin() + offset + part, block.end(), uint8_t{0}); // no leftovers
      copied += part;
      const bool last = copied == length;
      const int32_t taken = WriteNextBlock(block, last);
      if (taken < 0)
        return taken;
      if (first == 0)
        first = taken;
      if (last)
        return first;
      offset = kDataOffset;
    }
  }, static_cast<int64_t>(Data.size()));
}
