#pragma once
// One run of PrintLine over one line's line code (runtime/printline/
// NvxPrintOutLine.h): the line-level codes, the items with their values and
// formats, multi-line cells, memos, pictures and lists of linked records.
// Internal to the line interpreter; a run lives for one PrintLine call, and
// nested calls (list entries) make runs of their own.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/NvxVariant.h"
#include "runtime/printline/NvxLineBuffers.h"
#include "runtime/printout/NvxPrintOut.h"

class INvxSolverContext;
class TNvxCoreSolver;
class TNvxDbContext;
class TNvxKeptCode;
class TNvxPreparedLine;
class TNvxPrintOutLine;

class TNvxLineRun {
public:
  // Placed: Code's text at its place, where its items are kept; empty: none.
  TNvxLineRun(TNvxPrintOutLine& Owner, std::string& Code, TNvxDbContext& Context, bool ListMode, int32_t Object,
              std::string_view Placed = {});
  TNvxLineRun(const TNvxLineRun&) = delete;
  TNvxLineRun& operator=(const TNvxLineRun&) = delete;

  // The line error, 0 when the line printed.
  int16_t Run();

private:
  // The format part behind an item's value.
  struct TFormat {
    uint8_t Byte = 0;   // ":", "X", "Y", "Z", or 0 for none
    int32_t W = -1;     // width, device units after Scale; -1 none
    int32_t N = -1;     // lines of a text cell, decimals of a number, height of a picture
    int32_t O = -1;     // column of continuation lines, or the line advance of a picture
    int32_t K = -1;     // kept-y flag
    char16_t Fill = u' ';
    bool ThousandsDots = false;
    bool Suppress = false;     // "!": repeated values print without fill
    bool PadByPending = false; // "\": a short cell's missing lines become pending line ends
  };
  struct TValue {
    enum class TKind : uint8_t { None, Text, Number, NullNumber, Memo, Blob };
    TKind Kind = TKind::None;
    std::u16string Text;   // Text and Memo
    // A Text kept where it stands (a prepared line's literal) instead of in
    // Text; nullptr: the text is Text.
    const std::u16string* KeptText = nullptr;
    double Number = 0;
    // An integer number: Number rounded, Integer exact (a double holds
    // integers beyond 2^53 only roughly).
    bool IsInteger = false;
    int64_t Integer = 0;
    std::optional<uint8_t> Precision;
    std::string Blob;      // the blob's bytes, its picture tag first
    std::string Folder;    // where a linked picture file of a blob lies
    bool PictureName = false; // a quoted file name
    // The rest of a cell cut by a page break: the lines it may still take
    // (the cell's line count less those printed before the break).
    int32_t CellLinesLeft = -1;
  };

  // ---- the line (NvxLineRun.cpp)
  // Counts the job's current records into the aggregates: 0, or the error.
  int16_t AccumulateAggregates();
  bool AtEnd() const noexcept { return pos_ > static_cast<int32_t>(code_.size()); }
  uint8_t Peek(int32_t Ahead = 0) const noexcept {
    const int32_t at = pos_ + Ahead;
    return at >= 1 && at <= static_cast<int32_t>(code_.size()) ? static_cast<uint8_t>(code_[static_cast<size_t>(at - 1)])
                                                               : uint8_t{0};
  }
  void Step();
  // Emits the buffer through the print-out's wrapping.
  void EmitBuffer();
  // The line ends; Last when nothing of the line follows.
  void EndLine(bool Last);
  void RepeatSuppression();
  void LineCondition();
  void Finish();
  void Fail(int16_t Error);
  bool Failed() const noexcept { return error_ != 0; }
  // The line counts as printed once the buffer holds a visible character.
  void NoteBufferContent();

