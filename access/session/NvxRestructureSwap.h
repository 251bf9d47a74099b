#pragma once
// The swap of a restructure as one step for recovery. Before the first file
// changes its name, the plan (every rename, the old table's files aside and
// the new table's files into place) is written durably into a marker file
// beside the table, marked pending; once every file is in place and the new
// table opens whole, one durable byte marks it committed. Whoever opens the
// table next and finds the marker finishes a committed swap or undoes a
// pending one, the same way whatever point a crash stopped at. The marker is
// held open without sharing while it is used, so a swap in progress is never
// recovered from under its session. Format: doc/formats/restructure-swap.md.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/hvFileSystem.h"

struct TNvxSwapRename {
  std::string From;
  std::string To;
  friend bool operator==(const TNvxSwapRename&, const TNvxSwapRename&) = default;
};

struct TNvxSwapPlan {
  std::vector<TNvxSwapRename> Aside;   // the old table's files to their backup names
  std::vector<TNvxSwapRename> InPlace; // the new table's files to the table's names
  friend bool operator==(const TNvxSwapPlan&, const TNvxSwapPlan&) = default;
};

enum class TNvxSwapState { Pending, Committed };

class TNvxSwapMarker {
public:
  enum class TTaken { Taken, Held, Failed };

  TNvxSwapMarker(ThvFileSystem& Files, std::string Name);
  ~TNvxSwapMarker();
  TNvxSwapMarker(const TNvxSwapMarker&) = delete;
  TNvxSwapMarker& operator=(const TNvxSwapMarker&) = delete;

  // The marker of the table whose data file is TableFileName.
  static std::string NameFor(std::string_view TableFileName);

  // Writes Plan as a pending swap and makes it durable (file and folder);
  // the marker stays held. False when it cannot be written (nothing is left).
  bool Create(const TNvxSwapPlan& Plan);
  // Opens an existing marker without sharing and reads it: Held when another
  // handle has it (its swap is in progress). A marker whose text is not whole
  // was cut by a crash before any file was renamed: it reads as pending with
  // an empty plan.
  TTaken Take();
  // Marks the swap committed, durably.
  bool Commit();
  // Lets the marker go and deletes it (the folder made durable).
  bool Remove();

  const std::string& Name() const { return name_; }
  const TNvxSwapPlan& Plan() const { return plan_; }
  TNvxSwapState State() const { return state_; }

private:
  void Release() noexcept;

  ThvFileSystem& files_;
  std::string name_;
  ThvFileHandle handle_ = kInvalidFileHandle;
  TNvxSwapPlan plan_;
  TNvxSwapState state_ = TNvxSwapState::Pending;
};

// Carries out the renames of Plan in order (aside, then in place) and makes
// them durable; After is called after each rename. False at the first rename
// that fails, whose file goes to FailedOn. Only for the swap itself: once
// committed, every rename is done and durable, and recovery renames nothing.
bool NvxSwapForward(ThvFileSystem& Files, const TNvxSwapPlan& Plan, const std::function<void()>& After,
                    std::string& FailedOn);
// Undoes every rename of Plan that was done, last first. False when a file
// cannot go back (its name goes to FailedOn); the rest are still tried.
bool NvxSwapBack(ThvFileSystem& Files, const TNvxSwapPlan& Plan, std::string& FailedOn);
