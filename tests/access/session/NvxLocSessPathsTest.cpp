// The path rule: every file name that reaches the file system from a caller
// or from a stored table resolves inside the database's folder or the
// session's private folder, after "." and ".." and after symbolic links;
// otherwise the operation fails and nothing outside changes.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "access/table/NvxTable.h"
#include "foundation/NvxCodePage.h"
#include "foundation/NvxErrors.h"
#include "foundation/NvxPageMan.h"
#include "foundation/hvFileSystem.h"
#include "platform/Folders.h"
#include "storage/NvxDataFile.h"
#include "storage/NvxIndexFile.h"
#include "tests/access/LocalSessionTestSupport.h"

namespace {
namespace loc_sess_paths_test {

namespace fs = std::filesystem;
using namespace sessiontest;

// What an entry looked like: kind, size and time of its last change.
using TSnapshot = std::map<std::string, std::tuple<fs::file_type, uintmax_t, fs::file_time_type>>;

// The database "db" inside the folder "outer", beside a victim file and a
// folder "outside"; inside the database a link "linkout" to "outside", a
// link "linkin" to its own folder "sub", and a link "victim.dat" to the victim.
class PathRuleTest : public SessionTest {
protected:
  fs::path outer, db;

  void SetUp() override {
    outer = dir.Path() / "outer";
    db = outer / "db";
    fs::create_directories(db / "sub");
    fs::create_directories(outer / "outside");
    for (const char* name : {"victim.txt", "victim.ind", "victim.ift", "esc.dat", "outside/esc.dat"})
      std::ofstream(outer / name) << "keep me";
    fs::create_directory_symlink(outer / "outside", db / "linkout");
    fs::create_directory_symlink(db / "sub", db / "linkin");
    fs::create_symlink(outer / "victim.txt", db / "victim.dat");
    Open(S(), db.string());
  }

  // Everything under "outer" but the database itself.
  TSnapshot Surroundings() const {
    TSnapshot entries;
    for (auto it = fs::recursive_directory_iterator(outer); it != fs::recursive_directory_iterator(); ++it) {
      if (it->path() == db) {
        it.disable_recursion_pending();
        continue;
      }
      const fs::file_status status = it->symlink_status();
      entries[it->path().string()] = {status.type(), it->is_regular_file() ? it->file_size() : 0,
                                      fs::last_write_time(it->path())};
    }
    return entries;
  }

