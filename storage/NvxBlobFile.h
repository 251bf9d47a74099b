#pragma once
// Memo and blob files: the long values of a table's memo, blob and wide-memo
// columns, each kept as a chain of fixed-size blocks in a file of numbered
// blocks (byte layout: doc/formats/memo-blob-file.md).
//
// A record holds, per such column, the number of its value's first block (0:
// no value). Block 0 is the file's header (first free block, block count,
// block size); every other block starts with the link to the next block of its
// chain, and blocks that no value uses form the free chain, reused before the
// file grows. TNvxMemoFile keeps text (ended by a zero byte, line breaks as one
// CR, in the OEM code page at table level 1); TNvxBlobFile keeps counted bytes.
//
// Usage, as the engine table does it:
//   TNvxBlobFile blobs(std::make_unique<TNvxClientStorage>(manager, sessionNo, fs));
//   blobs.Storage().FileName = u"customer.blb";
//   blobs.SetBlockSize(services.BlobBlockSize);      // creation only
//   blobs.SetEncryption(dataFile.Encryption());       // before any block moves
//   blobs.SetLevel(dataFile.Level());
//   blobs.CreateFile();                               // leaves the file closed
//   blobs.Open(/*ReadOnly*/ false, /*Exclusive*/ false);
//   int32_t first = blobs.WriteString(oldFirst, bytes);  // new first block or -code
//   blobs.ReadString(first, bytes);
//   blobs.Flush();
//
// What the files promise:
// - Results are engine results: 0, or a positive block number, length or tag,
//   for success; minus the engine error otherwise: -2 read error, -3 write
//   error, -99 out of memory, -112 "Memo defekt", -113 "Blob defekt", -156 file
//   at its largest size. A failure is never reported as success.
// - Every block but the header passes through the table's encryption object,
//   which must be set before a block is read or written; nothing else reaches
//   the page cache for those blocks.
// - Nothing read from the file is trusted: chains are walked with their links
//   checked against the block count and every block visited once at most, a
//   blob's stored length is checked against what the file can hold, and the
//   free chain is never followed into the value being replaced nor back to a
//   block it handed out since the header was read. A violation reports damage
//   (-112 memo, -113 blob) at once and sets Damaged; from then on the file
//   refuses to write (-113) until it is emptied with Clear. A first block
//   outside the file (a record's damage, not the file's) is refused with the
//   same result but does not mark the file.
// - Writing a value writes the new chain before it frees the old one: after a
//   failure the record's old first block still names its old, intact value.
//   The header (first free block, block count) reaches the cache only after a
//   successful write; a failure before the new chain is complete takes back
//   every block it had taken, and one after it (the old chain not released,
//   the header not written) puts the new chain's blocks on the free chain.
// - The file grows only while no block is free. A short value takes the free
//   chain's blocks from its head; a long one (kLongValueBytes and more) takes
//   the lowest run of free blocks that holds it whole (adjacent free blocks
//   count as one run wherever they are on the chain), else the lowest free
//   blocks, so that it lies in few runs that go out in few writes and read
//   back in few reads.
//
// Used by one thread at a time under the engine table's locks; the page
// manager serialises the page accesses between tables.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/NvxBitArray.h"
#include "foundation/NvxErrors.h"
#include "foundation/NvxPageMan.h"
#include "foundation/hvUtils.h"
#include "storage/NvxBlobFileFreeRuns.h"

class TNvxEncryption;

// One block of a scanned file, for the engine table's verification: the link
// and what the block says of its value. Mark and State are the verifier's.
struct TNvxBlockScanEntry {
  int32_t Info = 0;       // blob file: the length at bytes 4-7; memo file: -1
  int32_t Link = 0;       // the block's link
  int32_t Mark = 0;       // verifier: 0 unseen, -1 free, else a record number
  int32_t State = 0;      // verifier: the column number
  uint8_t Terminated = 0; // memo file: the data part holds the text's end (0 or 26)
};
static_assert(sizeof(TNvxBlockScanEntry) == 20, "scan entries are 20 bytes each");

// ---------------------------------------------------------------------------
// The file of numbered blocks that both kinds share

