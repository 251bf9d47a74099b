#pragma once
// The language's base of every evaluator: the solver's flags, its object
// handles and the operations on values.
//
// The engine sees the evaluator as the abstract TNvxSolver of
// storage/NvxSolver.h. TNvxSolverBase implements the part of it that does not
// evaluate code (value conversion, strict typing, the range flag, objects and
// class lookups) and adds what compilers and evaluators share; the evaluator
// derives from it and implements evaluation.
//
// Objects of the solver are numbered by handle (1-based): while the list
// holds at most 32,765 entries a new object is appended, beyond that the
// first empty entry is reused; a freed handle leaves an empty entry. The
// constructor makes one instance of every global class (name beginning ":")
// in ascending class id order.
//
// Value operations return 0 or a negative engine error number and write the
// error's argument into ErrorText: -44 (type mismatch, the two type names
// joined by "->"), -43 (a value out of range or an integer overflow; the text
// is cleared), -178 (division by zero), -137, -140, -158 (a text that is no
// date, time or time stamp; the text). A failing conversion leaves Nothing in
// its destination; a failing in-place addition or subtraction leaves the
// left operand as it was. Nothing (255) as either operand of arithmetic gives
// Nothing.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/NvxString.h"
#include "language/values/Nvx02Classes.h"
#include "storage/NvxSolver.h"

inline constexpr int32_t kSolverAppendLimit = 32'765;

class TNvxSolverBase : public TNvxSolver {
public:
  explicit TNvxSolverBase(int16_t SessionHandle);
  // Frees every object from the highest handle down.
  ~TNvxSolverBase() override;
  TNvxSolverBase(const TNvxSolverBase&) = delete;
  TNvxSolverBase& operator=(const TNvxSolverBase&) = delete;

  // The language's evaluator behind the engine's view of one
  // (storage/NvxLanguageCore.h); null for none and for another evaluator.
  static TNvxSolverBase* Of(TNvxSolver* Solver) noexcept;

  // ---- flags

  bool StrictTyping() const noexcept { return strictTyping_; }
  bool SetStrictTyping(bool On) override;
  bool RangeFlag() const noexcept { return rangeFlag_; }
  void SetRangeFlag(bool On) override;
  // Under it the evaluator records run-time errors of variable reads in the
  // error object and goes on.
  bool TrapErrors() const noexcept { return trapErrors_; }
  void SetTrapErrors(bool On) noexcept { trapErrors_ = On; }
  // Table, file and host actions of built-in functions happen only while it
  // is set (and in the run pass).
  bool ActionsAllowed() const noexcept { return actionsAllowed_; }
  void SetActionsAllowed(bool On) noexcept { actionsAllowed_ = On; }
  // Host calls: while set (a program run through the language API), every
  // member call reaches the object in extended mode, so host objects act;
  // otherwise (checks, index keys, filters) they answer without acting.
  bool HostCalls() const noexcept { return hostCalls_; }
  bool SetHostCalls(bool On) noexcept { return std::exchange(hostCalls_, On); }
  // Set while a record loop runs: statistics over one plain variable then
  // take no part in accumulation and resets.
  bool SuppressStatistics() const noexcept { return suppressStatistics_; }
  void SetSuppressStatistics(bool On) noexcept { suppressStatistics_ = On; }

  // ---- evaluation (the evaluator implements it)

  // Evaluates one expression of Code from Position (1-based; afterwards just
  // past the expression) in Mode (0 check, 3 run) for the object ObjectHandle
  // (0 none) into Value; Level receives the dependency level of what it read.
  // Its error number, 0 on success.
  virtual int16_t Execute(int32_t ObjectHandle, std::string& Code, uint16_t& Level, TNvxVariant& Value, uint8_t Mode,
                          int32_t& Position) = 0;
  // 1 when Left is less than Right, 2 equal, 3 greater, 0 undetermined, -44
  // for values that cannot be compared.
  virtual int16_t CompareVariants(const TNvxVariant& Left, const TNvxVariant& Right, TNvxCollateFlags Flags) = 0;

