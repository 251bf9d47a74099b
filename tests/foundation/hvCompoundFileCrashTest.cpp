// What a crash leaves of a container: a power loss at every change a commit
// makes to the disk, a writer process killed at random moments, a full disk
// and failing calls. After each, the container opens, every commit that
// returned is there, and the one under way is there whole or not at all.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "foundation/hvCompoundFile.h"
#include "platform/Exception.h"
#include "platform/File.h"
#include "platform/FileAttributes.h"
#include "platform/LastError.h"
#include "tests/foundation/hvCompoundFileTestSupport.h"
#include "tests/support/FaultInjectingFileSystem.h"
#include "tests/support/ForkedChild.h"

using namespace nvxtest;
using fstest::FaultInjectingFileSystem;
using fstest::FsCall;

namespace {

using Files = std::map<std::string, std::string>; // name -> content

// One change of a commit.
struct Step {
  enum Kind { Write, Cut, Delete, Rename, Announce } kind;
  std::string name;
  int64_t position = 0; // Write, Announce: where; Cut: the new size
  std::string bytes;    // Write: what; Rename: the new name; Announce: as long as the writes announced
};

struct Commit {
  std::vector<Step> steps;
  bool downgrade = false; // committed by giving the write lock back, else by a flush
};

// A fixed series of commits that grow, overwrite, cut, delete and rename
// files, inside a folder too, so that data tiles, folder tiles, the free chain
// and the header all change; and the files after each commit.
struct Workload {
  std::vector<Commit> commits;
  std::vector<Files> after; // after[k]: the files once k commits stood

  static Workload Make(uint32_t seed, int commits) {
    Workload w;
    std::mt19937 random(seed);
    Files files;
    w.after.push_back(files);
    const auto pick = [&](const Files& f) {
      auto it = f.begin();
      std::advance(it, static_cast<long>(random() % f.size()));
      return it->first;
    };
    int serial = 0;
    for (int c = 0; c < commits; ++c) {
      Commit commit;
      commit.downgrade = c % 2 == 1;
      const int steps = 2 + static_cast<int>(random() % 4);
      for (int s = 0; s < steps; ++s) {
        const uint32_t choice = random() % 10;
        Step step;
        if (files.size() < 3 || choice < 6) {
          step.kind = Step::Write;
          step.name = files.empty() || random() % 3 == 0 ? (random() % 2 ? "sub\\f" : "f") + std::to_string(serial++)
                                                          : pick(files);
          const std::string& old = files[step.name];
          step.position = old.empty() ? 0 : static_cast<int64_t>(random() % (old.size() + 1));
          // Drawn one after the other: the order of two draws in one
          // expression is the compiler's choice, and the workload must not be.
          const bool large = random() % 4 == 0;
          const size_t length = 1 + random() % (large ? 30000 : 3000);
          step.bytes = std::string(length, static_cast<char>('A' + (c * 7 + s) % 26));
          std::string& content = files[step.name];
          if (content.size() < step.position + length) content.resize(step.position + length);
          content.replace(static_cast<size_t>(step.position), length, step.bytes);
        } else if (choice < 8) {
          step.kind = Step::Cut;
          step.name = pick(files);
          step.position = static_cast<int64_t>(random() % (files[step.name].size() + 1));
          files[step.name].resize(static_cast<size_t>(step.position));
        } else if (choice < 9) {
          step.kind = Step::Delete;
          step.name = pick(files);
          files.erase(step.name);
        } else {
          step.kind = Step::Rename;
          step.name = pick(files);
          const size_t folder = step.name.rfind('\\');
          step.bytes = (folder == std::string::npos ? "" : step.name.substr(0, folder + 1)) + "r" + std::to_string(serial++);
          files[step.bytes] = files[step.name];
          files.erase(step.name);
        }
        commit.steps.push_back(step);
      }
      w.commits.push_back(commit);
      w.after.push_back(files);
    }
    return w;
  }
};

constexpr const char* kAnchor = "anchor"; // holds the write lock across the steps of a commit

// Runs the workload on an open view; Done is told after each commit that
// returned. Stops at the first failure (a crash makes every call fail).
void RunWorkload(ThvCompoundFileIntf& view, const Workload& w, const std::function<void(size_t)>& done,
                 size_t first = 0, size_t end = SIZE_MAX) {
  const ThvFileHandle anchor = view.OpenFile(kAnchor, platform::fmOpenReadWrite | platform::fmShareDenyNone);
  if (anchor < 0) return;
  for (size_t c = first; c < std::min(end, w.commits.size()); ++c) {
    const Commit& commit = w.commits[c];
    if (view.LockRegion(anchor, true, 0, 1) != 1) return;
    for (const Step& step : commit.steps) {
      switch (step.kind) {
        case Step::Write: {
          ThvFileHandle h = view.OpenFile(step.name, platform::fmOpenReadWrite | platform::fmShareDenyNone);
          if (h < 0) h = view.CreateFile(step.name);
          if (h < 0) return;
          const auto size = static_cast<int32_t>(step.bytes.size());
          const bool written = view.Write(h, step.bytes.data(), step.position, size) == size;
          view.CloseFile(h);
          if (!written) return;
          break;
        }
        case Step::Cut: {
          const ThvFileHandle h = view.OpenFile(step.name, platform::fmOpenReadWrite | platform::fmShareDenyNone);
          if (h < 0) return;
          view.SetFileSize(h, step.position);
          view.CloseFile(h);
          break;
        }
        case Step::Delete:
          if (!view.DeleteFile(step.name)) return;
          break;
        case Step::Rename:
          if (!view.RenameFile(step.name, step.bytes)) return;
          break;
        case Step::Announce: {
          const ThvFileHandle h = view.OpenFile(step.name, platform::fmOpenReadWrite | platform::fmShareDenyNone);
          if (h < 0) return;
          const int64_t end = step.position + static_cast<int64_t>(step.bytes.size());
          const bool announced = view.AnnounceOverwrites(h, {{step.position, end}});
          view.CloseFile(h);
          if (!announced) return;
          break;
        }
      }
    }
    if (commit.downgrade) {
      view.UnlockRegion(anchor, true, 0, 1);
      view.ReleaseIdleLock();
    } else {
      if (!view.FlushFileBuffers(anchor)) return;
      view.UnlockRegion(anchor, true, 0, 1);
    }
    done(c + 1);
  }
  view.CloseFile(anchor);
}

// The files of a container (the anchor left out), read through a view.
Files ReadAll(ThvCompoundFileIntf& view) {
  Files files;
  const std::vector<std::string> folders{"", "sub\\"};
  for (const std::string& folder : folders) {
    ThvFindFileRec rec;
    std::vector<std::string> names;
    for (bool found = view.FindFirst(folder + "*", 0, rec); found; found = view.FindNext(rec))
      names.push_back(folder + rec.Name);
    view.FindClose(rec);
    for (const std::string& name : names)
      if (name != kAnchor) files[name] = GetFile(view, name);
  }
  return files;
}

// A new container holding the empty anchor file and the folder "sub".
void MakeContainer(const std::string& path, ThvFileSystem* fs) {
  auto view = MakeView(path);
  ThvCompoundFileSettings settings = QuietSettings();
  settings.FileSystem = fs;
  view->SetSettings(settings);
  view->CreateContainer();
  view->Open();
  PutFile(*view, kAnchor, "");
  ASSERT_TRUE(view->CreateDirectory("sub"));
  view->Close();
}

// True when the files are those after one of the commits From to To (the
// files after a commit may equal those after another).
bool ShowsStage(const Workload& w, const Files& files, size_t from, size_t to) {
  for (size_t k = from; k <= to && k < w.after.size(); ++k)
    if (w.after[k] == files) return true;
  return false;
}

class ContainerCrash : public ::testing::Test {
protected:
  void SetUp() override {
    os.SetRoot(dir.Path().string());
    path = dir.File("db.nvxd");
  }

