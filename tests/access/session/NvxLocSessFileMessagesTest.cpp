// What a session says when a database's file stands in the way: the message
// names the file and what to do.

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "foundation/NvxErrors.h"
#include "foundation/hvCompoundFile.h"
#include "tests/access/LocalSessionTestSupport.h"
#include "tests/support/FaultInjectingFileSystem.h"

namespace {
namespace loc_sess_file_messages_test {

using namespace sessiontest;

bool RollbackFileIsHot(const std::string& Container) {
  std::ifstream file(Container + "-rollback", std::ios::binary);
  char magic[8] = {};
  return file.read(magic, sizeof magic) && std::string(magic, sizeof magic) == "NVXROLL1";
}

// A writer of the container dies in the middle of a commit, once the
// rollback file is hot: the next process finds a commit cut short.
void LeaveAnUnfinishedCommit(const std::string& Container) {
  ThvOSFileSystem os;
  fstest::FaultInjectingFileSystem disk(os);
  ThvCompoundFileSettings settings;
  settings.FileSystem = &disk;
  settings.LockThreadIntervalMs = 0;
  ThvCompoundFileIntf view;
  view.SetFileName(Container);
  view.SetSettings(settings);
  view.Open();
  disk.BeforeChange = [&](int64_t) {
    if (RollbackFileIsHot(Container)) disk.ProcessDeath();
  };
  try {
    const ThvFileHandle file = view.CreateFile("Notiz.dat");
    const std::string bytes(3 * kCompoundTileSize, 'x');
    (void)view.Write(file, bytes.data(), 0, static_cast<int32_t>(bytes.size()));
    (void)view.FlushFileBuffers(file);
  } catch (const std::exception&) {
    // The process died under the commit.
  }
  try {
    view.Close();
  } catch (const std::exception&) {
  }
}

class FileMessagesTest : public SessionTest {};

TEST_F(FileMessagesTest, AReadOnlyOpenOfAContainerWithACommitCutShortSaysToOpenItForWritingOnce) {
  const std::string location = dir.File("Lager.nvxd");
  TNvxLocalSession& session = S();
  ASSERT_EQ(session.CreateDatabase(1, location, {}, temDefault, true), TNvxResult::Success())
      << session.Services().GetErrorText();
  LeaveAnUnfinishedCommit(location);
  ASSERT_TRUE(RollbackFileIsHot(location));
  session.ReadOnly = true;
  session.SetLocation(location);
  EXPECT_EQ(session.OpenDatabase(), TNvxResult::Error(NvxErr::FreeText));
  const std::string said = session.Services().GetErrorText();
  EXPECT_NE(said.find(location), std::string::npos) << said;
  EXPECT_NE(said.find("einmal zum Schreiben"), std::string::npos) << said;
  EXPECT_FALSE(session.IsOpen());
  // Opened for writing, the commit is taken back; read-only opens work again.
  session.ReadOnly = false;
  Open(session, location);
  EXPECT_FALSE(RollbackFileIsHot(location));
  ASSERT_EQ(session.CloseDatabase(), TNvxResult::Success());
  session.ReadOnly = true;
  Open(session, location);
}

} // namespace loc_sess_file_messages_test
} // namespace
