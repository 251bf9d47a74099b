// Environment variables, the current directory (with the path rules of every
// platform path: either separator, names found without regard to case) and
// the command line.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/CommandLine.h"
#include "platform/Environment.h"
#include "platform/LastError.h"
#include "platform/ProgramPath.h"
#include "tests/support/TempDir.h"

namespace {

// An unset variable, an empty name and a name containing an equals sign all read as an empty
// string, so a caller cannot tell an unset variable from an empty one.
TEST(PlatformEnvironment, VariablesByName) {
  ::setenv("NVX_ENVIRONMENT_TEST", "wert", 1);
  EXPECT_EQ(platform::EnvironmentVariable("NVX_ENVIRONMENT_TEST"), "wert");
  ::unsetenv("NVX_ENVIRONMENT_TEST");
  for (const char* name : {"NVX_ENVIRONMENT_TEST", "", "A=B"})
    EXPECT_EQ(platform::EnvironmentVariable(name), "") << name;
}

TEST(PlatformEnvironment, CurrentDirectoryFollowsThePathRules) {
  nvxtest::TempDir dir;
  std::filesystem::create_directories(dir.Path() / "Sub" / "Inner");
  // The current directory belongs to the whole process, so it is saved here and restored at the
  // end, before the temporary folder goes out of scope.
  const std::filesystem::path before = std::filesystem::current_path();

  // A backslash path whose case differs from the folder's.
  const std::string written = dir.Path().string() + "\\sub\\INNER";
  ASSERT_TRUE(platform::SetCurrentDirectory(written));
  // canonical resolves symbolic links, which the temporary folder's path may contain; current_path
  // reports the resolved form.
  EXPECT_EQ(std::filesystem::current_path(), std::filesystem::canonical(dir.Path() / "Sub" / "Inner"));
  EXPECT_EQ(platform::CurrentDirectory(), std::filesystem::current_path().string());

  // A missing last part is reported as file not found, a missing folder on the way to it as path
  // not found.
  EXPECT_FALSE(platform::SetCurrentDirectory(dir.File("missing")));
  EXPECT_EQ(platform::GetLastError(), platform::ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(platform::SetCurrentDirectory(dir.File("missing/deeper")));
  EXPECT_EQ(platform::GetLastError(), platform::ERROR_PATH_NOT_FOUND);
  ASSERT_TRUE(platform::SetCurrentDirectory(before.string()));
}

// Parameter 0 is compared with the program's own file, not with argv[0], which may be a relative
// name.
TEST(PlatformEnvironment, CommandLineParametersAreThoseTheProgramGot) {
  // GetArgvs returns the arguments as gtest first received them, including flags it later strips
  // from argv.
  const std::vector<std::string> argv = testing::internal::GetArgvs();
  EXPECT_EQ(platform::CommandLineParameter(0), platform::ProgramFile());
  for (size_t i = 1; i < argv.size(); ++i)
    EXPECT_EQ(platform::CommandLineParameter(static_cast<long long>(i)), argv[i]);
  // With n entries the valid numbers run from 0 to n - 1; n itself and -1 yield an empty string
  // instead of failing.
  EXPECT_EQ(platform::CommandLineParameter(static_cast<long long>(argv.size())), "");
  EXPECT_EQ(platform::CommandLineParameter(-1), "");
}

} // namespace