  // A new container, seen by a new fault-injecting file system.
  void NewContainer() {
    std::filesystem::remove(path);
    std::filesystem::remove(path + "-rollback");
    fs = std::make_unique<FaultInjectingFileSystem>(os);
    fs->SyncsReachTheDisk = false;
    MakeContainer(path, fs.get());
  }

  std::unique_ptr<ThvCompoundFileIntf> OpenView() {
    auto view = MakeView(path);
    ThvCompoundFileSettings settings = QuietSettings();
    settings.FileSystem = fs.get();
    settings.MoveOverwrittenTiles = moveTiles;
    view->SetSettings(settings);
    view->Open();
    return view;
  }

  // The views' setting: tiles of files moved (or saved and overwritten in place).
  bool moveTiles = true;

  // The container as Bytes, with no rollback file, seen by a new
  // fault-injecting file system.
  void StartFrom(const std::vector<uint8_t>& bytes) {
    std::filesystem::remove(path + "-rollback");
    WriteAllBytes(path, bytes);
    fs = std::make_unique<FaultInjectingFileSystem>(os);
    fs->SyncsReachTheDisk = false;
  }

  // Runs the first commit of the workload with a power loss at each change
  // in turn until one leaves a hot rollback file and a container partly
  // overwritten; returns the bytes of both.
  void MakeHotRollback(const Workload& w, std::vector<uint8_t>& container, std::vector<uint8_t>& rollback) {
    NewContainer();
    const std::vector<uint8_t> before = ReadAllBytes(path);
    for (int64_t change = 1; container.empty(); ++change) {
      ASSERT_LT(change, 1000) << "no change leaves a hot rollback file";
      StartFrom(before);
      {
        auto view = OpenView();
        fs->PowerLossAt(fs->Changes() + change);
        try {
          RunWorkload(*view, w, [](size_t) {}, 0, 1);
        } catch (const platform::Exception&) {
        }
        fs->PowerLoss();
        try {
          view->Close();
        } catch (const platform::Exception&) {
        }
      }
      fs->Restart();
      const std::vector<uint8_t> left = ReadAllBytes(path + "-rollback");
      if (left.size() > 512 && ReadAllBytes(path) != before) {
        container = ReadAllBytes(path);
        rollback = left;
      }
    }
  }

  // The container after each commit of W into After, from one run without
  // faults on a new container (After[0]: before any).
  void RunWithoutFaults(const Workload& w, std::vector<std::vector<uint8_t>>& after) {
    NewContainer();
    after = {ReadAllBytes(path)};
    auto view = OpenView();
    RunWorkload(*view, w, [&](size_t) { after.push_back(ReadAllBytes(path)); });
    view->Close();
    auto check = OpenView();
    ASSERT_TRUE(ShowsStage(w, ReadAll(*check), w.commits.size(), w.commits.size())) << "the workload itself";
    check->Close();
  }

  // Commit C of W from the container After[C], with the power lost at each of
  // its changes in turn (and at the changes of closing after it), until one
  // run ends before the loss; Survival of the unsynced data survives. Checks
  // that the container opens with the commit whole or not at all, and counts
  // the points of loss tried in Points.
  void PowerLossAtEachChange(const Workload& w, const std::vector<std::vector<uint8_t>>& after, size_t c,
                             double survival, int& points) {
    for (int64_t change = 1;; ++change) {
      StartFrom(after[c]);
      fs->UnsyncedSurvival = survival;
      fs->Seed = static_cast<uint32_t>(change * 131 + c);
      size_t returned = 0;
      {
        auto view = OpenView();
        fs->PowerLossAt(fs->Changes() + change, static_cast<int32_t>(change % 3));
        try {
          RunWorkload(*view, w, [&](size_t) { returned = 1; }, c, c + 1);
          view->Close();
        } catch (const platform::Exception&) {
        }
        if (!fs->IsDown()) break; // the run ended before the loss
        try {
          view->Close();
        } catch (const platform::Exception&) {
        }
      }
      ++points;
      fs->Restart();
      std::unique_ptr<ThvCompoundFileIntf> view;
      ASSERT_NO_THROW(view = OpenView()) << "commit " << c << ", change " << change << ", survival " << survival;
      ASSERT_TRUE(ShowsStage(w, ReadAll(*view), c + returned, c + 1))
          << "after a power loss at change " << change << " of commit " << c << " (survival " << survival
          << (returned ? ", the commit had returned" : "") << ") a commit is lost or not whole";
      view->Close();
    }
  }

