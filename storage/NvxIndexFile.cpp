// Index files: the description in the tree's header, the key count and the
// distinct-keys flag, and every tree call between the owner's lock callbacks.

#include "storage/NvxIndexFile.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "foundation/NvxCodePage.h"
#include "foundation/NvxErrors.h"
#include "foundation/hvMemory.h"
#include "platform/Invariant.h"
#include "storage/NvxIndexKeyPlan.h"

namespace {

// The part type of a part that an open index does not have.
constexpr uint8_t kNoPartType = 157;

// Owner's area, levels 4 and 5.
constexpr int32_t kWideExpressionFlag = 5, kWideUniqueFlag = 6, kWidePartCount = 7, kWideParts = 9;
// Owner's area, levels 1 to 3: ten parts, the distinct flag, the key count, the key length.
constexpr int32_t kNarrowKeyLength = 55, kNarrowAreaSize = 57;
// Longest expression text of the narrow area (bytes 11 to 49), and of a unique
// index, whose 10th part (bytes 45 to 49) holds the mark.
constexpr int32_t kNarrowExpressionMax = 39, kNarrowUniqueExpressionMax = 34;

// The 16-bit fields of descriptions; the callers keep At + 2 within Bytes.
int16_t ReadInt16(std::span<const uint8_t> Bytes, size_t At) {
  // The sign matters to DecodeDescription: a stored count of 0xFFFF arrives as -1 and is refused
  // by the range checks there.
  return static_cast<int16_t>(ThvMemory::ReadWord(Bytes.data(), static_cast<int32_t>(At)));
}

void WriteInt16(std::span<uint8_t> Bytes, size_t At, int32_t Value) {
  ThvMemory::WriteWord(Bytes.data(), static_cast<int32_t>(At), static_cast<uint16_t>(Value));
}

// Its column is 0, the value that ends a part list, so NvxIndexPartCount does not count the mark
// as a part.
const TNvxIndexPart kUniqueMark{0, 0, kNvxUniqueMarkType};

} // namespace

// ---- descriptions

TNvxIndexPart NvxIndexDescPart(std::span<const uint8_t> Desc, int32_t I) {
  // A part outside the description reads as an empty one. NvxIndexDescMatches relies on this when
  // it compares descriptions of different sizes.
  if (I < 1 || size_t(I) * kNvxIndexPartSize > Desc.size()) return {};
  const size_t at = size_t(I - 1) * kNvxIndexPartSize;
  // A part takes five bytes: column word, length word, type byte. Part 3, for example, lies in
  // bytes 10 to 14.
  return {ReadInt16(Desc, at), ReadInt16(Desc, at + 2), Desc[at + 4]};
}

void NvxSetIndexDescPart(std::span<uint8_t> Desc, int32_t I, const TNvxIndexPart& Part) {
  // A part that does not fit is dropped without a word; callers that must know check the number
  // themselves.
  if (I < 1 || size_t(I) * kNvxIndexPartSize > Desc.size()) return;
  const size_t at = size_t(I - 1) * kNvxIndexPartSize;
  WriteInt16(Desc, at, Part.Column);
  WriteInt16(Desc, at + 2, Part.Length);
  Desc[at + 4] = Part.Type;
}

// Counting stops at the first part whose column is 0, so parts behind a gap do not exist for the
// callers. For an expression the result means nothing, because the text lies where further parts
// would be.
int32_t NvxIndexPartCount(std::span<const uint8_t> Desc) {
  const int32_t parts = static_cast<int32_t>(Desc.size() / kNvxIndexPartSize);
  int32_t count = 0;
  while (count < parts && NvxIndexDescPart(Desc, count + 1).Column != 0) ++count;
  return count;
}

int32_t NvxIndexKeyLength(std::span<const uint8_t> Desc) {
  if (NvxIndexDescIsExpression(Desc)) return kNvxExpressionKeyLength;
  // The sum starts with the four bytes in front of the parts, which NvxClearKey leaves alone.
  // Parts of 4 and 21 bytes give a key of 29.
  int32_t length = 4;
  for (int32_t i = 1, n = NvxIndexPartCount(Desc); i <= n; ++i) length += NvxIndexDescPart(Desc, i).Length;
  return length;
}

bool NvxIndexDescIsExpression(std::span<const uint8_t> Desc) {
  return NvxIndexDescPart(Desc, 1).Column == kNvxExpressionColumn;
}

bool NvxIndexDescHasColumn(std::span<const uint8_t> Desc, int32_t Column) {
  for (int32_t i = 1, n = NvxIndexPartCount(Desc); i <= n; ++i) {
    const int16_t word = NvxIndexDescPart(Desc, i).Column;
    // The expression marker is ruled out before masking, since its low bits could pass for a
    // column number. The mask removes the descending flag, so a column is found in either
    // direction.
    if (word != kNvxExpressionColumn && (word & kNvxIndexColumnMask) == Column) return true;
  }
  return false;
}

int32_t NvxIndexDescColumn(std::span<const uint8_t> Desc, int32_t I) {
  return NvxIndexDescPart(Desc, I).Column & kNvxIndexColumnMask;
}

// Compares up to the point where both lists end, so leftover bytes behind the last part do not
// matter. The whole column word is compared: the same column ascending in one and descending in
// the other is no match.
bool NvxIndexDescMatches(std::span<const uint8_t> Desc, std::span<const uint8_t> Parts) {
  const int32_t most = static_cast<int32_t>(std::max(Desc.size(), Parts.size()) / kNvxIndexPartSize);
  for (int32_t i = 1; i <= most; ++i) {
    const TNvxIndexPart a = NvxIndexDescPart(Desc, i), b = NvxIndexDescPart(Parts, i);
    if (a.Column == 0 && b.Column == 0) return true;
    if (a != b) return false;
  }
  return true;
}

void NvxSetPartDescending(std::span<uint8_t> Desc, int32_t I, bool Descending) {
  TNvxIndexPart part = NvxIndexDescPart(Desc, I);
  const uint16_t word = static_cast<uint16_t>(part.Column);
  // The bits are changed in an unsigned copy to keep the sign of the word out of it. Ascending
  // keeps only the column number. For a part number out of range nothing is stored.
  part.Column = static_cast<int16_t>(Descending ? word | kNvxIndexDescending : word & kNvxIndexColumnMask);
  NvxSetIndexDescPart(Desc, I, part);
}

