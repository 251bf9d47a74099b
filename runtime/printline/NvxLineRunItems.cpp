// PrintLine: items, their format parts, and where their values go.

#include <algorithm>
#include <utility>

#include "access/session/NvxLocSess.h"
#include "foundation/NvxCodePage.h"
#include "foundation/NvxErrors.h"
#include "language/evaluator/NvxCoreSolver.h"
#include "language/lexicon/Nvx02Code.h"
#include "language/lexicon/NvxLineCodeBytes.h"
#include "language/variables/NvxVars.h"
#include "runtime/printline/NvxLineRun.h"
#include "runtime/printline/NvxPreparedLines.h"

namespace {

// Reads the items of a line and places them. Item deals with brackets, table names, rules, tabs
// and linked lists directly; other items pass through ReadValue, ReadFormat, AddValue and
// PlaceByFormat in that order, each starting where the one before left the position. Text and
// numbers collect in the line buffer and are aligned there, whereas memos and pictures print as
// soon as they are added. An error recorded on the way stops the item at the next check. Formats
// made of constants are kept with the prepared line and reused by later runs.
int32_t ClampedInt(int64_t Value) {
  return static_cast<int32_t>(std::clamp<int64_t>(Value, -32768, 32767));
}

// WidthLeftOrRight does not arrive here, because PlaceByFormat settles it by the kind of value
// first.
TNvxFieldAlignment AlignmentOf(uint8_t FormatByte) {
  switch (FormatByte) {
  case NvxLineCode::WidthCentred:
    return TNvxFieldAlignment::Centred;
  case NvxLineCode::WidthRight:
    return TNvxFieldAlignment::Right;
  default:
    return TNvxFieldAlignment::Left;
  }
}

} // namespace

void TNvxLineRun::Item() {
  namespace Line = NvxLineCode;
  itemStart_ = pos_;
  bool joined = false;
  if (Peek() == Line::Join || Peek() == Line::JoinWithComma) {
    // A joined item skips the EmitBuffer below, so its text is added to what the buffer holds and
    // its format applies to both: "Smith" joined with a comma to "John" is placed as "Smith,
    // John".
    joined = true;
    if (Peek() == Line::JoinWithComma) p_.LineBuffer() += u", ";
    ++pos_;
    if (AtEnd()) return;
  }
  const uint8_t kind = Peek();
  switch (kind) {
  case Line::OpenBracket:
    // Leaving the switch sends the bracket on to ReadValue as the start of an expression;
    // otherwise only the bracket itself is skipped.
    if (BracketStartsExpression()) break;
    ++pos_;
    return;
  case Line::CloseBracket:
    ++pos_;
    return;
  case Line::TableName:
    pos_ += 2;
    return;
  case Line::LinkedList:
    return LinkedList(joined);
  case Line::HorizontalRule:
  case Line::VerticalRule:
  case Line::EndVerticalRules:
  case Line::Tab: {
    ++pos_;
    const int32_t operand = kind == Line::HorizontalRule ? ReadColonOperand() : 0;
    if (!joined) EmitBuffer();
    // ReadColonOperand returns the operand plus one, so a rule without an operand gets -1.
    if (kind == Line::HorizontalRule) p_.HorizontalRule(operand - 1);
    if (kind == Line::VerticalRule) p_.AddVerticalRule();
    if (kind == Line::EndVerticalRules) p_.EndVerticalRules();
    if (kind == Line::Tab) {
      p_.StartLine();
      p_.SetPosition(static_cast<int16_t>(std::min(32767, p_.X() + p_.DX())), p_.Y());
    }
    return;
  }
  default:
    break;
  }

  TValue value;
  ReadValue(kind, value);
  if (Failed()) return;
  TFormat format;
  ReadFormat(format);
  if (Failed()) return;
  // The rest of a cell cut by a page break may only fill the rows it has left, not the full count
  // of its format.
  if (value.CellLinesLeft >= 0) format.N = value.CellLinesLeft;
  if (!joined) {
    EmitBuffer();
    p_.LineState().ItemPrinted = false;
  }
  AddValue(value, format);
  if (Failed()) return;
  if (format.Suppress) ApplyRepeatSuppression(format);
  PlaceByFormat(value, format);
  p_.LineState().ItemPrinted = true;
}

