#pragma once
// The evaluator as the built-in functions see it (TNvxBuiltinCall), and the
// table of built-in function groups that the evaluator hands over to. The
// built-ins live above the evaluator (language/builtins) and fill the table at
// the language's start-up (NvxRegisterBuiltins); a group not registered is
// error 187.

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/NvxDate.h"
#include "foundation/NvxVariant.h"

class TNvxCoreSolver;
class TNvxDecodedCode;
struct TNvxDecodedNode;
struct TNvxLinkPath;

// What one call of a built-in keeps among the copies of its TNvxBuiltinCall.
// The decoded form (NvxDecodedCode.h) gives the arguments as nodes, each
// evaluated when the group reads it, in the walker's order; a node or an
// argument the walker would convert or refuse hands the call back. The
// first time a member asks whether it may act (MayAct, InRunPass) is its
// effect point: a decoded call keeps its outcome from there, and the walker
// replaying that statement takes the outcome instead of acting again.
// Members that ask before reading all their arguments (the table group, the
// miscellaneous members of arrays) act only past their closing bracket: for
// them reading the ")" is the effect point, and their questions are answers
// only (ActsAfterClose).
struct TNvxBuiltinCallState {
  const TNvxDecodedCode* Code = nullptr; // decoded: the code of the argument nodes
  const int32_t* Arguments = nullptr;     // decoded: the argument nodes
  size_t ArgumentCount = 0;
  size_t Next = 0;                        // decoded: the next argument the group reads
  uint8_t Number = 0;                     // decoded: the function's number
  uint8_t Group = 0;                      // the group's byte
  bool ActsAfterClose = false;            // the ")" is the effect point (set with the number)
  bool Bracketed = true;                  // decoded: the arguments stand in brackets
  bool HandedBack = false;                // decoded: the walker must run the call
  bool Reached = false;                   // the effect point was reached
  bool Replayed = false;                  // walker: the outcome was taken there
  size_t Outcome = SIZE_MAX;              // decoded: the outcome kept for the walker
  uint16_t Text = 0;                      // decoded: a text read with the code (ShortText)
};

// The evaluator as a built-in sees it: its argument readers and its error
// state. Each reader expects Byte ("(" for the first argument, "," for the
// others); a required argument without it is error 177, an optional one keeps
// the default in Value. Readers return false once an error is pending.
class TNvxBuiltinCall {
public:
  explicit TNvxBuiltinCall(TNvxCoreSolver& Solver, TNvxBuiltinCallState* State = nullptr) noexcept
      : solver_(Solver), state_(State) {}

  TNvxCoreSolver& Solver() noexcept { return solver_; }

  // The function number after the group byte.
  bool FunctionNumber(uint8_t& Number);
  bool Integer(uint8_t Byte, int64_t& Value, bool Required = true);
  bool Real(uint8_t Byte, double& Value, bool Required = true);
  bool Text(uint8_t Byte, std::u16string& Value, bool Required = true);
  // Byte and an expression converted to Kind as the walker's own reader
  // converts it (ReadArgument): of another kind where the conversion gives
  // one, and read on with an error pending, as the walker reads.
  bool Converted(uint8_t Byte, uint16_t Kind, bool Required, TNvxVariant& Value);
  // The short string written after the operand (the text to print).
  bool ShortText(std::string& Text);
  // Any value that converts to a DateTime; Nothing gives the null stamp. The
  // date is not checked.
  bool DateTime(uint8_t Byte, TNvxTimeStampRec& Value);
  // A Date as its day number, not checked.
  bool Date(uint8_t Byte, int64_t& DayNumber);
  // A Time as its ticks.
  bool Time(uint8_t Byte, int64_t& Ticks);
  // A whole variable written as the argument (a variable or array-variable
  // operand): its number; anything else is error 51. Decoded: the argument
  // node's number, read with the code.
  bool WholeVariable(uint8_t Byte, uint16_t& Number);
  // The closing ")": false unless it is there and no error is pending, and
  // false where it is the effect point of a call whose outcome the walker
  // replays (the member stops there without acting).
  bool Close();

  // Error 82 with Name when a table's stored text runs: true then.
  bool RefusedInTableText(std::u16string_view Name);
  // Compiles Text for the current context's primary table and evaluates it
  // in the current pass into Value: false, with the error pending, when either
  // fails.
  bool EvaluateText(std::u16string_view Text, TNvxVariant& Value);
  // Hands Text to the host's printer in the current context: its result code.
  int16_t Print(const std::string& Text);
  // Runs Body; an exception from below the evaluator becomes the call's error.
  template <class TBody>
  void Guarded(TBody&& Body) {
    try {
      Body();
    } catch (...) {
      FailWithException();
    }
  }

