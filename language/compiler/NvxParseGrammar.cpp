// The grammar compiler: conditions, expressions, variables and assignments by
// recursive descent over the scanner's tokens.
//
//   condition   = and-list { OR and-list }
//   and-list    = negated { AND negated }
//   negated     = [NOT] ( "(" condition ")" operand-tail | comparison )
//   comparison  = expression [ op expression | FROM expression UPTO expression
//                              | IN "[" expression { "," expression } "]" ]
//   expression  = term { ("+" | "-") term }
//   term        = factor { ("*" | "/" | MOD | DIV) factor }
//   factor      = [sign] operand { "." member | "[" expression ["," expression] "]" }
//
// A bracketed condition followed by an arithmetic or comparison operator
// continues as the left operand of that operator, so "(a + 1) * 2 > 3"
// compiles whole. Word operators of the reserved words (Div, Mod, ist,
// Kleiner ...) stand for their operators wherever an operator is expected.

#include <vector>

#include "foundation/NvxCodePage.h"
#include "foundation/NvxErrors.h"
#include "foundation/NvxString.h"
#include "language/values/Nvx02Classes.h"
#include "language/lexicon/Nvx02Code.h"
#include "language/values/Nvx02Values.h"
#include "language/compiler/NvxParse.h"
#include "language/compiler/NvxParseInternal.h"
#include "language/lexicon/NvxResWords.h"
#include "language/variables/NvxVars.h"
#include "storage/NvxColumnKinds.h"
#include "storage/NvxRelation.h"

using namespace nvxparse;

namespace {

bool IsWordOperatorNumber(uint8_t Number) {
  return Number == NvxCode::And || Number == NvxCode::Or || Number == NvxCode::Not ||
         (Number >= NvxCode::From && Number <= NvxCode::In) || Number == NvxCode::Mod || Number == NvxCode::Div;
}

// Relies on the comparison codes lying side by side from Less to Similar; a new code between them
// would count as a comparison.
bool IsComparison(uint8_t Op) { return Op >= NvxCode::Less && Op <= NvxCode::Similar; }
bool IsAdditive(uint8_t Op) { return Op == NvxCode::Plus || Op == NvxCode::Minus; }
bool IsMultiplicative(uint8_t Op) {
  return Op == NvxCode::Multiply || Op == NvxCode::Divide || Op == NvxCode::Mod || Op == NvxCode::Div;
}

} // namespace

// Puts the text where the scanner keeps it and flips the sign: helpers report positive error
// numbers, the compiling methods return negative ones. A caller that tests for one error must
// compare with the negated number, as Factor does.
int16_t TNvxCoreCoder::Fail(int16_t Error, std::u16string Text) {
  Scanner.ErrorText = std::move(Text);
  return static_cast<int16_t>(-Error);
}

int16_t TNvxCoreCoder::Next() { return Scanner.ScanToken(); }

// Gives symbols and word operators the same number. A comma has the kind NvxCode::And, so between
// conditions it joins like the word And. List code compares TokenKind instead, where the word is
// still an identifier and does not separate.
uint8_t TNvxCoreCoder::TokenOperator() const {
  if (Scanner.TokenKind != kTokIdentifier) return Scanner.TokenKind;
  uint8_t group = 0;
  uint8_t number = 0;
  if (LookupResWord(NvxWideToAnsi(Scanner.TokenText), group, number) && group == 0 && IsWordOperatorNumber(number))
    return number;
  return kTokIdentifier;
}

// ---------------------------------------------------------------------------
// Conditions

int16_t TNvxCoreCoder::CompileCondition() {
  // Nested brackets come back through this method or CompileExpression, and both hold a guard, so
  // too deep a nesting ends in an error instead of ever deeper recursion.
  const TDepthGuard guard(*this);
  if (guard.TooDeep()) return Fail(NvxErr::ExpressionTooLongOrDeep, u"");
  return JoinedBy(NvxCode::Or, &TNvxCoreCoder::AndList);
}

int16_t TNvxCoreCoder::AndList() { return JoinedBy(NvxCode::And, &TNvxCoreCoder::NegatedCondition); }

