// The report designer's forced settings, read back by Python's configparser
// from the registry file under $XDG_CONFIG_HOME.

#include <cstdlib>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "designers/reporteditor/LmxReportDesignerSettings.h"
#include "platform/RegistryIni.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/TempDir.h"

namespace reporteditortest {
namespace {

using namespace designers;

// Checks that the start routine puts six designer settings back to fixed values while the user's
// grid and unit survive, and that grid options read with defaults. A guard object points
// XDG_CONFIG_HOME at a temporary folder, so that the default registry file lands there. The forced
// values are then read by an independent parser, so an error shared by the registry class's own
// writing and reading cannot hide.
class TConfigHome {
public:
  explicit TConfigHome(const std::string& Folder) {
    // The old value is copied before setenv, which may invalidate the pointer from getenv. An
    // empty optional means the variable was not set, and the destructor then removes it again
    // instead of setting it to an empty text.
    if (const char* old = std::getenv("XDG_CONFIG_HOME")) old_ = old;
    setenv("XDG_CONFIG_HOME", Folder.c_str(), 1);
  }
  ~TConfigHome() {
    if (old_) setenv("XDG_CONFIG_HOME", old_->c_str(), 1);
    else unsetenv("XDG_CONFIG_HOME");
  }
  TConfigHome(const TConfigHome&) = delete;
  TConfigHome& operator=(const TConfigHome&) = delete;

private:
  std::optional<std::string> old_;
};

// The six values as configparser reads them: "name=value" lines.
std::string ForcedValuesByConfigParser(const std::string& IniFile) {
  // The quoted PYEOF keeps the shell from touching the script, and Python turns each doubled
  // backslash into one. With optionxform set to str, value names must match in case too.
  const std::string script =
      "import configparser,sys\n"
      "p=configparser.ConfigParser(interpolation=None)\n"
      "p.optionxform=str\n"
      "p.read(sys.argv[1],encoding='utf-8')\n"
      "s=p['Software\\\\Halvern\\\\Norvex Studio 4\\\\ReportDesigner\\\\Form\\\\ThvReportDesigner']\n"
      "for n in ['GrayButtons','EditAfterInsert','PagePosition','BandTitles','LocalizedPropNames','DisableUndo']:\n"
      "  print(n+'='+s[n])\n";
  return nvxtest::RunCommand("python3 -c \"$(cat <<'PYEOF'\n" + script + "PYEOF\n)\" '" + IniFile + "'")
      .value_or("(configparser failed)");
}

// The lines must stand in the order of the script's name list, since the output is compared as one
// text.
constexpr const char* kForced =
    "GrayButtons=dword:00000000\nEditAfterInsert=dword:00000000\nPagePosition=dword:00000003\n"
    "BandTitles=dword:00000001\nLocalizedPropNames=dword:00000000\nDisableUndo=dword:00000000\n";

TEST(LmxReportDesignerSettings, SixValuesAreForcedAtEveryStart) {
  nvxtest::TempDir dir;
  // The guard must exist before DefaultFileName is asked for the path. Being declared after the
  // folder, it also restores the variable before the folder goes.
  TConfigHome home(dir.Path().string());
  const std::string iniFile = platform::RegistryIni::DefaultFileName();
  ASSERT_TRUE(LmxForceReportDesignerSettingsAtStart());
  EXPECT_EQ(ForcedValuesByConfigParser(iniFile), kForced);

  {  // the user changes them, and the grid, in the designer
    platform::RegistryIni registry;
    registry.WriteInteger(kLmxReportDesignerKey, "PagePosition", 5);
    registry.WriteInteger(kLmxReportDesignerKey, "EditAfterInsert", 1);
    registry.WriteInteger(kLmxReportDesignerKey, "BandTitles", 0);
    // Grid size and unit are stored beside the forced values, so the next start has to rewrite
    // single values and not the whole key.
    LmxWriteReportGridOptions(registry, {18, false, true, TLmxReportUnit::Inches});
    registry.Flush();
  }
  ASSERT_NE(ForcedValuesByConfigParser(iniFile), kForced);
  ASSERT_TRUE(LmxForceReportDesignerSettingsAtStart());
  EXPECT_EQ(ForcedValuesByConfigParser(iniFile), kForced);
  platform::RegistryIni registry;
  EXPECT_EQ(LmxReadReportGridOptions(registry), (TLmxReportGridOptions{18, false, true, TLmxReportUnit::Inches}))
      << "the grid and unit chosen stay";
}

TEST(LmxReportDesignerSettings, GridOptionsReadWithDefaults) {
  nvxtest::TempDir dir;
  // This registry is given its file by name, so the environment need not be changed.
  platform::RegistryIni registry(dir.File("r.ini"));
  EXPECT_EQ(LmxReadReportGridOptions(registry), TLmxReportGridOptions{});
  registry.WriteInteger(kLmxReportDesignerKey, "GridSize", 0);
  registry.WriteInteger(kLmxReportDesignerKey, "Units", 1);
  const TLmxReportGridOptions read = LmxReadReportGridOptions(registry);
  EXPECT_EQ(read.GridSize, 4) << "a stored 0 reads as 4";
  EXPECT_EQ(read.Unit, TLmxReportUnit::Millimetres);
}

} // namespace
} // namespace reporteditortest
