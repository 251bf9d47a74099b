// PrintLine: the values of items, from expressions, table columns and linked
// columns, and the rests of multi-line cells in resume mode.

#include <cmath>
#include <cstdio>
#include <string>

#include "access/accessor/NvxAccessor.h"
#include "access/session/NvxLocSess.h"
#include "foundation/NvxCodePage.h"
#include "foundation/NvxErrors.h"
#include "language/evaluator/NvxCoreSolver.h"
#include "language/lexicon/Nvx02Code.h"
#include "language/lexicon/NvxLineCodeBytes.h"
#include "language/variables/NvxVars.h"
#include "runtime/printline/NvxKeptCodes.h"
#include "runtime/printline/NvxLineRun.h"
#include "runtime/printline/NvxPreparedLines.h"
#include "runtime/printline/NvxPrintOutLine.h"
#include "runtime/printline/NvxVariableArithmetic.h"
#include "storage/NvxFieldCodec.h"
#include "storage/NvxRelation.h"
#include "storage/NvxRelationColumns.h"

namespace {

// Precision codes of number columns: their low four bits are the decimals
// printed by default.
constexpr uint8_t kSmallIntPrecision = 96;
constexpr uint8_t kBytePrecision = 64;
constexpr uint8_t kRecordIdPrecision = 160;
constexpr int32_t kMaxDecimals = 11;

// The fewest decimals (at most 11) that show Value as it is stored.
uint8_t ShortestDecimals(double Value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", kMaxDecimals, Value);
  std::string digits(text);
  const size_t point = digits.find('.');
  if (point == std::string::npos) return 0;
  size_t last = digits.find_last_not_of('0');
  return static_cast<uint8_t>(last <= point ? 0 : last - point);
}

std::optional<uint8_t> PrecisionOf(TNvxRelation& Relation, int16_t Column, const TNvxVariant& Value) {
  switch (Relation.GetColumnType(Column)) {
  case ctSmallInt:
  case ctLongInt:
  case ctHugeInt:
    return kSmallIntPrecision;
  case ctByte:
    return kBytePrecision;
  case ctRecordId:
  case ctLink:
    return kRecordIdPrecision;
  case ctFloat: {
    const TNvxColumnDef* columnDef = Relation.GetColumnDef(Column);
    const auto* definition = columnDef != nullptr ? columnDef->As<TNvxNumberColumnDef>() : nullptr;
    if (definition != nullptr && definition->Decimals >= 0)
      return static_cast<uint8_t>(std::min<int16_t>(definition->Decimals, kMaxDecimals));
    return Value.Kind() == kNvxVarReal ? ShortestDecimals(Value.Real()) : uint8_t{0};
  }
  default:
    return std::nullopt;
  }
}

// LongInt and HugeInt print as the integers they are (right-aligned, their
// ":" operand the decimals), as SmallInt does, not as display text.
bool IsNumberColumn(int16_t Type) {
  return Type == ctSmallInt || Type == ctFloat || Type == ctByte || Type == ctRecordId || Type == ctLink ||
         Type == ctLongInt || Type == ctHugeInt;
}

// A byte behind an item's operand (a variable, a literal, an operation on
// them) that surely ends the item: the end of the line code, a format, a
// bracket of the line, or the first byte of the next item that continues no
// expression (not a sign). Any other byte may go on with the expression (an
// operator, a substring, a conversion, a rounding), which only the
// evaluator may decide.
bool EndsPlainItem(int32_t Behind, const std::string& Code) {
  if (Behind > static_cast<int32_t>(Code.size())) return true;
  const auto byte = static_cast<uint8_t>(Code[static_cast<size_t>(Behind - 1)]);
  if (NvxLineCode::IsFormatByte(byte) || byte == NvxLineCode::OpenBracket || byte == NvxLineCode::CloseBracket)
    return true;
  return NvxStartsLineExpression(byte) && byte != NvxCode::Minus && byte != NvxCode::Not;
}

bool IsQuotedName(std::u16string_view Text) {
  return Text.size() >= 3 && Text.front() == u'"' && Text.back() == u'"';
}

} // namespace

void TNvxLineRun::ValueOfVariant(const TNvxVariant& Variant, std::optional<uint8_t> Precision, TValue& Value) {
  switch (Variant.Kind()) {
  case kNvxVarInteger:
    Value.Kind = TValue::TKind::Number;
    Value.Number = static_cast<double>(Variant.Integer());
    Value.IsInteger = true;
    Value.Integer = Variant.Integer();
    Value.Precision = Precision;
    return;
  case kNvxVarReal:
    Value.Kind = TValue::TKind::Number;
    // A zero prints without a sign: a negated zero (a negated field without
    // a value reads as the negated zero of its type) is the zero it equals.
    Value.Number = Variant.Real() == 0 ? 0.0 : Variant.Real();
    Value.Precision = Precision;
    return;
  case kNvxVarString:
    Value.Kind = TValue::TKind::Text;
    Value.Text = Variant.Text();
    return;
  case kNvxVarEmpty:
  case kNvxVarNull:
    // A null value prints as nothing; a null number keeps its field, whose
    // ":" operand stays the decimals (never the lines of a text cell).
    Value.Kind = Precision.has_value() ? TValue::TKind::NullNumber : TValue::TKind::Text;
    Value.Text.clear();
    return;
  default:
    Value.Kind = TValue::TKind::Text;
    Value.Text = NvxAnsiToWide(Variant.ToString());
    return;
  }
}

