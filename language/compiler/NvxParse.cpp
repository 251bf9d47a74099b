// The coder object: its wiring to the session, the engine's entry points that
// wrap the compilers, source variables, and the pieces both compilers share
// (compile-time evaluation, statistic variables, field paths).

#include "language/compiler/NvxParse.h"

#include "foundation/NvxCodePage.h"
#include "foundation/NvxErrors.h"
#include "foundation/NvxString.h"
#include "foundation/hvUtils.h"
#include "language/values/Nvx02Classes.h"
#include "language/lexicon/Nvx02Code.h"
#include "language/values/Nvx02Solver.h"
#include "language/values/Nvx02Values.h"
#include "language/external/NvxExtCalls.h"
#include "language/compiler/NvxParseInternal.h"
#include "language/lexicon/NvxResWords.h"
#include "language/variables/NvxVars.h"
#include "language/variables/NvxVarsStatistics.h"
#include "storage/NvxRelation.h"
#include "storage/NvxServices.h"

namespace {

bool IsNumberType(uint16_t Type) { return Type == kEasyTypeInteger || Type == kEasyTypeReal; }

// Ordering is wider than arithmetic: times and dates can be compared and picked from, but not
// summed or averaged, so StatisticResultType uses this test for Max or First and the narrower one
// for Sum and Avg.
bool IsOrderedType(uint16_t Type) {
  return IsNumberType(Type) || Type == kEasyTypeTime || Type == kEasyTypeDate || Type == kEasyTypeDateTime;
}

} // namespace

// ---------------------------------------------------------------------------
// Construction and the session

TNvxCoreCoder::TNvxCoreCoder(int16_t SessionNumber) : SessionNumber(SessionNumber) {}

TNvxCoreCoder::~TNvxCoreCoder() = default;

TNvxCoreCoder* TNvxCoreCoder::Of(TNvxCoder* Coder) noexcept { return dynamic_cast<TNvxCoreCoder*>(Coder); }

void TNvxCoreCoder::SetCallbacks(TNvxCoderCallbacks* Callbacks) noexcept { callbacks_ = Callbacks; }

// Callers get a reference and need no null test. The fallback object is a mutable member because
// this const method hands it out as non-const.
TNvxCoderCallbacks& TNvxCoreCoder::Callbacks() const {
  return callbacks_ != nullptr ? *callbacks_ : neutralCallbacks_;
}

TNvxCompileContext& TNvxCoreCoder::Session() const {
  hvPrecondition(context_ != nullptr, "the coder compiles for a session: its context is not set");
  return *context_;
}

TNvxServices& TNvxCoreCoder::Services() const { return Session().Services(); }

TNvxCoreVariables* TNvxCoreCoder::Store() const { return TNvxCoreVariables::Of(Services()); }

TNvxCoreExternalCalls* TNvxCoreCoder::Routines() const { return TNvxCoreExternalCalls::Of(Services()); }

TNvxSolverBase* TNvxCoreCoder::Evaluator() const { return TNvxSolverBase::Of(Services().Solver()); }

// Without an evaluator typing counts as not strict.
bool TNvxCoreCoder::StrictTyping() const {
  const TNvxSolverBase* solver = Evaluator();
  return solver != nullptr && solver->StrictTyping();
}

TNvxRelation* TNvxCoreCoder::RelationOf(TNvxRltnIdx Slot) const { return Session().RelationBySlot(Slot); }

// Column 0 stands for "no such column", and an unknown slot or an empty name gives it too, so
// callers test one value.
int16_t TNvxCoreCoder::ColumnOf(TNvxRltnIdx Slot, std::u16string_view Name) const {
  TNvxRelation* relation = RelationOf(Slot);
  if (relation == nullptr || Name.empty()) return 0;
  return relation->ColumnByName(NvxWideToAnsi(Name));
}

// ---------------------------------------------------------------------------
// Nesting

TNvxCoreCoder::TDepthGuard::TDepthGuard(TNvxCoreCoder& Coder) : coder_(Coder) { ++coder_.depth_; }

