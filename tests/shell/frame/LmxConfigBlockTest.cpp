// The runtime kernel's configuration block: its bytes, the patch tool
// nvx_cfgblock on a copy of norvex-runtime, and executables without a block.
#include "shell/frame/LmxConfigBlock.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <QProcess>

#include "platform/Exception.h"
#include "tests/support/FileContent.h"
#include "tests/support/TempDir.h"

namespace cfgblocktest {
namespace {

// The stored password: the text reversed, each byte complemented, then zeros.
std::vector<uint8_t> ScrambledField(const std::string& Password) {
  // The field starts as all zeros and only the password's bytes are overwritten, so the padding
  // needs no step of its own. Password must fit the field; the callers pass 40 characters at most.
  std::vector<uint8_t> field(kLmxConfigPasswordSize, 0);
  // For "Geheim" the first byte stored is the complement of 'm' (0x6D becomes 0x92) and the sixth
  // that of 'G' (0x47 becomes 0xB8).
  for (size_t i = 0; i < Password.size(); ++i)
    field[i] = static_cast<uint8_t>(~static_cast<uint8_t>(Password[Password.size() - 1 - i]));
  return field;
}

// Reads Size bytes, four at most, lowest byte first: 02 01 gives 0x0102, or 258. The result is
// unsigned, so callers cast a signed expectation to the field's width before comparing.
uint32_t WordAt(const TLmxConfigBytes& Bytes, size_t Offset, size_t Size) {
  uint32_t value = 0;
  for (size_t i = 0; i < Size; ++i) value |= uint32_t{Bytes[Offset + i]} << (8 * i);
  return value;
}

TEST(LmxConfigBlock, StoresEachFieldAtItsOffset) {
  // The third block has the longest name and password the encoder takes, the second and fourth
  // have values with a sign or bytes above 0x7F. "\xdc" stands in a literal of its own because the
  // "be" after it would otherwise be read as more hex digits.
  const std::vector<TLmxConfigBlock> blocks = {
      {"adressen.nvx", 1, "", 0},
      {"Daten\\Beispiel.nvx", 2, "Geheim", 123456},
      {std::string(255, 'n'), 0x0101, std::string(40, 'p'), -1},
      {"\xdc" "bersicht.nvx", -5, "\xe4\xf6\xfc", INT32_MIN}};
  for (const TLmxConfigBlock& block : blocks) {
    SCOPED_TRACE(block.ProjectFile.substr(0, 20));
    const TLmxConfigBytes bytes = LmxEncodeConfigBlock(block);
    // Reading up to the first zero works even for the name of 255 bytes, since byte 255 of the
    // 256-byte field stays zero.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data())), block.ProjectFile);
    EXPECT_TRUE(std::all_of(bytes.begin() + static_cast<long>(block.ProjectFile.size()), bytes.begin() + 256,
                            [](uint8_t Byte) { return Byte == 0; }));
    // The level word is compared as 16 bits without sign: -5 is stored as 0xFFFB, or 65531.
    EXPECT_EQ(WordAt(bytes, 256, 2), static_cast<uint16_t>(block.LevelWord));
    // The password field takes the 261 bytes from 258 up to, but not including, 519, where the key
    // begins.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 258, bytes.begin() + 519), ScrambledField(block.Password));
    // The key is stored combined by XOR with the mask, so a key of 0 appears as the mask itself
    // and not as four zeros.
    EXPECT_EQ(WordAt(bytes, 519, 4), static_cast<uint32_t>(block.Key) ^ kLmxConfigKeyMask);
    EXPECT_EQ(LmxDecodeConfigBlock(bytes), block);
  }
}

TEST(LmxConfigBlock, TheDefaultImageHoldsTheDefaultBlock) {
  // constexpr makes the compiler build the image, so the test also holds that this needs no code
  // at run time.
  constexpr TLmxConfigImage image = LmxDefaultConfigImage();
  // The marker is compared by its length, so it needs no terminating zero.
  EXPECT_EQ(std::string(image.Marker, kLmxConfigMarkerSize), std::string(kLmxConfigMarker.data(), kLmxConfigMarkerSize));
  TLmxConfigBytes bytes{};
  std::copy(std::begin(image.Block), std::end(image.Block), bytes.begin());
  const TLmxConfigBlock block = LmxDecodeConfigBlock(bytes);
  EXPECT_EQ(block, TLmxConfigBlock{});
  // The literal values fix the defaults; the comparison with TLmxConfigBlock{} alone would still
  // pass if both sides changed together.
  EXPECT_EQ(block.ProjectFile, "adressen.nvx");
  EXPECT_EQ(block.Level(), 1);
  EXPECT_EQ(block.Key, 0);
}

// Bytes the tool never writes: texts end at their field's end, the level is
// the word's low byte.
TEST(LmxConfigBlock, DecodesAnyBytesWithinTheirFields) {
  // No field holds a zero byte, so a decoder that relied on a terminator would run into the next
  // field.
  TLmxConfigBytes bytes;
  bytes.fill('A');
  bytes[256] = 0x01;
  bytes[257] = 0x01;
  const TLmxConfigBlock block = LmxDecodeConfigBlock(bytes);
  // All 256 bytes count as the name here, one more than the encoder accepts.
  EXPECT_EQ(block.ProjectFile, std::string(256, 'A'));
  EXPECT_EQ(block.LevelWord, 0x0101);
  EXPECT_EQ(block.Level(), 1);
  EXPECT_EQ(block.Password, std::string(261, static_cast<char>(~'A')));

  // The bytes 00 80 form 0x8000, negative as a signed 16-bit word, while its low byte still gives
  // level 0.
  bytes[256] = 0x00;
  bytes[257] = 0x80;
  EXPECT_LT(LmxDecodeConfigBlock(bytes).LevelWord, 0);
  EXPECT_EQ(LmxDecodeConfigBlock(bytes).Level(), 0);
}

TEST(LmxConfigBlock, RefusesWhatTheBlockCannotHold) {
  struct TCase {
    const char* Name;
    TLmxConfigBlock Block;
    const char* Message; // empty: accepted
  };
  // Both sides of the password's limit are tried. 0xFF is refused because its complement is 0x00,
  // the same as padding: "ab\xff" would be stored as 00 9D 9E. A name of 256 bytes would leave no
  // room for its terminating zero.
  const std::vector<TCase> cases = {
      {"40 characters", {"a.nvx", 1, std::string(40, 'x'), 0}, ""},
      {"41 characters", {"a.nvx", 1, std::string(41, 'x'), 0}, "Das Passwort ist länger als 40 Zeichen"},
      {"a semicolon", {"a.nvx", 1, "ab;c", 0}, "Das Passwort darf kein \";\" enthalten"},
      {"a byte 0xFF", {"a.nvx", 1, "ab\xff", 0}, "Das Passwort darf kein Zeichen 0xFF enthalten"},
      {"a name of 256 bytes", {std::string(256, 'n'), 1, "", 0}, "Der Projektname ist länger als 255 Zeichen"}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    if (*c.Message == '\0') {
      EXPECT_NO_THROW(LmxEncodeConfigBlock(c.Block));
      continue;
    }
    try {
      LmxEncodeConfigBlock(c.Block);
      // Reached only when nothing was thrown; the failure is not fatal, so the remaining cases
      // still run.
      ADD_FAILURE() << "accepted";
    } catch (const platform::Exception& Error) {
      EXPECT_EQ(Error.Message(), c.Message);
    }
  }
}

// ---- the patch tool on the runtime kernel

class LmxConfigBlockTool : public ::testing::Test {
protected:
  struct TRun {
    int ExitCode = -1;
    QString Errors;
  };
  // Runs the tool to its end and returns its exit code and error text. A crash, like a tool that
  // never started, gives -1, which no case expects.
  static TRun RunTool(const QStringList& Arguments) {
    QProcess tool;
    tool.start(QStringLiteral(NVX_CFGBLOCK_PROGRAM), Arguments);
    EXPECT_TRUE(tool.waitForFinished(120000)) << "the tool did not end";
    return {tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1,
            QString::fromUtf8(tool.readAllStandardError())};
  }
  static QString Runtime() { return QStringLiteral(NVX_RUNTIME_PROGRAM); }
  // Only names the path; the file exists once the tool has written it. Each run within a test uses
  // the same path.
  QString Copy() const { return QString::fromStdString(dir_.File("kernel")); }