// Compiles a chain of operands with one operator. Each right operand is enclosed in a skip marker
// that starts behind the operator byte. In "a Or b And c" the marker of Or spans "b And c", and
// the one of And inside it spans "c".
int16_t TNvxCoreCoder::JoinedBy(uint8_t Operator, int16_t (TNvxCoreCoder::*Operand)()) {
  if (int16_t e = (this->*Operand)()) return e;
  while (TokenOperator() == Operator) {
    EmitByte(Code, Operator);
    const size_t start = BeginSkipMarker(Code);
    if (int16_t e = Next()) return e;
    if (int16_t e = (this->*Operand)()) return e;
    if (int16_t e = EndSkipMarker(Code, start)) return Fail(e, u"");
  }
  return 0;
}

// A leading bracket can hold a condition or an operand, which shows only after it closes. It is
// therefore compiled as a condition, which admits a plain expression too, and the token behind it
// decides.
int16_t TNvxCoreCoder::NegatedCondition() {
  if (TokenOperator() == NvxCode::Not) {
    EmitByte(Code, NvxCode::Not);
    if (int16_t e = Next()) return e;
  }
  if (Scanner.TokenKind != NvxCode::Open) return Comparison(false);
  EmitByte(Code, NvxCode::Open);
  if (int16_t e = Next()) return e;
  if (int16_t e = CompileCondition()) return e;
  if (Scanner.TokenKind != NvxCode::Close) return Fail(NvxErr::Expected, u")");
  EmitByte(Code, NvxCode::Close);
  if (int16_t e = Next()) return e;
  // The bracket may be the left operand of what follows.
  const uint8_t op = TokenOperator();
  // For "(a + 1) * 2 > 3" the "*" leads here: Postfixes finds nothing, and Comparison(true) makes
  // Term skip its first factor, go on with "* 2" and then reach "> 3".
  if (Scanner.TokenKind == NvxCode::MemberStep || Scanner.TokenKind == NvxCode::OpenBracket || IsAdditive(op) ||
      IsMultiplicative(op) || IsComparison(op) || op == NvxCode::From || op == NvxCode::In) {
    if (int16_t e = Postfixes()) return e;
    return Comparison(true);
  }
  return 0;
}

// An expression alone is a complete condition. One comparison is read and no chain: in "a < b < c"
// the second "<" is left to the caller.
int16_t TNvxCoreCoder::Comparison(bool LeftFactorDone) {
  if (int16_t e = Expression(LeftFactorDone)) return e;
  const uint8_t op = TokenOperator();
  if (IsComparison(op)) {
    EmitByte(Code, op);
    if (int16_t e = Next()) return e;
    return CompileExpression();
  }
  if (op == NvxCode::From) {
    EmitByte(Code, NvxCode::From);
    if (int16_t e = Next()) return e;
    if (int16_t e = CompileExpression()) return e;
    if (TokenOperator() != NvxCode::LessEqual) return Fail(NvxErr::SyntaxError, Scanner.Source);
    EmitByte(Code, NvxCode::LessEqual);
    if (int16_t e = Next()) return e;
    return CompileExpression();
  }
  if (op != NvxCode::In) return 0;
  EmitByte(Code, NvxCode::In);
  if (int16_t e = Next()) return e;
  if (Scanner.TokenKind != NvxCode::OpenBracket) return Fail(NvxErr::Expected, u"[");
  // The list is written as a block with its length in front. That length is unknown until the list
  // is compiled, so four bytes are held free for it. The brackets themselves are not emitted.
  EmitByte(Code, NvxCode::Embedded);
  AppendInt32Placeholder(Code, 0);
  const size_t start = Code.size();
  if (int16_t e = ExpressionList()) return e;
  if (Scanner.TokenKind != NvxCode::CloseBracket) return Fail(NvxErr::Expected, u"]");
  if (Code.size() - start > NvxCode::MaxCodeLength) return Fail(NvxErr::ExpressionTooLongOrDeep, u"");
  // The position counts from 1: with the four length bytes at offsets 10 to 13, start is 14, and
  // 14 - 3 = 11 names the first of them.
  PatchInt32(Code, static_cast<int32_t>(Code.size() - start), static_cast<int32_t>(start) - 3);
  return Next();
}

// ---------------------------------------------------------------------------
// Expressions

int16_t TNvxCoreCoder::CompileExpression() {
  const TDepthGuard guard(*this);
  if (guard.TooDeep()) return Fail(NvxErr::ExpressionTooLongOrDeep, u"");
  return Expression(false);
}

