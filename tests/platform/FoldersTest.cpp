/*
 * Checks which folders are derived from environment variables and which defaults apply when those
 * are unset. ScopedEnv objects set the variables and put them back in reverse order, so nested
 * scopes can override a value for a few lines.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/Folders.h"

using namespace platform;

namespace {

// Sets an environment variable for one test and restores it afterwards.
class ScopedEnv {
public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // The old value is copied because setenv may invalidate the pointer that getenv returned.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }

private:
  // Only the pointer is kept, so the name must outlive the object; the tests pass literals.
  const char* name_;
  // Empty means the variable was unset, which differs from set to an empty text.
  std::optional<std::string> old_;
};

} // namespace

TEST(Folders, FollowTheXdgRules) {
  ScopedEnv home("HOME", "/home/norvex/");
  {
    ScopedEnv config("XDG_CONFIG_HOME", nullptr);
    ScopedEnv data("XDG_DATA_HOME", "relative/ignored");
    EXPECT_EQ(HomeFolder(), "/home/norvex");
    EXPECT_EQ(AppDataFolder(), "/home/norvex/.config");
    EXPECT_EQ(PrivateFolder(), "/home/norvex/.local/share");
  }
  ScopedEnv config("XDG_CONFIG_HOME", "/cfg/");
  ScopedEnv data("XDG_DATA_HOME", "/data");
  EXPECT_EQ(AppDataFolder(), "/cfg");
  EXPECT_EQ(PrivateFolder(), "/data");
}

TEST(Folders, TemporaryAndRuntimeFolders) {
  {
    ScopedEnv tmp("TMPDIR", nullptr);
    ScopedEnv runtime("XDG_RUNTIME_DIR", nullptr);
    EXPECT_EQ(TempFolder(), "/tmp");
    EXPECT_EQ(RuntimeFolder(), "/tmp");
  }
  ScopedEnv tmp("TMPDIR", "/var/tmp/");
  ScopedEnv runtime("XDG_RUNTIME_DIR", "/run/user/1000");
  EXPECT_EQ(TempFolder(), "/var/tmp");
  EXPECT_EQ(RuntimeFolder(), "/run/user/1000");
}
