/*
 * Tests reading, editing and saving of INI text. Most tests parse a literal with FromText, so they
 * need no disk; the file tests cover loading by path and UpdateFile, which is what writes the
 * edits out. Lookups ignore case, while listing and saving keep the stored spelling and order.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/Exception.h"
#include "platform/IniFile.h"
#include "tests/support/TempDir.h"

using platform::IniFile;

namespace {

// Binary mode keeps line breaks as they are on disk, so the test can compare them byte for byte.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Holds the awkward cases together: an entry before the first section, a repeated key, a repeated
// section in other case, unmatched quotes and a line without an equals sign.
const char* const kSample =
    "; settings of one installation\r\n"
    "orphan=ignored\r\n"
    "[Start]\r\n"
    "  Project = adressen.nvx  \r\n"
    "Level=2\r\n"
    "Quoted=\"  padded  \"\r\n"
    "Single='x'\r\n"
    "Half=\"open\r\n"
    "no equals sign here\r\n"
    "# also a comment=not a key\r\n"
    "Level=99\r\n"
    "\r\n"
    "[ network ]\r\n"
    "Port=$1F90\r\n"
    "Hex=0xFFFFFFFF\r\n"
    "Big=2147483648\r\n"
    "Neg=-42\r\n"
    "Empty=\r\n"
    "[START]\r\n"
    "Project=second.nvx\r\n"
    "Extra=1\r\n";

} // namespace

TEST(IniFile, ReadsPrivateProfileRules) {
  const IniFile ini = IniFile::FromText(kSample);
  EXPECT_EQ(ini.ReadString("start", "PROJECT", "-"), "adressen.nvx");  // names without case, values trimmed
  EXPECT_EQ(ini.ReadString("Start", "Quoted", "-"), "  padded  ");       // matching quotes go
  EXPECT_EQ(ini.ReadString("Start", "Single", "-"), "x");
  EXPECT_EQ(ini.ReadString("Start", "Half", "-"), "\"open");
  EXPECT_EQ(ini.ReadInteger("Start", "Level", 0), 2);                   // the first key wins
  EXPECT_EQ(ini.ReadString("Start", "Extra", "-"), "-");                // and the first section
  EXPECT_EQ(ini.ReadString("Start", "# also a comment", "-"), "-");
  EXPECT_EQ(ini.ReadString("", "orphan", "-"), "-");
  EXPECT_EQ(ini.ReadString("Network", "Empty", "-"), "");
  EXPECT_TRUE(ini.ValueExists("Network", "Empty"));
  EXPECT_FALSE(ini.ValueExists("Network", "Missing"));
  EXPECT_TRUE(ini.SectionExists("NETWORK"));
  EXPECT_FALSE(ini.SectionExists("Jobs"));
  // The spaces inside "[ network ]" are trimmed, and the second [START] adds no entry of its own.
  EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"Start", "network"}));
  EXPECT_EQ(ini.ReadSection("start"), (std::vector<std::string>{"Project", "Level", "Quoted", "Single", "Half"}));
}

TEST(IniFile, IntegersAndBooleans) {
  const IniFile ini = IniFile::FromText(kSample);
  // A leading dollar sign marks hexadecimal: $1F90 is 8080.
  EXPECT_EQ(ini.ReadInteger("Network", "Port", 0), 8080);
  // Hexadecimal may fill all 32 bits and is taken as a bit pattern, so 0xFFFFFFFF is -1. The
  // decimal 2147483648 is one above the largest int32_t and is refused.
  EXPECT_EQ(ini.ReadInteger("Network", "Hex", 0), -1);
  EXPECT_EQ(ini.ReadInteger("Network", "Big", 7), 7);    // out of range: the default
  EXPECT_EQ(ini.ReadInteger("Network", "Neg", 0), -42);
  EXPECT_EQ(ini.ReadInteger("Network", "Empty", 5), 5);
  EXPECT_EQ(ini.ReadInteger("Start", "Project", 5), 5);  // not a number
  // Level is 2, so a nonzero number other than 1 also counts as true.
  EXPECT_TRUE(ini.ReadBool("Start", "Level", false));
  EXPECT_TRUE(ini.ReadBool("Start", "Missing", true));
  int32_t v = 0;
  // The whole text must be a number: trailing letters or a bare prefix fail, while surrounding
  // spaces are allowed.
  EXPECT_FALSE(IniFile::ParseInteger("12abc", v));
  EXPECT_FALSE(IniFile::ParseInteger("0x", v));
  EXPECT_TRUE(IniFile::ParseInteger(" -2147483648 ", v));
  EXPECT_EQ(v, INT32_MIN);
}

TEST(IniFile, WritesKeepCommentsOrderAndLineBreaks) {
  IniFile ini = IniFile::FromText("; head\r\n[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n");
  ini.WriteString("a", "X", "10");   // replaced in place, the stored name kept
  ini.WriteString("A", "z", "3");    // added after the section's last entry
  ini.WriteInteger("C", "n", -5);    // a new section at the end
  ini.WriteBool("B", "flag", true);
  // The blank line before [B] stays below the added z, and the new section gets a blank line in
  // front.
  EXPECT_EQ(ini.ToText(), "; head\r\n[A]\r\nx=10\r\nz=3\r\n\r\n[B]\r\ny=2\r\nflag=1\r\n\r\n[C]\r\nn=-5\r\n");
  ini.DeleteKey("A", "x");
  ini.EraseSection("b");
  EXPECT_EQ(ini.ToText(), "; head\r\n[A]\r\nz=3\r\n\r\n[C]\r\nn=-5\r\n");
  // A line break in a value would be read back as a separate line, and an equals sign in a key
  // would end the key early, so both raise.
  EXPECT_THROW(ini.WriteString("A", "k", "two\nlines"), platform::EConvertError);
  EXPECT_THROW(ini.WriteString("A", "k=v", "1"), platform::EConvertError);
}

TEST(IniFile, FileRoundTripAndMissingFile) {
  nvxtest::TempDir dir;
  const std::string path = dir.File("settings.ini");
  // A file that does not exist counts as empty and is no error.
  IniFile missing(path);
  EXPECT_TRUE(missing.ReadSections().empty());
  missing.WriteString("Encryption", "PasswordSeed", "0x1234");
  missing.UpdateFile();
  EXPECT_EQ(Slurp(path), "[Encryption]\nPasswordSeed=0x1234\n");
  const IniFile again(path);
  EXPECT_EQ(again.ReadInteger("encryption", "passwordseed", 0), 0x1234);
  EXPECT_THROW(IniFile().UpdateFile(), platform::EInOutError);  // no file name
}

TEST(IniFile, UnreadableFileRaises) {
  nvxtest::TempDir dir;
  // A folder in place of the file cannot be read as one.
  EXPECT_THROW(IniFile{dir.Path().string()}, platform::EInOutError);
}

TEST(IniFile, ByteOrderMarkAndLastLineWithoutBreak) {
  // If the mark were kept, the first line would not start with a bracket and the section would be
  // lost.
  const IniFile ini = IniFile::FromText("\xEF\xBB\xBF[S]\nk=v");
  EXPECT_EQ(ini.ReadString("S", "k", "-"), "v");
}