void TNvxLineRun::Evaluate(TValue& Value) {
  if (solver_ == nullptr) return Fail(NvxErr::InvalidTableNameOrNumber);
  const bool literal = Peek() == NvxCode::StringConst;
  TNvxVariant result;
  uint16_t level = 0;
  TNvxKeptCode* kept = KeptCodeHere();
  const int16_t error =
      kept != nullptr
          ? NvxExecuteKeptInContext(*solver_, *kept, solverContext_, object_, level, result, pos_)
          : solver_->ExecuteInContext(object_, code_, level, result, solverContext_, TNvxCoreSolver::kModeRun, pos_);
  if (error > 0) return Fail(error);
  ValueOfVariant(result, std::nullopt, Value);
  Value.PictureName = literal && Value.Kind == TValue::TKind::Text && IsQuotedName(Value.Text);
}

TNvxKeptCode* TNvxLineRun::KeptCodeHere() {
  if (placed_.empty()) return nullptr;
  TNvxPreparedPlace* place = prepared_ != nullptr ? prepared_->At(pos_) : nullptr;
  if (place == nullptr) return owner_.KeptItems().Of(placed_, pos_);
  if (!place->CodeNoted) {
    place->Code = owner_.KeptItems().Of(placed_, pos_);
    place->CodeNoted = true;
  }
  return place->Code;
}

bool TNvxLineRun::ReadPlainVariable(TValue& Value) {
  if (Peek() != NvxCode::Variable || solver_ == nullptr) return false;
  int32_t behind = pos_ + 1;
  uint16_t number = 0;
  if (ReadCodeWord(code_, behind, number) != 0 || !EndsPlainItem(behind, code_)) return false;
  TNvxCoreVariables* store = solver_->Variables();
  TNvxVariable* variable = store != nullptr ? store->GetVariable(number) : nullptr;
  // Formulas and arrays are the evaluator's, as are variables it cannot read.
  if (variable == nullptr || variable->Kind() == kDefinedKind || variable->Kind() == kArrayKind) return false;
  TNvxSingleVariable* single = variable->AsSingle();
  if (single == nullptr) return false;
  single->Refresh();
  // The value where it lies (the evaluator reads a copy of it); a variable
  // without storage reads as empty.
  const TNvxVariant* result = single->Value();
  // Numbers and texts print as read; other kinds keep the evaluator's way.
  if (result == nullptr ||
      (result->Kind() != kNvxVarInteger && result->Kind() != kNvxVarReal && result->Kind() != kNvxVarString))
    return false;
  pos_ = behind;
  ValueOfVariant(*result, std::nullopt, Value);
  return true;
}

bool TNvxLineRun::ReadPlainLiteral(TValue& Value) {
  if (Peek() != NvxCode::StringConst) return false;
  TNvxPreparedPlace* place = prepared_ != nullptr ? prepared_->At(pos_) : nullptr;
  if (place == nullptr || !place->LiteralNoted) {
    int32_t behind = pos_;
    TNvxVariant literal;
    const bool plain = ReadCodeConstant(code_, behind, literal) == 0 && literal.Kind() == kNvxVarString &&
                       EndsPlainItem(behind, code_);
    if (place == nullptr) {
      if (!plain) return false;
      Value.Text = literal.Text();
      TakePlainLiteral(Value.Text, behind, Value);
      return true;
    }
    place->LiteralNoted = true;
    if (plain) place->Literal = literal.Text();
    place->LiteralEnd = behind;
  }
  if (!place->Literal.has_value()) return false;
  TakePlainLiteral(*place->Literal, place->LiteralEnd, Value);
  return true;
}

void TNvxLineRun::TakePlainLiteral(const std::u16string& Text, int32_t Behind, TValue& Value) {
  pos_ = Behind;
  Value.Kind = TValue::TKind::Text;
  Value.PictureName = IsQuotedName(Text);
  // A literal kept at its place is appended from there; a picture's name is
  // copied, as drawing reads the name from the value.
  if (&Text != &Value.Text) {
    if (Value.PictureName)
      Value.Text = Text;
    else
      Value.KeptText = &Text;
  }
}

