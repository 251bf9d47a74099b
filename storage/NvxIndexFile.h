#pragma once
// TNvxIndexFile: one index of a table, kept as one B-tree file (NvxBTree.h).
// It holds the index description (which columns in which direction, or which
// expression), stores it with the key count and the distinct-keys flag in the
// tree's header page, offers key buffers, and runs every tree call between its
// owner's lock and unlock callbacks. Keys are built and compared by the owner
// (the relation): the index file never looks inside a key.
//
// Key: int32 record number, then each part's bytes in description order; the
// record number makes keys with equal parts distinct. The byte layout of the
// stored description is in doc/formats/index-file.md.
//
// Use (the owner):
//   TNvxIndexFile index(std::move(storage));
//   index.SetLevel(5); index.SetName(u"Name"); index.SetFileName(u"T!Name.ind");
//   index.SetCallbacks(lock, unlock, error); index.SetCompare(CompareKeysProc, relation);
//   index.SetDescription(desc);              // -61 / -11 when the level cannot store it
//   index.CreateFile(TNvxBTree::ChoosePageSize(5, index.KeyLength(), 0));   // or OpenFile()
//   uint8_t* key = index.GetKeyBuffer(0); ... index.InsertKey(key); index.First(key); ...
//   index.Flush(); index.CloseFile();
//
// Results: 0 success; 1 no key (not found, past the end, or the identical key
// exists on insertion); negative: a lock callback's own result, -1 when the
// index cannot be opened, else minus the tree's error state (-1 damaged, -2
// read, -3 write, -98 bad definition, -171 full), the error callback having
// been told error 90 (writing), 91 (reading) or 10 (closing) with the index
// name, or 3 with the file name for a failed flush.
//
// Batched insertion: after StartBatch, InsertKey of an index that is not
// unique copies the key into a batch (TNvxIndexInsertBatch) instead of the
// tree; the batch goes into the tree in the tree's order when it is full,
// and before every other use of the index (each key operation, the key count
// and flag, Flush, Refresh, ReopenShared, CloseFile and Tree()), so that no
// reader meets the tree without its batched keys. DiscardChanges drops the
// batch; Clear drops it and ends batching (a rebuild inserts its keys
// sorted). A flush other than a spill's ends batching. A batch that fails to
// go in (a page that cannot be read, memory) keeps the keys that did not, and
// the operation that applied it fails with the tree's error (reported as
// error 90); until the keys go in the tree refuses every walk
// (TNvxBTree::RefuseKeys), and CloseFile leaves the index open. Keys that went
// in are counted in the header with them; when that write fails they are
// counted by the next apply.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "storage/NvxBTree.h"
#include "storage/NvxIndexKeyPlan.h"
#include "storage/NvxIndexInsertBatch.h"
#include "storage/NvxIndexKeyCopy.h"
#include "storage/NvxServices.h"

// ---- index descriptions

// A description is an index field list of the services (storage/NvxServices.h),
// as the compiler makes it: 5-byte parts, int16 column word (column number in
// bits 0 to 14, bit 15 set for descending order; bit 14 marks a language
// variable's number instead of a column), int16 part length in key bytes, type
// byte. The list ends at the first part whose column word is 0. An expression
// index has one part with column word -1 (its length and type describe the
// expression's value) and keeps the expression as a short text (length byte,
// code page 1252) at byte 10.
inline constexpr int32_t kNvxIndexMaxParts = static_cast<int32_t>(kNvxIndexFieldCount);
inline constexpr int32_t kNvxIndexPartSize = static_cast<int32_t>(kNvxIndexFieldRecSize);
inline constexpr int32_t kNvxIndexDescSize = kNvxIndexMaxParts * kNvxIndexPartSize;
inline constexpr int32_t kNvxShortIndexParts = static_cast<int32_t>(kNvxShortIndexFieldCount);
inline constexpr int32_t kNvxShortIndexDescSize = kNvxShortIndexParts * kNvxIndexPartSize;
inline constexpr int16_t kNvxExpressionColumn = -1;
inline constexpr int32_t kNvxExpressionTextOffset = 10;
inline constexpr int32_t kNvxExpressionPartLength = 256;
inline constexpr int32_t kNvxExpressionKeyLength = 4 + kNvxExpressionPartLength;
inline constexpr uint16_t kNvxIndexDescending = 0x8000;
inline constexpr uint16_t kNvxIndexColumnMask = 0x7FFF;
// The part type that marks a unique index in the 10th part at levels 1 to 3.
inline constexpr uint8_t kNvxUniqueMarkType = 255;

