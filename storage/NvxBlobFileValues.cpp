// The two kinds of value in a file of numbered blocks: memo text, ended by a
// zero byte in its last block, and blobs, counted by the length in their
// first block.

#include <algorithm>
#include <cstring>
#include <exception>
#include <limits>
#include <new>

#include "foundation/NvxString.h"
#include "foundation/hvMemory.h"
#include "storage/NvxBlobFile.h"

namespace {

// The offset of the text's end (0 or 26) in a memo block's data part, or
// Size when the part holds none.
int32_t FindTextEnd(const uint8_t* Data, int32_t Size) noexcept {
  const auto* zero = static_cast<const uint8_t*>(std::memchr(Data, TNvxMemoFile::kTextEnd, static_cast<size_t>(Size)));
  const int32_t end = zero != nullptr ? static_cast<int32_t>(zero - Data) : Size;
  const auto* old = static_cast<const uint8_t*>(std::memchr(Data, TNvxMemoFile::kOldTextEnd, static_cast<size_t>(end)));
  return old != nullptr ? static_cast<int32_t>(old - Data) : end;
}

// The first byte of [From, To) that is Ch, or To.
const uint8_t* Find(const uint8_t* From, const uint8_t* To, uint8_t Ch) noexcept {
  const void* found = std::memchr(From, Ch, static_cast<size_t>(To - From));
  return found != nullptr ? static_cast<const uint8_t*>(found) : To;
}

// Appends stored memo bytes as text: a CR as CR LF (a blank on one line), an
// LF as a blank, up to Limit characters in all, never half a CR LF. False
// when the limit ended the text.
bool AppendStoredText(std::string& Text, const uint8_t* From, const uint8_t* To, bool NoLineBreaks, size_t Limit) {
  while (From < To) {
    const uint8_t* lineBreak = Find(From, To, '\r');
    const uint8_t* stop = Find(From, lineBreak, '\n');
    const auto run = static_cast<size_t>(stop - From);
    if (run >= Limit - Text.size()) {
      Text.append(reinterpret_cast<const char*>(From), Limit - Text.size());
      return false;
    }
    Text.append(reinterpret_cast<const char*>(From), run);
    if (stop == To)
      break;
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
template <bool Oem>
size_t PlainRunIn(const char* Text, size_t Count, uint8_t* Dest) noexcept {
  size_t k = 0;
  for (; k < Count; ++k) {
    const char ch = Text[k];
    const auto stored = static_cast<uint8_t>(Oem ? NvxAnsiToOemChar(ch) : ch);
    if (ch == '\r' || ch == '\n' || stored == TNvxMemoFile::kTextEnd || stored == TNvxMemoFile::kOldTextEnd)
      break;
    Dest[k] = stored;
  }
  return k;
}

size_t PlainRun(const char* Text, size_t Count, uint8_t* Dest, bool Oem) noexcept {
  return Oem ? PlainRunIn<true>(Text, Count, Dest) : PlainRunIn<false>(Text, Count, Dest);
}

} // namespace

// ---------------------------------------------------------------------------
// Memo file

TNvxMemoFile::TNvxMemoFile(std::unique_ptr<TNvxClientStorage> Storage)
    : TNvxBlockedBinaryFile(std::move(Storage), true, kMemoBlockSize) {}

void TNvxMemoFile::GetInfo(TNvxBlockScanEntry& Entry) {
  Entry.Info = -1;
  Entry.Terminated = FindTextEnd(Buffer().data() + kDataOffset, DataSize()) < DataSize() ? 1 : 0;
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
    const uint8_t* data = Buffer().data() + kDataOffset;
    const int32_t end = FindTextEnd(data, DataSize());
    if (!Consume(data, end))
      return 0;
    if (end < DataSize())
      break;
  }
  if (Blocks != nullptr)
    *Blocks = walk.Blocks();
  return 0;
}

int16_t TNvxMemoFile::CollectChain(int32_t First, std::vector<int32_t>& Blocks) {
  return WalkText(First, [](const uint8_t*, int32_t) { return true; }, &Blocks);
}

int16_t TNvxMemoFile::ReadText(int32_t First, std::string& Text, bool NoLineBreaks, int32_t MaxLen) {
  Text.clear();
  if (First == 0 || MaxLen == 0)
    return 0;
  const size_t limit = MaxLen < 0 ? std::numeric_limits<size_t>::max() : static_cast<size_t>(MaxLen);
  int16_t result;
  try {
    // Room for two blocks' text and its line breaks: most memos need no more.
    Text.reserve(std::min(limit, static_cast<size_t>(4 * DataSize())));
    result = WalkText(First, [&](const uint8_t* Data, int32_t Count) {
      return AppendStoredText(Text, Data, Data + Count, NoLineBreaks, limit);
    });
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
  const int16_t result = WalkText(First, [&](const uint8_t* Data, int32_t Count) {
    length += Count + std::count(Data, Data + Count, uint8_t{'\r'});
    return true;
  });
  if (result < 0)
    return result;
  return length > std::numeric_limits<int32_t>::max() ? kOutOfMemory : static_cast<int32_t>(length);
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
  });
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
    *Blocks = walk.Blocks();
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
  });
}
