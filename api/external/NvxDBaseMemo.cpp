/*
 * Stores and fetches the memo texts that table records refer to by block number. The reader
 * settles its block size once, on construction, and then turns a block number into a byte offset;
 * the text runs either to an end mark or for a stored length, depending on the kind. The writer
 * appends whole blocks and hands out the number of the first. Finish must come last, because block
 * 0 holds only zeros until then.
 */
#include "api/external/NvxDBaseMemo.h"

#include "api/external/NvxDBaseHeader.h"
#include "api/external/NvxExtTable.h"
#include "foundation/NvxErrors.h"

namespace nvx::external {
namespace {

constexpr int64_t kChunk = 4096;

uint32_t ReadBE(std::string_view Bytes, size_t At, int Count) {
  uint32_t value = 0;
  for (int i = 0; i < Count; ++i) value = (value << 8) | static_cast<uint8_t>(Bytes[At + i]);
  return value;
}

uint32_t ReadLE32(std::string_view Bytes, size_t At) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<uint8_t>(Bytes[At + i]);
  return value;
}

[[noreturn]] void MemoDamaged() { throw ETable("The memo file is damaged", NvxErr::MemoDamaged); }

} // namespace

std::string NvxMemoLineEnds(std::string_view Text) {
  std::string out;
  out.reserve(Text.size());
  for (size_t i = 0; i < Text.size(); ++i) {
    const char ch = Text[i];
    if (ch == '\r' || ch == '\n') {
      out += "\r\n";
      // Skips the LF of a CR LF pair, so that pair stays one line end, while LF CR counts as two.
      if (ch == '\r' && i + 1 < Text.size() && Text[i + 1] == '\n') ++i;
    } else {
      out += ch;
    }
  }
  return out;
}

TNvxDBaseMemoReader::TNvxDBaseMemoReader(std::string Name, TNvxMemoKind Kind) : file_(std::move(Name)), kind_(Kind) {
  if (kind_ != TNvxMemoKind::FoxPro) return;
  const std::string head = file_.ReadAt(0, 8);
  if (head.size() < 8) MemoDamaged();
  blockSize_ = ReadBE(head, 6, 2);
  if (blockSize_ == 0) MemoDamaged();
}

std::string TNvxDBaseMemoReader::ReadToEndMark(int64_t Position) {
  std::string text;
  for (;;) {
    const std::string chunk = file_.ReadAt(Position, kChunk);
    // The explicit length 2 keeps the NUL in the set; as a plain literal the text would stop
    // before it.
    const size_t end = chunk.find_first_of(std::string_view("\x1A\0", 2));
    text.append(chunk, 0, end == std::string::npos ? chunk.size() : end);
    // A chunk shorter than asked for means the end of the file, which also ends a memo without a
    // mark.
    if (end != std::string::npos || static_cast<int64_t>(chunk.size()) < kChunk) return text;
    Position += kChunk;
  }
}

std::string TNvxDBaseMemoReader::Read(uint32_t Block) {
  if (Block == 0) return {};
  const int64_t position = static_cast<int64_t>(Block) * blockSize_;
  if (position >= file_.Size()) MemoDamaged();
  if (kind_ == TNvxMemoKind::DBase3) return ReadToEndMark(position);
  const std::string head = file_.ReadAt(position, 8);
  if (head.size() < 8) MemoDamaged();
  // A dBase IV length of 20 means 12 bytes of text; one below 8 turns negative and is refused by
  // the next check.
  int64_t length = kind_ == TNvxMemoKind::FoxPro ? ReadBE(head, 4, 4) : static_cast<int64_t>(ReadLE32(head, 4)) - 8;
  if (length < 0 || position + 8 + length > file_.Size()) MemoDamaged();
  return file_.ReadAt(position + 8, length);
}

TNvxDBaseMemoWriter::TNvxDBaseMemoWriter(ThvFileSystem& Files, std::string Name) : file_(Files, std::move(Name)) {
  file_.Append(std::string(kBlockSize, '\0'));
}

uint32_t TNvxDBaseMemoWriter::Write(std::string_view Text) {
  const uint32_t first = nextBlock_;
  // Two end marks at least, so a text that fills its last block still ends.
  const size_t used = Text.size() + 2;
  // Rounds up to whole blocks: 510 characters and 2 marks fill one block exactly, 511 characters
  // take two.
  const size_t blocks = (used + kBlockSize - 1) / kBlockSize;
  if (blocks > UINT32_MAX - nextBlock_) throw ETable("The memo file is too large", NvxErr::MemoBlobFileTooLarge);
  file_.Append(Text);
  file_.Append(std::string(blocks * kBlockSize - Text.size(), kNvxDBaseEndOfFile));
  nextBlock_ += static_cast<uint32_t>(blocks);
  return first;
}

void TNvxDBaseMemoWriter::Finish() {
  std::string next(4, '\0');
  for (int i = 0; i < 4; ++i) next[i] = static_cast<char>((nextBlock_ >> (8 * i)) & 0xFF);
  file_.WriteAt(0, next);
  file_.Finish();
}

} // namespace nvx::external
