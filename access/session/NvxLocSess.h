#pragma once
// TNvxLocalSession: the in-process session. It opens one database at a time
// (a directory of table files, or a single-file container), keeps the tables
// of that database in numbered slots 1 to 254, creates tables and keeps the
// database's two system tables, and runs the unlock thread that lets idle
// tables give up their lock-file locks. Its shape, its threads and its lock
// order are described in doc/design/session.md.
//
// Also here: the evaluation contexts (TNvxDbContext) and the context-aware
// bases of calculations and conditions, and the seam through which the
// record accessor and the alias relation plug into the session.
//
// Results: operations that can fail return TNvxResult (a slot is a value of
// 1 to 254); a failure has recorded its engine error in the session's
// services first. No exception leaves a session operation, except those of
// lower layers that the header of an operation names.
//
// Threads: every operation runs on the session's thread. The one other thread
// is the session's unlock thread (TNvxUnlockThread), which walks the slots
// under the session's critical section.

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "access/table/NvxTable.h"
#include "foundation/NvxCrypt.h"
#include "platform/CriticalSection.h"
#include "storage/NvxRelation.h"
#include "storage/NvxRelationCalculations.h"
#include "storage/NvxServices.h"
#include "storage/NvxSession.h"

class TNvxAccessor;
class TNvxAdlModel;
class TNvxDbContext;
class TNvxLocalSession;
class TNvxStack;
class TNvxSwapMarker;
class TNvxUnlockThread;

// ---------------------------------------------------------------------------
// The accessor and alias units' entry points
//
// The session makes a "Session_Default" accessor for every slot and alias
// relations over open tables; the record accessor (access/accessor/NvxAccessor.h)
// lives above the session, and the alias relation (access/session/NvxAliasRelation.h)
// is installed the same way although it sits in the session's component;
// they register what the session calls of them here, once at start-up (tests
// register stand-ins). Each registers on its own: while no accessor is
// registered the session makes no default accessors, and while no alias
// relation is registered OpenAlias is refused.

// An alias relation named AliasName over Base, not yet open.
using TNvxCreateAliasHook = std::unique_ptr<TNvxRelation> (*)(TNvxServices& Services, std::string_view AliasName,
                                                              TNvxRelation& Base);

// A foreign key's rule applied to the child records whose key lies in
// [Low, High] of the child index Index, walked by a temporary accessor named
// AccessorName. Probe refuses with 180 (RuleName as the argument) when such a
// record exists; Delete deletes them and Update sets Columns to Values in
// each, under the child's write lock. An accessor key of another length than
// the range's refuses with 6; a failing change refuses with its own error.
// Errors other than those are returned as they came.
struct TNvxKeyRangeWalk {
  enum class TAction { Probe, Delete, Update };
  TNvxRltnIdx Slot = 0;
  std::string_view AccessorName;
  std::string_view RuleName;
  uint8_t Index = 0;
  std::span<const uint8_t> Low;
  std::span<const uint8_t> High;
  TAction Action = TAction::Probe;
  std::span<const int16_t> Columns;
  std::span<const TNvxVariant> Values;
};

struct TNvxAccessHooks {
  // A new accessor named Name on the open relation in Slot, registered with
  // the relation as its listener; not yet positioned.
  TNvxAccessor* (*CreateAccessor)(TNvxLocalSession& Session, TNvxRltnIdx Slot, std::string_view Name) = nullptr;
  void (*FreeAccessor)(TNvxAccessor* Accessor) = nullptr;
  TNvxRltnIdx (*SlotOf)(const TNvxAccessor& Accessor) = nullptr;
  // Moves to the first record of the accessor's path: 0 or a negative result.
  int16_t (*First)(TNvxAccessor& Accessor) = nullptr;
  // Push and pop the accessor's position on the session's stack.
  void (*PushState)(TNvxAccessor& Accessor) = nullptr;
  void (*PopState)(TNvxAccessor& Accessor) = nullptr;
  // Makes Buffer the accessor's current record buffer and returns the one it
  // replaces; SetBufferPointer puts a buffer back.
  uint8_t* (*SwapBuffer)(TNvxAccessor& Accessor, uint8_t* Buffer) = nullptr;
  void (*SetBufferPointer)(TNvxAccessor& Accessor, uint8_t* Buffer) = nullptr;
  // Applies a foreign key's rule to the child records of a key range (see
  // TNvxKeyRangeWalk).
  TNvxResult (*WalkKeyRange)(TNvxLocalSession& Session, const TNvxKeyRangeWalk& Walk) = nullptr;
  // Empty: the alias relation registered on its own (NvxRegisterAliasHook) stays.
  TNvxCreateAliasHook CreateAlias = nullptr;
};

// Installs the hooks (every accessor hook must be set; an empty CreateAlias
// keeps the one registered). Process-wide; register while no session exists.
void NvxRegisterAccessHooks(const TNvxAccessHooks& Hooks);
// Installs the alias relation's creation alone; the accessor hooks stay as
// they are. None refuses OpenAlias again.
void NvxRegisterAliasHook(TNvxCreateAliasHook CreateAlias) noexcept;
// Removes every hook, the alias relation's too.
void NvxUnregisterAccessHooks() noexcept;
// The hooks installed now (empty ones while nothing is registered), so that
// one unit can register its part and keep the other's.
const TNvxAccessHooks& NvxRegisteredAccessHooks() noexcept;

// Called by CloseDatabase before the slots close, so that what stands on them
// (the cursors of the engine interface) goes first. The cursor table
// registers it when it is made and removes it when it goes; none: nothing to do.
using TNvxDatabaseClosingHook = void (*)(TNvxLocalSession& Session);
void NvxRegisterDatabaseClosingHook(TNvxDatabaseClosingHook Hook) noexcept;
// Runs the hook registered now (CloseDatabase does).
void NvxNotifyDatabaseClosing(TNvxLocalSession& Session);

// Frees an accessor through the registered hooks.
struct TNvxAccessorDeleter {
  void operator()(TNvxAccessor* Accessor) const noexcept;
};
using TNvxAccessorPtr = std::unique_ptr<TNvxAccessor, TNvxAccessorDeleter>;

