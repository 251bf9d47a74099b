/*
 * Stores and retrieves the configuration block inside a 64-bit little-endian ELF executable.
 * Reading goes from the section table to the named section, then to the marker in it, and the
 * bytes behind the marker are the block. Encoding and decoding work on a plain byte array and
 * touch no file, so the file functions only deal with offsets. Writing locates the block in the
 * source, patches a temporary copy at that offset and renames the copy to the target. Format
 * errors and I/O errors both end in a platform::Exception.
 */
#include "shell/frame/LmxConfigBlock.h"

#include <elf.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <type_traits>
#include <vector>

#include "api/session/NvxEngSession.h"
#include "platform/Exception.h"

namespace fs = std::filesystem;

namespace {

// Bounds for untrusted executables: section tables and name tables beyond
// these are refused rather than read.
constexpr uint64_t kCfgMaxSectionTable = 1u << 20;
constexpr uint64_t kCfgMaxSectionNames = 1u << 20;
constexpr uint64_t kCfgMaxConfigSection = 1u << 16;

[[noreturn]] void CfgFail(const std::string& Text) { throw platform::Exception(Text); }

// Stops at the first zero byte or, when there is none, at the end of the field, so an unterminated
// field cannot make it read on.
std::string CfgFieldText(const uint8_t* Field, size_t Size) {
  const auto* end = std::find(Field, Field + Size, uint8_t{0});
  return std::string(reinterpret_cast<const char*>(Field), static_cast<size_t>(end - Field));
}

// Goes from the highest byte down: the bytes 34 12 give 0x12 first, then 0x1234. The final cast
// restores the sign, so FF FF read as int16_t is -1.
template <typename T> T CfgLittleEndian(const uint8_t* Bytes) {
  uint64_t value = 0;
  for (size_t i = sizeof(T); i-- > 0;) value = (value << 8) | Bytes[i];
  return static_cast<T>(value);
}

// The value becomes unsigned in its own width before it is widened: int16_t -2 is 0xFFFE and is
// stored as FE FF.
template <typename T> void CfgPutLittleEndian(uint8_t* Bytes, T Value) {
  const auto value = static_cast<uint64_t>(static_cast<std::make_unsigned_t<T>>(Value));
  for (size_t i = 0; i < sizeof(T); ++i) Bytes[i] = static_cast<uint8_t>(value >> (8 * i));
}

// Reads exactly Size bytes at Offset of an open executable, checked against its length.
class TCfgElfFile {
public:
  // The length is taken once here, and Read checks every range against it.
  explicit TCfgElfFile(const std::string& FileName) : name_(FileName) {
    std::error_code error;
    if (!fs::is_regular_file(FileName, error)) CfgFail("Die Programmdatei " + name_ + " existiert nicht");
    size_ = fs::file_size(FileName, error);
    if (error) CfgFail("Die Programmdatei " + name_ + " kann nicht gelesen werden");
    stream_.open(FileName, std::ios::binary);
    if (!stream_) CfgFail("Die Programmdatei " + name_ + " kann nicht gelesen werden");
  }

  std::vector<uint8_t> Read(uint64_t Offset, uint64_t Size) {
    // Offset is compared first so that the subtraction cannot wrap. In a file of 100 bytes, 20
    // bytes at offset 90 are refused because only 10 remain.
    if (Offset > size_ || Size > size_ - Offset) NotExecutable();
    std::vector<uint8_t> bytes(static_cast<size_t>(Size));
    stream_.seekg(static_cast<std::streamoff>(Offset));
    stream_.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(Size));
    if (!stream_) CfgFail("Die Programmdatei " + name_ + " kann nicht gelesen werden");
    return bytes;
  }

  // Shared by all format checks, so a damaged file and an ordinary program without the block give
  // the same message.
  [[noreturn]] void NotExecutable() const { CfgFail(name_ + " ist kein Programm mit Konfigurationsblock"); }

private:
  std::string name_;
  uint64_t size_ = 0;
  std::ifstream stream_;
};

// Both numbers come straight from the file. They are only checked when Read is asked for the
// range.
struct TCfgSection {
  uint64_t Offset = 0;
  uint64_t Size = 0;
};