using TNvxIndexDesc = TNvxIndexFieldList;
using TNvxShortIndexDesc = TNvxShortIndexFieldList;

struct TNvxIndexPart {
  int16_t Column = 0; // the column word
  int16_t Length = 0;
  uint8_t Type = 0;
  friend bool operator==(const TNvxIndexPart&, const TNvxIndexPart&) = default;
};

// The functions take a description as bytes and look at no more parts than
// the bytes hold (pass a shorter span to look at fewer). Parts count from 1.
TNvxIndexPart NvxIndexDescPart(std::span<const uint8_t> Desc, int32_t I);
void NvxSetIndexDescPart(std::span<uint8_t> Desc, int32_t I, const TNvxIndexPart& Part);
// Parts up to the first column word 0.
int32_t NvxIndexPartCount(std::span<const uint8_t> Desc);
// 4 + the sum of the part lengths; 260 for an expression index.
int32_t NvxIndexKeyLength(std::span<const uint8_t> Desc);
bool NvxIndexDescIsExpression(std::span<const uint8_t> Desc);
// Some column part names Column.
bool NvxIndexDescHasColumn(std::span<const uint8_t> Desc, int32_t Column);
// The column number of part I (bits 0 to 14 of its column word).
int32_t NvxIndexDescColumn(std::span<const uint8_t> Desc, int32_t I);
// Equal column words, lengths and types up to the end of both lists.
bool NvxIndexDescMatches(std::span<const uint8_t> Desc, std::span<const uint8_t> Parts);
void NvxSetPartDescending(std::span<uint8_t> Desc, int32_t I, bool Descending);
// The expression text of an expression description (code page 1252), and a
// description of one expression part with that text (at most 255 bytes).
std::string NvxIndexDescExpression(std::span<const uint8_t> Desc);
TNvxIndexDesc NvxMakeExpressionDesc(uint8_t Type, int16_t Length, std::string_view Text);
// Zeroes a key after its record number.
void NvxClearKey(uint8_t* Key, int32_t Length);
void NvxCopyKey(uint8_t* Dest, const uint8_t* Source, int32_t Length);

// ---- the index file

// The owner's callbacks. Lock returns 0 or a negative result, which the index
// file returns unchanged; Unlock is called after every successful Lock.
using TNvxIndexLockProc = std::function<int16_t(bool Write)>;
using TNvxIndexUnlockProc = std::function<void(bool Write)>;
using TNvxIndexErrorProc = std::function<void(int16_t Number, std::u16string_view Argument)>;

class TNvxIndexFile;

// Resolves the owner's comparison once for a tree operation (Data is the
// comparison's data): fills Planned and answers true, or answers false to
// leave the operation to the comparison itself.
using TNvxIndexPlanProc = bool (*)(void* Data, TNvxIndexFile& Index, TNvxPlannedKeyCompare& Planned);

class TNvxIndexFile {
public:
  static constexpr int32_t kKeyBuffers = 5;

  // The index over a client storage (owned, with the tree).
  explicit TNvxIndexFile(std::unique_ptr<TNvxClientStorage> Storage);
  ~TNvxIndexFile();
  TNvxIndexFile(const TNvxIndexFile&) = delete;
  TNvxIndexFile& operator=(const TNvxIndexFile&) = delete;