TNvxCoreCoder::TDepthGuard::~TDepthGuard() { --coder_.depth_; }

// The guard has already counted itself when this is asked, so the 200th nested level still passes
// and the 201st is refused. The stack test can refuse earlier, whatever the depth.
bool TNvxCoreCoder::TDepthGuard::TooDeep() const { return coder_.depth_ > kMaxCompileDepth || NvxStackIsShort(); }

// ---------------------------------------------------------------------------
// The engine's entry points

int16_t TNvxCoreCoder::CompileInSession(uint16_t ClassId, TNvxRltnIdx DefaultSlot, std::u16string_view Source,
                                        TNvxRltnSet& UsedSlots, std::string& Code) {
  // The whole text is compiled from its first character, against all open slots of the session;
  // the end position is not handed back.
  int32_t position = 1;
  return Compile(ClassId, DefaultSlot, position, Source, UsedSlots, Code, Session().OpenSlots());
}

// False also means that a text did not compile, so two identical but faulty texts are not the
// same. The failed compilation leaves its error recorded in the services.
bool TNvxCoreCoder::SameExpression(uint16_t ClassId, TNvxRltnIdx Slot, std::u16string_view TextA,
                                   std::u16string_view TextB) {
  // One leading mark is removed, so "@A" and "A" compare equal while "@@A" still starts with "@".
  const auto bare = [](std::u16string_view Text) { return Text.starts_with(u'@') ? Text.substr(1) : Text; };
  TNvxRltnSet used;
  std::string codeA;
  std::string codeB;
  if (CompileInSession(ClassId, Slot, bare(TextA), used, codeA) != 0) return false;
  if (CompileInSession(ClassId, Slot, bare(TextB), used, codeB) != 0) return false;
  return codeA == codeB;
}

// ---------------------------------------------------------------------------
// The grammar's wrappers

int16_t TNvxCoreCoder::CodeCondition() { return Reported(CompileCondition()); }

int16_t TNvxCoreCoder::CodeExpression() { return Reported(CompileExpression()); }

int16_t TNvxCoreCoder::CodeAssignment() {
  // The variable compiler leaves the scanner on the first token it did not use, which must
  // therefore be the assignment sign.
  int16_t result = CompileVariable();
  if (result == 0) {
    if (Scanner.TokenKind != kTokAssign) {
      result = Fail(NvxErr::Expected, u":=");
    } else {
      // The operator's byte has to stand between the variable's code and the expression's. Next
      // then moves past ":=", since CompileExpression starts from the current token.
      EmitByte(Code, NvxCode::Assign);
      result = Next();
      if (result == 0) result = CompileExpression();
    }
  }
  return Reported(result);
}

int16_t TNvxCoreCoder::Reported(int16_t Result) {
  // The length is checked just when compiling succeeded, so an earlier error keeps its own number
  // and text. A length error set here is negative and is reported by the following statement.
  if (Result == 0 && CheckCodeLength(Code) != 0) Result = Fail(NvxErr::ExpressionTooLongOrDeep, u"");
  if (Result < 0) ReportError(static_cast<int16_t>(-Result), NvxWideToAnsi(Scanner.ErrorText), Scanner.TokenStart,
                              Scanner.Source);
  return Result;
}

// ---------------------------------------------------------------------------
// Source variables

