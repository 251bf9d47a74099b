// What a table says when one of its files cannot be written: the message
// names the file.

#include <gtest/gtest.h>

#include <string>

#include "foundation/NvxErrors.h"
#include "tests/access/TableTestSupport.h"
#include "tests/support/FaultInjectingFileSystem.h"

namespace {
namespace table_file_messages_test {

using namespace tabletest;
using fstest::FsCall;

class TableFileMessagesTest : public TableTest {};

TEST_F(TableFileMessagesTest, ATableWhoseFilesRefuseWritingNamesTheFile) {
  S().CreateTable("Kunden.dat", 5, {{"Nr", ctLongInt}, {"Notiz", ctMemo}});
  // The table is created and closed through the fixture's own session first, so its files already
  // exist before any open is refused.
  EndSession();
  const std::string root = dir.Path().string();
  ThvOSFileSystem os;
  os.SetRoot(root);
  fstest::FaultInjectingFileSystem disk(os);
  // Every open fails from the first one on: After 0 lets none through, and Times -1 never runs
  // out.
  disk.Inject({.Call = FsCall::Open, .After = 0, .Times = -1, .Error = platform::ERROR_ACCESS_DENIED});
  // Declared after os and disk so that it is destroyed before them; its services keep pointers to
  // disk.
  Session session(root, tables_, 2, 200);
  session.Services().SetDatabaseFileSystem(&disk);
  session.Services().SetDirectoryFileSystem(&disk);
  TNvxTable& table = session.NewTable("Kunden.dat");
  table.SetFlags(kNvxOpenRights);
  EXPECT_EQ(table.Open(false), TNvxResult::Error(NvxErr::NoWriteAccessToFile));
  const std::string said = session.Services().GetErrorText();
  EXPECT_NE(said.find("Kein Schreibrecht auf Datei \""), std::string::npos) << said;
  // Only the base name is checked, so the test doesn't depend on which of the table's files is
  // refused first.
  EXPECT_NE(said.find("Kunden"), std::string::npos) << said;
}

} // namespace table_file_messages_test
} // namespace