  // ---- set-up
  void SetCallbacks(TNvxIndexLockProc Lock, TNvxIndexUnlockProc Unlock, TNvxIndexErrorProc Error);
  // The key comparison; the tree calls it with Data and this index file as
  // Extra. With Plan, every key operation resolves it once when it starts and
  // its comparisons go through the plan (TNvxPlannedKeyCompare) instead; the
  // plan must order as Compare does.
  void SetCompare(TNvxBTreeCompare Compare, void* Data, TNvxIndexPlanProc Plan = nullptr);
  // The comparison plan the comparison's owner made from the description;
  // nullptr until set, and again whenever the description, the level or the
  // comparison changes.
  const TNvxKeyPlan* KeyPlan() const { return keyPlan_.get(); }
  // Another owner than Data installed the comparison.
  bool ComparedByOther(const void* Data) const { return compareData_ != nullptr && compareData_ != Data; }
  const TNvxKeyPlan& SetKeyPlan(std::unique_ptr<TNvxKeyPlan> Plan);
  // The owner's plan of building keys by copies (TNvxKeyCopyPlan); nullptr
  // until set, and reset as the comparison plan is.
  const TNvxKeyCopyPlan* KeyCopyPlan() const { return keyCopyPlan_.get(); }
  const TNvxKeyCopyPlan& SetKeyCopyPlan(std::unique_ptr<TNvxKeyCopyPlan> Plan);
  void SetLevel(int16_t Level);
  int16_t GetLevel() const { return level_; }
  // The owner's classification; kinds 3 and 4 are system indexes.
  void SetKind(uint8_t Kind) { kind_ = Kind; }
  uint8_t Kind() const { return kind_; }
  bool IsSystemIndex() const { return kind_ == 3 || kind_ == 4; }
  // The index name (for messages) and the file name (for the storage).
  void SetName(std::u16string Name) { name_ = std::move(Name); }
  const std::u16string& Name() const { return name_; }
  void SetFileName(std::u16string FileName) { fileName_ = std::move(FileName); }
  const std::u16string& FileName() const { return fileName_; }
  // How OpenFile opens the file.
  void SetOpenMode(bool ReadOnly, bool Exclusive) {
    readOnly_ = ReadOnly;
    exclusive_ = Exclusive;
  }
  bool IsReadOnly() const { return readOnly_; }

  // ---- description
  // Takes a description and derives key length, part count and expression.
  // Below level 4: more than 10 parts, or 10 parts of a unique index, give
  // -61; an expression text longer than the level's area holds (39, or 34
  // for a unique index) gives -11. 0 on success.
  int16_t SetDescription(const TNvxIndexDesc& Desc);
  int16_t SetShortDescription(const TNvxShortIndexDesc& Desc);
  const TNvxIndexDesc& Description() const { return desc_; }
  int32_t KeyLength() const { return keyLength_; }
  int32_t PartCount() const { return partCount_; }
  const std::u16string& ExpressionText() const { return expressionText_; }
  bool IsUnique() const { return unique_ || primary_; }
  bool IsPrimary() const { return primary_; }
  // Set the unique flag; the primary-key and unique flags. -61 below level 4
  // when the description has 10 parts (the 10th would carry the mark).
  int16_t MarkUnique();
  int16_t MarkPrimary();