std::string NvxIndexDescExpression(std::span<const uint8_t> Desc) {
  if (Desc.size() <= size_t(kNvxExpressionTextOffset)) return {};
  // The length byte is cut to what is left of the description. In the 50 bytes of ten parts, with
  // the length in byte 10, that is at most 39 characters.
  const size_t length = std::min<size_t>(Desc[kNvxExpressionTextOffset], Desc.size() - kNvxExpressionTextOffset - 1);
  return std::string(reinterpret_cast<const char*>(Desc.data()) + kNvxExpressionTextOffset + 1, length);
}

// The text follows the first part as a length byte and up to 255 characters, the most one such
// byte can count. The rest of the description stays zero.
TNvxIndexDesc NvxMakeExpressionDesc(uint8_t Type, int16_t Length, std::string_view Text) {
  TNvxIndexDesc desc{};
  NvxSetIndexDescPart(desc, 1, {kNvxExpressionColumn, Length, Type});
  ThvMemory::WriteShortString(desc.data(), kNvxExpressionTextOffset, 255, Text);
  return desc;
}

// Clears the parts only; the first four bytes of the key keep their value.
void NvxClearKey(uint8_t* Key, int32_t Length) {
  if (Length > 4) std::memset(Key + 4, 0, size_t(Length - 4));
}

void NvxCopyKey(uint8_t* Dest, const uint8_t* Source, int32_t Length) {
  // Moving instead of copying allows Dest and Source to overlap.
  if (Length > 0) std::memmove(Dest, Source, size_t(Length));
}

// ---- the index file: set-up and description

class TNvxIndexFile::LockGuard {
public:
  // Takes no lock itself: it is made only after Lock has returned 0, and then sees to the unlock
  // on every way out. Write must be the value given to Lock, because the owner's unlock callback
  // receives it again.
  LockGuard(TNvxIndexFile& Index, bool Write) : index_(Index), write_(Write) {}
  ~LockGuard() { index_.Unlock(write_); }
  LockGuard(const LockGuard&) = delete;
  LockGuard& operator=(const LockGuard&) = delete;

private:
  TNvxIndexFile& index_;
  bool write_;
};

TNvxIndexFile::TNvxIndexFile(std::unique_ptr<TNvxClientStorage> Storage)
    : tree_(std::make_unique<TNvxBTree>(std::move(Storage))) {
  tree_->SetLevel(level_);
}

TNvxIndexFile::~TNvxIndexFile() {
  // An owner that did not close the index: keys that cannot go in now go
  // with it.
  if (open_) (void)CloseFile();
  // The index is still open here only when CloseFile could not put the batch into the tree.
  // CloseUnwritten would not do, as it demands that no keys are waiting.
  if (open_) CloseTreeUnwritten();
}

void TNvxIndexFile::SetCallbacks(TNvxIndexLockProc Lock, TNvxIndexUnlockProc Unlock, TNvxIndexErrorProc Error) {
  lock_ = std::move(Lock);
  unlock_ = std::move(Unlock);
  error_ = std::move(Error);
}

// The owner's comparison resolved for one operation, and SetCompare's back
// on the tree when it ends (other callers use the tree between operations).
class TNvxIndexFile::PlannedCompareScope {
public:
  explicit PlannedCompareScope(TNvxIndexFile& Index)
      : index_(Index), planned_(Index.plan_ != nullptr && Index.plan_(Index.compareData_, Index, Index.planned_)) {
    if (!planned_) return;
    // The tree keeps a pointer to planned_, which is a member of the index and so outlives the
    // operation. When the owner offers no plan, the tree stays on the comparison set by
    // SetCompare.
    index_.tree_->UseCompare(&TNvxPlannedKeyCompare::KeysBefore, &index_.planned_);
    // A single integer part (with its flag byte) compares inline.
    if (TNvxIntegerKeyOrder order; index_.planned_.Plan->IntegerKeyOrder(order)) index_.tree_->UseIntegerKeyOrder(order);
  }
  ~PlannedCompareScope() {
    if (planned_) index_.tree_->UseCompare(index_.compare_, index_.compareData_);
  }
  PlannedCompareScope(const PlannedCompareScope&) = delete;
  PlannedCompareScope& operator=(const PlannedCompareScope&) = delete;

private:
  TNvxIndexFile& index_;
  bool planned_;
};

void TNvxIndexFile::SetCompare(TNvxBTreeCompare Compare, void* Data, TNvxIndexPlanProc Plan) {
  compare_ = Compare;
  compareData_ = Data;
  plan_ = Plan;
  // Both plans are dropped here, in SetLevel and in AdoptDescription, so that no plan outlives the
  // comparison, level or description it was set under.
  keyPlan_.reset();
  keyCopyPlan_.reset();
  tree_->SetCompare(this, compare_, compareData_);
}

// The reference returned lasts until the plan is replaced or dropped, so callers must not keep it
// across a change of comparison, level or description. Plan must not be null, since it is
// dereferenced at once.
const TNvxKeyPlan& TNvxIndexFile::SetKeyPlan(std::unique_ptr<TNvxKeyPlan> Plan) {
  keyPlan_ = std::move(Plan);
  return *keyPlan_;
}

const TNvxKeyCopyPlan& TNvxIndexFile::SetKeyCopyPlan(std::unique_ptr<TNvxKeyCopyPlan> Plan) {
  keyCopyPlan_ = std::move(Plan);
  return *keyCopyPlan_;
}

void TNvxIndexFile::SetLevel(int16_t Level) {
  keyPlan_.reset();
  keyCopyPlan_.reset();
  level_ = Level;
  tree_->SetLevel(Level);
}

int16_t TNvxIndexFile::SetDescription(const TNvxIndexDesc& Desc) {
  // The check comes before any change, so a refused description leaves the present one in force.
  if (const int16_t refused = CheckStorable(Desc, IsUnique()); refused != 0) return refused;
  AdoptDescription(Desc, NvxIndexDescIsExpression(Desc) ? NvxAnsiToWide(NvxIndexDescExpression(Desc)) : u"");
  ResizeKeyBuffers();
  return 0;
}

int16_t TNvxIndexFile::SetShortDescription(const TNvxShortIndexDesc& Desc) {
  TNvxIndexDesc wide;
  IndexFieldsFromShort(wide, Desc);
  return SetDescription(wide);
}

