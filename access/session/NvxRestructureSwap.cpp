// The restructure's swap plan on disk, and its renames forward and back.

#include "access/session/NvxRestructureSwap.h"

#include <algorithm>
#include <sstream>

#include "foundation/NvxString.h"
#include "platform/File.h"
#include "platform/LastError.h"

namespace {

// The state is one byte at offset 0, so Commit can overwrite it in place while the plan behind it
// keeps its bytes and length.
constexpr char kPending = 'P', kCommitted = 'C';
constexpr std::string_view kMagic = "NVXSWAP1";
constexpr std::string_view kEnd = "E";

// State byte, magic, one line per rename ("A" aside, "I" in place, tab,
// old name, tab, new name), and an end line that shows the text is whole.
std::string Encode(const TNvxSwapPlan& Plan) {
  std::string text{kPending};
  text += kMagic;
  text += '\n';
  const auto lines = [&](char Kind, const std::vector<TNvxSwapRename>& Renames) {
    for (const TNvxSwapRename& rename : Renames) text += std::string{Kind, '\t'} + rename.From + '\t' + rename.To + '\n';
  };
  lines('A', Plan.Aside);
  lines('I', Plan.InPlace);
  text += kEnd;
  text += '\n';
  return text;
}

// The plan is built in a local and handed over only at the end line, so a false return leaves Plan
// empty, never half filled. State is not touched then; Take resets it itself.
bool Decode(const std::string& Text, TNvxSwapPlan& Plan, TNvxSwapState& State) {
  Plan = {};
  if (Text.size() < 1 + kMagic.size() || std::string_view(Text).substr(1, kMagic.size()) != kMagic) return false;
  if (Text[0] != kPending && Text[0] != kCommitted) return false;
  std::istringstream in(Text.substr(1 + kMagic.size()));
  std::string line;
  std::getline(in, line); // the rest of the magic's line
  TNvxSwapPlan plan;
  while (std::getline(in, line)) {
    if (line == kEnd) {
      Plan = std::move(plan);
      State = Text[0] == kCommitted ? TNvxSwapState::Committed : TNvxSwapState::Pending;
      return true;
    }
    // For A, tab, old, tab, new: first is 1, second is 5, From is the 3 characters from position 2
    // and To is the rest from 6. Without a first tab, second is npos too and the line is refused.
    const size_t first = line.find('\t');
    const size_t second = first == std::string::npos ? first : line.find('\t', first + 1);
    if (first != 1 || second == std::string::npos || (line[0] != 'A' && line[0] != 'I')) return false;
    TNvxSwapRename rename{line.substr(2, second - 2), line.substr(second + 1)};
    (line[0] == 'A' ? plan.Aside : plan.InPlace).push_back(std::move(rename));
  }
  return false;
}

// Names are written without escapes: a tab or line break inside one would shift the fields that
// Decode cuts out, so Create refuses such a plan before it makes the file.
bool Printable(const TNvxSwapPlan& Plan) {
  for (const auto* renames : {&Plan.Aside, &Plan.InPlace})
    for (const TNvxSwapRename& rename : *renames)
      for (const std::string* name : {&rename.From, &rename.To})
        if (name->empty() || name->find_first_of("\t\n") != std::string::npos) return false;
  return true;
}

// Both tests are needed. Before an in-place rename its target name may still belong to the old
// table's file; only the source that still exists shows that the rename was not made.
bool Done(ThvFileSystem& Files, const TNvxSwapRename& Rename) {
  return !Files.FileExists(Rename.From) && Files.FileExists(Rename.To);
}

} // namespace

TNvxSwapMarker::TNvxSwapMarker(ThvFileSystem& Files, std::string Name) : files_(Files), name_(std::move(Name)) {}

// Only the handle goes; the file stays on disk unless Remove ran, so an unfinished swap is still
// found by the next opener.
TNvxSwapMarker::~TNvxSwapMarker() { Release(); }

std::string TNvxSwapMarker::NameFor(std::string_view TableFileName) {
  std::string dir, base, extension;
  NvxSplitPathShort(TableFileName, dir, base, extension);
  return dir + base + ".swp";
}

void TNvxSwapMarker::Release() noexcept {
  if (handle_ == kInvalidFileHandle) return;
  files_.CloseFile(handle_);
  handle_ = kInvalidFileHandle;
}