// FirstFactorDone says that the leftmost operand is already compiled, so Term begins with the
// operator. Operators are written between their operands in source order, as in "a - b - c".
int16_t TNvxCoreCoder::Expression(bool FirstFactorDone) {
  if (int16_t e = Term(FirstFactorDone)) return e;
  for (uint8_t op = TokenOperator(); IsAdditive(op); op = TokenOperator()) {
    EmitByte(Code, op);
    if (int16_t e = Next()) return e;
    if (int16_t e = Term(false)) return e;
  }
  return 0;
}

int16_t TNvxCoreCoder::Term(bool FirstFactorDone) {
  if (!FirstFactorDone) {
    if (int16_t e = Factor()) return e;
  }
  for (uint8_t op = TokenOperator(); IsMultiplicative(op); op = TokenOperator()) {
    EmitByte(Code, op);
    if (int16_t e = Next()) return e;
    if (int16_t e = Factor()) return e;
  }
  return 0;
}

// Reads one optional sign, one operand and its postfixes. A second sign falls to the default case
// and fails.
int16_t TNvxCoreCoder::Factor() {
  if (Scanner.TokenKind == NvxCode::Plus || Scanner.TokenKind == NvxCode::Minus) {
    EmitByte(Code, Scanner.TokenKind);
    if (int16_t e = Next()) return e;
  }
  // Each operand starts from ClassType, so WordFactor can find that class's members by bare name,
  // and the type of the operand before does not carry over.
  CurrentType = ClassType;
  int16_t result = 0;
  switch (Scanner.TokenKind) {
  case kTokIdentifier: result = WordFactor(); break;
  case kTokName: {
    const int32_t start = Scanner.TokenStart;
    result = TableOrField();
    // The name is tried as a variable just when TableOrField gave up on its first token. If the
    // scanner has moved, the name did begin a path and the error stands.
    if (result == -NvxErr::NotAColumn && Scanner.TokenStart == start) result = VariableReference(true);
    break;
  }
  case kTokNumber: {
    TNvxVariant value;
    if (const int16_t parsed = ParseValueLiteral(Scanner.TokenText, value); parsed < 0)
      return Fail(static_cast<int16_t>(-parsed), Scanner.TokenText);
    if (int16_t e = EmitConstant(Code, value)) return Fail(e, u"");
    CurrentType = value.Kind();
    result = Next();
    break;
  }
  // Within an operand the bracket holds an expression: "1 + (a > b)" stops at ">" with ")"
  // expected. Conditions in brackets are handled in NegatedCondition.
  case NvxCode::Open:
    EmitByte(Code, NvxCode::Open);
    if (int16_t e = Next()) return e;
    if (int16_t e = CompileExpression()) return e;
    if (Scanner.TokenKind != NvxCode::Close) return Fail(NvxErr::Expected, u")");
    EmitByte(Code, NvxCode::Close);
    result = Next();
    break;
  case kTokText:
    EmitByte(Code, NvxCode::StringConst);
    if (int16_t e = EmitWideText(Code, Scanner.TokenText)) return Fail(e, u"");
    CurrentType = kEasyTypeString;
    result = Next();
    break;
  case kTokEnd: return Fail(NvxErr::IncompleteExpression, u"");
  default: return Fail(NvxErr::TextNotAllowedHere, Scanner.TokenText);
  }
  if (result != 0) return result;
  return Postfixes();
}

// Loops so that indexes and members can be chained, as in "x[1].y[2, 3]". An index takes at most
// two expressions, and the first token that is neither "[" nor a member step ends the loop without
// error.
int16_t TNvxCoreCoder::Postfixes() {
  for (;;) {
    if (Scanner.TokenKind == NvxCode::OpenBracket) {
      EmitByte(Code, NvxCode::OpenBracket);
      if (int16_t e = Next()) return e;
      if (int16_t e = CompileExpression()) return e;
      if (Scanner.TokenKind == NvxCode::And) {
        EmitByte(Code, NvxCode::And);
        if (int16_t e = Next()) return e;
        if (int16_t e = CompileExpression()) return e;
      }
      if (Scanner.TokenKind != NvxCode::CloseBracket) return Fail(NvxErr::Expected, u"]");
      EmitByte(Code, NvxCode::CloseBracket);
      if (int16_t e = Next()) return e;
      continue;
    }
    if (Scanner.TokenKind != NvxCode::MemberStep) return 0;
    // An automation object accepts whatever member name is written, since no member table is
    // consulted; for other objects the name must be found in the class.
    const bool automation = CurrentType == kEasyTypeOleObject;
    if (!automation && !NvxIsObjectType(CurrentType)) return Fail(NvxErr::Expected, u".");
    if (int16_t e = Next()) return e;
    if (Scanner.TokenKind != kTokIdentifier) return Fail(NvxErr::Expected, Scanner.TokenText);
    EmitByte(Code, NvxCode::MemberStep);
    if (automation) {
      EmitByte(Code, NvxCode::OleMember);
      if (int16_t e = EmitWideText(Code, Scanner.TokenText)) return Fail(e, u"");
      if (int16_t e = Next()) return e;
      if (int16_t e = Arguments()) return e;
      CurrentType = kEasyTypeAny;
      continue;
    }
    const uint16_t classId = EasyTypeToClassId(CurrentType);
    const int32_t member = FindMemberNumber(classId, NvxWideToAnsi(Scanner.TokenText));
    if (member <= 0) return Fail(NvxErr::UnknownIdentifier, Scanner.TokenText);
    if (int16_t e = MemberCall(classId, member)) return e;
  }
}