void TNvxCoreCoder::ParseSourceVariable(uint16_t ClassId, std::string_view Text, TSourceVarRec& Rec) {
  // The record is reset first, so a reused one carries nothing over from an earlier text.
  Rec = TSourceVarRec{};
  int32_t pos = 1;
  SkipBlanks(Text, pos);
  Rec.Name = ReadName(Text, pos, 0);
  SkipBlanks(Text, pos);
  Rec.Position = pos;
  TNvxCoreVariables* store = Store();
  // Existing variables are looked up only while no procedure frame is active. Inside a frame the
  // number stays 0, and DefineSourceVariable then declares a new variable instead of redefining
  // one of the same name.
  const bool outermost = store != nullptr && store->FrameBase() == kNoFrame;
  const int32_t existing = outermost ? store->FindVariable(Rec.Name) : 0;
  Rec.VariableNumber = static_cast<uint16_t>(existing > 0 ? existing : 0);
  const auto refuse = [&](int16_t Error) {
    Rec.CompileError = Error;
    ReportError(Error, "", pos, NvxAnsiToWide(Text));
  };
  // The limit concerns new names alone: with a full table an existing variable can still be given
  // another expression.
  if (Rec.VariableNumber == 0 && store != nullptr && store->VariableCount() >= kMaxUserVariables)
    return refuse(NvxErr::TooManyVariables);
  // Positions are 1-based, hence the index pos - 1. In "a=1" the name ends before pos 2, Text[1]
  // is "=", pos becomes 3 and the expression is Text.substr(2), "1".
  if (pos > static_cast<int32_t>(Text.size()) || Text[size_t(pos - 1)] != '=') return refuse(NvxErr::EqualsMissing);
  ++pos;
  const std::u16string expression = NvxAnsiToWide(Text.substr(size_t(pos - 1)));
  if (const int16_t compiled = CompileInSession(ClassId, DefaultSlot, expression, Rec.Relations, Rec.Code);
      compiled < 0) {
    Rec.CompileError = static_cast<int16_t>(-compiled);
    // The recorded error position counts from the start of the expression and is moved to the
    // whole text: in "a=1" pos is 3, so position 1 of the expression becomes 3 - 1 + 1 = 3.
    Rec.Position = pos - 1 + Services().ErrorPos();
    return;
  }
  Rec.Position = static_cast<int32_t>(Text.size()) + 1;
  // The check pass runs the record's own code, not a copy, so what the evaluator adds to it stays
  // in the code that is later stored.
  const int16_t evaluated = EvaluateOnce(Rec.Code, Rec.Value);
  Rec.EvaluationResult = evaluated > 0 ? evaluated : int16_t{0};
  Rec.ValueType = Rec.Value.Kind();
  // An empty value without an error also arises when the evaluator puts the value off to the run
  // pass. Strict typing refuses such a variable; otherwise its type is taken as Integer.
  if (Rec.ValueType == kEasyTypeEmpty && Rec.EvaluationResult == 0) {
    if (StrictTyping())
      Rec.EvaluationResult = NvxErr::ExpressionHasNoValue;
    else
      Rec.ValueType = kEasyTypeInteger;
  }
}

int32_t TNvxCoreCoder::DefineSourceVariable(uint16_t ClassId, std::string_view Text, int16_t& Error,
                                            TNvxRltnSet& Relations) {
  TSourceVarRec rec;
  ParseSourceVariable(ClassId, Text, rec);
  // A compile error goes before an evaluation error, and either one ends the call before the store
  // is changed.
  Error = rec.CompileError != 0 ? rec.CompileError : rec.EvaluationResult;
  if (Error != 0) return 0;
  TNvxCoreVariables* store = Store();
  if (store == nullptr) {
    Error = NvxErr::TooManyVariables;
    return 0;
  }
  int32_t number = rec.VariableNumber;
  if (number == 0) {
    // A negative number from the store is an error number negated; it is turned back to positive
    // for the caller and the result becomes 0.
    number = store->DeclareDefinedVariable(rec.Name, rec.Relations);
    if (number < 0) {
      Error = static_cast<int16_t>(-number);
      return 0;
    }
    // While a procedure is compiled, the newly declared number is exchanged for the procedure's
    // local one, and the formula below is stored under that number.
    if (CurrentProcedure != 0) {
      if (TNvxEasyProc* procedure = store->GetProcedure(CurrentProcedure))
        number = store->MakeLocalDefinition(*procedure, rec.Name, number);
    }
  }
  // The caller's set grows after the last error return, so a refused definition leaves it
  // unchanged.
  RltnSetAdd(Relations, rec.Relations);
  store->DefineVariable(number, rec.Code);
  return number;
}

