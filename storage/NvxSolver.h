#pragma once
// The evaluator of the language as the engine sees it.
//
// Each session's services object holds one evaluator while a database is open
// (storage/NvxServices.h); the language core implements it and installs its
// factory (storage/NvxLanguageCore.h). The engine evaluates through it index
// expressions, calculated columns, filters and link paths, and converts values
// between kinds.
//
// Error results are 16-bit: 0 for success, else as each operation says.
// Value kinds are those of foundation/NvxVariant.h (1000 and up: objects of
// the language's classes). One evaluator serves one session on one thread;
// nested evaluations are recursion on that thread.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/NvxVariant.h"
#include "foundation/hvUtils.h"
#include "storage/NvxServicesSlots.h"

class TNvxAccessor;
class TNvxDbContext;

// A condition made for one walk over a relation's records, decided on each
// record's image without the evaluator's run (see TNvxSolver::MakeRecordTest).
class TNvxRecordTest {
public:
  virtual ~TNvxRecordTest() = default;
  // 1: Record meets the condition; 0: it does not; -1: undecided here (an
  // error, a value the test does not take), the evaluator decides the record.
  virtual int32_t Decide(const uint8_t* Record) = 0;
  // Decides Count records lying Stride bytes apart from First, into
  // Decisions[0..Count-1], each as Decide decides it.
  virtual void DecideRun(const uint8_t* First, int32_t Count, int32_t Stride, int8_t* Decisions) {
    for (int32_t i = 0; i < Count; ++i)
      Decisions[i] = static_cast<int8_t>(Decide(First + static_cast<ptrdiff_t>(i) * Stride));
  }
};

class TNvxSolver : public TObject {
public:
  explicit TNvxSolver(int16_t SessionHandle) : SessionId(SessionHandle) {}

  // The handle of the session.
  const int16_t SessionId;
  // The argument text of the current error, which fills the "%s" of its
  // message. The engine writes the name of a refused collation driver here.
  std::u16string ErrorText;

  // ---- evaluation

  // Evaluates Code with Record (a record buffer of the relation in Slot) as
  // that relation's current record, into Value. ObjectHandle is the language
  // object the code runs for (0 none).
  virtual int16_t EvaluateForRecord(TNvxRltnIdx Slot, const uint8_t* Record, TNvxVariant& Value,
                                    std::string_view Code, int32_t ObjectHandle) = 0;
  // Evaluates Code from its start for no object in Mode (0 check, 3 run);
  // Level receives the dependency level of what it read. Minus the error
  // number, 0 on success. The variables' callback for formula variables.
  virtual int16_t ExecuteGuarded(std::string_view Code, uint8_t Mode, int16_t& Level, TNvxVariant& Value) = 0;

  // Evaluates a compiled condition in the current context. TruthMode 3 is the
  // full test; 2 a pre-test on an index path chosen for the condition (false
  // excludes the record); 0 a check. An empty Code is true. Error receives 0,
  // 19 when the records are exhausted, or another error number. Levels: low
  // byte the context level a false outcome depends on, high byte a true one.
  // The evaluator may rewrite Code (it caches short-circuit markers in it).
  virtual bool EvaluateCondition(int32_t ObjectHandle, std::string& Code, uint16_t& Levels, int16_t& Error,
                                 uint8_t TruthMode) = 0;
  // Runs a condition once in the current context; negative when the code
  // cannot run. With the range flag on it derives the key range that the
  // condition implies for the primary accessor's index and rates it in the
  // state flag.
  virtual int16_t TestCondition(int32_t ObjectHandle, std::string& Code, uint8_t TruthMode) = 0;

  // The rating of the last derived key range (higher is better, 0 none), and its reset.
  virtual uint8_t GetStateFlag() = 0;
  virtual void ResetStateFlag() = 0;
  // Switches range derivation on or off around an accessor's choice of index.
  virtual void SetRangeFlag(bool On) = 0;

  // Follows a link path of Count + 1 triples (slot byte, 16-bit column) from the
  // first slot's current record, moving each further slot's accessor to the
  // linked record (its state saved for the caller to restore). Column and Slot
  // receive the field to read. 0; -1 when a slot on the path is not open or has
  // no record-id column; -19 when a linked record is missing.
  virtual int16_t PositionLinkPath(const uint8_t* Path, uint8_t Count, uint8_t* KeyBuffer, int16_t& Column,
                                   TNvxRltnIdx& Slot) = 0;
  // Runs (CheckOnly false) or checks a compiled assignment list on the current
  // record of the relation it names, which the caller has put into editing.
  // Error receives 0 on success.
  virtual void AssignFields(std::string& Code, bool NewRecord, int16_t& Error, bool CheckOnly) = 0;
  // Changes the current record of the relation that the assignment list writes
  // in Context; Mode 1 only checks (error 58 when the list names no relation).
  virtual void ModifyRecord(std::string& Code, uint8_t Mode, int16_t& Error, TNvxDbContext* Context) = 0;

  // ---- values

  // True when a value of ValueKind may be stored where TargetKind is expected.
  virtual bool IsAssignable(uint16_t TargetKind, uint16_t ValueKind, bool Strict) = 0;
  // Converts Source into Dest of kind TargetKind; Dest and Source may be the
  // same value. With KeepNothing clear a null Source becomes the zero value of
  // the kind, with it set it stays null. 0, or a negative engine result with
  // the two kinds' names joined by "->" in ErrorText.
  virtual int16_t ConvertValue(TNvxVariant& Dest, const TNvxVariant& Source, bool KeepNothing,
                               uint16_t TargetKind) = 0;
  // No implicit conversions while on; returns the previous setting.
  virtual bool SetStrictTyping(bool On) = 0;

  // ---- errors and objects

  // Sets the language's error state: the number into its first system variable
  // and into the object of the variable "Error"; 0 clears it. Arg is at most
  // 255 bytes.
  virtual void SetErrorNumber(int16_t Code, std::string_view Arg) = 0;
  // A new instance of a class in the evaluator's object list: its 1-based handle.
  virtual int32_t NewObject(uint16_t ClassId) = 0;
  // The class id (1000 and up) of a registered class, 0 when none has the name.
  virtual uint16_t ClassIdOfName(std::string_view Name) = 0;

  // ---- contexts

  // The evaluator's own context when one is set, else the session's default one.
  virtual TNvxDbContext* CurrentContext() = 0;
  // Sets the evaluator's context and returns the previous one, which callers restore.
  virtual TNvxDbContext* SwapContext(TNvxDbContext* Context) = 0;
  // The accessor that stands for Slot in the current context, else the
  // session's accessor of the slot.
  virtual TNvxAccessor* AccessorOfSlot(TNvxRltnIdx Slot) = 0;

  // ---- walks over records

  // Between the two, a walk over a table's records (a filter's marking)
  // evaluates its condition record by record and opens or closes no table:
  // the evaluator may keep the accessors it finds per slot for the whole walk.
  virtual void BeginRecordWalk() {}
  virtual void EndRecordWalk() {}
  // Code, a condition that EvaluateCondition ran once already, as a test on
  // record images of the relation of Slot's accessor in the current context,
  // for a walk that reads each record into that accessor; it decides as
  // EvaluateCondition in truth mode 3 would. nullptr where each record is the
  // evaluator's. The test lives no longer than the walk.
  virtual std::unique_ptr<TNvxRecordTest> MakeRecordTest(const std::string& /*Code*/, TNvxRltnIdx /*Slot*/) {
    return nullptr;
  }
};
