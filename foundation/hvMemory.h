#pragma once
// Fixed-width values and length-prefixed strings at a byte offset inside a raw
// buffer (record buffers, pages, lock-file slots), and the heap blocks that
// hold them.
//
// Values are little-endian and need no alignment. ThvMemory checks no offset
// or length: the record field codec takes them from validated column
// definitions, and these reads sit in its innermost loops. Bytes that come from
// a file and are not yet validated (headers, slots, length prefixes) are read
// through ThvConstMemoryView / ThvMemoryView, which refuse every access past
// the end of their buffer.
//
// Blocks come from malloc/realloc/free, so a block may pass to any unit that
// frees it with free() (memory streams, dynamic arrays).
//
// The 6-byte real of old table files: byte 0 is the exponent biased by 129
// (0 means the value 0), bytes 1 to 5 hold a 39-bit fraction with an implicit
// leading 1, and the top bit of byte 5 is the sign. Magnitudes run from 2^-128
// (about 2.9e-39) to 2^127 - 2^87 (about 1.7e38); every such value is exact in
// a double.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "platform/Guid.h"

static_assert(std::endian::native == std::endian::little, "record buffers are read by plain little-endian copies");

using TReal48 = std::array<uint8_t, 6>;
using ThvGuid = platform::Guid;

// Frees a block of ThvMemory (or any malloc'ed block) when its owner goes.
struct ThvMemoryDeleter {
  void operator()(void* Block) const noexcept { std::free(Block); }
};
using ThvMemoryBlock = std::unique_ptr<uint8_t[], ThvMemoryDeleter>;

class ThvMemory {
public:
  ThvMemory() = delete;

  // Heap blocks. Exhaustion raises platform::EOutOfMemory; a size of 0 gives
  // no block (nullptr), and Realloc to 0 frees the block. A failed Realloc
  // leaves the block as it was.
  static void* Alloc(size_t Size, bool ZeroFill);
  template <typename T>
  static void Realloc(T*& Buffer, size_t NewSize) {
    Buffer = static_cast<T*>(ReallocBlock(Buffer, NewSize));
  }
  // The same for a block that an owner holds.
  template <typename T>
  static void Realloc(std::unique_ptr<T[], ThvMemoryDeleter>& Block, size_t NewSize) {
    T* buffer = Block.get();
    Realloc(buffer, NewSize);
    (void)Block.release();
    Block.reset(buffer);
  }
  template <typename T>
  static void Free(T*& Buffer) noexcept {
    std::free(const_cast<void*>(static_cast<const void*>(Buffer)));
    Buffer = nullptr;
  }

  // Copies Count bytes; the two ranges may overlap. CopyFromString starts at a
  // 0-based offset in Text.
  static void CopyBytes(const void* Source, int32_t SourceOffset, int32_t Count, void* Dest, int32_t DestOffset) {
    std::memmove(At(Dest, DestOffset), At(Source, SourceOffset), static_cast<size_t>(Count));
  }
  static void CopyFromString(std::string_view Text, int32_t TextOffset, int32_t Count, void* Dest, int32_t DestOffset) {
    std::memcpy(At(Dest, DestOffset), Text.data() + TextOffset, static_cast<size_t>(Count));
  }

  // Fixed-width values.
  static uint8_t ReadByte(const void* Buffer, int32_t Offset) { return Load<uint8_t>(Buffer, Offset); }
  static void WriteByte(void* Buffer, int32_t Offset, uint8_t Value) { Store(Buffer, Offset, Value); }
  static char ReadChar(const void* Buffer, int32_t Offset) { return Load<char>(Buffer, Offset); }
  static void WriteChar(void* Buffer, int32_t Offset, char Value) { Store(Buffer, Offset, Value); }
  static uint16_t ReadWord(const void* Buffer, int32_t Offset) { return Load<uint16_t>(Buffer, Offset); }
  static void WriteWord(void* Buffer, int32_t Offset, uint16_t Value) { Store(Buffer, Offset, Value); }
  static int32_t ReadInteger(const void* Buffer, int32_t Offset) { return Load<int32_t>(Buffer, Offset); }
  static void WriteInteger(void* Buffer, int32_t Offset, int32_t Value) { Store(Buffer, Offset, Value); }
  static int64_t ReadInt64(const void* Buffer, int32_t Offset) { return Load<int64_t>(Buffer, Offset); }
  static void WriteInt64(void* Buffer, int32_t Offset, int64_t Value) { Store(Buffer, Offset, Value); }
  static double ReadDouble(const void* Buffer, int32_t Offset) { return Load<double>(Buffer, Offset); }
  static void WriteDouble(void* Buffer, int32_t Offset, double Value) { Store(Buffer, Offset, Value); }
  static ThvGuid ReadGuid(const void* Buffer, int32_t Offset) { return Load<ThvGuid>(Buffer, Offset); }
  static void WriteGuid(void* Buffer, int32_t Offset, const ThvGuid& Value) { Store(Buffer, Offset, Value); }

