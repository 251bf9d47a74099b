#pragma once
// The variable store of one session: the symbol and variable store of the
// language runtime.
//
// It holds, in tables numbered from 1:
// - the units (loaded modules and jobs, at most 500) with their blocks,
// - the procedures declared in them (at most 5000), each with its local
//   definitions (parameters first),
// - the user variables 1..8192 (number n in slot n) and the system variables
//   8193..8704 (system variable k has number 8192 + k),
// - the list of used units, which is the search order of every lookup (from
//   its last entry to its first),
// - the frame markers that make a run of slots the locals of the running
//   procedure: numbers above FrameBase are the locals, addressed by local
//   numbers (bit 15 set, low bits = slot - FrameBase); while a call creates its
//   locals, PendingBase hides the new slots from lookups.
//
// Results are engine error numbers (foundation/NvxErrors.h): operations
// that return a variable number return it (> 0) or minus the error; the
// others return 0 or the error as each says. Operations marked (R) take a
// variable number as the byte code carries it and resolve a local number
// first. A number that names no variable, or a variable of the wrong class,
// gives an error result, never an exception.
//
// Save and restore keep the strict last-in first-out order of the session's
// TNvxStack, which the store shares with the sorter, the accessors and the
// language runtime: each save pushes one block there and each restore pops
// it. The variables, units and procedures saved stay owned by the store
// (typed, not as byte images) until they are restored; a restore whose block
// is not on top of the stack raises ENvxStackError, since the stack's users
// then lost their order.
//
// The tables go to and come from RAM files (the compiled program file); see
// doc/formats/program-tables.md for the byte layout. Readers check every
// count and every value they read: a count above its table's limit gives 1,
// a truncated or damaged table gives 2 (also set as RamFileError); nothing
// read is half-entered.
//
// One store belongs to one session and is used on its thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/NvxVariant.h"
#include "language/variables/Nvx02Host.h"
#include "language/files/NvxRamFiles.h"
#include "language/variables/NvxVarsVariables.h"
#include "storage/NvxServicesSlots.h"
#include "storage/NvxVariables.h"

class TNvxServices;
class TNvxSorter;
class TNvxStack;
class TNvxStatisticFunction;
class TNvxUserAggregate;

inline constexpr int32_t kMaxUnits = 500;
inline constexpr int32_t kMaxProcedures = 5000;
inline constexpr int32_t kMaxUserVariables = 8192;
inline constexpr int32_t kMaxSystemVariables = 512;
inline constexpr uint16_t kNoFrame = 0xFFFF;
inline constexpr uint16_t kLocalNumberBit = 0x8000;

// Unit kinds and states.
inline constexpr uint8_t kUnitModule = 0;
inline constexpr uint8_t kUnitKeepsDefinitions = 1;
inline constexpr uint8_t kUnitJob = 2;
inline constexpr uint8_t kUnitAdded = 0;
inline constexpr uint8_t kUnitCompiling = 1;
inline constexpr uint8_t kUnitCompiled = 2;

// The system variables, by their index k (number 8192 + k).
inline constexpr int32_t kSysFehler = 1;
inline constexpr int32_t kSysHeute = 2;
inline constexpr int32_t kSysJetzt = 3;
inline constexpr int32_t kSysZeile = 4;
inline constexpr int32_t kSysSeite = 5;
inline constexpr int32_t kSysNvxPfad = 6;
inline constexpr int32_t kSysToMargin = 7;
inline constexpr int32_t kSysBrowser = 8;
inline constexpr int32_t kSysEingabe = 9;
inline constexpr int32_t kSysError = 10; // added by the session

// The version byte that begins a program file written by this system; a file
// that begins otherwise is of another version.
inline constexpr uint8_t kNvxProgramFileVersion = 0x22;

// A local variable definition of a procedure or of a unit.
struct TNvxLocalVarDef {
  std::string Name;
  uint16_t ValueType = 0;
  int16_t Kind = 0; // 1 single, 2 array, 3 statistic function, 4 formula
  uint8_t Flags = 0;
  TNvxRltnSet Dependencies{};
  TNvxArrayBounds Bounds; // kind 2 only
  // The variable numbers created for this definition, one per active call, newest last.
  std::vector<int32_t> Instances;
};
using TNvxLocalVarDefs = std::vector<TNvxLocalVarDef>;