// Takes over a description already checked and derives the other fields from it. Text is held
// apart from desc_ because desc_ has the expression only in the ANSI code page, while levels 4 and
// 5 store it as UTF-16.
void TNvxIndexFile::AdoptDescription(const TNvxIndexDesc& Desc, std::u16string Text) {
  desc_ = Desc;
  keyPlan_.reset();
  keyCopyPlan_.reset();
  expression_ = NvxIndexDescIsExpression(desc_);
  // An expression counts as one part by definition; counting its description would take the text
  // bytes for further parts.
  partCount_ = expression_ ? 1 : NvxIndexPartCount(desc_);
  keyLength_ = NvxIndexKeyLength(desc_);
  expressionText_ = std::move(Text);
}

// Only levels 1 to 3 have limits here, as their unique mark occupies the tenth part. Nine parts
// can be unique, ten cannot; an expression of 35 characters can be stored, but not in a unique
// index.
int16_t TNvxIndexFile::CheckStorable(const TNvxIndexDesc& Desc, bool Unique) const {
  if (level_ >= 4) return 0;
  if (NvxIndexDescIsExpression(Desc)) {
    const int32_t most = Unique ? kNarrowUniqueExpressionMax : kNarrowExpressionMax;
    return Desc[kNvxExpressionTextOffset] > most ? -NvxErr::IndexInfoTooLarge : 0;
  }
  const int32_t parts = NvxIndexPartCount(Desc);
  if (parts > kNvxShortIndexParts || (parts == kNvxShortIndexParts && Unique)) return -NvxErr::TooManyIndexLevels;
  return 0;
}

int16_t TNvxIndexFile::MarkUnique() {
  // Tested as if already unique, before the flag is set, so a refusal leaves the index as it was.
  if (const int16_t refused = CheckStorable(desc_, true); refused != 0) return refused;
  unique_ = true;
  return 0;
}

int16_t TNvxIndexFile::MarkPrimary() {
  // A primary index is made unique first; when that is refused it does not become primary either.
  if (const int16_t refused = MarkUnique(); refused != 0) return refused;
  primary_ = true;
  return 0;
}

void TNvxIndexFile::ResizeKeyBuffers() {
  // Buffers not yet asked for stay unallocated. Existing ones are laid out anew and zeroed, so
  // pointers from GetKeyBuffer must not be used after a change of description.
  if (!keyBuffers_.empty()) keyBuffers_.assign(size_t(kKeyBuffers) * size_t(keyLength_), 0);
}

// The buffers share one block, made at the first request. With keys of 29 bytes, buffer 2 starts
// at byte 58. A pointer holds until the description changes or the index is closed.
uint8_t* TNvxIndexFile::GetKeyBuffer(int32_t I) {
  if (I < 0 || I >= kKeyBuffers) return nullptr;
  if (keyBuffers_.empty()) keyBuffers_.assign(size_t(kKeyBuffers) * size_t(keyLength_), 0);
  return keyBuffers_.data() + size_t(I) * size_t(keyLength_);
}

bool TNvxIndexFile::IsExpressionIndex() const { return open_ && expression_; }

bool TNvxIndexFile::IsPartAscending(int32_t I) const {
  // A closed index answers false, which therefore does not mean descending. A part number past the
  // last used part but within the maximum answers true, as its column word is 0.
  return open_ && I >= 1 && I <= kNvxIndexMaxParts && (NvxIndexDescPart(desc_, I).Column & kNvxIndexDescending) == 0;
}

int16_t TNvxIndexFile::PartLength(int32_t I) const {
  if (!open_ || I < 1 || I > kNvxIndexMaxParts) return -1;
  return NvxIndexDescPart(desc_, I).Length;
}

uint8_t TNvxIndexFile::PartType(int32_t I) const {
  if (!open_ || I < 1 || I > kNvxIndexMaxParts) return kNoPartType;
  return NvxIndexDescPart(desc_, I).Type;
}

// ---- the description in the header

std::vector<uint8_t> TNvxIndexFile::EncodeDescription() const {
  if (level_ < 4) {
    // Ten parts (or the expression's part and short text), the unique mark in
    // the 10th part, then the key length at 55.
    std::vector<uint8_t> area(kNarrowAreaSize, 0);
    // For an expression this copies the text too, since it lies in the same 50 bytes.
    // CheckStorable has made sure that it ends there and, in a unique index, before the tenth
    // part.
    std::copy_n(desc_.begin(), kNvxShortIndexDescSize, area.begin());
    if (IsUnique()) NvxSetIndexDescPart(area, kNvxShortIndexParts, kUniqueMark);
    WriteInt16(area, kNarrowKeyLength, keyLength_);
    return area;
  }
  // From byte 5: expression flag, unique flag, part count, then the parts or
  // the expression (type, length, UTF-16 text), then the key length.
  std::vector<uint8_t> area(kWideParts, 0);
  area[kWideExpressionFlag] = expression_ ? 1 : 0;
  area[kWideUniqueFlag] = IsUnique() ? 1 : 0;
  WriteInt16(area, kWidePartCount, partCount_);
  if (expression_) {
    const TNvxIndexPart part = NvxIndexDescPart(desc_, 1);
    // Fixed fields, two bytes for each unit, and the key length: a text of 20 characters gives 9 +
    // 5 + 40 + 2 = 56 bytes, with the key length at 54.
    area.resize(kWideParts + 5 + 2 * expressionText_.size() + 2);
    area[kWideParts] = part.Type;
    WriteInt16(area, kWideParts + 1, part.Length);
    WriteInt16(area, kWideParts + 3, static_cast<int32_t>(expressionText_.size()));
    for (size_t i = 0; i < expressionText_.size(); ++i) WriteInt16(area, kWideParts + 5 + 2 * i, expressionText_[i]);
  } else {
    // Only the parts in use are stored, so the key length moves with their number: for two parts
    // the area has 9 + 10 + 2 = 21 bytes and the length is at 19.
    area.insert(area.end(), desc_.begin(), desc_.begin() + partCount_ * kNvxIndexPartSize);
    area.resize(area.size() + 2);
  }
  WriteInt16(area, area.size() - 2, keyLength_);
  return area;
}

