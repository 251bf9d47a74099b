// The index slots of a relation: names and kinds of index files, opening an
// index on first use (rebuilding a broken system index), creating an index
// and filling it from every record in sorted batches, removing indexes,
// finding one that fits a column list, and stepping through an index under
// the read lock. Keys themselves are built and ordered in NvxRelationKeys.cpp.

#include <algorithm>
#include <cstdio>
#include <exception>
#include <utility>
#include <vector>

#include "foundation/NvxCodePage.h"
#include "foundation/NvxErrors.h"
#include "foundation/NvxSort.h"
#include "foundation/NvxStack.h"
#include "foundation/NvxString.h"
#include "foundation/hvFileSystem.h"
#include "platform/AsciiCase.h"
#include "platform/PathResolve.h"
#include "storage/NvxCoder.h"
#include "storage/NvxFieldCodec.h"
#include "storage/NvxIndexFile.h"
#include "storage/NvxRelation.h"
#include "storage/NvxRelationKeyRules.h"
#include "storage/NvxServices.h"

namespace {

// Holds the relation's file-change bracket for its lifetime.
class TFileChangeScope {
public:
  // Brackets have to nest: OpenIndexFile holds one while it calls RebuildIndex, which opens its
  // own. The destructor closes the bracket on early returns too.
  explicit TFileChangeScope(TNvxRelation& Relation) : relation_(Relation) { relation_.EnterFileChange(); }
  ~TFileChangeScope() { relation_.LeaveFileChange(); }
  TFileChangeScope(const TFileChangeScope&) = delete;
  TFileChangeScope& operator=(const TFileChangeScope&) = delete;

private:
  TNvxRelation& relation_;
};

constexpr std::string_view kSystemPrefix = "sys_";
constexpr std::string_view kTempPrefix = "tmp";
constexpr std::string_view kIndexExtension = ".ind";
// Rows a rebuild keeps in memory before it sorts them: this many times the
// keys of a full page.
constexpr int32_t kBatchPages = 100;
constexpr int32_t kRebuildSortLimit = 50000;

bool SameText(std::string_view A, std::string_view B) { return platform::SameTextIgnoringAsciiCase(A, B); }

bool StartsWithText(std::string_view Name, std::string_view Prefix) {
  return Name.size() >= Prefix.size() && SameText(Name.substr(0, Prefix.size()), Prefix);
}

bool IsDigit(char C) { return C >= '0' && C <= '9'; }

// Empty text is not a number, so a bare "sys_In" does not pass as a numbered system index.
bool AllDigits(std::string_view Text) { return !Text.empty() && std::all_of(Text.begin(), Text.end(), IsDigit); }

int32_t DigitsValue(std::string_view Text) {
  int32_t value = 0;
  // Clamping after each digit keeps the next multiplication in range: at most 1,000,000 * 10 + 9,
  // which fits in int32_t however long the text is.
  for (const char c : Text) value = std::min(value * 10 + (c - '0'), 1'000'000);
  return value;
}

// The name of an index with ".ind" when it has no extension (levels 1 to 3).
std::string WithIndexExtension(std::string_view Name) {
  std::string name(Name);
  if (NvxExtractExtShort(name).empty()) name += kIndexExtension;
  return name;
}

// Puts the sorter into a sort of its own for one scope and restores its limit.
class TSortScope {
public:
  // The sorter is shared through the services, so its earlier limit is saved before SetLimit
  // changes it and put back after EndSort.
  TSortScope(TNvxSorter& Sorter, int32_t Limit) : sorter_(Sorter), savedLimit_(Sorter.Limit()) {
    sorter_.BeginSort();
    sorter_.SetLimit(Limit);
  }
  ~TSortScope() {
    sorter_.EndSort();
    sorter_.SetLimit(savedLimit_);
  }
  TSortScope(const TSortScope&) = delete;
  TSortScope& operator=(const TSortScope&) = delete;

private:
  TNvxSorter& sorter_;
  int32_t savedLimit_;
};

// Drops what was pushed on the stack during one scope.
class TStackScope {
public:
  // The mark is taken at construction, so leaving the scope with keys still on the stack, as after
  // a failed insert, drops those and keeps what earlier users pushed.
  explicit TStackScope(TNvxStack& Stack) : stack_(Stack), mark_(Stack.Top()) {}
  ~TStackScope() { stack_.PopTo(mark_); }
  TStackScope(const TStackScope&) = delete;
  TStackScope& operator=(const TStackScope&) = delete;

private:
  TNvxStack& stack_;
  TNvxStackMark mark_;
};

} // namespace

// ---------------------------------------------------------------------------
// The relation's table locks for one scope

TNvxRelationLock::TNvxRelationLock(TNvxRelation& Relation, TKind Kind) : relation_(Relation), kind_(Kind) {
  switch (kind_) {
    case TKind::Read:
      result_ = relation_.ReadLock();
      break;
    case TKind::Write:
      result_ = relation_.WriteLock();
      break;
    case TKind::Exclusive:
      result_ = relation_.LockExclusive();
      break;
  }
}

TNvxRelationLock::~TNvxRelationLock() {
  if (!Held()) return;
  switch (kind_) {
    case TKind::Read:
      (void)relation_.ReadUnlock();
      break;
    case TKind::Write:
      (void)relation_.WriteUnlock();
      break;
    case TKind::Exclusive:
      (void)relation_.UnlockExclusive();
      break;
  }
}

TNvxResult TNvxRelation::ReadRecordHeld(int32_t RecordNo, uint8_t* Record, const TNvxRelationLock&) {
  return ReadRecord(RecordNo, Record);
}

TNvxResult TNvxRelation::ReadSingleRecord(int32_t RecordNo, uint8_t* Record) { return ReadRecord(RecordNo, Record); }

