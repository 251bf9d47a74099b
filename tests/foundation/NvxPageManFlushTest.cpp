// What a flush leaves on the disk when the power fails at any of its writes:
// a header that counts only what the file holds, a flush mark that shows a
// flush cut short, a new file that its folder names; and a flush without sync
// that still passes the bytes on to the file.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/NvxJointFlush.h"
#include "foundation/NvxPageMan.h"
#include "foundation/hvFileSystem.h"
#include "tests/foundation/PageManTestSupport.h"
#include "tests/foundation/hvCompoundFileTestSupport.h"
#include "tests/support/FaultInjectingFileSystem.h"
#include "tests/support/FileContent.h"
#include "tests/support/TempDir.h"

namespace {

using pmtest::Pattern;

constexpr int32_t kPage = 4096;

// A file of 4096-byte pages whose page 0 is its header: the number of body
// pages (at 0) and a mark field (at 14); body page i holds Pattern(i, ...).
class CountedFile {
public:
  CountedFile(TNvxPageManager& manager, ThvFileSystem& fs, bool create, std::u16string name = u"counted.dat")
      : client_(&manager, 1, &fs) {
    client_.FileName = std::move(name);
    client_.SetPageSize(kPage);
    site_ = create ? client_.CreateStorage() : client_.Open(false, false);
    client_.SetHeaderBytes(kPage);
    if (create) {
      site_->NewPage(0);
      site_->WriteInteger(0, 0);
    }
  }

