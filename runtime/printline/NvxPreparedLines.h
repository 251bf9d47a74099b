#pragma once
// TNvxPreparedLines: what the runs of a placed print line learn about it
// once: the kept code of each item's expression, each format part whose
// operands are all constants, the literal pieces and the items that are one
// operation on variables (NvxVariableArithmetic.h), by their position in the
// line. A line printed
// group after group is checked against its bytes once per run instead of
// once per item, and its formats are not read again.
//
// A prepared line answers only for the very bytes it was made from: other
// bytes at its place prepare it anew; the replaced one stays alive, as a run
// may still be using it, and a place whose bytes keep changing is no longer
// prepared.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/printline/NvxKeptAtPlace.h"
#include "runtime/printline/NvxVariableArithmetic.h"

class TNvxKeptCode;

// A format part as the line code holds it, every operand a constant.
struct TNvxPreparedFormat {
  uint8_t Byte = 0;
  int64_t Width = -1; // as written: -1 none, -2 the rest of the line
  int32_t N = -1;
  int32_t O = -1;
  int32_t K = -1;
  char16_t Fill = u' ';
  bool ThousandsDots = false;
  bool Suppress = false;
  bool PadByPending = false;
  int32_t End = 0; // the position behind the format part
};

// What is known at one position of a line.
struct TNvxPreparedPlace {
  int32_t Position = 0;
  bool CodeNoted = false;
  TNvxKeptCode* Code = nullptr; // the kept code of the expression here (nullptr: not kept)
  std::optional<TNvxPreparedFormat> Format;
  // The literal piece that is the whole item here, once read, and the
  // position behind it (nullopt: the item is no plain literal).
  bool LiteralNoted = false;
  std::optional<std::u16string> Literal;
  int32_t LiteralEnd = 0;
  // The item here as one operation on variables, once read, and the
  // position behind it (nullopt: the item is no such operation).
  bool ArithmeticNoted = false;
  std::optional<TNvxVariableArithmetic> Arithmetic;
  int32_t ArithmeticEnd = 0;
};

class TNvxPreparedLine {
public:
  // The place at Position, added when new; nullptr once the line holds as
  // many places as are kept. Valid while the line lives (a run keeps a
  // pointer to a place's literal while it reads the next places).
  TNvxPreparedPlace* At(int32_t Position);

private:
  // Each place where it was made: a run keeps pointers into places while new ones are added.
  std::vector<std::unique_ptr<TNvxPreparedPlace>> places_;
  size_t last_ = 0; // the place found last: a line is read front to back, a place asked for more than once
};

class TNvxPreparedLines {
public:
  TNvxPreparedLines();
  ~TNvxPreparedLines();
  TNvxPreparedLines(const TNvxPreparedLines&) = delete;
  TNvxPreparedLines& operator=(const TNvxPreparedLines&) = delete;

  // The prepared line of Placed, a text in a code that outlives the runs;
  // nullptr when it is not to be kept.
  TNvxPreparedLine* Of(std::string_view Placed);

private:
  TNvxKeptAtPlace<const char*, TNvxPreparedLine> kept_;
};