int32_t TNvxRelation::ReadRecordRunHeld(int32_t, int32_t, uint8_t*, const TNvxRelationLock&) { return 0; }

const uint8_t* TNvxRelation::RecordImageHeld(int32_t, const TNvxRelationLock&) { return nullptr; }

// Index files call this back before they read or write. While indexReadCovered_ is set, a read
// takes no lock of its own because the caller's lock covers it; a write still takes the write
// lock.
TNvxResult TNvxRelation::LockForIndex(bool Write) {
  if (Write) return WriteLock();
  return indexReadCovered_ ? TNvxResult::Success() : ReadLock();
}

// Holding the guard object is not enough: the relation's lock counts must also show that a read or
// write lock is in place now.
bool TNvxRelation::HeldLockStands(const TNvxRelationLock& Held) {
  return Held.HoldsReadOn(*this) && (ReadLockCount() > 0 || WriteLockCount() > 0);
}

// The flag is raised just when the caller's lock stands; otherwise it keeps its value and the
// index callbacks go on locking as usual. was_ keeps the earlier value, which matters when covers
// nest.
TNvxRelation::TIndexReadCover::TIndexReadCover(TNvxRelation& Relation, const TNvxRelationLock& Held)
    : flag_(Relation.indexReadCovered_), was_(Relation.indexReadCovered_) {
  if (Relation.HeldLockStands(Held)) flag_ = true;
}

// Mirrors LockForIndex. The flag must have the same value at lock and unlock, or a read lock would
// be released that was not taken, or left behind.
void TNvxRelation::UnlockForIndex(bool Write) {
  if (Write)
    (void)WriteUnlock();
  else if (!indexReadCovered_)
    (void)ReadUnlock();
}

// ---------------------------------------------------------------------------
// Names and kinds

uint8_t TNvxRelation::GetIndexKind(std::string_view Name) {
  // An index file lies beside its table: a name that could reach another folder is none.
  if (!platform::IsPlainFileName(Name)) return kIndexKindNone;
  // From level 4 on an index name has no extension and its prefix decides. "sys_In3" is a system
  // index, while "sys_In0" and "sys_Primary" fall through to kIndexKindOtherSystem. The "tmp"
  // prefix is matched with case, "sys_" without.
  if (GetLevel() >= 4) {
    if (!NvxExtractExtShort(Name).empty()) return kIndexKindNone;
    if (Name.starts_with(kTempPrefix)) return kIndexKindTemporary;
    if (!StartsWithText(Name, kSystemPrefix)) return kIndexKindUser;
    const std::string_view rest = Name.substr(kSystemPrefix.size());
    if (SameText(rest, "Id") || SameText(rest, "Inr")) return kIndexKindSystem;
    if (StartsWithText(rest, "In") && AllDigits(rest.substr(2)) && DigitsValue(rest.substr(2)) > 0)
      return kIndexKindSystem;
    return kIndexKindOtherSystem;
  }
  const std::string_view extension = NvxExtractExtShort(Name);
  // This test has to come before the next one: ".$$i" also has '$' as its second character and
  // would otherwise be taken for a temporary index.
  if (extension.empty() || SameText(extension, kIndexExtension) || SameText(extension, ".$$i")) return kIndexKindUser;
  if (extension.size() == 4 && extension[1] == '$') return kIndexKindTemporary;
  if (SameText(extension, ".inr") || SameText(extension, ".id")) return kIndexKindSystem;
  // Accepts ".in1" to ".in9". The ordinary ".ind" has the same length and start but has already
  // been answered as a user index above.
  if (extension.size() == 4 && StartsWithText(extension, ".in") && extension[3] >= '1' && extension[3] <= '9')
    return kIndexKindSystem;
  return kIndexKindNone;
}

// Numbers -3 to -1 and 1 to 9 have names; other numbers give an empty string. SystemIndexNumber
// goes the other way.
std::string TNvxRelation::GetSystemIndexName(int16_t Number) {
  if (GetLevel() >= 4) {
    switch (Number) {
      case -3:
        return "sys_Primary";
      case -2:
        return "sys_Id";
      case -1:
        return "sys_Inr";
      default:
        return Number >= 1 && Number <= 9 ? "sys_In" + std::to_string(Number) : std::string();
    }
  }
  std::string fileName;
  GetFileName(fileName);
  std::string base = NvxTableNameOfFile(fileName);
  base.resize(base.size() - NvxExtractExtShort(base).size());
  // The extension is cut off first, then the base is limited to 8 or 40 characters: at
  // kNvxOemLevel a base of 12 characters keeps its first 8.
  base.resize(std::min<size_t>(base.size(), GetLevel() == kNvxOemLevel ? 8 : 40));
  switch (Number) {
    case -3:
      return base;
    case -2:
      return base + ".id";
    case -1:
      return base + ".inr";
    default:
      return Number >= 1 && Number <= 9 ? base + ".in" + std::to_string(Number) : std::string();
  }
}

// Below level 4 the extension alone decides, so the name that GetSystemIndexName gives for -3,
// which has no extension, comes back as kNoSystemIndex. From level 4 on, -3 is recognised by its
// full name.
int16_t TNvxRelation::SystemIndexNumber(std::string_view Name) {
  if (GetLevel() >= 4) {
    if (SameText(Name, "sys_Inr")) return -1;
    if (SameText(Name, "sys_Id")) return -2;
    if (SameText(Name, "sys_Primary")) return -3;
    if (Name.size() == 7 && StartsWithText(Name, "sys_In") && Name[6] >= '1' && Name[6] <= '9')
      return static_cast<int16_t>(Name[6] - '0');
    return kNoSystemIndex;
  }
  const std::string_view extension = NvxExtractExtShort(Name);
  if (SameText(extension, ".inr")) return -1;
  if (SameText(extension, ".id")) return -2;
  if (extension.size() == 4 && StartsWithText(extension, ".in") && extension[3] >= '1' && extension[3] <= '9')
    return static_cast<int16_t>(extension[3] - '0');
  return kNoSystemIndex;
}

