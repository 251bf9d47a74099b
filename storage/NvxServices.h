#pragma once
// The services object of one session. The slot sets and index field lists it
// works with are in storage/NvxServicesSlots.h.
//
// Everything below the session that needs per-session state reaches it through
// TNvxServices: the value stack and the sorter, the language's variables,
// compiler and evaluator (storage/NvxLanguageCore.h), the registry of outside
// routines, the file systems of the open database, the collation driver, the
// engine log, the last error and the session's settings.
//
// Errors: an engine operation fails with Fail(Code, Arg), which records the
// error and gives the result -Code (the rule for exceptions is in
// foundation/NvxErrors.h). SetError alone records without failing, where an
// operation goes on or fails later. The error stays until the next SetError
// or ClearError, so the host can read its text after any failed call.
//
// Engine log: "NvxLog<SessionId>_<nn>.txt" in PrivateDir, UTF-8 lines (see
// storage/NvxEngineLog.h). Collation drivers: storage/NvxCollationDriver.h.
//
// One services object serves one session, whose calls come from one thread at
// a time; it has no lock of its own.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <string_view>

#include "foundation/NvxErrors.h"
#include "foundation/NvxString.h"
#include "foundation/hvUtils.h"
#include "storage/NvxResult.h"
#include "storage/NvxServicesSlots.h"

class TExternalCalls;
class TNvxCoder;
class TNvxCollationDriver;
class TNvxEngineLog;
class TNvxSolver;
class TNvxSorter;
class TNvxStack;
class TNvxVariables;
class ThvFileSystem;
class ThvOSFileSystem;

// ---------------------------------------------------------------------------
// Services object

// Whether the session runs a transaction; the numbers are the session's
// TransactionState byte. One transaction per session.
enum class TNvxTransactionState : uint8_t { Idle = 0, Running = 2 };

// The host's table-password callback: (session handle, table name as a
// zero-terminated code page 1252 text, a buffer of 256 UTF-16 units). 0 means
// the host wrote a zero-terminated key into the buffer; anything else gives up.
using TNvxPasswordCallback = int16_t (*)(int16_t Session, const char* TableName, char16_t* Buffer);

class TNvxServices : public TObject {
public:
  // Error states.
  static constexpr uint8_t kNoError = 0;
  static constexpr uint8_t kEngineError = 1;
  static constexpr uint8_t kCompileError = 2;
  static constexpr int16_t kMaxLogLevel = 4;
  // The name of the built-in collation.
  static constexpr std::string_view kBuiltInCollation = "*";
  static constexpr size_t kMaxSessionNameLength = 40;
  static constexpr size_t kMaxHostTextLength = 256;

  // Creates the stack, the sorter over it, the language's variables over both
  // and the registry of outside routines; the language core must be registered
  // (storage/NvxLanguageCore.h). PrivateDir starts as a folder of the user's
  // own (never the shared temporary one) and DriverDir as the program's driver folder.
  explicit TNvxServices(uint16_t Handle);
  // Closes the log, unloads the collation driver and frees the evaluator, the
  // compiler, the registry of outside routines, the variables, the sorter and
  // the stack, in that order.
  ~TNvxServices() override;
  TNvxServices(const TNvxServices&) = delete;
  TNvxServices& operator=(const TNvxServices&) = delete;

  // ---- identity and settings

  // The session's handle, 1 to 100.
  uint16_t Handle() const noexcept { return handle_; }

  // Looking a column up by name compares byte for byte when set, else by the
  // collation without case.
  uint8_t ExactColumnNames = 0;
  // The relation layer swaps the parts of string values around their "^".
  uint8_t SwapCaretText = 0;
  // The decimal separator of number texts; the language runtime may make it ".".
  char DecimalSeparator = ',';
  // The session's number: the first number of the log file names and the
  // session that tables write into their lock files. Never 0 once drawn.
  uint32_t SessionId = 0;
  // While 0 the engine table hands out zero-filled records instead of reading.
  uint8_t ReadEnabled = 1;
  // A column name that matches no column whole selects the first column that
  // begins with it.
  uint8_t MatchColumnPrefix = 0;
  // Milliseconds a record lock is retried before it fails.
  int32_t LockingTimeout = 0;
  // Collation flags of key comparisons in the relation layer.
  TNvxCollateFlags CompareFlags = TNvxCollateFlags::CaseSensitive;
  // Block size of the blob file of a table created in this session.
  int32_t BlobBlockSize = 512;
  // Kept for the host; index files choose their page size by their own rule.
  int32_t IndexPageSize = 4096;
  // Installed by the local session: a table name to its slot (0 or less when
  // none), and a slot to its global relation number.
  std::function<TNvxRltnIdx(std::string_view TableName)> SlotByNameHook;
  std::function<int32_t(TNvxRltnIdx Slot)> RelationHandleHook;
  // The host's password callback, null when it has none.
  TNvxPasswordCallback PasswordCallback = nullptr;

