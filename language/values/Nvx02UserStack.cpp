/*
 * Builds, reads and releases the 16-byte cells through which a call passes its arguments and gets
 * its result. A builder pushes cells into its fixed block, lends the callee a view that shares
 * them, and pops them from the top afterwards. Buffers belong to the cell that points to them, so
 * both popping and clearing end in ClearUserStackCell, and only PopPointer hands a buffer out
 * instead. The free functions resize those same heap blocks, which is why allocation here goes
 * through malloc's family rather than new.
 */
#include "language/values/Nvx02UserStack.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "foundation/NvxErrors.h"
#include "foundation/hvUtils.h"

namespace {

// A cell points at the first element, not at the start of the heap block: with a block at address
// 1000, the count lies at 1004 and the pointer handed around is 1008. Anything passed to realloc
// or free must first go back through ArrayBase.
constexpr size_t kArrayHeader = 8; // the count sits in the last 4 bytes, elements stay 8-byte aligned
constexpr size_t kArrayElement = 8;
constexpr int32_t kTaggedTextMinChars = 1024;

uint8_t* ArrayBase(void* Array) { return static_cast<uint8_t*>(Array) - kArrayHeader; }
const uint8_t* ArrayBase(const void* Array) { return static_cast<const uint8_t*>(Array) - kArrayHeader; }

void SetArrayCount(void* Array, int32_t N) { std::memcpy(static_cast<uint8_t*>(Array) - 4, &N, 4); }

bool IsTextArray(const TUserStackCell& Cell) { return Cell.Kind == kCellText && (Cell.Flags & kCellOwnsArray) != 0; }

} // namespace

// The array flag is tested before the kind, because an array of texts also has kind 18 and its
// pointer is not the start of a heap block. Its texts are freed before the array that lists them;
// elements still null are harmless to free.
void ClearUserStackCell(TUserStackCell& Cell) noexcept {
  if ((Cell.Flags & kCellOwnsArray) != 0) {
    void* array = Cell.Pointer();
    if (IsTextArray(Cell)) {
      auto** texts = static_cast<char16_t**>(array);
      for (int32_t i = 0, n = CountedArrayLength(array); i < n; ++i) std::free(texts[i]);
    }
    FreeCountedArray(array);
  } else if (Cell.Kind == kCellText) {
    std::free(Cell.Pointer());
  }
  Cell = TUserStackCell{};
}

namespace {

// Copies up to the first zero unit, so it picks up whatever length the callee left in the buffer,
// and characters behind an embedded zero are lost.
std::u16string TextOf(const TUserStackCell& Cell) {
  if (Cell.Kind != kCellText || (Cell.Flags & kCellOwnsArray) != 0 || Cell.Pointer() == nullptr) return {};
  return std::u16string(Cell.TextBuffer());
}

} // namespace

// ---- TUserStack

TUserStackCell& TUserStack::operator[](int32_t Index) const {
  hvPrecondition(Index >= 0 && Index < count_, "argument cell outside the stack");
  return cells_[Index];
}

std::u16string TUserStack::Text(int32_t Index) const { return TextOf((*this)[Index]); }

// ---- owned buffers

int16_t SetWideResult(char16_t*& Buffer, std::u16string_view Text, int32_t MinChars) {
  if (Text.empty()) {
    std::free(Buffer);
    Buffer = nullptr;
    return 0;
  }
  // Both sides include the terminator, and a negative MinChars counts as 0: 5 characters with
  // MinChars 1024 give 1025 units, or 2050 bytes.
  const size_t units = std::max(Text.size() + 1, static_cast<size_t>(std::max(MinChars, 0)) + 1);
  // The result goes to a separate pointer so that Buffer stays valid and owned when realloc fails.
  // Text must not point into Buffer, since the block may move before the copy below.
  auto* grown = static_cast<char16_t*>(std::realloc(Buffer, units * sizeof(char16_t)));
  if (grown == nullptr) return -NvxErr::OutOfMemory;
  Buffer = grown;
  std::memcpy(Buffer, Text.data(), Text.size() * sizeof(char16_t));
  Buffer[Text.size()] = 0;
  return 0;
}