  bool Failed() const noexcept;
  // Asking either is the call's effect point (TNvxBuiltinCallState): false
  // where the walker replays the call's outcome.
  bool InRunPass();
  // The run pass with actions allowed.
  bool MayAct();
  void Fail(int16_t Error);
  void Fail(int16_t Error, std::u16string Text);
  // The value depends on data the check pass does not read.
  void Defer() noexcept;
  void RaiseLevel(uint16_t Level) noexcept;

protected:
  // The call runs in the decoded form: its arguments are nodes.
  bool Decoded() const noexcept { return state_ != nullptr && state_->Code != nullptr; }
  // Decoded: whether Byte and an argument follow; a byte the walker would
  // find elsewhere hands back.
  bool DecodedFollows(uint8_t Byte);
  // Decoded: Byte and an argument of any kind (Nothing included).
  bool DecodedAny(uint8_t Byte, TNvxVariant& Value);
  // Decoded: Byte follows, then an argument beginning with a field operand:
  // that field's slot and column.
  bool DecodedColumnFollows(uint8_t Byte, uint8_t& Slot, int16_t& Column);
  // Decoded: Byte and an argument that is a field operand or a link path
  // alone, not evaluated: the field's node, or the path read with the code
  // (NvxBuiltinCallColumns.cpp). Anything else hands back.
  bool DecodedColumn(uint8_t Byte, const TNvxDecodedNode*& Field, const TNvxLinkPath*& Path);
  // Decoded: Byte and an argument that is a field list alone: its compiled
  // items, read with the code (NvxBuiltinCallColumns.cpp). Anything else
  // hands back.
  bool DecodedFieldList(uint8_t Byte, std::string& Items);
  // Decoded: Byte and a variable operand (Variable: a plain one, written so)
  // or an array named whole: its number, read with the code; anything else
  // hands back.
  bool DecodedWhole(uint8_t Byte, bool Variable, uint16_t& Number);
  // Decoded: Byte follows, then an array named whole.
  bool DecodedArrayFollows(uint8_t Byte) const noexcept;
  // The walker must run the call: the group stops with an error pending.
  void HandBack();

private:
  // Byte and an expression of Kind into Value.
  bool Argument(uint8_t Byte, uint16_t Kind, bool Required, TNvxVariant& Value);
  // An argument of Kind, Get taking the result out of the value.
  template <class TOut, class TGet>
  bool Into(uint8_t Byte, uint16_t Kind, bool Required, TOut& Out, TGet Get) {
    TNvxVariant value;
    if (Argument(Byte, Kind, Required, value)) Out = Get(value);
    return !Failed();
  }

  // The next argument node of a decoded call into Value: false when there is
  // none (Missing then says so) or when it hands back.
  bool DecodedArgument(TNvxVariant& Value, bool& Missing);
  // The byte the walker expects before the next argument node.
  uint8_t NextByte() const noexcept;
  bool EffectPoint();
  // In a handler: the current exception as the evaluator's error.
  void FailWithException();

  TNvxCoreSolver& solver_;
  TNvxBuiltinCallState* state_;
};

// One group of built-in functions: it reads the function number and its
// arguments through Call and leaves the result in Value.
using TNvxBuiltinGroup = void (*)(TNvxBuiltinCall Call, TNvxVariant& Value);

// A built-in of one or of two texts that reads nothing but its arguments,
// changes nothing and never fails: the decoded form (NvxDecodedCode.h)
// resolves it once and calls it straight with the argument texts.
using TNvxPureTextFunction = void (*)(const std::u16string& Text, TNvxVariant& Value);
using TNvxPureTwoTextFunction = void (*)(const std::u16string& First, const std::u16string& Second,
                                         TNvxVariant& Value);

struct TNvxBuiltinGroups {
  TNvxBuiltinGroup DateTime = nullptr; // group 200
  TNvxBuiltinGroup Text = nullptr;     // 201
  TNvxBuiltinGroup Numeric = nullptr;  // 202
  TNvxBuiltinGroup Table = nullptr;    // 203
  TNvxBuiltinGroup TwoText = nullptr;  // 206
  TNvxBuiltinGroup Misc = nullptr;     // 207
  // The pure members of groups 201 and 206 by function number; null for the others.
  TNvxPureTextFunction (*PureText)(uint8_t Number) = nullptr;
  TNvxPureTwoTextFunction (*PureTwoText)(uint8_t Number) = nullptr;
  // Of those, the ones whose second text may be left out (it is "" then).
  bool (*SecondTextOptional)(uint8_t Number) = nullptr;
  // The members of group 207 whose arguments the decoded form may give
  // (TNvxBuiltinCallState).
  bool (*MiscDecodable)(uint8_t Number) = nullptr;
  // The members of group Group (its byte) that act only past their closing
  // bracket and may ask before reading all their arguments
  // (TNvxBuiltinCallState::ActsAfterClose).
  bool (*ActsAfterClose)(uint8_t Group, uint8_t Number) = nullptr;
};

// The groups the evaluator holds itself (NvxCoreSolverTextFiles.cpp): the
// language's text files by handle (204), the print-out's text attributes
// (209) and the text to print (operand 210: no number, its text after it).
void NvxEvalTextFileFunction(TNvxBuiltinCall Call, TNvxVariant& Value);
void NvxEvalTextAttributeFunction(TNvxBuiltinCall Call, TNvxVariant& Value);
void NvxEvalPrint(TNvxBuiltinCall Call, TNvxVariant& Value);

// Installs the groups for every evaluator of the process (empty ones: none).
void NvxSetBuiltinGroups(const TNvxBuiltinGroups& Groups) noexcept;
const TNvxBuiltinGroups& NvxBuiltinGroups() noexcept;
