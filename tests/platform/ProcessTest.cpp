// Starting programs with an argument list: arguments reach the program
// literally (no shell between), missing programs fail to start, the exit
// status comes back, and waiting hands time to a pump while the child runs.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/Process.h"
#include "tests/support/FileContent.h"
#include "tests/support/TempDir.h"

using platform::TChildProcess;

namespace {

// A shell script at Path (made executable) with Body after the first line.
void WriteScript(const std::string& Path, const std::string& Body) {
  nvxtest::WriteText(Path, "#!/bin/sh\n" + Body);
  std::filesystem::permissions(Path, std::filesystem::perms::owner_all);
}

TEST(ProcessTest, ArgumentsReachTheProgramLiterally) {
  nvxtest::TempDir dir;
  const std::filesystem::path folder = dir.Path() / "with blank";
  std::filesystem::create_directories(folder);
  const std::string script = (folder / "args.sh").string();
  const std::string out = dir.File("args.txt");
  WriteScript(script, "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > '" + out + "'\n");
  const std::vector<std::string> arguments{"a b", ";", "$(touch pwned)", "`touch pwned`", "", "x|y", "'q'"};
  int error = -1;
  std::optional<TChildProcess> child = TChildProcess::Spawn(script, arguments, error);
  ASSERT_TRUE(child) << error;
  EXPECT_EQ(child->Wait(), 0);
  std::string expected;
  for (const std::string& argument : arguments) expected += "[" + argument + "]\n";
  EXPECT_EQ(nvxtest::ReadText(out), expected);
  EXPECT_FALSE(std::filesystem::exists(folder / "pwned"));
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::current_path() / "pwned"));
}

TEST(ProcessTest, ProgramsThatCannotStartGiveTheirError) {
  nvxtest::TempDir dir;
  const std::string plain = dir.File("plain.txt");
  nvxtest::WriteText(plain, "not a program");
  struct Case {
    std::string Program;
    int Error;
  };
  for (const Case& c : std::vector<Case>{{dir.File("missing.sh"), ENOENT},
                                         {"nvx-no-such-program-on-path", ENOENT},
                                         {plain, EACCES},
                                         {"", ENOENT}}) {
    int error = 0;
    EXPECT_FALSE(TChildProcess::Spawn(c.Program, {}, error)) << c.Program;
    EXPECT_EQ(error, c.Error) << c.Program;
  }
}

TEST(ProcessTest, ExitStatusAndPathSearch) {
  nvxtest::TempDir dir;
  const std::string script = dir.File("exit3.sh");
  WriteScript(script, "exit 3\n");
  int error = 0;
  std::optional<TChildProcess> child = TChildProcess::Spawn(script, {}, error);
  ASSERT_TRUE(child);
  EXPECT_EQ(child->Wait(), 3);
  EXPECT_EQ(child->Wait(), -1); // collected already

  std::optional<TChildProcess> found = TChildProcess::Spawn("sh", {"-c", "exit 5"}, error);
  ASSERT_TRUE(found) << error;
  EXPECT_EQ(found->Wait(), 5);
}

TEST(ProcessTest, WaitingPumpsUntilTheChildEnds) {
  nvxtest::TempDir dir;
  const std::string go = dir.File("go");
  const std::string script = dir.File("waits.sh");
  // The child ends only after the pump has created the file it waits for.
  WriteScript(script, "while [ ! -e '" + go + "' ]; do sleep 0.01; done\nexit 7\n");
  int error = 0;
  std::optional<TChildProcess> child = TChildProcess::Spawn(script, {}, error);
  ASSERT_TRUE(child) << error;
  int pumps = 0;
  const int status = child->WaitPumping([&] {
    if (++pumps == 2) nvxtest::WriteText(go, "");
  });
  EXPECT_EQ(status, 7);
  EXPECT_GE(pumps, 2);
}

} // namespace