int16_t TNvxCoreCoder::MemberCall(uint16_t ClassId, int32_t Member) {
  const TMemberAttributes* attributes = GetMemberAttributes(ClassId, Member);
  const bool property = attributes != nullptr && attributes->IsProperty != 0;
  EmitByteAndWord(Code, property ? NvxCode::Property : NvxCode::Method, static_cast<uint16_t>(Member));
  if (int16_t e = Next()) return e;
  if (int16_t e = Arguments()) return e;
  // CurrentType waits until the arguments are done, as compiling them changes it; Postfixes needs
  // the result type for the next member step.
  CurrentType = MemberResultType(attributes);
  return 0;
}

// ---------------------------------------------------------------------------
// Words

int16_t TNvxCoreCoder::WordFactor() {
  // The order settles names with several meanings: truth words and NULL, members of the current
  // class, global members, reserved words, variables, procedures, then tables and fields. A
  // reserved word thus hides a variable of that name.
  const std::string word = NvxWideToAnsi(Scanner.TokenText);
  const auto truth = [this](uint8_t Value) {
    EmitByte(Code, NvxCode::ByteConst);
    EmitByte(Code, Value);
    CurrentType = kEasyTypeInteger;
    return Next();
  };
  if (SameWord(word, "Ja") || SameWord(word, "True")) return truth(1);
  if (SameWord(word, "Nein") || SameWord(word, "False")) return truth(0);
  if (SameWord(word, "NULL")) {
    EmitByte(Code, NvxCode::Null);
    CurrentType = kEasyTypeNothing;
    return Next();
  }
  const uint16_t classId = EasyTypeToClassId(CurrentType);
  if (classId >= kFirstClassId) {
    if (const int32_t member = FindMemberNumber(classId, word); member > 0) return MemberCall(classId, member);
  }
  if (const int32_t code = FindGlobalMember(word); code >= 0) {
    EmitByteAndWord(Code, NvxCode::GlobalMember, static_cast<uint16_t>(code));
    if (int16_t e = Next()) return e;
    if (int16_t e = Arguments()) return e;
    CurrentType = MemberResultType(GetMemberOfCode(static_cast<uint16_t>(code)));
    return 0;
  }
  uint8_t group = 0;
  uint8_t number = 0;
  if (LookupResWord(word, group, number))
    return group == NvxCode::GroupStatistic ? StatisticFunction(number) : ReservedWord(group, number);
  // For a word that is no variable, VariableExpected comes before a byte is written or a token
  // read, so it counts as a miss and the search goes on.
  if (const int16_t variable = VariableReference(true); variable != -NvxErr::VariableExpected) return variable;
  if (TNvxCoreVariables* store = Store()) {
    if (const int32_t procedure = store->FindProcedure(word); procedure > 0) {
      EmitByteAndWord(Code, NvxCode::Procedure, static_cast<uint16_t>(procedure));
      CurrentType = static_cast<uint16_t>(store->GetProcedureResultType(procedure));
      if (int16_t e = Next()) return e;
      return Arguments();
    }
  }
  return TableOrField();
}