// A new accessor named Name on Slot, moved to its first record; none while no
// accessor unit is registered.
TNvxAccessorPtr NvxCreatePositionedAccessor(TNvxLocalSession& Session, TNvxRltnIdx Slot, std::string_view Name);
// An alias relation over Base, not yet open; none while no alias unit is registered.
std::unique_ptr<TNvxRelation> NvxCreateAliasRelation(TNvxServices& Services, std::string_view AliasName,
                                                     TNvxRelation& Base);

// ---------------------------------------------------------------------------
// Evaluation contexts

// For every slot that takes part in an expression, the accessor whose current
// record the expression sees; the order in which the slots were added; and
// the primary slot that unqualified column names refer to.
class TNvxDbContext : public TObject {
public:
  // Flag: 1 for the session's default context, 0 otherwise (kept for the
  // language, which may read it).
  TNvxDbContext(TNvxLocalSession& Session, uint8_t Flag);
  // A context that holds the one accessor.
  static std::unique_ptr<TNvxDbContext> CreateForAccessor(TNvxLocalSession& Session, TNvxAccessorPtr Accessor);
  // Clear.
  ~TNvxDbContext() override;
  TNvxDbContext(const TNvxDbContext&) = delete;
  TNvxDbContext& operator=(const TNvxDbContext&) = delete;

  TNvxLocalSession& Session() const noexcept { return session_; }
  uint8_t Flag() const noexcept { return flag_; }

  // The accessor's slot enters the context (it becomes the primary slot when
  // it is the first). A slot that holds an accessor already is refused
  // (EhvPreconditionFailed): an accessor would be lost.
  void AddAccessor(TNvxAccessorPtr Accessor);
  // The same for an accessor that stays its owner's: the context never frees it.
  void AddBorrowedAccessor(TNvxAccessor& Accessor);
  // Removes the slot from the order (the later ones move up) and frees its
  // accessor. PrimarySlot stays as it is.
  void RemoveSlot(TNvxRltnIdx Slot);
  // Frees every accessor; no slots, PrimarySlot 0.
  void Clear();
  // Forgets every accessor, freeing only those the context owns; PrimarySlot stays.
  void Detach();

  TNvxAccessor* AccessorBySlot(TNvxRltnIdx Slot) const noexcept;
  // The accessor at a 0-based position of the order; none outside it.
  TNvxAccessor* AccessorAt(int32_t Position) const noexcept;
  TNvxAccessor* PrimaryAccessor() const noexcept { return AccessorBySlot(primarySlot_); }
  // The first position of Slot in the order; Count() when absent.
  int32_t IndexOfSlot(TNvxRltnIdx Slot) const noexcept;
  void GetSlotSet(TNvxRltnSet& Set) const noexcept;
  int32_t Count() const noexcept { return count_; }
  TNvxRltnIdx PrimarySlot() const noexcept { return primarySlot_; }
  void SetPrimarySlot(TNvxRltnIdx Slot) noexcept { primarySlot_ = Slot; }
  const std::array<TNvxRltnIdx, kNvxLastSlot>& Order() const noexcept { return order_; }
  // Copies all 254 entries; Count stays.
  void SetOrder(const std::array<TNvxRltnIdx, kNvxLastSlot>& Order) noexcept { order_ = Order; }

  // Clear, then a new accessor named Name, on its first record, for every
  // slot that has one in the session's default context.
  void FillFromSession(TNvxRltnIdx PrimarySlot, std::string_view Name);
  // A column of the context's relations ("table.column" or a bare name); with
  // SearchSession also a column of any open table of the session, mapped to
  // the column of a context relation (a result set) that is read from it.
  bool FindColumn(std::string_view Name, bool SearchSession, int16_t& Column, TNvxRltnIdx& Slot) const;

  // Saves PrimarySlot, the order, every accessor's position and the set of
  // slots with accessors on Stack; PopState restores them. A PopState that
  // meets another set of accessors than its PushState saved raises
  // ENvxStackError and changes nothing.
  void PushState(TNvxStack& Stack) const;
  void PopState(TNvxStack& Stack);

private:
  struct TEntry {
    TNvxAccessor* Accessor = nullptr;
    bool Owned = false;
  };
  void Add(TNvxAccessor& Accessor, bool Owned);
  void Forget(TEntry& Entry) noexcept;
  TNvxRltnSet AccessorSlots() const noexcept;

  TNvxLocalSession& session_;
  uint8_t flag_;
  std::array<TEntry, kNvxLastSlot + 1> accessors_{}; // entry s: the accessor of slot s
  std::array<TNvxRltnIdx, kNvxLastSlot> order_{};
  int32_t count_ = 0;
  TNvxRltnIdx primarySlot_ = 0;
};

// Calculations and conditions that evaluate in an evaluation context: the
// language's and the SQL engine's classes derive from these and implement the
// *InContext operations.
class TNvxContextCalculation : public TNvxCalculation {
public:
  using TNvxCalculation::TNvxCalculation;

  // Compiles with Slot as the context's primary slot (restored afterwards,
  // also when compiling raises).
  void Prepare(TNvxRltnIdx Slot) override;
  // EvaluateForRecord in the context in force.
  void Evaluate(TNvxRltnIdx Slot, const uint8_t* Record, TNvxVariant& Value) override;
  // The evaluator's context, else the session's default one.
  TNvxDbContext& GetContext() const;
  // Evaluates with Record as the current record of Slot's accessor in
  // Context, without moving the accessor; its buffer is put back afterwards.
  // ENvxEngine 58 when Context has no accessor for Slot.
  void EvaluateForRecord(TNvxRltnIdx Slot, const uint8_t* Record, TNvxVariant& Value, TNvxDbContext& Context);

  virtual void PrepareInContext(TNvxDbContext& Context) = 0;
  virtual void EvaluateInContext(TNvxDbContext& Context, TNvxVariant& Value) = 0;
};

class TNvxContextCondition : public TNvxCondition {
public:
  using TNvxCondition::TNvxCondition;

  void Prepare(TNvxRltnIdx Slot) override;
  bool Test() override;
  bool TestRecord(TNvxRltnIdx Slot, const uint8_t* Record) override;
  TNvxDbContext& GetContext() const;
  bool TestRecordInContext(TNvxRltnIdx Slot, const uint8_t* Record, TNvxDbContext& Context);

  virtual void PrepareInContext(TNvxDbContext& Context) = 0;
  virtual bool TestInContext(TNvxDbContext& Context) = 0;
};

// ---------------------------------------------------------------------------
// The unlock thread

