// The job compiler: declarations, procedures, module lines and position
// markers.
//
//   procedure P(a: T; var b: T): R   op 0 -> behind the body; the body's
//                                    position is the procedure's; its
//                                    parameters are the locals of a scope
//                                    of the variable store until endproc
//   return [value]                   [op 6 value], op 33
//   endproc                          op 2; the skip jump lands behind it
//   def v = expression               op 28 code, op 4 v (defined now too)
//   def _ expression                 op 7 expression, op 10
//   const, vardef/dim, dllproc       declared now; no code
//   uses module                      the module's code, compiled in place
//   module, class (first line)       module mode from here on
// Declarations inside a procedure become its local definitions.

#include <algorithm>

#include "access/session/NvxLocSess.h"
#include "foundation/NvxCodePage.h"
#include "foundation/NvxErrors.h"
#include "foundation/NvxString.h"
#include "language/compiler/NvxParse.h"
#include "language/evaluator/NvxCoreSolver.h"
#include "language/external/NvxExtCalls.h"
#include "language/values/Nvx02Values.h"
#include "language/variables/NvxVars.h"
#include "runtime/compiler/NvxDeclarationText.h"
#include "runtime/compiler/NvxJobCompiler.h"
#include "runtime/jobcode/NvxJobCode.h"
#include "runtime/jobsyntax/NvxJobLines.h"
#include "runtime/jobsyntax/NvxJobWords.h"
#include "storage/NvxRelation.h"
#include "storage/NvxServices.h"

namespace K = NvxJobKind;

namespace {

// The store is dereferenced without a test. CompileDeclaration refuses a session without such a
// store before it calls any of the statement methods, and a new caller must make the same check.
TNvxCoreVariables& StoreOf(TNvxLocalSession& Session) { return *TNvxCoreVariables::Of(Session.Services()); }

// The type of a variable group: its value type and, for an array, its bounds.
struct TGroupType {
  // For an array this is the type of its elements. Bounds has a meaning only when IsArray is set.
  uint16_t ValueType = 0;
  bool IsArray = false;
  TNvxArrayBounds Bounds;
};

// The statements of a module line, split at the ";" that stand outside
// quotes and brackets: each with its column.
std::vector<std::pair<std::string_view, int32_t>> SplitStatements(std::string_view Text, int32_t Column) {
  std::vector<std::pair<std::string_view, int32_t>> pieces;
  char quote = 0;
  int32_t depth = 0;
  size_t start = 0;
  // The loop runs one step past the end and sees a ";" there, so the last statement is stored
  // without a copy of the code behind the loop.
  for (size_t i = 0; i <= Text.size(); ++i) {
    const char c = i < Text.size() ? Text[i] : ';';
    if (quote != 0) {
      // A doubled quote closes the text and opens it again at once, so a ";" behind it is still
      // inside quotes: 'it''s; ok' remains one piece.
      if (c == quote) quote = 0;
      continue;
    }
    if (c == '"' || c == '\'') quote = c;
    else if (c == '(' || c == '[') ++depth;
    else if ((c == ')' || c == ']') && depth > 0) --depth;
    else if (c == ';' && (depth == 0 || i == Text.size())) {
      // Inside an open bracket a ";" does not split, but the end of the text does, so a statement
      // with a missing ")" still reaches the coder, which can report it.
      std::string_view piece = Text.substr(start, i - start);
      const size_t lead = piece.find_first_not_of(" \t");
      if (lead != std::string_view::npos) {
        const size_t last = piece.find_last_not_of(" \t");
        // With Column 1, "a := 1; b := 2" gives "a := 1" at column 1 and "b := 2" at 1 + 7 + 1 =
        // 9. Pieces of blanks only are dropped, so ";;" is harmless.
        pieces.emplace_back(piece.substr(lead, last - lead + 1), Column + static_cast<int32_t>(start + lead));
      }
      start = i + 1;
    }
  }
  return pieces;
}

// Where the source text goes on behind the part that Decoded prints (the
// decoder spaces differently, so the non-blank characters are counted):
// a 0-based column.
int32_t ColumnBehind(std::string_view Source, std::string_view Decoded) {
  // For the source "a:=1 b:=2" and the decoded "a := 1", four non-blank characters are counted
  // off, the blank behind them is skipped, and the result is 5, the index of "b". This works as
  // long as both texts have the same non-blank characters.
  auto left = static_cast<size_t>(std::count_if(Decoded.begin(), Decoded.end(), [](char C) { return C != ' '; }));
  size_t at = 0;
  for (; at < Source.size() && left > 0; ++at)
    if (Source[at] != ' ' && Source[at] != '\t') --left;
  while (at < Source.size() && (Source[at] == ' ' || Source[at] == '\t')) ++at;
  return static_cast<int32_t>(at);
}

} // namespace

