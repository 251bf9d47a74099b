#pragma once
// The memo files beside a .dbf (doc/formats/dbase.md).
//
// Written: dBase III .dbt, blocks of 512 bytes, block 0 holding the next free
// block (32-bit little-endian); a memo starts at a block boundary, holds its
// text and ends with 0x1A bytes (at least two) that fill its last block.
// Read: that, dBase IV .dbt (an 8-byte block head with the length, which
// counts the head, at offset 4) and FoxPro .fpt (the block size big-endian at
// bytes 6-7 of block 0; an 8-byte block head with the text's length,
// 32-bit big-endian, at offset 4).

#include <cstdint>
#include <memory>
#include <string>

#include "api/external/NvxExtFileReader.h"
#include "api/external/NvxExtFileWriter.h"

namespace nvx::external {

enum class TNvxMemoKind : uint8_t { DBase3, DBase4, FoxPro };

class TNvxDBaseMemoReader {
public:
  // Opens the memo file and reads its block size. Raises ETable.
  TNvxDBaseMemoReader(std::string Name, TNvxMemoKind Kind);
  // The text of the memo that starts at Block (0: none). Raises ETable
  // (engine error 112) for a block outside the file.
  std::string Read(uint32_t Block);
  TNvxMemoKind Kind() const noexcept { return kind_; }
  uint32_t BlockSize() const noexcept { return blockSize_; }

private:
  std::string ReadToEndMark(int64_t Position);

  TNvxExtFileReader file_;
  TNvxMemoKind kind_;
  uint32_t blockSize_ = 512;
};

class TNvxDBaseMemoWriter {
public:
  static constexpr uint32_t kBlockSize = 512;

  // Starts the .dbt file that takes Name's place with its .dbf.
  TNvxDBaseMemoWriter(ThvFileSystem& Files, std::string Name);
  // Writes a memo and gives its first block.
  uint32_t Write(std::string_view Text);
  // Writes the next free block into block 0 and makes the file whole.
  void Finish();
  void Discard() noexcept { file_.Discard(); }
  TNvxExtFileWriter& File() noexcept { return file_; }

private:
  TNvxExtFileWriter file_;
  uint32_t nextBlock_ = 1;
};

// Line ends made CR LF (a lone CR or LF as well): how memo texts are kept.
std::string NvxMemoLineEnds(std::string_view Text);

} // namespace nvx::external
