#pragma once
// The compilers of the language: TNvxCoreCoder, the session's one compiler.
//
// It turns source texts into byte code (language/lexicon/Nvx02Code.h) in two ways:
//
// - the grammar compiler (NvxParseGrammar.cpp): conditions, expressions,
//   variable references and assignments by recursive descent over the tokens
//   of the scanner (language/lexicon/Nvx02Scanner.h). It starts where BeginScan left
//   the scanner, appends to Code and Relations, and leaves the scanner on the
//   first token it did not use. Every AND and OR carries its skip marker.
// - the free-form compiler (Compile, NvxParseFreeForm.cpp): whole texts
//   (calculations, conditions, index expressions, module bodies), walked
//   character by character: punctuation and operators are copied, names,
//   literals and constructs become their operands. No skip markers.
//
// Names resolve against the session the coder compiles for, through its
// compile context (language/compiler/NvxParseContext.h): tables and fields of the open
// slots, and the variables, procedures, outside routines, object classes and
// reserved words of the language. With the evaluator's strict typing the
// free-form compiler tries variables and procedures before the reserved words
// and tables before fields; without it the other way round.
//
// Besides it builds the key descriptions of indexes (NvxParseIndex.cpp),
// prints byte code back as text and records compile errors in the session's
// services (NvxParseDecode.cpp).
//
// Results are 0 or minus an engine error number (foundation/NvxErrors.h),
// the error's argument text in Scanner.ErrorText. The engine's entry points
// (Compile, CompileInSession, the index keys) and the wrappers CodeCondition,
// CodeExpression and CodeAssignment also record the error in the services,
// with its number, argument, source text and 1-based position; the grammar's
// own operations only return it.
//
// Compile-time evaluations (the type of a statistic's argument or of a key
// expression, the value of a source variable, the offset table of Choice, the
// check of NLoop) run once through the session's evaluator in its check pass,
// which reads no table and performs no action.
//
// Limits are refused, never wrapped: a compiled text over 65,535 bytes, a
// sub-code over 255 bytes, a Choice over 100 choices, a link path over 15
// hops and nesting deeper than kMaxCompileDepth give 60.
//
// One coder serves one session on one thread. The compile context must be
// set before the first compilation.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <string_view>
#include <vector>

#include "foundation/NvxVariant.h"
#include "language/variables/Nvx02Host.h"
#include "language/lexicon/Nvx02Scanner.h"
#include "language/compiler/NvxParseContext.h"

class TNvxCoreExternalCalls;
class TNvxCoreVariables;
class TNvxRelation;
class TNvxSolverBase;
class TNvxServices;

// Conditions, expressions and constructs nested deeper than this are refused with 60.
inline constexpr int32_t kMaxCompileDepth = 200;

// A source variable "name=expression" as ParseSourceVariable reads it.
struct TSourceVarRec {
  std::string Name;            // at most 255 characters
  std::string Code;            // the compiled expression
  int32_t Position = 0;        // where parsing stopped (1-based)
  uint16_t ValueType = 0;
  uint16_t VariableNumber = 0; // an existing variable of the name, else 0
  TNvxRltnSet Relations{};
  int16_t CompileError = 0;    // positive
  int16_t EvaluationResult = 0; // 0 or a positive error
  TNvxVariant Value;           // the value the check pass gave
};

// The key description CompileIndexFields fills: 8-byte entries of slot
// (int16), column word (int16: bit 15 descending, bit 14 a variable's number,
// -1 an expression), part length (int16), column type (byte) and a 0 byte,
// ended by an entry whose column word is 0. An expression key has one entry,
// a zero entry and its text as a short string from byte 16.
inline constexpr size_t kKeyDescSize = 2048;
inline constexpr size_t kKeyDescEntrySize = 8;
inline constexpr int32_t kKeyDescMaxParts = 256;
inline constexpr size_t kKeyDescTextOffset = 16;
using TNvxKeyDescription = std::array<uint8_t, kKeyDescSize>;

struct TNvxKeyDescEntry {
  int16_t Slot = 0;
  int16_t Column = 0;
  int16_t Length = 0;
  uint8_t Type = 0;
  friend bool operator==(const TNvxKeyDescEntry&, const TNvxKeyDescEntry&) = default;
};
// Entry I (1-based) of a key description.
TNvxKeyDescEntry KeyDescEntry(const TNvxKeyDescription& Desc, int32_t I);
void SetKeyDescEntry(TNvxKeyDescription& Desc, int32_t I, const TNvxKeyDescEntry& Entry);

// The value type of a statistic function's result for its argument's type:
// Sum and ZSum keep Integer and Real; Count and ZCount give Integer for any
// type but 254; Avg gives Real for Integer and Real; First, Last, Pick, Max,
// Min, MaxN, MinN keep Integer, Real, Time, Date and DateTime; a function
// number 0 or above 12 gives 254. Any other pair gives -139.
int32_t StatisticResultType(uint8_t FunctionNumber, uint16_t ArgumentType);