// Resizes the block including its header. N = 0 keeps an allocated array with count 0; only a
// negative N releases it. Shrinking an array of texts drops the pointers past N without freeing
// them, so the caller has to release those texts first.
int16_t SetCountedArrayLength(void*& Array, int32_t N) {
  if (N < 0) {
    FreeCountedArray(Array);
    return 0;
  }
  // The old count must be read before realloc, which may move or cut the block. Growing from 2 to
  // 3 elements asks for 32 bytes and zeroes element bytes 16 to 23.
  const int32_t old = CountedArrayLength(Array);
  void* base = Array == nullptr ? nullptr : ArrayBase(Array);
  auto* grown = static_cast<uint8_t*>(std::realloc(base, kArrayHeader + size_t(N) * kArrayElement));
  if (grown == nullptr) return -NvxErr::OutOfMemory;
  Array = grown + kArrayHeader;
  if (N > old) std::memset(static_cast<uint8_t*>(Array) + size_t(old) * kArrayElement, 0, size_t(N - old) * kArrayElement);
  SetArrayCount(Array, N);
  return 0;
}

int32_t CountedArrayLength(const void* Array) noexcept {
  if (Array == nullptr) return 0;
  int32_t n = 0;
  std::memcpy(&n, ArrayBase(Array) + 4, 4);
  return n;
}

void FreeCountedArray(void*& Array) noexcept {
  if (Array != nullptr) std::free(ArrayBase(Array));
  Array = nullptr;
}

// Here the pointer addresses the count itself and the bytes follow at offset 4, unlike a counted
// array, whose pointer lies past its count. A zero or negative count gives an empty string.
std::string CountedBytesToString(const void* Buffer) {
  if (Buffer == nullptr) return {};
  int32_t n = 0;
  std::memcpy(&n, Buffer, 4);
  return n <= 0 ? std::string() : std::string(static_cast<const char*>(Buffer) + 4, size_t(n));
}

// ---- TUserStackBuilder

TUserStackBuilder::~TUserStackBuilder() { Clear(); }

void TUserStackBuilder::Begin() { Clear(); }

void TUserStackBuilder::Clear() {
  while (count_ > 0) Pop();
}

TUserStackCell& TUserStackBuilder::Top() {
  hvPrecondition(count_ > 0, "the argument stack is empty");
  return cells_[count_ - 1];
}

// Prepares the next free cell but does not count it. Each push raises count_ only once the value
// is in place, so a failed allocation leaves the stack as it was.
TUserStackCell* TUserStackBuilder::NewCell(uint16_t Kind, uint16_t Flags, uint16_t Tag, int16_t& Error) {
  if (count_ == kUserStackCells) {
    Error = -NvxErr::ExpressionTooLongOrDeep;
    return nullptr;
  }
  Error = 0;
  TUserStackCell& cell = cells_[count_];
  // An earlier push that failed may have left its kind and flags here, so the cell is reset first.
  cell = TUserStackCell{};
  cell.Kind = Kind;
  cell.Flags = Flags;
  cell.Tag = Tag;
  return &cell;
}

// T must be 8 bytes wide to match the element size of a counted array. Three values take a 32-byte
// block; an empty span still gets a block, with count 0, so the callee sees a non-null pointer.
template <class T>
int16_t TUserStackBuilder::PushArray(uint16_t Kind, uint16_t Flags, uint16_t Tag, std::span<const T> Values) {
  int16_t error = 0;
  TUserStackCell* cell = NewCell(Kind, Flags, Tag, error);
  if (cell == nullptr) return error;
  void* array = nullptr;
  if (SetCountedArrayLength(array, static_cast<int32_t>(Values.size())) != 0) return -NvxErr::OutOfMemory;
  if (!Values.empty()) std::memcpy(array, Values.data(), Values.size() * sizeof(T));
  cell->SetPointer(array);
  ++count_;
  return 0;
}

