// Function calls: the SQL built-ins with their own syntax (PICK, EXTRACT,
// SUBSTRING, TRIM, CAST, COUNT(*)), built-ins of the native language and user
// aggregates.

#include "foundation/NvxCodePage.h"
#include "foundation/NvxErrors.h"
#include "language/lexicon/NvxResWords.h"
#include "language/values/Nvx02Classes.h"
#include "language/values/Nvx02Values.h"
#include "sql/functions/NvxCoreFunction.h"
#include "sql/functions/NvxSqlCastFunction.h"
#include "sql/functions/NvxSqlPickFunction.h"
#include "sql/functions/NvxSqlStdFunction.h"
#include "sql/functions/NvxSqlUserAggregate.h"
#include "sql/parser/NvxSqlStatementParser.h"
#include "storage/NvxFieldCodec.h"

namespace {

using T = TNvxSqlToken;
namespace F = NvxSqlFn;

constexpr uint8_t kRecordGroup = 203;
constexpr uint8_t kCurrentRecordId = 72;

} // namespace

// Enters with the function's name as the current token and returns with the closing bracket
// consumed. Functions with keywords between their arguments leave from within the switch; the
// others fall through to a plain list, whose length comes from the function table.
std::unique_ptr<TNvxFunction> TNvxSqlStatementParser::ParseStdFunction() {
  const uint8_t code = SqlFunctionOfName(TokenName());
  NextToken();
  switch (code) {
    case F::Pick: {
      auto pick = std::make_unique<TSqlPickFunction>();
      Expect(T::LeftBracket);
      pick->AddArgument(ParseExpression());
      Expect(T::From);
      // The condition is kept apart from the arguments: PICK(a FROM b = 1) has the one argument a
      // and the search condition b = 1.
      pick->SetCondition(ParseSearchCondition());
      Expect(T::RightBracket);
      return pick;
    }
    case F::Extract: {
      Expect(T::LeftBracket);
      CheckToken(T::Identifier);
      const uint8_t part = SqlExtractPartOfName(TokenName());
      // Part 0 marks a name that is no part. It has to be tested before NextToken, while the token
      // still holds the word for the message. A valid part's code becomes the code of the function
      // object, in place of F::Extract.
      if (part == 0) ErrorUnknownWord(TokenText);
      NextToken();
      auto extract = std::make_unique<TSqlStdFunction>(part);
      Expect(T::From);
      extract->AddArgument(ParseExpression());
      Expect(T::RightBracket);
      return extract;
    }
    case F::Substring: {
      auto substring = std::make_unique<TSqlStdFunction>(F::Substring);
      Expect(T::LeftBracket);
      substring->AddArgument(ParseExpression());
      Expect(T::From);
      substring->AddArgument(ParseExpression());
      // The length is optional: SUBSTRING(s FROM 2) ends up with two arguments, SUBSTRING(s FROM 2
      // FOR 3) with three.
      if (!Accept(T::RightBracket)) {
        Expect(T::For);
        substring->AddArgument(ParseExpression());
        Expect(T::RightBracket);
      }
      return substring;
    }
    case F::Trim: {
      Expect(T::LeftBracket);
      uint8_t trim = F::TrimBoth;
      // Remembered in a flag because NextToken moves past the word, while the choices below still
      // depend on it.
      const bool side = IsToken(T::Both) || IsToken(T::Leading) || IsToken(T::Trailing);
      if (IsToken(T::Leading)) trim = F::TrimLeading;
      if (IsToken(T::Trailing)) trim = F::TrimTrailing;
      if (side) NextToken();
      auto function = std::make_unique<TSqlStdFunction>(trim);
      // The character to trim always comes first, the text second. TRIM(LEADING '0' FROM c) gives
      // '0' and c; TRIM(c) and TRIM(LEADING FROM c) give a blank and c. FROM is expected only
      // after a side word.
      if (side && IsToken(T::String)) function->AddArgument(ParseExpression());
      else function->AddArgument(std::make_unique<TNvxExpression>(TNvxSimpleFactor::CreateLiteral(u" ", ctChar)));
      if (side) Expect(T::From);
      function->AddArgument(ParseExpression());
      Expect(T::RightBracket);
      return function;
    }
    case F::Cast: {
      Expect(T::LeftBracket);
      // Held in a local because the function object can be made only once the type behind AS is
      // known.
      std::unique_ptr<TNvxExpression> argument = ParseExpression();
      Expect(T::As);
      const std::unique_ptr<TNvxSqlColumnDefinition> type = ParseDataType();
      auto cast = std::make_unique<TSqlCastFunction>(type->SqlType, type->Size);
      cast->AddArgument(std::move(argument));
      Expect(T::RightBracket);
      return cast;
    }
    default: break;
  }
  auto function = std::make_unique<TSqlStdFunction>(code);
  const int32_t index = SqlFunctionIndex(code);
  // A code without a table entry counts as having no arguments. Such a function is complete with
  // its name alone, and no bracket is read after it.
  const uint16_t count = index >= 0 ? NvxSqlFunctions()[static_cast<size_t>(index)].ArgumentCount() : 0;
  if (count == 0) return function;
  Expect(T::LeftBracket);
  // COUNT(*) becomes a count of the constant 1, which is never null, so that no row drops out of
  // the count.
  if (code == F::Count && Accept(T::Asterisk)) {
    function->AddArgument(std::make_unique<TNvxExpression>(TNvxSimpleFactor::CreateLiteral(u"1", ctLongInt)));
  } else {
    for (uint16_t i = 0; i < count; ++i) {
      if (i > 0) Expect(T::Comma);
      function->AddArgument(ParseExpression());
    }
  }
  Expect(T::RightBracket);
  return function;
}

