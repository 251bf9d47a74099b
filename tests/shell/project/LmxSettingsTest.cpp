// The settings file and the project configuration file's envelope.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "foundation/hvUtils.h"
#include "platform/Exception.h"
#include "shell/project/LmxProject.h"
#include "shell/project/LmxSettings.h"
#include "tests/support/FileContent.h"
#include "tests/support/TempDir.h"

namespace settingstest {

// Checks the raw text after the rewrite: reading the settings back could not tell which spelling
// of the key was stored, because ReadSettings takes both.
TEST(LmxSettingsTest, TheOldPanelKeyBecomesTheNewOne) {
  nvxtest::TempDir dir;
  const std::string file = dir.File("norvex.ini");
  nvxtest::WriteText(file, "[Start]\nProjectPanalAlign=right\n");
  TLmxSettings settings;
  settings.ReadSettings(file);
  EXPECT_TRUE(settings.PanelRight);
  settings.WriteSettings(file, false);
  const std::string text = nvxtest::ReadText(file);
  EXPECT_EQ(text.find("ProjectPanalAlign"), std::string::npos) << text;
  EXPECT_NE(text.find("ProjectPanelAlign=right\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("\r"), std::string::npos) << "LF line ends";
  EXPECT_EQ(text.find("Position"), std::string::npos) << "no position unless the frame is normal";

  TLmxSettings again;
  again.ReadSettings(file);
  EXPECT_TRUE(again.PanelRight);
}

// Each case starts from a fresh folder and fresh settings, so a value the text does not give shows
// its default: Courier New, 10 for the editor and 12 for jobs.
TEST(LmxSettingsTest, ValuesAsTheFileGivesThem) {
  struct TCase {
    const char* What;
    std::string Text;
    // One optional per token, kept at the token's place: "10, x, 20" fills slots 0 and 2 and
    // leaves slot 1 empty, so 20 does not slide forward.
    std::array<std::optional<int32_t>, 4> Position;
    std::string EditorFont;
    int32_t EditorSize;
    int32_t JobSize;
    std::string SetupFolder;
  };
  const TCase cases[] = {
      {"a bad Position token is skipped", "[Start]\nPosition=10, x, 20\n[User]\nSetupFolder=/opt/n\n",
       {10, std::nullopt, 20, std::nullopt}, "Courier New", 10, 12, "/opt/n"},
      {"two tokens move the frame only", "[Start]\nPosition=10, 20\n", {10, 20, std::nullopt, std::nullopt},
       "Courier New", 10, 12, ""},
      {"a font without size", "[Editor]\nFont=Arial\n[Jobs]\nFont=Arial\n", {}, "Arial", 10, 12, ""},
      {"a font with a blank", "[Editor]\nFont=Arial, 11\n[Jobs]\nFont=Arial,14\n", {}, "Arial", 11, 14, ""},
      {"code page 1252 text", "[User]\nSetupFolder=/opt/M\xFCller\n", {}, "Courier New", 10, 12, "/opt/M\xC3\xBCller"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    nvxtest::TempDir dir;
    nvxtest::WriteText(dir.File("n.ini"), c.Text);
    TLmxSettings settings;
    settings.ReadSettings(dir.File("n.ini"));
    EXPECT_EQ(settings.Position, c.Position);
    EXPECT_EQ(settings.EditorFontName, c.EditorFont);
    EXPECT_EQ(settings.EditorFontSize, c.EditorSize);
    EXPECT_EQ(settings.JobFontSize, c.JobSize);
    EXPECT_EQ(settings.SetupFolder, c.SetupFolder);
  }
}

// The folder sub does not exist beforehand, so WriteSettings has to create it. The job font was
// never set and is still written with its default. Numbers are joined by commas without blanks,
// though the reader takes blanks too.
TEST(LmxSettingsTest, WrittenFontsAndPosition) {
  nvxtest::TempDir dir;
  TLmxSettings settings;
  settings.Position = {1, 2, 300, 400};
  settings.EditorFontName = "Arial";
  settings.WriteSettings(dir.File("sub/n.ini"), true);
  const std::string text = nvxtest::ReadText(dir.File("sub/n.ini"));
  EXPECT_NE(text.find("Position=1,2,300,400\n"), std::string::npos) << text;
  EXPECT_NE(text.find("[Editor]\nFont=Arial,10\n"), std::string::npos) << text;
  EXPECT_NE(text.find("[Jobs]\nFont=Courier New,12\n"), std::string::npos) << text;
}

// Besides not crashing, the values must survive a round trip: whatever ReadSettings made of
// damaged text, WriteSettings has to write so that a second read gives the same timeout and font
// size.
TEST(LmxSettingsTest, DamagedSettingsFilesReadWithoutACrash) {
  nvxtest::TempDir dir;
  const std::string valid =
      "[Start]\nPosition=1,2,3,4\nWindowState=0\nProjectPanelWidth=300\n[Editor]\nFont=Arial, 11\nTabWidth=4\n"
      "[User]\nLockingTimeout=5000\nSetupFolder=/opt/n\n";
  std::mt19937 random(104);
  for (int round = 0; round < 300; ++round) {
    // The modulus is size + 1, so the cut can leave anything from the empty text to the whole one;
    // the empty check in the next loop prevents a division by zero.
    std::string text = valid.substr(0, random() % (valid.size() + 1));
    for (int flips = static_cast<int>(random() % 5); flips > 0 && !text.empty(); --flips)
      text[random() % text.size()] = static_cast<char>(random());
    nvxtest::WriteText(dir.File("n.ini"), text);
    TLmxSettings settings;
    settings.ReadSettings(dir.File("n.ini"));
    settings.WriteSettings(dir.File("n.ini"), true);
    TLmxSettings again;
    again.ReadSettings(dir.File("n.ini"));
    EXPECT_EQ(again.LockingTimeout, settings.LockingTimeout);
    EXPECT_EQ(again.EditorFontSize, settings.EditorFontSize);
  }
}

class ConfigFileTest : public ::testing::Test {
protected:
  std::string File() const { return dir_.File("app.cfg"); }
  // Reads the file; the body's version, or -1 when no body was read.
  int32_t ReadVersion(TLmxConfigFileState& State) {
    int32_t seen = -1;
    State = LmxReadProjectConfiguration(File(), [&seen](platform::Stream&, int16_t Version) { seen = Version; });
    return seen;
  }
  nvxtest::TempDir dir_;
};

// The version is two bytes after the six of the magic, low byte first: \x0E\x00 is 14 and \x0F\x00
// is 15, the oldest one read here. The length 8 is passed because the zero byte would otherwise
// end the string.
TEST_F(ConfigFileTest, OldAndForeignFilesAreSetAsideNewerOnesRead) {
  struct TCase {
    const char* What;
    std::string Bytes;
    TLmxConfigFileState State;
    int32_t BodyVersion;
  };
  const TCase cases[] = {
      {"version 14", std::string("WNVXCF\x0E\x00", 8), TLmxConfigFileState::SetAside, -1},
      {"a wrong magic", std::string("WNVXPJ\x13\x00", 8), TLmxConfigFileState::SetAside, -1},
      {"cut in the header", "WNVX", TLmxConfigFileState::SetAside, -1},
      {"version 15", std::string("WNVXCF\x0F\x00", 8), TLmxConfigFileState::Read, 15},
      {"version 19", std::string("WNVXCF\x13\x00", 8), TLmxConfigFileState::Read, 19},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    // An app.cf3 from the case before would be left as it is, and the comparison below would then
    // see the wrong bytes.
    std::filesystem::remove(dir_.File("app.cf3"));
    nvxtest::WriteText(File(), c.Bytes);
    TLmxConfigFileState state{};
    EXPECT_EQ(ReadVersion(state), c.BodyVersion);
    EXPECT_EQ(state, c.State);
    if (c.State == TLmxConfigFileState::SetAside) {
      // Setting aside is a move: the bytes are unchanged under the new name and app.cfg is gone.
      EXPECT_EQ(nvxtest::ReadText(dir_.File("app.cf3")), c.Bytes);
      EXPECT_FALSE(std::filesystem::exists(File()));
    }
  }
  std::filesystem::remove(File());
  TLmxConfigFileState state{};
  ReadVersion(state);
  EXPECT_EQ(state, TLmxConfigFileState::Missing);
}

TEST_F(ConfigFileTest, AnExistingSetAsideFileIsLeftAsItIs) {
  nvxtest::WriteText(dir_.File("app.cf3"), "older");
  nvxtest::WriteText(File(), std::string("WNVXCF\x0E\x00", 8));
  TLmxConfigFileState state{};
  ReadVersion(state);
  EXPECT_EQ(state, TLmxConfigFileState::SetAside);
  EXPECT_EQ(nvxtest::ReadText(dir_.File("app.cf3")), "older");
}

// Eight bytes of header and four of body make the 12; the literal is split because the b of body
// would count as a hex digit after \x00.
TEST_F(ConfigFileTest, WrittenFilesStartWithMagicAndVersion19) {
  LmxWriteProjectConfiguration(File(), [](platform::Stream& Stream) { Stream.WriteBuffer("body", 4); });
  EXPECT_EQ(nvxtest::ReadText(File()), std::string("WNVXCF\x13\x00" "body", 12));
  try {
    // Asks for 8 bytes where the body has 4. The stream's error must reach the caller as
    // ELmxProject, with its text as the second line of the message.
    LmxReadProjectConfiguration(File(), [](platform::Stream& Stream, int16_t) {
      char more[8];
      Stream.ReadBuffer(more, 8); // past the end
    });
    ADD_FAILURE() << "read past the end";
  } catch (const ELmxProject& error) {
    EXPECT_EQ(std::string(error.what()), "Die Projektkonfiguration kann nicht geladen werden.\r\nStream read error");
  }
  EXPECT_THROW(LmxWriteProjectConfiguration(dir_.File(std::string(250, 'c') + ".cfg"), [](platform::Stream&) {}),
               ELmxProject);
}

// A save killed midway leaves its temporary file beside the configuration;
// the next open removes it. A failed save says which file and why.
TEST_F(ConfigFileTest, WhatAKilledSaveLeftGoesAtTheNextOpenAndFailuresSayWhy) {
  LmxWriteProjectConfiguration(File(), [](platform::Stream& Stream) { Stream.WriteBuffer("body", 4); });
  // The leftover is named after the configuration with a suffix appended; opening app.cfg removes
  // it and still reads the valid file beside it.
  const std::string killed = File() + ".~nvxQw3rTy";
  nvxtest::WriteText(killed, "halb");
  TLmxConfigFileState state{};
  EXPECT_EQ(ReadVersion(state), 19);
  EXPECT_FALSE(std::filesystem::exists(killed));

  // 250 characters and the extension make a name of 254; the message must carry both the path and
  // the reason.
  const std::string tooLong = dir_.File(std::string(250, 'c') + ".cfg");
  try {
    LmxWriteProjectConfiguration(tooLong, [](platform::Stream&) {});
    ADD_FAILURE() << "written";
  } catch (const ELmxProject& error) {
    const std::string text = error.what();
    EXPECT_NE(text.find(tooLong), std::string::npos) << text;
    EXPECT_NE(text.find("Der Dateiname ist zu lang"), std::string::npos) << text;
  }
}

} // namespace settingstest