int16_t TNvxCoreCoder::ReservedWord(uint8_t Group, uint8_t FunctionNumber) {
  // These constructs belong to the free-form compiler, whose Construct handles them.
  if (Group == 0 && (FunctionNumber == NvxCode::Print || FunctionNumber == NvxCode::NLoop ||
                     FunctionNumber == NvxCode::ExecMacro || FunctionNumber == NvxCode::Fields))
    return Fail(NvxErr::UnknownIdentifier, Scanner.TokenText);
  if (Group != 0) EmitByte(Code, Group);
  EmitByte(Code, FunctionNumber);
  CurrentType = kEasyTypeAny;
  if (int16_t e = Next()) return e;
  if (Group != 0) return Arguments();
  switch (FunctionNumber) {
  case NvxCode::Choice: return ChoiceArguments();
  case NvxCode::Default:
    // Two zero bytes follow Default, as in the free-form compiler's ReservedWord, so both write
    // the same code.
    EmitByte(Code, 0);
    EmitByte(Code, 0);
    return 0;
  case NvxCode::Select:
  case NvxCode::LinkLoop:
  case NvxCode::Exists:
  case NvxCode::CountLoop:
  case NvxCode::SumLoop: return RecordLoopArgument();
  default: return Arguments();
  }
}

// Entries count from start. With arguments of 3 and 2 bytes the separator is byte 4, so the first
// entry is 4 + 1 = 5, where the second argument begins; the closing entry is the total, 3 + 1 + 2
// = 6.
int16_t TNvxCoreCoder::ChoiceArguments() {
  if (Scanner.TokenKind != NvxCode::Open) return Fail(NvxErr::Expected, u"(");
  const size_t start = Code.size(); // the 213 byte ends here
  std::vector<uint16_t> entries;
  const auto addEntry = [&](size_t Entry) {
    if (Entry > UINT16_MAX || entries.size() > size_t(NvxCode::MaxChoiceArguments)) return false;
    entries.push_back(static_cast<uint16_t>(Entry));
    return true;
  };
  if (int16_t e = Next()) return e;
  if (int16_t e = CompileExpression()) return e;
  while (Scanner.TokenKind == NvxCode::And) {
    EmitByte(Code, NvxCode::And);
    if (!addEntry(Code.size() - start + 1)) return Fail(NvxErr::ExpressionTooLongOrDeep, u"");
    if (int16_t e = Next()) return e;
    if (int16_t e = CompileExpression()) return e;
  }
  if (Scanner.TokenKind != NvxCode::Close) return Fail(NvxErr::Expected, u")");
  if (!addEntry(Code.size() - start)) return Fail(NvxErr::ExpressionTooLongOrDeep, u"");
  // One argument yields just the closing entry, so fewer than two entries mean fewer than two
  // arguments.
  if (entries.size() < 2) return Fail(NvxErr::TooFewArguments, u"");
  // The table belongs in front of the arguments but is complete only now, so it is inserted at
  // start, counted from 1.
  if (int16_t e = InsertChoiceTable(Code, static_cast<int32_t>(start) + 1, entries)) return Fail(e, u"");
  return Next();
}

// Compiles the condition in place, cuts it out again and writes it back as a string behind the set
// of tables it uses, since that set is known only afterwards.
int16_t TNvxCoreCoder::RecordLoopArgument() {
  if (Scanner.TokenKind != NvxCode::Open) return Fail(NvxErr::Expected, u"(");
  const size_t setAt = Code.size();
  const TNvxRltnSet outer = Relations;
  // Emptied so that the set collects just the tables of this argument; the outer ones are merged
  // back at the end.
  RltnSetClear(Relations);
  if (int16_t e = Next()) return e;
  if (int16_t e = CompileCondition()) return e;
  if (Scanner.TokenKind != NvxCode::Close) return Fail(NvxErr::Expected, u")");
  const std::string argument = Code.substr(setAt);
  if (argument.size() > NvxCode::MaxSubCodeLength) return Fail(NvxErr::ExpressionTooLongOrDeep, u"");
  Code.resize(setAt);
  EmitRelationSet(Code, Relations);
  (void)EmitShortString(Code, argument);
  RltnSetAdd(Relations, outer);
  return Next();
}