  // ---- items (NvxLineRunItems.cpp)
  void Item();
  // Reads the value of an item of kind Byte (standing at the position).
  void ReadValue(uint8_t Byte, TValue& Value);
  void ReadFormat(TFormat& Format);
  // The item stands on "(": true when the expression goes on behind the
  // matching ")" ("(a + b) * c"), so that the bracket starts it; other
  // brackets around items are passed over.
  bool BracketStartsExpression() const;
  // An integer operand of a format (a constant or a variable); false when none stands there.
  bool ReadIntegerOperand(int64_t& Value);
  // A ":" and an integer, stored plus one (0: absent), as the format's operands are.
  int32_t ReadColonOperand();
  // A format part read from the line code, noting whether an operand was a variable.
  void ParseFormat(TFormat& Format, int64_t& Width);
  // A format's width in device units: Width as written (-1 none, -2 the rest of the line).
  int32_t FieldWidth(int64_t Width) const;
  void AddValue(const TValue& Value, TFormat& Format);
  void PlaceByFormat(const TValue& Value, TFormat& Format);
  void ApplyRepeatSuppression(TFormat& Format);
  // With K: the next cell starts on the row where this one began (keepY_,
  // keepLine_); the lowest y reached is the line's end.
  void KeepY(const TFormat& Format);

  // ---- values (NvxLineRunValues.cpp)
  void Evaluate(TValue& Value);
  // The kept code of the expression at the position; nullptr when none is kept.
  TNvxKeptCode* KeptCodeHere();
  // An item that is one plain variable (a single variable or a statistic)
  // and ends behind it: its value read as the evaluator reads it, without
  // running code. False, with nothing read, for any other item.
  bool ReadPlainVariable(TValue& Value);
  // An item that is one text constant (a literal piece of the line) and ends
  // behind it: its text, as the evaluator reads the constant. False, with
  // nothing read, for any other item.
  bool ReadPlainLiteral(TValue& Value);
  // The item is the literal Text (Value's own or one kept at its place), the
  // position going on Behind it: its kind and picture name set.
  void TakePlainLiteral(const std::u16string& Text, int32_t Behind, TValue& Value);
  // An item that is one operation on variables (NvxVariableArithmetic.h)
  // and ends behind it: its value computed as the evaluator computes it.
  // False, with nothing read, for any other item and wherever the
  // computation hands back.
  bool ReadVariableArithmetic(TValue& Value);
  void ReadColumn(TValue& Value);
  void ReadLinkedColumn(TValue& Value);
  void ValueOfVariant(const TNvxVariant& Variant, std::optional<uint8_t> Precision, TValue& Value);
  // In resume mode: the item's remaining text, or empty text; false outside it.
  bool ResumeValue(TValue& Value);

  // ---- cells (NvxLineRunCells.cpp)
  // Wraps the buffer as a cell of N lines; its last part stays in the buffer.
  // The lines still to pad (none when they went to the pending line ends).
  int32_t WrapCell(const TFormat& Format);
  void PrintMemo(std::u16string_view Text, int32_t Width, int32_t MaxLines, int32_t ContinuationX);
  void DrawPicture(const TValue& Value, const TFormat& Format);

  // ---- lists of linked records (NvxLineRunLists.cpp)
  void LinkedList(bool Joined);

  TNvxPrintOutLine& owner_;
  TNvxPrintOut& p_;
  std::string& code_;
  TNvxDbContext& context_;
  TNvxCoreSolver* solver_;
  INvxSolverContext* solverContext_;
  const bool listMode_;
  const int32_t object_;
  const std::string_view placed_;
  TNvxPreparedLine* const prepared_; // what earlier runs learnt of the placed line; nullptr none

  int32_t pos_ = 1;
  int16_t error_ = 0;
  // The text emitted on the current output line so far: with the buffer, the
  // repeat header of a list of linked records that begins on the line.
  TNvxLineBuffers::TLent lineText_;
  // The text being emitted (EmitBuffer), its storage kept from item to item.
  TNvxLineBuffers::TLent emitted_;
  bool blank_ = true;
  bool firstLine_ = false;
  bool resume_ = false;
  int32_t pendingLineEnds_ = 0;
  int32_t itemNumber_ = 0;
  int32_t itemStart_ = 1;
  // The item now being placed.
  int16_t keepY_ = 0;
  int32_t keepLine_ = 0;
  bool suppressed_ = false;
  // A format operand was read from a variable.
  bool variableOperand_ = false;
};