// True means that the statement was one of these kinds, not that it compiled: an error is found
// through Failed(). The kind is tested before the store, so other statements pass through even in
// a session without the language's own store.
bool TNvxJobCompiler::CompileDeclaration(const TNvxJobStatement& Statement, std::string_view Text) {
  const std::string_view arg = Statement.Argument;
  const int32_t col = Statement.ArgumentPos;
  constexpr uint8_t kDeclaring[] = {K::Def,     K::Const,  K::VarDef, K::DllProc, K::Procedure,
                                    K::EndProc, K::Return, K::Uses,   K::Module,  K::Class};
  if (std::find(std::begin(kDeclaring), std::end(kDeclaring), Statement.Kind) == std::end(kDeclaring)) return false;
  // Declarations live in the language's own variable store.
  if (TNvxCoreVariables::Of(session_.Services()) == nullptr) {
    Fail(NvxErr::CommandNotAllowedHere, Text, 1);
    return true;
  }
  switch (Statement.Kind) {
  case K::Def: CompileDef(Statement); return true;
  case K::Const: CompileConst(arg, col); return true;
  case K::VarDef: CompileVarDef(arg, col); return true;
  case K::DllProc: CompileDllProc(arg, col); return true;
  case K::Procedure: CompileProcedure(arg, col); return true;
  case K::EndProc: CompileEndProc(Text, col); return true;
  case K::Return: CompileReturn(arg, col); return true;
  case K::Uses: CompileUses(arg, col); return true;
  // Only module and class are left here, because the list above has let no other kind through. A
  // kind added to the list needs its own case, or it would be compiled as a unit kind.
  default: CompileUnitKind(Statement.Kind); return true;
  }
}

void TNvxJobCompiler::EmitPosition() {
  const TNvxCoreVariables* store = TNvxCoreVariables::Of(session_.Services());
  const int16_t unit = store != nullptr ? store->CurrentUnitNumber() : int16_t{0};
  Emit(code_.Op(NvxJobOp::Position));
  if (!Failed()) Emit(code_.Int16(unit));
  if (!Failed()) Emit(code_.Int16(static_cast<int16_t>(std::min<int32_t>(unit_.LineNo, INT16_MAX))));
}

void TNvxJobCompiler::CompileUnitKind(uint8_t Kind) {
  // The unit's kind stands in its first line, before anything else.
  if (unit_.LineNo != 1) return Fail(NvxErr::ReportSectionsOutOfOrder, "", 1);
  // Set for both kinds and never reset here, so the lines that follow are compiled as statements.
  // Class additionally marks the current unit, when the store has one.
  ModuleMode = true;
  if (Kind == K::Class) {
    if (TNvxEasyUnit* unit = StoreOf(session_).GetCurrentUnit()) unit->Kind = kUnitKeepsDefinitions;
  }
}

void TNvxJobCompiler::CompileModuleLine(std::string_view Text, int32_t Column) {
  auto* solver = dynamic_cast<TNvxCoreSolver*>(session_.Solver());
  for (const auto& [statement, at] : SplitStatements(Text, Column)) {
    // Each statement is compiled, walked and written before the next is looked at, so it gets its
    // own op 6 and later statements are compiled with the earlier ones already known.
    std::string code;
    if (!CompileStatements(statement, at, code)) return;
    // One walk in the check pass: a statement must use all of its code, so
    // that a second one without its ";" is found instead of never running.
    if (solver != nullptr) {
      // The walk gets a copy, so whatever it does to its text, the code written below is exactly
      // what the coder produced.
      std::string walked = code;
      uint16_t level = 0;
      int32_t stop = 1;
      TNvxVariant value;
      if (const int16_t e = solver->Execute(0, walked, level, value, TNvxCoreSolver::kModeCheck, stop); e > 0)
        return Fail(e, NvxWideToAnsi(solver->ErrorText), at);
      // stop counts from 1 and stands behind the last code used, so a value within the code's
      // length means that something is left over. With 10 bytes of code, 11 is complete and 7 is
      // not.
      if (stop <= static_cast<int32_t>(code.size())) {
        std::string decoded;
        int32_t used = 0;
        // Decoding up to stop prints the part that was understood. Its length in the source leads
        // to the place where the ";" is missing: for "a:=1 b:=2" beginning at column 10 the error
        // is reported at 10 + 5 = 15, on the "b".
        coder_->Decode(0, code, decoded, used, stop, 1);
        return Fail(NvxErr::Expected, ";", at + ColumnBehind(statement, decoded.substr(0, size_t(used))));
      }
    }
    EmitString(NvxJobOp::ExecuteCode, code);
    if (Failed()) return;
  }
}