// Writes nothing for the function, level or brackets, so the code from start on is the bare
// argument. That becomes part of the key and is then replaced by a variable reference.
int16_t TNvxCoreCoder::StatisticFunction(uint8_t FunctionNumber) {
  const size_t start = Code.size();
  uint8_t level = 0;
  if (int16_t e = Next()) return e;
  if (Scanner.TokenKind == NvxCode::OpenBracket) {
    if (int16_t e = Next()) return e;
    TNvxVariant value;
    if (Scanner.TokenKind != kTokNumber || ParseValueLiteral(Scanner.TokenText, value) != 0 ||
        value.Kind() != kEasyTypeInteger || value.Integer() > UINT8_MAX)
      return Fail(NvxErr::SyntaxError, Scanner.Source);
    level = static_cast<uint8_t>(value.Integer());
    if (int16_t e = Next()) return e;
    if (Scanner.TokenKind != NvxCode::CloseBracket) return Fail(NvxErr::Expected, u"]");
    if (int16_t e = Next()) return e;
  }
  if (Scanner.TokenKind != NvxCode::Open) return Fail(NvxErr::Expected, u"(");
  const TNvxRltnSet outer = Relations;
  RltnSetClear(Relations);
  if (int16_t e = Next()) return e;
  if (int16_t e = CompileExpression()) return e;
  if (Scanner.TokenKind != NvxCode::Close) return Fail(NvxErr::Expected, u")");
  std::string argument = Code.substr(start);
  const TNvxRltnSet dependencies = Relations;
  RltnSetAdd(Relations, outer);
  uint16_t argumentType = 0;
  if (int16_t e = TypeOfCode(argument, argumentType)) return Fail(e, Scanner.ErrorText);
  const int32_t resultType = StatisticResultType(FunctionNumber, argumentType);
  if (resultType < 0) return Fail(static_cast<int16_t>(-resultType), u"");
  // Same layout as in TFreeForm::Statistic, so function, level and argument code that are equal
  // give an equal key in both compilers.
  std::string key{static_cast<char>(NvxCode::GroupStatistic), static_cast<char>(FunctionNumber),
                  static_cast<char>(level)};
  key += argument;
  const int32_t number = StatisticVariable(key, static_cast<uint16_t>(resultType), dependencies);
  if (number < 0) return Fail(static_cast<int16_t>(-number), u"");
  Code.resize(start);
  EmitByteAndWord(Code, NvxCode::Variable, static_cast<uint16_t>(number));
  CurrentType = static_cast<uint16_t>(resultType);
  return Next();
}

// ---------------------------------------------------------------------------
// Variables, tables and fields

int16_t TNvxCoreCoder::CompileVariable() { return VariableReference(false); }

// Fails with VariableExpected before writing anything if the token names no variable, which lets
// callers probe a word. CompileVariable passes false, so an assignment token stays current for its
// caller.
int16_t TNvxCoreCoder::VariableReference(bool AsFactor) {
  TNvxCoreVariables* store = Store();
  const bool isName = Scanner.TokenKind == kTokIdentifier || Scanner.TokenKind == kTokName;
  const int32_t number = isName && store != nullptr ? store->FindVariable(NvxWideToAnsi(Scanner.TokenText)) : 0;
  if (number <= 0) return Fail(NvxErr::VariableExpected, Scanner.TokenText);
  const bool isArray = store->IsArray(number);
  if (isArray) {
    EmitByteAndWord(Code, NvxCode::ArrayElement, static_cast<uint16_t>(number));
    EmitByte(Code, static_cast<uint8_t>(store->GetArrayDimensionCount(number)));
  } else {
    EmitByteAndWord(Code, NvxCode::Variable, static_cast<uint16_t>(number));
  }
  AddVariableDependencies(number);
  const TNvxVariable* variable = store->GetVariable(number);
  CurrentType = variable != nullptr ? variable->ValueType : uint16_t{0};
  if (int16_t e = Next()) return e;
  if (isArray && Scanner.TokenKind == NvxCode::OpenBracket) {
    EmitByte(Code, NvxCode::OpenBracket);
    if (int16_t e = ExpressionList()) return e;
    if (Scanner.TokenKind != NvxCode::CloseBracket) return Fail(NvxErr::Expected, u"]");
    EmitByte(Code, NvxCode::CloseBracket);
    if (int16_t e = Next()) return e;
  }
  // The right side is an expression that may hold a further assignment, so assignments chain to
  // the right.
  if (AsFactor && Scanner.TokenKind == kTokAssign) {
    EmitByte(Code, NvxCode::Assign);
    if (int16_t e = Next()) return e;
    return CompileExpression();
  }
  return 0;
}

