// The recently-used projects, read back from the registry file with python3's
// configparser, an INI reader of its own.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/RegistryIni.h"
#include "shell/project/LmxHistory.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/FileContent.h"
#include "tests/support/TempDir.h"

namespace historytest {

// The section name as the registry file holds it, with single backslashes. It has to match the key
// that TLmxHistory makes from kDefaultBaseKey, or ReadBack finds no section.
constexpr const char* kHistoryKey = "Software\\Halvern\\Norvex Studio 4\\History";

// Each test works on a registry file and project files in its own temporary folder. Lists are
// changed through TLmxHistory, and the file is then checked with ReadBack, so a mistake shared by
// the writing and the reading side would still show.
class HistoryTest : public ::testing::Test {
protected:
  void SetUp() override { std::filesystem::create_directories(dir_.Path() / "config"); }
  std::string Registry() const { return dir_.File("config/norvex-registry.ini"); }
  // Writes the file on every call and not just its name, because entries whose file is gone drop
  // out when a list is loaded. A call for a deleted project therefore brings its file back.
  std::string Project(int N) const {
    const std::string path = dir_.File("p" + std::to_string(N) + ".nvx");
    nvxtest::WriteText(path, "WNVXPJ");
    return path;
  }
  // "name=value" per line of the History key, as configparser reads the file.
  std::string ReadBack() const {
    // Setting optionxform to str keeps the case of the names, which configparser would otherwise
    // lower. It skips a missing file silently, so no file and no section both give "-", while an
    // empty section gives "".
    const std::string script =
        "import configparser,sys\n"
        "c=configparser.RawConfigParser(); c.optionxform=str; c.read(sys.argv[1], encoding='utf-8')\n"
        "s=sys.argv[2]\n"
        "print(''.join(k+'='+v+'\\n' for k,v in c.items(s)) if c.has_section(s) else '-', end='')\n";
    nvxtest::WriteText(dir_.File("read.py"), script);
    // The single quotes keep the shell from touching the backslashes in the key.
    const auto output = nvxtest::RunCommand("python3 '" + dir_.File("read.py") + "' '" + Registry() + "' '" +
                                            std::string(kHistoryKey) + "'");
    return output.value_or("python3 failed");
  }
  nvxtest::TempDir dir_;
};

// The default of 10 appears in the file as dword:0000000a, and only once a project has been added.
TEST_F(HistoryTest, AFreshListIsEmptyWithMaxHistoryTen) {
  TLmxHistory history(TLmxHistory::kDefaultBaseKey, Registry());
  EXPECT_TRUE(history.Entries().empty());
  EXPECT_EQ(history.MaxHistory, 10);
  EXPECT_EQ(ReadBack(), "-") << "loading writes nothing";
  history.AddProject(Project(1));
  EXPECT_EQ(ReadBack(), "MaxHistory=dword:0000000a\nNSApp1=" + Project(1) + "\n");
}

TEST_F(HistoryTest, AnOpenedEntryMovesToTheTopAndTheOldestGoesOverTheLimit) {
  {
    TLmxHistory history(TLmxHistory::kDefaultBaseKey, Registry());
    // Each addition goes to the top, so the list is now 4, 3, 2, 1.
    for (int n = 1; n <= 4; ++n) history.AddProject(Project(n));
    history.AddProject(Project(2)); // entry 3 of 4, 3, 2, 1
    EXPECT_EQ(ReadBack(), "MaxHistory=dword:0000000a\nNSApp1=" + Project(2) + "\nNSApp2=" + Project(4) +
                              "\nNSApp3=" + Project(3) + "\nNSApp4=" + Project(1) + "\n");
    // Changes the list in memory only; the next addition brings the new limit into the file.
    history.MaxHistory = 3;
    history.AddProject(Project(5)); // one over the limit: the oldest goes
    // Adding 5 to 2, 4, 3, 1 drops just the 1, which leaves four entries in memory although the
    // limit is three.
    EXPECT_EQ(history.Entries(), (std::vector<std::string>{Project(5), Project(2), Project(4), Project(3)}))
        << "only one entry is dropped per addition";
  }
  // A new list loads no more than MaxHistory entries, so project 3 is gone here.
  TLmxHistory again(TLmxHistory::kDefaultBaseKey, Registry());
  EXPECT_EQ(again.Entries(), (std::vector<std::string>{Project(5), Project(2), Project(4)}));
  EXPECT_EQ(ReadBack(), "MaxHistory=dword:00000003\nNSApp1=" + Project(5) + "\nNSApp2=" + Project(2) +
                            "\nNSApp3=" + Project(4) + "\n");
  // Project(2) writes the file anew before it is removed, so it must not be called again until the
  // list below has been loaded.
  std::remove(Project(2).c_str());
  TLmxHistory later(TLmxHistory::kDefaultBaseKey, Registry());
  EXPECT_EQ(later.Entries(), (std::vector<std::string>{Project(5), Project(4)})) << "a deleted file disappears";
  EXPECT_EQ(later.MenuCaptions().front(), "&1: " + Project(5));
  // Takes the "&2: " in front of the caption off again.
  EXPECT_EQ(TLmxHistory::PathOfCaption(later.MenuCaptions().back()), Project(4));
}

// A limit that is no dword counts as missing: the default of 10 applies and the existing entries
// are not loaded, so the next addition writes p2 alone. With zero even an added project is not
// kept. The huge limit is the largest int32_t, and loading still has to end after the one entry
// there is.
TEST_F(HistoryTest, UnusualMaxHistoryValues) {
  struct TCase {
    const char* What;
    std::string MaxHistoryLine; // as a hand-written file holds it
    int32_t LoadedMax;
    size_t LoadedEntries;
    std::string AfterAdding;
  };
  const std::string p1 = Project(1);
  const std::string p2 = Project(2);
  const TCase cases[] = {
      {"zero", "MaxHistory=dword:00000000", 0, 0, "MaxHistory=dword:00000000\n"},
      {"a text", "MaxHistory=10", 10, 0, "MaxHistory=dword:0000000a\nNSApp1=" + p2 + "\n"},
      {"missing", "", 10, 0, "MaxHistory=dword:0000000a\nNSApp1=" + p2 + "\n"},
      {"huge", "MaxHistory=dword:7fffffff", 0x7fffffff, 1,
       "MaxHistory=dword:7fffffff\nNSApp1=" + p2 + "\nNSApp2=" + p1 + "\n"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    // Replaces the whole registry file, so no case sees what the one before wrote. A missing limit
    // leaves a blank line.
    nvxtest::WriteText(Registry(), std::string("[") + kHistoryKey + "]\n" + c.MaxHistoryLine + "\nNSApp1=" + p1 + "\n");
    TLmxHistory history(TLmxHistory::kDefaultBaseKey, Registry());
    EXPECT_EQ(history.MaxHistory, c.LoadedMax);
    EXPECT_EQ(history.Entries().size(), c.LoadedEntries);
    history.AddProject(p2);
    EXPECT_EQ(ReadBack(), c.AfterAdding);
  }
}

TEST_F(HistoryTest, OtherKeysOfTheRegistryFileStay) {
  platform::RegistryIni registry(Registry());
  registry.WriteString("Software\\Halvern\\Andere", "Wert", "bleibt");
  registry.WriteInteger(std::string(kHistoryKey) + "\\Unter", "Alt", 5);
  // The history reads the file itself, so the values have to be on disk before it is made.
  registry.Flush();
  TLmxHistory history(TLmxHistory::kDefaultBaseKey, Registry());
  history.AddProject(Project(1));
  // A second reader made after the change, so that it sees the file and not what the first one
  // holds in memory.
  const platform::RegistryIni after(Registry());
  std::string text;
  // Asked for in lower case on purpose: keys and names are found whatever their case.
  EXPECT_TRUE(after.ReadString("software\\halvern\\andere", "wert", text));
  EXPECT_EQ(text, "bleibt");
  EXPECT_FALSE(after.KeyExists(std::string(kHistoryKey) + "\\Unter")) << "the key is rewritten as a whole";
  int32_t number = 0;
  EXPECT_FALSE(after.ReadInteger(kHistoryKey, "NSApp1", number)) << "a text is no integer";
  EXPECT_FALSE(after.ReadString(kHistoryKey, "MaxHistory", text)) << "an integer is no text";
}

} // namespace historytest