// Number 7 gives "tmp007" from level 4 on and the relation's name with ".$07" below it.
// TempIndexNumber reads the digits from these fixed places, so both must change together.
std::string TNvxRelation::GetTempIndexName(int32_t N) {
  char number[16];
  if (GetLevel() >= 4) {
    std::snprintf(number, sizeof number, "%.3d", N);
    return std::string(kTempPrefix) + number;
  }
  std::snprintf(number, sizeof number, "%.2d", N);
  return name_ + ".$" + number;
}

// Looks just at the digits: characters 4 to 6 of "tmp007" or the last two of ".$07", giving 7 in
// both cases. The prefix is not tested, so whether a name is temporary has to come from
// GetIndexKind. Anything but digits there gives -1.
int32_t TNvxRelation::TempIndexNumber(std::string_view Name) {
  const std::string_view extension = NvxExtractExtShort(Name);
  const std::string_view digits = GetLevel() >= 4 ? (Name.size() >= 6 ? Name.substr(3, 3) : std::string_view())
                                                  : (extension.size() >= 4 ? extension.substr(2, 2) : std::string_view());
  return AllDigits(digits) ? DigitsValue(digits) : -1;
}

// The directory depends on the kind of index and is put into Path first; the file name is
// appended. From level 4 on, index "sys_Id" of a table "Stock" gets the file name
// "Stock!sys_Id.ind", so tables sharing a folder do not collide.
void TNvxRelation::GetIndexFileName(std::string_view Name, std::string& Path) {
  GetDirectory(GetIndexKind(Name), Path);
  if (GetLevel() >= 4) {
    std::string table;
    GetName(table);
    Path += table + "!" + std::string(Name) + std::string(kIndexExtension);
  } else {
    Path += WithIndexExtension(Name);
  }
}

// ---------------------------------------------------------------------------
// Slots

uint8_t TNvxRelation::FreeIndexSlot() {
  const int16_t slots = IndexSlotCount(GetLevel());
  for (int16_t slot = 0; slot < slots; ++slot)
    if (GetIndex(static_cast<uint8_t>(slot)) == nullptr) return static_cast<uint8_t>(slot);
  return kNvxNoIndexSlot;
}

TNvxResult TNvxRelation::OpenIndex(std::string_view Name) {
  const uint8_t slot = FreeIndexSlot();
  if (slot == kNvxNoIndexSlot) return TNvxResult::Error(NvxErr::TooManyIndexes);
  AttachIndex(slot, Name);
  // Refilling a gap below the highest slot leaves this value alone; just a slot beyond it raises
  // it.
  highestIndexSlot_ = std::max<int16_t>(highestIndexSlot_, slot);
  return TNvxResult::Value(slot);
}

// Prepares the index object so that it can be opened or created later: name, kind, path, mode,
// callbacks and key order all depend on this relation and its level.
void TNvxRelation::ConnectIndexFile(TNvxIndexFile& Index, std::string_view Name) {
  const uint8_t kind = GetIndexKind(Name);
  std::string path;
  GetIndexFileName(Name, path);
  Index.SetLevel(GetLevel());
  Index.SetName(NvxAnsiToWide(Name));
  Index.SetKind(kind);
  Index.SetFileName(NvxAnsiToWide(path));
  // A temporary index stays writable even when the relation is read-only, since it has to be
  // filled after it is created.
  Index.SetOpenMode(IsReadOnly() && kind != kIndexKindTemporary, IsExclusive());
  // The callbacks and the comparison below keep a pointer to this relation, so the index object
  // must not be used after the relation is gone.
  Index.SetCallbacks([this](bool Write) { return LockForIndex(Write).Raw(); },
                     [this](bool Write) { UnlockForIndex(Write); },
                     [this](int16_t Number, std::u16string_view Argument) { SetError(Number, NvxWideToAnsi(Argument)); });
  Index.SetCompare(&TNvxRelation::CompareIndexKeys, this, &TNvxRelation::PlanIndexCompare);
}

// The answer is the state after the attempt; the reason for a failed opening is not passed on
// here. With MayOpen false nothing is opened and the call just asks.
bool TNvxRelation::EnsureIndexOpen(uint8_t Slot, bool MayOpen) {
  TNvxIndexFile* index = GetIndex(Slot);
  if (index == nullptr) return false;
  if (!index->IsOpen() && MayOpen) (void)OpenIndexFile(Slot);
  return index->IsOpen();
}