// Everything is read into locals and checked before AdoptDescription, so an area that is refused
// changes nothing in the index.
bool TNvxIndexFile::DecodeDescription(const std::vector<uint8_t>& Area, int32_t TreeKeyLength) {
  TNvxIndexDesc desc{};
  bool unique = false;
  std::u16string text;
  int32_t storedKeyLength;
  if (level_ < 4) {
    if (Area.size() < size_t(kNarrowAreaSize)) return false;
    std::copy_n(Area.begin(), kNvxShortIndexDescSize, desc.begin());
    const bool expression = NvxIndexDescIsExpression(desc);
    if (expression && desc[kNvxExpressionTextOffset] > kNarrowExpressionMax) return false;
    // The mark lies inside an expression text of more than 34 characters.
    if ((!expression || desc[kNvxExpressionTextOffset] <= kNarrowUniqueExpressionMax) &&
        NvxIndexDescPart(desc, kNvxShortIndexParts) == kUniqueMark) {
      // The mark belongs to the stored form only. In memory unique_ carries the fact, and
      // EncodeDescription puts the mark back.
      unique = true;
      NvxSetIndexDescPart(desc, kNvxShortIndexParts, {});
    }
    if (expression) text = NvxAnsiToWide(NvxIndexDescExpression(desc));
    storedKeyLength = ReadInt16(Area, kNarrowKeyLength);
  } else {
    if (Area.size() < size_t(kWideParts + 2)) return false;
    const bool expression = Area[kWideExpressionFlag] != 0;
    unique = Area[kWideUniqueFlag] != 0;
    const int32_t parts = ReadInt16(Area, kWidePartCount);
    if (expression) {
      if (parts != 1 || Area.size() < size_t(kWideParts + 7)) return false;
      const int32_t chars = ReadInt16(Area, kWideParts + 3);
      // A negative count is raised to 0 here because turning it into size_t would give a huge
      // number; the next line refuses it. The two bytes added there are for the key length behind
      // the text.
      const size_t end = size_t(kWideParts + 5) + 2 * size_t(std::max(chars, 0));
      if (chars < 0 || chars > 255 || end + 2 > Area.size()) return false;
      for (int32_t i = 0; i < chars; ++i)
        text.push_back(static_cast<char16_t>(ReadInt16(Area, kWideParts + 5 + 2 * size_t(i))));
      // The description gets the code page form, while the UTF-16 text is handed on as read, so
      // characters outside the code page are not lost when the description is written again.
      desc = NvxMakeExpressionDesc(Area[kWideParts], ReadInt16(Area, kWideParts + 1), NvxWideToAnsi(text));
      storedKeyLength = ReadInt16(Area, end);
    } else {
      const size_t end = size_t(kWideParts) + size_t(std::max(parts, 0)) * kNvxIndexPartSize;
      if (parts < 1 || parts > kNvxIndexMaxParts || end + 2 > Area.size()) return false;
      std::copy(Area.begin() + kWideParts, Area.begin() + static_cast<ptrdiff_t>(end), desc.begin());
      // A column of 0 among the parts would make the count come out lower than the stored one, and
      // an expression marker would contradict the expression flag; both are refused.
      if (NvxIndexPartCount(desc) != parts || NvxIndexDescIsExpression(desc)) return false;
      storedKeyLength = ReadInt16(Area, end);
    }
  }
  const int32_t keyLength = NvxIndexKeyLength(desc);
  // Three lengths must agree: the one computed from the parts, the one stored beside them and the
  // one of the tree. Otherwise keys would be built in another size than the tree holds.
  if (keyLength != storedKeyLength || keyLength != TreeKeyLength) return false;
  AdoptDescription(desc, std::move(text));
  unique_ = unique;
  return true;
}

// ---- file

int16_t TNvxIndexFile::CreateFile(int32_t PageSize) {
  // The file starts over: the keys waiting for the old tree go.
  if (open_) {
    // Must come before CloseFile, which would otherwise insert the waiting keys into the old tree
    // and, if that failed, keep the index open.
    DropBatch();
    (void)CloseFile();
  }
  tree_->SetLevel(level_);
  if (const int16_t refused = CheckStorable(desc_, IsUnique()); refused != 0) return refused;
  const std::vector<uint8_t> description = EncodeDescription();
  TNvxBTreeFormat format;
  // Tested before the lock is taken and the file made, so a description too large for the page
  // leaves the file untouched. When Define refuses the format, the test is skipped and the tree's
  // own CreateFile has to answer.
  if (format.Define(level_, PageSize, keyLength_) && int32_t(description.size()) > format.OwnerAreaSize()) {
    tree_->SetErrorState(kNvxBTreeBadDefinition);
    return -static_cast<int16_t>(kNvxBTreeBadDefinition);
  }
  if (const int16_t locked = Lock(true); locked != 0) return locked;
  LockGuard guard(*this, true);
  if (const int16_t created = tree_->CreateFile(fileName_, PageSize, keyLength_); created != 0) return created;
  const uint8_t zero[4] = {};
  const uint8_t distinct = 1;
  // The description goes first because its area also spans the bytes of the key count and the
  // distinct flag, and leaves them zero. A new index then starts with 0 keys and the flag at 1.
  if (tree_->WriteHeaderData(0, description.data(), static_cast<int32_t>(description.size())) != kNvxBTreeOk ||
      tree_->WriteHeaderData(KeyCountOffset(), zero, 4) != kNvxBTreeOk ||
      tree_->WriteHeaderData(DistinctOffset(), &distinct, 1) != kNvxBTreeOk) {
    // The state is taken before the tree is closed, so that closing cannot replace the reason
    // returned.
    const int16_t failed = -static_cast<int16_t>(tree_->ErrorState());
    tree_->CloseFile();
    return failed;
  }
  tree_->SetCompare(this, compare_, compareData_);
  open_ = true;
  damaged_ = false;
  return 0;
}

int16_t TNvxIndexFile::OpenFile() {
  if (open_) return 0;
  tree_->SetLevel(level_);
  // A refused lock is returned as it is and does not mark the index damaged, unlike a failure to
  // open or read the file below.
  if (const int16_t locked = Lock(false); locked != 0) return locked;
  bool opened = false;
  {
    // The inner block ends the lock as soon as the header has been checked.
    LockGuard guard(*this, false);
    if (tree_->OpenFile(fileName_, readOnly_, exclusive_) == 0) {
      std::vector<uint8_t> area(size_t(tree_->OwnerAreaSize()));
      // The order matters: the area must be read before it is decoded, and the key count is worth
      // comparing only in an area that decoded well.
      opened = tree_->ReadHeaderData(0, area.data(), static_cast<int32_t>(area.size())) == kNvxBTreeOk &&
               DecodeDescription(area, tree_->KeyLength()) &&
               RootHoldsKeyCount(ThvMemory::ReadInteger(area.data(), KeyCountOffset()));
      if (!opened) tree_->CloseFile(false);
    }
  }
  if (!opened) {
    damaged_ = true;
    return -static_cast<int16_t>(kNvxBTreeReadFailed);
  }
  tree_->SetCompare(this, compare_, compareData_);
  // The description read from the file may have another key length than the one set before.
  ResizeKeyBuffers();
  open_ = true;
  damaged_ = false;
  return 0;
}

