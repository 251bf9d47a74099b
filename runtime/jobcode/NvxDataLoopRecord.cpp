// The data-loop record's bytes, written and read with the byte helpers.

#include "runtime/jobcode/NvxDataLoopRecord.h"

#include <algorithm>

#include "foundation/hvMemory.h"
#include "platform/Invariant.h"

namespace {

namespace Offset {
// Byte offsets shared by Encode and Decode, so a change here changes the stored format. Each
// follows from the field before: two sets of 32 bytes end at 64, the int32 at 68, the slot at 70,
// four flags at 74, the key length at 76 and the 50 key bytes at 126.
constexpr int32_t BodyTables = 0;
constexpr int32_t ConditionTables = 32;
constexpr int32_t ContinuePosition = 64;
constexpr int32_t LoopSlot = 68;
constexpr int32_t MainLoop = 70;
constexpr int32_t Sorted = 71;
constexpr int32_t DynamicCondition = 72;
constexpr int32_t JobSelection = 73;
constexpr int32_t SortKeyLength = 74;
constexpr int32_t SortKey = 76;
// The condition's length byte; its text starts one byte further, at 127.
constexpr int32_t Condition = 126;
} // namespace Offset

// Writes into bytes that must already exist: the caller sizes the vector first.
void WriteSet(std::vector<uint8_t>& Bytes, int32_t At, const TNvxRltnSet& Set) {
  for (size_t word = 0; word < Set.Words.size(); ++word)
    ThvMemory::WriteInteger(Bytes.data(), At + static_cast<int32_t>(word * 4), static_cast<int32_t>(Set.Words[word]));
}

// Checks no bounds itself and relies on the length test at the top of Decode.
TNvxRltnSet ReadSet(std::span<const uint8_t> Bytes, int32_t At) {
  TNvxRltnSet set;
  for (size_t word = 0; word < set.Words.size(); ++word)
    set.Words[word] = static_cast<uint32_t>(ThvMemory::ReadInteger(Bytes.data(), At + static_cast<int32_t>(word * 4)));
  return set;
}

} // namespace

std::vector<uint8_t> TNvxDataLoopRecord::Encode() const {
  NVX_INVARIANT(Condition.size() <= kNvxMaxLoopCondition);
  // Keeps the length within the single byte that stores it.
  const size_t conditionLength = std::min(Condition.size(), kNvxMaxLoopCondition);
  // The zero fill also supplies the two closing zero bytes. A condition of 10 bytes gives 139: its
  // length at 126, its text at 127 to 136, zeros at 137 and 138.
  std::vector<uint8_t> bytes(kNvxDataLoopFixedSize + conditionLength, 0);
  WriteSet(bytes, Offset::BodyTables, BodyTables);
  WriteSet(bytes, Offset::ConditionTables, ConditionTables);
  ThvMemory::WriteInteger(bytes.data(), Offset::ContinuePosition, ContinuePosition);
  ThvMemory::WriteWord(bytes.data(), Offset::LoopSlot, static_cast<uint16_t>(LoopSlot));
  bytes[Offset::MainLoop] = MainLoop ? 1 : 0;
  bytes[Offset::Sorted] = Sorted ? 1 : 0;
  bytes[Offset::DynamicCondition] = DynamicCondition ? 1 : 0;
  bytes[Offset::JobSelection] = JobSelection ? 1 : 0;
  ThvMemory::WriteWord(bytes.data(), Offset::SortKeyLength, static_cast<uint16_t>(SortKeyLength));
  // All 50 bytes are stored, whatever SortKeyLength says, so the offsets behind the key stay
  // fixed.
  std::copy(SortKey.begin(), SortKey.end(), bytes.begin() + Offset::SortKey);
  bytes[Offset::Condition] = static_cast<uint8_t>(conditionLength);
  std::copy_n(Condition.begin(), conditionLength, bytes.begin() + Offset::Condition + 1);
  return bytes;
}

int32_t NvxDataLoopRecordLength(std::span<const uint8_t> Bytes) noexcept {
  // At least 127 bytes are needed before the length byte can be read.
  if (Bytes.size() <= static_cast<size_t>(Offset::Condition)) return 0;
  const int32_t length = kNvxDataLoopFixedSize + Bytes[Offset::Condition];
  // With a length byte of 10 the record needs 139 bytes, so 135 give 0. No real record has length
  // 0, as the shortest takes 129.
  return static_cast<size_t>(length) <= Bytes.size() ? length : 0;
}

bool TNvxDataLoopRecord::Decode(std::span<const uint8_t> Bytes, TNvxDataLoopRecord& Record) {
  // This one test covers every read below, and a refused record leaves Record untouched.
  if (NvxDataLoopRecordLength(Bytes) == 0) return false;
  Record.BodyTables = ReadSet(Bytes, Offset::BodyTables);
  Record.ConditionTables = ReadSet(Bytes, Offset::ConditionTables);
  Record.ContinuePosition = ThvMemory::ReadInteger(Bytes.data(), Offset::ContinuePosition);
  Record.LoopSlot = static_cast<int16_t>(ThvMemory::ReadWord(Bytes.data(), Offset::LoopSlot));
  // Any byte but zero reads as true, though Encode writes only 0 or 1.
  Record.MainLoop = Bytes[Offset::MainLoop] != 0;
  Record.Sorted = Bytes[Offset::Sorted] != 0;
  Record.DynamicCondition = Bytes[Offset::DynamicCondition] != 0;
  Record.JobSelection = Bytes[Offset::JobSelection] != 0;
  Record.SortKeyLength = static_cast<int16_t>(ThvMemory::ReadWord(Bytes.data(), Offset::SortKeyLength));
  std::copy_n(Bytes.begin() + Offset::SortKey, kNvxSortKeySize, Record.SortKey.begin());
  const size_t conditionLength = Bytes[Offset::Condition];
  // Assigned by length, so zero bytes inside the compiled code are kept.
  Record.Condition.assign(reinterpret_cast<const char*>(Bytes.data()) + Offset::Condition + 1, conditionLength);
  return true;
}