  // ---- file
  // Creates the file (under a write lock) with the description, key count 0
  // and distinct-keys flag 1. 0, or minus the tree's error state.
  int16_t CreateFile(int32_t PageSize);
  // Opens the file and reads its description (under a read lock). A file that
  // cannot be opened, whose description does not fit, or whose root page
  // does not agree with its key count (a lost root reads as an empty tree)
  // marks the index damaged: -2.
  int16_t OpenFile();
  // Applies the batch, frees the key buffers, writes and closes the tree; a
  // failure is reported as error 10 and returned as minus the tree's error
  // state. A batch that cannot go in keeps the index open with its keys (its
  // failure returned as ApplyBatch's): a close never drops them.
  int16_t CloseFile();
  // Closes without writing anything, for an owner that flushed or dropped
  // its changes (no batched key waits, checked in the test build); whatever
  // the tree still holds in the cache stays unwritten by this close.
  void CloseUnwritten() noexcept;
  bool IsOpen() const { return open_; }
  // Reads the description alone from the header page of a closed index, also
  // of a file that does not open as a tree (a crash in the middle of a flush
  // leaves one), so that its owner can make the index anew from the records.
  // 0, or -2 when the header holds no description of this level.
  int16_t ReadDescription();
  bool IsDamaged() const { return damaged_; }
  void SetDamaged(bool Damaged) { damaged_ = Damaged; }
  // Writes the modified pages (nothing when opened read-only); Deferred:
  // without sync (TNvxClientStorage::Flush).
  // Applies the batch first; any Sync but Spill ends batching.
  int16_t Flush(TNvxFlushSync Sync = TNvxFlushSync::Durable);
  // Removes every key: distinct-keys flag 1, key count 0.
  int16_t Clear();
  int16_t DiscardChanges();
  int16_t Refresh();
  int16_t ReopenShared();

  // ---- batched insertion (see above)
  // Batching on, the batch full at MaxBytes of keys (a batch that is on
  // grows to MaxBytes, never shrinks); nothing for a unique index or one
  // that is not open.
  void StartBatch(size_t MaxBytes);
  bool IsBatching() const { return batch_.Active(); }
  // Keys waiting in the batch.
  int32_t BatchedKeys() const { return batch_.Count(); }
  // Keys wait to go into the tree, or to be counted in its header.
  bool HasPendingKeys() const { return !batch_.Empty() || uncountedKeys_ != 0; }
  // Puts the batch into the tree; 0, or the failure as a key operation's.
  int16_t ApplyBatch();

  // ---- keys (buffers of KeyLength bytes)
  // Insertion under the owner's read lock (the owner holds its write lock
  // already) / under a write lock; deletion under a write lock.
  int16_t InsertKey(const uint8_t* Key);
  int16_t InsertKeyLocked(const uint8_t* Key);
  int16_t DeleteKey(const uint8_t* Key);
  // Key's entry becomes NewKey (under a write lock): in place when the order
  // keeps it there (TNvxBTree::Replace), else by a deletion and an insertion;
  // when the insertion fails Key goes back. Key count unchanged; the
  // distinct-keys flag as after an insertion of NewKey. 1 when Key is not
  // stored.
  int16_t ReplaceKey(const uint8_t* Key, const uint8_t* NewKey);
  // Changes of many keys at once (under one write lock each call), for keys
  // in the tree's order (SortKeys): each key is looked for first in the leaf
  // where the one before it was (TNvxBTree::DeleteNear, ReplaceNear). Done
  // gets the number of keys changed; the result is that of the first key
  // that failed (1: not stored; DeleteKeys stops there, ReplaceKeys too),
  // the key count following the keys removed.
  int16_t DeleteKeys(std::span<const uint8_t* const> Keys, size_t& Done);
  // Each change's first key becomes its second, as ReplaceKey.
  int16_t ReplaceKeys(std::span<const std::pair<const uint8_t*, const uint8_t*>> Changes, size_t& Done);
  // Every key in the tree's order to Visit (TNvxBTree::VisitKeys), under a
  // read lock; 0 or the failure as a walk's.
  int16_t VisitKeys(TNvxBTree::TKeyVisitor Visit, void* Data);
  // Sorts Keys (pointers to keys) into the tree's order; 0, or a lock's
  // failure.
  int16_t SortKeys(std::span<const uint8_t*> Keys);
  // The same for changes of record numbers, by their keys.
  int16_t SortKeys(std::span<std::pair<const uint8_t*, int32_t>> Changes);
  // The tree's First, Last, Next, Prior, SeekKey, NextAfter and PriorBefore
  // under a read lock.
  int16_t First(uint8_t* Key);
  int16_t Last(uint8_t* Key);
  int16_t Next(uint8_t* Key);
  int16_t Prior(uint8_t* Key);
  int16_t FindNearest(uint8_t* Key);
  int16_t NextAfter(uint8_t* Key);
  int16_t PriorBefore(uint8_t* Key);
  // PriorBefore of Key into Before, noting where Key goes: an InsertKey of
  // the same key bytes next goes there without a second descent.
  int16_t FindInsertPlace(const uint8_t* Key, uint8_t* Before);
  // The key count and the distinct-keys flag in the header (written only when
  // they change). The getters answer a negative result on failure.
  int32_t GetKeyCount();
  int16_t SetKeyCount(int32_t Count);
  int16_t GetDistinctFlag();
  int16_t SetDistinctFlag(bool Distinct);
  // Key buffer I (0 to 4), allocated on first use; nullptr for another I.
  uint8_t* GetKeyBuffer(int32_t I);

