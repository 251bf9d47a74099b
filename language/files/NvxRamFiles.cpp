// RAM files and their stream.

#include "language/files/NvxRamFiles.h"

#include <cstring>
#include <limits>

#include "foundation/NvxCodePage.h"
#include "platform/File.h"
#include "platform/LastError.h"

namespace {

// Lets a refusing operation record its code and return false in one statement. Reads, writes and
// seeks that succeed do not clear the code, so the last failure of a run stays visible.
bool Fail(int16_t Code) noexcept {
  SetRamFileError(Code);
  return false;
}

// For a file being written this is the room left, because Size is then the capacity. Position
// stays within 0 and Size, so the result is not negative.
int32_t BytesLeft(const TRamFile& Ram) noexcept { return Ram.Size - Ram.Position; }

template <class T>
bool ReadLittleEndian(TRamFile& Ram, T& Value) {
  uint8_t bytes[sizeof(T)];
  if (!RamFileRead(Ram, bytes, sizeof(T))) return false;
  std::make_unsigned_t<T> bits = 0;
  // Shifting in from the last byte to the first makes the result independent of the host's byte
  // order: 34 12 (hex) gives 0x12, then 0x1234.
  for (size_t i = sizeof(T); i-- > 0;) bits = static_cast<decltype(bits)>((bits << 8) | bytes[i]);
  Value = static_cast<T>(bits);
  return true;
}

template <class T>
bool WriteLittleEndian(TRamFile& Ram, T Value) {
  auto bits = static_cast<std::make_unsigned_t<T>>(Value);
  uint8_t bytes[sizeof(T)];
  for (size_t i = 0; i < sizeof(T); ++i) {
    bytes[i] = static_cast<uint8_t>(bits & 0xFF);
    bits = static_cast<decltype(bits)>(bits >> 8);
  }
  return RamFileWrite(Ram, bytes, sizeof(T));
}

} // namespace

bool RamFileLoad(TRamFile& Ram, std::string_view FileName) {
  platform::File file =
      platform::File::Open(NvxAnsiToUtf8(FileName), platform::fmOpenRead | platform::fmShareDenyWrite);
  if (!file.IsOpen()) return Fail(static_cast<int16_t>(platform::GetLastError()));
  if (!file.IsRegularFile()) return Fail(static_cast<int16_t>(platform::ERROR_ACCESS_DENIED));
  SetRamFileError(0);
  const int64_t size = file.Size();
  if (size < 0) return Fail(static_cast<int16_t>(platform::GetLastError()));
  if (size > kRamFileMaxSize) return Fail(kRamFileTooLarge);
  // The bytes go into a local buffer and reach Ram only after a complete read, so a failed load
  // leaves Ram's former contents and position usable.
  std::vector<uint8_t> buffer(static_cast<size_t>(size));
  if (file.Read(buffer.data(), size, 0) != size) return Fail(static_cast<int16_t>(platform::GetLastError()));
  Ram.Buffer = std::move(buffer);
  Ram.Position = 0;
  Ram.Size = static_cast<int32_t>(size);
  Ram.IsOpen = true;
  // Without a name RamFileClose writes nothing, even when asked to, so a loaded file is not
  // written back.
  Ram.FileName.clear();
  return true;
}

void RamFileRewrite(TRamFile& Ram, std::string_view FileName) {
  Ram.Buffer.clear();
  Ram.Position = 0;
  Ram.Size = kRamFileMaxSize;
  Ram.IsOpen = true;
  Ram.FileName = FileName;
  SetRamFileError(0);
}

bool RamFileRead(TRamFile& Ram, void* Destination, int32_t N) {
  // Comparing N with what is left, instead of adding it to Position, cannot overflow for a large
  // N.
  if (N < 0 || BytesLeft(Ram) < N) return Fail(kRamFilePastEnd);
  // A file being written reads zeros where nothing was written yet.
  const size_t from = static_cast<size_t>(Ram.Position);
  // With 10 bytes stored, Position 8 and N 4, two bytes are copied and two zeros follow; a
  // Position beyond the stored bytes gives zeros only.
  const size_t stored = Ram.Buffer.size() > from ? std::min(Ram.Buffer.size() - from, size_t(N)) : 0;
  if (stored > 0) std::memcpy(Destination, Ram.Buffer.data() + from, stored);
  if (stored < size_t(N)) std::memset(static_cast<uint8_t*>(Destination) + stored, 0, size_t(N) - stored);
  Ram.Position += N;
  return true;
}

bool RamFileWrite(TRamFile& Ram, const void* Source, int32_t N) {
  if (N < 0 || BytesLeft(Ram) < N) return Fail(kRamFilePastEnd);
  const size_t end = static_cast<size_t>(Ram.Position) + static_cast<size_t>(N);
  // After a seek ahead, resize fills the gap with zeros: 3 bytes stored, Position 5 and N 2 grow
  // the buffer to 7, with bytes 3 and 4 zero. Rewriting earlier bytes does not shrink it.
  if (Ram.Buffer.size() < end) Ram.Buffer.resize(end);
  if (N > 0) std::memcpy(Ram.Buffer.data() + Ram.Position, Source, static_cast<size_t>(N));
  Ram.Position += N;
  return true;
}