// It walks the session's slots and lets each engine table give up a lock-file
// lock that no level needs once it stayed unused for the table's idle time
// (TNvxTable::ReleaseIdleLock). Between walks it sleeps on a condition
// variable: until the earliest table's idle deadline, or, while no table
// keeps such a lock (every lock held under a level, or none), until an
// unlock leaves one (NoteIdleLock, from the tables' LockIdleHook); walks
// stay at least PeriodMs apart. Stop and Wake take effect at once. It never
// waits for a lock: it only tries the session's critical section and,
// through ReleaseIdleLock, each table's; what it could not try it tries
// again a period later.
class TNvxUnlockThread {
public:
  struct TOptions {
    uint32_t PeriodMs = 5;
    // The tick count handed to the tables; empty: the system's.
    std::function<uint32_t()> TickCount;
  };

  TNvxUnlockThread(TNvxLocalSession& Session, TOptions Options);
  // Stop.
  ~TNvxUnlockThread();
  TNvxUnlockThread(const TNvxUnlockThread&) = delete;
  TNvxUnlockThread& operator=(const TNvxUnlockThread&) = delete;

  void Start();
  // Asks the thread to end and waits for it: at most the walk in progress.
  void Stop();
  // Walks now instead of at the end of the period.
  void Wake();
  // An unlock on the session's thread left a lock-file lock for the idle
  // release: a thread that sleeps without a deadline walks a period later.
  // Costs an atomic load while the thread knows of such a lock already.
  void NoteIdleLock();
  // Walks done so far (a walk skipped because the session was busy counts too).
  uint64_t WalkCount() const;
  // The last walk found no lock to give up later: the thread sleeps until
  // an unlock notes one (or Wake, WalkNow, Stop).
  bool SleepsUntilNoted() const;
  // Wakes the thread and waits until a walk that started after the call has
  // ended (at once when the thread does not run).
  void WalkNow();
  // Waits until more than After walks are done, at most Limit: false when it is over.
  bool WaitForWalk(uint64_t After, std::chrono::milliseconds Limit);

private:
  void Execute(std::stop_token Stop);
  // Sleeps until the next walk is due (Guard holds mutex_).
  void SleepUntilDue(std::unique_lock<std::mutex>& Guard, const std::stop_token& Stop);
  std::optional<uint32_t> Walk();

  TNvxLocalSession& session_;
  TOptions options_;
  mutable std::mutex mutex_;
  std::condition_variable_any wakeUp_;
  std::condition_variable walked_;
  bool wakeRequested_ = false;
  bool idleLockNoted_ = false;
  // The last walk's answer: milliseconds until a lock may go idle, none while no lock waits for it.
  std::optional<uint32_t> nextWalkDue_;
  // Whether NoteIdleLock tells the thread (set before each walk, cleared by a
  // walk that found a deadline and by the first note).
  std::atomic<bool> listening_{true};
  uint64_t walks_ = 0;
  uint64_t walksStarted_ = 0;
  std::jthread thread_;
};

// ---------------------------------------------------------------------------
// The session

// One column of a new table, as table creation takes it.
TNvxColumnInfoRec NvxColumnSpec(std::string_view Name, int16_t Type, int32_t Size = 0, std::string_view Detail = {},
                                uint8_t Attributes = 0);

// A table to create (CreateTable).
struct TNvxNewTable {
  // The table's name or path; ".dat" when it has no extension.
  std::string Name;
  // "*" for the built-in collation.
  std::string Collation{TNvxServices::kBuiltInCollation};
  // Restructuring only: the table being replaced (its relation tables stay).
  nvx::engine::TNvxTable* OldTable = nullptr;
  bool CreateRelationTables = true;
  const TNvxCandidateKeyDefs* CandidateKeys = nullptr;
  const TNvxCheckDefs* Checks = nullptr;
  const TNvxForeignKeyDefs* ForeignKeys = nullptr;
  TNvxFieldSpecList Specs;
  int32_t Capacity = 1000;
  // 1 to 5; anything else is 5.
  int16_t Level = 5;
  std::u16string Key;
  // temDefault: the database's default encryption and key.
  TNvxEncryptionMethod Encryption = temDefault;
};

// ---------------------------------------------------------------------------
// Restructuring and copying tables

// Asked while records are copied: (done, total); the answer 1 cancels.
using TNvxCopyProgress = std::function<int16_t(int32_t Done, int32_t Total)>;

// A source column and the target column its values go to.
struct TNvxColumnPair {
  int16_t Source = 0;
  int16_t Target = 0;
};
using TNvxColumnPairs = std::vector<TNvxColumnPair>;

// What a record copy did: the records written, those a unique index of the
// target refused, and the values stored changed to fit their new column (a
// text cut to a shorter column or a character its code page lacks, a Float
// rounded into an integer column).
struct TNvxCopyCount {
  int32_t Written = 0;
  int32_t Refused = 0;
  int32_t Changed = 0;
};

// The new structure of a table (AlterTable). The SourceColumn of each column
// names the old column whose values fill it (0: a new column with defaults).
struct TNvxAlteration {
  std::string Collation{TNvxServices::kBuiltInCollation};
  const TNvxCandidateKeyDefs* CandidateKeys = nullptr;
  const TNvxCheckDefs* Checks = nullptr;
  const TNvxForeignKeyDefs* ForeignKeys = nullptr;
  TNvxFieldSpecList Specs;
  int32_t Capacity = 1000;
  int16_t Level = 5;
  // Empty: the table's present key, unless Encryption is temNone.
  std::u16string Key;
  TNvxEncryptionMethod Encryption = temDefault;
  TNvxCopyProgress Progress;
};

// The points of a restructure at which the test hook is called.
// FileRenamed: after each file renamed in the swap; OldMovedAside: after the
// last of the old table's files; NewInPlace: once the swap is committed;
// OldFileDeleted: after each of the old table's files deleted then.
enum class TNvxRestructureStage { RecordCopied, FileRenamed, OldMovedAside, NewInPlace, OldFileDeleted };