  // The name written into lock files for this session, at most 40 bytes.
  const std::string& SessionName() const noexcept { return sessionName_; }
  void SetSessionName(std::string_view Name);
  // Two texts the host hands over and reads back, at most 256 bytes each.
  const std::string& HostText1() const noexcept { return hostText1_; }
  const std::string& HostText2() const noexcept { return hostText2_; }
  void SetHostText1(std::string_view Text);
  void SetHostText2(std::string_view Text);

  // Draws SessionId at random below 2^31 - 1 until it is not 0 and makes
  // SessionName its decimal text.
  void DrawSessionId();
  // The session's random numbers: SessionId, temporary names. Tests seed them.
  void SeedRandom(uint32_t Seed) { random_.seed(Seed); }
  // A number below Limit (Limit > 0).
  uint32_t RandomBelow(uint32_t Limit);

  // The session's private folder, ending in a separator; log files and
  // temporary tables are made there. An empty Dir means the temporary folder;
  // the folder is created when missing.
  const std::string& PrivateDir() const noexcept { return privateDir_; }
  void SetPrivateDir(std::string_view Dir);

  TNvxTransactionState GetTransactionState() const noexcept { return transactionState_; }
  void SetTransactionState(TNvxTransactionState State) noexcept { transactionState_ = State; }
  bool TransactionRuns() const noexcept { return transactionState_ == TNvxTransactionState::Running; }

  // ---- the language core (owned)

  TNvxStack& Stack() noexcept { return *stack_; }
  TNvxSorter& Sorter() noexcept { return *sorter_; }
  TNvxVariables& Variables() noexcept { return *variables_; }
  TExternalCalls& ExternalCalls() noexcept { return *externalCalls_; }
  // The compiler and the evaluator exist while a database is open; null otherwise.
  TNvxCoder* Coder() const noexcept { return coder_.get(); }
  TNvxSolver* Solver() const noexcept { return solver_.get(); }
  // Stores (or, with null, frees) the compiler and the evaluator.
  void SetCoder(std::unique_ptr<TNvxCoder> Coder);
  void SetSolver(std::unique_ptr<TNvxSolver> Solver);

  // ---- the open database's file systems

  // 1 while the open database is a single-file container.
  uint8_t IsSingleFile() const noexcept { return isSingleFile_; }
  void SetSingleFile(uint8_t Value) noexcept { isSingleFile_ = Value; }
  // Where the tables of the open database live; the page manager owns it.
  ThvFileSystem* DatabaseFS() const noexcept { return databaseFS_; }
  void SetDatabaseFileSystem(ThvFileSystem* FS) noexcept { databaseFS_ = FS; }
  // The files beside the database (lock, change files); owned.
  ThvOSFileSystem* SideFS() const noexcept { return sideFS_.get(); }
  void SetSideFileSystem(std::unique_ptr<ThvOSFileSystem> FS);
  // The database directory's file system; the page manager owns it.
  ThvFileSystem* DirectoryFS() const noexcept { return directoryFS_; }
  void SetDirectoryFileSystem(ThvFileSystem* FS) noexcept { directoryFS_ = FS; }
  // The database's folder (the container's folder, or the directory itself).
  const std::string& DatabaseDir() const noexcept { return databaseDir_; }
  void SetDatabaseDir(std::string_view Dir) { databaseDir_ = Dir; }
  // DirectoryFS for a path with a folder, DatabaseFS for a bare name.
  ThvFileSystem* FileSystemForPath(std::string_view Path) const noexcept;

  // ---- error state

  // Records engine error Code with the argument of its message, and logs it at
  // level 2 unless Code is NvxErr::RecordNotFound. NvxErr::RecordedErrorStands
  // changes nothing. Never fails.
  void SetError(int16_t Code, std::string_view Arg) noexcept;
  // Records engine error Code (positive) as SetError does and returns the
  // failure it gives: how an operation fails with an error of its own.
  TNvxResult Fail(int16_t Code, std::string_view Arg);
  // Records a compile or evaluation error with its source text (tabs as blanks)
  // and position, and hands it to the evaluator. The first error of a compile
  // or run keeps its source and position unless a later one is forced.
  void SetCompileError(int16_t Code, std::string_view Arg, bool Force, std::string_view Source, uint16_t Pos);
  void ClearError() noexcept;
  // The message of the last error with its argument (code page 1252); empty
  // when none is recorded.
  std::string GetErrorText() const;