struct TNvxEasyUnit {
  std::string Name;     // file name with extension, no folder; at most 255
  std::string FileName; // full file name; at most 255
  std::string Text1;    // texts of the module interpreter, kept and never read
  std::string Text2;
  uint8_t Kind = kUnitModule;
  TNvxReportBlock ReportBlock;
  TNvxUnitSettings Settings{}; // section start table
  TNvxUnitBlock UnitBlock{};   // page settings
  TNvxLocalVarDefs LocalDefs;  // a kind-1 unit's declarations
  uint8_t State = kUnitAdded;
};

struct TNvxEasyProc {
  static constexpr int16_t kStrictFlag = 1;

  int16_t Flags = 0;
  std::string Name;
  uint8_t UnitNo = 0;
  int32_t CodePosition = 0;
  int16_t ParamCount = 0;
  int16_t ResultType = 0;
  TNvxLocalVarDefs LocalDefs; // parameters first

  bool IsStrict() const noexcept { return (Flags & kStrictFlag) != 0; }
  void SetStrict(bool On) noexcept { Flags = static_cast<int16_t>(On ? Flags | kStrictFlag : Flags & ~kStrictFlag); }
};

class TNvxCoreVariables : public TNvxVariables {
public:
  // An empty store over the session's stack and sorter (not owned), with user
  // variable 1 "T-Eingabe" (String).
  TNvxCoreVariables(TNvxStack& Stack, TNvxSorter& Sorter);
  ~TNvxCoreVariables() override;
  TNvxCoreVariables(const TNvxCoreVariables&) = delete;
  TNvxCoreVariables& operator=(const TNvxCoreVariables&) = delete;

  // The variable store of a session's services when the language core made
  // it; null when another store stands there. The engine holds the store as
  // the abstract TNvxVariables (storage/NvxLanguageCore.h): this is the way
  // back to the language's own class.
  static TNvxCoreVariables* Of(TNvxServices& Services);

  // ---- construction and reset

  // The evaluator whose ExecuteGuarded evaluates formula variables and which
  // makes the objects of user aggregates; none until the session sets it.
  void SetOwner(TNvxSolver* Solver) override { owner_ = Solver; }
  TNvxSolver* Owner() const noexcept { return owner_; }
  // System variables 1-9 ("Fehler" .. "T-Eingabe"); SystemCount 9. NVX-Pfad is
  // the folder of the program's file.
  void CreateSystemVariables() override;
  int16_t AddSystemVariable(std::string_view Name, uint8_t Flags, uint8_t Unit, uint16_t ValueKind) override;
  // Appends a variable to the system table: its index, or -53 when full.
  int16_t AddSystemVariable(std::unique_ptr<TNvxVariable> Variable);
  // Frees the user variables and procedures, empties the used units, resets
  // the frames; units and system variables stay.
  void Reset() override;
  void ClearSystemVariables() override;

  // ---- units and the search order