  TNvxResult MakeTable(const std::string& Name, int16_t Level) {
    EXPECT_EQ(S().CreateTable(NewTable(Name, {Column("Name", ctString, 20), Column("Notiz", ctMemo)}, Level)),
              TNvxResult::Success())
        << S().Services().GetErrorText();
    const TNvxResult slot = S().OpenTable(Name, {}, false, false, true, kNvxOpenRights);
    EXPECT_TRUE(slot.Ok()) << S().Services().GetErrorText();
    return slot;
  }
};

// Names that leave the database, each as a caller or a stored table may give
// it: "..", backslashes, links out, control characters, a drive, a share, a
// name too long for a file.
const std::vector<std::string>& EscapingNames() {
  static const std::vector<std::string> names = {
      "../esc",          "x/../../esc",     "..\\esc",         "sub\\..\\..\\esc", "sub/../../outside/esc",
      "linkout/esc",     "linkout\\esc",    "linkin/../../esc", std::string(300, 'a'),
      "a\x01" "b",       "a\nb",            "C:\\esc",          "\\\\server\\esc",
  };
  return names;
}

TEST_F(PathRuleTest, TableOperationsNeverActOutsideTheDatabase) {
  const TSnapshot before = Surroundings();
  std::vector<std::string> names = EscapingNames();
  names.push_back("victim"); // the link to a file outside
  names.push_back((outer / "esc").string());
  names.push_back((outer / "outside" / "esc").string());
  names.push_back((db / "linkout" / "esc").string());
  ASSERT_TRUE(MakeTable("Echt", 5).Ok());
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(S().CreateTable(NewTable(name)).Failed());
    EXPECT_TRUE(S().OpenTable(name, {}, false, false, true, kNvxOpenRights).Failed());
    EXPECT_TRUE(S().DeleteTable(name, {}, 0).Failed());
    EXPECT_TRUE(S().RenameTable("Echt", name, {}).Failed());
  }
  EXPECT_EQ(Surroundings(), before);
  // The escapes that are paths are the path error itself.
  EXPECT_EQ(S().CreateTable(NewTable("linkout/esc")), TNvxResult::Error(NvxErr::IllegalFileName));
  EXPECT_EQ(S().OpenTable("linkout/esc", {}, false, false, true, kNvxOpenRights),
            TNvxResult::Error(NvxErr::IllegalFileName));
  // A link that stays inside the database is a folder of the database.
  EXPECT_EQ(S().CreateTable(NewTable("linkin/Innen")), TNvxResult::Success()) << S().Services().GetErrorText();
  EXPECT_TRUE(fs::exists(db / "sub" / "Innen.dat"));
}

TEST_F(PathRuleTest, IndexNamesArePlainNamesAtEveryLevel) {
  const TSnapshot before = Surroundings();
  for (const int16_t level : {int16_t{3}, int16_t{5}}) {
    SCOPED_TRACE(level);
    TNvxTable& table = TableIn(S(), MakeTable("Stufe" + std::to_string(level), level));
    ASSERT_TRUE(table.CreateIndex("NachName", "Name", {}, 0, false).Ok()) << S().Services().GetErrorText();
    for (const std::string& name : EscapingNames()) {
      SCOPED_TRACE(name);
      EXPECT_TRUE(table.CreateIndex(name, "Name", {}, 0, false).Failed());
      // The built-in GenIndex's road, past the table's own name check.
      EXPECT_TRUE(table.CreateIndexFromText(name, "Name", {}, 0, false).Failed());
      EXPECT_TRUE(table.CreateIndexFromText(name + ".ind", "Name", {}, 0, false).Failed());
      EXPECT_TRUE(table.RenameIndex(static_cast<uint8_t>(table.IndexSlotByName("NachName")), name).Failed());
    }
    EXPECT_EQ(table.CreateIndex("x/../../esc", "Name", {}, 0, false), TNvxResult::Error(NvxErr::IllegalFileName));
    // A plain name of another kind of file is no index either.
    EXPECT_EQ(table.CreateIndexFromText("evil.sh", "Name", {}, 0, false),
              TNvxResult::Error(NvxErr::InvalidIndexName));
  }
  EXPECT_EQ(Surroundings(), before);
  EXPECT_FALSE(fs::exists(outer / "evil.sh"));
}

TEST_F(PathRuleTest, FulltextIndexNamesArePlainNames) {
  ASSERT_TRUE(MakeTable("Woerter", 5).Ok());
  TNvxTable& table = TableIn(S(), MakeTable("Texte", 5));
  const TSnapshot before = Surroundings();
  for (const std::string& name : EscapingNames()) {
    SCOPED_TRACE(name);
    EXPECT_LT(table.CreateFulltextIndex(name, "Notiz", {}, "Woerter"), 0);
    EXPECT_EQ(S().Services().ErrorCode(), -NvxErr::IllegalFileName);
  }
  EXPECT_EQ(Surroundings(), before);
}

TEST_F(PathRuleTest, AReceivedTablesStoredIndexListNamesNothingOutside) {
  // Tables as someone else may have written them: index lists naming files beside the database.
  const auto plant = [&](const std::string& Name, int16_t Level, const std::vector<std::string>& Listed) {
    TNvxTable& table = TableIn(S(), MakeTable(Name, Level));
    for (const std::string& entry : Listed) table.DataFile()->IndexNames().push_back(entry);
    ASSERT_EQ(table.DataFile()->WriteIndexList(), 0);
    ASSERT_EQ(S().CloseRelation(S().SlotByName(Name), true, true), TNvxResult::Success());
  };
  plant("Alt", 3, {"../victim.ind", "linkout/esc.ind", "sub/../../victim.ind"});
  plant("Neu", 5, {"x/../../victim.ift", "x/../../victim", "../victim"});
  const TSnapshot before = Surroundings();

  for (const std::string name : {"Alt", "Neu"}) {
    SCOPED_TRACE(name);
    const TNvxResult slot = S().OpenTable(name, {}, false, false, true, kNvxOpenRights);
    ASSERT_TRUE(slot.Ok()) << S().Services().GetErrorText();
    TNvxTable& table = TableIn(S(), slot);
    EXPECT_EQ(table.FulltextIndexCount(), 0);
    for (int16_t i = table.FirstIndexSlot(); i <= table.LastIndexSlot(); ++i) {
      if (TNvxIndexFile* index = table.GetIndex(static_cast<uint8_t>(i))) {
        EXPECT_EQ(fs::path(NvxWideToAnsi(index->FileName())).parent_path(), db);
      }
    }
    // A restructure carries what the table opened, nothing of the list beside it.
    TNvxAlteration change;
    change.Level = table.GetLevel();
    change.Specs = {Column("Name", ctString, 20), Column("Notiz", ctMemo)};
    change.Specs[0].SourceColumn = 1;
    change.Specs[1].SourceColumn = 2;
    EXPECT_EQ(S().AlterTable(static_cast<TNvxRltnIdx>(slot.Value()), change), TNvxResult::Success())
        << S().Services().GetErrorText();
    ASSERT_EQ(S().CloseRelation(static_cast<TNvxRltnIdx>(slot.Value()), true, true), TNvxResult::Success());
    EXPECT_EQ(S().DeleteTable(name, {}, 0), TNvxResult::Success()) << S().Services().GetErrorText();
  }
  EXPECT_EQ(Surroundings(), before);
}

TEST_F(PathRuleTest, ALinkedTableFileIsNeverOpened) {
  // "victim.dat" in the database is a link to a file outside.
  EXPECT_EQ(S().OpenTable("victim", {}, false, false, true, kNvxOpenRights),
            TNvxResult::Error(NvxErr::IllegalFileName));
  EXPECT_EQ(std::ifstream(outer / "victim.txt").rdbuf()->sgetc(), 'k');
}

// The database's own file system, which swaps the database's folder "sub"
// for a link to the folder outside at the first file operation on a name in
// it: after the session checked the name, before the file is opened.
class TSwappingFileSystem final : public ThvOSFileSystem {
public:
  TSwappingFileSystem(fs::path Sub, fs::path Outside) : sub_(std::move(Sub)), outside_(std::move(Outside)) {}