TNvxResult TNvxRelation::OpenIndexFile(uint8_t Slot) {
  const TFileChangeScope change(*this);
  TNvxIndexFile* index = GetIndex(Slot);
  if (index == nullptr) return TNvxResult::Error(NvxErr::IndexNotPresent);
  const std::string fileName = NvxWideToAnsi(index->FileName());
  const auto damaged = [&] {
    return Fail(NvxErr::IndexDamaged, fileName);
  };
  if (index->IsOpen()) return TNvxResult::Success();
  if (index->IsDamaged()) return damaged();
  int16_t opened;
  {
    const TNvxRelationLock lock(*this, TNvxRelationLock::TKind::Read);
    if (!lock.Held()) return lock.Result();
    // Both states are tested again because another user may have opened the file or marked it
    // damaged while this call waited for the lock.
    if (index->IsOpen()) return TNvxResult::Success();
    if (index->IsDamaged()) return damaged();
    opened = index->OpenFile();
  }
  // An index that opens but whose description does not fit the table's columns cannot order keys.
  // It is closed and marked damaged, so later calls stop at the damage test instead of reading the
  // file again.
  if (opened == 0 && !IsValidIndexDesc(index->Description())) {
    index->CloseFile();
    index->SetDamaged(true);
    return Fail(NvxErr::BadDefinitionForIndex, fileName);
  }
  // Just these two results lead to a rebuild, and just for system indexes. Other failures, and
  // failures of user or temporary indexes, go back to the caller unchanged.
  if ((opened == -1 || opened == -2) && IsSystemIndexKind(index->Kind())) {
    // A system index is part of the table: it is made anew from the records.
    const bool readOnly = index->IsReadOnly();
    // The rebuild creates and writes the file, which a read-only mode would forbid. The former
    // mode is put back whether or not the rebuild succeeds.
    index->SetOpenMode(false, IsExclusive());
    const TNvxResult rebuilt = RebuildIndex(Slot, GetCapacity(), {}, false);
    index->SetOpenMode(readOnly, IsExclusive());
    if (rebuilt.Failed()) {
      index->CloseFile();
      index->SetDamaged(true);
    } else {
      LogIndexRebuilt(*index);
    }
    return rebuilt;
  }
  return TNvxResult::FromRaw(opened);
}

TNvxResult TNvxRelation::FindIndex(std::string_view Name) {
  // Below level 4 the default extension is added before comparing, so a name given with or without
  // ".ind" finds the same slot.
  const std::u16string name = NvxAnsiToWide(GetLevel() >= 4 ? std::string(Name) : WithIndexExtension(Name));
  for (int16_t slot = FirstIndexSlot(); slot <= LastIndexSlot(); ++slot) {
    const TNvxIndexFile* index = GetIndex(static_cast<uint8_t>(slot));
    if (index != nullptr && services_.CompareWideStrings(index->Name(), name, TNvxCollateFlags::None) == 0) return TNvxResult::Value(slot);
  }
  return TNvxResult::Error(NvxErr::IndexNotPresent);
}

// The negative numbers name the three special indexes and 0 stands for no index. Positive numbers
// count on from the highest special slot: with those in slots 0, 1 and 2, number 1 is slot 3. With
// none of them present the count starts at slot 0.
int16_t TNvxRelation::IndexSlotOfNumber(int16_t N) {
  switch (N) {
    case 0:
      return -1;
    case -3:
      return primaryIndexSlot_;
    case -2:
      return idDisplayIndexSlot_;
    case -1:
      return recordIdIndexSlot_;
    default: {
      const auto bookmark = [](uint8_t Slot) { return Slot == kNvxNoIndexSlot ? -1 : int32_t{Slot}; };
      const int32_t highest =
          std::max({bookmark(primaryIndexSlot_), bookmark(idDisplayIndexSlot_), bookmark(recordIdIndexSlot_)});
      return static_cast<uint8_t>(highest + N);
    }
  }
}

// ---------------------------------------------------------------------------
// Navigation

namespace {

// The lock is taken before the index is opened and held through the step, so the tree cannot
// change in between. OpenIndexFile takes a read lock of its own inside this one, so read locks
// have to nest. Any failure to open is reported as IndexDamaged.
template <class TStep>
TNvxKeyResult StepThroughIndex(TNvxRelation& Relation, uint8_t Slot, TStep&& Step) {
  const TNvxRelationLock lock(Relation, TNvxRelationLock::TKind::Read);
  if (!lock.Held()) return TNvxKeyResult::FromIndex(lock.Result().Raw());
  if (!Relation.EnsureIndexOpen(Slot)) return TNvxKeyResult::Error(NvxErr::IndexDamaged);
  return TNvxKeyResult::FromIndex(Step(*Relation.GetIndex(Slot)));
}

} // namespace

TNvxKeyResult TNvxRelation::IndexFirst(uint8_t Slot, uint8_t* Key) {
  return StepThroughIndex(*this, Slot, [Key](TNvxIndexFile& Index) { return Index.First(Key); });
}

// Key works both ways: on entry it holds the key to step from, on return the key found.
// CheckNeighboursDiffer relies on the same rule when it walks an index.
TNvxKeyResult TNvxRelation::IndexNext(uint8_t Slot, uint8_t* Key) {
  return StepThroughIndex(*this, Slot, [Key](TNvxIndexFile& Index) { return Index.Next(Key); });
}

TNvxKeyResult TNvxRelation::IndexLast(uint8_t Slot, uint8_t* Key) {
  return StepThroughIndex(*this, Slot, [Key](TNvxIndexFile& Index) { return Index.Last(Key); });
}

TNvxKeyResult TNvxRelation::IndexPrior(uint8_t Slot, uint8_t* Key) {
  return StepThroughIndex(*this, Slot, [Key](TNvxIndexFile& Index) { return Index.Prior(Key); });
}

// For walks that already hold a read lock and want to avoid locking again on each step. If that
// lock no longer stands, the step goes through IndexNext or IndexPrior, which lock for themselves.
TNvxKeyResult TNvxRelation::IndexStepHeld(uint8_t Slot, uint8_t* Key, bool Forward, const TNvxRelationLock& Held) {
  if (!HeldLockStands(Held))
    return Forward ? IndexNext(Slot, Key) : IndexPrior(Slot, Key);
  if (!EnsureIndexOpen(Slot)) return TNvxKeyResult::Error(NvxErr::IndexDamaged);
  TNvxIndexFile& index = *GetIndex(Slot);
  // Batched keys go in first; a batch that cannot go in fails the step.
  if (index.HasPendingKeys()) {
    // Applying the batch goes through the index file, so the cover is needed for its read
    // callbacks. It ends with this block, before the tree is stepped directly.
    const TIndexReadCover cover(*this, Held);
    if (const int16_t applied = index.ApplyBatch(); applied != 0) return TNvxKeyResult::FromIndex(applied);
  }
  // The walk's lock covers the index file's read level: the tree steps
  // without the index file's lock callbacks. A step that fails leaves Key as
  // it was and is taken again through the index file, which reports it.
  TNvxBTree& tree = index.Tree();
  if (const int16_t stepped = Forward ? tree.Next(Key) : tree.Prior(Key); stepped != kNvxBTreeFailed)
    return TNvxKeyResult::FromIndex(stepped);
  // The cover pairs the index file's lock and unlock within the step.
  const TIndexReadCover cover(*this, Held);
  return TNvxKeyResult::FromIndex(Forward ? index.Next(Key) : index.Prior(Key));
}