std::unique_ptr<TNvxFunction> TNvxSqlStatementParser::ParseNativeFunction(uint8_t Group, uint8_t Number,
                                                                          int32_t Entry) {
  auto function = std::make_unique<TNvxCoreFunction>(Group, Number);
  NextToken();
  if (Group == kRecordGroup && Number == kCurrentRecordId) {
    Expect(T::LeftBracket);
    // The table's name; a quoted one too, as the function prints it.
    if (!IsToken(T::Identifier)) CheckName();
    // The name is passed as a text literal and does not go through ParseExpression, as it is not a
    // value to evaluate.
    function->AddArgument(std::make_unique<TNvxExpression>(TNvxSimpleFactor::CreateLiteral(TokenText, ctWideString)));
    NextToken();
    Expect(T::RightBracket);
    return function;
  }
  ParseArguments(*function, ResWordArgCount(Entry), ResWordParamCount(Entry));
  return function;
}

std::unique_ptr<TNvxFunction> TNvxSqlStatementParser::ParseUserAggregate(uint16_t ClassId) {
  const TMemberAttributes* calculate = GetMemberAttributes(ClassId, FindMemberNumber(ClassId, "Calculate"));
  // Entry 0 of the signature describes the result and the entries behind it the arguments, hence
  // the size less one as the maximum below. Three entries with one required argument allow one or
  // two arguments.
  const uint16_t result = calculate != nullptr && !calculate->Signature.empty() ? calculate->Signature[0].ValueType : 0;
  auto aggregate = std::make_unique<TSqlUserAggregate>(EasyTypeToColumnType(result), ClassId, TokenText);
  NextToken();
  if (calculate != nullptr)
    ParseArguments(*aggregate, calculate->RequiredArgCount, static_cast<int32_t>(calculate->Signature.size()) - 1);
  return aggregate;
}

// With a Minimum of 0 nothing is read, not even a bracket. With 1 and 3, the list (a, b) takes a
// in the first loop and b in the second, which then stops at the bracket.
void TNvxSqlStatementParser::ParseArguments(TNvxFunction& Function, int32_t Minimum, int32_t Maximum) {
  if (Minimum <= 0) return;
  Expect(T::LeftBracket);
  int32_t read = 0;
  for (; read < Minimum; ++read) {
    if (read > 0) Expect(T::Comma);
    Function.AddArgument(ParseExpression());
  }
  // The count is tested before Accept, so a comma beyond the maximum stays unread and fails at the
  // closing bracket.
  while (read < Maximum && Accept(T::Comma)) {
    Function.AddArgument(ParseExpression());
    ++read;
  }
  Expect(T::RightBracket);
}