// MinChars must not be negative, as it is not clamped here. An empty text still gets a buffer
// holding its terminator, whereas SetWideResult would release it.
int16_t TUserStackBuilder::PushTextBuffer(uint16_t Flags, uint16_t Tag, std::u16string_view Text, int32_t MinChars) {
  int16_t error = 0;
  TUserStackCell* cell = NewCell(kCellText, Flags, Tag, error);
  if (cell == nullptr) return error;
  const size_t units = std::max(Text.size(), static_cast<size_t>(MinChars)) + 1;
  // calloc supplies the terminator and zeroes the spare room, so only the characters need copying.
  auto* buffer = static_cast<char16_t*>(std::calloc(units, sizeof(char16_t)));
  if (buffer == nullptr) return -NvxErr::OutOfMemory;
  std::memcpy(buffer, Text.data(), Text.size() * sizeof(char16_t));
  cell->SetPointer(buffer);
  ++count_;
  return 0;
}

int16_t TUserStackBuilder::PushScalar(uint16_t Kind, uint16_t Flags, uint16_t Tag, uint64_t Bits) {
  int16_t error = 0;
  TUserStackCell* cell = NewCell(Kind, Flags, Tag, error);
  if (cell == nullptr) return error;
  cell->Value = Bits;
  ++count_;
  return 0;
}

int16_t TUserStackBuilder::PushReal(double Value) {
  return PushScalar(kCellReal, kCellPlain, 0, std::bit_cast<uint64_t>(Value));
}

int16_t TUserStackBuilder::PushTaggedReal(uint16_t Tag, double Value) {
  return PushScalar(kCellReal, kCellTagged, Tag, std::bit_cast<uint64_t>(Value));
}

// Widening keeps the sign in all 8 value bytes, so -5 reads back as -5 through Int64().
int16_t TUserStackBuilder::PushInt32(int32_t Value) {
  return PushScalar(kCellInt32, kCellPlain, 0, static_cast<uint64_t>(static_cast<int64_t>(Value)));
}

int16_t TUserStackBuilder::PushInt64(int64_t Value) {
  return PushScalar(kCellInt64, kCellPlain, 0, static_cast<uint64_t>(Value));
}

int16_t TUserStackBuilder::PushTaggedInt64(uint16_t Tag, int64_t Value) {
  return PushScalar(kCellInt64, kCellTagged, Tag, static_cast<uint64_t>(Value));
}

// kCellArray is 7 and so contains the ownership bit 4, which makes clearing the cell free the
// array. The tagged variants use the same flags and differ only in the tag.
int16_t TUserStackBuilder::PushRealArray(std::span<const double> Values) {
  return PushArray(kCellReal, kCellArray, 0, Values);
}

int16_t TUserStackBuilder::PushTaggedRealArray(uint16_t Tag, std::span<const double> Values) {
  return PushArray(kCellReal, kCellArray, Tag, Values);
}

int16_t TUserStackBuilder::PushInt64Array(std::span<const int64_t> Values) {
  return PushArray(kCellInt64, kCellArray, 0, Values);
}

int16_t TUserStackBuilder::PushTaggedInt64Array(uint16_t Tag, std::span<const int64_t> Values) {
  return PushArray(kCellInt64, kCellArray, Tag, Values);
}

int16_t TUserStackBuilder::PushText(std::u16string_view Text) { return PushTextBuffer(kCellPlain, 0, Text, 0); }

int16_t TUserStackBuilder::PushTaggedText(uint16_t Tag, std::u16string_view Text) {
  return PushTextBuffer(kCellTagged, Tag, Text, kTaggedTextMinChars);
}

// A cell of another kind is read as an integer and converted, so an integer 7 comes back as 7.0.
// The value is taken before Pop because Pop zeroes the cell.
double TUserStackBuilder::PopReal() {
  const TUserStackCell& cell = Top();
  const double value = cell.Kind == kCellReal ? cell.Real() : static_cast<double>(cell.Int64());
  Pop();
  return value;
}