// ---------------------------------------------------------------------------
// Creating and filling

TNvxResult TNvxRelation::CreateIndexFromText(std::string_view Name, std::string_view Definition,
                                             const TNvxIndexProgress& Progress, int32_t Capacity, bool Unique) {
  TNvxCoder* coder = services_.Coder();
  hvPrecondition(coder != nullptr, "index definitions are compiled by the session's compiler");
  TNvxIndexFieldList desc{};
  if (const int16_t compiled = coder->CompileIndexKey(Definition, static_cast<TNvxRltnIdx>(relationNumber_), desc);
      compiled < 0)
    return TNvxResult::FromRaw(compiled);
  const int16_t level = GetLevel();
  if (NvxIndexPartCount(desc) > MaxKeyParts(level)) return Fail(NvxErr::TooManyIndexLevels, Definition);
  // The stored key length is 4 more than the sum of the part lengths, as IsValidIndexDesc
  // requires, so 4 is taken off before comparing with the limit.
  if (NvxIndexKeyLength(desc) - 4 > MaxKeyLength(level)) return Fail(NvxErr::IndexInfoTooLarge, Definition);
  return CreateIndex(Name, desc, Progress, Capacity, Unique);
}

// The tests before the write lock change nothing that has to be undone, apart from unused indexes
// dropped to free a slot. Once OpenIndex has taken a slot, each failure must give it back through
// RemoveIndex.
TNvxResult TNvxRelation::CreateIndex(std::string_view Name, const TNvxIndexFieldList& Desc,
                                     const TNvxIndexProgress& Progress, int32_t Capacity, bool Unique) {
  if (!platform::IsPlainFileName(Name)) return Fail(NvxErr::IllegalFileName, Name);
  const uint8_t kind = GetIndexKind(Name);
  if (kind == kIndexKindNone) return Fail(NvxErr::InvalidIndexName, Name);
  // Temporary indexes need no right to be created; other kinds need kNvxOpenIndex among the
  // relation's open flags.
  if (kind != kIndexKindTemporary && (OpenFlags() & kNvxOpenIndex) == 0)
    return Fail(NvxErr::NoRightToCreateIndex, Name);
  // Making room comes before the write lock is taken, because DropUnusedIndexes asks for the
  // exclusive lock.
  if (FreeIndexSlot() == kNvxNoIndexSlot && !DropUnusedIndexes()) return Fail(NvxErr::TooManyIndexes, Name);
  if (!IsValidIndexDesc(Desc)) return Fail(NvxErr::BadIndexDefinition, Name);
  const std::string fileName = GetLevel() >= 4 ? std::string(Name) : WithIndexExtension(Name);
  std::string path;
  GetIndexFileName(fileName, path);
  // This error and the next one tell CreateTempIndex that a name is taken and that it should try
  // another number, so their error numbers must stay distinct from real failures.
  if (FindIndex(fileName).Ok() || FulltextIndexOf(fileName) >= 1) return Fail(NvxErr::IndexAlreadyOpen, fileName);
  if (ThvFileSystem* fs = GetFileSystem(kind); fs != nullptr && fs->FileExists(path))
    return Fail(NvxErr::IndexFileExists, path);

  const TNvxRelationLock lock(*this, TNvxRelationLock::TKind::Write);
  if (!lock.Held()) return lock.Result();
  const TNvxResult opened = OpenIndex(fileName);
  if (opened.Failed()) return Fail(opened.ErrorNumber(), Name);
  const auto slot = static_cast<uint8_t>(opened.Value());
  TNvxIndexFile& index = *GetIndex(slot);
  // The description has to be in place before the build, which takes the key length and order from
  // it. MarkUnique makes RebuildIndex compare neighbouring keys at the end.
  int16_t described = index.SetDescription(Desc);
  if (described == 0 && Unique) described = index.MarkUnique();
  if (described < 0) {
    RemoveIndex(slot);
    return Fail(static_cast<int16_t>(-described), Name);
  }
  if (const TNvxResult built = RebuildIndex(slot, Capacity, Progress, false); built.Failed()) {
    RemoveIndex(slot);
    return built;
  }
  // The list is stored after the build has succeeded, so a failed index does not get recorded in
  // it.
  StoreIndexList();
  return TNvxResult::Value(slot);
}

// Tries the numbers 1 to 99 until a name is free. Success or an error other than a taken name ends
// the search at once; after 99 taken names the last error is returned.
TNvxResult TNvxRelation::CreateTempIndex(const TNvxIndexFieldList& Desc, bool Unique) {
  TNvxResult result = TNvxResult::Error(NvxErr::IndexFileExists);
  for (int32_t n = 1; n <= 99; ++n) {
    result = CreateIndex(GetTempIndexName(n), Desc, {}, GetCapacity(), Unique);
    if (result != TNvxResult::Error(NvxErr::IndexFileExists) && result != TNvxResult::Error(NvxErr::IndexAlreadyOpen))
      return result;
  }
  return result;
}