class TNvxBlockedBinaryFile : public TObject {
public:
  // ---- results
  static constexpr int16_t kReadError = -NvxErr::ErrorReadingFile;
  static constexpr int16_t kWriteError = -NvxErr::ErrorWritingFile;
  static constexpr int16_t kOutOfMemory = -NvxErr::OutOfMemory;
  static constexpr int16_t kMemoDamaged = -NvxErr::MemoDamaged;
  static constexpr int16_t kBlobDamaged = -NvxErr::BlobDamaged;
  static constexpr int16_t kFileTooLarge = -NvxErr::MemoBlobFileTooLarge;

  // ---- layout
  static constexpr int32_t kHeaderFirstFree = 0;   // header: first free block
  static constexpr int32_t kHeaderBlockCount = 4;  // header: highest block in use or free
  static constexpr int32_t kHeaderBlockSize = 8;   // header: block size (0 means 4096)
  static constexpr int32_t kLinkOffset = 0;        // every other block: link to the next
  static constexpr int32_t kDataOffset = 4;        // ... then its data part
  static constexpr int32_t kEndOfChain = -1;       // link of a chain's last block
  static constexpr int32_t kBlockNumberMask = 0x0FFFFFFF; // block numbers have 28 bits
  static constexpr int32_t kZeroBlockSize = 4096;  // what a stored block size of 0 means
  static constexpr int32_t kMaxStoredBlockSize = 65768; // larger stored sizes mark damage
  static constexpr int32_t kMinBlockSize = 16;     // smaller ones cannot hold a value

  // ---- placement
  static constexpr int64_t kLongValueBytes = 64 * 1024; // values from this size on lie in runs
  // A long value's placement walks the free chain this far at most; a chain
  // known only in part gives a value only a run that holds it whole.
  static constexpr int32_t kMaxWalkedFreeBlocks = 1 << 18;

  ~TNvxBlockedBinaryFile() override;
  TNvxBlockedBinaryFile(const TNvxBlockedBinaryFile&) = delete;
  TNvxBlockedBinaryFile& operator=(const TNvxBlockedBinaryFile&) = delete;

  // ---- settings, before creating or opening

  // The block size of a file about to be created (0 means 4096); a memo file
  // keeps its fixed size. A size that the page cache cannot page (not a
  // divisor or a multiple of its tile size) makes CreateFile fail.
  void SetBlockSize(int32_t Size);
  // The table's encryption object (not owned; a no-op object for plain tables).
  void SetEncryption(TNvxEncryption* Encryption) noexcept { encryption_ = Encryption; }
  // The table level; below 2 memo text is stored in the OEM code page.
  void SetLevel(int16_t Level) noexcept { level_ = Level; }

  // ---- the file

  // Creates (or empties) the file with an empty header and leaves it closed,
  // written to disk; it must then be opened. -3 when anything fails.
  int16_t CreateFile();
  // Opens the file and reads its header. A header that cannot be right (a
  // block size that is not usable, a first free block outside the file, an
  // impossible block count) opens the file as damaged. -2 when anything fails;
  // the storage is then closed.
  int16_t Open(bool ReadOnly, bool Exclusive);
  // Lets go of the file; the last user of the storage writes what is cached.
  // -3 when that write failed (the file is closed all the same).
  int16_t Close();
  bool IsOpen() const noexcept { return storage_->IsOpen(); }
  // Writes the cached blocks to the file; -3 on failure. Nothing when closed.
  // Deferred: without sync (TNvxClientStorage::Flush).
  int16_t Flush(TNvxFlushSync Sync = TNvxFlushSync::Durable);
  int64_t FileSize() const;
  // Empties the file: header of an empty file, one block long. An emptied
  // file holds no damage any more. -3 on failure.
  int16_t Clear();
  // Drops the unwritten blocks, or every cached block (Refresh), and reads the
  // header again; -2 on failure.
  int16_t DiscardChanges();
  int16_t Refresh();
  // Reopens the file's handle so that what was written reaches the operating
  // system; -3 on failure.
  int16_t Reopen();

  // ---- blocks (Buffer holds BlockSize bytes, plain text)

