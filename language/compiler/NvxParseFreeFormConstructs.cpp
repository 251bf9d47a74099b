// The free-form compiler's constructs: statistic functions with their
// levels, Choice and NLoop with their check-pass runs, Print and Fields, the
// record loops and ExecMacro.

#include "foundation/NvxCodePage.h"
#include "foundation/NvxErrors.h"
#include "foundation/NvxString.h"
#include "language/values/Nvx02Classes.h"
#include "language/lexicon/Nvx02Code.h"
#include "language/values/Nvx02Solver.h"
#include "language/values/Nvx02Values.h"
#include "language/compiler/NvxParseInternal.h"
#include "language/lexicon/NvxResWords.h"
#include "language/variables/NvxVars.h"
#include "language/variables/NvxVarsStatistics.h"
#include "storage/NvxRelation.h"

using namespace nvxparse;

// ---------------------------------------------------------------------------
// Constructs

int16_t TNvxCoreCoder::TFreeForm::Construct(uint8_t Group, uint8_t Number, std::u16string_view Word) {
  // Statistic cuts the code back to this length, so it must be taken before the construct's own
  // bytes go out.
  const size_t constructAt = coder_.Code.size();
  if (Group != 0) Emit(Group);
  Emit(Number);
  int32_t p = pos_;
  uint8_t level = 0;
  // The level is optional and accepted for these functions alone; with another function a "[" here
  // ends in TooFewArguments below.
  if (Group == NvxCode::GroupStatistic && Number >= kStatSum && Number <= kStatAvg) {
    int32_t q = p;
    SkipBlanks(q);
    if (At(q) == u'[') {
      ++q;
      SkipBlanks(q);
      std::string digits;
      while (IsDigit(At(q))) digits += static_cast<char>(At(q++));
      SkipBlanks(q);
      // The three-digit cap comes before the conversion, so std::stoi stays in range: "255" gives
      // level 255 and "007" gives 7, while "256" and "0012" fail.
      if (digits.empty() || digits.size() > 3 || std::stoi(digits) > UINT8_MAX)
        return Fail(NvxErr::SyntaxError, std::u16string(Word));
      if (At(q) != u']') return Fail(NvxErr::Expected, u"]");
      level = static_cast<uint8_t>(std::stoi(digits));
      p = q + 1;
    }
  }
  SkipBlanks(p);
  if (At(p) != u'(') return Fail(NvxErr::TooFewArguments, std::u16string(Word));
  const int32_t open = p;
  const int32_t close = MatchingCloser(open);
  if (close == 0) return error_;
  checkedTo_ = std::max(checkedTo_, close);
  int32_t blank = open + 1;
  while (blank < close && IsBlankOrBreak(At(blank))) ++blank;
  if (blank == close) return Fail(NvxErr::TooFewArguments, std::u16string(Word));
  std::string sub;
  TNvxRltnSet subUsed;
  if (Group == 0 && Number == NvxCode::ExecMacro) {
    if (const int16_t e = ExecMacro(open, close, sub, subUsed)) return e;
  } else if (const int16_t e = Nested(open + 1, close - 1, sub, subUsed)) {
    return e;
  }
  pos_ = close + 1;
  // Statistics leave before the relations are added: Statistic adds subUsed itself, after the
  // argument's type has been accepted.
  if (Group == NvxCode::GroupStatistic) return Statistic(Number, level, constructAt, sub, subUsed);
  RltnSetAdd(coder_.Relations, subUsed);
  switch (Number) {
  case NvxCode::ExecMacro:
    coder_.Code += sub;
    Emit(NvxCode::Close);
    return 0;
  case NvxCode::Choice: return Choice(sub);
  case NvxCode::NLoop: return NLoop(sub);
  case NvxCode::Print:
  case NvxCode::Fields: break;
  default: // the record loops
    EmitRelationSet(coder_.Code, subUsed);
    // An "S" right behind the closing bracket asks for the sorted form, unless an identifier
    // character follows: ")S" gets the suffix, ")Sum" does not and its letters stay unread.
    if (NvxUpCaseW(At(pos_)) == u'S' && !NvxIsIdentCharW(At(pos_ + 1))) {
      if (const int16_t e = EmitShortString(coder_.Code, sub)) return Fail(e, u"");
      Emit(NvxCode::SortedSuffix);
      ++pos_;
      return 0;
    }
    break;
  }
  if (const int16_t e = EmitShortString(coder_.Code, sub)) return Fail(e, u"");
  return 0;
}

