#pragma once
// TNvxDecodedCode: a compiled text's byte code read once into typed nodes, so
// that running it again needs no byte reads, no operand decoding and no
// position checks. The byte code stays what is stored and what the
// reference walker (TNvxCoreSolver's EvalExpression) runs; this form only
// stands beside it for the constructs it covers:
//   - constants of every kind, Nothing, plain variables read by number, and
//     fields of a slot read through its accessor;
//   - signs, "+", "-", "*", "/", Div and Mod, brackets;
//   - calls of the pure built-ins of one or two texts (Length, Upper, Pos,
//     ...; NvxBuiltinCall.h), resolved to their function once (the second
//     text left out where the member allows it); the other built-ins of
//     texts, dates and numbers bound to their group, which reads the
//     argument nodes (TNvxBuiltinCallState);
//   - a conversion ("as") and a rounding (";n") after an expression;
//   - an assignment of a variable or of an element inside an expression;
//   - a link path read (the record reached found per run), and assigned
//     (the record found and written per run, as the walker writes it);
//   - substrings of a text: "[" start ["," count] "]" after a factor;
//   - elements of arrays of any dimension count, read, and assigned as a
//     whole statement ("a[i, j] := expression");
//   - Choice: the selector and every choice, of which a run evaluates one;
//     the position list (the form the compiler's check gives Choice): the
//     selector and every choice evaluated, its value known beforehand;
//   - calls of the program's procedures: the arguments as nodes, the body
//     run by the host as the walker's call runs it;
//   - record loops (Sel, LoopRecs, Exists, CountRecs, SumRecs): their slots
//     and argument read once, the loop run by the walker's own routine;
//   - the built-ins of tables and the miscellaneous ones of arrays, blobs,
//     memos and links, bound to their group as the others; a variable or an
//     array named whole as an argument read as its number, a column written
//     as an argument (a field or a link path) as its node, a field list as
//     its compiled items;
//   - members of objects (read, assigned, called; chains of them), members
//     of global classes and outside routines: the arguments as nodes, read
//     as the signature found per run asks (NvxCoreSolverDecodedMembers.cpp);
//   - members of automation objects, found by name per run; a member step
//     to any other operand (the object evaluated, then the operand);
//   - the operands naming a table, a host or all columns;
//   - statements: an expression, "v := expression" (with "v := v + x" kept
//     apart for the in-place text append), and NLoop whose body holds such
//     statements; NLoop inside an expression too;
//   - ExecMacro: the module's name and its expressions, each read as a
//     statement of a loop's body is, run in the module
//     (NvxCoreSolverDecodedLoops.cpp).
// Anything else (an operand the translator does not read, damaged code, a
// tree taller than kMaxHeight) leaves the whole code to the reference
// walker: Translate gives nullptr.
//
// Every node and statement carries the byte positions the reference walker
// reaches with it, so that a statement handed back to that walker (for a
// kind, an error or a value the typed paths do not take) resumes at the very
// byte and reports what the walker reports.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/NvxVariant.h"
#include "language/evaluator/NvxBuiltinCall.h"
#include "language/lexicon/Nvx02Code.h"
#include "language/evaluator/NvxDecodedCache.h"
#include "language/evaluator/NvxDecodedIntegerProgram.h"