  // The next unit number; 0 with Error 99 at 500 units (Error untouched otherwise).
  int16_t AddUnit(std::string_view Name, std::string_view FileName, int16_t& Error, uint8_t Kind,
                  std::string_view Text1, std::string_view Text2);
  // The first unit whose name equals (without regard to case; ".mod" added
  // when the name has no extension); 0 when none.
  int16_t FindUnit(std::string_view Name) const;
  // The unit a module name (".mod" added when it has no extension) means:
  // with a folder, FindUnit's; without, the one unit named so or whose file
  // name without folder is that name (units compiled from full paths); 0
  // when none or when two folders hold that name.
  int16_t FindUnitOfModule(std::string_view Name) const;
  // The same, but a name without folder means first the used unit of that
  // name (the newest first): what "unit.name" qualifies, so that a unit that
  // uses one of two folders' modules of one name reaches the one it uses.
  int16_t FindUsedUnitOfModule(std::string_view Name) const;
  TNvxEasyUnit* GetUnit(int32_t Number) noexcept;
  TNvxEasyUnit* GetCurrentUnit() noexcept { return GetUnit(currentUnit_); }
  int16_t CurrentUnitNumber() const noexcept { return currentUnit_; }
  void SetCurrentUnit(int16_t Unit) noexcept { currentUnit_ = Unit; }
  int16_t UnitCount() const noexcept { return static_cast<int16_t>(units_.size()); }
  // Saves the used units; the unit becomes the only used unit and current, State 1.
  void SelectUnit(int16_t Unit);
  // Finishes the current unit (State 2, blocks stored), restores the used
  // units and inserts the unit before their last entry: its list position.
  int32_t StoreUnitResult(const TNvxReportBlock& ReportBlock, const TNvxUnitSettings& Settings,
                          const TNvxUnitBlock& UnitBlock);
  void AppendUsedUnit(int16_t Unit);
  void InsertUsedUnit(int16_t Unit);
  bool IsUsedUnit(int16_t Unit) const;
  void ClearUsedUnits() noexcept { usedUnits_.clear(); }
  const std::vector<int16_t>& UsedUnits() const noexcept { return usedUnits_; }
  void SaveUsedUnits();
  void RestoreUsedUnits();
  // Moves the used units into the caller's list (created when absent), or
  // adopts the caller's list.
  void TakeUsedUnits(std::unique_ptr<std::vector<int16_t>>& List);
  void PutUsedUnits(std::unique_ptr<std::vector<int16_t>>& List);
  // Empties the used units and removes every unit.
  void ClearUnits();
  // Forgets the units numbered above UnitCount (also as used units) and the
  // procedures above ProcedureCount: what a passing compile added.
  void TruncateTables(int16_t UnitCount, int32_t ProcedureCount);

  // ---- procedures

  // A new procedure of the current unit; nullptr with Error 99 at 5000, or
  // 71 when the current unit declares the name already.
  TNvxEasyProc* AddProcedure(std::string_view Name, int16_t& Error);
  // The procedure of that name (a unit may qualify it: "unit.name") visible
  // in the used units, the newest first; 0 when none.
  int32_t FindProcedure(std::string_view Name) const;
  // The first procedure of the module (its file name with ".mod") whose name
  // equals without regard to case; 0 when none.
  int32_t FindModuleProcedure(std::string_view ModuleFileName, std::string_view ProcedureName);
  int32_t ProcedureCount() const noexcept { return static_cast<int32_t>(procedures_.size()); }
  TNvxEasyProc* GetProcedure(int32_t Number) noexcept;
  std::string GetProcedureName(int32_t Number) const;
  int16_t GetProcedureResultType(int32_t Number) const;
  // Per parameter: "A" array; by reference "i", "r", "Result", "?"; by value
  // "I", "R", "Result", "?".
  std::string GetProcedureSignature(int32_t Number) const;
  void AddLocalDefinition(TNvxEasyProc& Procedure, std::string_view Name, const TNvxArrayBounds& Bounds,
                          const TNvxRltnSet& Dependencies, uint8_t Flags, int16_t Kind, uint16_t ValueType);
  // Appends a definition unless one of the name is there.
  static void AppendLocalVarDef(TNvxLocalVarDefs& List, std::string_view Name, const TNvxArrayBounds& Bounds,
                                const TNvxRltnSet& Dependencies, uint8_t Flags, int16_t Kind, uint16_t ValueType);
  // Procedure > 0: whether its definitions hold the name; 0: whether a
  // variable of the current unit has it.
  bool IsDeclared(int32_t Procedure, std::string_view Name);
  // A variable above the frame base becomes a definition of the procedure:
  // its local number. A number at or below the base is returned unchanged;
  // -25 when the slot holds no single variable.
  int32_t MakeLocalDefinition(TNvxEasyProc& Procedure, std::string_view Name, int32_t Number);
  void ClearProcedures();

  // ---- variables