class TNvxLocalSession : public TNvxSession {
public:
  // The system tables' names.
  static constexpr std::string_view kUserTables = "sys_UserTables";
  static constexpr std::string_view kUserColumns = "sys_UserColumns";
  // The name of every slot's accessor in the default context.
  static constexpr std::string_view kDefaultAccessorName = "Session_Default";
  // The name of a slot's accessor after its table was restructured.
  static constexpr std::string_view kRestructuredAccessorName = "AlterTable_Base";
  // Kinds of database for CreateDatabase.
  static constexpr uint8_t kSingleFileDatabase = 1;
  static constexpr uint8_t kDirectoryDatabase = 0;
  // How often the host is asked for a table's password before -38 stands.
  static constexpr int32_t kMaxPasswordPrompts = 5;
  // Columns of sys_UserTables and sys_UserColumns.
  static constexpr int16_t kNameColumn = 1;
  static constexpr int16_t kFileNameColumn = 2;
  static constexpr int16_t kKeyColumn = 3;
  static constexpr int16_t kColumnTableColumn = 1;
  static constexpr int16_t kColumnNameColumn = 2;
  static constexpr int16_t kColumnTypeColumn = 3;

  TNvxLocalSession();
  // Done, when Init ran and Done did not.
  ~TNvxLocalSession() override;
  TNvxLocalSession(const TNvxLocalSession&) = delete;
  TNvxLocalSession& operator=(const TNvxLocalSession&) = delete;

  // ==== the session base

  // A database is open.
  bool IsOpen() override;
  // Creates the services object for Handle and installs the session's hooks
  // in it: 0. The language core must be registered.
  int16_t Init(int16_t Handle) override;
  // Closes the database and frees the services object.
  void Done() override;

  TNvxServices& Services() const { return *services_; }
  int16_t Handle() const noexcept;
  char DecimalSeparator() const { return services_->DecimalSeparator; }
  // The language's compiler and evaluator; none while no database is open.
  TNvxCoder* Coder() const noexcept;
  TNvxSolver* Solver() const noexcept;

  // ==== databases (host options are read by OpenDatabase)

  // The container file or the directory, as the host named it.
  std::string Location;
  bool Exclusive = false;        // tables are opened for exclusive use
  bool ReadOnly = false;         // tables are opened without rights
  bool UnlockedReadOnly = false; // ... and then without their lock file
  bool SecureFlush = false;      // OpenTableWithRetry opens write-through
  // Kilobytes of page cache this session adds while its database is open.
  int32_t CacheBudget = 40960;
  // How the tables this session opens wait (tests give a clock of their own);
  // Aborted is always the session's UserAborted.
  nvx::engine::TNvxTableTiming TableTiming;
  // The unlock thread's period and tick count.
  TNvxUnlockThread::TOptions UnlockOptions;

  // The database's location, given in code page 1252 or in UTF-8 (NvxEnginePath).
  void SetLocation(std::string_view Text);
  // The key of the system tables, and of new tables while there are none.
  void SetDefaultKey(std::u16string_view Key) { defaultKey_ = Key; }

  // Creates a single-file container (Kind 1; ".nvxd" is added to a name
  // without extension) or a directory, with the two system tables when asked.
  // -54 when the container's name exists or the folder or file cannot be
  // made; otherwise the first failure of making the system tables. A failure
  // leaves nothing of what this call made. Raises platform::Exception while a
  // database is open.
  TNvxResult CreateDatabase(uint8_t Kind, std::string_view Location, std::u16string_view Key,
                            TNvxEncryptionMethod Encryption, bool WithSystemTables);
  // Opens the database of Location: a container file, or a directory (the
  // folder of any other file named). -37 when it is neither, or the container
  // cannot be opened; a system table that cannot be opened fails the open
  // with its error.
  TNvxResult OpenDatabase();
  // Stops the unlock thread, closes every slot and releases the database.
  TNvxResult CloseDatabase();

  bool IsSingleFileDatabase() const;
  bool HasSystemTables() const noexcept { return hasSystemTables_; }
  // The method of sys_UserTables while there are system tables, else temNone.
  TNvxEncryptionMethod DefaultEncryption() const;
  // While closed, the key set by SetDefaultKey; while open with system tables,
  // the key of sys_UserTables; else none.
  std::u16string DefaultKey() const;
  // The database's folder, ending in "/" (the container's folder for a
  // single-file database); empty while closed.
  const std::string& DatabaseFolder() const noexcept { return databaseFolder_; }
  // Whether the data file of Name (".dat" added when it has no extension) exists.
  bool TableFileExists(std::string_view Name);
  // The names of the database's tables: the rows of sys_UserTables, or the
  // ".dat" and ".rel" files of the database.
  void ListTables(std::vector<std::string>& Names);

  // ==== slots and lookups

  TNvxRelation* RelationBySlot(TNvxRltnIdx Slot) const noexcept;
  // The engine table in Slot; none for an empty slot or another relation.
  nvx::engine::TNvxTable* EngineTableBySlot(TNvxRltnIdx Slot) const noexcept;
  // The slot of the relation that the alias in Slot stands for; 0 when Slot
  // holds no alias.
  TNvxRltnIdx AliasBaseSlot(TNvxRltnIdx Slot) const noexcept;
  bool SlotInUse(TNvxRltnIdx Slot) const noexcept { return RelationBySlot(Slot) != nullptr; }
  bool IsOpenSlot(TNvxRltnIdx Slot) const;
  TNvxRltnIdx FirstEmptySlot() const noexcept;
  TNvxRltnIdx FirstFreeSlot() const noexcept { return FirstEmptySlot(); }
  TNvxRltnIdx HighestSlot() const noexcept;
  void GetOpenSlots(TNvxRltnSet& Set) const noexcept { Set = openSlots_; }
  int32_t RelationHandle(TNvxRltnIdx Slot) const noexcept;
  static TNvxRltnIdx SlotOfRelationHandle(int32_t Number) noexcept { return static_cast<TNvxRltnIdx>(Number & 0xFF); }
  int32_t CountRegisteredRelations() const;
  // The slot of the open relation of that table name (0 when none): a name
  // with a folder finds only a table in that folder; a bare name without
  // extension finds a relation table too.
  TNvxRltnIdx SlotByName(std::string_view Name) const;
  TNvxRelation* RelationByName(std::string_view Name) const { return RelationBySlot(SlotByName(Name)); }
  static bool SameTableName(std::string_view A, std::string_view B);
  TNvxAccessor* DefaultAccessor(TNvxRltnIdx Slot) const noexcept;
  TNvxDbContext& DefaultContext() const noexcept { return *defaultContext_; }
  // The tree of linked tables over the open slots.
  TNvxAdlModel& LinkModel() const noexcept { return *linkModel_; }
  // The data file of a table name, inside the open database (or, before one
  // is open, inside Location or the current folder): a name without folder
  // lies in the database's folder (the container's root), a relative path
  // below it; ".dat" is added to a name without extension. A name that
  // leaves the database (an absolute path elsewhere, ".." above it, a folder
  // inside a container) is refused: error 26 with the name. The session's
  // private folder (temporary tables) counts as inside. This is the one path
  // rule of every file the session names: "." and ".." are taken, and a
  // symbolic link on the way that leads out of both folders refuses the name.
  TNvxResult TableFileName(std::string_view Name, std::string& FileName) const;
  // Whether a full file path (a table's, an index's, a journal's) passes the
  // path rule: inside the database's folder or the private folder once links
  // are followed; any name inside a container.
  bool PassesPathRule(std::string_view FileName) const;
  // The name a table file is listed under in sys_UserTables: relative to the
  // database, so that a database moved elsewhere still finds its tables.
  std::string StoredTableFileName(std::string_view FileName) const;
  bool NvxColumnExists(int32_t Number, int16_t Column) const;
  // Entries of 3 bytes: relation number byte, 16-bit column.
  bool NvxAllColumnsExist(const uint8_t* List, int32_t Count) const;
  bool SlotsAreOpen(const TNvxRltnSet& Set) const noexcept;
  std::string NvxUniqueRelationName(std::string_view Name);
  // "table.column" in a slot of Set, or a bare column name in the lowest slot
  // of Set that has it.
  bool ResolveColumnName(std::string_view Text, const TNvxRltnSet& Set, int16_t& Column, TNvxRltnIdx& Slot) const;