struct TNvxDecodedNode {
  enum class TOp : uint8_t {
    Constant, Variable, Field, Negate, Identity, Add, Subtract, Multiply, Divide, Mod, Div, TextFunction,
    TwoTextFunction, Substring, ArrayElement, Choice, Call, PositionList, Builtin, Convert, Round, Assign,
    AssignElement, LinkPath, AssignLinkPath, RecordLoop, WholeArray, StackCall, FieldList, Automation, MemberStep,
    Table, All, Loop, Macro
  };
  TOp Op = TOp::Constant;
  // TOp::Variable, TOp::ArrayElement, TOp::Assign, TOp::AssignElement: its
  // number in the store; TOp::Call: the procedure's; TOp::Convert: the kind
  // converted to; TOp::Round with Written: the variable holding the decimals;
  // TOp::LinkPath, TOp::AssignLinkPath: the path's place in TNvxDecodedCode::Path; TOp::RecordLoop:
  // the loop's place in TNvxDecodedCode::Loop; TOp::WholeArray: the array's
  // number (an array named whole, which only a built-in's reader takes);
  // TOp::StackCall: the member's or routine's number; TOp::FieldList: the
  // list's place in TNvxDecodedCode::FieldList; TOp::Automation: the name's
  // place in TNvxDecodedCode::Name; TOp::Loop, TOp::Macro: the construct's statement
  uint16_t Variable = 0;
  uint16_t Local = 0;    // TOp::Variable, TOp::Assign: its place among the code's variables (TNvxDecodedCode::Variables)
  uint8_t Slot = 0;      // TOp::Field, TOp::Table
  int16_t Column = 0;    // TOp::Field
  // operand node (Negate, Identity, binary), the first argument, the value
  // assigned; TOp::StackCall, TOp::Automation, TOp::MemberStep: the object
  // (-1: the one the code runs for)
  int32_t Left = -1;
  // binary, the second argument, a substring's start; TOp::Automation: the
  // value assigned (-1: none); TOp::MemberStep: the operand after the "."
  int32_t Right = -1;
  int32_t Count = -1;    // a substring's count (-1: none written, one character)
  // TOp::Choice, TOp::PositionList: the choices in order (Left: the
  // selector); TOp::Call, TOp::Builtin, TOp::StackCall, TOp::Automation: the
  // arguments (a property assigned: the value); TOp::ArrayElement,
  // TOp::AssignElement: the indexes (Left: the value assigned)
  std::vector<int32_t> Choices;
  // TOp::Variable: written as a variable operand (255), which a VAR argument
  // must be; TOp::Round: the decimals are a variable's, else Constant's;
  // TOp::Builtin: the arguments stand in brackets; TOp::StackCall: a
  // property assigned (":=" after it)
  bool Written = false;
  // TOp::Call, TOp::StackCall, TOp::Automation: an argument or the value
  // assigned stores into a variable or an element. A walker replaying the
  // statement after the call would store it again, over what the call
  // changed since: such a node hands back before anything.
  bool Stores = false;
  // The node or one below it may change what the run sees before its end:
  // a procedure call, a built-in that may act, an assignment.
  bool HasCall = false;
  uint8_t Number = 0;    // TOp::Builtin: the function's number in its group; TOp::RecordLoop: the construct's byte
  uint8_t GroupCode = 0; // TOp::Builtin: the group's byte; TOp::StackCall: the operand's (182, 183, 231, 232)
  // TOp::Call, TOp::Builtin, TOp::RecordLoop, TOp::StackCall, TOp::Loop,
  // TOp::Macro: the walker's nesting of factors at the call
  int32_t Nesting = 0;
  // An argument of TOp::Builtin that begins with a field operand or a link
  // path (read, not assigned): that operand's node, which the readers of
  // columns take; -1 for an argument beginning otherwise.
  int32_t Operand = -1;
  TNvxPureTextFunction Text = nullptr;       // TOp::TextFunction
  TNvxPureTwoTextFunction TwoTexts = nullptr; // TOp::TwoTextFunction (Right -1: the second text left out)
  TNvxBuiltinGroup Group = nullptr;          // TOp::Builtin
  // TOp::Constant, TOp::All; TOp::PositionList: the list's value;
  // TOp::Round: the decimals; TOp::FieldList: the list's value as an
  // expression (its text)
  TNvxVariant Constant;
};

// A record loop's operands as the walker reads them from the code: the slots
// it walks and its condition (or summed expression), copied per run as the
// walker copies it, so that the copy takes the skip markers of that run.
struct TNvxDecodedRecordLoop {
  TNvxRltnSet Slots;
  std::string Argument;
};

