#pragma once
// Crash tests of exports and batch moves: a forked child opens the database
// with a fault-injecting file system under it and runs one operation, and is
// killed (SIGKILL) at the start of its n-th file change (create, write,
// flush, rename, delete, folder sync; every change the operation makes, the
// database's own and the exchanged files'). The test then opens what the
// child left and checks it.
//
// The cut points are sampled: the first few, the last ones (where files are
// put in place) and an even spread between, at most kSampledCuts in all. A
// full sweep, every change a cut point, runs with NVX_FULL_CRASH_SWEEP=1 in
// the environment.

#include <signal.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "api/frame/NvxEng.h"
#include "api/session/NvxEngSession.h"
#include "foundation/NvxCodePage.h"
#include "foundation/NvxPageMan.h"
#include "tests/support/FaultInjectingFileSystem.h"
#include "tests/support/ForkedChild.h"

namespace crashtest {

inline constexpr size_t kSampledCuts = 9;

// The changes to cut at, 1 .. Total.
inline std::vector<int64_t> CutPoints(int64_t Total) {
  std::vector<int64_t> cuts;
  const char* full = std::getenv("NVX_FULL_CRASH_SWEEP");
  if ((full != nullptr && std::string(full) == "1") || Total <= static_cast<int64_t>(kSampledCuts)) {
    for (int64_t n = 1; n <= Total; ++n) cuts.push_back(n);
    return cuts;
  }
  constexpr int64_t kFirst = 2, kLast = 5;
  std::set<int64_t> chosen;
  for (int64_t n = 1; n <= kFirst; ++n) chosen.insert(n);
  for (int64_t n = Total - kLast + 1; n <= Total; ++n) chosen.insert(n);
  const int64_t spread = static_cast<int64_t>(kSampledCuts) - kFirst - kLast;
  for (int64_t i = 1; i <= spread; ++i) chosen.insert(kFirst + i * (Total - kFirst - kLast) / (spread + 1));
  return {chosen.begin(), chosen.end()};
}

// A session (without the test framework's checks: it runs in the child)
// whose private folder is Private.
inline int16_t ChildSession(const std::string& Private) {
  const int16_t session = NvxCreateSession("");
  uint8_t settings[690];
  if (session <= 0 || NvxGetDefaultSessionSettings(session, settings) != 0) return 0;
  std::fill(settings + 257, settings + 257 + 128, 0);
  std::copy(Private.begin(), Private.end(), settings + 257);
  return NvxSetSessionSettings(session, settings) == 0 ? session : int16_t{0};
}

// The session's handle of table Name: opening the database opens the tables
// it lists, so the table is found first and opened only when it is not.
inline int16_t TableIn(int16_t Session, const char16_t* Name) {
  const int16_t found = NvxFindTable(Session, Name);
  return found > 0 ? found : NvxOpenTable(Session, Name, u"", 0x0F, 0, 0);
}

// What a child run ended with.
struct TChildRun {
  bool Killed = false;
  int ExitCode = 0;
  int64_t Changes = 0; // of the operation, when it was not killed
};

// Forks a child that puts a fault-injecting file system under the database
// folder Location, lets Open make it ready (a session, components; its
// result 0 or a code), and runs Work, killed at its Kill-th change (0:
// never). Work answers 0 when it succeeded.
inline TChildRun RunChild(const std::string& Location, int64_t Kill, const std::function<int()>& Open,
                          const std::function<int()>& Work) {
  const std::string countFile = Location + ".changes";
  std::filesystem::remove(countFile);
  nvxtest::ForkedChild child([&](nvxtest::ChildChannel&) {
    (void)NvxReplacePageManager(std::make_unique<TNvxPageManager>()).release();
    auto* disk = new ThvOSFileSystem(); // the child ends with _exit: nothing is freed
    disk->SetRoot(Location);
    auto faults = std::make_unique<fstest::FaultInjectingFileSystem>(*disk);
    fstest::FaultInjectingFileSystem& counted = *faults;
    counted.SyncsReachTheDisk = false; // a killed process loses nothing the system holds
    GetPageManager()->RegisterFileSystem(NvxAnsiToWide(Location), std::move(faults));
    if (const int opened = Open(); opened != 0) return opened;
    const int64_t base = counted.Changes();
    if (Kill > 0)
      counted.BeforeChange = [&](int64_t Change) {
        if (Change == base + Kill) raise(SIGKILL);
      };
    const int result = Work();
    counted.BeforeChange = nullptr;
    std::ofstream(countFile) << counted.Changes() - base;
    return result;
  });
  TChildRun run;
  run.ExitCode = child.Wait();
  run.Killed = run.ExitCode == -1;
  std::ifstream(countFile) >> run.Changes;
  return run;
}

// The names in a folder (files only), sorted.
inline std::set<std::string> FolderNames(const std::filesystem::path& Folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(Folder))
    if (entry.is_regular_file()) names.insert(entry.path().filename().string());
  return names;
}

} // namespace crashtest