bool TNvxIndexFile::RootHoldsKeyCount(int32_t KeyCount) {
  // A lost root page reads as an empty tree: the key count tells it apart.
  const int32_t height = tree_->GetHeight();
  const int32_t root = tree_->GetRootCount();
  // Negative values from the tree are failures, not sizes, and a negative count cannot be genuine.
  if (height < 0 || root < 0 || KeyCount < 0) return false;
  if (height == 0) return KeyCount == 0;
  // With one level the root holds all keys, so the numbers must be equal: a count of 12 needs 12
  // keys in the root. In a higher tree the root has only some of them, so it is merely required
  // not to be empty.
  return height == 1 ? root == KeyCount : root > 0;
}

// Reads the description straight from page 0 through the storage, without opening the tree or
// taking the owner's lock. Success changes the description but leaves the index closed.
int16_t TNvxIndexFile::ReadDescription() {
  if (open_) return 0;
  TNvxClientStorage& storage = tree_->Storage();
  bool read = false;
  try {
    storage.FileName = fileName_;
    storage.Open(true, false);
    std::unique_ptr<TNvxStoragePageSite> site = storage.CreateSite();
    site->LoadPage(0);
    int32_t pageSize = 0, keyLength = 0;
    TNvxBTreeFormat format;
    if (TNvxBTreeFormat::ReadDefinition(site->PageData(), storage.PageSize(), level_, pageSize, keyLength) &&
        format.Define(level_, pageSize, keyLength)) {
      // The first load uses whatever page size the storage has, which is enough to find the
      // definition. When the real size differs, the page is released before the size changes and
      // then loaded again, so that the owner's area is taken from a full page.
      if (storage.PageSize() != pageSize) {
        site->Release();
        storage.SetPageSize(pageSize);
        site->LoadPage(0);
      }
      const uint8_t* area = site->PageData() + format.OwnerAreaStart();
      read = DecodeDescription(std::vector<uint8_t>(area, area + format.OwnerAreaSize()), keyLength);
    }
    // The page site came from the storage and is given up before it closes. When an exception is
    // thrown, leaving the try block has already destroyed it before the handler runs.
    site.reset();
    storage.Close();
  } catch (const platform::Exception&) {
    storage.CloseQuietly();
  }
  return read ? 0 : -static_cast<int16_t>(kNvxBTreeReadFailed);
}

int16_t TNvxIndexFile::CloseFile() {
  // The batch goes in with the tree's other changes; keys that cannot go in
  // keep the index open (the failure reported as error 90).
  if (open_)
    if (const int16_t applied = EndBatch(); applied != 0) return applied;
  DropBatch();
  std::vector<uint8_t>().swap(keyBuffers_);
  // The tree may have been closed on its own; then only the state here has to follow.
  if (!tree_->IsOpen()) {
    open_ = false;
    return 0;
  }
  const int16_t result = tree_->CloseFile();
  // Set even when closing failed: the error is reported and returned, but the index counts as
  // closed and the call cannot be repeated on it.
  open_ = false;
  if (result != 0) ReportError(NvxErr::ErrorClosingFile, name_);
  return result;
}

void TNvxIndexFile::CloseUnwritten() noexcept {
  // For callers that know the batch is empty; waiting keys would be lost here.
  NVX_INVARIANT(!HasPendingKeys());
  CloseTreeUnwritten();
}

void TNvxIndexFile::CloseTreeUnwritten() noexcept {
  DropBatch();
  std::vector<uint8_t>().swap(keyBuffers_);
  if (tree_->IsOpen()) (void)tree_->CloseFile(false);
  open_ = false;
}

int16_t TNvxIndexFile::Flush(TNvxFlushSync Sync) {
  // A closed or read-only index has nothing to write, so this is success.
  if (!open_ || readOnly_) return 0;
  // A spill writes what the tree holds and leaves the batch waiting.
  if (Sync != TNvxFlushSync::Spill)
    if (const int16_t applied = EndBatch(); applied != 0) return applied;
  const int16_t result = tree_->Flush(Sync);
  if (result != 0) ReportError(NvxErr::ErrorWritingFile, fileName_);
  return result;
}

bool TNvxIndexFile::EnsureOpen() {
  // The result of opening is dropped; RunOnTree turns a closed index into its own error. An index
  // that failed to open is tried again at the next operation.
  if (!open_) OpenFile();
  return open_;
}

// Without a callback each lock counts as granted.
int16_t TNvxIndexFile::Lock(bool Write) { return lock_ ? lock_(Write) : 0; }

void TNvxIndexFile::Unlock(bool Write) {
  if (unlock_) unlock_(Write);
}

void TNvxIndexFile::ReportError(int16_t Number, std::u16string_view Argument) {
  if (error_) error_(Number, Argument);
}

// Two codes leave here: Number goes to the owner's error callback, the negated tree state to the
// caller. Only the damaged state marks the index as damaged; a failed write, for example, does
// not.
int16_t TNvxIndexFile::TreeFailure(int16_t Number, std::u16string_view Argument) {
  uint16_t state = tree_->ErrorState();
  if (state == 0) state = kNvxBTreeDamaged; // a failure never reads as success
  if (state == kNvxBTreeDamaged) damaged_ = true;
  ReportError(Number, Argument);
  return -static_cast<int16_t>(state);
}

int16_t TNvxIndexFile::DiscardChanges() {
  // Waiting keys are changes too, and would otherwise go into the tree at the next operation.
  DropBatch();
  return tree_->DiscardChanges();
}

int16_t TNvxIndexFile::Refresh() {
  if (const int16_t applied = EndBatch(); applied != 0) return applied;
  return tree_->Refresh();
}

int16_t TNvxIndexFile::ReopenShared() {
  if (const int16_t applied = EndBatch(); applied != 0) return applied;
  return tree_->ReopenShared();
}

// ---- batched insertion