  // Stores the variable in the first free slot above the frame (from 1
  // without one) up to Top, else at Top + 1, in the current unit: its number;
  // -53 when no slot is left (the variable is freed).
  int32_t AddVariable(std::unique_ptr<TNvxVariable> Variable);
  // Each declaration returns the new number or minus the error (-44 for a
  // type the variable cannot hold; -53 for no slot).
  int32_t DeclareVariable(std::string_view Name, bool ByReference, uint16_t ValueType);
  int32_t DeclareArray(std::string_view Name, bool ByReference, const TNvxArrayBounds& Bounds, uint16_t ElementType);
  int32_t DeclareConstant(std::string_view Name, const TNvxVariant& Value);
  int32_t DeclareDefinedVariable(std::string_view Name, const TNvxRltnSet& Dependencies);
  int32_t DeclareStatisticFunction(std::string_view Name, uint16_t ValueType, const TNvxRltnSet& Dependencies);
  // (R) Stores the definition of a formula variable and learns its type by
  // evaluating it once (mode 0): 0; -25 when the variable is no formula.
  int16_t DefineVariable(int32_t Number, std::string_view Definition);
  // The number of the newest visible variable of that name (local number for
  // a local), else of the system variable; 0 when none.
  int32_t FindVariable(std::string_view Name) const;
  // The same for a name taken whole (never "unit.name"): the byte-code keys
  // of statistic functions and user aggregates.
  int32_t FindVariableNamed(std::string_view Name) const;
  int32_t FindSystemVariable(std::string_view Name) const;
  // A local number to its slot; other numbers unchanged; 0 for a local
  // number without a frame.
  int32_t ResolveNumber(int32_t Number) const noexcept;
  // (R) The variable, nullptr for none.
  TNvxVariable* GetVariable(int32_t Number) noexcept;
  const TNvxVariable* GetVariable(int32_t Number) const noexcept;
  TNvxVariable* GetSlot(int32_t Slot) noexcept;
  TNvxVariable* GetSystemVariable(int32_t Index) noexcept;
  // (R) The array variable; nullptr when the number names no array.
  TNvxArrayVariable* ArrayOf(int32_t Number) noexcept;
  static int32_t SystemVariableNumber(int32_t Index) noexcept { return kSystemVariableBase + Index; }
  // (R)
  bool GetNameAndType(int32_t Number, uint16_t& Type, std::string& Name) const;
  uint16_t GetVariableType(int32_t Slot) const noexcept;
  static int16_t VariableKind(const TNvxVariable* Variable) noexcept;
  bool VariableExists(int32_t Number) const noexcept;
  bool IsConstant(int32_t Number) const noexcept;
  bool IsArray(int32_t Number) const noexcept;
  bool IsStatisticFunction(int32_t Number) const noexcept;
  // (R) The dependency set of a formula variable or statistic function; empty otherwise.
  TNvxRltnSet GetDependencies(int32_t Number) const noexcept;
  // (R) A formula variable is evaluated in Mode (its level into Level; the
  // error number returned); a single variable's value is copied (0); 25 for
  // anything else.
  int16_t GetValue(uint16_t Number, uint8_t Mode, int16_t& Level, TNvxVariant& Value) override;
  int16_t GetKeyValue(uint16_t Number, uint8_t Mode, uint16_t& TypeCode, bool& IsNull,
                      TNvxKeyBuffer& Key) override;
  // (R) 0; -56 when the variable is no single variable.
  int16_t SetValue(uint16_t Number, const TNvxVariant& Value) override;
  void SetSystemInteger(int32_t Index, int64_t Value);
  // (R) Frees the variable and empties its slot; ReplaceVariable stores another there.
  void FreeVariable(int32_t Number);
  void ReplaceVariable(int32_t Number, std::unique_ptr<TNvxVariable> Variable);
  void FreeAllVariables();
  int32_t VariableCount() const noexcept { return Top(); }
  int32_t LocalVariableCount() const noexcept;
  int32_t Top() const noexcept { return static_cast<int32_t>(slots_.size()); }
  int32_t SystemCount() const noexcept { return static_cast<int32_t>(system_.size()); }
  uint16_t FrameBase() const noexcept { return frameBase_; }
  uint16_t PendingBase() const noexcept { return pendingBase_; }
  int32_t SavedFrameBase() const noexcept { return savedFrameBase_; }
  int16_t& StatisticsDepth() noexcept { return statisticsDepth_; }
  // A slot that holds a statistic function or a user aggregate.
  struct TAggregate {
    int32_t Slot = 0;
    TNvxStatisticFunction* Statistic = nullptr; // one of the two
    TNvxUserAggregate* Aggregate = nullptr;
    // The statistic's tables agree with those of the last pass (PassTables).
    bool InPassTables = false;
  };
  // The aggregates in slot order: what a record's accumulation visits. Found
  // again after any change of the slots (so their pointers hold while
  // SlotsGeneration stays), so a pass over the records scans the store once.
  std::vector<TAggregate>& Aggregates();
  // The tables that the aggregates' InPassTables were worked out for; with
  // the aggregates found anew they are unknown (nullptr).
  const TNvxRltnSet* PassTables() const noexcept { return passTablesKnown_ ? &passTables_ : nullptr; }
  void SetPassTables(const TNvxRltnSet& Tables) noexcept {
    passTables_ = Tables;
    passTablesKnown_ = true;
  }
  // Counts the changes of the slots: a variable found in a slot is the same
  // object, under the same name, while the count stays.
  uint64_t SlotsGeneration() const noexcept { return slotsGeneration_; }