  nvxtest::TempDir dir_;
};

TEST_F(LmxConfigBlockTool, FillsACopyThatReadsBackFieldByField) {
  struct TCase {
    QStringList Options;
    TLmxConfigBlock Expected;
  };
  // Options left out keep their defaults, as in the third case with level 1 and key 0, while an
  // empty --project does replace the default name. Arguments beyond ASCII arrive in the block as
  // single bytes of code page 1252.
  const std::vector<TCase> cases = {
      {{"--project", "sample.nvx", "--level", "1", "--password", "Geheim", "--key", "123456"},
       {"sample.nvx", 1, "Geheim", 123456}},
      {{"--project", "Daten\\Beispiel.nvx", "--level", "0x0101", "--key", "-1"}, {"Daten\\Beispiel.nvx", 0x0101, "", -1}},
      {{"--project", QString::fromUtf8("Übersicht.nvx"), "--password", QString::fromUtf8("Kä")},
       {"\xdc" "bersicht.nvx", 1, "K\xe4", 0}},
      {{"--level", "0", "--project", ""}, {"", 0, "", 0}}};
  const TLmxConfigBytes original = LmxReadConfigBlockFile(Runtime().toStdString());
  EXPECT_EQ(LmxDecodeConfigBlock(original), TLmxConfigBlock{}) << "the built kernel holds the default block";
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Options.join(' ').toStdString());
    // From the second case on the target already exists, so this also covers replacing an earlier
    // copy.
    const TRun run = RunTool(QStringList{Runtime(), Copy()} + c.Options);
    ASSERT_EQ(run.ExitCode, 0) << run.Errors.toStdString();
    const TLmxConfigBlock block = LmxDecodeConfigBlock(LmxReadConfigBlockFile(Copy().toStdString()));
    EXPECT_EQ(block.ProjectFile, c.Expected.ProjectFile);
    EXPECT_EQ(block.LevelWord, c.Expected.LevelWord);
    EXPECT_EQ(block.Level(), c.Expected.Level());
    EXPECT_EQ(block.Password, c.Expected.Password);
    EXPECT_EQ(block.Key, c.Expected.Key);
    struct stat status {};
    ASSERT_EQ(stat(Copy().toLocal8Bit().constData(), &status), 0);
    EXPECT_NE(status.st_mode & S_IXUSR, 0u) << "the copy runs";
  }
  EXPECT_EQ(LmxReadConfigBlockFile(Runtime().toStdString()), original) << "the kernel itself is never written";
}