  // ==== opening and closing relations

  // Opens the table Name into the first empty slot: the slot. Key: the
  // table's password (empty: DefaultKey()). Unless IgnoreOptions, Exclusive,
  // ReadOnly and UnlockedReadOnly change Flags. OpenLinked opens the relation
  // tables of its Relation columns too.
  TNvxResult OpenTable(std::string_view Name, std::u16string_view Key, bool IgnoreOptions, bool Tolerant,
                       bool OpenLinked, uint16_t Flags);
  // The slot of the table when it is open (taken over when it was released,
  // see TakeOverReleased); else OpenTable, trying once
  // without rights when the file may not be written and DemandWrite is not
  // set, and asking the host's password callback (at most
  // kMaxPasswordPrompts times) while the key is wrong.
  TNvxResult OpenTableWithRetry(std::string_view Name, std::u16string_view Key, bool DemandWrite, bool OpenLinked,
                                uint16_t Flags);
  // An alias relation over Relation in the first free slot (-94 when none):
  // the slot.
  TNvxResult OpenAlias(std::string_view AliasName, TNvxRelation& Relation);
  // Puts an open relation (a result set) into the first free slot with its
  // default accessor on its first record: the slot.
  TNvxResult AddRelation(std::unique_ptr<TNvxRelation> Relation);
  // Closes the relation in Slot (a temporary table goes with its files); with
  // CloseLinked its relation tables too; with FreeSlot the slot is emptied.
  // -175 while another user needs it. It closes for good: an engine table
  // that holds changes of the running transaction undoes them, and the
  // commit fails (see EndTransaction).
  TNvxResult CloseRelation(TNvxRltnIdx Slot, bool CloseLinked, bool FreeSlot);
  // A user (a statement, a cursor link, a program's handle) gives up the
  // table it opened in Slot: it closes with its relation tables, except that
  // an engine table holding changes of the running transaction stays open in
  // its slot until the transaction ends (only its end keeps or undoes them),
  // and also while another user still needs it; then it closes.
  TNvxResult ReleaseRelation(TNvxRltnIdx Slot);
  // A new user takes the open table in Slot: one released and waiting for
  // the transaction's end no longer closes then. Whether it was waiting (the
  // new user then owns it and releases it).
  bool TakeOverReleased(TNvxRltnIdx Slot);
  // -175 naming the table while the table in Slot holds changes of the
  // running transaction: closing it for good now would undo them.
  TNvxResult CheckNoTransactionChanges(TNvxRltnIdx Slot);
  void CloseRelations(bool TemporaryOnly, bool IncludeSystem);
  void CloseSlotSet(TNvxRltnSet Set);
  void FreeSlot(TNvxRltnIdx Slot);
  // -175 (not recorded) while more than the default accessor listens to the
  // relation, an alias stands over it or a Relation column uses it.
  TNvxResult CheckNotInUse(TNvxRltnIdx Slot) const;
  // Binds the Link and Relation columns of every open relation from First on
  // to the slots of their tables.
  void ResolveLinkColumns(TNvxRltnIdx First = kNvxFirstSlot);

  // ==== lock sets and transactions (NvxLocSessLocks.cpp)
  //
  // A lock set locks the relations of several slots in one call, in the
  // set's ascending or the array's given order; when one of them refuses, the
  // locks taken before are given back (in reverse order) and its failure is
  // returned. Array entries of 0 are skipped; a negative entry ends the array.
  // A slot that holds no relation refuses with error 58.

  TNvxResult ReadLockSet(const TNvxRltnSet& Set);
  TNvxResult ReadLockArray(const TNvxRltnArray& Array);
  TNvxResult WriteLockArray(const TNvxRltnArray& Array);
  // ReadUnlock on every member in ascending order; stops at the first failure.
  TNvxResult ReadUnlockSet(const TNvxRltnSet& Set);

  // 183 while a transaction runs; else the transaction runs. The engine
  // tables journal their changes and keep their write lock until its end.
  TNvxResult StartTransaction();
  // 0 when none runs. 170 (with the table's name) while a relation still has
  // a read lock or more than the transaction's write lock: the transaction
  // keeps running. Otherwise every engine table commits (or rolls back) its
  // part and gives up the transaction's write lock. A table that fails does
  // not stop the others: the first failure is returned, and a table whose
  // commit fails undoes its part, so that no journal stays behind. A commit
  // after a table had to close and undo its part (see CloseRelation) undoes
  // the others too and fails with error 3 naming that table.
  TNvxResult EndTransaction(bool Commit);
  bool TransactionRuns() const;

  // ==== referential integrity (NvxLocSessIntegrity.cpp)
  //
  // The session enforces the foreign keys of the engine tables it opens: the
  // tables call these through the hooks OpenTable installs. Rules act only
  // between tables open in this session.