// ---------------------------------------------------------------------------
// Small lookups

int32_t TNvxCoreCoder::FindExternalRoutine(std::string_view Name) {
  const TNvxCoreExternalCalls* routines = Routines();
  int32_t number = 0;
  TMemberAttributes attributes;
  if (routines == nullptr || !routines->FindRoutine(Name, number, attributes)) return -1;
  return number;
}

uint16_t TNvxCoreCoder::ObjectClassIdOf() const noexcept { return EasyTypeToClassId(CurrentType); }

// A break means that the function cannot take the argument's type and leads to the shared error at
// the end: Avg of Integer returns Real, whereas Sum of a Date breaks out and gives the negative
// error.
int32_t StatisticResultType(uint8_t FunctionNumber, uint16_t ArgumentType) {
  switch (FunctionNumber) {
  case kStatSum:
  case kStatZSum:
    if (IsNumberType(ArgumentType)) return ArgumentType;
    break;
  case kStatCount:
  case kStatZCount:
    if (ArgumentType != kEasyTypeAny) return kEasyTypeInteger;
    break;
  case kStatAvg:
    if (IsNumberType(ArgumentType)) return kEasyTypeReal;
    break;
  case kStatFirst:
  case kStatLast:
  case kStatPick:
  case kStatMax:
  case kStatMin:
  case kStatMaxN:
  case kStatMinN:
    if (IsOrderedType(ArgumentType)) return ArgumentType;
    break;
  default: return kEasyTypeAny;
  }
  return -NvxErr::AggregateNotNumeric;
}

// ---------------------------------------------------------------------------
// What both compilers share

int16_t TNvxCoreCoder::EvaluateOnce(std::string& CodeToRun, TNvxVariant& Value) {
  // Clearing comes first, so the caller finds an empty value, not an old one, when there is no
  // evaluator.
  Value.Clear();
  TNvxSolverBase* solver = Evaluator();
  if (solver == nullptr) {
    Scanner.ErrorText.clear();
    return NvxErr::ExpressionHasNoValue;
  }
  const uint16_t classId = EasyTypeToClassId(ClassType);
  // Code compiled for a class needs an object to run on, so a temporary one is made for this run.
  // It is freed before the error is looked at, which covers the failing run as well.
  const int32_t object = classId >= kFirstClassId ? solver->NewObject(classId) : 0;
  uint16_t level = 0;
  int32_t position = 1;
  const int16_t error = solver->Execute(object, CodeToRun, level, Value, 0, position);
  if (object != 0) solver->FreeObject(object);
  if (error <= 0) return 0; // -1: the value waits for the run pass
  Scanner.ErrorText = solver->ErrorText;
  return error;
}

int16_t TNvxCoreCoder::TypeOfCode(const std::string& Argument, uint16_t& Type) {
  int32_t pos = 1;
  TNvxFieldRef field;
  // A field that fills the argument, or is followed by the separator of the next argument, gets
  // its type from the column without a run. A field followed by an operator fails this test and
  // the code is evaluated. An unknown relation gives type 0 without an error.
  if (ReadCodeField(Argument, pos, field) == 0 &&
      (pos > static_cast<int32_t>(Argument.size()) || static_cast<uint8_t>(Argument[size_t(pos - 1)]) == NvxCode::And)) {
    const TNvxRelation* relation = RelationOf(field.Slot);
    Type = relation != nullptr ? ColumnTypeToEasyType(relation->GetColumnType(static_cast<int16_t>(field.Column)))
                               : uint16_t{0};
    return 0;
  }
  // A copy runs: the evaluator may add markers to what it runs, and the
  // argument's code is a statistic's key.
  std::string copy = Argument;
  TNvxVariant value;
  if (const int16_t error = EvaluateOnce(copy, value)) return error;
  Type = value.Kind();
  return 0;
}

