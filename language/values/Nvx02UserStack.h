#pragma once
// The argument stack of member calls, host calls and outside routines: an
// array of 16-byte cells whose layout host classes and outside libraries see.
//
// A cell: tag (16 bits: a value type a host can attach, or the variable number
// behind a VAR argument), 2 reserved bytes, kind (16 bits: 3 double, 16 a
// 32-bit integer widened to 64 bits, 18 wide text, 20 64-bit integer), flags
// (16 bits: 1 plain value, 3 tagged value, 7 array; bit 2 means the cell owns
// an array buffer), 8 value bytes (a number, or a pointer to an owned buffer).
//
// Cells count from 0: cell 0 (kUserStackResult) receives the result, cell 1
// (kUserStackSelf) holds the object's handle, the arguments follow. A call
// has room for 20 cells, so at most 17 arguments; the builder refuses a 21st
// cell instead of writing past its block.
//
// Owned buffers are C heap blocks (malloc), since the callee may reallocate
// them: a text is a zero-terminated UTF-16 buffer; an array is a counted
// array whose 32-bit element count stands just before the first element, of
// 8-byte numbers (kinds 3 and 20) or pointers to text buffers (kind 18).

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/NvxVariant.h"

inline constexpr uint16_t kCellReal = 3;
inline constexpr uint16_t kCellInt32 = 16;
inline constexpr uint16_t kCellText = 18;
inline constexpr uint16_t kCellInt64 = 20;

inline constexpr uint16_t kCellPlain = 1;
inline constexpr uint16_t kCellTagged = 3;
inline constexpr uint16_t kCellArray = 7;
inline constexpr uint16_t kCellOwnsArray = 4;

inline constexpr int32_t kUserStackCells = 20;
inline constexpr int32_t kUserStackResult = 0;
inline constexpr int32_t kUserStackSelf = 1;
inline constexpr int32_t kUserStackMaxArguments = 17;

struct TUserStackCell {
  uint16_t Tag = 0;
  uint16_t Reserved = 0;
  uint16_t Kind = 0;
  uint16_t Flags = 0;
  uint64_t Value = 0;

  double Real() const noexcept { return std::bit_cast<double>(Value); }
  int64_t Int64() const noexcept { return static_cast<int64_t>(Value); }
  void* Pointer() const noexcept { return reinterpret_cast<void*>(static_cast<uintptr_t>(Value)); }
  char16_t* TextBuffer() const noexcept { return static_cast<char16_t*>(Pointer()); }
  void SetReal(double V) noexcept { Value = std::bit_cast<uint64_t>(V); }
  void SetInt64(int64_t V) noexcept { Value = static_cast<uint64_t>(V); }
  void SetPointer(void* P) noexcept { Value = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(P)); }
};
static_assert(sizeof(TUserStackCell) == 16);
static_assert(offsetof(TUserStackCell, Kind) == 4);
static_assert(offsetof(TUserStackCell, Flags) == 6);
static_assert(offsetof(TUserStackCell, Value) == 8);
static_assert(sizeof(void*) <= 8, "a pointer must fit the value bytes");

// The cells of one call as the callee sees them.
class TUserStack {
public:
  TUserStack(TUserStackCell* Cells, int32_t Count) noexcept : cells_(Cells), count_(Count) {}

  int32_t Count() const noexcept { return count_; }
  // Cell Index (0..Count-1); another index fails its precondition.
  TUserStackCell& operator[](int32_t Index) const;
  // The text of a kind-18 cell (empty for none or another kind).
  std::u16string Text(int32_t Index) const;

private:
  TUserStackCell* cells_;
  int32_t count_;
};

// ---- owned buffers

// Releases what a cell owns (its text, or its array and the array's texts) and
// zeroes it.
void ClearUserStackCell(TUserStackCell& Cell) noexcept;