int32_t TNvxJobCompiler::AsLocal(int32_t Number, std::string_view Name) {
  // Outside a procedure the number stays as it is. Zero and negative values pass through too, so
  // callers can hand in a declare call's result directly and test for the error afterwards.
  if (procedure_.Number == 0 || Number <= 0) return Number;
  TNvxCoreVariables& store = StoreOf(session_);
  TNvxEasyProc* procedure = store.GetProcedure(procedure_.Number);
  if (procedure == nullptr) return Number;
  if (const TNvxArrayVariable* array = store.ArrayOf(Number)) {
    TNvxCoreVariables::AppendLocalVarDef(procedure->LocalDefs, Name, array->Bounds(), {}, 0, kArrayKind,
                                         array->ValueType);
    // A local is numbered from the base of its frame and marked by kLocalNumberBit. With the base
    // at 10, variable 12 becomes 2 plus the mark. MakeLocalDefinition does the work for variables
    // that are not arrays.
    return (Number - store.FrameBase()) | kLocalNumberBit;
  }
  return store.MakeLocalDefinition(*procedure, Name, Number);
}

// ---------------------------------------------------------------------------
// def and const

void TNvxJobCompiler::CompileDef(const TNvxJobStatement& Statement) {
  // In the dynamic form name and expression are known only when the job runs, so nothing is
  // declared here. Op 7 produces the text and op 10 defines from it.
  if (Statement.Dynamic) {
    std::string expression;
    if (!CompileStatements(Statement.Argument, Statement.ArgumentPos, expression)) return;
    EmitString(NvxJobOp::EvaluateText, expression);
    return Emit(code_.Op(NvxJobOp::DefineFromText));
  }
  coder_->DefaultSlot = PrimarySlot;
  TSourceVarRec rec;
  coder_->ParseSourceVariable(0, Statement.Argument, rec);
  if (rec.CompileError != 0)
    return Fail(rec.CompileError, session_.Services().ErrorArg(), Statement.ArgumentPos + rec.Position - 1);
  TNvxCoreVariables& store = StoreOf(session_);
  int32_t number = rec.VariableNumber;
  // A number of 0 means that the name is new: it is declared and, inside a procedure, turned into
  // a local. A variable that exists already keeps its number and just gets the new definition.
  if (number == 0) number = AsLocal(store.DeclareDefinedVariable(rec.Name, rec.Relations), rec.Name);
  if (number < 0) return Fail(static_cast<int16_t>(-number), rec.Name, Statement.ArgumentPos);
  // Defined now, so that the lines behind know the variable's type.
  if (const int16_t e = store.DefineVariable(number, rec.Code); e < 0)
    return Fail(static_cast<int16_t>(-e), rec.Name, Statement.ArgumentPos);
  // The definition made above serves the compile. These two ops repeat it when the job reaches the
  // line: op 28 carries the code, and op 4 names the variable it goes to.
  EmitString(NvxJobOp::SetValueText, rec.Code);
  Emit(code_.Op(NvxJobOp::DefineVariable));
  Emit(code_.Int16(static_cast<int16_t>(number)));
}