  bool Armed = false;

  ThvFileHandle CreateFile(std::string_view Name) override {
    SwapBefore(Name);
    return ThvOSFileSystem::CreateFile(Name);
  }
  ThvFileHandle OpenFile(std::string_view Name, uint32_t Mode) override {
    SwapBefore(Name);
    return ThvOSFileSystem::OpenFile(Name, Mode);
  }
  bool DeleteFile(std::string_view Name) override {
    SwapBefore(Name);
    return ThvOSFileSystem::DeleteFile(Name);
  }
  bool RenameFile(std::string_view OldName, std::string_view NewName) override {
    SwapBefore(OldName);
    return ThvOSFileSystem::RenameFile(OldName, NewName);
  }
  // Puts the folder back where the link stood.
  void Restore() {
    if (!fs::is_symlink(sub_)) return;
    fs::remove(sub_);
    fs::rename(aside(), sub_);
  }

private:
  fs::path aside() const { return sub_.string() + "-aside"; }
  void SwapBefore(std::string_view Name) {
    if (!Armed || fs::is_symlink(sub_) || Name.find(sub_.filename().string() + "/") == std::string_view::npos) return;
    fs::rename(sub_, aside());
    fs::create_directory_symlink(outside_, sub_);
  }

  fs::path sub_, outside_;
};

TEST_F(PathRuleTest, AFolderSwappedForALinkAfterTheCheckChangesNothingOutside) {
  const fs::path other = dir.Path() / "other";
  fs::create_directories(other / "sub");
  for (const char* name : {"Alt.dat", "Alt.mmo", "Alt!Name.ind", "Neu.dat", "Neu.mmo"})
    std::ofstream(outer / "outside" / name) << "keep me";
  auto owned = std::make_unique<TSwappingFileSystem>(other / "sub", outer / "outside");
  owned->SetRoot(other.string());
  TSwappingFileSystem& files = *owned;
  GetPageManager()->RegisterFileSystem(NvxAnsiToWide(other.string()), std::move(owned));
  TNvxLocalSession& session = NewSession();
  Open(session, other.string());
  const auto table = [](const std::string& Name) {
    return NewTable(Name, {Column("Name", ctString, 20), Column("Notiz", ctMemo)}, 5);
  };
  ASSERT_EQ(session.CreateTable(table("sub/Alt")), TNvxResult::Success()) << session.Services().GetErrorText();
  const TSnapshot before = Surroundings();

  files.Armed = true;
  const std::vector<std::pair<const char*, std::function<TNvxResult()>>> operations = {
      {"create", [&] { return session.CreateTable(table("sub/Neu")); }},
      {"open", [&] { return session.OpenTable("sub/Alt", {}, false, false, true, kNvxOpenRights); }},
      {"delete", [&] { return session.DeleteTable("sub/Alt", {}, 0); }},
      {"rename", [&] { return session.RenameTable("sub/Alt", "sub/Neu", {}); }},
  };
  for (const auto& [name, operation] : operations) {
    SCOPED_TRACE(name);
    files.Restore();
    EXPECT_TRUE(operation().Failed());
    EXPECT_TRUE(fs::is_symlink(other / "sub")); // the swap happened
    EXPECT_EQ(Surroundings(), before);
  }
  files.Restore();
  EXPECT_TRUE(fs::exists(other / "sub" / "Alt.dat"));
}

TEST_F(PathRuleTest, AbsoluteNamesInTheTemporaryFolderAreOutsideByDefault) {
  S().Services().SetPrivateDir({});
  const std::string temp = platform::TempFolder() + "/nvx-path-rule-" + std::to_string(::getpid());
  EXPECT_EQ(S().CreateTable(NewTable(temp)), TNvxResult::Error(NvxErr::IllegalFileName));
  EXPECT_FALSE(fs::exists(temp + ".dat"));
  // The private folder itself still takes temporary tables.
  const TNvxResult slot = S().CreateTemporaryTable("Zwischen", CustomerColumns());
  ASSERT_TRUE(slot.Ok()) << S().Services().GetErrorText();
  EXPECT_EQ(fs::path(TableIn(S(), slot).FileName).parent_path(), fs::path(S().Services().PrivateDir()).parent_path());
}

} // namespace loc_sess_paths_test
} // namespace
