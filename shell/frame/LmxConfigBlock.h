#pragma once
// The runtime kernel's configuration block: 523 bytes in an ELF section of
// their own (kLmxConfigSection) behind a 16-byte marker. The patch tool
// nvx_cfgblock fills the block of a copy of norvex-runtime; the kernel reads
// its own copy at start. Layout: doc/formats/config-block.md.
//
// The scrambled password and the masked key are obfuscation, not protection:
// anyone with the executable can read them back.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

inline constexpr size_t kLmxConfigBlockSize = 523;
inline constexpr size_t kLmxConfigNameSize = 256;
inline constexpr size_t kLmxConfigPasswordSize = 261;
inline constexpr size_t kLmxConfigLevelOffset = 256;
inline constexpr size_t kLmxConfigPasswordOffset = 258;
inline constexpr size_t kLmxConfigKeyOffset = 519;
// The longest password the block takes (the "password;key" text allows no more).
inline constexpr size_t kLmxConfigPasswordMaxLength = 40;
// The key is stored XOR this mask; the tool and the kernel share it.
inline constexpr uint32_t kLmxConfigKeyMask = 0x6B1D53C9u;
inline constexpr const char* kLmxConfigSection = ".nvx_config";
inline constexpr size_t kLmxConfigMarkerSize = 16;
inline constexpr std::array<char, kLmxConfigMarkerSize> kLmxConfigMarker = {
    'N', 'o', 'r', 'v', 'e', 'x', '-', 'C', 'f', 'g', 'B', 'l', 'o', 'c', 'k', '1'};

using TLmxConfigBytes = std::array<uint8_t, kLmxConfigBlockSize>;

// The block's fields in the clear. Texts are single-byte (CP1252).
struct TLmxConfigBlock {
  std::string ProjectFile = "adressen.nvx"; // relative to the program's folder
  int16_t LevelWord = 1;                    // only the low byte is the level
  std::string Password;
  int32_t Key = 0;

  uint8_t Level() const noexcept { return static_cast<uint8_t>(LevelWord & 0xFF); }
  bool operator==(const TLmxConfigBlock&) const = default;
};

// What sits in the executable's section: the marker, then the block.
struct TLmxConfigImage {
  char Marker[kLmxConfigMarkerSize];
  uint8_t Block[kLmxConfigBlockSize];
};
static_assert(sizeof(TLmxConfigImage) == kLmxConfigMarkerSize + kLmxConfigBlockSize);

// The image of an unpatched executable: "adressen.nvx", level 1, no password, key 0.
constexpr TLmxConfigImage LmxDefaultConfigImage() {
  TLmxConfigImage image{};
  for (size_t i = 0; i < kLmxConfigMarkerSize; ++i) image.Marker[i] = kLmxConfigMarker[i];
  constexpr char name[] = "adressen.nvx";
  for (size_t i = 0; i + 1 < sizeof(name); ++i) image.Block[i] = static_cast<uint8_t>(name[i]);
  image.Block[kLmxConfigLevelOffset] = 1;
  for (size_t i = 0; i < 4; ++i)
    image.Block[kLmxConfigKeyOffset + i] = static_cast<uint8_t>(kLmxConfigKeyMask >> (8 * i));
  return image;
}

// Why the block cannot take Password (longer than 40 characters, a ";" or a
// byte 0xFF, which would scramble to the text's end); empty when it can.
std::string LmxConfigPasswordError(const std::string& Password);

// The stored bytes of Block: the password scrambled, the key masked. Throws
// platform::Exception for a name over 255 bytes or a password the block
// cannot take.
TLmxConfigBytes LmxEncodeConfigBlock(const TLmxConfigBlock& Block);
// The fields of stored bytes (any bytes: every text ends at its field's end).
TLmxConfigBlock LmxDecodeConfigBlock(const TLmxConfigBytes& Bytes);
// The block of an image read in memory (through a volatile read: the
// compiler never sees the bytes the patch tool put there).
TLmxConfigBytes LmxConfigBytesOf(const volatile TLmxConfigImage& Image);

// The block of an ELF executable file. Throws platform::Exception (German
// message) when the file cannot be read, is no ELF file, lacks the section or
// the section lacks exactly one marker followed by a whole block.
TLmxConfigBytes LmxReadConfigBlockFile(const std::string& Executable);
// The block of the running program (/proc/self/exe).
TLmxConfigBytes LmxReadOwnConfigBlock();
// Copies the executable Source to Target (a new file beside, renamed into
// place, executable like Source) with Block in its section. Source itself is
// never written: Target naming the same file is refused. Throws
// platform::Exception.
void LmxWriteConfigBlockFile(const std::string& Source, const std::string& Target, const TLmxConfigBlock& Block);