void TNvxJobCompiler::CompileConst(std::string_view Argument, int32_t Column) {
  // Constants belong to the unit and not to a procedure's scope, which is why the check for a
  // duplicate below asks with procedure number 0.
  if (procedure_.Number != 0) return Fail(NvxErr::SyntaxError, Argument, Column);
  TNvxConstantDeclaration constant;
  if (const TNvxDeclarationError e = NvxReadConstant(Argument, Column, constant); e.Number != 0)
    return Fail(e.Number, e.Argument, e.Column);
  TNvxVariant value;
  if (constant.IsText) value.SetString(NvxAnsiToWide(constant.Text));
  else if (constant.IsInteger) value.SetInteger(constant.Integer);
  else value.SetReal(constant.Number);
  TNvxCoreVariables& store = StoreOf(session_);
  if (store.IsDeclared(0, constant.Name.Name))
    return Fail(NvxErr::DuplicateIdentifier, constant.Name.Name, constant.Name.Column);
  if (const int32_t number = store.DeclareConstant(constant.Name.Name, value); number < 0)
    Fail(static_cast<int16_t>(-number), constant.Name.Name, constant.Name.Column);
}

// ---------------------------------------------------------------------------
// vardef, dim and parameters

namespace {

// The value type and bounds of a group; 0 or the error with its argument.
int16_t ResolveGroupType(TNvxLocalSession& Session, const TNvxVariableGroup& Group, bool ParameterMode,
                         TGroupType& Type, std::string& Argument) {
  // The type's name is the error argument for an unknown table or type. It is cleared further
  // down, where the dimensions are at fault and not the name.
  Argument = Group.TypeName;
  if (Group.IsRecord) {
    // A record buffer: whole 8-byte units of the table's record.
    const TNvxRltnIdx slot = Session.SlotByName(Group.TypeName);
    TNvxRelation* relation = slot != 0 ? Session.RelationBySlot(slot) : nullptr;
    if (relation == nullptr) return NvxErr::TableNotFound;
    // Rounded up, so that the buffer covers the whole record: 20 bytes give (20 + 7) / 8 = 3 units
    // and an upper bound of 2, while 16 bytes give 2 units and 1. An empty record still gets the
    // bound 0.
    const int32_t units = (relation->GetRecordSize() + 7) / 8;
    Type.ValueType = kEasyTypeInteger;
    Type.IsArray = true;
    const int32_t upper = std::max(units - 1, 0);
    return static_cast<int16_t>(-TNvxArrayBounds::Make(std::span<const int32_t>(&upper, 1), kEasyTypeInteger,
                                                       Type.Bounds));
  }
  Type.ValueType = EasyTypeFromName(Group.TypeName);
  if (Type.ValueType == 0) return NvxErr::UnknownVariableType;
  if (!Group.HasDimensions) return 0;
  Argument.clear();
  // An array parameter must be declared with var; by value it is refused before its bounds are
  // even built.
  if (ParameterMode && !Group.ByReference) return NvxErr::VariableExpected;
  Type.IsArray = true;
  const int16_t made = TNvxArrayBounds::Make(Group.Dimensions, Type.ValueType, Type.Bounds);
  // Make returns errors as negative numbers. A type mismatch carries the type's name and, like
  // ArrayTooLarge, keeps its own number; any other failure is reported as a syntax error.
  if (made == -NvxErr::TypeMismatch) Argument = NvxWideToAnsi(EasyTypeName(Type.ValueType));
  if (made == -NvxErr::ArrayTooLarge || made == -NvxErr::TypeMismatch) return static_cast<int16_t>(-made);
  return made != 0 ? int16_t{NvxErr::SyntaxError} : int16_t{0};
}

// The names of a group in the engine's case-blind order; the first
// duplicate into Duplicate.
std::vector<TNvxDeclaredName> SortedNames(const TNvxVariableGroup& Group, const TNvxDeclaredName*& Duplicate) {
  // Sorting a copy puts equal names next to each other, so one pass over neighbours finds a
  // duplicate. The written order in Group.Names is left alone, because the search from its end
  // depends on it.
  std::vector<TNvxDeclaredName> names = Group.Names;
  std::stable_sort(names.begin(), names.end(), [](const TNvxDeclaredName& A, const TNvxDeclaredName& B) {
    return NvxCompareShort(A.Name, B.Name) < 0;
  });
  Duplicate = nullptr;
  for (size_t i = 1; i < names.size() && Duplicate == nullptr; ++i) {
    if (NvxCompareShort(names[i - 1].Name, names[i].Name) != 0) continue;
    // The second of the two as written.
    const auto second = std::find_if(Group.Names.rbegin(), Group.Names.rend(), [&](const TNvxDeclaredName& N) {
      return NvxCompareShort(N.Name, names[i].Name) == 0;
    });
    // The pointer leads into Group.Names and not into the sorted copy, so it is valid only while
    // the caller's group lives and is unchanged.
    Duplicate = &*second;
  }
  return names;
}

} // namespace