  // The 6-byte real. ReadReal48 converts to an extended real (exactly);
  // WriteReal48 stores a value already in the 6-byte format (DoubleToReal48).
  static long double ReadReal48(const void* Buffer, int32_t Offset) {
    return Real48ToDouble(Load<TReal48>(Buffer, Offset));
  }
  static void WriteReal48(void* Buffer, int32_t Offset, const TReal48& Value) { Store(Buffer, Offset, Value); }

  // Conversions of the 6-byte real. Real48ToDouble is exact; an exponent byte
  // of 0 is the value 0 whatever the other bytes hold. DoubleToReal48 rounds to
  // the nearest 6-byte value (ties to even); 0 and -0 give six zero bytes, a
  // magnitude in (2^-129, 2^-128) the smallest value 2^-128, one of 2^-129 or
  // less 0 (underflow), and a magnitude above the largest, NaN and infinity
  // raise platform::EConvertError.
  static double Real48ToDouble(const TReal48& Value) noexcept;
  static TReal48 DoubleToReal48(double Value);

  // Length-prefixed and zero-terminated strings. Writers write the prefix (or
  // terminator) and n units and nothing behind them.
  // Short string: a length byte n, then n bytes; MaxLen below 0 or above 255 is 255.
  static std::string ReadShortString(const void* Buffer, int32_t Offset);
  static void WriteShortString(void* Buffer, int32_t Offset, int32_t MaxLen, std::string_view Text);
  // String: a 16-bit length n, then n bytes. The length is read as signed, so a
  // stored length of 32768 or more reads as an empty text. MaxLen below 0 or
  // above 65535 is 65535.
  static std::string ReadString(const void* Buffer, int32_t Offset);
  static void WriteString(void* Buffer, int32_t Offset, int32_t MaxLen, std::string_view Text);
  // Wide string: a 16-bit count n, then n UTF-16 units; the count is read as
  // signed like ReadString's. n is the text's length when MaxLen is below 0 or
  // not smaller than it, else MaxLen; never more than 65535.
  static std::u16string ReadWideString(const void* Buffer, int32_t Offset);
  static void WriteWideString(void* Buffer, int32_t Offset, int32_t MaxLen, std::u16string_view Text);
  // Zero-terminated: the bytes up to the first zero byte. WritePChar writes
  // min(length, MaxLen) bytes (the whole text when MaxLen is below 0) and a zero.
  static std::string ReadPChar(const void* Buffer, int32_t Offset);
  static void WritePChar(void* Buffer, int32_t Offset, int32_t MaxLen, std::string_view Text);
  // The UTF-16 units up to the first zero unit; CharOffset counts UTF-16 units, not bytes.
  static std::u16string ReadPWideChar(const void* Buffer, int32_t CharOffset);

private:
  friend class ThvConstMemoryView;
  friend class ThvMemoryView;

  static void* ReallocBlock(void* Buffer, size_t NewSize);

  static const uint8_t* At(const void* Buffer, int32_t Offset) {
    return static_cast<const uint8_t*>(Buffer) + Offset;
  }
  static uint8_t* At(void* Buffer, int32_t Offset) { return static_cast<uint8_t*>(Buffer) + Offset; }
  template <typename T>
  static T Load(const void* Buffer, int32_t Offset) {
    T value;
    std::memcpy(&value, At(Buffer, Offset), sizeof value);
    return value;
  }
  template <typename T>
  static void Store(void* Buffer, int32_t Offset, const T& Value) {
    std::memcpy(At(Buffer, Offset), &Value, sizeof Value);
  }
};

// A buffer of known size, read with ThvMemory's operations, where every access
// that would reach before the start or past the end is refused with
// platform::EReadError before anything is read. Use it for bytes that come from
// a file. The view does not own the bytes.
class ThvConstMemoryView {
public:
  ThvConstMemoryView(const void* Data, size_t Size) noexcept : data_(static_cast<const uint8_t*>(Data)), size_(Size) {}