  // Before a child record is written: 0 when the parent table holds the key
  // of its foreign-key columns; 179 (the foreign key's name) when not; 184
  // when the parent table is no longer open; 6 when the child's index of the
  // foreign key cannot be opened.
  TNvxResult CheckParentExists(TNvxRelation& Child, const TNvxForeignKeyDef& ForeignKey, const uint8_t* Record);
  // Around a parent record's rewrite: before it (Before), a key change that
  // children still reference under a no-action rule refuses with 180; after
  // it, cascade rules give the children the new key.
  //
  // A change is all or nothing for the rules: before it, the whole change is
  // checked through every cascade it sets off (the children's children under
  // their own rules), so a step that a no-action rule refuses refuses the
  // change before any record of it changed, in or outside a transaction.
  // A rule concerns the children only when the last parent record that
  // holds the old key changes it or goes: while another parent record holds
  // the key, the children keep it and nothing is refused or cascaded.
  TNvxResult ApplyUpdateRules(TNvxRelation& Parent, const uint8_t* NewRecord, bool Before, const uint8_t* OldRecord);
  // Around a parent record's deletion: before it, children under a no-action
  // rule refuse it with 180 (also where a cascade would reach them); after
  // it, cascade rules delete the children. As ApplyUpdateRules.
  TNvxResult ApplyDeleteRules(TNvxRelation& Parent, bool Before, const uint8_t* Record);
  // Whether an open table's foreign key refers to Parent.
  bool HasChildTables(TNvxRelation& Parent);
  // Names of the temporary accessors the rules walk the children with.
  static constexpr std::string_view kUpdateIntegrityAccessor = "UpdateIntegrity_Temp";
  static constexpr std::string_view kDeleteIntegrityAccessor = "DeleteIntegrity_Temp";

  // ==== creating tables and the system tables

  // Creates the files of a new table (and the relation tables of its Relation
  // columns); the table is not left open. A failure leaves no file of it.
  TNvxResult CreateTable(const TNvxNewTable& Table);
  // A table of PrivateDir named BaseName, "_" and 8 random letters, open
  // exclusively with every right and deleted with its files when it closes:
  // the slot (-60 when it cannot be opened).
  TNvxResult CreateTemporaryTable(std::string_view BaseName, const TNvxFieldSpecList& Specs);
  // A table Name with the columns of the relation in Slot (auto-number
  // columns get AutoNumberParam); Level 0 or below: the source's.
  TNvxResult CopyTableStructure(TNvxRltnIdx Slot, std::string_view Name, int16_t Level, int32_t AutoNumberParam);
  // Checks the indexes of the relation in Slot, or of every one for 0, into a
  // new temporary report table: its slot.
  TNvxResult CheckTables(TNvxRltnIdx Slot);
  // OpenTable with the session's options and linked tables, then RegisterTable.
  TNvxResult OpenUserTable(std::string_view Name, std::u16string_view Key, bool Tolerant, uint16_t Flags);
  // Lists an opened user table in the system tables (once).
  TNvxResult RegisterTable(TNvxRelation& Table);
  TNvxResult UnregisterTable(TNvxRelation& Table);

  // ==== restructuring, copying, deleting and renaming (NvxLocSessRestructure.cpp)

  // Whether values of the source column can be stored into the target column.
  bool FieldsCompatible(TNvxRltnIdx SourceSlot, int16_t SourceColumn, TNvxRltnIdx TargetSlot, int16_t TargetColumn);
  // For every source column (auto-numbers only when asked), the target
  // column of the same name when there is one and it is compatible.
  void MatchingColumns(TNvxRltnIdx TargetSlot, TNvxRltnIdx SourceSlot, bool IncludeAutoNumber,
                       TNvxColumnPairs& Pairs);
  // Copies every record of SourceSlot that satisfies Condition (a condition
  // text of the session's language over SourceSlot; empty: every record)
  // into TargetSlot, column by column as Pairs say (long values too; a value
  // of another type is converted as access/session/NvxColumnRetype.h says).
  // Records a unique index of the target refuses are counted in
  // Count.Refused, not written; values changed to fit in Count.Changed. 114 when Progress or Cancel stops the copy; 7 when Condition
  // cannot be compiled; else the first write or evaluation error.
  TNvxResult CopyRecords(TNvxRltnIdx SourceSlot, TNvxRltnIdx TargetSlot, const TNvxCopyProgress& Progress,
                         std::u16string_view Condition, const TNvxColumnPairs& Pairs, TNvxCopyCount& Count);
  // Gives the engine table in Slot a new structure. The records are copied
  // into a new table beside it, then the new table replaces the old one; on
  // any failure (a cancel: 114; records a new unique index refuses: 30; a
  // column that cannot take its source column's values: 44; a value that does
  // not convert: its conversion's error, naming the columns and the record;
  // a dropped column that an index holds: 28 naming the index) the old table
  // stays whole and open in Slot. Success is 0, or the number of values the
  // new columns took changed (cut texts, rounded numbers; at most 32767).
  TNvxResult AlterTable(TNvxRltnIdx Slot, const TNvxAlteration& Alteration);
  // The working name a restructure of the table of FileName builds under,
  // and the name the old table is moved aside to meanwhile.
  static std::string RestructureWorkingName(std::string_view FileName);
  static std::string RestructureBackupName(std::string_view FileName);
  // How a restructure holds the old and the new table: every right, alone.
  static constexpr uint16_t kRestructureOpenFlags = kNvxOpenRights | kNvxOpenExclusive; // 0x10F
  // Finishes or undoes the swap of a restructure that stopped in it (a crash),
  // as its marker says (access/session/NvxRestructureSwap.h): a committed
  // swap is finished, a pending one undone and its working files deleted.
  // 103 naming the table while another session's swap is in progress; a
  // failure names the file it failed on. Nothing to do without a marker.
  TNvxResult RecoverRestructure(const std::string& FileName);
  // Deletes a table with its files, its relation tables (RelationMode 0:
  // none, 1: all, 2: those of columns not in Keep) and its system-table rows.
  // The table must not be open in another session or process (103).
  TNvxResult DeleteTable(std::string_view Name, std::u16string_view Key, uint8_t RelationMode,
                         const std::vector<int16_t>& Keep = {});
  // Renames a table's files and its system-table rows; the table must not be
  // open in another session or process (103); 35 when NewName is open.
  TNvxResult RenameTable(std::string_view OldName, std::string_view NewName, std::u16string_view Key);
  // Called at the points of a restructure named by TNvxRestructureStage
  // (tests stop the process there).
  std::function<void(TNvxRestructureStage)> RestructureHook;

