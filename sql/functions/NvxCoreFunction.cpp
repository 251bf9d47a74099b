/*
 * Lets SQL expressions call functions of the engine's own language, each identified by a group and
 * number in the reserved word table. Bind has to run before Evaluate: it reads the parameter types
 * from the word's signature, fills in missing arguments, fits the given ones to their parameters
 * and stores the context. Evaluate then passes copies of the argument values to the builtin. A few
 * words get special handling, recognised by the constants below.
 */
#include "sql/functions/NvxCoreFunction.h"

#include <algorithm>

#include "access/accessor/NvxAccessor.h"
#include "access/session/NvxLocSess.h"
#include "foundation/NvxCodePage.h"
#include "foundation/NvxString.h"
#include "language/lexicon/NvxResWords.h"
#include "language/values/Nvx02Solver.h"
#include "language/values/Nvx02Values.h"
#include "sql/expression/NvxSqlErrors.h"
#include "sql/expression/NvxSqlTypes.h"
#include "sql/functions/NvxSqlBuiltinCall.h"
#include "storage/NvxFieldCodec.h"

namespace {

constexpr uint8_t kTableGroup = 203, kCurrentRecordId = 72;
constexpr uint8_t kTextGroup = 201, kAsc = 9;
constexpr uint8_t kNumberGroup = 202, kRandom = 4;
constexpr uint8_t kMiscGroup = 207, kStr = 30, kToday = 33, kNow = 34, kNewGuid = 90;
// Counted from zero, so this is the sixth argument of Str.
constexpr int32_t kStrDecimalChar = 5;

std::u16string_view Trimmed(std::u16string_view Text) {
  while (!Text.empty() && Text.front() == u' ') Text.remove_prefix(1);
  while (!Text.empty() && Text.back() == u' ') Text.remove_suffix(1);
  return Text;
}

// The value types of a signature's parameters ("A, B: Integer; C: String").
std::vector<uint16_t> ParameterTypes(std::string_view Signature) {
  // Groups end at ";" and the commas before the colon give the number of names. In "A, B: Integer;
  // C: String" the first group has one comma, so Integer is entered twice, then String once. An
  // empty signature gives no parameters.
  std::vector<uint16_t> types;
  const std::u16string text = NvxAnsiToWide(Signature);
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(u';', start);
    if (end == std::u16string::npos) end = text.size();
    const std::u16string_view group = std::u16string_view(text).substr(start, end - start);
    const size_t colon = group.find(u':');
    const uint16_t type =
        colon == std::u16string_view::npos ? kEasyTypeAny : EasyTypeFromName(NvxWideToAnsi(Trimmed(group.substr(colon + 1))));
    // Without a colon the position is npos, so the whole group counts as names, and their type is
    // Any.
    const std::u16string_view names = group.substr(0, colon);
    const size_t count = static_cast<size_t>(std::count(names.begin(), names.end(), u',')) + 1;
    types.insert(types.end(), count, type);
    start = end + 1;
  }
  return types;
}

} // namespace

TNvxCoreFunction::TNvxCoreFunction(uint8_t Group, uint8_t Number) : group_(Group), number_(Number) {}

std::unique_ptr<TNvxFunction> TNvxCoreFunction::Clone() const {
  return std::unique_ptr<TNvxFunction>(new TNvxCoreFunction(*this));
}

bool TNvxCoreFunction::SameAs(const TNvxFunction& Other) const {
  // The cast below assumes another core function, so the base comparison has to come first.
  if (!TNvxFunction::SameAs(Other)) return false;
  const auto& other = static_cast<const TNvxCoreFunction&>(Other);
  return other.group_ == group_ && other.number_ == number_;
}

// These functions can give different results for equal arguments; Evaluate marks the reads as
// volatile for them.
bool TNvxCoreFunction::IsDeterministic() const {
  return !Is(kNumberGroup, kRandom) && !Is(kMiscGroup, kNewGuid) && !Is(kMiscGroup, kToday) && !Is(kMiscGroup, kNow);
}

std::u16string TNvxCoreFunction::Name() const { return NvxAnsiToWide(ResWordNameOfCode(group_, number_)); }

// ---------------------------------------------------------------------------
// Binding

void TNvxCoreFunction::Bind(const TNvxSqlBinding& Binding) {
  const int32_t index = FindResWord(group_, number_);
  if (index <= 0) NvxRaiseSqlError(NvxErr::UnknownIdentifier, NvxAnsiToWide(std::to_string(group_) + "/" + std::to_string(number_)));
  const TNvxResWord& word = ResWordAt(index);
  std::vector<uint16_t> parameters = ParameterTypes(word.Signature);
  // CurrentRecordId takes the table's slot; its word lists no parameter.
  if (Is(kTableGroup, kCurrentRecordId) && parameters.empty()) parameters.push_back(kEasyTypeInteger);
  // Too many arguments are an error, too few are not: the rest are filled in next, before the base
  // class binds, so that it sees the complete call.
  if (ArgumentCount() > static_cast<int32_t>(parameters.size())) NvxRaiseSqlError(NvxErr::SyntaxError, Name());
  AddMissingArguments(parameters);
  TNvxFunction::Bind(Binding);
  // Only the address is kept, so the context must outlive every evaluation of this function.
  context_ = &Binding.Context;
  const uint16_t result = word.ResultType.empty() ? kEasyTypeEmpty : EasyTypeFromName(word.ResultType);
  SetResultType(NvxSqlColumnTypeOfValue(result));
  for (int32_t i = 0; i < ArgumentCount(); ++i) {
    if (i == 0 && Is(kTableGroup, kCurrentRecordId)) {
      BindTableName(Binding);
      continue;
    }
    // An enumeration column given to Str skips conversion, because Evaluate returns the name of
    // its value and does not call the builtin.
    if (i == 0 && Is(kMiscGroup, kStr) && Argument(0).IsSingleColumn() && Argument(0).ColumnType() == ctEnum) {
      enumName_ = true;
      continue;
    }
    ConvertArgument(Binding, i, parameters[static_cast<size_t>(i)]);
  }
}