  void UseMark() { client_.SetFlushMark(14, {0xFF, 0xFF}); }
  int32_t Count() {
    site_->LoadPage(0);
    return site_->ReadInteger(0);
  }
  // Sets the number of body pages: new pages get their pattern, the file is
  // cut to what the count needs.
  void SetCount(int32_t count, uint8_t generation = 0) {
    const int32_t old = Count();
    for (int32_t page = old + 1; page <= count; ++page) FillPage(page, generation);
    client_.SetPageCount(count + 1);
    site_->LoadPage(0);
    site_->WriteInteger(0, count);
  }
  // Writes page's pattern of the generation over it in place.
  void FillPage(int32_t page, uint8_t generation) {
    site_->NewPage(page);
    std::vector<uint8_t> bytes(kPage);
    for (int32_t i = 0; i < kPage; ++i) bytes[size_t(i)] = Pattern(uint8_t(page + generation), i);
    site_->WriteBytes(bytes.data(), 0, kPage, 0);
  }
  // The generation whose pattern page holds, or -1.
  int32_t GenerationOf(int32_t page) {
    site_->LoadPage(page);
    const uint8_t* data = site_->PageData();
    for (int32_t generation = 0; generation < 4; ++generation) {
      bool all = true;
      for (int32_t i = 0; i < kPage && all; ++i) all = data[i] == Pattern(uint8_t(page + generation), i);
      if (all) return generation;
    }
    return -1;
  }
  TNvxClientStorage& Client() { return client_; }

private:
  TNvxClientStorage client_;
  TNvxStoragePageSite* site_;
};

// The files of one run: the operating system's folder under a file system
// that fails like a machine.
struct Machine {
  Machine() : faulty(os) {
    os.SetRoot(dir.Path().string());
    faulty.SyncsReachTheDisk = false; // the model decides what a loss keeps
    manager.IncCacheLimit(4096);
  }
  nvxtest::TempDir dir;
  ThvOSFileSystem os;
  fstest::FaultInjectingFileSystem faulty;
  TNvxPageManager manager;
};

// How the power loss treats what was not synced.
struct LossKind {
  const char* Name;
  int32_t TornSectors;
  double UnsyncedSurvival;
};
constexpr LossKind kLossKinds[] = {{"all unsynced lost", 0, 0}, {"torn write", 3, 0}, {"half survives", 1, 0.5}};

// Flushes with the power failing at the flush's change number Change; true
// when the loss cut the flush short, false when it ran through first. The
// file is closed either way.
bool FlushUntilPowerLoss(Machine& m, CountedFile& file, int64_t change, const LossKind& loss) {
  m.faulty.PowerLossAt(m.faulty.Changes() + change, loss.TornSectors);
  bool cut = false;
  try {
    file.Client().Flush();
  } catch (const ENvxPageManager&) {
    cut = true;
  }
  file.Client().CloseQuietly();
  return cut;
}

// Body pages grow, are cut, and grow again; each round ends with a flush. A
// power loss at every change of every flush leaves a header that counts the
// old or the new number of pages, and every page it counts holds its pattern.
TEST(PageManFlushTest, APowerLossAtAnyWriteLeavesAHeaderThatCountsOnlyWhatTheFileHolds) {
  const std::vector<int32_t> rounds = {3, 8, 2, 9};
  int32_t crashPoints = 0;
  for (const LossKind& loss : kLossKinds) {
    for (size_t round = 0; round < rounds.size(); ++round) {
      for (int64_t change = 1;; ++change) {
        SCOPED_TRACE(std::string(loss.Name) + ", round " + std::to_string(round) + ", change " + std::to_string(change));
        Machine m;
        m.faulty.UnsyncedSurvival = loss.UnsyncedSurvival;
        m.faulty.Seed = uint32_t(change);
        bool cut = false;
        {
          CountedFile file(m.manager, m.faulty, true);
          file.Client().Flush();
          for (size_t r = 0; r < round; ++r) {
            file.SetCount(rounds[r]);
            file.Client().Flush();
          }
          file.SetCount(rounds[round]);
          cut = FlushUntilPowerLoss(m, file, change, loss);
        }
        if (!cut) break; // the flush ran through: every change was tried
        ++crashPoints;
        m.faulty.Restart();
        CountedFile file(m.manager, m.faulty, false);
        const int32_t count = file.Count();
        const int32_t before = round == 0 ? 0 : rounds[round - 1];
        EXPECT_TRUE(count == before || count == rounds[round]) << count;
        EXPECT_GE(file.Client().PageCount(), count + 1);
        for (int32_t page = 1; page <= count; ++page) EXPECT_EQ(file.GenerationOf(page), 0) << "page " << page;
      }
    }
  }
  EXPECT_GT(crashPoints, 50);
}

// Pages rewritten in place cannot be had whole or not at all by ordering
// alone: a storage with a flush mark holds it on the disk while it writes
// them. After a power loss anywhere, a file without the mark holds either
// every old page or every new one.
TEST(PageManFlushTest, AFlushMarkShowsAFlushCutShort) {
  constexpr int32_t kBody = 6;
  int32_t marked = 0, clean = 0;
  for (const LossKind& loss : kLossKinds) {
    for (int64_t change = 1;; ++change) {
      SCOPED_TRACE(std::string(loss.Name) + ", change " + std::to_string(change));
      Machine m;
      m.faulty.UnsyncedSurvival = loss.UnsyncedSurvival;
      m.faulty.Seed = uint32_t(change);
      bool cut = false;
      {
        CountedFile file(m.manager, m.faulty, true);
        file.UseMark();
        file.SetCount(kBody);
        file.Client().Flush();
        for (int32_t page = 1; page <= kBody; ++page) file.FillPage(page, 1);
        file.SetCount(kBody); // the header changes with them
        cut = FlushUntilPowerLoss(m, file, change, loss);
      }
      if (!cut) break;
      m.faulty.Restart();
      const std::vector<uint8_t> bytes = nvxtest::ReadAllBytes(m.dir.File("counted.dat"));
      ASSERT_GE(bytes.size(), size_t(16));
      if (bytes[14] == 0xFF && bytes[15] == 0xFF) {
        ++marked;
        continue;
      }
      ++clean;
      CountedFile file(m.manager, m.faulty, false);
      const int32_t first = file.GenerationOf(1);
      EXPECT_NE(first, -1);
      for (int32_t page = 2; page <= kBody; ++page) EXPECT_EQ(file.GenerationOf(page), first) << "page " << page;
    }
  }
  EXPECT_GT(marked, 0);
  EXPECT_GT(clean, 0);
  // After a flush that ran through, the mark is gone.
  Machine m;
  {
    CountedFile file(m.manager, m.faulty, true);
    file.UseMark();
    file.SetCount(2);
    file.Client().Flush();
  }
  const std::vector<uint8_t> bytes = nvxtest::ReadAllBytes(m.dir.File("counted.dat"));
  EXPECT_EQ(bytes[14], 0);
  EXPECT_EQ(bytes[15], 0);
}

// A view of a container that counts the commits asked of it.
class CountingView : public ThvCompoundFileIntf {
public:
  int32_t Commits = 0;
  bool FlushFileBuffers(ThvFileHandle Handle) override {
    ++Commits;
    return ThvCompoundFileIntf::FlushFileBuffers(Handle);
  }
  bool SyncDirectory(std::string_view FolderName) override {
    ++Commits;
    return ThvCompoundFileIntf::SyncDirectory(FolderName);
  }
};

// A view of a container whose file (and rollback file) the machine holds.
std::unique_ptr<CountingView> ContainerOn(Machine& m, bool create) {
  ThvCompoundFileSettings settings = nvxtest::QuietSettings();
  settings.FileSystem = &m.faulty;
  auto view = std::make_unique<CountingView>();
  view->SetFileName(m.dir.File("db.nvxd"));
  view->SetSettings(settings);
  if (create) view->CreateContainer();
  view->Open();
  return view;
}

// In a container a commit takes effect whole, so a flush there is one commit:
// after a power loss at any of its changes the file holds the old header and
// pages or the new ones, never the mark.
TEST(PageManFlushTest, InAContainerAFlushIsOneCommitThatAPowerLossLeavesWholeOrUndone) {
  constexpr int32_t kBefore = 4, kAfter = 7;
  // A new file with its first flush, then pages rewritten in place and the
  // file grown, all still to be flushed.
  auto prepare = [](Machine& m, CountingView& view) {
    auto file = std::make_unique<CountedFile>(m.manager, view, true);
    file->UseMark();
    file->SetCount(kBefore);
    view.Commits = 0;
    file->Client().Flush();
    EXPECT_EQ(view.Commits, 1) << "a new file's first flush";
    for (int32_t page = 1; page <= kBefore; ++page) file->FillPage(page, 1);
    file->SetCount(kAfter, 1);
    return file;
  };
  {
    Machine m;
    auto view = ContainerOn(m, true);
    auto file = prepare(m, *view);
    view->Commits = 0;
    file->Client().Flush();
    EXPECT_EQ(view->Commits, 1) << "a flush with a mark, a body and a header";
    file->Client().Close();
  }
  int32_t crashPoints = 0;
  for (const LossKind& loss : kLossKinds) {
    for (int64_t change = 1;; ++change) {
      SCOPED_TRACE(std::string(loss.Name) + ", change " + std::to_string(change));
      Machine m;
      m.faulty.UnsyncedSurvival = loss.UnsyncedSurvival;
      m.faulty.Seed = uint32_t(change);
      bool cut = false;
      {
        auto view = ContainerOn(m, true);
        auto file = prepare(m, *view);
        m.faulty.PowerLossAt(m.faulty.Changes() + change, loss.TornSectors);
        try {
          file->Client().Flush();
        } catch (const platform::Exception&) {
          cut = true; // the container's own failures are no ENvxPageManager
        }
        file->Client().CloseQuietly();
        file.reset();
        try {
          view->Close();
        } catch (const platform::Exception&) {
        }
      }
      if (!cut) break;
      ++crashPoints;
      m.faulty.Restart();
      auto view = ContainerOn(m, false);
      CountedFile file(m.manager, *view, false);
      const int32_t count = file.Count();
      ASSERT_TRUE(count == kBefore || count == kAfter) << count;
      const int32_t generation = count == kBefore ? 0 : 1;
      for (int32_t page = 1; page <= count; ++page) EXPECT_EQ(file.GenerationOf(page), generation) << "page " << page;
      file.Client().Site()->LoadPage(0);
      EXPECT_EQ(file.Client().Site()->ReadWord(14), 0) << "no mark";
      file.Client().Close();
    }
  }
  EXPECT_GT(crashPoints, 10);
}

// Three files of a container, each flushed once with two body pages; then
// page 1 rewritten and a third page added to each, to be flushed.
std::vector<std::unique_ptr<CountedFile>> ThreeChangedFiles(Machine& m, CountingView& view) {
  std::vector<std::unique_ptr<CountedFile>> files;
  for (const char16_t* name : {u"t.dat", u"t.idx", u"t.blb"}) {
    files.push_back(std::make_unique<CountedFile>(m.manager, view, true, name));
    files.back()->SetCount(2);
    files.back()->Client().Flush();
  }
  for (auto& file : files) {
    file->FillPage(1, 1);
    file->SetCount(3, 1);
  }
  return files;
}

// The files as a new view of the container finds them: the count and the
// generation of page 1 each holds.
std::vector<std::pair<int32_t, int32_t>> ReopenedFiles(Machine& m) {
  std::vector<std::pair<int32_t, int32_t>> found;
  auto view = ContainerOn(m, false);
  for (const char16_t* name : {u"t.dat", u"t.idx", u"t.blb"}) {
    CountedFile file(m.manager, *view, false, name);
    found.emplace_back(file.Count(), file.GenerationOf(1));
    file.Client().Close();
  }
  view->Close();
  return found;
}

// A joint flush of three files is one container commit: each file's flush
// writes its pages into the container's transaction and leaves them
// modified, and the one commit makes them durable and clean.
// The files' changes that a failed joint flush left modified are flushed
// again in one joint commit, or dropped; then the files and the view close.
// What the reopened files then hold: the changes, or the last commit's state.
std::vector<std::pair<int32_t, int32_t>> FlushedAgainOrDropped(Machine& m, CountingView& View,
                                                                 std::vector<std::unique_ptr<CountedFile>>& Files,
                                                                 bool FlushAgain) {
  if (FlushAgain) {
    TNvxJointFlush joint(m.manager, &View);
    for (auto& file : Files) file->Client().Flush();
    joint.Commit();
  }
  for (auto& file : Files) {
    if (!FlushAgain) file->Client().DiscardChanges();
    file->Client().Close();
  }
  View.Close();
  return ReopenedFiles(m);
}

TEST(PageManFlushTest, AJointFlushOfThreeFilesIsOneContainerCommit) {
  Machine m;
  {
    auto view = ContainerOn(m, true);
    auto files = ThreeChangedFiles(m, *view);
    view->Commits = 0;
    {
      TNvxJointFlush joint(m.manager, view.get());
      ASSERT_TRUE(joint.Active());
      for (auto& file : files) file->Client().Flush();
      EXPECT_EQ(view->Commits, 0);
      for (auto& file : files) EXPECT_GT(file->Client().Storage()->ModifiedPageCount(), 0);
      joint.Commit();
    }
    EXPECT_EQ(view->Commits, 1);
    for (auto& file : files) EXPECT_EQ(file->Client().Storage()->ModifiedPageCount(), 0);
    // Without a joint flush each file commits on its own.
    for (auto& file : files) file->FillPage(2, 2);
    view->Commits = 0;
    for (auto& file : files) file->Client().Flush();
    EXPECT_EQ(view->Commits, 3);
    for (auto& file : files) file->Client().Close();
    view->Close();
  }
  const std::vector<std::pair<int32_t, int32_t>> expected(3, {3, 1});
  EXPECT_EQ(ReopenedFiles(m), expected);
}

// The files flushed in one joint flush whose commit fails (the container's
// writes fail), as the caller is told.
void FailJointCommit(Machine& m, CountingView& View, std::vector<std::unique_ptr<CountedFile>>& Files) {
  TNvxJointFlush joint(m.manager, &View);
  for (auto& file : Files) file->Client().Flush();
  m.faulty.Inject({.Call = fstest::FsCall::Write, .After = 0, .Times = -1, .Error = platform::ERROR_DISK_FULL});
  EXPECT_THROW(joint.Commit(), platform::Exception); // the container's own failure or the manager's
  m.faulty.ClearFaults();
}

// A joint commit that fails leaves every written page modified: flushed
// again they reach the container; dropped, the files hold what the last
// commit left.
TEST(PageManFlushTest, AFailedJointCommitLeavesEveryPageModified) {
  for (const bool flushAgain : {true, false}) {
    SCOPED_TRACE(flushAgain ? "flushed again" : "changes dropped");
    Machine m;
    {
      auto view = ContainerOn(m, true);
      auto files = ThreeChangedFiles(m, *view);
      FailJointCommit(m, *view, files);
      for (auto& file : files) EXPECT_GT(file->Client().Storage()->ModifiedPageCount(), 0);
      const std::vector<std::pair<int32_t, int32_t>> expected(3, flushAgain ? std::pair{3, 1} : std::pair{2, 0});
      EXPECT_EQ(FlushedAgainOrDropped(m, *view, files, flushAgain), expected);
    }
  }
}

// The failed joint commit is told to the caller once: each file then flushes
// on its own, its pages written again, without a second report of the same
// rollback.
TEST(PageManFlushTest, AfterAFailedJointCommitEachFileFlushesOnItsOwn) {
  Machine m;
  {
    auto view = ContainerOn(m, true);
    auto files = ThreeChangedFiles(m, *view);
    FailJointCommit(m, *view, files);
    for (size_t i = 0; i < files.size(); ++i)
      EXPECT_NO_THROW(files[i]->Client().Flush()) << "file " << i;
    for (auto& file : files) file->Client().Close();
    view->Close();
  }
  EXPECT_EQ(ReopenedFiles(m), (std::vector<std::pair<int32_t, int32_t>>(3, {3, 1})));
}

// A joint flush that ends without its commit (a later file's flush failed
// and the caller was told so) leaves nothing of what its files wrote in the
// container's transaction: the next commit of the container, whoever asks
// for it, makes none of it durable. The pages stay modified: flushed again
// they reach the container; dropped, the files hold what the last commit left.
TEST(PageManFlushTest, AJointFlushEndingWithoutItsCommitLeavesNothingForTheNextCommit) {
  for (const bool flushAgain : {false, true}) {
    SCOPED_TRACE(flushAgain ? "flushed again" : "changes dropped");
    Machine m;
    {
      auto view = ContainerOn(m, true);
      auto files = ThreeChangedFiles(m, *view);
      {
        TNvxJointFlush joint(m.manager, view.get());
        files[0]->Client().Flush();
        files[1]->Client().Flush();
      }
      view->ReleaseIdleLock(); // whatever commits the container next
      EXPECT_EQ(ReopenedFiles(m), (std::vector<std::pair<int32_t, int32_t>>(3, {2, 0})));
      for (auto& file : files) EXPECT_GT(file->Client().Storage()->ModifiedPageCount(), 0);
      const std::vector<std::pair<int32_t, int32_t>> expected(3, flushAgain ? std::pair{3, 1} : std::pair{2, 0});
      EXPECT_EQ(FlushedAgainOrDropped(m, *view, files, flushAgain), expected);
    }
  }
}

// A joint commit that the container refuses before it commits anything (a
// file of the joint flush wrote in a transaction that another flush rolled
// back, and is told so now) rolls nothing back: what other files wrote into
// the open transaction since stays there, and their next commit takes it.
TEST(PageManFlushTest, AJointCommitRefusedForAnEarlierRollbackLeavesTheOtherFilesWritesInTheTransaction) {
  Machine m;
  {
    auto view = ContainerOn(m, true);
    auto files = ThreeChangedFiles(m, *view);
    files[0]->Client().Flush(TNvxFlushSync::Deferred); // written into the open transaction
    {
      TNvxJointFlush joint(m.manager, view.get());
      files[1]->Client().Flush();
    } // ends without its commit: the transaction goes, files[0]'s writes with it
    files[2]->Client().Flush(TNvxFlushSync::Deferred); // into the next transaction
    {
      TNvxJointFlush joint(m.manager, view.get());
      files[0]->Client().Flush();
      EXPECT_THROW(joint.Commit(), ENvxPageManager) << "files[0] is told of the rollback";
    }
    EXPECT_NO_THROW(files[2]->Client().Flush()) << "files[2]'s writes were not rolled back";
    for (auto& file : files) {
      file->Client().DiscardChanges();
      file->Client().Close();
    }
    view->Close();
  }
  EXPECT_EQ(ReopenedFiles(m)[2], (std::pair<int32_t, int32_t>{3, 1})) << "files[2]'s deferred flush is durable";
}

// A flush without a commit leaves its pages clean while only the container's
// write transaction holds their bytes. A commit that fails rolls that
// transaction back: flushed again, the pages reach the container; dropped,
// the cache reads what the last commit left. Before, the cache kept them
// clean: a flush again left them out, and after DiscardChanges the cache
// still served them as the file's.
TEST(PageManFlushTest, AFailedCommitAfterADeferredFlushLeavesItsPagesToWriteAgainOrToDrop) {
  for (const bool flushAgain : {true, false}) {
    SCOPED_TRACE(flushAgain ? "flushed again" : "changes dropped");
    Machine m;
    {
      auto view = ContainerOn(m, true);
      CountedFile file(m.manager, *view, true);
      file.SetCount(2);
      file.Client().Flush();
      file.FillPage(1, 1);
      file.Client().Flush(TNvxFlushSync::Deferred);
      ASSERT_EQ(file.Client().Storage()->ModifiedPageCount(), 0);
      file.FillPage(2, 1);
      m.faulty.Inject({.Call = fstest::FsCall::Flush, .After = 0, .Times = 1, .Error = platform::ERROR_IO_DEVICE});
      EXPECT_THROW(file.Client().Flush(), ENvxPageManager);
      m.faulty.ClearFaults();
      if (flushAgain) {
        file.Client().Flush();
      } else {
        file.Client().DiscardChanges();
        EXPECT_EQ(file.GenerationOf(1), 0) << "the cache reads what the file holds";
        EXPECT_EQ(file.GenerationOf(2), 0);
      }
      file.Client().Close();
      view->Close();
    }
    auto view = ContainerOn(m, false);
    CountedFile file(m.manager, *view, false);
    EXPECT_EQ(file.Count(), 2);
    EXPECT_EQ(file.GenerationOf(1), flushAgain ? 1 : 0);
    EXPECT_EQ(file.GenerationOf(2), flushAgain ? 1 : 0);
    file.Client().Close();
    view->Close();
  }
}

// A page that left the cache after a flush without a commit cannot be
// written again once its transaction was rolled back: every flush fails
// until the caller drops its changes, and the file then reads as the last
// commit left it.
TEST(PageManFlushTest, APageThatLeftTheCacheBeforeItsTransactionWasRolledBackFailsEveryFlush) {
  Machine m;
  auto view = ContainerOn(m, true);
  {
    CountedFile file(m.manager, *view, true);
    file.SetCount(2);
    file.Client().Flush();
    file.Client().SetReleaseAppendedPages(true);
    file.SetCount(4, 1); // page 4 starts a tile of its own past the end
    file.Client().Site()->Release();
    m.manager.DecCacheLimit(4096); // a full cache lets written appended pages go
    file.Client().Flush(TNvxFlushSync::Deferred);
    m.manager.IncCacheLimit(4096);
    ASSERT_EQ(file.Client().Storage()->FindPage(2), nullptr) << "the appended tile left the cache";
    file.FillPage(1, 1);
    m.faulty.Inject({.Call = fstest::FsCall::Flush, .After = 0, .Times = 1, .Error = platform::ERROR_IO_DEVICE});
    EXPECT_THROW(file.Client().Flush(), ENvxPageManager);
    m.faulty.ClearFaults();
    EXPECT_THROW(file.Client().Flush(), ENvxPageManager) << "page 4's bytes are gone";
    EXPECT_THROW(file.Client().Flush(), ENvxPageManager) << "and stay gone";
    file.Client().DiscardChanges();
    EXPECT_EQ(file.Count(), 2);
    EXPECT_EQ(file.GenerationOf(1), 0);
    file.Client().Flush();
    file.Client().Close();
  }
  CountedFile file(m.manager, *view, false);
  EXPECT_EQ(file.Count(), 2);
  EXPECT_EQ(file.GenerationOf(2), 0);
  file.Client().Close();
  view->Close();
}

// A flush without a commit changed the file's length, and a failed commit
// rolled its transaction back: the storage takes the length from the file
// again. Grown, the tiles past the file's end read as zeros (not as a read
// that came short); cut, the file's old tiles stay out. Either way the next
// flush sets the length, so that the file reopens with the count it had.
TEST(PageManFlushTest, ARolledBackFlushLeavesTheLengthAsTheFileHasIt) {
  constexpr int32_t kTile = 8192;
  for (const bool grow : {false, true}) {
    SCOPED_TRACE(grow ? "grown" : "cut");
    const int32_t before = grow ? 1 : 4, after = grow ? 4 : 2;
    Machine m;
    auto view = ContainerOn(m, true);
    {
      TNvxClientStorage client(&m.manager, 1, view.get());
      client.FileName = u"g.dat";
      client.SetPageSize(kTile);
      TNvxStoragePageSite& site = *client.CreateStorage();
      for (int32_t page = 0; page < before; ++page) {
        site.NewPage(page);
        site.WriteInteger(0, page + 1);
      }
      client.Flush();
      client.SetPageCount(after);
      site.LoadPage(0);
      site.WriteInteger(4, 1);
      client.Flush(TNvxFlushSync::Deferred);
      site.WriteInteger(4, 2);
      m.faulty.Inject({.Call = fstest::FsCall::Flush, .After = 0, .Times = 1, .Error = platform::ERROR_IO_DEVICE});
      EXPECT_THROW(client.Flush(), ENvxPageManager);
      m.faulty.ClearFaults();
      if (grow) {
        site.LoadPage(2);
        EXPECT_EQ(site.ReadInteger(0), 0);
      }
      client.Flush();
      client.Close();
    }
    TNvxClientStorage client(&m.manager, 1, view.get());
    client.FileName = u"g.dat";
    TNvxStoragePageSite& site = *client.Open(false, false);
    EXPECT_EQ(client.PageCount(), after);
    site.LoadPage(0);
    EXPECT_EQ(site.ReadInteger(4), 2);
    client.Close();
    view->Close();
  }
}

// A flush without a commit cut the file, its transaction was rolled back
// (the file has its old length and tiles again), and the count rises before
// anything reads the length anew, by a longer count or by a write past the
// end that skips a page: the tiles past the cut read as zeros, now and after
// the reopen, as they do without the rollback.
TEST(PageManFlushTest, TilesCutByARolledBackFlushAndTakenInAgainReadAsZeros) {
  constexpr int32_t kTile = 8192;
  for (const bool byWrite : {false, true}) {
    SCOPED_TRACE(byWrite ? "a write past the end" : "a longer count");
    Machine m;
    auto view = ContainerOn(m, true);
    {
      TNvxClientStorage client(&m.manager, 1, view.get());
      client.FileName = u"g.dat";
      client.SetPageSize(kTile);
      TNvxStoragePageSite& site = *client.CreateStorage();
      for (int32_t page = 0; page < 4; ++page) {
        site.NewPage(page);
        site.WriteInteger(0, page + 1);
      }
      client.Flush();
      client.SetPageCount(2);
      site.LoadPage(0);
      site.WriteInteger(4, 1);
      client.Flush(TNvxFlushSync::Deferred); // the cut reaches the container's transaction
      site.WriteInteger(4, 2);
      m.faulty.Inject({.Call = fstest::FsCall::Flush, .After = 0, .Times = 1, .Error = platform::ERROR_IO_DEVICE});
      EXPECT_THROW(client.Flush(), ENvxPageManager);
      m.faulty.ClearFaults();
      if (byWrite) {
        site.NewPage(3);
        site.WriteInteger(0, 0);
      } else {
        client.SetPageCount(4);
      }
      site.LoadPage(2);
      EXPECT_EQ(site.ReadInteger(0), 0) << "before the flush";
      client.Flush();
      client.Close();
    }
    TNvxClientStorage client(&m.manager, 1, view.get());
    client.FileName = u"g.dat";
    client.SetPageSize(kTile);
    TNvxStoragePageSite& site = *client.Open(false, false);
    EXPECT_EQ(client.PageCount(), 4);
    for (const int32_t page : {2, 3}) {
      site.LoadPage(page);
      EXPECT_EQ(site.ReadInteger(0), 0) << "reopened, page " << page;
    }
    client.Close();
    view->Close();
  }
}

// A file that a storage creates is named in its folder durably by the first
// flush: a power loss right after finds it with what was flushed.
TEST(PageManFlushTest, ANewFileSurvivesAPowerLossAfterItsFirstFlush) {
  Machine m;
  {
    CountedFile file(m.manager, m.faulty, true);
    file.SetCount(2);
    file.Client().Flush();
    m.faulty.PowerLoss();
    file.Client().CloseQuietly();
  }
  m.faulty.Restart();
  CountedFile file(m.manager, m.faulty, false);
  EXPECT_EQ(file.Count(), 2);
  EXPECT_EQ(file.GenerationOf(2), 0);
}

// A flush that fails leaves every page modified, so that the next flush
// writes them all again; whatever the failing call.
TEST(PageManFlushTest, AFailedFlushLeavesEveryPageToWriteAgain) {
  for (const fstest::FsCall call : {fstest::FsCall::Write, fstest::FsCall::Flush, fstest::FsCall::SetSize}) {
    for (int32_t after = 0; after < 3; ++after) {
      SCOPED_TRACE("call " + std::to_string(int(call)) + " after " + std::to_string(after));
      Machine m;
      CountedFile file(m.manager, m.faulty, true);
      file.SetCount(5);
      file.Client().Flush();
      file.SetCount(3);
      file.FillPage(1, 2);
      m.faulty.Inject({.Call = call, .After = after, .Error = platform::ERROR_DISK_FULL});
      bool failed = false;
      try {
        file.Client().Flush();
      } catch (const ENvxPageManager&) {
        failed = true;
      }
      m.faulty.ClearFaults();
      if (!failed) continue;
      file.Client().Flush();
      const std::vector<uint8_t> bytes = nvxtest::ReadAllBytes(m.dir.File("counted.dat"));
      ASSERT_EQ(bytes.size(), size_t(4 * kPage));
      int32_t count;
      std::memcpy(&count, bytes.data(), 4);
      EXPECT_EQ(count, 3);
      EXPECT_EQ(bytes[kPage], Pattern(1 + 2, 0));
    }
  }
}

// Without sync a flush still passes the bytes on to the file: into a
// container (which keeps written tiles in buffers of its own until it
// commits them) as onto the operating system's files.
TEST(PageManFlushTest, WithoutSyncAFlushIntoAContainerStillReachesTheFile) {
  nvxtest::TempDir dir;
  const std::string path = dir.File("db.nvxd");
  auto view = nvxtest::MakeView(path);
  view->CreateContainer();
  view->Open();
  TNvxPageManager manager;
  manager.IncCacheLimit(1024);
  manager.SetSyncOnFlush(false);
  TNvxClientStorage client(&manager, 1, view.get());
  client.FileName = u"t.dat";
  TNvxStoragePageSite* site = client.CreateStorage();
  const std::vector<uint8_t> mark = pmtest::PatternBytes(91, 64);
  site->NewPage(0);
  site->WriteBytes(mark.data(), 0, int32_t(mark.size()), 100);
  client.Flush();
  const std::vector<uint8_t> file = nvxtest::ReadAllBytes(path);
  EXPECT_NE(std::search(file.begin(), file.end(), mark.begin(), mark.end()), file.end())
      << "the flushed bytes are in the container file";
  client.Close();
}

// A's deferred flush lands in a container transaction that a failing flush of
// B rolls back, and a second failing flush of B rolls back the next one before
// A settles: A's page is still written again by its next flushes (the first
// of which may report the rollback), not taken as committed.
TEST(PageManFlushTest, TwoRollbacksBeforeAStorageSettlesStillLeaveItsPageToWriteAgain) {
  Machine m;
  {
    auto view = ContainerOn(m, true);
    CountedFile a(m.manager, *view, true, u"a.dat");
    CountedFile b(m.manager, *view, true, u"b.dat");
    a.SetCount(2);
    a.Client().Flush();
    b.SetCount(2);
    b.Client().Flush();
    a.FillPage(1, 1);
    a.Client().Flush(TNvxFlushSync::Deferred);
    for (int round = 0; round < 2; ++round) {
      b.FillPage(2, uint8_t(round + 1));
      m.faulty.Inject({.Call = fstest::FsCall::Flush, .After = 0, .Times = 1, .Error = platform::ERROR_IO_DEVICE});
      EXPECT_THROW(b.Client().Flush(), ENvxPageManager);
      m.faulty.ClearFaults();
    }
    bool flushed = false;
    for (int attempt = 0; attempt < 2 && !flushed; ++attempt) {
      try {
        a.Client().Flush();
        flushed = true;
      } catch (const ENvxPageManager&) {
      }
    }
    EXPECT_TRUE(flushed);
    b.Client().DiscardChanges();
    a.Client().Close();
    b.Client().Close();
    view->Close();
  }
  auto view = ContainerOn(m, false);
  CountedFile a(m.manager, *view, false, u"a.dat");
  EXPECT_EQ(a.GenerationOf(1), 1) << "A's page 1 was flushed successfully";
  a.Client().Close();
  view->Close();
}

} // namespace