class TNvxCoreCoder : public TNvxCoderBase {
public:
  explicit TNvxCoreCoder(int16_t SessionNumber);
  ~TNvxCoreCoder() override;
  TNvxCoreCoder(const TNvxCoreCoder&) = delete;
  TNvxCoreCoder& operator=(const TNvxCoreCoder&) = delete;

  // The language's compiler behind the engine's view of one
  // (storage/NvxLanguageCore.h); null for none and for another compiler.
  static TNvxCoreCoder* Of(TNvxCoder* Coder) noexcept;

  // ---- wiring

  // The session the coder compiles for (not owned); set once the session's
  // tables can be reached.
  void SetContext(TNvxCompileContext* Context) noexcept { context_ = Context; }
  TNvxCompileContext* Context() const noexcept { return context_; }
  // The host's name and module callbacks (not owned); none: the neutral ones.
  void SetCallbacks(TNvxCoderCallbacks* Callbacks) noexcept;

  // ---- fields

  // Not 0: names written "@" and a name go to the name callback.
  uint16_t HostNameFlag = 0;
  // The slots reached through link paths (after their first entry).
  TNvxRltnSet LinkRelations{};
  // Not 0 while a procedure is compiled: statistic functions and defined
  // variables made then become its local definitions.
  uint16_t CurrentProcedure = 0;
  // While set, naming a defined variable adds its slots to Relations.
  bool DependencyFlag = true;
  const int16_t SessionNumber;
  bool ListCompile = false;
  bool ImplicitComparison = true;
  // The field last compiled, when it is an Enum column.
  TNvxRltnIdx EnumSlot = 0;
  int16_t EnumColumn = 0;
  // The value type of the operand just compiled; member steps resolve against it.
  uint16_t CurrentType = 0;
  // The type every item starts from: that of the class compiled for.
  uint16_t ClassType = 0;

  // ---- the engine's compiler (storage/NvxCoder.h)

  int16_t Compile(uint16_t ClassId, TNvxRltnIdx DefaultSlot, int32_t& Position, std::u16string_view Source,
                  TNvxRltnSet& UsedSlots, std::string& Code, const TNvxRltnSet& VisibleSlots) override;
  int16_t CompileInSession(uint16_t ClassId, TNvxRltnIdx DefaultSlot, std::u16string_view Source,
                           TNvxRltnSet& UsedSlots, std::string& Code) override;
  // 256 parts of 5 bytes; the key no longer than the relation allows (-11).
  int16_t CompileIndexKey(std::string_view Description, TNvxRltnIdx Slot, TNvxIndexFieldList& Key) override;
  // 10 parts (-75 for an eleventh); an expression text no longer than the
  // relation allows (-60).
  int16_t CompileShortIndexKey(std::string_view Description, TNvxRltnIdx Slot,
                               TNvxShortIndexFieldList& Key) override;
  // True when both texts compile without error to the same code. A leading
  // "@" (the mark a stored expression text of the newest table level
  // carries) is not part of the text.
  bool SameExpression(uint16_t ClassId, TNvxRltnIdx Slot, std::u16string_view TextA,
                      std::u16string_view TextB) override;

  // ---- the grammar compiler (after BeginScan)

  int16_t CompileCondition();
  int16_t CompileExpression();
  // A variable reference: 255 or 251 and its number, an array's indexes.
  int16_t CompileVariable();
  // CompileCondition, CompileExpression, and a variable, ":=" and an
  // expression; an error is reported before it is returned.
  int16_t CodeCondition();
  int16_t CodeExpression();
  int16_t CodeAssignment();

  // ---- source variables "name=expression"

  void ParseSourceVariable(uint16_t ClassId, std::string_view Text, TSourceVarRec& Rec);
  // Declares (when new) and defines a formula variable: its number (a local
  // number inside a procedure). Error receives the parse's error, else 0;
  // Relations gains the expression's slots.
  int32_t DefineSourceVariable(uint16_t ClassId, std::string_view Text, int16_t& Error, TNvxRltnSet& Relations);

  // The number of a routine of an outside library, -1 when none has the name.
  int32_t FindExternalRoutine(std::string_view Name);
  // The class id of CurrentType.
  uint16_t ObjectClassIdOf() const noexcept;

  // ---- index descriptions

  // An index description of the relation in Slot into a key description:
  // fields and variables ("Name, -Datum:10") or a bracketed expression.
  // 0, or minus the error, which is recorded with the description as its
  // argument (a compile error as the compiler recorded it).
  int16_t CompileIndexFields(std::string_view Description, TNvxRltnIdx Slot, TNvxKeyDescription& Desc,
                             const TNvxRltnSet& VisibleSlots);

  // ---- decoding and error reports