// --show tells the name and the level, and never the password or the key.
TEST_F(LmxConfigBlockTool, ShowTellsNameAndLevelButNoSecret) {
  // With 0x0102 the level (2) and the whole word (258) differ, so the output below cannot mix them
  // up unnoticed.
  ASSERT_EQ(RunTool({Runtime(), Copy(), "--project", "sample.nvx", "--level", "0x0102", "--password", "Geheim", "--key",
                     "987654"})
                .ExitCode,
            0);
  // RunTool returns only the error text, so the tool is started directly here to read its standard
  // output.
  QProcess tool;
  tool.start(QStringLiteral(NVX_CFGBLOCK_PROGRAM), {"--show", Copy()});
  ASSERT_TRUE(tool.waitForFinished(120000));
  EXPECT_EQ(tool.exitCode(), 0);
  const QString shown = QString::fromUtf8(tool.readAllStandardOutput());
  // The whole output is compared, so a password or key printed anywhere would fail the test.
  EXPECT_EQ(shown, QString::fromUtf8("Projekt: sample.nvx\nStufe: 2 (Wort 258)\nPasswort: gesetzt\nSchlüssel: gesetzt\n"));
}

TEST_F(LmxConfigBlockTool, RefusesAndWritesNothing) {
  struct TCase {
    QStringList Arguments;
    int ExitCode;
    const char* Message;
  };
  // Exit code 2 stands for a malformed command line, 1 for content or files refused. 70000 exceeds
  // 16 bits and 4294967296 is 2^32, one past 32 bits. "€" exists in code page 1252 and is
  // accepted, "Ω" does not.
  const std::vector<TCase> cases = {
      {{Runtime(), Copy(), "--password", QString(41, QChar('x'))}, 1, "Das Passwort ist länger als 40 Zeichen."},
      {{Runtime(), Copy(), "--password", "ab;c"}, 1, "Das Passwort darf kein \";\" enthalten."},
      {{Runtime(), Copy(), "--password", QString::fromUtf8("aÿ")}, 1, "Das Passwort darf kein Zeichen 0xFF enthalten."},
      {{Runtime(), Copy(), "--password", QString::fromUtf8("€uro€")}, 0, ""},
      {{Runtime(), Copy(), "--password", QString::fromUtf8("Ωmega")}, 1, "ein Zeichen fehlt im Zeichensatz 1252"},
      {{Runtime(), Copy(), "--level", "70000"}, 2, "usage"},
      {{Runtime(), Copy(), "--key", "4294967296"}, 2, "usage"},
      {{Runtime(), Copy(), "--project"}, 2, "usage"},
      {{Runtime(), Runtime(), "--project", "x.nvx"}, 1, "wird nicht überschrieben"},
      {{QString::fromStdString(dir_.File("missing")), Copy()}, 1, "existiert nicht"}};
  const auto kernelTime = std::filesystem::last_write_time(Runtime().toStdString());
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Arguments.mid(2).join(' ').toStdString());
    // The accepted case leaves a copy behind, which would make the next refusal look as if it had
    // written one.
    std::filesystem::remove(Copy().toStdString());
    const TRun run = RunTool(c.Arguments);
    EXPECT_EQ(run.ExitCode, c.ExitCode) << run.Errors.toStdString();
    // An empty message is contained in any text, so the accepted case passes here and is judged by
    // its exit code.
    EXPECT_TRUE(run.Errors.contains(QString::fromUtf8(c.Message))) << run.Errors.toStdString();
    EXPECT_EQ(std::filesystem::exists(Copy().toStdString()), c.ExitCode == 0);
    // Counts the folder's entries: the copy alone after success, nothing after a refusal.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.Path()), {}), c.ExitCode == 0 ? 1 : 0)
        << "no temporary file left";
  }
  EXPECT_EQ(std::filesystem::last_write_time(Runtime().toStdString()), kernelTime) << "the kernel is never written";
}