void TNvxLineRun::ReadValue(uint8_t Byte, TValue& Value) {
  using namespace NvxLineCode;
  const auto continues = [this](int32_t OperandLength) { return NvxContinuesLineExpression(Peek(OperandLength)); };
  if (Byte == Column || Byte == LinkedColumn) {
    ++itemNumber_;
    // Length of the item with its code byte: 4 for a column, and for a linked column with a count
    // byte of 2, 2 + 3 * 3 = 11. The byte behind it decides whether the column stands alone or
    // opens an expression.
    const int32_t length = Byte == Column ? 4 : 2 + 3 * (Peek(1) + 1);
    if (continues(length))
      Evaluate(Value);
    else if (Byte == Column)
      ReadColumn(Value);
    else
      ReadLinkedColumn(Value);
    // The item is read in resume mode too, as the position has to get behind it before the
    // remaining text replaces its value. Item numbers must come out the same on both pages, since
    // they select the continuation.
    if (!Failed()) (void)ResumeValue(Value);
    return;
  }
  if (NvxStartsLineExpression(Byte) || Byte == OpenBracket) {
    ++itemNumber_;
    // The three short ways leave the position alone when they decline, so each next one, and
    // Evaluate at last, starts on the same byte.
    if (!ReadPlainVariable(Value) && !ReadPlainLiteral(Value) && !ReadVariableArithmetic(Value)) Evaluate(Value);
    if (!Failed()) (void)ResumeValue(Value);
    return;
  }
  if (Byte == FontChange) {
    ++pos_;
    std::string alias;
    if (ReadCodeShortString(code_, pos_, alias) != 0) return Fail(NvxErr::ErrorInOutputFormat);
    Value.Kind = TValue::TKind::Text;
    Value.Text = NvxFontChangeCode(NvxAnsiToWide(alias));
    return;
  }
  // The value stays of kind None: nothing is added to the buffer, but a format behind the item is
  // still read and applied.
  if (IsValuelessItem(Byte)) {
    ++pos_;
    return;
  }
  Fail(NvxErr::ErrorInOutputFormat);
}

// Steps over whole code items, so an operand byte that happens to equal a bracket code is not
// counted. In "(a + b) * c" the depth returns to 0 at ")" and the "*" behind it gives true; a
// bracket that closes at the end of the code, or not at all, gives false.
bool TNvxLineRun::BracketStartsExpression() const {
  const auto size = static_cast<int32_t>(code_.size());
  int32_t depth = 0;
  for (int32_t at = pos_; at <= size;) {
    const auto byte = static_cast<uint8_t>(code_[at - 1]);
    if (SkipCodeItem(code_, at) != 0) return false;
    if (byte == NvxLineCode::OpenBracket) ++depth;
    if (byte == NvxLineCode::CloseBracket && --depth == 0)
      return at <= size && NvxContinuesLineExpression(static_cast<uint8_t>(code_[at - 1]));
  }
  return false;
}

bool TNvxLineRun::ReadIntegerOperand(int64_t& Value) {
  const uint8_t byte = Peek();
  if (byte == NvxCode::Int64Const || byte == NvxCode::WordConst || byte == NvxCode::ByteConst) {
    int32_t at = pos_ + 1;
    if (ReadCodeInteger(code_, at, Value) != 0) return false;
    pos_ = at;
    return true;
  }
  if (byte != NvxCode::Variable) return false;
  // Noted before the variable is read, so ReadFormat will not keep a format whose numbers can
  // change between runs.
  variableOperand_ = true;
  int32_t at = pos_ + 1;
  uint16_t number = 0;
  if (ReadCodeWord(code_, at, number) != 0) return false;
  pos_ = at;
  TNvxVariant variable;
  int16_t level = 0;
  TNvxCoreVariables* store = solver_ != nullptr ? solver_->Variables() : nullptr;
  if (store == nullptr || store->GetValue(number, TNvxCoreSolver::kModeRun, level, variable) > 0) {
    Fail(NvxErr::VariableExpected);
    return false;
  }
  if (variable.Kind() == kNvxVarReal) {
    // A real operand loses its fraction: 12.9 gives 12.
    Value = static_cast<int64_t>(variable.Real());
  } else if (variable.Kind() == kNvxVarInteger) {
    Value = variable.Integer();
  } else {
    Fail(NvxErr::TypeMismatch);
    return false;
  }
  return true;
}