  // The text of Code from StartPosition on, at most 255 characters.
  // ErrorPosition receives the length the text had when the decoder reached
  // StopPosition (unchanged when it never did).
  void Decode(uint16_t ClassId, std::string_view Code, std::string& Text, int32_t& ErrorPosition,
              int32_t StopPosition, int32_t StartPosition);
  // Records a compile error in the services, forced: the number, TokenText
  // as its argument, the source text and the 1-based position.
  void ReportError(int16_t Error, std::string_view TokenText, int32_t Position, std::u16string_view Source);
  // Records an error found in compiled code: the decoded code as the source
  // text and, as the position, the place in it of the code at StopPosition.
  void ReportCodeError(int16_t Error, std::string_view Argument, bool Force, std::string_view Code,
                       int32_t StartPosition, int32_t StopPosition);

private:
  class TFreeForm;
  friend class TFreeForm;
  class TDepthGuard;

  // ---- what the session gives
  TNvxCompileContext& Session() const;
  TNvxServices& Services() const;
  TNvxCoreVariables* Store() const;
  TNvxCoreExternalCalls* Routines() const;
  TNvxSolverBase* Evaluator() const;
  bool StrictTyping() const;
  TNvxCoderCallbacks& Callbacks() const;
  TNvxRelation* RelationOf(TNvxRltnIdx Slot) const;
  // The column of a name in a slot's relation, 0 when none.
  int16_t ColumnOf(TNvxRltnIdx Slot, std::u16string_view Name) const;

  // ---- grammar pieces (NvxParseGrammar.cpp)
  int16_t Fail(int16_t Error, std::u16string Text);
  int16_t Next();
  // The wrappers' end: a code too long is refused, an error reported.
  int16_t Reported(int16_t Result);
  // The operator the current token stands for (a word operator of the
  // reserved words too), 0 for none.
  uint8_t TokenOperator() const;
  int16_t AndList();
  // Operand { Operator Operand }, each right operand behind its skip marker.
  int16_t JoinedBy(uint8_t Operator, int16_t (TNvxCoreCoder::*Operand)());
  int16_t NegatedCondition();
  // With LeftFactorDone the first factor of the left operand stands compiled.
  int16_t Comparison(bool LeftFactorDone);
  int16_t Expression(bool FirstFactorDone);
  int16_t Term(bool FirstFactorDone);
  int16_t Factor();
  int16_t Postfixes();
  int16_t MemberCall(uint16_t ClassId, int32_t Member);
  int16_t WordFactor();
  int16_t ReservedWord(uint8_t Group, uint8_t FunctionNumber);
  int16_t ChoiceArguments();
  int16_t RecordLoopArgument();
  int16_t StatisticFunction(uint8_t FunctionNumber);
  int16_t VariableReference(bool AsFactor);
  int16_t TableOrField();
  // The scanner stands on "(": emits "(" e1 "," e2 ... ")" and stops on the
  // ")" without reading the token after it.
  int16_t ArgumentsToClose();
  int16_t Arguments();
  // From the token after the current one: expressions, 44 between them.
  int16_t ExpressionList();

  // ---- what both compilers share (NvxParse.cpp)
  // Compiles the "(" arguments ")" that start at Position of the scanner's
  // source into Piece; Position ends after the ")".
  int16_t ArgumentsAt(int32_t& Position, std::string& Piece);
  // Emits a field (185) or, with more entries, a link path (254).
  void EmitFieldPath(const std::vector<std::pair<TNvxRltnIdx, int16_t>>& Path);
  // Runs Code once in the check pass (for an object of ClassType when that is
  // a class): 0, or the evaluator's positive error with its text in ErrorText.
  int16_t EvaluateOnce(std::string& Code, TNvxVariant& Value);
  // The value type of an argument's code: a lone field's column, else the
  // check pass's value. 0, or a positive error.
  int16_t TypeOfCode(const std::string& Argument, uint16_t& Type);
  // The statistic variable of Key (found or declared): its number, or minus an error.
  int32_t StatisticVariable(const std::string& Key, uint16_t ResultType, const TNvxRltnSet& Dependencies);
  // A defined variable's slots, when the dependency flag is set.
  void AddVariableDependencies(int32_t Number);

  // ---- index descriptions (NvxParseIndex.cpp)
  int16_t ExpressionKey(std::string_view Description, TNvxRltnIdx Slot, TNvxKeyDescription& Desc,
                        const TNvxRltnSet& VisibleSlots, int16_t Level);
  int16_t FieldListKey(std::string_view Description, TNvxRltnIdx Slot, TNvxKeyDescription& Desc,
                       const TNvxRltnSet& VisibleSlots);
  // CompileIndexKey and CompileShortIndexKey: at most MaxParts parts into Key.
  int16_t IndexKeyParts(std::string_view Description, TNvxRltnIdx Slot, std::span<uint8_t> Key, int32_t MaxParts);
  // Records an error of the index description and returns its negation.
  int16_t RefuseIndex(int16_t Error, std::string_view Argument);

  TNvxCompileContext* context_ = nullptr;
  TNvxCoderCallbacks* callbacks_ = nullptr;
  mutable TNvxCoderCallbacks neutralCallbacks_; // answers the neutral values
  int32_t depth_ = 0;
};

// The coder of a session as the language core makes it (its context still to be set).
std::unique_ptr<TNvxCoder> NvxCreateCoreCoder(int16_t SessionHandle);