void TNvxRelation::LogIndexRebuilt(const TNvxIndexFile& Index) {
  // A log that cannot take the line does not keep the table shut.
  try {
    services_.WriteLogLine(1, u"TNvxTable",
                           u"Index \"" + Index.FileName() + u"\" did not open; made anew from the records of " +
                               NvxAnsiToWide(Name()));
  } catch (const std::exception&) {
  }
}

// Fills an index from all records. With Refill the existing file is opened and cleared; without it
// a new file is created. Records are then read, turned into keys, sorted in batches and inserted,
// and the file is closed and opened again.
TNvxResult TNvxRelation::RebuildIndex(uint8_t Slot, int32_t Capacity, const TNvxIndexProgress& Progress, bool Refill) {
  const TFileChangeScope change(*this);
  TNvxIndexFile* index = GetIndex(Slot);
  if (index == nullptr) return TNvxResult::Error(NvxErr::IndexNotPresent);
  // The index is made anew from the records: its batch is no use to it.
  TNvxBTree& tree = index->StoredTree();
  const std::string fileName = NvxWideToAnsi(index->FileName());
  // A failed rebuild leaves the tree's error state set for the table's checks.
  const auto failed = [&tree](TNvxResult Result) {
    if (tree.ErrorState() == 0) tree.SetErrorState(kNvxBTreeDamaged);
    return Result;
  };
  // The old error state is cleared first, so that what is found in it later comes from this
  // rebuild.
  tree.SetErrorState(0);
  if (Refill && !EnsureIndexOpen(Slot)) {
    const int16_t last = services_.ErrorCode();
    return failed(last < 0 ? TNvxResult::FromRaw(last) : TNvxResult::Error(NvxErr::IndexDamaged));
  }
  if (!IsValidIndexDesc(index->Description()))
    return failed(Fail(NvxErr::BadDefinitionForIndex, NvxWideToAnsi(index->Name())));
  // The page size is chosen from the key length and the expected number of records; a Capacity
  // below 1 means the relation's own capacity. Refill keeps the file's page size.
  const int16_t prepared =
      Refill ? index->Clear()
             : index->CreateFile(TNvxBTree::ChoosePageSize(GetLevel(), index->KeyLength(),
                                                           Capacity < 1 ? GetCapacity() : Capacity));
  if (prepared != 0) {
    if (tree.IsOpen()) index->CloseFile();
    // The tree's own error is preferred as the more exact cause. Otherwise the result's sign is
    // dropped, because Fail takes a positive error number.
    const int16_t code = tree.ErrorState() != 0 ? static_cast<int16_t>(tree.ErrorState())
                                                : static_cast<int16_t>(prepared < 0 ? -prepared : prepared);
    return failed(Fail(code, fileName));
  }

  const int32_t records = std::max(GetRecordCount(), 0);
  // Each record counts twice, once when its key is built and once when it is inserted: 1,000
  // records give 2,000 steps. Counts whose double would overflow are held at INT32_MAX.
  const int32_t total = records > INT32_MAX / 2 ? INT32_MAX : 2 * records;
  const int32_t step = NvxProgressStep(total);
  int32_t done = 0;
  const auto counted = [&] {
    if (++done % step == 0 && Progress) Progress(done, total);
  };
  TNvxResult result = TNvxResult::Success();
  {
    const TSortScope sort(services_.Sorter(), kRebuildSortLimit);
    // A refill changes an index already in use and inserts through InsertKeyLocked, so it holds
    // the write lock for the whole run. A new file needs just stable records and takes the read
    // lock.
    const TNvxRelationLock lock(*this, Refill ? TNvxRelationLock::TKind::Write : TNvxRelationLock::TKind::Read);
    if (!lock.Held()) return failed(Fail(lock.Result().ErrorNumber(), name_));
    if (Progress) Progress(0, total);
    TNvxSorter& sorter = services_.Sorter();
    const int32_t keyLength = index->KeyLength();
    // With 40 entries on a full page a batch holds 4,000 keys. The lower bound of 1 keeps the
    // batch size above zero.
    const int32_t batchSize = std::max(tree.MaxEntries(), 1) * kBatchPages;
    std::vector<uint8_t> key(static_cast<size_t>(keyLength));
    int32_t inBatch = 0;
    for (int32_t recordNo = 1; recordNo <= records && result.Ok(); ++recordNo) {
      if (ReadRecord(recordNo, RecordBuffer()).Failed()) {
        result = Fail(NvxErr::ErrorReadingFile, fileName);
        break;
      }
      result = BuildKey(RecordBuffer(), index->Description(), key.data(), recordNo);
      if (result.Failed()) break;
      sorter.Add(key.data(), static_cast<uint16_t>(keyLength));
      if (sorter.EofFlag()) {
        result = Fail(NvxErr::OutOfMemory, fileName);
        break;
      }
      counted();
      // The last record also ends a batch: 10,500 records with batches of 4,000 are inserted as
      // 4,000, 4,000 and 2,500. An empty table skips the loop and leaves an empty index.
      if (++inBatch == batchSize || recordNo == records) {
        result = InsertSortedBatch(*index, Refill, counted);
        inBatch = 0;
      }
    }
    // Equal keys may come from different batches, so uniqueness can be judged just after the last
    // batch is in the tree.
    if (result.Ok() && index->IsUnique()) result = CheckNeighboursDiffer(*index);
  }
  if (result.Failed()) return failed(result);
  if (const int16_t closed = index->CloseFile(); closed != 0) return failed(TNvxResult::FromRaw(closed));
  if (Progress) Progress(total, total);
  if (const int16_t reopened = index->OpenFile(); reopened != 0)
    return Fail(static_cast<int16_t>(-reopened), NvxWideToAnsi(index->Name()));
  return TNvxResult::Success();
}