// Returns the value bytes without looking at the kind; the bits of a double are not converted.
int64_t TUserStackBuilder::PopInt64() {
  const int64_t value = Top().Int64();
  Pop();
  return value;
}

// Bypasses Pop, which would free the buffer. The caller must release a text with free and a
// counted array with FreeCountedArray, since the latter's block begins 8 bytes earlier.
void* TUserStackBuilder::PopPointer() {
  void* value = Top().Pointer();
  cells_[count_ - 1] = TUserStackCell{}; // the caller takes the buffer over
  --count_;
  return value;
}

// Copies the elements and leaves the cell in place, so the caller still has to pop it. Single
// values and arrays of texts give an empty vector. T is not checked against the kind, so the
// caller picks the matching type.
template <class T>
std::vector<T> TUserStackBuilder::TopArray() {
  const TUserStackCell& cell = Top();
  if ((cell.Flags & kCellOwnsArray) == 0 || IsTextArray(cell)) return {};
  const void* array = cell.Pointer();
  std::vector<T> values(static_cast<size_t>(std::max(CountedArrayLength(array), 0)));
  if (!values.empty()) std::memcpy(values.data(), array, values.size() * sizeof(T));
  return values;
}

std::vector<double> TUserStackBuilder::PopRealArray() {
  std::vector<double> values = TopArray<double>();
  Pop();
  return values;
}

std::vector<int64_t> TUserStackBuilder::PopInt64Array() {
  std::vector<int64_t> values = TopArray<int64_t>();
  Pop();
  return values;
}

std::u16string TUserStackBuilder::PopText() {
  std::u16string text = TextOf(Top());
  Pop();
  return text;
}

// An array of texts gives an empty string, because TextOf refuses owned arrays. A cell from
// PushInt32 has kind 16 and therefore clears Value.
void TUserStackBuilder::PopValue(TNvxVariant& Value) {
  const TUserStackCell& cell = Top();
  switch (cell.Kind) {
  case kCellReal: Value.SetReal(cell.Real()); break;
  case kCellText: Value.SetString(TextOf(cell)); break;
  case kCellInt64: Value.SetInteger(cell.Int64()); break;
  default: Value.Clear(); break;
  }
  Pop();
}

uint16_t TUserStackBuilder::PopTaggedRealArray(std::vector<double>& Values) {
  // The tag has to be saved first, because popping zeroes the whole cell.
  const uint16_t tag = Top().Tag;
  Values = PopRealArray();
  return tag;
}

uint16_t TUserStackBuilder::PopTaggedInt64Array(std::vector<int64_t>& Values) {
  const uint16_t tag = Top().Tag;
  Values = PopInt64Array();
  return tag;
}

uint16_t TUserStackBuilder::PopTaggedValue(TNvxVariant& Value) {
  const uint16_t tag = Top().Tag;
  PopValue(Value);
  return tag;
}

// Top() checks that a cell exists before count_ goes down, so the count cannot become negative.
void TUserStackBuilder::Pop() {
  ClearUserStackCell(Top());
  --count_;
}

uint16_t TUserStackBuilder::TopTag() { return Top().Tag; }

// Three elements give 2 and an empty array gives -1. A result of 0 can mean one element or no
// array at all. Bounds may be empty; the index is then only returned.
int32_t TUserStackBuilder::TopArrayHigh(std::span<int32_t> Bounds) {
  std::fill(Bounds.begin(), Bounds.end(), 0);
  const TUserStackCell& cell = Top();
  const bool isArray = (cell.Flags & kCellOwnsArray) != 0 &&
                       (cell.Kind == kCellReal || cell.Kind == kCellText || cell.Kind == kCellInt64);
  if (!isArray) return 0;
  const int32_t high = CountedArrayLength(cell.Pointer()) - 1;
  if (!Bounds.empty()) Bounds[0] = high;
  return high;
}