int32_t TNvxCoreCoder::StatisticVariable(const std::string& Key, uint16_t ResultType,
                                         const TNvxRltnSet& Dependencies) {
  TNvxCoreVariables* store = Store();
  if (store == nullptr) return -NvxErr::TooManyVariables;
  // The statistic's code serves as the variable's name, so the same statistic written twice shares
  // one variable. A variable found under the key that is not a statistic is passed over and a new
  // one declared.
  const int32_t existing = store->FindVariableNamed(Key);
  if (existing != 0 && store->IsStatisticFunction(existing)) return existing;
  int32_t number = store->DeclareStatisticFunction(Key, ResultType, Dependencies);
  // Errors are negative and skip this step, so they reach the caller unchanged.
  if (number > 0 && CurrentProcedure != 0) {
    if (TNvxEasyProc* procedure = store->GetProcedure(CurrentProcedure))
      number = store->MakeLocalDefinition(*procedure, Key, number);
  }
  return number;
}

void TNvxCoreCoder::AddVariableDependencies(int32_t Number) {
  const TNvxCoreVariables* store = Store();
  if (!DependencyFlag || store == nullptr) return;
  if (TNvxCoreVariables::VariableKind(store->GetVariable(Number)) == kDefinedKind)
    RltnSetAdd(Relations, store->GetDependencies(Number));
}

// The path must have at least one entry. Each entry takes three bytes, the slot and then the
// column with its low byte first: column 300 is written as 44, 1.
void TNvxCoreCoder::EmitFieldPath(const std::vector<std::pair<TNvxRltnIdx, int16_t>>& Path) {
  const auto emitEntry = [this](const std::pair<TNvxRltnIdx, int16_t>& Entry) {
    EmitByte(Code, static_cast<uint8_t>(Entry.first));
    EmitByte(Code, static_cast<uint8_t>(Entry.second & 0xFF));
    EmitByte(Code, static_cast<uint8_t>(Entry.second >> 8));
  };
  // The starting slot counts as used by the expression itself; slots reached by a link go into
  // LinkRelations below instead.
  RltnSetInclude(Relations, Path.front().first);
  if (Path.size() == 1) {
    EmitByte(Code, NvxCode::Field);
    emitEntry(Path.front());
  } else {
    EmitByte(Code, NvxCode::LinkPath);
    // The count byte gives the hops, not the entries: a path of three entries writes 2 and is
    // followed by all three.
    EmitByte(Code, static_cast<uint8_t>(Path.size() - 1));
    for (size_t i = 0; i < Path.size(); ++i) {
      emitEntry(Path[i]);
      if (i > 0) RltnSetInclude(LinkRelations, Path[i].first);
    }
  }
  // The last entry is the field the path ends on, so it sets the operand's type. The enum fields
  // are reset for other types, or a later step would still see the previous Enum column.
  const TNvxRelation* relation = RelationOf(Path.back().first);
  const int16_t type = relation != nullptr ? relation->GetColumnType(Path.back().second) : int16_t{-1};
  CurrentType = ColumnTypeToEasyType(type);
  if (type == ctEnum) {
    EnumSlot = Path.back().first;
    EnumColumn = Path.back().second;
  } else {
    EnumSlot = 0;
    EnumColumn = 0;
  }
}

int16_t TNvxCoreCoder::ArgumentsAt(int32_t& Position, std::string& Piece) {
  // The grammar appends to Code, so the code built so far is set aside and Code serves as an empty
  // buffer for the arguments. It is put back on failure too, when Piece holds whatever was emitted
  // up to the error.
  std::string outer = std::move(Code);
  Code.clear();
  Scanner.Position = Position;
  int16_t result = Next();
  if (result == 0) result = ArgumentsToClose();
  // ArgumentsToClose stops on the ")" without reading another token, so on success the scanner's
  // position is directly behind the bracket and the free-form compiler can go on from there.
  Position = Scanner.Position;
  Piece = std::move(Code);
  Code = std::move(outer);
  return result;
}

std::unique_ptr<TNvxCoder> NvxCreateCoreCoder(int16_t SessionHandle) {
  return std::make_unique<TNvxCoreCoder>(SessionHandle);
}