  // Reads block N and decrypts it into Buffer; -2 on any failure.
  int16_t ReadBlock(int32_t N, std::span<uint8_t> Buffer);
  // Writes Buffer, encrypted, as block N (Buffer is left as it was); -3 on any failure.
  int16_t WriteBlock(int32_t N, std::span<const uint8_t> Buffer);
  // Takes the next block of a chain being built: a free block, or a new one at
  // the end. Sets Buffer's link to the block the next call will take (the end
  // marker when IsLast) and writes it. Returns the block's number or a failure.
  // A long value being replaced takes the blocks placed for it instead; they
  // leave the free chain once the value is complete.
  int32_t WriteNextBlock(std::span<uint8_t> Buffer, bool IsLast);
  // Writes FirstFree, BlockCount and BlockSize into block 0; -3 on failure.
  int16_t UpdateHeader();
  // Reads the header from block 0 and applies its block size; -2 on failure.
  int16_t ReadHeader();
  // Reads the header anew as an open does, from the page as the cache holds
  // it and without writing anything: a header rebuilt in place clears the
  // damage the old one showed.
  int16_t ReloadHeader();
  // One entry per block from block 1 (as far as the file and the block count
  // reach), for the engine table's verification. Result 1 when the file holds
  // fewer blocks than its header counts, else 0; a read failure empties
  // Entries and is returned.
  int16_t ScanBlocks(std::vector<TNvxBlockScanEntry>& Entries, int32_t& FirstFree);

  // ---- the values (see the two kinds)

  // What a scanned block (just read into Buffer) says of its value.
  virtual void GetInfo(TNvxBlockScanEntry& Entry) = 0;
  // The value whose chain starts at First (0: empty); 0 or a failure.
  virtual int16_t ReadString(int32_t First, std::string& Text) = 0;
  // Stores Text as a new chain, then frees the chain at First (when above 0).
  // Returns the new chain's first block (0 for an empty value) or a failure.
  virtual int32_t WriteString(int32_t First, std::string_view Text) = 0;
  // Puts the chain at First on the free chain (each kind finds the chain's
  // end by its own rule); 0 or a failure.
  virtual int16_t FreeChain(int32_t First);
  // A structural self-check of the file; 0 when sound.
  virtual int16_t CheckChains() = 0;

  // ---- state

  TNvxClientStorage& Storage() noexcept { return *storage_; }
  int32_t BlockSize() const noexcept { return blockSize_; }
  bool FixedBlockSize() const noexcept { return fixedBlockSize_; }
  int16_t Level() const noexcept { return level_; }
  int32_t FirstFree() const noexcept { return firstFree_; }
  int32_t BlockCount() const noexcept { return blockCount_; }
  bool Damaged() const noexcept { return damaged_; }
  TNvxEncryption* Encryption() const noexcept { return encryption_; }
  // Counts the changes of blocks that this object makes or takes in (a block
  // written, the header read again, the file emptied or closed): a chain read
  // again at the same count holds what it held.
  uint64_t Changes() const noexcept { return changes_; }

  // Whether a block size can be used with a page cache of this tile size.
  static bool IsUsableBlockSize(int32_t Size, int32_t TileSize) noexcept;

protected:
  // A fixed block size is never read from the header (memo files); otherwise
  // Size is the size for creation until SetBlockSize, and the header decides.
  TNvxBlockedBinaryFile(std::unique_ptr<TNvxClientStorage> Storage, bool FixedSize, int32_t Size);

  // Sets Damaged and returns Result.
  int16_t MarkDamaged(int16_t Result) noexcept {
    damaged_ = true;
    return Result;
  }

  // ---- chains

  // Walks a chain's blocks: each must lie within 1..BlockCount and be new to
  // the walk, so that any walk ends within BlockCount steps. A short chain is
  // searched in its list; a long one is marked in the file's bitmap over
  // block numbers, which the walk leaves clear again when it ends. One walk
  // at a time per file.
  class TChainWalk {
  public:
    explicit TChainWalk(TNvxBlockedBinaryFile& File) : file_(File) {}
    ~TChainWalk();
    TChainWalk(const TChainWalk&) = delete;
    TChainWalk& operator=(const TChainWalk&) = delete;
    // False when Block is out of range or was visited before.
    bool Visit(int32_t Block);
    const std::vector<int32_t>& Blocks() const noexcept { return blocks_; }
    // The visited blocks; the walk ends with it.
    std::vector<int32_t> TakeBlocks() noexcept;

