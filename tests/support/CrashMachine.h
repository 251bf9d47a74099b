#pragma once
// A machine for crash tests of a table's files: a temporary folder under a
// file system that fails like a machine (FaultInjectingFileSystem), the files
// in the folder itself or in a single-file container there. Syncs move the
// model's line only (the model decides what a loss keeps).

#include <memory>
#include <string>

#include "foundation/NvxPageMan.h"
#include "foundation/hvCompoundFile.h"
#include "foundation/hvFileSystem.h"
#include "tests/support/FaultInjectingFileSystem.h"
#include "tests/support/TempDir.h"

namespace fstest {

class CrashMachine {
public:
  explicit CrashMachine(bool InContainer);
  ~CrashMachine();
  CrashMachine(const CrashMachine&) = delete;
  CrashMachine& operator=(const CrashMachine&) = delete;

  // The file system the table's files are on, after a start of the machine.
  ThvFileSystem& Boot();
  // Lets go of the container of before a loss (its calls fail now).
  void Halt() noexcept;
  // A page cache of 8 MB for one run of a process on the machine.
  static std::unique_ptr<TNvxPageManager> NewManager();
  bool InContainer() const { return inContainer_; }
  // The path of a file in the folder.
  std::string File(const std::string& Name) const { return dir_.File(Name); }

private:
  std::unique_ptr<ThvCompoundFileIntf> View();

  bool inContainer_;
  nvxtest::TempDir dir_;
  ThvOSFileSystem os_;

public:
  FaultInjectingFileSystem faulty;

private:
  std::unique_ptr<ThvCompoundFileIntf> view_;
};

} // namespace fstest