  const uint8_t* Data() const noexcept { return data_; }
  size_t Size() const noexcept { return size_; }
  // The Count bytes at Offset as a view of their own.
  ThvConstMemoryView Slice(int32_t Offset, int32_t Count) const;

  void ReadBytes(int32_t Offset, int32_t Count, void* Dest) const;
  uint8_t ReadByte(int32_t Offset) const { return Checked<uint8_t>(Offset); }
  char ReadChar(int32_t Offset) const { return Checked<char>(Offset); }
  uint16_t ReadWord(int32_t Offset) const { return Checked<uint16_t>(Offset); }
  int32_t ReadInteger(int32_t Offset) const { return Checked<int32_t>(Offset); }
  int64_t ReadInt64(int32_t Offset) const { return Checked<int64_t>(Offset); }
  double ReadDouble(int32_t Offset) const { return Checked<double>(Offset); }
  ThvGuid ReadGuid(int32_t Offset) const { return Checked<ThvGuid>(Offset); }
  long double ReadReal48(int32_t Offset) const { return ThvMemory::Real48ToDouble(Checked<TReal48>(Offset)); }

  // As ThvMemory's, but a length or text that runs past the end (or a
  // zero-terminated text without its zero) is refused.
  std::string ReadShortString(int32_t Offset) const;
  std::string ReadString(int32_t Offset) const;
  std::u16string ReadWideString(int32_t Offset) const;
  std::string ReadPChar(int32_t Offset) const;
  std::u16string ReadPWideChar(int32_t CharOffset) const;

protected:
  // Throws unless Count bytes from Offset lie inside the buffer.
  void CheckRead(int64_t Offset, int64_t Count) const {
    if (!Fits(Offset, Count)) [[unlikely]]
      ThrowReadError(Offset, Count);
  }
  [[noreturn]] void ThrowReadError(int64_t Offset, int64_t Count) const;
  bool Fits(int64_t Offset, int64_t Count) const noexcept {
    return Offset >= 0 && Count >= 0 && static_cast<uint64_t>(Offset) <= size_ &&
           static_cast<uint64_t>(Count) <= size_ - static_cast<uint64_t>(Offset);
  }

private:
  template <typename T>
  T Checked(int32_t Offset) const {
    CheckRead(Offset, sizeof(T));
    return ThvMemory::Load<T>(data_, Offset);
  }

  const uint8_t* data_;
  size_t size_;
};

// A writable checked view: reads as above, and writes that would reach past
// the end are refused with platform::EWriteError before a byte is written.
class ThvMemoryView : public ThvConstMemoryView {
public:
  ThvMemoryView(void* Data, size_t Size) noexcept : ThvConstMemoryView(Data, Size) {}

  uint8_t* Data() const noexcept { return const_cast<uint8_t*>(ThvConstMemoryView::Data()); }
  ThvMemoryView Slice(int32_t Offset, int32_t Count) const;

  void WriteBytes(int32_t Offset, const void* Source, int32_t Count) const;
  void WriteByte(int32_t Offset, uint8_t Value) const { Checked(Offset, Value); }
  void WriteChar(int32_t Offset, char Value) const { Checked(Offset, Value); }
  void WriteWord(int32_t Offset, uint16_t Value) const { Checked(Offset, Value); }
  void WriteInteger(int32_t Offset, int32_t Value) const { Checked(Offset, Value); }
  void WriteInt64(int32_t Offset, int64_t Value) const { Checked(Offset, Value); }
  void WriteDouble(int32_t Offset, double Value) const { Checked(Offset, Value); }
  void WriteGuid(int32_t Offset, const ThvGuid& Value) const { Checked(Offset, Value); }
  void WriteReal48(int32_t Offset, const TReal48& Value) const { Checked(Offset, Value); }

  void WriteShortString(int32_t Offset, int32_t MaxLen, std::string_view Text) const;
  void WriteString(int32_t Offset, int32_t MaxLen, std::string_view Text) const;
  void WriteWideString(int32_t Offset, int32_t MaxLen, std::u16string_view Text) const;
  void WritePChar(int32_t Offset, int32_t MaxLen, std::string_view Text) const;

private:
  void CheckWrite(int64_t Offset, int64_t Count) const {
    if (!Fits(Offset, Count)) [[unlikely]]
      ThrowWriteError(Offset, Count);
  }
  [[noreturn]] void ThrowWriteError(int64_t Offset, int64_t Count) const;
  template <typename T>
  void Checked(int32_t Offset, const T& Value) const {
    CheckWrite(Offset, sizeof(T));
    ThvMemory::Store(Data(), Offset, Value);
  }
};