// Writes the opening bracket and the module name straight into the coder's code, but compiles the
// remaining text into Sub. Construct appends Sub and the closing byte, so the two together make up
// the argument list.
int16_t TNvxCoreCoder::TFreeForm::ExecMacro(int32_t Open, int32_t Close, std::string& Sub, TNvxRltnSet& SubUsed) {
  int32_t p = Open + 1;
  const std::u16string module = ReadPathWordW(Range().substr(0, size_t(Close - 1)), p);
  TNvxCoderCallbacks& callbacks = coder_.Callbacks();
  if (module.empty() || !callbacks.OnUseModule(NvxWideToAnsi(module)))
    return Fail(NvxErr::ModuleNotFound, module);
  // Pairs OnEndModule with the successful OnUseModule on each way out, including a failing Nested.
  // It must outlive that call, because the rest is compiled with the module in use.
  struct TModuleEnd {
    TNvxCoderCallbacks& Callbacks;
    ~TModuleEnd() { Callbacks.OnEndModule(); }
  } const moduleEnd{callbacks};
  Emit(NvxCode::Open);
  Emit(NvxCode::StringConst);
  if (const int16_t e = EmitWideText(coder_.Code, module)) return Fail(e, u"");
  return Nested(p, Close - 1, Sub, SubUsed);
}

// Lets the evaluator work out the table: Sub runs once behind a ChoiceTable byte, and the string
// that comes back holds one table entry per 16-bit character. Fewer than two entries fail.
int16_t TNvxCoreCoder::TFreeForm::Choice(const std::string& Sub) {
  std::string run(1, static_cast<char>(NvxCode::ChoiceTable));
  run += Sub;
  TNvxVariant table;
  if (const int16_t e = coder_.EvaluateOnce(run, table)) return Fail(e, coder_.Scanner.ErrorText);
  if (table.Kind() != kEasyTypeString || table.Text().size() < 2)
    return Fail(NvxErr::TooFewArguments, u"Choice");
  const std::vector<uint16_t> entries(table.Text().begin(), table.Text().end());
  if (const int16_t e = InsertChoiceTable(coder_.Code, static_cast<int32_t>(coder_.Code.size()) + 1, entries))
    return Fail(e, u"");
  // Counts back over two bytes per entry plus two more: with three entries and a code length now
  // 18, the table starts at 18 - 8 = 10.
  const int32_t tableAt = static_cast<int32_t>(coder_.Code.size()) - static_cast<int32_t>(2 * entries.size() + 2);
  coder_.Code += Sub;
  Emit(0);
  // The table the evaluator made must describe the choices just written.
  int32_t at = tableAt;
  TNvxChoiceTable check;
  if (ReadChoiceTable(coder_.Code, at, check) != 0 || check.End() != static_cast<int32_t>(coder_.Code.size()) + 1)
    return Fail(NvxErr::IncompleteExpression, u"");
  coder_.CurrentType = kEasyTypeAny;
  return 0;
}

// Builds the whole construct in run and has it evaluated once as a check; the value is dropped and
// just an error matters. The code grows after that check, so a failing loop adds nothing more.
int16_t TNvxCoreCoder::TFreeForm::NLoop(const std::string& Sub) {
  std::string run{static_cast<char>(NvxCode::NLoop), static_cast<char>(NvxCode::NLoopMarker)};
  if (const int16_t e = EmitShortString(run, Sub)) return Fail(e, u"");
  run.push_back('\0');
  TNvxVariant value;
  if (const int16_t e = coder_.EvaluateOnce(run, value)) return Fail(e, coder_.Scanner.ErrorText);
  coder_.Code.append(run, 1); // without the construct byte, which stands already
  return 0;
}

// Replaces the construct by a reference to a statistic variable, whose key carries function, level
// and argument.
int16_t TNvxCoreCoder::TFreeForm::Statistic(uint8_t Number, uint8_t Level, size_t ConstructAt, std::string& Sub,
                                            TNvxRltnSet SubUsed) {
  uint16_t argumentType = 0;
  if (const int16_t e = coder_.TypeOfCode(Sub, argumentType)) return Fail(e, coder_.Scanner.ErrorText);
  const int32_t resultType = StatisticResultType(Number, argumentType);
  if (resultType < 0) return Fail(static_cast<int16_t>(-resultType), u"");
  RltnSetAdd(coder_.Relations, SubUsed);
  TNvxRltnSet dependencies = SubUsed;
  // An argument that starts with a variable may itself be a statistic. The variable's number is
  // stored low byte first (0x2C, 0x01 is 300), and the outer statistic takes over the inner one's
  // dependencies plus slot 0.
  if (const TNvxCoreVariables* store = coder_.Store();
      store != nullptr && Sub.size() >= 3 && static_cast<uint8_t>(Sub[0]) == NvxCode::Variable) {
    const int32_t inner = static_cast<uint8_t>(Sub[1]) | (static_cast<uint8_t>(Sub[2]) << 8);
    if (store->IsStatisticFunction(inner)) {
      RltnSetAdd(dependencies, store->GetDependencies(inner));
      RltnSetInclude(dependencies, 0);
    }
  }
  std::string key{static_cast<char>(NvxCode::GroupStatistic), static_cast<char>(Number), static_cast<char>(Level)};
  key += Sub;
  const int32_t number = coder_.StatisticVariable(key, static_cast<uint16_t>(resultType), dependencies);
  if (number < 0) return Fail(static_cast<int16_t>(-number), u"");
  coder_.Code.resize(ConstructAt);
  EmitByteAndWord(coder_.Code, NvxCode::Variable, static_cast<uint16_t>(number));
  coder_.CurrentType = static_cast<uint16_t>(resultType);
  return 0;
}