void TNvxJobCompiler::CompileVarDef(std::string_view Argument, int32_t Column) {
  TNvxVariableGroup group;
  if (const TNvxDeclarationError e = NvxReadVariableGroup(Argument, Column, false, group); e.Number != 0)
    return Fail(e.Number, e.Argument, e.Column);
  TGroupType type;
  std::string argument;
  if (const int16_t e = ResolveGroupType(session_, group, false, type, argument))
    return Fail(e, argument, group.TypeColumn);
  const TNvxDeclaredName* duplicate = nullptr;
  // Variables are declared in sorted order, not as written: "b, A" declares A first.
  const std::vector<TNvxDeclaredName> names = SortedNames(group, duplicate);
  TNvxCoreVariables& store = StoreOf(session_);
  for (const TNvxDeclaredName& name : names) {
    // A duplicate within the group stops the loop at its first name, before anything of this group
    // is declared.
    if (duplicate != nullptr || store.IsDeclared(procedure_.Number, name.Name))
      return Fail(NvxErr::DuplicateIdentifier, name.Name, name.Column);
    const int32_t number = type.IsArray ? store.DeclareArray(name.Name, false, type.Bounds, type.ValueType)
                                        : store.DeclareVariable(name.Name, false, type.ValueType);
    if (number < 0) return Fail(static_cast<int16_t>(-number), name.Name, name.Column);
    // The store's own variable lets the following lines compile. Inside a procedure AsLocal also
    // adds it to the procedure's local definitions, behind the parameters.
    if (const int32_t local = AsLocal(number, name.Name); local < 0)
      return Fail(static_cast<int16_t>(-local), name.Name, name.Column);
  }
}

// ---------------------------------------------------------------------------
// dllproc

namespace {

struct TNativeName {
  std::string_view Name;
  TNvxNativeType Type;
};
constexpr TNativeName kNativeNames[] = {
    {"I1", tntI1}, {"I2", tntI2}, {"I4", tntI4}, {"I8", tntI8}, {"R4", tntR4},        {"R8", tntR8},
    {"U1", tntU1}, {"U2", tntU2}, {"U4", tntU4}, {"U8", tntU8}, {"LPStr", tntLPStr}, {"LPWStr", tntLPWStr},
};

TNvxNativeType NativeTypeOf(std::string_view Name) {
  for (const TNativeName& entry : kNativeNames)
    if (NvxCompareShort(entry.Name, Name) == 0) return entry.Type;
  // tntNone stands for an unknown name; CompileDllProc turns it into an error at the column of the
  // native name.
  return tntNone;
}

// Whether a language type and a native type fit; the default native type
// when none is given.
bool NativeFits(uint16_t ValueType, TNvxNativeType& Native, bool Given) {
  // Native is written only when no native type was given; a given one is just checked. A type
  // without a default leaves tntNone and still counts as fitting.
  if (!Given) {
    Native = ValueType == kEasyTypeInteger ? tntI4
             : ValueType == kEasyTypeReal  ? tntR8
             : ValueType == kEasyTypeString ? tntLPWStr
                                            : tntNone;
    return true;
  }
  // The kinds must agree but the width is free: an Integer can be passed as I1 or U4, and a String
  // as LPStr or LPWStr. Integer with R8 fails as a type mismatch.
  switch (ValueType) {
  case kEasyTypeInteger:
    return Native == tntI1 || Native == tntI2 || Native == tntI4 || Native == tntU1 || Native == tntU2 ||
           Native == tntU4;
  case kEasyTypeReal: return Native == tntR4 || Native == tntR8;
  case kEasyTypeString: return Native == tntLPStr || Native == tntLPWStr;
  default: return false;
  }
}

} // namespace