void TNvxIndexFile::StartBatch(size_t MaxBytes) {
  // A unique index does not batch, because BatchKey answers 0 without asking the tree and a
  // duplicate could not be refused at its insertion.
  if (!open_ || readOnly_ || IsUnique()) return;
  batch_.Start(keyLength_, MaxBytes, tree_->Storage().Manager());
}

int16_t TNvxIndexFile::ApplyBatch() {
  if (!HasPendingKeys()) return 0;
  // Lifts the refusal that an earlier failed attempt left behind, which must not stand in the way
  // of this one.
  tree_->RefuseKeys(0);
  // Goes to RunOnTree directly, since Run would call ApplyBatch again as long as keys are waiting.
  const int16_t applied = RunOnTree(Mode::Insert, false, [&] { return InsertBatched(); });
  // Until the keys are in, the tree answers no walk.
  if (HasPendingKeys()) tree_->RefuseKeys(tree_->ErrorState() != 0 ? tree_->ErrorState() : kNvxBTreeReadFailed);
  return applied;
}

int16_t TNvxIndexFile::EndBatch() {
  if (const int16_t applied = ApplyBatch(); applied != 0) return applied;
  // Reached only when the keys are in. After a failure the batch stays active and keeps them.
  batch_.Stop();
  return 0;
}

void TNvxIndexFile::DropBatch() noexcept {
  batch_.Stop();
  // The keys still uncounted and the refusal belong to the batch and must go with it, or they
  // would be charged to the next one.
  uncountedKeys_ = 0;
  uncountedNotDistinct_ = false;
  tree_->RefuseKeys(0);
}

int16_t TNvxIndexFile::InsertBatched() {
  // In the tree's order each key lands in or beside the leaf the key before
  // read, which the cache still holds; the key count and the flag are read
  // and written once for the batch.
  try {
    batch_.Sort([this](const uint8_t* A, const uint8_t* B) { return tree_->KeyBefore(A, B); });
  } catch (const std::bad_alloc&) {
    // The batch stands as it was (its close paths are noexcept).
    tree_->SetErrorState(kNvxBTreeWriteFailed);
    return kNvxBTreeFailed;
  }
  const int32_t at = CountFieldsOffset();
  uint8_t fields[kCountFieldsSize];
  if (tree_->ReadHeaderData(at, fields, kCountFieldsSize) != kNvxBTreeOk) return kNvxBTreeFailed;
  uint8_t& distinct = fields[DistinctOffset() - at];
  const int32_t countAt = KeyCountOffset() - at;
  // If keys of an earlier attempt went in but the header could not be written, what they showed
  // about equal parts is known only here and must not be lost to the stored flag.
  tree_->SetStateByte(uncountedNotDistinct_ ? 0 : distinct);
  int16_t result = kNvxBTreeOk;
  // Example: of 100 waiting keys 60 are handled, two of them stored already, and the next fails.
  // Then done is 60, added is 58, 40 keys stay in the batch and the header count grows by 58. Had
  // the header write failed as well, the 58 would start the sum next time.
  int32_t done = 0, added = uncountedKeys_;
  for (const int32_t count = batch_.Count(); done < count; ++done) {
    const int16_t inserted = tree_->Insert(batch_.Key(done));
    if (inserted == kNvxBTreeFailed) {
      result = inserted;
      break;
    }
    if (inserted == kNvxBTreeOk) ++added; // else the identical key is stored already
  }
  // The keys that did not go in stay for the next attempt; those that did
  // wait to be counted until the header takes them.
  batch_.DropFirst(done);
  // Recorded before the header is written, so that the early return after a failed write leaves
  // them for the next attempt.
  uncountedKeys_ = added;
  uncountedNotDistinct_ = added > 0 && tree_->GetStateByte() == 0;
  if (added == 0) return result;
  distinct = tree_->GetStateByte();
  ThvMemory::WriteInteger(fields, countAt, ThvMemory::ReadInteger(fields, countAt) + added);
  // Kept across the header write, so that TreeFailure reports what stopped the insertion and not
  // the state after that write.
  const uint16_t state = tree_->ErrorState();
  if (tree_->WriteHeaderData(at, fields, kCountFieldsSize) != kNvxBTreeOk) return kNvxBTreeFailed;
  uncountedKeys_ = 0;
  uncountedNotDistinct_ = false;
  tree_->SetErrorState(state);
  return result;
}

// ---- the wrapper of every key operation

template <class TOperation>
int16_t TNvxIndexFile::Run(Mode Kind, bool Write, TOperation&& Operation) {
  // Every operation meets the tree with the batch in it.
  if (HasPendingKeys())
    if (const int16_t applied = ApplyBatch(); applied != 0) return applied;
  // By now the batch is empty, so the operation sees every key inserted so far.
  return RunOnTree(Kind, Write, std::forward<TOperation>(Operation));
}

template <class TOperation>
int16_t TNvxIndexFile::RunOnTree(Mode Kind, bool Write, TOperation&& Operation) {
  // Must come before the lock, because OpenFile takes and releases a lock of its own.
  if (!EnsureOpen()) return -NvxErr::CannotOpenFile;
  // Reading never asks for the write lock, whatever Write says.
  const bool writeLock = Kind != Mode::Read && Write;
  if (const int16_t locked = Lock(writeLock); locked != 0) return locked;
  LockGuard guard(*this, writeLock);
  // Made after the guard and so destroyed before it: the tree has its usual comparison back before
  // the lock is released.
  const PlannedCompareScope planned(*this);
  const int16_t result = Operation();
  // Only a failure of the tree is reported and turned into a negative code. Other answers, such as
  // no key, are results and pass through unchanged.
  if (result == kNvxBTreeFailed)
    return TreeFailure(Kind == Mode::Read ? NvxErr::ErrorReadingIndex : NvxErr::ErrorWritingIndex, name_);
  return result;
}

// The number returned means something only when Result is kNvxBTreeOk, so callers must look at
// that first.
int32_t TNvxIndexFile::ReadCount(int16_t& Result) {
  uint8_t bytes[4];
  Result = tree_->ReadHeaderData(KeyCountOffset(), bytes, 4);
  return ThvMemory::ReadInteger(bytes, 0);
}

int16_t TNvxIndexFile::WriteCount(int32_t Count) {
  uint8_t bytes[4];
  ThvMemory::WriteInteger(bytes, 0, Count);
  return tree_->WriteHeaderData(KeyCountOffset(), bytes, 4);
}