TNvxResult TNvxRelation::InsertSortedBatch(TNvxIndexFile& Index, bool Refill, const std::function<void()>& Counted) {
  // Taken out in order, the keys go in interleaved: M, then M parked on the
  // stack while M + 1 go in, then the parked ones last first, and so on (M
  // the tree's fewest entries per page), so that pages fill evenly instead
  // of being split at the right edge only.
  TNvxSorter& sorter = services_.Sorter();
  TNvxStack& stack = services_.Stack();
  const std::span<const uint8_t> desc = Index.Description();
  // CompareKeys is the relation's own key order, so the batch comes out in the order in which the
  // tree will hold it. The desc span points into the index's description, which must stay
  // unchanged during the sort.
  sorter.Sort([this, desc](const uint8_t* A, const uint8_t* B, bool&, void*) {
    uint8_t distinct = 1;
    return CompareKeys(A, B, distinct, desc);
  });
  // If an insert fails, keys may still be parked; this scope takes them off the shared stack on
  // return.
  const TStackScope parked(stack);
  const auto keyLength = static_cast<uint32_t>(Index.KeyLength());
  const int32_t m = std::max(Index.StoredTree().MinEntries(), 1);
  std::vector<uint8_t> key(keyLength);
  const auto insert = [&]() {
    const int16_t inserted = Refill ? Index.InsertKeyLocked(key.data()) : Index.InsertKey(key.data());
    if (inserted != 0) return Fail(NvxErr::CannotInsertIntoIndex, NvxWideToAnsi(Index.FileName()));
    Counted();
    return TNvxResult::Success();
  };
  const auto insertNext = [&](int32_t Count) {
    for (int32_t i = 0; i < Count && !sorter.Eof(); ++i) {
      sorter.Next(key.data());
      if (const TNvxResult inserted = insert(); inserted.Failed()) return inserted;
    }
    return TNvxResult::Success();
  };
  // With M = 2 and keys 1 to 12 the order is 1, 2, then 5, 6, 7, 4, 3, then 10, 11, 12, 9, 8.
  TNvxResult result = insertNext(m);
  while (result.Ok() && !sorter.Eof()) {
    int32_t pushed = 0;
    for (; pushed < m && !sorter.Eof(); ++pushed) {
      sorter.Next(key.data());
      stack.Push(key.data(), keyLength);
    }
    // When the sorter runs dry while keys are being parked, this inserts nothing and the parked
    // keys still go in below. With M = 2 and three keys, 1 and 2 go in first, then 3 is parked and
    // taken back.
    result = insertNext(m + 1);
    for (; result.Ok() && pushed > 0; --pushed) {
      stack.Pop(key.data(), keyLength);
      result = insert();
    }
  }
  // Cleared after a failure as well, so that keys of this batch do not turn up in the next one.
  sorter.Clear();
  if (result.Failed()) return result;
  const int16_t flushed = Index.Flush();
  return flushed == 0 ? TNvxResult::Success() : TNvxResult::FromRaw(flushed);
}

TNvxResult TNvxRelation::CheckNeighboursDiffer(TNvxIndexFile& Index) {
  // Keys with equal parts lie next to each other: one walk finds them all.
  const std::span<const uint8_t> desc = Index.Description();
  const auto keyLength = static_cast<size_t>(Index.KeyLength());
  std::vector<uint8_t> previous(keyLength), current(keyLength);
  int16_t step = Index.First(previous.data());
  while (step == 0) {
    // Next steps on from the key it is given, so current starts as a copy of previous. The swap at
    // the end of the loop then makes the key found the next one to compare with.
    current = previous;
    step = Index.Next(current.data());
    if (step != 0) break;
    if (CompareKeyPartsOf(Index, previous.data(), current.data()) == 0) {
      std::string text;
      FormatIndexDesc(desc, true, text, 1, false);
      return Fail(NvxErr::RecordsMustBeUnique, text);
    }
    previous.swap(current);
  }
  // A positive step is the normal end of the walk, including an empty index where First already
  // finds nothing. A negative one is an error and is passed on.
  return step < 0 ? TNvxResult::FromRaw(step) : TNvxResult::Success();
}

// ---------------------------------------------------------------------------
// Removing

void TNvxRelation::RemoveIndex(uint8_t Slot) {
  const TFileChangeScope change(*this);
  TNvxIndexFile* index = GetIndex(Slot);
  if (index == nullptr) return;
  ThvFileSystem* fs = GetFileSystem(index->Kind());
  const std::string path = NvxWideToAnsi(index->FileName());
  if (index->IsOpen()) {
    // Changes not yet written are thrown away before closing, as the file is about to be deleted.
    index->DiscardChanges();
    index->CloseFile();
  }
  (void)DetachIndex(Slot);
  if (fs != nullptr) fs->DeleteFile(path);
}

// System indexes are refused, and user indexes need kNvxOpenIndex. If the relation is open, its
// listeners are asked as well, and one that still uses the index can clear allowed.
TNvxResult TNvxRelation::CanRemoveIndex(uint8_t Slot) {
  const TNvxIndexFile* index = GetIndex(Slot);
  if (index == nullptr) return TNvxResult::Error(NvxErr::IndexNotPresent);
  const uint8_t kind = index->Kind();
  if (IsSystemIndexKind(kind) || (kind != kIndexKindTemporary && (OpenFlags() & kNvxOpenIndex) == 0))
    return TNvxResult::Error(NvxErr::NoPermission);
  if (!IsOpen()) return TNvxResult::Success();
  bool allowed = true;
  for (int32_t i = 0; i < ListenerCount(); ++i) GetListener(i)->CanRemoveIndex(Slot, allowed);
  return allowed ? TNvxResult::Success() : TNvxResult::Error(NvxErr::IndexStillInUse);
}