  // ---- values

  // Source into Dest as TargetType; Dest and Source may be the same value.
  // A null Source gives Nothing with KeepNothing, else the zero value of the type.
  int16_t ConvertValue(TNvxVariant& Dest, const TNvxVariant& Source, bool KeepNothing,
                       uint16_t TargetType) override;
  // Left := Left + Right / Left - Right.
  int16_t AddValues(TNvxVariant& Left, const TNvxVariant& Right);
  int16_t SubtractValues(TNvxVariant& Left, const TNvxVariant& Right);
  // Result := Left * Right, Left / Right, Left DIV Right, Left MOD Right.
  // Result may be Left or Right.
  int16_t MultiplyValues(const TNvxVariant& Left, const TNvxVariant& Right, TNvxVariant& Result);
  int16_t DivideValues(const TNvxVariant& Left, const TNvxVariant& Right, TNvxVariant& Result);
  int16_t IntDivideValues(const TNvxVariant& Left, const TNvxVariant& Right, TNvxVariant& Result);
  int16_t ModuloValues(const TNvxVariant& Left, const TNvxVariant& Right, TNvxVariant& Result);

  // ---- objects

  // A new object of a class: its handle, or 0 when the class is unknown or no
  // handle is free (the object is then freed).
  int32_t NewObject(uint16_t ClassId) override;
  // Frees the object and empties its entry; an invalid handle changes nothing.
  void FreeObject(int32_t Handle);
  bool IsValidHandle(int32_t Handle) const noexcept;
  // The object's class id, 0 for an invalid handle.
  uint16_t ObjectClassId(int32_t Handle) const noexcept;
  // The object of a handle, nullptr for an invalid one.
  TEasyObject* ObjectOfHandle(int32_t Handle) const noexcept;
  // The first object of a class in handle order, nullptr when none.
  TEasyObject* GlobalInstanceOf(uint16_t ClassId) const noexcept;
  // The handle of the instance of a member code's class, 0 when none.
  int32_t GlobalHandleOfCode(uint16_t Code) const noexcept;
  int32_t ObjectCount() const noexcept { return static_cast<int32_t>(objects_.size()); }

  // Calls a member of an object, or reads a property (TEasyMemberAccess).
  // -133 for an invalid handle, else the object's result.
  int16_t CallMember(int32_t Handle, uint16_t MemberNumber, bool ExtendedMode, TUserStack& Stack);
  int16_t ReadMember(int32_t Handle, uint16_t MemberNumber, bool ExtendedMode, TUserStack& Stack);
  // Puts the global instance's handle into the Self cell and calls the member
  // the code names. -132 when the code's class has no instance.
  int16_t CallGlobalMember(uint16_t Code, TUserStack& Stack, bool ExtendedMode);
  // The text member 0 of the object writes (extended mode), at most 255
  // characters; empty when it writes none.
  std::u16string ObjectText(int32_t Handle);

  // ---- classes

  uint16_t ClassIdOfName(std::string_view Name) override;
  const TMemberAttributes* GetMemberAttributes(uint16_t ClassId, int32_t MemberNumber) const;
  const TMemberAttributes* MemberOfCode(uint16_t Code) const;

private:
  int16_t Mismatch(uint16_t From, uint16_t To);
  int16_t OutOfRange();
  int16_t CallObject(int32_t Handle, uint16_t MemberNumber, bool ExtendedMode, TUserStack& Stack,
                     TEasyMemberAccess Access);
  int16_t AddOrSubtract(TNvxVariant& Left, const TNvxVariant& Right, bool Subtract);
  int16_t IntegerDivision(const TNvxVariant& Left, const TNvxVariant& Right, TNvxVariant& Result, bool Modulo);

  std::vector<std::unique_ptr<TEasyObject>> objects_; // handle - 1
  bool strictTyping_ = false;
  bool rangeFlag_ = false;
  bool trapErrors_ = false;
  bool actionsAllowed_ = false;
  bool hostCalls_ = false;
  bool suppressStatistics_ = false;
};