// A table name wins over a column of the default table. When neither fits, the scanner has not
// moved yet, which Factor relies on for its second try.
int16_t TNvxCoreCoder::TableOrField() {
  std::vector<std::pair<TNvxRltnIdx, int16_t>> path;
  const std::u16string name = Scanner.TokenText;
  if (const TNvxRltnIdx slot = Session().SlotByName(NvxWideToAnsi(name)); slot > 0) {
    if (int16_t e = Next()) return e;
    if (Scanner.TokenKind != NvxCode::MemberStep) {
      EmitByte(Code, NvxCode::Table);
      EmitByte(Code, static_cast<uint8_t>(slot));
      RltnSetInclude(Relations, slot);
      CurrentType = 0;
      return 0;
    }
    if (int16_t e = Next()) return e;
    if (Scanner.TokenKind != kTokIdentifier && Scanner.TokenKind != kTokName)
      return Fail(NvxErr::Expected, Scanner.TokenText);
    const int16_t column = ColumnOf(slot, Scanner.TokenText);
    if (column <= 0) return Fail(NvxErr::NotAColumn, Scanner.TokenText);
    path.emplace_back(slot, column);
  } else {
    const int16_t column = ColumnOf(DefaultSlot, name);
    if (column <= 0) return Fail(NvxErr::NotAColumn, name);
    path.emplace_back(DefaultSlot, column);
  }
  if (int16_t e = Next()) return e;
  // Each step looks its name up in the table the previous column points to: for "a.b.c" with table
  // a, the path is column b of a, then column c of the table b leads to. Nothing is emitted until
  // the path is whole.
  while (Scanner.TokenKind == NvxCode::MemberStep) {
    const TNvxColumnDef* def = RelationOf(path.back().first)->GetColumnDef(path.back().second);
    const TNvxAdlColumnDef* link = NvxAdlColumnDef(def);
    if (link == nullptr || (def->ColumnType != ctLink && def->ColumnType != ctRelation))
      return Fail(NvxErr::UnknownFieldType, NvxAnsiToWide(def->Name));
    const auto next = static_cast<TNvxRltnIdx>(def->ColumnType == ctLink ? link->TargetSlot : link->PartnerSlot);
    if (int16_t e = Next()) return e;
    if (static_cast<int32_t>(path.size()) > NvxCode::MaxLinkHops) return Fail(NvxErr::ExpressionTooLongOrDeep, u"");
    const bool isName = Scanner.TokenKind == kTokIdentifier || Scanner.TokenKind == kTokName;
    const int16_t column = isName ? ColumnOf(next, Scanner.TokenText) : int16_t{0};
    if (column <= 0) return Fail(NvxErr::UnknownIdentifier, Scanner.TokenText);
    path.emplace_back(next, column);
    if (int16_t e = Next()) return e;
  }
  EmitFieldPath(path);
  return 0;
}

// Expects the opening bracket or a comma as the current token and steps over it itself, so at
// least one expression is required. The closing bracket is left for the caller to check.
int16_t TNvxCoreCoder::ExpressionList() {
  do {
    if (int16_t e = Next()) return e;
    if (int16_t e = CompileExpression()) return e;
    if (Scanner.TokenKind == NvxCode::And) EmitByte(Code, NvxCode::And);
  } while (Scanner.TokenKind == NvxCode::And);
  return 0;
}

// Leaves the closing bracket as the current token, which Arguments then steps over. An empty pair
// writes both brackets; after a comma another expression must follow, so "(1, )" fails.
int16_t TNvxCoreCoder::ArgumentsToClose() {
  EmitByte(Code, NvxCode::Open);
  if (int16_t e = Next()) return e;
  if (Scanner.TokenKind == NvxCode::Close) {
    EmitByte(Code, NvxCode::Close);
    return 0;
  }
  for (;;) {
    if (int16_t e = CompileExpression()) return e;
    if (Scanner.TokenKind == NvxCode::Close) {
      EmitByte(Code, NvxCode::Close);
      return 0;
    }
    if (Scanner.TokenKind != NvxCode::And) return Fail(NvxErr::Expected, u",");
    EmitByte(Code, NvxCode::And);
    if (int16_t e = Next()) return e;
  }
}

int16_t TNvxCoreCoder::Arguments() {
  // A missing bracket is success with nothing written, so calls without arguments need no special
  // case.
  if (Scanner.TokenKind != NvxCode::Open) return 0;
  if (int16_t e = ArgumentsToClose()) return e;
  return Next();
}