  // ==== abort and stop flags

  // A request to stop, set by the host (from any thread) or by a progress
  // callback.
  std::atomic<bool> Cancel{false};
  // Set by the language runtime when it stopped because of Cancel.
  uint8_t Aborted = 0;
  // The abort key and the host's abort callback are asked only while set.
  uint8_t AbortKeyEnabled = 1;
  // Set by the language's Halt.
  uint8_t HaltFlag = 0;
  // The host's abort callback: true asks the running work to stop. It may
  // handle the user's input (and set Cancel for the abort key) but takes
  // nothing else out of the input.
  void SetAbortPoll(std::function<bool()> Poll) { abortPoll_ = std::move(Poll); }
  // Cancel is set; or, while AbortKeyEnabled, the first waiting key message
  // of the keyboard (platform::CurrentKeyboard) is U with Ctrl held (it is
  // taken out of the queue and sets Cancel), or the abort callback says so.
  // Any other key stays in the queue.
  bool UserAborted();
  // While at least one scope lives, a program or a long engine operation
  // runs and the abort key belongs to it: the host's key filter asks
  // AbortKeyActive before it takes the key as an abort.
  class TAbortScope {
  public:
    explicit TAbortScope(TNvxLocalSession& Session) : session_(Session) { ++session_.abortScopes_; }
    ~TAbortScope() { --session_.abortScopes_; }
    TAbortScope(const TAbortScope&) = delete;
    TAbortScope& operator=(const TAbortScope&) = delete;

  private:
    TNvxLocalSession& session_;
  };
  bool AbortKeyActive() const noexcept { return abortScopes_.load() > 0; }

  // ==== the unlock thread's side

  // The unlock thread's walk: under the session's critical section (tried,
  // never waited for), every engine table gives up a lock idle since before
  // Now. Answers the milliseconds until the earliest table has a lock to give
  // up (0: the section or a table was busy), none when no table keeps one.
  std::optional<uint32_t> ReleaseIdleLocks(uint32_t Now);
  TNvxUnlockThread* UnlockThread() const noexcept { return unlockThread_.get(); }

private:
  friend class TNvxDbContext;

  // ---- databases (NvxLocSessDatabase.cpp)
  TNvxResult CreateSystemTables(std::u16string_view Key, TNvxEncryptionMethod Encryption);
  TNvxResult AttachFileSystems(bool SingleFile, const std::string& ContainerName);
  void WriteMarkerFile();
  TNvxResult OpenSystemTables();
  void OpenListedTables();
  void StartLanguage();
  void StopLanguage() noexcept;
  void ReleaseDatabase() noexcept;
  nvx::engine::TNvxTable* SystemTable(TNvxRltnIdx Slot) const;
  // Calls Visit with every record of the system table in Slot, in physical
  // order, under its read lock.
  void ReadSystemRows(TNvxRltnIdx Slot, const std::function<void(TNvxRelation&, const uint8_t*)>& Visit) const;

  // ---- slots (NvxLocSessSlots.cpp)
  // Puts Relation into Slot: relation number, slot entry, open slots and the
  // process's relation list, under the session's critical section.
  void InstallRelation(TNvxRltnIdx Slot, std::unique_ptr<TNvxRelation> Relation);
  // Empties Slot and hands its relation over (the link model keeps its links).
  std::unique_ptr<TNvxRelation> TakeRelationOut(TNvxRltnIdx Slot);
  // The first empty slot after closing what may be closed; 0 (error 94
  // recorded) when there is none.
  TNvxRltnIdx TakeEmptySlot(bool TemporaryFirst);
  void CreateDefaultAccessor(TNvxRltnIdx Slot);
  std::unique_ptr<nvx::engine::TNvxTable> NewTable();
  uint16_t EffectiveFlags(uint16_t Flags, bool IgnoreOptions) const;
  TNvxResult OpenRelationTables(nvx::engine::TNvxTable& Table, uint16_t Flags);
  void BindChecks(TNvxRelation& Relation, TNvxRltnIdx Slot);
  // Asks the host's password callback for the key of a table that refused
  // the one it was given (-38), and opens the table with each answer.
  TNvxResult AskForPassword(std::string_view Name, uint16_t Flags, bool OpenLinked);
  // Closes Table, the temporary table in Slot, frees the slot and deletes the table's files.
  TNvxResult CloseTemporaryTable(TNvxRltnIdx Slot, nvx::engine::TNvxTable& Table);
  // Closes and frees every alias, whoever still uses it, each before the
  // relation it stands over.
  void CloseAliases();
  // True when the column's relation table is open.
  bool ResolveRelationColumn(TNvxRelation& Relation, TNvxAdlColumnDef& Column);
  void ResolveLinkColumn(TNvxRelation& Relation, TNvxRltnIdx Slot, int16_t Number, TNvxAdlColumnDef& Column);

  // ---- lock sets and integrity (NvxLocSessLocks.cpp, NvxLocSessIntegrity.cpp)
  TNvxResult LockInOrder(const std::vector<TNvxRltnIdx>& Slots, bool Write);
  // Ends the running transaction without asking for locks first (closing).
  TNvxResult FinishTransaction(bool Commit);
  // Whether the engine table in Slot holds changes of the running transaction.
  bool HoldsTransactionChanges(TNvxRltnIdx Slot);
  // Closes what was released and waited for the transaction's end; what
  // another user still needs keeps waiting for that user's release.
  void CloseHeldTables();
  void InstallIntegrityHooks(TNvxRelation& Relation);
  struct TRule;
  // Records already met by one change's check (table, record number).
  using TVisitedRecords = std::set<std::pair<const TNvxRelation*, int32_t>>;
  TNvxResult ApplyRules(TNvxRelation& Parent, bool Update, bool Before, const uint8_t* OldRecord,
                        const uint8_t* NewRecord);
  // The foreign keys of the open engine tables that refer to Parent.
  TNvxResult RulesOf(TNvxRelation& Parent, bool Update, std::vector<TRule>& Rules);
  // Whether the change concerns the rule's children: the referenced key
  // changes, and no other parent record (besides the changed one while it is
  // Stored) holds the old key.
  TNvxResult ConcernsChildren(const TRule& Rule, const uint8_t* OldRecord, const uint8_t* NewRecord, bool Stored,
                              bool& Concerned);
  // The whole change before any part of it is made: every rule it sets off,
  // through the cascades to the children's children; the first refusal.
  TNvxResult CheckRules(TNvxRelation& Parent, bool Update, const uint8_t* OldRecord, const uint8_t* NewRecord,
                        TVisitedRecords& Visited);
  TNvxResult CheckCascade(const TRule& Rule, const uint8_t* OldRecord, const uint8_t* NewRecord,
                          TVisitedRecords& Visited);
  TNvxResult ApplyRule(const TRule& Rule, const uint8_t* OldRecord, const uint8_t* NewRecord);