  uint8_t ErrorState() const noexcept { return errorState_; }
  // Minus the engine error number of the last error, 0 when none.
  int16_t ErrorCode() const noexcept { return errorCode_; }
  const std::string& ErrorArg() const noexcept { return errorArg_; }
  const std::string& ErrorSource() const noexcept { return errorSource_; }
  uint16_t ErrorPos() const noexcept { return errorPos_; }

  // ---- engine log

  // Opens (Level above 0 while closed), closes (0 or below while open) or
  // changes the level (clamped to 0..4). 0, or -3 when the log file cannot be
  // made (error 3 with its name is then recorded and the log stays closed).
  int16_t SetLogLevel(int16_t Level);
  // 0 while no log is open.
  int16_t LogLevel() const noexcept { return logLevel_; }
  // Writes one line when the log is open and its level is not below Level.
  // Raises platform::EInOutError when the line cannot be written.
  void WriteLogLine(int16_t Level, std::u16string_view Source, std::u16string_view Message);
  // How many other sessions' logs a newly opened log leaves in PrivateDir.
  size_t KeepOtherSessionLogs() const noexcept { return keepOtherSessionLogs_; }
  void SetKeepOtherSessionLogs(size_t Count) noexcept { keepOtherSessionLogs_ = Count; }

  // ---- collation

  // The folder from which collation drivers are loaded, ending in a
  // separator; never the database's folder.
  const std::string& DriverDir() const noexcept { return driverDir_; }
  void SetDriverDir(std::string_view Dir);
  // "*" for the built-in collation.
  const std::string& CollationName() const noexcept { return collationName_; }
  // Takes the collation Name for the session: 0, -138 (driver refused or not
  // found), -147 (the session uses another collation) or -159 (self-test
  // failed). Records no error; the caller does.
  int16_t SetCollation(std::string_view Name);
  // The same checks and load, without changing the session.
  int16_t TestCollation(std::string_view Name);
  // Unloads the driver; the built-in collation applies again.
  void ResetCollation() noexcept;
  bool HasCollationDriver() const noexcept { return driver_ != nullptr; }

  // Compare under the session's collation: below 0, 0, above 0. A driver sees
  // CaseSensitive and Prefix only.
  int CompareShortStrings(std::string_view A, std::string_view B, TNvxCollateFlags Flags) const noexcept;
  int CompareBuffers(const char* A, const char* B, int32_t LengthA, int32_t LengthB,
                     TNvxCollateFlags Flags) const noexcept;
  int CompareWideBuffers(const char16_t* A, const char16_t* B, int32_t LengthA, int32_t LengthB,
                         TNvxCollateFlags Flags) const noexcept;
  int CompareWideStrings(std::u16string_view A, std::u16string_view B, TNvxCollateFlags Flags) const noexcept;

  // N characters #127, the open upper bound of key ranges.
  static std::string HighString(int32_t N);
  static std::u16string HighWideString(int32_t N);

private:
  // SetCollation (Take) and TestCollation (the driver loaded and let go again).
  int16_t SelectCollation(std::string_view Name, bool Take);
  // Writes Name into the evaluator's error argument, when there is an evaluator.
  void SetSolverErrorText(std::string_view Name);
  int16_t OpenLog();
  void CloseLog();

  uint16_t handle_;
  std::string sessionName_;
  std::string hostText1_;
  std::string hostText2_;
  std::string privateDir_;
  TNvxTransactionState transactionState_ = TNvxTransactionState::Idle;
  std::mt19937 random_;

  std::unique_ptr<TNvxStack> stack_;
  std::unique_ptr<TNvxSorter> sorter_;
  std::unique_ptr<TNvxVariables> variables_;
  std::unique_ptr<TExternalCalls> externalCalls_;
  std::unique_ptr<TNvxCoder> coder_;
  std::unique_ptr<TNvxSolver> solver_;

  uint8_t isSingleFile_ = 0;
  ThvFileSystem* databaseFS_ = nullptr;
  std::unique_ptr<ThvOSFileSystem> sideFS_;
  ThvFileSystem* directoryFS_ = nullptr;
  std::string databaseDir_;

  uint8_t errorState_ = kNoError;
  int16_t errorCode_ = 0;
  std::string errorArg_;
  std::string errorSource_;
  uint16_t errorPos_ = 0;

  std::unique_ptr<TNvxEngineLog> log_;
  int16_t logLevel_ = 0;
  size_t keepOtherSessionLogs_ = 20;

  std::string driverDir_;
  std::string collationName_{kBuiltInCollation};
  std::unique_ptr<TNvxCollationDriver> driver_;
};