bool TNvxRelation::DropUnusedIndexes() {
  const auto mayGo = [this](int16_t Slot) {
    const TNvxIndexFile* index = GetIndex(static_cast<uint8_t>(Slot));
    if (index == nullptr) return false;
    if (index->Kind() == kIndexKindTemporary) return CanRemoveIndex(static_cast<uint8_t>(Slot)).Ok();
    // A damaged system index may give up its slot without CanRemoveIndex, which would refuse any
    // system index.
    return IsSystemIndexKind(index->Kind()) && index->IsDamaged();
  };
  bool any = false;
  // This first pass avoids asking for the exclusive lock when there is nothing to drop. The answer
  // may be out of date once the lock is held, so the removal loop asks mayGo again for each slot.
  for (int16_t slot = FirstIndexSlot(); slot <= LastIndexSlot() && !any; ++slot) any = mayGo(slot);
  if (!any) return false;
  const TNvxRelationLock lock(*this, TNvxRelationLock::TKind::Exclusive);
  if (!lock.Held()) return false;
  bool removed = false;
  // Running from the top down keeps the slots still to be visited in range even if a removal
  // lowers the last slot.
  for (int16_t slot = LastIndexSlot(); slot >= FirstIndexSlot(); --slot) {
    if (!mayGo(slot)) continue;
    RemoveIndex(static_cast<uint8_t>(slot));
    IndexRemoved(static_cast<uint8_t>(slot));
    removed = true;
  }
  return removed;
}

// ---------------------------------------------------------------------------
// Finding an index for columns

int16_t TNvxRelation::FindIndexForFields(std::string_view FieldsText, bool Exact) {
  TNvxCoder* coder = services_.Coder();
  hvPrecondition(coder != nullptr, "field lists are compiled by the session's compiler");
  TNvxIndexFieldList given{};
  if (coder->CompileIndexKey(FieldsText, static_cast<TNvxRltnIdx>(relationNumber_), given) < 0) return -1;
  const int32_t count = NvxIndexPartCount(given);
  for (int16_t slot = FirstIndexSlot(); slot <= LastIndexSlot(); ++slot) {
    if (!EnsureIndexOpen(static_cast<uint8_t>(slot))) continue;
    const TNvxIndexFieldList& desc = GetIndex(static_cast<uint8_t>(slot))->Description();
    const int32_t parts = NvxIndexPartCount(desc);
    if (count == 0 || count > parts || (Exact && count != parts)) continue;
    bool same = true;
    for (int32_t i = 1; i <= count && same; ++i) same = NvxIndexDescPart(given, i).Column == NvxIndexDescPart(desc, i).Column;
    // An expression key has the same Column value whatever its expression, so the texts must be
    // compared by the compiler as well.
    if (same && NvxIndexDescIsExpression(given))
      same = coder->SameExpression(0, static_cast<TNvxRltnIdx>(relationNumber_),
                                   NvxAnsiToWide(NvxIndexDescExpression(given)),
                                   NvxAnsiToWide(NvxIndexDescExpression(desc)));
    if (same) return slot;
  }
  return -1;
}

int16_t TNvxRelation::FindOrCreateIndex(const TNvxIndexFieldList& Desc, bool Exact, bool Create) {
  // Besides the columns, the lengths must agree. Without Exact a shorter given length is accepted
  // on the index's last part: 20 asked of a last part of 30 matches, but not if another part
  // follows, since that part would be ordered within the longer text.
  const auto matches = [&](const TNvxIndexFieldList& Index) {
    for (int32_t i = 1; i <= kNvxIndexMaxParts; ++i) {
      const TNvxIndexPart given = NvxIndexDescPart(Desc, i);
      const TNvxIndexPart part = NvxIndexDescPart(Index, i);
      if (given.Column == 0) return !Exact || part.Column == 0;
      if (part.Column == 0 || given.Column != part.Column) return false;
      const bool lastOfIndex = NvxIndexDescPart(Index, i + 1).Column == 0;
      if (given.Length != part.Length && !(given.Length < part.Length && lastOfIndex && !Exact)) return false;
    }
    return true;
  };
  TNvxCoder* coder = services_.Coder();
  for (int16_t slot = FirstIndexSlot(); slot <= LastIndexSlot(); ++slot) {
    if (!EnsureIndexOpen(static_cast<uint8_t>(slot))) continue;
    const TNvxIndexFieldList& desc = GetIndex(static_cast<uint8_t>(slot))->Description();
    if (!matches(desc)) continue;
    // Without a compiler two expressions cannot be shown to be equal, so the slot is passed over.
    if (NvxIndexDescIsExpression(Desc) &&
        (coder == nullptr || !coder->SameExpression(0, static_cast<TNvxRltnIdx>(relationNumber_),
                                                    NvxAnsiToWide(NvxIndexDescExpression(Desc)),
                                                    NvxAnsiToWide(NvxIndexDescExpression(desc)))))
      continue;
    return slot;
  }
  // A negative record count stops here; RebuildIndex would treat it as zero and build an empty
  // index.
  if (!Create || IsReadOnly() || GetRecordCount() < 0) return -1;
  const TNvxResult created = CreateTempIndex(Desc, false);
  return created.Ok() ? created.Value() : int16_t{-1};
}

// Widens the short description into the full form, so that both forms follow the same matching and
// creation rules.
int16_t TNvxRelation::FindIndexForDesc(const TNvxShortIndexFieldList& ShortDesc, bool Exact, bool Create) {
  TNvxIndexFieldList desc{};
  IndexFieldsFromShort(desc, ShortDesc);
  return FindOrCreateIndex(desc, Exact, Create);
}