void TNvxJobCompiler::CompileDllProc(std::string_view Argument, int32_t Column) {
  TNvxRoutineDeclaration routine;
  if (const TNvxDeclarationError e = NvxReadRoutineDeclaration(Argument, Column, routine); e.Number != 0)
    return Fail(e.Number, e.Argument, e.Column);
  TMemberAttributes attributes;
  attributes.Name = routine.Name.Name;
  std::vector<TNvxNativeType> natives;
  uint16_t result = 0;
  if (!routine.ResultType.empty() && (result = EasyTypeFromName(routine.ResultType)) == 0)
    return Fail(NvxErr::UnknownVariableType, routine.ResultType, routine.ResultColumn);
  // The first signature entry is the result, without a name and with type 0 when the routine
  // returns nothing. Signature and natives grow together, so entry n of both describes the same
  // parameter; keep the two in step.
  attributes.Signature.push_back({"", result, 0, 0});
  TNvxNativeType resultNative = tntNone;
  if (result != 0) NativeFits(result, resultNative, false);
  natives.push_back(resultNative);
  for (const TNvxRoutineParameter& parameter : routine.Parameters) {
    const uint16_t type = EasyTypeFromName(parameter.TypeName);
    if (type == 0) return Fail(NvxErr::UnknownVariableType, parameter.TypeName, parameter.TypeColumn);
    TNvxNativeType native = parameter.NativeName.empty() ? tntNone : NativeTypeOf(parameter.NativeName);
    // An unknown native name is refused before the fit is tested. Otherwise it would appear as a
    // type mismatch and hide the misspelling.
    if (!parameter.NativeName.empty() && native == tntNone)
      return Fail(NvxErr::UnknownVariableType, parameter.NativeName, parameter.NativeColumn);
    if (!NativeFits(type, native, !parameter.NativeName.empty()))
      return Fail(NvxErr::TypeMismatch, NvxWideToAnsi(EasyTypeName(type)) + "->" + parameter.NativeName,
                  parameter.NativeColumn);
    attributes.Signature.push_back(
        {parameter.Name.Name, type, uint16_t(parameter.ByReference ? kEasyParamByReference : 0), 0});
    natives.push_back(native);
  }
  // The result is not counted: a routine with two parameters has three signature entries but needs
  // two arguments.
  attributes.RequiredArgCount = static_cast<int32_t>(routine.Parameters.size());
  TNvxCoreExternalCalls* routines = TNvxCoreExternalCalls::Of(session_.Services());
  if (routines == nullptr) return Fail(NvxErr::CommandNotAllowedHere, "dllproc", Column);
  if (routines->DeclareRoutine(routine.Library, attributes, natives) == 0)
    Fail(NvxErr::DuplicateIdentifier, routine.Name.Name, routine.Name.Column);
}

// ---------------------------------------------------------------------------
// Procedures

void TNvxJobCompiler::CompileProcedure(std::string_view Argument, int32_t Column) {
  // The checks run from the outside in: the unit must be a module, no procedure may be open, and
  // no block may be open, since its jumps would otherwise reach across the procedure's body.
  if (!ModuleMode) return Fail(NvxErr::ReportSectionsOutOfOrder, "", 1);
  if (procedure_.Number != 0) return Fail(NvxErr::NestedProcedures, "", 1);
  if (!blocks_.empty()) return Fail(NvxErr::BlockNotClosed, BlockName(blocks_.back().Kind), 1);
  TNvxProcedureHead head;
  if (const TNvxDeclarationError e = NvxReadProcedureHead(Argument, Column, head); e.Number != 0)
    return Fail(e.Number, e.Argument, e.Column);
  uint16_t result = 0;
  if (!head.ResultType.empty() && (result = EasyTypeFromName(head.ResultType)) == 0)
    return Fail(NvxErr::UnknownVariableType, head.ResultType, head.ResultColumn);

  // The parameters, checked before anything is declared.
  std::vector<std::pair<const TNvxVariableGroup*, TGroupType>> groups;
  // The names of all groups are checked together, because "(a: Integer; A: String)" has no
  // duplicate within either group and still names one parameter twice.
  std::vector<TNvxDeclaredName> all;
  for (const TNvxVariableGroup& group : head.Parameters) {
    TGroupType type;
    std::string argument;
    if (const int16_t e = ResolveGroupType(session_, group, true, type, argument))
      return Fail(e, argument, group.TypeColumn);
    groups.emplace_back(&group, type);
    all.insert(all.end(), group.Names.begin(), group.Names.end());
  }
  TNvxVariableGroup everyName;
  everyName.Names = all;
  const TNvxDeclaredName* duplicate = nullptr;
  (void)SortedNames(everyName, duplicate);
  if (duplicate != nullptr) return Fail(NvxErr::DuplicateIdentifier, duplicate->Name, duplicate->Column);

  TNvxCoreVariables& store = StoreOf(session_);
  int16_t error = 0;
  // The first change to the store. The head's types and names have been checked by now, so an
  // error in them leaves no procedure behind.
  TNvxEasyProc* procedure = store.AddProcedure(head.Name.Name, error);
  if (procedure == nullptr) return Fail(error, head.Name.Name, head.Name.Column);
  procedure->SetStrict(flags_.StrictTyping);
  procedure->ResultType = static_cast<int16_t>(result);
  for (const auto& [group, type] : groups) {
    const uint8_t flags = group->ByReference ? kVarByReference : 0;
    // Parameters are added in the order written, unlike the names of a vardef, because their
    // position is what ties them to a call's arguments.
    for (const TNvxDeclaredName& name : group->Names)
      store.AddLocalDefinition(*procedure, name.Name, type.Bounds, {}, flags, type.IsArray ? kArrayKind : kSingleKind,
                               type.ValueType);
  }
  // Taken now, while LocalDefs holds nothing but the parameters. Variables declared in the body
  // are added behind them through AsLocal and must not be counted.
  procedure->ParamCount = static_cast<int16_t>(procedure->LocalDefs.size());

  // The procedure just added is the last one, so the count is its number.
  procedure_ = TProcedureScope{store.ProcedureCount(), 0, store.CurrentUnitNumber(), 0, 0};
  Emit(code_.ForwardJump(NvxJobOp::Jump, procedure_.SkipJump));
  // Read after the skip jump is written, so calls enter at the body itself, while code running
  // through the module from the top jumps over it.
  procedure->CodePosition = code_.WritePosition();
  // The parameters are the first locals of the body while it compiles.
  procedure_.CallerPending = store.BeginLocals(procedure_.Unit);
  if (const int32_t made = store.InstantiateLocals(procedure->LocalDefs, false); made < 0)
    Fail(static_cast<int16_t>(-made), head.Name.Name, head.Name.Column);
  // Together with CallerPending this is what CloseProcedureScope needs to put the caller's scope
  // back, so both must be kept until then.
  procedure_.CallerFrame = store.EndLocals();
  coder_->CurrentProcedure = static_cast<uint16_t>(procedure_.Number);
}