    // The pages the file holds, asked once per walk by ReadChainBlock; -1
    // until then.
    int32_t FilePages = -1;

  private:
    static constexpr size_t kLinearLimit = 32; // short chains are searched in blocks_
    // Marks blocks_ in the bitmap, which then covers every block number.
    void StartMarking();
    void ClearMarks() noexcept;
    TNvxBlockedBinaryFile& file_;
    std::vector<int32_t> blocks_;
    bool marking_ = false; // blocks_ are marked in file_.visited_
  };

  // ReadBlock for the blocks of a chain that Walk visits. A block that lies in
  // the cached buffer the page site already holds (chains are mostly written
  // in consecutive blocks) is copied from it without a look-up in the page
  // cache; the same bytes, the same failures.
  int16_t ReadChainBlock(TChainWalk& Walk, int32_t N, std::span<uint8_t> Buffer);
  // The first block of a stored value must lie within 1..BlockCount.
  bool IsBlockInRange(int32_t Block) const noexcept { return Block >= 1 && Block <= blockCount_; }
  // Collects the blocks of the chain at First (each kind has its own rule for
  // the chain's end); 0 or a failure (damage of the chain marks the file).
  virtual int16_t CollectChain(int32_t First, std::vector<int32_t>& Blocks) = 0;
  // Replaces the chain at First (0: none) by the one that WriteNew builds
  // through WriteNextBlock, then frees the old chain and writes the header.
  // WriteNew returns the new first block (0: no value) or a failure.
  // ValueBytes, the new value's size or more, chooses its placement
  // (kLongValueBytes).
  int32_t ReplaceChain(int32_t First, const std::function<int32_t()>& WriteNew, int64_t ValueBytes = 0);

  // Blocks that a chain can reach at most: the block count, or fewer when the
  // file is shorter.
  int64_t ReachableBlocks() const;
  int32_t DataSize() const noexcept { return blockSize_ - kDataOffset; }
  // The work blocks (BlockSize bytes each while open).
  std::span<uint8_t> Buffer() noexcept { return buffer_; }
  std::span<uint8_t> Buffer2() noexcept { return buffer2_; }
  static int32_t LinkOf(std::span<const uint8_t> Block) noexcept;
  static void SetLink(std::span<uint8_t> Block, int32_t Link) noexcept;

private:
  int16_t OpenUnguarded(bool ReadOnly, bool Exclusive);
  // Block N's bytes in the buffer of the site's current page (not stale), or
  // null when that buffer does not hold block N.
  uint8_t* HeldBlock(int32_t N) const noexcept;
  // Takes the header's values and checks them (marking damage).
  void ApplyHeader(int32_t StoredFirstFree, int32_t StoredBlockCount, int32_t StoredBlockSize);
  // Puts collected blocks at the head of the free chain: the last one links
  // to FirstFree, FirstFree becomes the first. The header is not written.
  // OldLastLink, when given, receives the last block's link before.
  int16_t ReleaseChain(const std::vector<int32_t>& Blocks, int32_t* OldLastLink = nullptr);
  // Makes the header's page current (read again when stale); -3 on failure.
  int16_t LoadHeaderPage();
  // Takes back the blocks of a chain (Taken) that could not be completed, or
  // of a complete one whose free links are restored.
  void TakeBack(const std::vector<int32_t>& Taken, int32_t OldFirstFree, int32_t OldBlockCount) noexcept;
  // Writes Link into block Block; false on failure.
  bool RestoreLink(int32_t Block, int32_t Link) noexcept;
  // Puts the blocks of a complete new chain (Taken, in chain order) on the
  // free chain when the old one cannot be released or the header not be
  // written, and writes the header as far as it can.
  void GiveBack(const std::vector<int32_t>& Taken) noexcept;
  // WriteNextBlock's ways: the free chain's head, a block placed for a long
  // value, or a new block at the end.
  int32_t TakeFreeBlock(std::span<uint8_t> Buffer, bool IsLast);
  int32_t TakePlannedBlock(std::span<uint8_t> Buffer, bool IsLast);
  int32_t AppendBlock(std::span<uint8_t> Buffer, bool IsLast);
  bool HasFreeBlock() const noexcept { return firstFree_ >= 1 && firstFree_ <= blockCount_; }
  // Blocks that a value of Bytes bytes needs at most (either kind).
  int32_t BlocksFor(int64_t Bytes) const noexcept;
  // Walks the free chain into freeRuns_ unless it is known; false when the
  // chain leads back into itself, to a block handed out, into the value
  // being replaced or out of the file (the value then takes the head).
  bool KnowFreeRuns();
  // Places a long value of Blocks blocks (planned_), when the free chain is known.
  void PlanLongValue(int32_t Blocks);
  // Takes the planned blocks the value used out of the free chain; the
  // links changed go to Changed. 0 or a failure.
  int16_t DetachPlanned(std::vector<TNvxLinkChange>& Changed);
  // Gives the planned blocks the value used their free links back, after the
  // links in Changed; false when a block could not be written.
  bool UndoPlanned(const std::vector<TNvxLinkChange>& Changed) noexcept;
  // Ends a value's placement.
  void EndPlan() noexcept;
  // The free chain's first block after its first blocks were taken: Next,
  // or BlockCount + 1 when Next names no block.
  int32_t HeadAfter(int32_t Next) const noexcept { return Next < 1 || Next > blockCount_ ? blockCount_ + 1 : Next; }
  // Ends the free chain at a damaged block.
  int16_t FreeChainDamaged() noexcept;
  bool Writable() const noexcept { return storage_->IsOpen() && usable_ && !readOnly_; }