  // ---- arrays (-51 when the variable is no array)

  int32_t GetArrayBound(int32_t Dimension, int32_t Number);
  int32_t GetArrayDimensionCount(int32_t Number);
  int64_t GetArrayElementCount(int32_t Number);
  int32_t GetArrayByteSize(int32_t Number);
  // The element bytes (empty for a String array, whose texts are kept apart).
  std::span<uint8_t> GetArrayData(int32_t Number);
  // (R) New upper bounds: 0, -127 when it would take more than 16 MB.
  int16_t RedimArray(int32_t Number, const std::array<int32_t, TNvxArrayBounds::kMaxDimensions>& Bounds);
  int16_t ClearArray(int32_t Slot);
  // Copies min(N, ByteSize) element bytes out or in: 0 (WriteArrayData:
  // ByteSize - N when N is larger); -44 for a String array.
  int32_t ReadArrayData(int32_t Slot, std::span<uint8_t> Destination);
  int32_t WriteArrayData(int32_t Slot, std::span<const uint8_t> Source);
  // The 0-based number of the first element equal to the value; -1 when none.
  int32_t FindIntegerElement(int32_t Slot, int64_t Value);
  int32_t FindRealElement(int32_t Slot, double Value);
  int32_t FindStringElement(std::u16string_view Text, int32_t Slot);
  // Sorts elements 0..min(N, Bound 1) of a String array when Sort is set: 0,
  // 44 for another element type, 99 when the sorter runs out of memory.
  int16_t SortStringArray(bool Sort, int32_t Slot, int32_t N);
  // (R) A String array's elements up to the first empty one as lines; none
  // for other variables.
  std::optional<TTextLines> GetArrayLines(int32_t Number);

  // ---- frames

  uint16_t BeginLocals(int16_t Unit);
  uint16_t EndLocals();
  void EnterLocalScope();
  void EndLocalScope();
  void RestoreScope(int16_t Unit, uint16_t PendingBase, uint16_t FrameBase);
  void DropLocals();
  // Creates a variable per definition in order (with Push: by-reference
  // flags kept and each number pushed on its definition's Instances): 0, or
  // the first result <= 0.
  int32_t InstantiateLocals(TNvxLocalVarDefs& Definitions, bool Push);
  static void PopLocalInstances(TNvxLocalVarDefs& Definitions);

  // ---- saving and restoring

  void SaveVariables() override;
  void RestoreVariables() override;
  void SaveUnits();
  void RestoreUnits();
  void PushUnitState();
  void PopUnitState();

  // ---- program files