// The file range of the section named kLmxConfigSection of a 64-bit
// little-endian ELF file.
TCfgSection CfgFindSection(TCfgElfFile& File) {
  const std::vector<uint8_t> header = File.Read(0, sizeof(Elf64_Ehdr));
  if (std::memcmp(header.data(), ELFMAG, SELFMAG) != 0 || header[EI_CLASS] != ELFCLASS64 ||
      header[EI_DATA] != ELFDATA2LSB)
    File.NotExecutable();
  const auto tableOffset = CfgLittleEndian<uint64_t>(&header[offsetof(Elf64_Ehdr, e_shoff)]);
  const auto entrySize = CfgLittleEndian<uint16_t>(&header[offsetof(Elf64_Ehdr, e_shentsize)]);
  const auto count = CfgLittleEndian<uint16_t>(&header[offsetof(Elf64_Ehdr, e_shnum)]);
  const auto namesIndex = CfgLittleEndian<uint16_t>(&header[offsetof(Elf64_Ehdr, e_shstrndx)]);
  // Entries larger than Elf64_Shdr are accepted, smaller ones are not, because the fields read
  // below would lie outside them. The product is formed in 64 bits: 30 entries of 64 bytes make a
  // table of 1920 bytes.
  if (entrySize < sizeof(Elf64_Shdr) || count == 0 || namesIndex >= count ||
      uint64_t{entrySize} * count > kCfgMaxSectionTable)
    File.NotExecutable();
  const std::vector<uint8_t> table = File.Read(tableOffset, uint64_t{entrySize} * count);
  // Steps by the entry size the file states, not by sizeof(Elf64_Shdr). Index must be below count.
  auto field = [&](size_t Index, size_t Offset) -> const uint8_t* { return &table[Index * entrySize + Offset]; };
  auto range = [&](size_t Index) {
    return TCfgSection{CfgLittleEndian<uint64_t>(field(Index, offsetof(Elf64_Shdr, sh_offset))),
                       CfgLittleEndian<uint64_t>(field(Index, offsetof(Elf64_Shdr, sh_size)))};
  };
  const TCfgSection namesRange = range(namesIndex);
  if (namesRange.Size > kCfgMaxSectionNames) File.NotExecutable();
  const std::vector<uint8_t> names = File.Read(namesRange.Offset, namesRange.Size);
  const std::string wanted = kLmxConfigSection;
  for (size_t i = 0; i < count; ++i) {
    const auto nameOffset = CfgLittleEndian<uint32_t>(field(i, offsetof(Elf64_Shdr, sh_name)));
    // A name offset outside the name table skips this section only. The check also keeps the
    // indexing below within names, even when the table is empty.
    if (nameOffset >= names.size()) continue;
    if (CfgFieldText(&names[nameOffset], names.size() - nameOffset) != wanted) continue;
    // Other types are refused, since a section such as SHT_NOBITS has a size but no bytes in the
    // file to read or patch.
    if (CfgLittleEndian<uint32_t>(field(i, offsetof(Elf64_Shdr, sh_type))) != SHT_PROGBITS) File.NotExecutable();
    return range(i);
  }
  File.NotExecutable();
}

// The file offset of the block: behind the only marker of the section.
uint64_t CfgBlockOffset(TCfgElfFile& File) {
  const TCfgSection section = CfgFindSection(File);
  if (section.Size > kCfgMaxConfigSection) File.NotExecutable();
  const std::vector<uint8_t> bytes = File.Read(section.Offset, section.Size);
  const auto marker = std::search(bytes.begin(), bytes.end(), kLmxConfigMarker.begin(), kLmxConfigMarker.end());
  // The second search starts one byte behind the first hit. Two markers are refused because it
  // would be unclear which block counts.
  if (marker == bytes.end() ||
      std::search(marker + 1, bytes.end(), kLmxConfigMarker.begin(), kLmxConfigMarker.end()) != bytes.end())
    File.NotExecutable();
  const auto block = static_cast<uint64_t>(marker - bytes.begin()) + kLmxConfigMarkerSize;
  // A section of exactly 539 bytes with the marker at its start just passes: 16 + 523 = 539.
  if (block + kLmxConfigBlockSize > bytes.size()) File.NotExecutable();
  return section.Offset + block;
}

} // namespace

// Returns the first objection as text instead of throwing, so a caller can show it. The length is
// counted in bytes.
std::string LmxConfigPasswordError(const std::string& Password) {
  if (Password.size() > kLmxConfigPasswordMaxLength)
    return "Das Passwort ist länger als " + std::to_string(kLmxConfigPasswordMaxLength) + " Zeichen";
  if (Password.find(';') != std::string::npos) return "Das Passwort darf kein \";\" enthalten";
  if (Password.find('\xff') != std::string::npos) return "Das Passwort darf kein Zeichen 0xFF enthalten";
  if (Password.find('\0') != std::string::npos) return "Das Passwort darf kein Zeichen 0 enthalten";
  return {};
}

