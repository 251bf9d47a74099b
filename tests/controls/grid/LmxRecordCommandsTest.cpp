// The record commands as members of "DataGrid": the same records the data
// window declares (tests/data/controller/declarations.bin, records 39 to 59
// after the window's 38), and the class declared with all of them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "../support/RecordingScriptHost.h"
#include "controls/core/LmxEasyScriptingHost.h"
#include "controls/core/LmxLanguage.h"
#include "controls/grid/LmxRecordCommands.h"
#include "language/values/Nvx02Classes.h"

using namespace controls;

namespace {

// Checks two things about the commands from RecordCommandDecls: their packed records match a slice
// of a binary fixture, and redeclaring "DataGrid" appends them to the common control members. The
// first test reads the fixture from disk and compares it one record at a time, so that a mismatch
// names its command. The second needs no fixture and looks at what a recording host was told.
std::vector<uint8_t> RecordCommandFixture() {
  const char* root = std::getenv("NVX_TEST_DATA");
  const std::string path = std::string(root != nullptr ? root : "tests/data") + "/controller/declarations.bin";
  std::ifstream file(path, std::ios::binary);
  EXPECT_TRUE(file.good()) << path;
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

constexpr size_t kWindowCommandRecords = 38;

} // namespace

TEST(LmxRecordCommands, TheGridsRecordsEqualTheDataWindowsRecordByRecord) {
  const std::vector<uint8_t> fixture = RecordCommandFixture();
  // Must stop the test on failure: a file that could not be opened yields an empty vector, and the
  // iterator arithmetic below would run past its end.
  ASSERT_EQ(fixture.size(), (kWindowCommandRecords + 21) * kHostMemberRecordSize);
  const std::vector<TLmxMemberDecl>& decls = RecordCommandDecls();
  ASSERT_EQ(decls.size(), 21u);
  const std::vector<uint8_t> bytes = LmxMemberRecords(decls);
  for (size_t i = 0; i < decls.size(); ++i) {
    const auto from = static_cast<std::ptrdiff_t>(i * kHostMemberRecordSize);
    // Skips the window's own records first: for i = 2 the expected bytes start at record index 40,
    // and the number checked below is 1203.
    const auto expected =
        fixture.begin() + static_cast<std::ptrdiff_t>(kWindowCommandRecords * kHostMemberRecordSize) + from;
    EXPECT_TRUE(std::equal(bytes.begin() + from, bytes.begin() + from + kHostMemberRecordSize, expected))
        << "record " << decls[i].Number << " (" << decls[i].Name << ")";
    EXPECT_EQ(decls[i].Number, 1201 + i);
  }
}

TEST(LmxRecordCommands, DataGridIsDeclaredAnewWithEveryCommand) {
  test::RecordingScriptHost host;
  DeclareControlClasses(host);
  // Counted after the base declaration, so the growth by one belongs to the new DataGrid alone,
  // although the old one was removed.
  const size_t before = host.declared.size();
  DeclareDataGridClass(host);
  ASSERT_EQ(host.removed, std::vector<std::string>{"DataGrid"});
  ASSERT_EQ(host.declared.size(), before + 1);
  EXPECT_EQ(host.declared.back().Parent, "Control");
  const std::vector<TLmxMemberDecl> members = host.MembersOf("DataGrid");
  ASSERT_EQ(members.size(), CommonControlMembers().size() + 21);
  EXPECT_TRUE(std::equal(CommonControlMembers().begin(), CommonControlMembers().end(), members.begin()));
  EXPECT_EQ(members.back().Name, "BySelection");
  EXPECT_EQ(members.back().Alias, "MitBedingung");
  EXPECT_FALSE(members.back().Property);
}
