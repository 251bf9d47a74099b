// A process killed in the middle of an UPDATE of 100,000 rows: after the
// database is opened again every row holds its old value or every row its
// new one (the session transaction's journal), in a folder and in a
// single-file database.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <random>

#include "access/accessor/NvxAccessor.h"
#include "access/session/NvxAliasRelation.h"
#include "foundation/NvxCodePage.h"
#include "sql/command/NvxStatement.h"
#include "tests/integration/SessionDatabase.h"
#include "tests/support/ForkedChild.h"

namespace {

using integration::Column;

constexpr int32_t kRows = 100000;
constexpr int32_t kRounds = 3;
constexpr char kStarted = 's';
constexpr char kCommitted = 'c';
const char* const kUpdate = "UPDATE Zeilen SET Menge = Menge + 1";

struct TKind {
  const char* Name;
  uint8_t Kind;
};

class StatementCrashTest : public integration::SessionDatabase, public ::testing::WithParamInterface<TKind> {
protected:
  void SetUp() override { NvxRegisterAliasRelation(); }

  // The database's file or folder, made once with kRows rows of Menge = N.
  std::string MakeDatabase() {
    const std::string location = dir.File("original");
    EXPECT_TRUE(S().CloseDatabase().Ok());
    EXPECT_TRUE(S().CreateDatabase(GetParam().Kind, location, {}, temDefault, true).Ok()) << Error();
    const std::string opened = GetParam().Kind == TNvxLocalSession::kSingleFileDatabase ? location + ".nvxd" : location;
    S().SetLocation(opened);
    EXPECT_TRUE(S().OpenDatabase().Ok()) << Error();
    Create(NewTable("Zeilen", {Column("N", ctLongInt), Column("Menge", ctLongInt)}));
    const TNvxRltnIdx slot = OpenTable("Zeilen");
    // One transaction: a single-file table flushes at the end of every
    // write level, which would make 100,000 single appends slow.
    EXPECT_TRUE(S().StartTransaction().Ok()) << Error();
    for (int32_t n = 1; n <= kRows; ++n)
      EXPECT_TRUE(Append(slot, {{1, nvxtest::IntValue(n)}, {2, nvxtest::IntValue(n)}}).Ok()) << Error();
    EXPECT_TRUE(S().EndTransaction(true).Ok()) << Error();
    EXPECT_TRUE(S().CloseDatabase().Ok()) << Error();
    return opened;
  }
  // A copy of the original database for one round.
  std::string CopyOf(const std::string& Original, int32_t Round) {
    const std::filesystem::path original(Original);
    const std::filesystem::path copy = dir.Path() / ("round" + std::to_string(Round)) / original.filename();
    std::filesystem::create_directories(copy.parent_path());
    std::filesystem::copy(original, copy, std::filesystem::copy_options::recursive);
    return copy.string();
  }
  // How many rows hold their old value and how many the new one.
  std::pair<int32_t, int32_t> OldAndNew(const std::string& Location) {
    S().SetLocation(Location);
    EXPECT_TRUE(S().OpenDatabase().Ok()) << Error();
    const TNvxRltnIdx slot = OpenTable("Zeilen");
    int32_t old = 0, updated = 0;
    EXPECT_EQ(Table(slot).GetRecordCount(), kRows);
    for (int32_t record = 1; record <= Table(slot).GetRecordCount(); ++record) {
      const std::vector<uint8_t> row = Read(slot, record);
      TNvxVariant n, value;
      Table(slot).GetFieldAsVariant(row.data(), 1, n);
      Table(slot).GetFieldAsVariant(row.data(), 2, value);
      old += value.Integer() == n.Integer() ? 1 : 0;
      updated += value.Integer() == n.Integer() + 1 ? 1 : 0;
    }
    EXPECT_TRUE(S().CloseDatabase().Ok()) << Error();
    return {old, updated};
  }
};

bool JournalExists(const std::filesystem::path& Folder) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(Folder, error))
    if (entry.path().extension() == ".tra") return true;
  return false;
}

// The child: a session of its own on the database, the UPDATE, a message
// before it and one after its commit.
int Updater(nvxtest::ChildChannel& Channel, const std::string& Location, const std::string& PrivateDir) {
  for (const char digit : std::to_string(getpid())) Channel.Send(digit);
  Channel.Send('p');
  (void)NvxReplacePageManager(std::make_unique<TNvxPageManager>()).release();
  auto made = std::make_unique<TNvxLocalSession>();
  TNvxLocalSession& session = *made;
  const int16_t handle = NvxSessionList().Add(std::move(made));
  if (handle < 1 || session.Init(handle) != 0) return 2;
  session.Services().SetPrivateDir(PrivateDir);
  session.UnlockOptions.PeriodMs = 3600 * 1000;
  session.SetLocation(Location);
  if (session.OpenDatabase().Failed()) return 3;
  TNvxStatement statement(session);
  if (statement.Parse(NvxUtf8ToUtf16(kUpdate)) != 0 || statement.Prepare() < 0) return 4;
  Channel.Send(kStarted);
  if (statement.Execute() != kRows) return 5;
  Channel.Send(kCommitted);
  return 0;
}

TEST_P(StatementCrashTest, AKilledUpdateLeavesEveryRowOldOrEveryRowNew) {
  const std::string original = MakeDatabase();
  if (HasFailure()) return;
  std::mt19937 random(GetParam().Kind == TNvxLocalSession::kSingleFileDatabase ? 28 : 29);
  for (int32_t round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::string location = CopyOf(original, round);
    bool committed = false;
    {
      nvxtest::ForkedChild updater(
          [&](nvxtest::ChildChannel& Channel) { return Updater(Channel, location, dir.File("private-child")); });
      ASSERT_TRUE(updater.Started());
      std::string pid;
      for (char c = updater.Receive(); c != 'p' && c != 0; c = updater.Receive()) pid += c;
      ASSERT_FALSE(pid.empty());
      if (updater.Receive() != kStarted) FAIL() << "the child could not prepare the UPDATE: " << updater.Wait();
      // A moment inside the UPDATE, without sleeping: in a folder once the
      // transaction's journal exists (its first change is written), then a
      // random while longer; in a container, whose journal cannot be seen,
      // a longer while each round.
      if (GetParam().Kind == TNvxLocalSession::kDirectoryDatabase)
        while (!JournalExists(std::filesystem::path(location))) asm volatile("" ::: "memory");
      const uint64_t spin = (uint64_t{5000000} << (2 * round)) + random() % 5000000;
      for (uint64_t i = 0; i < spin; ++i) asm volatile("" ::: "memory");
      kill(static_cast<pid_t>(std::stol(pid)), SIGKILL);
      committed = updater.Receive() == kCommitted;
      updater.Wait();
    }
    const auto [old, updated] = OldAndNew(location);
    if (committed) {
      EXPECT_EQ(updated, kRows);
    }
    EXPECT_TRUE(old == kRows || updated == kRows) << old << " old rows, " << updated << " new rows";
    RecordProperty("round" + std::to_string(round), committed ? "committed" : old == kRows ? "old" : "new");
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, StatementCrashTest,
                         ::testing::Values(TKind{"Folder", TNvxLocalSession::kDirectoryDatabase},
                                           TKind{"Container", TNvxLocalSession::kSingleFileDatabase}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

} // namespace