TLmxConfigBytes LmxEncodeConfigBlock(const TLmxConfigBlock& Block) {
  // At most 255 bytes are taken, which leaves a zero byte behind the name. A zero inside the name
  // would cut it short on decoding.
  if (Block.ProjectFile.size() >= kLmxConfigNameSize || Block.ProjectFile.find('\0') != std::string::npos)
    CfgFail("Der Projektname ist länger als " + std::to_string(kLmxConfigNameSize - 1) + " Zeichen");
  if (const std::string error = LmxConfigPasswordError(Block.Password); !error.empty()) CfgFail(error);
  TLmxConfigBytes bytes{};
  std::copy(Block.ProjectFile.begin(), Block.ProjectFile.end(), bytes.begin());
  CfgPutLittleEndian<int16_t>(&bytes[kLmxConfigLevelOffset], Block.LevelWord);
  // The zero-filled array is far longer than the longest password, so the text handed to
  // NvxScrambleText, which gets no length, is terminated.
  std::array<char, kLmxConfigPasswordSize> password{};
  std::copy(Block.Password.begin(), Block.Password.end(), password.begin());
  NvxScrambleText(password.data());
  std::memcpy(&bytes[kLmxConfigPasswordOffset], password.data(), password.size());
  // Key 1 becomes 0x6B1D53C8 and is stored as C8 53 1D 6B. Decoding applies the same XOR again.
  CfgPutLittleEndian<uint32_t>(&bytes[kLmxConfigKeyOffset], static_cast<uint32_t>(Block.Key) ^ kLmxConfigKeyMask);
  return bytes;
}

TLmxConfigBlock LmxDecodeConfigBlock(const TLmxConfigBytes& Bytes) {
  TLmxConfigBlock block;
  block.ProjectFile = CfgFieldText(Bytes.data(), kLmxConfigNameSize);
  block.LevelWord = CfgLittleEndian<int16_t>(&Bytes[kLmxConfigLevelOffset]);
  // The end of the text is looked for in the scrambled bytes, before the password is turned back.
  // That is why no password byte may scramble to zero.
  std::string password = CfgFieldText(&Bytes[kLmxConfigPasswordOffset], kLmxConfigPasswordSize);
  NvxScrambleText(password.data());
  block.Password = std::move(password);
  block.Key = static_cast<int32_t>(CfgLittleEndian<uint32_t>(&Bytes[kLmxConfigKeyOffset]) ^ kLmxConfigKeyMask);
  return block;
}

TLmxConfigBytes LmxConfigBytesOf(const volatile TLmxConfigImage& Image) {
  TLmxConfigBytes bytes{};
  for (size_t i = 0; i < kLmxConfigBlockSize; ++i) bytes[i] = Image.Block[i];
  return bytes;
}

TLmxConfigBytes LmxReadConfigBlockFile(const std::string& Executable) {
  TCfgElfFile file(Executable);
  const std::vector<uint8_t> stored = file.Read(CfgBlockOffset(file), kLmxConfigBlockSize);
  TLmxConfigBytes bytes{};
  std::copy(stored.begin(), stored.end(), bytes.begin());
  return bytes;
}

TLmxConfigBytes LmxReadOwnConfigBlock() { return LmxReadConfigBlockFile("/proc/self/exe"); }

void LmxWriteConfigBlockFile(const std::string& Source, const std::string& Target, const TLmxConfigBlock& Block) {
  // Encoding comes first, so a name or password that does not fit throws before any file is opened
  // or created.
  const TLmxConfigBytes bytes = LmxEncodeConfigBlock(Block);
  uint64_t offset = 0;
  {
    TCfgElfFile source(Source);
    offset = CfgBlockOffset(source);
  }
  std::error_code error;
  // fs::equivalent compares the files themselves, so a link or another spelling of the path is
  // recognised too. It needs an existing target, hence the check before it.
  if (fs::exists(Target, error) && fs::equivalent(Source, Target, error))
    CfgFail("Die Programmdatei " + Source + " wird nicht überschrieben");
  const fs::path target(Target);
  // The temporary file lies in the target's folder so that the rename stays within one file
  // system. For out/app it is out/.app.nvxcfg.
  const fs::path temporary = target.parent_path() / ("." + target.filename().string() + ".nvxcfg");
  auto failed = [&](const std::string& Text) {
    fs::remove(temporary, error);
    CfgFail(Text);
  };
  if (!fs::copy_file(Source, temporary, fs::copy_options::overwrite_existing, error))
    failed("Die Datei " + Target + " kann nicht geschrieben werden");
  {
    // Opening for reading and writing keeps the copied contents; opening for output alone would
    // truncate the file.
    std::fstream stream(temporary, std::ios::binary | std::ios::in | std::ios::out);
    stream.seekp(static_cast<std::streamoff>(offset));
    stream.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Flushing before the check brings a failed write to light while the temporary file can still
    // be dropped.
    stream.flush();
    if (!stream) failed("Die Datei " + Target + " kann nicht geschrieben werden");
  }
  // The rename replaces an existing target only now, when the patched copy is complete and closed.
  fs::rename(temporary, target, error);
  if (error) failed("Die Datei " + Target + " kann nicht geschrieben werden");
}
