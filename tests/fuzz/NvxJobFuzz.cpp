// Fuzz entry for the job compiler and the job-code interpreter: any input,
// taken as a job text in code page 1252, compiles to an error or to code, and
// the code runs to its end over a small table of three records, with output
// to the host (which draws nothing), within a bound of instructions. Neither
// may read outside its buffers, crash or hang, and every run leaves the
// session stack as deep as it found it.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "access/accessor/NvxAccessor.h"
#include "access/session/NvxLocSess.h"
#include "foundation/NvxPageMan.h"
#include "foundation/NvxStack.h"
#include "language/binding/NvxLanguage.h"
#include "language/binding/NvxLocSessLanguage.h"
#include "language/evaluator/NvxCoreSolverNative.h"
#include "runtime/compiler/NvxJobRunner.h"
#include "runtime/printout/NvxPrintOutCallbacks.h"
#include "storage/NvxRelation.h"
#include "storage/NvxRelationColumns.h"
#include "storage/NvxLanguageCore.h"
#include "storage/NvxSession.h"

namespace {

constexpr size_t kMaxJobText = 8192;
constexpr int64_t kInstructionBound = 20'000;

// One session over a database in a temporary folder: the table Kunden (Name,
// Menge) with three records. Made once; the folder goes when the process ends.
class FuzzSession {
public:
  FuzzSession() {
    char pattern[] = "/tmp/nvx-job-fuzz-XXXXXX";
    if (mkdtemp(pattern) == nullptr) std::abort();
    folder_ = pattern;
    NvxReplacePageManager(std::make_unique<TNvxPageManager>());
    NvxRegisterRecordAccessor();
    NvxStartLanguage();
    NvxStartNativeCalculations();
    NvxRegisterSessionLanguage();
    NvxResetPrintOutCallbacks();
    auto made = std::make_unique<TNvxLocalSession>();
    session_ = made.get();
    const int16_t handle = NvxSessionList().Add(std::move(made));
    if (handle < 1 || session_->Init(handle) != 0) std::abort();
    session_->Services().SetPrivateDir((folder_ / "private").string());
    std::filesystem::create_directories(folder_ / "db");
    session_->SetLocation((folder_ / "db").string());
    Require(session_->OpenDatabase());
    TNvxNewTable table;
    table.Name = "Kunden";
    table.Specs = {NvxColumnSpec("Nr", ctRecordId, 1, "Name", 0), NvxColumnSpec("Name", ctString, 30, {}, 0),
                   NvxColumnSpec("Menge", ctLongInt, 0, {}, kNvxColNullable)};
    table.Level = 5;
    Require(session_->CreateTable(table));
    const TNvxResult slot = session_->OpenTable("Kunden", {}, false, false, false, kNvxOpenRights);
    Require(slot);
    slot_ = static_cast<TNvxRltnIdx>(slot.Value());
    TNvxRelation& relation = *session_->RelationBySlot(slot_);
    const char16_t* names[] = {u"Meier", u"Schulz", u"Nagel"};
    for (int i = 0; i < 3; ++i) {
      std::vector<uint8_t> record(static_cast<size_t>(relation.GetRecordSize()));
      Require(relation.InitNewRecord(record.data()));
      TNvxVariant name, amount;
      name.SetString(names[i]);
      amount.SetInteger(i * 3);
      Require(relation.SetFieldFromVariant(record.data(), 2, name));
      Require(relation.SetFieldFromVariant(record.data(), 3, amount));
      if (relation.AppendRecord(record.data(), {}).Failed()) std::abort();
    }
    Handle() = handle;
    Folder() = folder_;
    // Before the engine's own statics go: the session, the language, the folder.
    std::atexit([] {
      NvxSessionList().Remove(Handle());
      NvxUnregisterLanguageCore();
      NvxStopNativeCalculations();
      NvxStopLanguage();
      NvxUnregisterAccessHooks();
      std::error_code ignored;
      std::filesystem::remove_all(Folder(), ignored);
    });
  }

  TNvxLocalSession& Session() { return *session_; }
  TNvxRltnIdx Slot() const { return slot_; }

private:
  static int16_t& Handle() {
    static int16_t handle = 0;
    return handle;
  }
  static std::filesystem::path& Folder() {
    static std::filesystem::path folder;
    return folder;
  }
  static void Require(const TNvxResult& Result) {
    if (Result.Failed()) std::abort();
  }

  std::filesystem::path folder_;
  TNvxLocalSession* session_ = nullptr;
  TNvxRltnIdx slot_ = 0;
};

FuzzSession& Shared() {
  static FuzzSession* session = new FuzzSession(); // lives as long as the process
  return *session;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  FuzzSession& fuzz = Shared();
  TNvxLocalSession& session = fuzz.Session();
  const std::string_view job(reinterpret_cast<const char*>(Data), std::min(Size, kMaxJobText));
  const size_t depth = session.Services().Stack().Count();
  {
    TNvxJobRunner runner(session, fuzz.Slot());
    runner.Compiler().SearchFolders.clear();
    if (runner.Compile(job, "/nonexistent/fuzz.job") == 0) {
      runner.Machine().InstructionsLeft = kInstructionBound;
      (void)runner.Run(std::nullopt, 1);
    }
  }
  if (session.Services().Stack().Count() != depth) std::abort();
  session.Aborted = 0;
  session.Cancel = false;
  session.HaltFlag = 0;
  session.Services().ClearError();
  return 0;
}