bool RamFileReadString(TRamFile& Ram, std::string& Text) {
  int32_t length = 0;
  if (!RamFileReadInt32(Ram, length)) return false;
  // Checked before the string is sized, so a damaged length cannot cause a huge allocation, and
  // Text keeps its old value.
  if (length < 0 || length > BytesLeft(Ram)) return Fail(kRamFilePastEnd);
  Text.assign(static_cast<size_t>(length), '\0');
  return RamFileRead(Ram, Text.data(), length);
}

bool RamFileWriteString(TRamFile& Ram, std::string_view Text) {
  if (Text.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) return Fail(kRamFilePastEnd);
  const auto length = static_cast<int32_t>(Text.size());
  // Length and bytes are checked together, so that a text that does not fit leaves no lone length
  // behind. With 10 bytes left, 6 characters fit and 7 are refused.
  if (BytesLeft(Ram) < 4 || BytesLeft(Ram) - 4 < length) return Fail(kRamFilePastEnd);
  return RamFileWriteInt32(Ram, length) && RamFileWrite(Ram, Text.data(), length);
}

bool RamFileSeek(TRamFile& Ram, int32_t Position) {
  // Position equal to Size is allowed: it is the end, where only a read or write of 0 bytes
  // succeeds.
  if (Position < 0 || Position > Ram.Size) return Fail(kRamFilePastEnd);
  Ram.Position = Position;
  return true;
}

bool RamFileAtEnd(const TRamFile& Ram) noexcept { return !Ram.IsOpen || Ram.Position >= Ram.Size; }

bool RamFileClose(TRamFile& Ram, bool WriteFile) {
  if (!Ram.IsOpen) return true;
  bool ok = true;
  if (WriteFile && !Ram.FileName.empty()) {
    SetRamFileError(0);
    platform::File file = platform::File::Create(NvxAnsiToUtf8(Ram.FileName));
    ok = file.IsOpen();
    // At Position 0 the file has still been created and stays empty.
    if (ok && Ram.Position > 0) {
      // Position decides the file's length, not the furthest byte written: after 100 bytes and a
      // seek back to 40, only 40 reach the disk.
      Ram.Buffer.resize(static_cast<size_t>(Ram.Position)); // bytes never written are zeros
      ok = file.Write(Ram.Buffer.data(), Ram.Position, 0) == Ram.Position;
    }
    if (!ok) SetRamFileError(static_cast<int16_t>(platform::GetLastError()));
  }
  // The release happens even after a failed write, so the contents are gone and a second close
  // returns true without trying again.
  Ram.Buffer = {};
  Ram.FileName.clear();
  Ram.Position = 0;
  Ram.Size = 0;
  Ram.IsOpen = false;
  return ok;
}

bool RamFileReadInt8(TRamFile& Ram, uint8_t& Value) { return RamFileRead(Ram, &Value, 1); }
bool RamFileReadInt16(TRamFile& Ram, int16_t& Value) { return ReadLittleEndian(Ram, Value); }
bool RamFileReadInt32(TRamFile& Ram, int32_t& Value) { return ReadLittleEndian(Ram, Value); }
bool RamFileReadInt64(TRamFile& Ram, int64_t& Value) { return ReadLittleEndian(Ram, Value); }
bool RamFileReadDouble(TRamFile& Ram, double& Value) {
  int64_t bits = 0;
  if (!ReadLittleEndian(Ram, bits)) return false;
  // Copies the bit pattern instead of converting the number, so a double shares the int64 byte
  // order and keeps its exact value.
  std::memcpy(&Value, &bits, sizeof Value);
  return true;
}
bool RamFileWriteInt8(TRamFile& Ram, uint8_t Value) { return RamFileWrite(Ram, &Value, 1); }
bool RamFileWriteInt16(TRamFile& Ram, int16_t Value) { return WriteLittleEndian(Ram, Value); }
bool RamFileWriteInt32(TRamFile& Ram, int32_t Value) { return WriteLittleEndian(Ram, Value); }
bool RamFileWriteInt64(TRamFile& Ram, int64_t Value) { return WriteLittleEndian(Ram, Value); }
bool RamFileWriteDouble(TRamFile& Ram, double Value) {
  int64_t bits = 0;
  std::memcpy(&bits, &Value, sizeof Value);
  return WriteLittleEndian(Ram, bits);
}

// ---- the stream

int32_t TRamFileStream::Read(void* buffer, int32_t count) {
  // Returns before RamFileRead, which would record an error for a negative count.
  if (count <= 0) return 0;
  return RamFileRead(ram_, buffer, count) ? count : 0;
}

int32_t TRamFileStream::Write(const void* buffer, int32_t count) {
  if (count <= 0) return 0;
  return RamFileWrite(ram_, buffer, count) ? count : 0;
}

int64_t TRamFileStream::Seek(int64_t offset, platform::SeekOrigin origin) {
  int64_t target = 0;
  switch (origin) {
  case platform::SeekOrigin::Beginning: target = offset; break;
  case platform::SeekOrigin::Current: target = int64_t{ram_.Position} + offset; break;
  case platform::SeekOrigin::End: target = int64_t{ram_.Size} - offset; break;
  default: return ram_.Position;
  }
  // The range is tested in 64 bits before narrowing; 4294967296 would otherwise become 0 and pass
  // as a valid position.
  if (target < 0 || target > ram_.Size) {
    SetRamFileError(kRamFilePastEnd);
  } else {
    RamFileSeek(ram_, static_cast<int32_t>(target));
  }
  return ram_.Position;
}