  std::unique_ptr<TNvxClientStorage> storage_;
  TNvxStoragePageSite* site_ = nullptr; // the storage's own site while open: blocks
  // The header's own site (block 0 stays pinned), so that block access keeps
  // its place in the cached buffer it works in.
  std::unique_ptr<TNvxStoragePageSite> headerSite_;
  TNvxEncryption* encryption_ = nullptr;
  bool fixedBlockSize_;
  int32_t blockSize_;
  int16_t level_ = 5;
  int32_t firstFree_ = 1;
  int32_t blockCount_ = 0;
  bool damaged_ = false;
  uint64_t changes_ = 0;
  bool usable_ = false; // the block size allows block access
  bool readOnly_ = false;
  std::vector<uint8_t> buffer_;
  std::vector<uint8_t> buffer2_;
  std::vector<uint8_t> sealed_; // a block on its way to the cache, encrypted
  std::vector<uint64_t> visited_; // TChainWalk's bitmap over block numbers; clear between walks
  // Blocks handed out from the free chain since the header was read and not
  // freed again: the free chain must never lead back to one of them.
  TNvxBitArray takenFree_{0, true};
  // While a value is replaced: the blocks its new chain took (taken back on
  // failure) and its old chain's blocks, sorted (never to be taken).
  std::vector<int32_t> pending_;
  std::vector<int32_t> reserved_;
  // The free chain as far as this handle knows it (forgotten when the header
  // is read again: another handle may have changed it).
  TNvxFreeRuns freeRuns_;
  // While a long value is replaced: the free blocks placed for it
  // (ascending), their free links, how many it used, and whether they are
  // all the free blocks (the rest is then appended).
  std::vector<int32_t> planned_;
  std::vector<int32_t> plannedLinks_;
  size_t plannedUsed_ = 0;
  bool plannedAllFree_ = false;
  // While a short value is replaced: the block of the new chain whose free
  // link was overwritten by the end marker, with that link, to be restored
  // when the complete chain is taken back.
  struct TFreeLink {
    int32_t Block = 0;
    int32_t Link = 0;
  };
  TFreeLink lastTakenFree_;
};

// ---------------------------------------------------------------------------
// Memo file: text in 256-byte blocks

class TNvxMemoFile final : public TNvxBlockedBinaryFile {
public:
  static constexpr int32_t kMemoBlockSize = 256;
  static constexpr uint8_t kTextEnd = 0;     // ends the text in its last block
  static constexpr uint8_t kOldTextEnd = 26; // also read as the end
  static constexpr uint8_t kStoredLineBreak = 13;

  explicit TNvxMemoFile(std::unique_ptr<TNvxClientStorage> Storage);