  // ---- parts of an open index (I from 1 to 256)
  bool IsExpressionIndex() const;
  bool IsPartAscending(int32_t I) const;
  int16_t PartLength(int32_t I) const; // -1 when closed or out of range
  uint8_t PartType(int32_t I) const;   // 157 when closed or out of range

  // The tree with every key in it: the batch applied first. A batch that
  // cannot go in is reported (error 90) and leaves the tree refusing its walks
  // (TNvxBTree::RefuseKeys: they fail) until it does. With nothing waiting
  // it costs one test, inline: walks call it at every step.
  TNvxBTree& Tree() {
    if (HasPendingKeys()) [[unlikely]]
      (void)ApplyBatch();
    return *tree_;
  }
  // The tree as it is, the batch not applied: for its shape, state and file
  // (page size, entries per page, file size, error state), never its keys.
  TNvxBTree& StoredTree() { return *tree_; }

private:
  enum class Mode { Read, Insert, Delete };
  class LockGuard;
  class PlannedCompareScope;

  // Runs one tree operation between lock and unlock (the wrapper of every key
  // operation).
  template <class TOperation>
  int16_t Run(Mode Kind, bool Write, TOperation&& Operation);
  // Run without applying the batch first.
  template <class TOperation>
  int16_t RunOnTree(Mode Kind, bool Write, TOperation&& Operation);
  // The batch's keys into the tree in its order, counted.
  int16_t InsertBatched();
  // Applies the batch and ends batching.
  int16_t EndBatch();
  // Drops the batch's keys, and those waiting to be counted; ends batching.
  void DropBatch() noexcept;
  // Closes the tree unwritten (whatever waits is dropped).
  void CloseTreeUnwritten() noexcept;
  // Insertion with the distinct-keys flag and the key count.
  int16_t InsertCounted(const uint8_t* Key);
  // The key into the batch, the batch into the tree first when full.
  int16_t BatchKey(const uint8_t* Key);
  int16_t DeleteCounted(const uint8_t* Key);
  // ReplaceKey's change under the lock; Near: the look-up from the place of
  // the change before.
  int16_t ReplaceCounted(const uint8_t* Key, const uint8_t* NewKey, bool Near);
  // Opens the index when it is not open; false when it still is not.
  bool EnsureOpen();
  int16_t Lock(bool Write);
  void Unlock(bool Write);
  void ReportError(int16_t Number, std::u16string_view Argument);
  int16_t TreeFailure(int16_t Number, std::u16string_view Argument);