bool TNvxLineRun::ReadVariableArithmetic(TValue& Value) {
  TNvxCoreVariables* store = solver_ != nullptr ? solver_->Variables() : nullptr;
  if (store == nullptr) return false;
  TNvxPreparedPlace* place = prepared_ != nullptr ? prepared_->At(pos_) : nullptr;
  std::optional<TNvxVariableArithmetic> read;
  int32_t end = 0;
  if (place == nullptr || !place->ArithmeticNoted) {
    read = TNvxVariableArithmetic::Read(code_, pos_, end);
    if (read.has_value() && !EndsPlainItem(end, code_)) read.reset();
    if (place != nullptr) {
      place->ArithmeticNoted = true;
      place->Arithmetic = std::move(read);
      place->ArithmeticEnd = end;
    }
  }
  const std::optional<TNvxVariableArithmetic>& arithmetic = place != nullptr ? place->Arithmetic : read;
  if (!arithmetic.has_value()) return false;
  TNvxVariant result;
  if (!arithmetic->Compute(*solver_, *store, result)) return false;
  pos_ = place != nullptr ? place->ArithmeticEnd : end;
  ValueOfVariant(result, std::nullopt, Value);
  return true;
}

void TNvxLineRun::ReadColumn(TValue& Value) {
  TNvxFieldRef field;
  if (ReadCodeField(code_, pos_, field) != 0) return Fail(NvxErr::ErrorInOutputFormat);
  const auto slot = static_cast<TNvxRltnIdx>(field.Slot);
  const auto column = static_cast<int16_t>(field.Column);
  TNvxAccessor* accessor = context_.AccessorBySlot(slot);
  if (accessor == nullptr) accessor = context_.Session().DefaultAccessor(slot);
  if (accessor == nullptr || column < 1 || column > accessor->Relation().ColumnCount())
    return Fail(NvxErr::InvalidTableNameOrNumber);
  TNvxRelation& relation = accessor->Relation();
  const int16_t type = relation.GetColumnType(column);
  TNvxVariant variant;
  TNvxResult read = TNvxResult::Success();
  if (IsNumberColumn(type) || type == ctWideString) {
    read = accessor->GetColumnValue(column, variant);
    if (read.Ok()) ValueOfVariant(variant, IsNumberColumn(type) ? PrecisionOf(relation, column, variant) : std::nullopt, Value);
  } else if (type == ctMemo || type == ctWideMemo) {
    Value.Kind = TValue::TKind::Memo;
    read = accessor->GetColumnWideText(column, Value.Text);
  } else if (type == ctBlob) {
    Value.Kind = TValue::TKind::Blob;
    Value.Folder = context_.Session().DatabaseFolder();
    read = accessor->ReadBlob(column, Value.Blob, -1);
  } else {
    Value.Kind = TValue::TKind::Text;
    read = accessor->GetColumnWideText(column, Value.Text);
  }
  if (read.Failed()) Fail(static_cast<int16_t>(-read.Raw()));
}

void TNvxLineRun::ReadLinkedColumn(TValue& Value) {
  TNvxLinkPath path;
  int32_t at = pos_;
  if (ReadCodeLinkPath(code_, at, path) != 0) return Fail(NvxErr::ErrorInOutputFormat);
  const TNvxFieldRef& target = path.Entries[path.Hops];
  TNvxRelation* relation = context_.Session().RelationBySlot(static_cast<TNvxRltnIdx>(target.Slot));
  if (relation == nullptr || target.Column < 1 || target.Column > relation->ColumnCount())
    return Fail(NvxErr::InvalidTableNameOrNumber);
  const int16_t type = relation->GetColumnType(static_cast<int16_t>(target.Column));
  Evaluate(Value);
  if (Failed() || Value.Kind != TValue::TKind::Number) {
    if (!Failed() && (type == ctMemo || type == ctWideMemo)) Value.Kind = TValue::TKind::Memo;
    return;
  }
  TNvxVariant number;
  number.SetReal(Value.Number);
  Value.Precision = PrecisionOf(*relation, static_cast<int16_t>(target.Column), number);
}

bool TNvxLineRun::ResumeValue(TValue& Value) {
  if (!resume_) return false;
  Value = TValue{};
  Value.Kind = TValue::TKind::Text;
  if (itemNumber_ < 1 || itemNumber_ > kNvxContinuationCount) return true;
  TNvxContinuation& rest = p_.Continuation(itemNumber_);
  if (!rest.InUse) return true;
  p_.SetStyles(rest.Italic, rest.Bold);
  if (!rest.FontAlias.empty()) {
    p_.SelectFont(rest.FontAlias, true);
    Value.Kind = TValue::TKind::Memo;
  }
  Value.Text = std::move(rest.Remaining);
  Value.CellLinesLeft = rest.LinesLeft;
  rest = TNvxContinuation{};
  return true;
}