// Each missing argument becomes a literal holding the text of an empty value of its parameter's
// type. With three parameters and one argument given, two literals are added.
void TNvxCoreFunction::AddMissingArguments(const std::vector<uint16_t>& Parameters) {
  for (size_t i = static_cast<size_t>(ArgumentCount()); i < Parameters.size(); ++i) {
    TNvxVariant empty;
    empty.SetType(Parameters[i]);
    const int16_t type = NvxSqlColumnTypeOfValue(Parameters[i]);
    AddArgument(std::make_unique<TNvxExpression>(TNvxSimpleFactor::CreateLiteral(NvxAnsiToWide(empty.ToString()), type)));
  }
}

void TNvxCoreFunction::BindTableName(const TNvxSqlBinding& Binding) {
  TNvxExpression& argument = Argument(0);
  if (!argument.IsSingleLiteral() || argument.ColumnType() != ctWideString)
    NvxRaiseSqlError(NvxErr::TypeMismatch, EasyTypeName(NvxSqlValueType(argument.ColumnType())) + u"-> Table Name");
  // The name is kept because the argument is about to be replaced by the slot number, and
  // ToSqlText still has to print the name.
  if (tableName_.empty()) tableName_ = argument.SingleFactor()->LiteralText();
  const TNvxRltnIdx slot = Binding.Context.Session().SlotByName(NvxWideToAnsi(tableName_));
  if (slot <= 0) NvxRaiseSqlError(NvxErr::UnknownIdentifier, tableName_);
  auto number = std::make_unique<TNvxExpression>(
      TNvxSimpleFactor::CreateLiteral(NvxAnsiToWide(std::to_string(slot)), ctHugeInt));
  // The new literal arrives after the base class has bound the arguments, so it needs a binding of
  // its own.
  number->Bind(Binding);
  ReplaceArgument(0, std::move(number));
}

void TNvxCoreFunction::ConvertArgument(const TNvxSqlBinding& Binding, int32_t Index, uint16_t Parameter) {
  TNvxExpression& argument = Argument(Index);
  const uint16_t kind = NvxSqlValueType(argument.ColumnType());
  // Nothing to convert when the types agree, the parameter takes any type, or the argument is
  // untyped or NULL.
  if (kind == Parameter || Parameter == kEasyTypeAny || kind == kEasyTypeEmpty || kind == kEasyTypeNothing) return;
  TNvxSolverBase& solver = Solver();
  // Assignability, under the solver's typing mode, is tried before a literal is reread; an
  // argument that is neither assignable nor a single literal raises.
  if (solver.IsAssignable(Parameter, kind, solver.StrictTyping())) return argument.SetValueType(Parameter);
  if (argument.IsSingleLiteral()) {
    // A literal is read anew as a value of the parameter's type.
    static_cast<TNvxSimpleFactor&>(*argument.SingleFactor()).SetLiteralType(NvxSqlColumnTypeOfValue(Parameter));
    return argument.Bind(Binding);
  }
  NvxRaiseSqlError(NvxErr::TypeMismatch, EasyTypeName(kind) + u"->" + EasyTypeName(Parameter));
}

// ---------------------------------------------------------------------------
// Evaluation and texts

void TNvxCoreFunction::Evaluate(TNvxVariant& Result, TNvxSqlReads& Reads) {
  // Set before the arguments are evaluated, so the mark stands even if that step ends the
  // evaluation early.
  if (!IsDeterministic()) Reads.Volatile = true;
  if (!EvaluateArguments(Result, Reads)) return;
  if (enumName_) {
    // The cast holds because Bind sets enumName_ only for a single column.
    const auto& column = static_cast<const TNvxSimpleFactor&>(*Argument(0).SingleFactor());
    std::string name;
    column.Accessor()->Relation().GetEnumValue(column.ColumnNumber(), static_cast<int32_t>(Value(0).Integer()), name);
    return Result.SetString(NvxAnsiToWide(name));
  }
  std::vector<TNvxVariant> values;
  values.reserve(static_cast<size_t>(ArgumentCount()));
  for (int32_t i = 0; i < ArgumentCount(); ++i) values.push_back(Value(i));
  // The size test guards the index: at least six values must be there. An empty decimal character
  // is replaced in the copy, leaving the argument itself as it was.
  if (Is(kMiscGroup, kStr) && values.size() > kStrDecimalChar && values[kStrDecimalChar].Text().empty())
    values[kStrDecimalChar].SetString(std::u16string(1, DecimalSeparator()));
  NvxSqlCallBuiltin(Solver(), group_, number_, values, Result, context_);
}

// A call without arguments is written without parentheses. For a bound table function the first
// argument appears as the table name, not as its slot number.
std::u16string TNvxCoreFunction::ToSqlText() const {
  const std::u16string name = Is(kTextGroup, kAsc) ? u"ASCII" : Name();
  if (ArgumentCount() == 0) return name;
  std::u16string text = name + u"(";
  for (int32_t i = 0; i < ArgumentCount(); ++i) {
    if (i > 0) text += u", ";
    text += i == 0 && !tableName_.empty() ? tableName_ : Argument(i).ToSqlText();
  }
  return text + u")";
}

// Unlike the SQL text, this prints the arguments as they now stand, so a bound table name appears
// as its slot number.
std::u16string TNvxCoreFunction::ToNativeText() const {
  if (ArgumentCount() == 0) return Name();
  return Name() + u"(" + ArgumentsNativeText(u", ") + u")";
}