int16_t TNvxIndexFile::ReadDistinct(uint8_t& Flag) { return tree_->ReadHeaderData(DistinctOffset(), &Flag, 1); }

int16_t TNvxIndexFile::WriteDistinct(uint8_t Flag) { return tree_->WriteHeaderData(DistinctOffset(), &Flag, 1); }

int16_t TNvxIndexFile::InsertKey(const uint8_t* Key) {
  if (batch_.Active()) return BatchKey(Key);
  return Run(Mode::Insert, false, [&] { return InsertCounted(Key); });
}

// Differs from InsertKey only in asking for the write lock; while a batch is active both just add
// the key to it.
int16_t TNvxIndexFile::InsertKeyLocked(const uint8_t* Key) {
  if (batch_.Active()) return BatchKey(Key);
  return Run(Mode::Insert, true, [&] { return InsertCounted(Key); });
}

int16_t TNvxIndexFile::BatchKey(const uint8_t* Key) {
  // A full batch goes in first: a failure leaves Key out, as a failed
  // insertion does.
  if (batch_.Full())
    if (const int16_t applied = ApplyBatch(); applied != 0) return applied;
  batch_.Add(Key);
  // Means that the key is waiting, not that it is stored. That an identical key exists already
  // comes out only when the batch goes in, and is not reported to this caller.
  return 0;
}

int16_t TNvxIndexFile::InsertCounted(const uint8_t* Key) {
  // The key count and the distinct flag lie side by side: read and written
  // together. The stored flag goes to the comparison, which clears it when it
  // meets a key with equal parts; it is written back when a new key went in.
  static_assert(CountFieldsAdjacentAt(3) && CountFieldsAdjacentAt(4), "count and flag in one read");
  const int32_t at = CountFieldsOffset();
  // Both fields are addressed relative to the start of the pair: at levels 1 to 3 the flag is byte
  // 50 and the count bytes 51 to 54, so they are found at 0 and 1 of the buffer.
  const int32_t countAt = KeyCountOffset() - at;
  uint8_t fields[kCountFieldsSize];
  if (tree_->ReadHeaderData(at, fields, kCountFieldsSize) != kNvxBTreeOk) return kNvxBTreeFailed;
  uint8_t& distinct = fields[DistinctOffset() - at];
  tree_->SetStateByte(distinct);
  const int16_t result = tree_->Insert(Key);
  // A key that was refused or failed leaves count and flag in the header as they were.
  if (result != kNvxBTreeOk) return result;
  distinct = tree_->GetStateByte();
  ThvMemory::WriteInteger(fields, countAt, ThvMemory::ReadInteger(fields, countAt) + 1);
  return tree_->WriteHeaderData(at, fields, kCountFieldsSize) == kNvxBTreeOk ? kNvxBTreeOk : kNvxBTreeFailed;
}

int16_t TNvxIndexFile::DeleteKey(const uint8_t* Key) {
  // The undo of the insertion just batched (a failed append, a rollback's
  // removal of the records last appended) leaves the tree alone.
  if (batch_.DropLast(Key)) return 0;
  return Run(Mode::Delete, true, [&] { return DeleteCounted(Key); });
}

// The count drops only after the tree has removed the key. The distinct flag is not touched: once
// 0 it stays 0 even if the equal keys are gone, until Clear, SetDistinctFlag or a new file sets
// it.
int16_t TNvxIndexFile::DeleteCounted(const uint8_t* Key) {
  const int16_t result = tree_->Delete(Key);
  if (result != kNvxBTreeOk) return result;
  int16_t read;
  const int32_t count = ReadCount(read);
  if (read != kNvxBTreeOk || WriteCount(count - 1) != kNvxBTreeOk) return kNvxBTreeFailed;
  return kNvxBTreeOk;
}

int16_t TNvxIndexFile::ReplaceKey(const uint8_t* Key, const uint8_t* NewKey) {
  return Run(Mode::Delete, true, [&] { return ReplaceCounted(Key, NewKey, false); });
}

int16_t TNvxIndexFile::ReplaceCounted(const uint8_t* Key, const uint8_t* NewKey, bool Near) {
  // The comparisons with the new key's neighbours clear the flag as an
  // insertion's would.
  uint8_t distinct;
  if (ReadDistinct(distinct) != kNvxBTreeOk) return kNvxBTreeFailed;
  tree_->SetStateByte(distinct);
  const int16_t replaced = Near ? tree_->ReplaceNear(Key, NewKey) : tree_->Replace(Key, NewKey);
  if (replaced == kNvxBTreeOk) {
    // One key took the place of another, so the count stands and only a changed flag is written.
    if (tree_->GetStateByte() != distinct && WriteDistinct(tree_->GetStateByte()) != kNvxBTreeOk)
      return kNvxBTreeFailed;
    return kNvxBTreeOk;
  }
  // The new key belongs elsewhere in the tree, so the change becomes a deletion and an insertion,
  // each keeping the count itself. Other answers go back to the caller.
  if (replaced != kNvxBTreeOtherPlace) return replaced;
  if (const int16_t deleted = DeleteCounted(Key); deleted != kNvxBTreeOk) return deleted;
  // When the new key does not go in, for instance because it is refused, the old one is put back,
  // and the count goes down and up again by one.
  const int16_t inserted = InsertCounted(NewKey);
  if (inserted != kNvxBTreeOk) {
    const uint16_t state = tree_->ErrorState(); // what the failed insertion met
    (void)InsertCounted(Key);
    // Putting the old key back may change the tree's error state. It matters only for a failure,
    // as a refusal is told by the result alone.
    if (inserted == kNvxBTreeFailed) tree_->SetErrorState(state);
  }
  return inserted;
}

int16_t TNvxIndexFile::DeleteKeys(std::span<const uint8_t* const> Keys, size_t& Done) {
  Done = 0;
  if (Keys.empty()) return 0;
  // Example: when the third of five keys fails, Done is 2, the count drops by 2 and the result is
  // that of the third key. The header is read and written once for all of them.
  return Run(Mode::Delete, true, [&] {
    int16_t result = kNvxBTreeOk;
    for (; Done < Keys.size(); ++Done)
      if ((result = tree_->DeleteNear(Keys[Done])) != kNvxBTreeOk) break;
    if (Done == 0) return result;
    // The count follows the keys removed, whatever stopped the rest.
    const uint16_t state = tree_->ErrorState();
    int16_t read;
    const int32_t count = ReadCount(read);
    if (read != kNvxBTreeOk || WriteCount(count - static_cast<int32_t>(Done)) != kNvxBTreeOk) return kNvxBTreeFailed;
    tree_->SetErrorState(state);
    return result;
  });
}