// As 0 means absent, ":0" returns 1 and ":12" returns 13. A colon without an integer behind it is
// handed back by returning to it, so that it can be read as something else.
int32_t TNvxLineRun::ReadColonOperand() {
  if (Peek() != NvxCode::Colon) return 0;
  const int32_t start = pos_;
  ++pos_;
  int64_t value = 0;
  if (!ReadIntegerOperand(value)) {
    if (!Failed()) pos_ = start;
    return 0;
  }
  return ClampedInt(value) + 1;
}

void TNvxLineRun::ReadFormat(TFormat& Format) {
  if (!NvxLineCode::IsFormatByte(Peek())) return;
  TNvxPreparedPlace* place = prepared_ != nullptr ? prepared_->At(pos_) : nullptr;
  if (place != nullptr && place->Format.has_value()) {
    const TNvxPreparedFormat& kept = *place->Format;
    Format.Byte = kept.Byte;
    // The width is kept as written and converted on each run, because the rest of the line depends
    // on where the item stands.
    Format.W = FieldWidth(kept.Width);
    Format.N = kept.N;
    Format.O = kept.O;
    Format.K = kept.K;
    Format.Fill = kept.Fill;
    Format.ThousandsDots = kept.ThousandsDots;
    Format.Suppress = kept.Suppress;
    Format.PadByPending = kept.PadByPending;
    pos_ = kept.End;
    return;
  }
  const int32_t start = pos_;
  int64_t width = -1;
  variableOperand_ = false;
  ParseFormat(Format, width);
  if (Failed() || variableOperand_ || place == nullptr) return;
  // Constants only: the same bytes read the same format on every run.
  place = prepared_->At(start);
  if (place == nullptr) return;
  place->Format = TNvxPreparedFormat{Format.Byte, width,  Format.N,        Format.O,           Format.K,
                                     Format.Fill, Format.ThousandsDots, Format.Suppress, Format.PadByPending,
                                     pos_};
}

int32_t TNvxLineRun::FieldWidth(int64_t Width) const {
  // With a page width of 2000, a right margin of 100 and a left margin of 150, the rest is 1500 at
  // x 400 and 1750 at x 0, where the left margin still has to come off.
  if (Width == -2) return int32_t{p_.PageWidth()} - p_.RightMargin() - p_.X() - (p_.X() == 0 ? p_.LeftMargin() : 0);
  return Width >= 0 ? p_.ScaleX(ClampedInt(Width)) : -1;
}

void TNvxLineRun::ParseFormat(TFormat& Format, int64_t& Width) {
  using namespace NvxLineCode;
  Format.Byte = Peek();
  ++pos_;
  if (!ReadIntegerOperand(Width) && Failed()) return;
  Format.W = FieldWidth(Width);
  // Colon operands fill these in order: ":3:5" sets N to 3 and O to 5 and leaves K at -1. One fill
  // character and one thousands mark may stand between them; a second of either ends the loop.
  int32_t* operands[] = {&Format.N, &Format.O, &Format.K};
  size_t next = 0;
  bool fill = false;
  for (;;) {
    const uint8_t byte = Peek();
    if (byte == NvxCode::Colon && next < std::size(operands)) {
      const int32_t operand = ReadColonOperand();
      if (Failed()) return;
      if (operand == 0) break;
      *operands[next++] = operand - 1;
    } else if ((byte == FillDots || byte == FillUnderscores) && !fill) {
      Format.Fill = static_cast<char16_t>(byte);
      fill = true;
      ++pos_;
    } else if (byte == ThousandsDots && !Format.ThousandsDots) {
      Format.ThousandsDots = true;
      ++pos_;
    } else {
      break;
    }
  }
  if (Peek() == SuppressRepeats) {
    Format.Suppress = true;
    ++pos_;
  }
  // Padding needs a line count to pad to, so the mark is left unread without N.
  if (Format.N >= 0 && Peek() == PadByPendingLines) {
    Format.PadByPending = true;
    ++pos_;
  }
}