  TempDir dir;
  ThvOSFileSystem os;
  std::unique_ptr<FaultInjectingFileSystem> fs;
  std::string path;
};

TEST_F(ContainerCrash, APowerLossAtAnyChangeLeavesWholeCommits) {
  // (Enough commits for a thousand points: a commit that finds nothing
  // written makes no change to lose the power at.)
  const Workload w = Workload::Make(11, 44);
  // The container after each commit, from one run without faults.
  std::vector<std::vector<uint8_t>> after;
  ASSERT_NO_FATAL_FAILURE(RunWithoutFaults(w, after));
  ASSERT_EQ(after.size(), w.commits.size() + 1);

  // Each commit from the one before, with the power lost at each of its
  // changes in turn (and at the changes of closing after it), until one run
  // ends before the loss. Unsynced data is all lost, or half of it survives.
  int points = 0;
  for (const double survival : {0.0, 0.5})
    for (size_t c = 0; c < w.commits.size(); ++c) ASSERT_NO_FATAL_FAILURE(PowerLossAtEachChange(w, after, c, survival, points));
  EXPECT_GE(points, 1000);
}

// A commit that overwrites a file of more tiles than a file keeps buffers
// (and grows it) commits them in batches before its end: the rollback file is
// synced once per batch, not once per tile, and a power loss at any change of
// such a commit still leaves it whole or not at all.
TEST_F(ContainerCrash, ALongOverwriteSyncsTheRollbackFileInBatchesAndStaysWholeOrNotAtAll) {
  constexpr int32_t kTiles = 48; // half as many again as a file keeps buffers
  Workload w;
  w.after.push_back({});
  for (const auto& [fill, downgrade] : {std::pair{'a', false}, std::pair{'b', false}, std::pair{'c', true}}) {
    const std::string bytes(static_cast<size_t>(kTiles) * T + 3000 * static_cast<size_t>(fill - 'a'), fill);
    w.commits.push_back({{{Step::Write, "sub\\big", 0, bytes}}, downgrade});
    w.after.push_back({{"sub\\big", bytes}});
  }
  std::vector<std::vector<uint8_t>> after;
  ASSERT_NO_FATAL_FAILURE(RunWithoutFaults(w, after));
  ASSERT_EQ(after.size(), w.commits.size() + 1);

  // The overwrite alone, counted.
  StartFrom(after[1]);
  {
    auto view = OpenView();
    const int32_t syncsBefore = fs->FlushCalls;
    RunWorkload(*view, w, [](size_t) {}, 1, 2);
    EXPECT_LT(fs->FlushCalls - syncsBefore, kTiles / 4) << "the rollback file is synced for every few tiles";
    view->Close();
  }

  // The overwrite committed by a flush loses all unsynced data, the one
  // committed by giving the lock back half of it.
  for (const auto& [c, survival] : {std::pair{size_t{1}, 0.0}, std::pair{size_t{2}, 0.5}}) {
    int points = 0;
    ASSERT_NO_FATAL_FAILURE(PowerLossAtEachChange(w, after, c, survival, points));
    EXPECT_GT(points, kTiles / kCompoundRunTiles) << "commit " << c << " makes a change for every run of tiles";
  }
}

// Tiles written whole again after their batch went to the container need no
// buffer: their old bytes are saved already. Reads, and a partial write that
// loads such a tile, see the last bytes written; each tile is saved once; and
// a power loss at any change of the commit leaves it whole or not at all.
TEST_F(ContainerCrash, TilesWrittenAgainAfterTheirBatchAreReadBackAndSavedOnce) {
  constexpr int32_t kTiles = 300; // more than a file holds for one sync
  const std::string a(static_cast<size_t>(kTiles) * T, 'a');
  const std::string patch(100, 'p');
  std::string y(a.size(), 'y');
  y.replace(5 * T + 10, patch.size(), patch);
  Workload w;
  w.after = {{}, {{"sub\\big", a}}, {{"sub\\big", y}}};
  w.commits.push_back({{{Step::Write, "sub\\big", 0, a}}, false});
  w.commits.push_back({{{Step::Write, "sub\\big", 0, std::string(a.size(), 'x')},
                        {Step::Write, "sub\\big", 0, std::string(a.size(), 'y')},
                        {Step::Write, "sub\\big", 5 * T + 10, patch}},
                       false});
  std::vector<std::vector<uint8_t>> after;
  ASSERT_NO_FATAL_FAILURE(RunWithoutFaults(w, after));

  // The second commit, read back before it ends.
  StartFrom(after[1]);
  {
    auto view = OpenView();
    const ThvFileHandle h = view->OpenFile("sub\\big", platform::fmOpenReadWrite | platform::fmShareDenyNone);
    ASSERT_GE(h, 0);
    ASSERT_EQ(view->LockRegion(h, true, 0, 1), 1);
    for (const Step& step : w.commits[1].steps) {
      const auto size = static_cast<int32_t>(step.bytes.size());
      ASSERT_EQ(view->Write(h, step.bytes.data(), step.position, size), size);
    }
    std::string seen(y.size(), '\0');
    ASSERT_EQ(view->Read(h, seen.data(), 0, static_cast<int32_t>(seen.size())), static_cast<int32_t>(seen.size()));
    EXPECT_TRUE(seen == y) << "a tile written again reads its last bytes";
    std::string oneTile(T, '\0');
    ASSERT_EQ(view->Read(h, oneTile.data(), 7 * T + 1, T - 1), T - 1);
    EXPECT_EQ(oneTile.substr(0, T - 1), y.substr(7 * T + 1, T - 1)) << "a part of such a tile";
    ASSERT_TRUE(view->FlushFileBuffers(h));
    view->UnlockRegion(h, true, 0, 1);
    view->CloseFile(h);
    // Each tile's old bytes once, with a few tiles of the chain table and the folders.
    EXPECT_LE(ReadAllBytes(path + "-rollback").size(), size_t{512} + size_t{kTiles + 8} * (16 + T));
    EXPECT_EQ(GetFile(*view, "sub\\big"), y);
    view->Close();
  }

  int points = 0;
  ASSERT_NO_FATAL_FAILURE(PowerLossAtEachChange(w, after, 1, 0.0, points));
  EXPECT_GT(points, kTiles / kCompoundRunTiles);
}

// Writes announced before they overwrite many tiles (as a flush of the page
// cache announces its pages): the tiles' old bytes are saved in one go, so the
// rollback file is synced once for them all instead of once for every 256
// tiles; tiles past the end of the file are left out of the announcement.
// A power loss at any change of such a commit leaves it whole or not at all.
TEST_F(ContainerCrash, AnAnnouncedOverwriteSyncsTheRollbackFileOnceAndStaysWholeOrNotAtAll) {
  // A file of Tiles tiles, then the announced overwrite that grows it by three.
  const auto overwrite = [](int32_t tiles) {
    const std::string a(static_cast<size_t>(tiles) * T, 'a');
    const std::string b(a.size() + 3 * T, 'b');
    Workload w;
    w.after = {{}, {{"sub\\big", a}}, {{"sub\\big", b}}};
    w.commits.push_back({{{Step::Write, "sub\\big", 0, a}}, false});
    w.commits.push_back(
        {{{Step::Announce, "sub\\big", 0, std::string(b.size(), '\0')}, {Step::Write, "sub\\big", 0, b}}, false});
    return w;
  };

  // Three batches of held tiles and more, unannounced, then announced,
  // counted: syncs, and the bytes the rollback file got.
  for (const bool moves : {false, true}) {
    moveTiles = moves;
    const Workload w = overwrite(800);
    std::vector<std::vector<uint8_t>> after;
    ASSERT_NO_FATAL_FAILURE(RunWithoutFaults(w, after));
    Workload unannounced = w;
    unannounced.commits[1].steps.erase(unannounced.commits[1].steps.begin());
    int32_t syncs[2] = {};
    uintmax_t rollbackBytes[2] = {};
    for (const Workload* run : std::vector<const Workload*>{&unannounced, &w}) {
      StartFrom(after[1]);
      auto view = OpenView();
      const int32_t before = fs->FlushCalls;
      RunWorkload(*view, *run, [](size_t) {}, 1, 2);
      syncs[run == &w] = fs->FlushCalls - before;
      rollbackBytes[run == &w] = std::filesystem::file_size(path + "-rollback");
      EXPECT_EQ(GetFile(*view, "sub\\big"), w.after[2].at("sub\\big"));
      view->Close();
    }
    if (moves) {
      // The file's tiles move, announced or not: the rollback file once for
      // the chain table and folder tiles that the moves and the growth
      // change, the container once, the cleared rollback file once (the
      // close after the flush finds nothing written and syncs nothing); the
      // rollback file holds those few tiles.
      EXPECT_EQ(syncs[0], 3);
      EXPECT_EQ(syncs[1], 3);
      for (const uintmax_t bytes : rollbackBytes) EXPECT_LE(bytes, 512u + 8u * (16 + T));
    } else {
      // The rollback file once for the announced tiles and once for the
      // chain table and folder tiles that the growth changes, the container
      // once, the cleared rollback file once (the close after the flush syncs
      // nothing); unannounced, the rollback file once for every batch.
      EXPECT_EQ(syncs[1], 4);
      EXPECT_GE(syncs[0], syncs[1] + 2);
      for (const uintmax_t bytes : rollbackBytes) EXPECT_GE(bytes, 800u * (16 + T));
    }
  }

  // More than one batch: held tiles go to the container before the commit.
  for (const bool moves : {false, true}) {
    moveTiles = moves;
    const Workload w = overwrite(300);
    std::vector<std::vector<uint8_t>> after;
    ASSERT_NO_FATAL_FAILURE(RunWithoutFaults(w, after));
    for (const double survival : {0.0, 0.5}) {
      int points = 0;
      ASSERT_NO_FATAL_FAILURE(PowerLossAtEachChange(w, after, 1, survival, points));
      EXPECT_GT(points, 300 / kCompoundRunTiles);
    }
  }
}

// A commit that overwrites tiles of a file it keeps open, grows it (tiles
// taken from the free chain or appended) and so changes the chain table and
// the file's folder entry: the tiles that the allocations and the entry
// change are saved with the file's own, so the rollback file is synced once
// before the container (in place, plus once for every 256 tiles a file holds
// changed; moved, the file's tiles need no saving), and a power loss at any
// change of it leaves the commit whole or not at all.
TEST_F(ContainerCrash, ACommitThatGrowsAnOpenFileSavesItsChainAndFolderTilesInOneRound) {
  struct Case {
    const char* name;
    int32_t initialTiles;
    const char* deleteFirst; // a file of 3 tiles deleted in the same commit, or null
    int64_t position;
    int32_t length;
    int32_t syncs[2]; // of the rollback file and the container in the commit: in place, moved
  };
  const Case cases[] = {
      {"sub\\f", 6, nullptr, 2 * T + 100, 5 * T, {3, 3}},   // overwrites four tiles, appends two
      {"f", 1, nullptr, 0, 3 * T, {3, 3}},                    // grows a file of the root
      {"sub\\f", 2, "sub\\g", T, 4 * T, {3, 3}},           // takes the tiles a file freed in the commit
      {"sub\\f", 40, nullptr, 0, 41 * T, {3, 3}},           // more tiles than a file keeps buffers
      {"sub\\f", 300, nullptr, 0, 300 * T, {4, 3}},         // more than a file holds for one sync
  };
  for (int run = 0; run < 2 * static_cast<int>(std::size(cases)); ++run) {
    const Case& c = cases[run / 2];
    const bool moves = run % 2 == 1;
    moveTiles = moves;
    SCOPED_TRACE(std::string(c.name) + " from " + std::to_string(c.position) + (moves ? ", moved" : ", in place"));
    NewContainer();
    const std::string initial(static_cast<size_t>(c.initialTiles) * T - 7, 'i');
    {
      auto view = OpenView();
      PutFile(*view, c.name, initial);
      if (c.deleteFirst != nullptr) PutFile(*view, c.deleteFirst, std::string(3 * T, 'g'));
      view->Close();
    }
    const std::vector<uint8_t> before = ReadAllBytes(path);
    std::string expected = initial;
    const std::string bytes(static_cast<size_t>(c.length), 'n');
    if (expected.size() < c.position + bytes.size()) expected.resize(c.position + bytes.size());
    expected.replace(static_cast<size_t>(c.position), bytes.size(), bytes);

    // The commit; Syncs tells the count of syncs it made.
    const auto commit = [&](ThvCompoundFileIntf& view, int32_t* syncs) {
      const ThvFileHandle h = view.OpenFile(c.name, platform::fmOpenReadWrite | platform::fmShareDenyNone);
      if (h < 0 || view.LockRegion(h, true, 0, 1) != 1) return false;
      const int32_t syncsBefore = fs->FlushCalls;
      if (c.deleteFirst != nullptr && !view.DeleteFile(c.deleteFirst)) return false;
      if (view.Write(h, bytes.data(), c.position, c.length) != c.length || !view.FlushFileBuffers(h)) return false;
      if (syncs != nullptr) *syncs = fs->FlushCalls - syncsBefore;
      view.UnlockRegion(h, true, 0, 1);
      view.CloseFile(h);
      return true;
    };
    StartFrom(before);
    {
      auto view = OpenView();
      int32_t syncs = 0;
      ASSERT_TRUE(commit(*view, &syncs));
      EXPECT_EQ(syncs, c.syncs[moves]);
      EXPECT_EQ(GetFile(*view, c.name), expected);
      view->Close();
    }
    if (c.initialTiles > 100) continue; // its writes are those of the shorter cases, only more of them
    int points = 0;
    for (int64_t change = 1;; ++change) {
      StartFrom(before);
      fs->UnsyncedSurvival = change % 2 == 0 ? 0.5 : 0.0;
      fs->Seed = static_cast<uint32_t>(change);
      bool returned = false;
      {
        auto view = OpenView();
        fs->PowerLossAt(fs->Changes() + change, static_cast<int32_t>(change % 3));
        try {
          returned = commit(*view, nullptr);
          view->Close();
        } catch (const platform::Exception&) {
        }
        if (!fs->IsDown()) break; // the run ended before the loss
        try {
          view->Close();
        } catch (const platform::Exception&) {
        }
      }
      ++points;
      fs->Restart();
      std::unique_ptr<ThvCompoundFileIntf> view;
      ASSERT_NO_THROW(view = OpenView()) << "change " << change;
      const std::string content = GetFile(*view, c.name);
      if (returned) {
        EXPECT_EQ(content, expected) << "a power loss at change " << change << " lost the commit";
      } else {
        EXPECT_TRUE(content == expected || content == initial) << "a power loss at change " << change << " left the commit in part";
      }
      if (c.deleteFirst != nullptr) {
        EXPECT_EQ(GetFile(*view, c.deleteFirst) == "<error>", content == expected) << "change " << change;
      }
      view->Close();
    }
    EXPECT_GT(points, c.length / T / kCompoundRunTiles) << "a change for every run of tiles written";
  }
}

// Growing, cutting and deleting files change chains, sizes and folder
// entries in memory only: the disk sees nothing of them before the commit, a
// power loss before it keeps the old files, and one right after it keeps the
// new ones. Tiles that a file gains from a file deleted in the same
// transaction read as zeros, before and after the commit.
TEST_F(ContainerCrash, ChangesOfLengthReachTheDiskOnlyWithTheirCommit) {
  const std::string fOld(3 * T - 5, 'f'), gOld(3 * T, 'g'), hOld(2 * T + 9, 'h');
  std::string fNew = fOld;
  fNew.resize(6 * T + 17, '\0'); // gains g's three tiles and one more
  const std::string hNew = hOld.substr(0, 100);
  for (const bool commit : {false, true}) {
    SCOPED_TRACE(commit ? "power lost after the commit" : "power lost before the commit");
    NewContainer();
    {
      auto view = OpenView();
      PutFile(*view, "sub\\f", fOld);
      PutFile(*view, "sub\\g", gOld);
      PutFile(*view, "h", hOld);
      view->Close();
    }
    const std::vector<uint8_t> before = ReadAllBytes(path);
    {
      auto view = OpenView();
      const ThvFileHandle f = view->OpenFile("sub\\f", platform::fmOpenReadWrite | platform::fmShareDenyNone);
      const ThvFileHandle h = view->OpenFile("h", platform::fmOpenReadWrite | platform::fmShareDenyNone);
      ASSERT_EQ(view->LockRegion(f, true, 0, 1), 1);
      const int64_t changes = fs->Changes();
      ASSERT_TRUE(view->DeleteFile("sub\\g"));
      view->SetFileSize(f, static_cast<int64_t>(fNew.size()));
      view->SetFileSize(h, static_cast<int64_t>(hNew.size()));
      EXPECT_EQ(fs->Changes(), changes) << "a change of length was written before the commit";
      EXPECT_EQ(ReadAllBytes(path), before);
      std::string read(fNew.size(), 'x');
      ASSERT_EQ(view->Read(f, read.data(), 0, static_cast<int32_t>(read.size())), static_cast<int32_t>(read.size()));
      EXPECT_EQ(read, fNew) << "a tile taken from the deleted file shows its bytes";
      if (commit) ASSERT_TRUE(view->FlushFileBuffers(f));
      fs->PowerLoss();
      try {
        view->Close();
      } catch (const platform::Exception&) {
      }
    }
    fs->Restart();
    auto view = OpenView();
    EXPECT_EQ(GetFile(*view, "sub\\f"), commit ? fNew : fOld);
    EXPECT_EQ(GetFile(*view, "h"), commit ? hNew : hOld);
    EXPECT_EQ(GetFile(*view, "sub\\g"), commit ? "<error>" : gOld);
    view->Close();
    if (!commit) {
      EXPECT_EQ(ReadAllBytes(path), before);
      continue;
    }
    // The tiles f took from g were cleared on the disk, not only in memory.
    const std::vector<uint8_t> bytes = ReadAllBytes(path);
    const std::string ofG(gOld.substr(0, 64));
    EXPECT_EQ(std::search(bytes.begin(), bytes.end(), ofG.begin(), ofG.end()), bytes.end())
        << "bytes of the deleted file stay in a tile of another";
  }
}

// At a commit, changed tiles that are neighbours in the container go to the
// file with one write (up to kCompoundRunTiles tiles each); a later read of
// neighbouring tiles is one read.
TEST_F(ContainerCrash, NeighbouringTilesAreWrittenAndReadInRuns) {
  constexpr int32_t kTiles = 3 * kCompoundRunTiles;
  NewContainer();
  const std::string bytes(static_cast<size_t>(kTiles) * T, 'r');
  auto view = OpenView();
  const int64_t writes = fs->Calls(FsCall::Write);
  PutFile(*view, "big", bytes); // appended tiles: nothing of them is saved
  // The data in three runs, the header, the root and the rollback file's few.
  EXPECT_LE(fs->Calls(FsCall::Write) - writes, 10) << "a write for every few tiles";
  view->Close();
  auto reader = OpenView();
  const ThvFileHandle h = reader->OpenFile("big", platform::fmOpenRead | platform::fmShareDenyNone);
  std::string read(bytes.size(), 'x');
  const int64_t reads = fs->Calls(FsCall::Read);
  ASSERT_EQ(reader->Read(h, read.data(), 0, static_cast<int32_t>(read.size())), static_cast<int32_t>(read.size()));
  EXPECT_LE(fs->Calls(FsCall::Read) - reads, 3 + 3) << "a read for every few tiles";
  EXPECT_EQ(read, bytes);
  reader->CloseFile(h);
  reader->Close();
}

// A view that outlives a power loss (a stream that was never closed, in the
// middle of a transaction or idle) must not hand its dead file to the views of
// the next boot: they open the container as the disk holds it, instead of
// finding the lost boot's changes or its file "used by another process".
TEST_F(ContainerCrash, TheNextBootOpensTheContainerAfreshWhileAViewOfTheLostOneIsLeft) {
  for (const bool inTransaction : {true, false}) {
    SCOPED_TRACE(inTransaction ? "lost in a transaction" : "lost while idle");
    NewContainer();
    auto lost = OpenView();
    PutFile(*lost, "sub\\journal", "committed");
    const ThvFileHandle journal = lost->OpenFile("sub\\journal", platform::fmOpenReadWrite | platform::fmShareDenyNone);
    ASSERT_GE(journal, 0);
    if (inTransaction) {
      ASSERT_EQ(lost->Write(journal, "changed", 0, 7), 7); // the write lock stays: no lock thread
    } else {
      lost->ReleaseIdleLock();
    }
    fs->PowerLoss();
    fs->Restart();
    {
      auto next = OpenView();
      EXPECT_NE(next->GetImpl(), lost->GetImpl());
      EXPECT_NO_THROW(EXPECT_TRUE(next->FileExists("sub\\journal")));
      EXPECT_EQ(GetFile(*next, "sub\\journal"), "committed");
      PutFile(*next, "after", "the next boot writes");
      next->Close();
    }
    try {
      lost->Close();
    } catch (const platform::Exception&) {
    }
    auto check = OpenView();
    EXPECT_EQ(GetFile(*check, "sub\\journal"), "committed");
    EXPECT_EQ(GetFile(*check, "after"), "the next boot writes");
    check->Close();
  }
}

// A writer died in a commit and left a hot rollback file; another process
// came after it and reads (holds a byte of the lock area). The next opener
// must not put the tiles back under that reader: it reports the lock and
// changes nothing. Once the reader is gone it repairs.
TEST_F(ContainerCrash, ARollbackFileIsNotReplayedUnderAnotherProcess) {
  const Workload w = Workload::Make(11, 2);
  std::vector<uint8_t> hotContainer, hotRollback;
  MakeHotRollback(w, hotContainer, hotRollback);
  {
    platform::File reader = platform::File::Open(path, platform::fmOpenReadWrite | platform::fmShareDenyNone);
    ASSERT_TRUE(reader.TryLockRegion(kCompoundLockAreaStart + 3, 1));
    EXPECT_THROW(OpenView(), EhvCompoundFileLocked);
    EXPECT_EQ(ReadAllBytes(path), hotContainer) << "tiles were put back under the reader";
    EXPECT_EQ(ReadAllBytes(path + "-rollback"), hotRollback);
  }
  auto view = OpenView();
  EXPECT_TRUE(ShowsStage(w, ReadAll(*view), 0, 0));
  view->Close();
  EXPECT_FALSE(std::filesystem::exists(path + "-rollback")) << "the last one out removes the empty rollback file";
}

// A read that fails while a view opens a container left hot by a writer that
// died (the rollback file's header or entries, the container's header) is a
// read error, never damage, and never passes for a rollback file that holds
// nothing: the commit is undone then, or by the next open.
TEST_F(ContainerCrash, AFailedReadIsAReadErrorAndNeverSkipsTheRepair) {
  const Workload w = Workload::Make(11, 2);
  std::vector<uint8_t> hotContainer, hotRollback;
  MakeHotRollback(w, hotContainer, hotRollback);
  int failures = 0;
  for (int32_t after = 0;; ++after) {
    ASSERT_LT(after, 100) << "the open never ends without a failed read";
    SCOPED_TRACE("read " + std::to_string(after) + " fails");
    WriteAllBytes(path, hotContainer);
    WriteAllBytes(path + "-rollback", hotRollback);
    fs = std::make_unique<FaultInjectingFileSystem>(os);
    fs->Inject({.Call = FsCall::Read, .After = after, .Times = 1, .Error = platform::ERROR_IO_DEVICE});
    std::unique_ptr<ThvCompoundFileIntf> view;
    try {
      view = OpenView();
    } catch (const EhvCompoundFileDamaged& error) {
      ADD_FAILURE() << "reported as damage: " << error.what();
    } catch (const platform::Exception& error) {
      EXPECT_NE(std::string(error.what()).find("Cannot read"), std::string::npos) << error.what();
    }
    const bool fired = fs->Calls(FsCall::Read) > after;
    fs->ClearFaults();
    if (view == nullptr) {
      ++failures;
      view = OpenView();
    }
    EXPECT_TRUE(ShowsStage(w, ReadAll(*view), 0, 0)) << "the commit of the dead writer is not undone";
    view->Close();
    if (!fired) break;
  }
  EXPECT_GE(failures, 2) << "the rollback file's header and the container's header are read";
}

// A view that takes its lock again reads the rollback file's header and the
// change counter: a failed read there is a read error too, and the view reads
// on once the disk answers.
TEST_F(ContainerCrash, AFailedReadWhenALockIsTakenAgainIsAReadError) {
  NewContainer();
  auto view = OpenView();
  const std::string bytes(3 * T, 'c');
  PutFile(*view, "f", std::string(3 * T, 'b'));
  PutFile(*view, "f", bytes); // overwrites saved tiles: the rollback file is there
  int failures = 0;
  for (int32_t after = 0;; ++after) {
    ASSERT_LT(after, 100) << "the read never ends without a failed read";
    SCOPED_TRACE("read " + std::to_string(after) + " fails");
    view->ReleaseIdleLock();
    const int64_t reads = fs->Calls(FsCall::Read);
    fs->Inject({.Call = FsCall::Read, .After = after, .Times = 1, .Error = platform::ERROR_IO_DEVICE});
    std::string seen;
    try {
      seen = GetFile(*view, "f");
    } catch (const EhvCompoundFileDamaged& error) {
      ADD_FAILURE() << "reported as damage: " << error.what();
    } catch (const platform::Exception& error) {
      EXPECT_NE(std::string(error.what()).find("Cannot read"), std::string::npos) << error.what();
      ++failures;
    }
    const bool fired = fs->Calls(FsCall::Read) > reads + after;
    fs->ClearFaults();
    if (!fired) {
      EXPECT_EQ(seen, bytes);
      break;
    }
  }
  EXPECT_GE(failures, 2) << "the rollback file's header and the change counter are read";
  EXPECT_EQ(GetFile(*view, "f"), bytes);
  view->Close();
}

// A file created in a transaction that is rolled back is gone; a handle on
// it refuses writes instead of writing into the entry that a new file takes.
// A new container made where an old one left a hot rollback file must not
// get the old tiles put into it.
TEST_F(ContainerCrash, ANewContainerNeverTakesTheRollbackFileOfAnOldOne) {
  const Workload w = Workload::Make(11, 2);
  std::vector<uint8_t> hotContainer, hotRollback;
  MakeHotRollback(w, hotContainer, hotRollback);
  std::filesystem::remove(path);
  MakeContainer(path, fs.get());
  auto view = OpenView();
  EXPECT_TRUE(ReadAll(*view).empty());
  EXPECT_EQ(GetFile(*view, kAnchor), "");
  view->Close();
}

// Creating a container where a rollback file of an earlier one lies: a power
// loss at any change leaves no container, or one whose header reads and that
// opens empty; never a named file without its bytes.
TEST_F(ContainerCrash, APowerLossWhileAContainerIsCreatedNeverLeavesAnUnreadableHeader) {
  for (int64_t change = 1;; ++change) {
    SCOPED_TRACE("power lost at change " + std::to_string(change));
    ASSERT_LT(change, 100);
    std::filesystem::remove(path);
    WriteAllBytes(path + "-rollback", std::vector<uint8_t>(600, 0x5A));
    fs = std::make_unique<FaultInjectingFileSystem>(os);
    fs->SyncsReachTheDisk = false;
    fs->PowerLossAt(fs->Changes() + change, 1);
    auto view = MakeView(path);
    ThvCompoundFileSettings settings = QuietSettings();
    settings.FileSystem = fs.get();
    view->SetSettings(settings);
    try {
      view->CreateContainer();
    } catch (const platform::Exception&) {
    }
    if (!fs->IsDown()) break; // the creation ended before the loss
    fs->Restart();
    if (!std::filesystem::exists(path)) continue; // not created: as before
    std::unique_ptr<ThvCompoundFileIntf> reopened;
    ASSERT_NO_THROW(reopened = OpenView()) << "the header of the new container must read";
    EXPECT_TRUE(ReadAll(*reopened).empty());
    reopened->Close();
  }
}

TEST_F(ContainerCrash, AFileMadeInARolledBackTransactionIsGoneForItsHandles) {
  NewContainer();
  auto view = OpenView();
  const ThvFileHandle anchor = view->OpenFile(kAnchor, platform::fmOpenReadWrite | platform::fmShareDenyNone);
  ASSERT_EQ(view->LockRegion(anchor, true, 0, 1), 1);
  const ThvFileHandle ghost = view->CreateFile("ghost");
  ASSERT_GE(ghost, 0);
  ASSERT_EQ(view->Write(ghost, "ghost", 0, 5), 5);
  fs->Inject({.Call = FsCall::Flush, .Times = 1});
  EXPECT_FALSE(view->FlushFileBuffers(anchor)) << "the commit fails and is rolled back";
  EXPECT_THROW(view->Write(ghost, "again", 0, 5), EhvCompoundFileError);
  PutFile(*view, "new", "new"); // takes the entry the ghost had
  EXPECT_THROW(view->Write(ghost, "again", 0, 5), EhvCompoundFileError);
  ASSERT_TRUE(view->FlushFileBuffers(anchor));
  view->CloseFile(ghost);
  view->UnlockRegion(anchor, true, 0, 1);
  view->CloseFile(anchor);
  view->Close();
  auto check = OpenView();
  EXPECT_EQ(ReadAll(*check), (Files{{"new", "new"}}));
  check->Close();
}

TEST_F(ContainerCrash, EachKindOfFailingCallIsReportedAndRolledBack) {
  const Workload w = Workload::Make(5, 10);
  // Every kind of call the container makes of its file system.
  for (const FsCall call : {FsCall::Read, FsCall::Write, FsCall::GetSize, FsCall::SetSize, FsCall::Flush,
                            FsCall::SyncDirectory, FsCall::Open, FsCall::Create, FsCall::Delete, FsCall::Lock,
                            FsCall::Unlock}) {
    for (int32_t after : {0, 1, 3, 9}) {
      NewContainer();
      size_t returned = 0;
      {
        auto view = OpenView();
        const int64_t before = fs->Calls(call);
        fs->Inject({.Call = call, .After = after, .Times = 1, .Error = platform::ERROR_IO_DEVICE});
        try {
          RunWorkload(*view, w, [&](size_t k) { returned = k; });
        } catch (const platform::Exception&) {
        }
        try {
          view->Close();
        } catch (const platform::Exception&) {
        }
        fs->ClearFaults();
        if (after == 0) {
          EXPECT_GT(fs->Calls(call), before) << "call " << static_cast<int>(call) << " was never made";
        }
      }
      auto view = OpenView();
      EXPECT_TRUE(ShowsStage(w, ReadAll(*view), returned, returned + 1))
          << "call " << static_cast<int>(call) << " after " << after;
      view->Close();
    }
  }
}

TEST_F(ContainerCrash, AFullDiskFailsTheCommitKeepsWhatWasCommittedAndReopens) {
  const Workload w = Workload::Make(23, 8);
  for (const int64_t space : {0, 5000, 30000, 90000}) {
    NewContainer();
    size_t returned = 0;
    bool failed = false;
    {
      auto view = OpenView();
      fs->SetSpaceLeft(space);
      try {
        RunWorkload(*view, w, [&](size_t k) { returned = k; });
      } catch (const platform::Exception&) {
        failed = true;
      }
      failed = failed || returned < w.commits.size();
      try {
        view->Close();
      } catch (const platform::Exception&) {
      }
      fs->SetSpaceLeft(-1);
    }
    EXPECT_TRUE(failed) << "space " << space << ": the disk is full before the end";
    fs->PowerLoss(); // what was synced stays
    fs->Restart();
    auto view = OpenView();
    EXPECT_TRUE(ShowsStage(w, ReadAll(*view), returned, returned + 1)) << "space " << space;
    // And it takes new commits again.
    PutFile(*view, "after.dat", "after");
    view->Close();
    auto again = OpenView();
    EXPECT_EQ(GetFile(*again, "after.dat"), "after");
    again->Close();
  }
}

TEST(ContainerKill, AWriterKilledAtRandomMomentsNeverLosesACommit) {
  TempDir dir;
  const std::string path = dir.File("db.nvxd");
  const Workload w = Workload::Make(31, 6);
  std::mt19937 random(4711);
  ThvCompoundFileSettings settings = QuietSettings(100);
  settings.SyncOnDowngrade = false; // a killed process loses nothing the system holds
  MakeContainer(path, nullptr);
  const std::vector<uint8_t> empty = ReadAllBytes(path);
  for (int trial = 0; trial < 200; ++trial) {
    std::filesystem::remove(path + "-rollback");
    WriteAllBytes(path, empty);
    const size_t wanted = random() % w.commits.size();
    const uint32_t spin = random() % 200000;
    ForkedChild child([&](ChildChannel& channel) {
      for (const char digit : std::to_string(getpid())) channel.Send(digit);
      channel.Send('p');
      auto view = MakeView(path, settings);
      view->Open();
      RunWorkload(*view, w, [&](size_t) { channel.Send('c'); });
      channel.Send('e');
      channel.Receive();
      return 0;
    });
    ASSERT_TRUE(child.Started());
    std::string pid;
    for (char c = child.Receive(); c != 'p' && c != 0; c = child.Receive()) pid += c;
    size_t reported = 0;
    while (reported < wanted && child.Receive() == 'c') ++reported;
    for (uint32_t i = 0; i < spin; ++i) asm volatile("" ::: "memory"); // a random moment, without sleeping
    kill(static_cast<pid_t>(std::stol(pid)), SIGKILL);
    child.Wait();
    auto view = MakeView(path, settings);
    ASSERT_NO_THROW(view->Open()) << "trial " << trial;
    ASSERT_TRUE(ShowsStage(w, ReadAll(*view), reported, w.commits.size()))
        << "trial " << trial << ": a commit is lost or not whole";
    view->Close();
  }
}

} // namespace