// Files without a block, or cut short: a clear error, never a read beyond the file.
TEST_F(LmxConfigBlockTool, FilesWithoutABlockAreRefused) {
  namespace fs = std::filesystem;
  const auto kernelSize = fs::file_size(Runtime().toStdString());
  struct TCase {
    const char* Name;
    std::string Text;   // the file's bytes, or
    uintmax_t KernelPart; // the kernel's first bytes
  };
  // A KernelPart of 0 selects the text, which is how the empty file is made. The cuts range from
  // 64 bytes, the size of a 64-bit ELF header, to a single byte missing at the end.
  const std::vector<TCase> cases = {{"a text", "Norvex-CfgBlock1 is no program", 0},
                                    {"an empty file", "", 0},
                                    {"an ELF header alone", "", 64},
                                    {"the first half of the kernel", "", kernelSize / 2},
                                    {"the kernel without its last byte", "", kernelSize - 1}};
  const std::string file = dir_.File("damaged");
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    if (c.KernelPart == 0) {
      nvxtest::WriteText(file, c.Text);
    } else {
      // The file of the case before is still there, so it must be overwritten before it is cut to
      // length.
      fs::copy_file(Runtime().toStdString(), file, fs::copy_options::overwrite_existing);
      fs::resize_file(file, c.KernelPart);
    }
    EXPECT_THROW(LmxReadConfigBlockFile(file), platform::Exception);
    // Writing has to fail on the damaged source as well, and before the target appears.
    EXPECT_THROW(LmxWriteConfigBlockFile(file, Copy().toStdString(), TLmxConfigBlock{}), platform::Exception);
    EXPECT_FALSE(fs::exists(Copy().toStdString()));
  }
  EXPECT_THROW(LmxReadOwnConfigBlock(), platform::Exception) << "the test program has no block";
  EXPECT_THROW(LmxReadConfigBlockFile(dir_.Path().string()), platform::Exception) << "a folder";
}

} // namespace
} // namespace cfgblocktest