  // ---- creation (NvxLocSessCreate.cpp)
  struct TNotedRelationColumn {
    int16_t Column = 0;
    std::string Partner;   // the partner table ("@": the table itself)
    std::string TableName; // the relation table's file name, without folder
  };
  TNvxResult CheckNewTableName(std::string_view Name, int16_t Level);
  TNvxResult AddNewColumns(nvx::engine::TNvxTable& Table, const TNvxNewTable& Definition,
                           std::vector<TNotedRelationColumn>& Noted, std::string& DisplaySpec, bool& DisplayFlag);
  TNvxResult CompileDefinition(nvx::engine::TNvxTable& Table, TNvxRltnIdx Slot, const TNvxNewTable& Definition,
                               const std::string& DisplaySpec);
  TNvxResult CreateRelationTable(const std::string& OwnerFileName, const std::string& Folder,
                                 const TNotedRelationColumn& Column, const TNvxNewTable& Owner, int16_t Level);
  TNvxResult AppendRow(TNvxRelation& Table, const std::vector<std::pair<int16_t, std::u16string>>& Values);
  // Deletes the rows of a system table whose Column holds Name (byte for
  // byte): the first one, or all.
  TNvxResult DeleteSystemRows(TNvxRltnIdx Slot, int16_t Column, std::string_view Name, bool FirstOnly);

  // ---- restructuring (NvxLocSessRestructure.cpp)
  TNvxResult ReopenSlot(TNvxRltnIdx Slot, uint16_t Flags, bool Tolerant);
  TNvxResult CarryIndexes(nvx::engine::TNvxTable& Old, nvx::engine::TNvxTable& New, const TNvxColumnPairs& Pairs,
                          int32_t Capacity);
  TNvxResult CarryFulltextIndexes(nvx::engine::TNvxTable& Old, nvx::engine::TNvxTable& New,
                                  const TNvxColumnPairs& Pairs, const TNvxCopyProgress& Progress);
  // ---- the swap of a restructure (NvxLocSessSwap.cpp)
  // Puts the new table in NewSlot in the place of Old (both are closed);
  // Committed tells whether it stands (else the old table is back in place).
  TNvxResult SwapRestructured(nvx::engine::TNvxTable& Old, TNvxRltnIdx NewSlot, bool& Committed);
  // The table of FileName opened alone and whole, or null with the error recorded.
  std::unique_ptr<nvx::engine::TNvxTable> OpenWhole(const std::string& FileName, std::u16string_view Key);
  // After the commit: the old files go, indexes lose their working names,
  // the marker goes last. Table is the new table, open; it is closed.
  TNvxResult FinishSwap(ThvFileSystem& Files, TNvxSwapMarker& Marker, nvx::engine::TNvxTable& Table);
  TNvxResult RecoverSwap(ThvFileSystem& Files, const std::string& FileName, TNvxSwapMarker& Marker);
  TNvxResult DeleteTableFiles(TNvxRltnIdx Slot, uint8_t RelationMode, const std::vector<int16_t>& Keep);
  TNvxResult RenameSystemRows(std::string_view OldName, std::string_view NewName, std::string_view NewFileName);

  // ---- file names (NvxLocSessPaths.cpp)
  std::string DatabaseRoot() const;
  // TableFileName without recording an error.
  bool ResolveTableFileName(std::string_view Name, std::string& FileName) const;
  // The name to open for a FileName listed in sys_UserTables: a name that
  // lies outside the database (a database moved from elsewhere) is looked for
  // in the database's folder.
  std::string ListedTableName(std::string_view FileName) const;

  // ---- abort
  std::function<bool()> abortPoll_;
  std::atomic<int32_t> abortScopes_{0};

  std::unique_ptr<TNvxServices> services_;
  bool initialized_ = false;
  std::u16string defaultKey_;
  bool hasSystemTables_ = false;
  TNvxRltnIdx userTablesSlot_ = 0;
  TNvxRltnIdx userColumnsSlot_ = 0;
  // The open database's folder with a "/" at its end; empty while closed.
  std::string databaseFolder_;
  // Guards the slots against the unlock thread; declared before what it guards.
  mutable platform::CriticalSection lock_{platform::TLockLevel::Session};
  std::array<std::unique_ptr<TNvxRelation>, kNvxLastSlot + 1> slots_; // entry s: the relation of slot s
  TNvxRltnSet openSlots_{};
  // The slot of the relation each alias slot stands over; 0 for other slots.
  std::array<TNvxRltnIdx, kNvxLastSlot + 1> aliasBase_{};
  // Slots released by their users whose close waits for the running
  // transaction's end (or, after it, for the last other user).
  TNvxRltnSet heldForTransaction_{};
  // A table that closed in the running transaction and undid its part: the
  // commit must fail. Empty while none did.
  std::string transactionPartLost_;
  std::unique_ptr<TNvxDbContext> defaultContext_;
  std::unique_ptr<TNvxAdlModel> linkModel_;
  std::unique_ptr<TNvxUnlockThread> unlockThread_;
  // Cache kilobytes added to the page manager by the open database.
  int32_t cacheAdded_ = 0;
};

// ReadUnlock or WriteUnlock on the relation of every non-zero entry of Array
// (up to the first negative one) in the session of Handle; failures are
// ignored. 0.
int16_t NvxReadUnlockArray(int16_t Handle, const TNvxRltnArray& Array);
int16_t NvxWriteUnlockArray(int16_t Handle, const TNvxRltnArray& Array);

// The local session of Handle; none for a free handle; platform::EInvalidCast
// for a session of another kind.
TNvxLocalSession* NvxGetLocalSession(int16_t Handle);