void TNvxLineRun::AddValue(const TValue& Value, TFormat& Format) {
  switch (Value.Kind) {
  case TValue::TKind::Text:
    // Without a positive width the quoted name prints as ordinary text.
    if (Value.PictureName && Format.W > 0) return DrawPicture(Value, Format);
    p_.LineBuffer() += Value.KeptText != nullptr ? *Value.KeptText : Value.Text;
    return NoteBufferContent();
  case TValue::TKind::Number: {
    const int32_t decimals = NvxItemDecimals(Value.Precision, Format.Byte != 0 ? Format.W : -1, Format.N);
    if (Value.IsInteger)
      p_.AppendInteger(p_.LineBuffer(), Value.Integer, decimals, Format.ThousandsDots);
    else
      p_.AppendNumber(p_.LineBuffer(), Value.Number, decimals, Format.ThousandsDots);
    blank_ = false;
    return;
  }
  case TValue::TKind::Memo: {
    // Taken before the memo moves down the page, for KeepY to return to.
    keepY_ = p_.Y();
    keepLine_ = p_.LineCounter();
    PrintMemo(Value.Text, Format.W, Format.N, Format.O >= 0 ? p_.ScaleX(Format.O) : -1);
    if (!Value.Text.empty()) blank_ = false;
    return;
  }
  case TValue::TKind::Blob:
    return DrawPicture(Value, Format);
  case TValue::TKind::NullNumber:
  case TValue::TKind::None:
    return;
  }
}

// Compares with the same remembered text as the line-level RepeatSuppression, so each affects the
// other. A repeated value leaves an empty buffer and a blank fill, and PlaceByFormat then still
// takes up the field's width.
void TNvxLineRun::ApplyRepeatSuppression(TFormat& Format) {
  std::u16string& remembered = p_.LineState().RememberedText;
  std::u16string& buffer = p_.LineBuffer();
  if (buffer == remembered) {
    buffer.clear();
    Format.Fill = u' ';
    suppressed_ = true;
  } else {
    remembered = buffer;
  }
}

void TNvxLineRun::PlaceByFormat(const TValue& Value, TFormat& Format) {
  using namespace NvxLineCode;
  // Cleared as it is read, so a suppressed value does not affect the next item.
  const bool suppressed = std::exchange(suppressed_, false);
  const auto align = [&](int32_t Width, TNvxFieldAlignment Alignment) {
    if (Width < 0)
      EmitBuffer();
    else
      p_.AlignField(Width, Format.Fill, Alignment, suppressed);
  };
  if (Format.Byte == 0) return;
  if (Format.Byte != WidthLeftOrRight) return align(Format.W, AlignmentOf(Format.Byte));
  switch (Value.Kind) {
  case TValue::TKind::Number:
  case TValue::TKind::NullNumber:
    return align(Format.W, TNvxFieldAlignment::Right);
  case TValue::TKind::Text: {
    if (Value.PictureName && Format.W > 0) return;
    keepY_ = p_.Y();
    keepLine_ = p_.LineCounter();
    int32_t padding = 0;
    if (Format.N >= 0) padding = WrapCell(Format);
    align(Format.W, TNvxFieldAlignment::Left);
    // The missing rows end only after the cell's last part has been aligned on its own row.
    for (; padding > 0; --padding) p_.EndLine(false);
    return KeepY(Format);
  }
  case TValue::TKind::Memo: {
    if (Format.W != 0 && Peek() != NvxLineCode::Join) {
      const int32_t width = Format.O > 0 ? p_.LeftMargin() + Format.W - Format.O : Format.W;
      align(width, TNvxFieldAlignment::Left);
    }
    return KeepY(Format);
  }
  default:
    return;
  }
}

// Cells side by side all start on the same row, while KeptY holds the lowest end: cells ending at
// 300 and then 240 leave 300, where Finish puts the position. The line counter goes back along
// with y, so that rows shared by several cells are not counted again.
void TNvxLineRun::KeepY(const TFormat& Format) {
  if (Format.K < 0) return;
  TNvxLineState& state = p_.LineState();
  const int16_t reached = p_.Y();
  state.KeptY = state.HasKeptY ? std::max(state.KeptY, reached) : reached;
  state.HasKeptY = true;
  p_.SetPosition(p_.X(), keepY_);
  p_.RewindLineCounter(keepLine_);
}
