/*
 * Replaces one or more target files as a unit and cleans up after interrupted writers. New content
 * is written under side names that carry the writer's process id. NvxExtPutInPlace records its
 * renames in a marker file, performs them, commits and then deletes the old files. NvxExtRecover
 * reads a leftover marker and finishes or undoes the swap, depending on whether the commit was
 * reached, and then removes parts of processes that are gone.
 */
#include "api/external/NvxExtFileCommit.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <optional>
#include <unistd.h>

#include "access/session/NvxRestructureSwap.h"
#include "api/external/NvxExtTable.h"
#include "foundation/NvxErrors.h"
#include "foundation/NvxString.h"

namespace nvx::external {
namespace {

constexpr std::string_view kPartEnding = ".part";

// File names compared as the file systems find them: without regard to case.
bool SameName(std::string_view A, std::string_view B) noexcept { return NvxCompareShort(A, B) == 0; }

[[noreturn]] void FailOn(const std::string& Name, int32_t Code) {
  throw ETable(Code == NvxErr::CannotOpenFile ? "Cannot open file \"" + Name + "\"."
                                              : "Error while writing file \"" + Name + "\".",
               Code);
}

// Keeps the closing slash so that a name can be appended directly: "a/b/t.csv" gives "a/b/", and a
// bare name gives an empty text.
std::string FolderOf(std::string_view Name) {
  const size_t slash = Name.find_last_of("/\\");
  return std::string(slash == std::string_view::npos ? std::string_view() : Name.substr(0, slash + 1));
}

// The process that a side file's name carries ("<target>.<pid>-<n>.<kind>"
// with Prefix "<target>."), when the name has that form.
std::optional<pid_t> WriterOf(std::string_view Name, std::string_view Prefix, std::string_view Ending) {
  // The strict length test leaves at least one character between prefix and ending, and keeps the
  // two from overlapping.
  if (Name.size() <= Prefix.size() + Ending.size() || !SameName(Name.substr(0, Prefix.size()), Prefix) ||
      !SameName(Name.substr(Name.size() - Ending.size()), Ending))
    return std::nullopt;
  const std::string_view middle = Name.substr(Prefix.size(), Name.size() - Prefix.size() - Ending.size());
  const size_t dash = middle.find('-');
  // At most nine digits, so the number fits and std::stol cannot throw. "out.csv.1234-7.part" with
  // the prefix "out.csv." gives process 1234.
  const auto digits = [](std::string_view Text) {
    return !Text.empty() && Text.size() <= 9 && std::all_of(Text.begin(), Text.end(), NvxIsDigit);
  };
  if (dash == std::string_view::npos || !digits(middle.substr(0, dash)) || !digits(middle.substr(dash + 1)))
    return std::nullopt;
  return static_cast<pid_t>(std::stol(std::string(middle.substr(0, dash))));
}

// Signal 0 only probes and sends nothing. Only ESRCH proves that the process is gone; a refusal
// for lack of rights counts as running, so its files stay.
bool IsRunning(pid_t Process) { return Process == ::getpid() || ::kill(Process, 0) == 0 || errno != ESRCH; }

// Deletes the files that writers of processes no longer running left
// beside Target. One that another handle holds stays.
void RemoveDeadParts(ThvFileSystem& Files, const std::string& Target) {
  const std::string folder = FolderOf(Target);
  const std::string prefix = Target.substr(folder.size()) + ".";
  // Names are collected first and deleted after FindClose, so the search does not run over a
  // folder that is changing.
  std::vector<std::string> dead;
  ThvFindFileRec found;
  for (bool more = Files.FindFirst(Target + ".*" + std::string(kPartEnding), 0, found); more;
       more = Files.FindNext(found)) {
    const std::optional<pid_t> writer = WriterOf(found.Name, prefix, kPartEnding);
    if (writer && !IsRunning(*writer)) dead.push_back(folder + found.Name);
  }
  Files.FindClose(found);
  for (const std::string& name : dead) (void)Files.DeleteFile(name);
}

} // namespace

void NvxExtNameFile(TExternalTable& Table, ThvFileSystem* Files, std::string_view Name) {
  std::string name(Name);
  if (Files != nullptr) {
    Table.SetFileSystem(*Files);
    if (!name.empty()) name = Files->ExpandFileName(name);
  }
  Table.SetFileName(name);
}

// The process id separates running processes and the atomic counter separates calls within one, so
// parallel writers to the same target get different names. WriterOf parses this form, so the two
// must change together.
std::string NvxExtSideName(std::string_view Target, std::string_view Kind) {
  static std::atomic<uint32_t> counter{0};
  return std::string(Target) + "." + std::to_string(::getpid()) + "-" + std::to_string(++counter) + "." +
         std::string(Kind);
}

std::string NvxExtMarkerName(std::string_view Target) { return std::string(Target) + ".swap"; }

void NvxExtPutInPlace(ThvFileSystem& Files, std::string_view Target, const std::vector<TNvxExtPlacement>& Parts,
                      const std::vector<std::string>& Obsolete) {
  TNvxSwapPlan plan;
  // A file is set aside once, even when it is both a target and obsolete; a second rename would no
  // longer find it. Missing files need no entry.
  const auto asideOnce = [&](const std::string& Name) {
    const bool listed = std::any_of(plan.Aside.begin(), plan.Aside.end(),
                                    [&](const TNvxSwapRename& R) { return SameName(R.From, Name); });
    if (!listed && Files.FileExists(Name)) plan.Aside.push_back({Name, NvxExtSideName(Name, "old")});
  };
  for (const TNvxExtPlacement& part : Parts) {
    asideOnce(part.Target);
    plan.InPlace.push_back({part.Part, part.Target});
  }
  for (const std::string& name : Obsolete) asideOnce(name);

  TNvxSwapMarker marker(Files, NvxExtMarkerName(Target));
  // The marker must exist before the first rename, or a crash in between would leave no record of
  // what to undo.
  if (!marker.Create(plan)) FailOn(marker.Name(), NvxErr::ErrorWritingFile);
  // Starts as the marker's name, so a failed Commit after successful renames is reported against
  // the marker.
  std::string failedOn = marker.Name();
  if (!NvxSwapForward(Files, plan, {}, failedOn) || !marker.Commit()) {
    // Nothing stands yet: every file goes back, the new ones to their own
    // names (their writers delete them). What cannot go back is the next
    // open's, which the marker tells.
    std::string stuck;
    if (NvxSwapBack(Files, plan, stuck)) (void)marker.Remove();
    FailOn(failedOn, NvxErr::ErrorWritingFile);
  }
  // The new files already stand, so an old file that cannot be deleted is no error. The marker
  // then stays, and NvxExtRecover deletes the rest later.
  bool tidy = true;
  for (const TNvxSwapRename& aside : plan.Aside) tidy = Files.DeleteFile(aside.To) && tidy;
  if (tidy) (void)marker.Remove();
}

// Settles an unfinished swap before the caller uses Target. When a step fails, it throws with the
// marker still there, so a later call can try again.
void NvxExtRecover(ThvFileSystem& Files, std::string_view Target, const std::vector<std::string>& Family) {
  const std::string markerName = NvxExtMarkerName(Target);
  if (Files.FileExists(markerName)) {
    TNvxSwapMarker marker(Files, markerName);
    switch (marker.Take()) {
      case TNvxSwapMarker::TTaken::Held: return; // its writer is putting the files in place now
      case TNvxSwapMarker::TTaken::Failed: FailOn(markerName, NvxErr::CannotOpenFile);
      case TNvxSwapMarker::TTaken::Taken: break;
    }
    std::string failedOn;
    if (marker.State() == TNvxSwapState::Committed) {
      // Every rename was durable before the commit: the old files go.
      for (const TNvxSwapRename& aside : marker.Plan().Aside)
        if (Files.FileExists(aside.To) && !Files.DeleteFile(aside.To)) FailOn(aside.To, NvxErr::ErrorWritingFile);
    } else {
      // Without a commit the old files return to their names. The new ones go back to their part
      // names and are deleted, as their writer will not do it.
      if (!NvxSwapBack(Files, marker.Plan(), failedOn)) FailOn(failedOn, NvxErr::ErrorWritingFile);
      for (const TNvxSwapRename& placed : marker.Plan().InPlace)
        if (Files.FileExists(placed.From)) (void)Files.DeleteFile(placed.From);
    }
    if (!marker.Remove()) FailOn(markerName, NvxErr::ErrorWritingFile);
  }
  // Comes after the marker is settled, because an uncommitted swap may still need its part files.
  // Only ".part" names are matched, so files set aside as ".old" are not touched.
  RemoveDeadParts(Files, std::string(Target));
  for (const std::string& name : Family) RemoveDeadParts(Files, name);
}

} // namespace nvx::external