  // Info -1; Terminated when Buffer's data part holds 0 or 26.
  void GetInfo(TNvxBlockScanEntry& Entry) override;
  // ReadText without a limit, line breaks as CR LF.
  int16_t ReadString(int32_t First, std::string& Text) override { return ReadText(First, Text, false, -1); }
  // WriteText.
  int32_t WriteString(int32_t First, std::string_view Text) override { return WriteText(First, Text); }
  // Walks the free chain: 0 when it ends within the file without a loop,
  // else -112. Changes nothing.
  int16_t CheckChains() override;

  // The text of the chain at First (0: empty). A stored CR becomes CR LF, or a
  // blank with NoLineBreaks; a stored LF a blank. MaxLen below 0: no limit;
  // otherwise at most MaxLen characters, a CR LF that would pass it left out.
  // At level 1 the text is turned from OEM to ANSI.
  int16_t ReadText(int32_t First, std::string& Text, bool NoLineBreaks, int32_t MaxLen);
  // The length ReadText without NoLineBreaks gives; 0 for First 0.
  int32_t GetTextLength(int32_t First);
  // The text ReadText gives without a limit (a stored CR as CR LF, level 1
  // from OEM to ANSI), put straight into Dest as far as Dest reaches (the
  // rest is only counted): the text's whole length, or a failure.
  int64_t ReadTextInto(int32_t First, std::span<char> Dest);
  // Stores Text as a new chain (LF, CR and CR LF each become one CR; at level
  // 1 the OEM code page), then frees the chain at First. The text ends at its
  // first character stored as 0 or 26, since reading would end there. Returns
  // the new first block, 0 for an empty text, or a failure.
  int32_t WriteText(int32_t First, std::string_view Text);

protected:
  int16_t CollectChain(int32_t First, std::vector<int32_t>& Blocks) override;

private:
  // Walks the chain at First to the block holding the text's end and hands
  // each block's stored text (up to the end) to Consume, which returns false
  // to stop early. Blocks, when given, receives the blocks walked.
  template <typename Consumer>
  int16_t WalkText(int32_t First, Consumer&& Consume, std::vector<int32_t>* Blocks = nullptr);
};

// ---------------------------------------------------------------------------
// Blob file: counted bytes in blocks of the session's blob block size

class TNvxBlobFile final : public TNvxBlockedBinaryFile {
public:
  static constexpr int32_t kDefaultBlockSize = 512;
  static constexpr int32_t kLengthOffset = 4;    // first block: the blob's length
  static constexpr int32_t kFirstDataOffset = 8; // first block: its first bytes

  explicit TNvxBlobFile(std::unique_ptr<TNvxClientStorage> Storage);

  // Info: the length at bytes 4-7 of Buffer.
  void GetInfo(TNvxBlockScanEntry& Entry) override;
  // The blob's bytes (empty for First 0).
  int16_t ReadString(int32_t First, std::string& Data) override;
  // WriteData with the text's bytes.
  int32_t WriteString(int32_t First, std::string_view Data) override { return WriteData(First, Data); }
  // 0.
  int16_t CheckChains() override { return 0; }

  // The stored length of the blob at First (0 for First 0).
  int32_t GetSize(int32_t First);
  // The blob's bytes from byte Skip on, put straight into Dest as far as
  // Dest and the blob reach: the blob's stored length, or a failure.
  int64_t ReadDataInto(int32_t First, int32_t Skip, std::span<uint8_t> Dest);
  // The blob's first two bytes as an unsigned 16-bit number; 0 for a blob
  // shorter than 2 bytes.
  int32_t GetTag(int32_t First);
  // Stores Data as a new chain, then frees the chain at First. Returns the new
  // first block, 0 for no bytes, or a failure.
  int32_t WriteData(int32_t First, std::string_view Data);

protected:
  int16_t CollectChain(int32_t First, std::vector<int32_t>& Blocks) override;

private:
  // Reads the first block of the blob at First into Buffer and checks its
  // length; Length receives it.
  int16_t ReadFirstBlock(int32_t First, int32_t& Length);
  // Walks the blob at First over as many blocks as its length needs and
  // hands each block's share of the bytes to Consume. A link out of range or
  // back into the chain gives LinkDamage. Blocks, when given, receives the
  // chain's blocks.
  template <typename Consumer>
  int16_t WalkBlob(int32_t First, int16_t LinkDamage, int32_t& Length, Consumer&& Consume,
                   std::vector<int32_t>* Blocks = nullptr);
};