// Reallocates Buffer to max(length + 1, MinChars + 1) UTF-16 units and copies
// Text with its terminator; an empty Text releases the buffer. 0, or -99 when
// memory runs out (Buffer unchanged).
int16_t SetWideResult(char16_t*& Buffer, std::u16string_view Text, int32_t MinChars);
// Reallocates a counted array (8-byte elements) to N elements, new ones zero;
// a negative N releases it. 0, or -99 when memory runs out (Array unchanged).
int16_t SetCountedArrayLength(void*& Array, int32_t N);
// The element count of a counted array, 0 for none.
int32_t CountedArrayLength(const void* Array) noexcept;
// Releases a counted array (not the texts its elements point to).
void FreeCountedArray(void*& Array) noexcept;
// The bytes of a buffer that holds a 32-bit byte count and that many bytes.
std::string CountedBytesToString(const void* Buffer);

// ---- building a call

class TUserStackBuilder {
public:
  TUserStackBuilder() = default;
  ~TUserStackBuilder();
  TUserStackBuilder(const TUserStackBuilder&) = delete;
  TUserStackBuilder& operator=(const TUserStackBuilder&) = delete;

  // Releases what a previous call left and starts an empty stack.
  void Begin();
  // Pops every cell.
  void Clear();

  int32_t Count() const noexcept { return count_; }
  TUserStack Stack() noexcept { return TUserStack(cells_.data(), count_); }
  TUserStackCell& Top();

  // Each push adds one zero-filled cell: 0, or -60 when all 20 cells are in
  // use and -99 when memory runs out (nothing pushed either way).
  [[nodiscard]] int16_t PushReal(double Value);
  [[nodiscard]] int16_t PushRealArray(std::span<const double> Values);
  [[nodiscard]] int16_t PushInt32(int32_t Value);
  [[nodiscard]] int16_t PushInt64(int64_t Value);
  [[nodiscard]] int16_t PushInt64Array(std::span<const int64_t> Values);
  // A text buffer of exactly the text.
  [[nodiscard]] int16_t PushText(std::u16string_view Text);
  [[nodiscard]] int16_t PushTaggedReal(uint16_t Tag, double Value);
  [[nodiscard]] int16_t PushTaggedRealArray(uint16_t Tag, std::span<const double> Values);
  [[nodiscard]] int16_t PushTaggedInt64(uint16_t Tag, int64_t Value);
  [[nodiscard]] int16_t PushTaggedInt64Array(uint16_t Tag, std::span<const int64_t> Values);
  // A buffer of at least 1024 characters, so that the callee can write a longer result.
  [[nodiscard]] int16_t PushTaggedText(uint16_t Tag, std::u16string_view Text);

  // Each pop reads the top cell and removes it; an empty stack fails its precondition.
  double PopReal();
  int64_t PopInt64();
  void* PopPointer();
  std::vector<double> PopRealArray();
  std::vector<int64_t> PopInt64Array();
  std::u16string PopText();
  // Kind 3 as Real, 18 as String, 20 as Integer; another kind clears Value.
  void PopValue(TNvxVariant& Value);
  uint16_t PopTaggedRealArray(std::vector<double>& Values);
  uint16_t PopTaggedInt64Array(std::vector<int64_t>& Values);
  uint16_t PopTaggedValue(TNvxVariant& Value);
  // Releases what the top cell owns and removes it.
  void Pop();

  uint16_t TopTag();
  // Zeroes Bounds and, for an array in the top cell, stores its highest
  // index (count - 1) in Bounds[0] and returns it; 0 otherwise.
  int32_t TopArrayHigh(std::span<int32_t> Bounds);

private:
  TUserStackCell* NewCell(uint16_t Kind, uint16_t Flags, uint16_t Tag, int16_t& Error);
  int16_t PushScalar(uint16_t Kind, uint16_t Flags, uint16_t Tag, uint64_t Bits);
  template <class T>
  int16_t PushArray(uint16_t Kind, uint16_t Flags, uint16_t Tag, std::span<const T> Values);
  int16_t PushTextBuffer(uint16_t Flags, uint16_t Tag, std::u16string_view Text, int32_t MinChars);
  template <class T>
  std::vector<T> TopArray();

  std::array<TUserStackCell, kUserStackCells> cells_{};
  int32_t count_ = 0;
};