  // Each returns 0, the RAM file's error, 1 for a count above the table's
  // limit, or 2 for damaged content.
  int16_t WriteVariables(TRamFile& Ram) const;
  int16_t ReadVariables(TRamFile& Ram);
  int16_t WriteProcedures(TRamFile& Ram) const;
  int16_t ReadProcedures(TRamFile& Ram);
  int16_t WriteUnits(TRamFile& Ram) const;
  int16_t ReadUnits(TRamFile& Ram);

private:
  // What a save took out of the store, kept typed until its restore.
  struct TSavedVariables {
    std::vector<std::unique_ptr<TNvxVariable>> Slots;
    uint16_t FrameBase;
    uint16_t PendingBase;
  };
  struct TSavedUnits {
    std::vector<std::unique_ptr<TNvxEasyProc>> Procedures;
    std::vector<TNvxEasyUnit> Units;
  };

  std::unique_ptr<TNvxVariable>* SlotOf(int32_t Number) noexcept;
  const std::unique_ptr<TNvxVariable>* SlotOf(int32_t Number) const noexcept;
  TNvxSingleVariable* SingleOf(int32_t Number) noexcept;
  TNvxArrayVariable* ArrayInSlot(int32_t Slot) noexcept;
  void FreeSlotsFrom(int32_t Slot);
  // Every change of slots_ calls it: the aggregate slots are found anew.
  void SlotsChanged() noexcept {
    aggregatesKnown_ = false;
    passTablesKnown_ = false;
    ++slotsGeneration_;
  }
  // Keeps a freed plain variable (no flags, its value its own) for the next
  // local; false when it is another variable or enough are kept.
  bool KeepSpare(std::unique_ptr<TNvxVariable>& Variable);
  int32_t FindVisibleVariable(int32_t Unit, std::string_view Plain) const;
  int32_t InstantiateOne(const TNvxLocalVarDef& Definition, bool ByReference);

  TNvxStack& stack_;
  TNvxSorter& sorter_;
  TNvxSolver* owner_ = nullptr;

  std::vector<TNvxEasyUnit> units_;      // unit n at n - 1
  std::vector<int16_t> usedUnits_;
  int16_t currentUnit_ = 0;
  std::vector<std::unique_ptr<TNvxEasyProc>> procedures_; // procedure n at n - 1
  std::vector<std::unique_ptr<TNvxVariable>> slots_;      // slot n at n - 1; the size is Top
  std::vector<std::unique_ptr<TNvxVariable>> system_;     // system variable k at k - 1
  uint16_t frameBase_ = kNoFrame;
  int32_t savedFrameBase_ = -1;
  uint16_t pendingBase_ = kNoFrame;
  bool currentUnitOnly_ = false;
  int16_t statisticsDepth_ = 0;
  std::vector<TAggregate> aggregates_;
  bool aggregatesKnown_ = false;
  TNvxRltnSet passTables_{};
  bool passTablesKnown_ = false;
  uint64_t slotsGeneration_ = 0;

  // Plain variables of ended frames, reused for the locals of the next
  // frames, so that a procedure call allocates no variable (at most
  // kMaxSpareVariables, each holding an empty value).
  static constexpr size_t kMaxSpareVariables = 64;
  std::vector<std::unique_ptr<TNvxSingleVariable>> spareVariables_;
  std::vector<TSavedVariables> savedVariables_;
  std::vector<TSavedUnits> savedUnits_;
};

// True for a short string whose first character has a code from 4 to 12 (the
// decoder's test for names that are no plain text).
inline bool IsCodeName(std::string_view Name) noexcept {
  return !Name.empty() && static_cast<uint8_t>(Name[0]) >= 4 && static_cast<uint8_t>(Name[0]) <= 12;
}

// Writes the version byte that begins a program file.
bool WriteProgramVersion(TRamFile& Ram);
// Reads it: 0; 29 (wrong program version) for a file of another version; the
// RAM file's error when none can be read.
int16_t CheckProgramVersion(TRamFile& Ram);

// The store of a session as the language core makes it.
std::unique_ptr<TNvxVariables> NvxCreateCoreVariables(TNvxStack& Stack, TNvxSorter& Sorter);