bool TNvxSwapMarker::Create(const TNvxSwapPlan& Plan) {
  // An existing marker may hold the only record of an unfinished swap, so it is refused and not
  // overwritten.
  if (!Printable(Plan) || files_.FileExists(name_)) return false;
  handle_ = files_.CreateFile(name_);
  if (handle_ < 0) {
    handle_ = kInvalidFileHandle;
    return false;
  }
  const std::string text = Encode(Plan);
  // The text is flushed before the folder entry, and both before the caller may rename anything: a
  // rename without a durable plan could not be undone after a crash.
  const bool written = files_.Write(handle_, text.data(), 0, static_cast<int32_t>(text.size())) ==
                           static_cast<int32_t>(text.size()) &&
                       files_.FlushFileBuffers(handle_) && files_.SyncDirectoryOf(name_);
  if (!written) {
    Release();
    (void)files_.DeleteFile(name_);
    return false;
  }
  plan_ = Plan;
  state_ = TNvxSwapState::Pending;
  return true;
}

TNvxSwapMarker::TTaken TNvxSwapMarker::Take() {
  handle_ = files_.OpenFile(name_, platform::fmOpenReadWrite | platform::fmShareExclusive);
  if (handle_ < 0) {
    handle_ = kInvalidFileHandle;
    return files_.GetLastError() == platform::ERROR_SHARING_VIOLATION ? TTaken::Held : TTaken::Failed;
  }
  // A negative size counts as 0. The empty text fails in Decode and ends as pending with an empty
  // plan, for which NvxSwapBack has nothing to undo.
  std::string text(static_cast<size_t>(std::max<int64_t>(0, files_.GetFileSize(handle_))), '\0');
  const int32_t read = files_.Read(handle_, text.data(), 0, static_cast<int32_t>(text.size()));
  if (read < 0) return TTaken::Failed;
  text.resize(static_cast<size_t>(read));
  if (!Decode(text, plan_, state_)) {
    plan_ = {};
    state_ = TNvxSwapState::Pending;
  }
  return TTaken::Taken;
}

bool TNvxSwapMarker::Commit() {
  if (handle_ == kInvalidFileHandle) return false;
  const char committed = kCommitted;
  if (files_.Write(handle_, &committed, 0, 1) != 1 || !files_.FlushFileBuffers(handle_)) return false;
  state_ = TNvxSwapState::Committed;
  return true;
}

bool TNvxSwapMarker::Remove() {
  // The own handle is closed first, since it could block the deletion. A marker that is already
  // gone counts as deleted.
  Release();
  return (!files_.FileExists(name_) || files_.DeleteFile(name_)) && files_.SyncDirectoryOf(name_);
}

bool NvxSwapForward(ThvFileSystem& Files, const TNvxSwapPlan& Plan, const std::function<void()>& After,
                    std::string& FailedOn) {
  // The old files must leave first, because the new ones take over their names. On a failure the
  // renames already made stand until the caller runs NvxSwapBack.
  for (const auto* renames : {&Plan.Aside, &Plan.InPlace})
    for (const TNvxSwapRename& rename : *renames) {
      if (!Files.RenameFile(rename.From, rename.To)) {
        FailedOn = rename.From;
        return false;
      }
      if (After) After();
    }
  // The renames are durable before the swap may be committed.
  if (!Plan.InPlace.empty() && !Files.SyncDirectoryOf(Plan.InPlace.front().To)) {
    FailedOn = Plan.InPlace.front().To;
    return false;
  }
  return true;
}

bool NvxSwapBack(ThvFileSystem& Files, const TNvxSwapPlan& Plan, std::string& FailedOn) {
  bool whole = true;
  // In place goes back before aside: while the new file holds the table's name, Done is false for
  // the old file's rename, and its name is not free. Renames never made, or undone by an earlier
  // try, are skipped, so this can be repeated after a crash.
  for (const auto* renames : {&Plan.InPlace, &Plan.Aside})
    for (auto rename = renames->rbegin(); rename != renames->rend(); ++rename) {
      if (!Done(Files, *rename)) continue;
      if (!Files.RenameFile(rename->To, rename->From)) {
        FailedOn = rename->To;
        whole = false;
      }
    }
  if (!Plan.Aside.empty()) (void)Files.SyncDirectoryOf(Plan.Aside.front().From);
  return whole;
}