struct TNvxDecodedStatement {
  enum class TKind : uint8_t { Value, Assign, Append, Loop, Element, Macro };
  TKind Kind = TKind::Value;
  int32_t Start = 0;      // first byte of the statement's expression (1-based)
  int32_t Expression = -1; // root node: the value, the assigned value, the loop's count
  int32_t Appended = -1;   // TKind::Append: the node added to the variable's text; TKind::Element: the element
  uint16_t Variable = 0;   // assigned variable, loop variable; TKind::Macro: the module's name (TNvxDecodedCode::Name)
  uint16_t Local = 0;      // its place among the code's variables
  int32_t InnerEnd = 0;    // position after the assigned expression (where a failed assignment stops)
  int32_t End = 0;         // position after the statement
  // TKind::Loop: the body's statements (BodyCount of them from Body in the
  // list of body statements, each after its ","), where the body starts
  // (after the count) and its closing 0. TKind::Macro: its expressions
  // likewise, the first "," at BodyStart (after the module's name), End
  // past its ")".
  int32_t Body = 0;
  int32_t BodyCount = 0;
  int32_t BodyStart = 0;
  int32_t BodyEnd = 0;
  int32_t LoopEnd = 0; // position past the NLoop construct (End of a loop inside an expression)
  // The integer path of a value, an assignment or an append (into the
  // target's cell), where the expression can be an Integer at all.
  TNvxIntegerProgram Program;
};

class TNvxDecodedCode {
public:
  // The tallest tree of nodes a code may have: every run over the nodes
  // recurses at most this deep.
  static constexpr int32_t kMaxHeight = 200;

  // The code from Start read as one statement, or nullptr when it holds a
  // construct this form does not cover (or is damaged: the walker reports it).
  static std::unique_ptr<TNvxDecodedCode> Translate(std::string_view Code, int32_t Start);

  const TNvxDecodedNode& Node(int32_t Index) const noexcept { return nodes_[static_cast<size_t>(Index)]; }
  const TNvxDecodedStatement& Statement(int32_t Index) const noexcept {
    return statements_[static_cast<size_t>(Index)];
  }
  // The statement the code is; the others are loop bodies.
  int32_t Root() const noexcept { return root_; }
  // Statement K (from 0) of a loop's body.
  const TNvxDecodedStatement& BodyStatement(const TNvxDecodedStatement& Loop, int32_t K) const noexcept {
    return Statement(bodies_[static_cast<size_t>(Loop.Body + K)]);
  }
  // The numbers of the variables the code names, each once; nodes and
  // statements name them by their place in this list, so that a run finds
  // each variable in the store once (TNvxDecodedFrame).
  const std::vector<uint16_t>& Variables() const noexcept { return variables_; }
  // Levels of nesting the reference walker would go through at most, so that
  // a run refuses the typed path where the walker would stop with its limit.
  int32_t Depth() const noexcept { return depth_; }
  // Some node calls a procedure: a run may have effects before its end.
  bool HasCalls() const noexcept { return hasCalls_; }
  // Link path Index, read once from the code.
  const TNvxLinkPath& Path(uint16_t Index) const noexcept { return paths_[Index]; }
  // Record loop Index, read once from the code.
  const TNvxDecodedRecordLoop& Loop(uint16_t Index) const noexcept { return loops_[Index]; }
  // The compiled items of field list Index, read once from the code.
  const std::string& FieldList(uint16_t Index) const noexcept { return fieldLists_[Index]; }
  // The name of automation member Index, read once from the code.
  const std::u16string& Name(uint16_t Index) const noexcept { return names_[Index]; }
  // The statements' integer programs and their cells.
  const TNvxIntegerCode& Integers() const noexcept { return integers_; }

private:
  friend class TNvxCodeTranslator;
  std::vector<TNvxDecodedNode> nodes_;
  std::vector<TNvxDecodedStatement> statements_;
  std::vector<int32_t> bodies_; // statement numbers of the loop bodies, each body in one run
  std::vector<uint16_t> variables_;
  std::vector<TNvxLinkPath> paths_;
  std::vector<TNvxDecodedRecordLoop> loops_;
  std::vector<std::string> fieldLists_;
  std::vector<std::u16string> names_;
  TNvxIntegerCode integers_;
  int32_t root_ = -1;
  int32_t depth_ = 0;
  bool hasCalls_ = false;
};

// The decoded forms of plain codes an evaluator ran (NvxDecodedCache.h).
class TNvxDecodedCache : public TNvxDecodedCacheOf<TNvxDecodedCode> {};