void TNvxJobCompiler::CloseProcedureScope() {
  // Without an open procedure there is nothing to restore, so the method can be called at any
  // point where a compile stops. Resetting procedure_ at the end makes a second call do nothing.
  if (procedure_.Number == 0) return;
  StoreOf(session_).RestoreScope(procedure_.Unit, procedure_.CallerPending, procedure_.CallerFrame);
  coder_->CurrentProcedure = 0;
  procedure_ = TProcedureScope{};
}

void TNvxJobCompiler::CompileEndProc(std::string_view Text, int32_t Column) {
  if (procedure_.Number == 0) return Fail(NvxErr::Expected, "procedure", 1);
  if (!blocks_.empty()) return Fail(NvxErr::BlockNotClosed, BlockName(blocks_.back().Kind), 1);
  int32_t pos = Column;
  std::string rest;
  if (const int16_t e = NvxCheckStatementRest(Text, pos, rest)) return Fail(e, rest, pos);
  // A body that runs to its end without a return stops here; without this op the interpreter would
  // run on into the code behind the procedure.
  Emit(code_.Op(NvxJobOp::Stop));
  if (Failed()) return;
  // Must come before CloseProcedureScope, which clears SkipJump. The target lies behind the Stop
  // just written.
  code_.PatchJump(procedure_.SkipJump, code_.WritePosition());
  CloseProcedureScope();
}