  // Where the key count and the distinct-keys flag live in the owner's area.
  static constexpr int32_t KeyCountOffsetAt(int16_t Level) { return Level >= 4 ? 0 : 51; }
  static constexpr int32_t DistinctOffsetAt(int16_t Level) { return Level >= 4 ? 4 : 50; }
  int32_t KeyCountOffset() const { return KeyCountOffsetAt(level_); }
  int32_t DistinctOffset() const { return DistinctOffsetAt(level_); }
  // The key count and the flag lie side by side (in either order, asserted
  // in NvxIndexFile.cpp): one read or write of kCountFieldsSize bytes from
  // CountFieldsOffset takes both.
  static constexpr int32_t kCountFieldsSize = 5;
  static constexpr int32_t CountFieldsOffsetAt(int16_t Level) {
    return KeyCountOffsetAt(Level) < DistinctOffsetAt(Level) ? KeyCountOffsetAt(Level) : DistinctOffsetAt(Level);
  }
  int32_t CountFieldsOffset() const { return CountFieldsOffsetAt(level_); }
  static constexpr bool CountFieldsAdjacentAt(int16_t Level) {
    const int32_t count = KeyCountOffsetAt(Level), distinct = DistinctOffsetAt(Level);
    const int32_t end = count + 4 > distinct + 1 ? count + 4 : distinct + 1;
    return end - CountFieldsOffsetAt(Level) == kCountFieldsSize && (count + 4 <= distinct || distinct + 1 <= count);
  }
  // The description's bytes in the owner's area.
  std::vector<uint8_t> EncodeDescription() const;
  // The description in the owner's area, for a tree of keys of TreeKeyLength bytes.
  bool DecodeDescription(const std::vector<uint8_t>& Area, int32_t TreeKeyLength);
  int32_t ReadCount(int16_t& Result);
  // Whether the tree's root agrees with the header's key count: an empty
  // tree counts none, a one-level tree's root holds them all, a higher root
  // holds some.
  bool RootHoldsKeyCount(int32_t KeyCount);
  // First's and Last's "no key" of a tree whose header counts keys is damage.
  int16_t KeysOrNone(int16_t Result);
  int16_t WriteCount(int32_t Count);
  int16_t ReadDistinct(uint8_t& Flag);
  int16_t WriteDistinct(uint8_t Flag);
  void ResizeKeyBuffers();
  // 0 when the level can store Desc for an index that is unique or not, else
  // -61 or -11 (see SetDescription).
  int16_t CheckStorable(const TNvxIndexDesc& Desc, bool Unique) const;
  // Takes Desc with what derives from it; Text is its expression text.
  void AdoptDescription(const TNvxIndexDesc& Desc, std::u16string Text);

  std::unique_ptr<TNvxBTree> tree_;
  int16_t level_ = 5;
  uint8_t kind_ = 0;
  TNvxIndexDesc desc_{};
  bool unique_ = false;
  bool primary_ = false;
  int32_t keyLength_ = 4;
  int32_t partCount_ = 0;
  bool expression_ = false;
  std::u16string expressionText_;
  std::vector<uint8_t> keyBuffers_;
  std::u16string name_;
  std::u16string fileName_;
  bool readOnly_ = false;
  bool exclusive_ = false;
  TNvxIndexLockProc lock_;
  TNvxIndexUnlockProc unlock_;
  TNvxIndexErrorProc error_;
  TNvxBTreeCompare compare_ = nullptr;
  void* compareData_ = nullptr;
  TNvxIndexPlanProc plan_ = nullptr;
  TNvxPlannedKeyCompare planned_; // the comparison of the operation under way
  std::unique_ptr<TNvxKeyPlan> keyPlan_;
  std::unique_ptr<TNvxKeyCopyPlan> keyCopyPlan_;
  TNvxIndexInsertBatch batch_;
  // Keys that went into the tree from the batch but whose header write
  // failed: the next apply counts them, and clears the distinct-keys flag
  // when they did.
  int32_t uncountedKeys_ = 0;
  bool uncountedNotDistinct_ = false;
  bool open_ = false;
  bool damaged_ = false;
};