int16_t TNvxIndexFile::ReplaceKeys(std::span<const std::pair<const uint8_t*, const uint8_t*>> Changes, size_t& Done) {
  Done = 0;
  if (Changes.empty()) return 0;
  // ReplaceCounted keeps count and flag right for each change, so nothing is left to settle when
  // one stops the loop. Done is then the number of changes made, and the rest are untouched.
  return Run(Mode::Delete, true, [&] {
    int16_t result = kNvxBTreeOk;
    for (; Done < Changes.size(); ++Done)
      if ((result = ReplaceCounted(Changes[Done].first, Changes[Done].second, true)) != kNvxBTreeOk) break;
    return result;
  });
}

int16_t TNvxIndexFile::VisitKeys(TNvxBTree::TKeyVisitor Visit, void* Data) {
  return Run(Mode::Read, false, [&] { return tree_->VisitKeys(Visit, Data); });
}

int16_t TNvxIndexFile::SortKeys(std::span<const uint8_t*> Keys) {
  // Nothing to order: the index is not even opened and a waiting batch stays. Otherwise only the
  // pointers are moved, not the key bytes, and after a failure they keep their order.
  if (Keys.size() < 2) return 0;
  // Under the operation's planned comparison, which orders as the tree does.
  return Run(Mode::Read, false, [&] {
    std::sort(Keys.begin(), Keys.end(), [this](const uint8_t* A, const uint8_t* B) { return tree_->KeyBefore(A, B); });
    return kNvxBTreeOk;
  });
}

int16_t TNvxIndexFile::SortKeys(std::span<std::pair<const uint8_t*, int32_t>> Changes) {
  // Orders by the key alone; each number travels with its key.
  if (Changes.size() < 2) return 0;
  return Run(Mode::Read, false, [&] {
    std::sort(Changes.begin(), Changes.end(),
              [this](const auto& A, const auto& B) { return tree_->KeyBefore(A.first, B.first); });
    return kNvxBTreeOk;
  });
}

int16_t TNvxIndexFile::First(uint8_t* Key) {
  return Run(Mode::Read, false, [&] { return KeysOrNone(tree_->First(Key)); });
}
int16_t TNvxIndexFile::Last(uint8_t* Key) {
  return Run(Mode::Read, false, [&] { return KeysOrNone(tree_->Last(Key)); });
}

int16_t TNvxIndexFile::KeysOrNone(int16_t Result) {
  // Shared by First and Last, where no key must mean an empty index. With a count of 0 it does;
  // with any other count it becomes a failure in the damaged state, which TreeFailure then notes
  // in damaged_.
  if (Result != kNvxBTreeNoKey) return Result;
  // No first key while the header counts keys: the tree lost its pages.
  int16_t read = kNvxBTreeOk;
  const int32_t count = ReadCount(read);
  if (read != kNvxBTreeOk) return kNvxBTreeFailed;
  if (count == 0) return kNvxBTreeNoKey;
  tree_->SetErrorState(kNvxBTreeDamaged);
  return kNvxBTreeFailed;
}
// Running out of keys is the normal end of a walk, so the answer is not compared with the header's
// count as it is for First and Last.
int16_t TNvxIndexFile::Next(uint8_t* Key) { return Run(Mode::Read, false, [&] { return tree_->Next(Key); }); }
int16_t TNvxIndexFile::Prior(uint8_t* Key) { return Run(Mode::Read, false, [&] { return tree_->Prior(Key); }); }
int16_t TNvxIndexFile::FindNearest(uint8_t* Key) {
  return Run(Mode::Read, false, [&] { return tree_->SeekKey(Key); });
}
int16_t TNvxIndexFile::NextAfter(uint8_t* Key) {
  return Run(Mode::Read, false, [&] { return tree_->NextAfter(Key); });
}
int16_t TNvxIndexFile::PriorBefore(uint8_t* Key) {
  return Run(Mode::Read, false, [&] { return tree_->PriorBefore(Key); });
}
int16_t TNvxIndexFile::FindInsertPlace(const uint8_t* Key, uint8_t* Before) {
  return Run(Mode::Read, false, [&] { return tree_->FindInsertPlace(Key, Before); });
}

int16_t TNvxIndexFile::Clear() {
  // Done first, as Run would otherwise insert the waiting keys only to have them cleared.
  DropBatch();
  return Run(Mode::Delete, true, [&] {
    if (tree_->Clear() != kNvxBTreeOk || WriteDistinct(1) != kNvxBTreeOk || WriteCount(0) != kNvxBTreeOk)
      return kNvxBTreeFailed;
    return kNvxBTreeOk;
  });
}

// Returns the count, or a negative code on failure. Keys of a batch are included, because Run puts
// them into the tree before the header is read.
int32_t TNvxIndexFile::GetKeyCount() {
  int32_t count = 0;
  const int16_t result = Run(Mode::Read, false, [&] {
    int16_t read;
    count = ReadCount(read);
    return read;
  });
  return result != 0 ? result : count;
}

int16_t TNvxIndexFile::SetKeyCount(int32_t Count) {
  return Run(Mode::Delete, true, [&] {
    int16_t read;
    const int32_t stored = ReadCount(read);
    if (read != kNvxBTreeOk) return read;
    // The header is written only when the number really changes.
    return stored == Count ? kNvxBTreeOk : WriteCount(Count);
  });
}

int16_t TNvxIndexFile::GetDistinctFlag() {
  uint8_t flag = 0;
  const int16_t result = Run(Mode::Read, false, [&] { return ReadDistinct(flag); });
  // The answer is the stored flag, or a negative code on failure, so a caller must not take any
  // non-zero result for yes.
  return result != 0 ? result : int16_t(flag);
}

int16_t TNvxIndexFile::SetDistinctFlag(bool Distinct) {
  return Run(Mode::Delete, true, [&] {
    uint8_t stored;
    if (const int16_t read = ReadDistinct(stored); read != kNvxBTreeOk) return read;
    const uint8_t flag = Distinct ? 1 : 0;
    return stored == flag ? kNvxBTreeOk : WriteDistinct(flag);
  });
}