void TNvxJobCompiler::CompileReturn(std::string_view Argument, int32_t Column) {
  if (procedure_.Number == 0) return Fail(NvxErr::CommandNotAllowedHere, "return", Column);
  // A return without a value is accepted in any procedure, also in one that has a result type.
  if (Argument.empty() || Argument.front() == ';' || Argument.front() == '.') return Emit(code_.Op(NvxJobOp::Return));
  const TNvxEasyProc* procedure = StoreOf(session_).GetProcedure(procedure_.Number);
  // A value in a procedure without a result type is reported as a missing ";", because the
  // statement should have ended after "return".
  if (procedure == nullptr || procedure->ResultType == 0) return Fail(NvxErr::Expected, ";", Column);
  std::string code;
  if (!CompileStatements(Argument, Column, code)) return;
  // The value's type, from one walk in the check pass.
  if (auto* solver = dynamic_cast<TNvxCoreSolver*>(session_.Solver())) {
    std::string walked = code;
    uint16_t level = 0;
    int32_t position = 1;
    TNvxVariant value;
    if (const int16_t e = solver->Execute(0, walked, level, value, TNvxCoreSolver::kModeCheck, position); e > 0)
      return Fail(e, NvxWideToAnsi(solver->ErrorText), Column);
    const auto target = static_cast<uint16_t>(procedure->ResultType);
    // The walk has left a value of the expression's type, which is enough to compare kinds. Strict
    // typing decides how much conversion is accepted, and the message names both types, the
    // value's first.
    if (!solver->IsAssignable(target, value.Kind(), flags_.StrictTyping))
      return Fail(NvxErr::TypeMismatch, NvxWideToAnsi(EasyTypeName(value.Kind()) + u"->" + EasyTypeName(target)),
                  Column);
  }
  EmitString(NvxJobOp::ExecuteCode, code);
  Emit(code_.Op(NvxJobOp::Return));
}

// ---------------------------------------------------------------------------
// uses

namespace {

// Whether a used file is a job (".job" or ".txt"): its sections would end the
// section that uses it.
bool NamesJobFile(std::string_view Path) {
  const size_t dot = Path.find_last_of('.');
  // A dot that belongs to a folder is no extension: in "lib.job/util" a slash follows the last
  // dot, so the path does not name a job.
  if (dot == std::string_view::npos || Path.find_first_of("/\\", dot) != std::string_view::npos) return false;
  const std::string_view extension = Path.substr(dot);
  return NvxSameText(extension, ".job") || NvxSameText(extension, ".txt");
}

} // namespace

void TNvxJobCompiler::CompileUses(std::string_view Argument, int32_t Column) {
  // A job uses modules, not other jobs, in its prolog and epilog.
  if (!ModuleMode && section_ != NvxJobSection::Prolog && section_ != NvxJobSection::Epilog)
    return Fail(NvxErr::CommandNotAllowedInSection, "", Column);
  // The path ends at the first blank, tab or ";", so a path containing blanks cannot be written
  // here.
  const size_t end = Argument.find_first_of(" \t;");
  const std::string path(Argument.substr(0, end));
  if (path.empty()) return Fail(NvxErr::SyntaxError, Argument, Column);
  if (!ModuleMode && NamesJobFile(path)) return Fail(NvxErr::CommandNotAllowedInSection, "", Column);
  // Behind the path: nothing, or ";" and one more word.
  std::string_view rest = end == std::string_view::npos ? std::string_view{} : Argument.substr(end);
  // When only blanks are left the search returns npos, and the minimum turns that into the whole
  // length, which leaves rest empty.
  rest.remove_prefix(std::min(rest.size(), rest.find_first_not_of(" \t")));
  if (!rest.empty()) {
    if (rest.front() != ';') return Fail(NvxErr::Expected, "<end of Line>", Column + static_cast<int32_t>(end));
    rest.remove_prefix(1);
    rest.remove_prefix(std::min(rest.size(), rest.find_first_not_of(" \t")));
    // "uses m", "uses m;" and "uses m; x" pass, while "uses m; x y" fails because something
    // follows the one word allowed.
    const size_t word = rest.find_first_of(" \t");
    if (word != std::string_view::npos && rest.find_first_not_of(" \t", word) != std::string_view::npos)
      return Fail(NvxErr::Expected, "<end of Line>", Column + static_cast<int32_t>(end));
  }
  if (!UseModule) return Fail(NvxErr::CommandNotAllowedHere, "uses", Column);
  // The open procedure is set aside here and in the coder, so the module compiles as if at the
  // outermost level. Both are put back before the result is looked at, so they are right after an
  // error too.
  const TProcedureScope outer = std::exchange(procedure_, TProcedureScope{});
  const uint16_t outerProcedure = std::exchange(coder_->CurrentProcedure, uint16_t{0});
  TNvxJobCompileError used = UseModule(path, unit_.File);
  procedure_ = outer;
  coder_->CurrentProcedure = outerProcedure;
  if (used.Number == 0) return;
  // The module's own error, with its file and line, is the compile's error.
  if (used.File.empty()) return Fail(used.Number, used.Argument, Column);
  // Stored directly and not through Fail, which would record the current line of this file. An
  // error that is already there stays, since the first one counts.
  if (!Failed()) error_ = std::move(used);
}
