#pragma once
// TNvxProcedureBody: a procedure's job code read once into steps, so that a
// call runs its body without reading and checking the code's bytes again.
//
// Every instruction of job code is translated: jumps, conditions,
// statements and their values, assignments, return, stop, Exit, the run
// position's markers, try blocks (a handler pushed and popped), settings
// lines, fonts, output lines (a line's text, the line printed, the line
// end, a job's source line), records appended and modified, statements
// given as text (run or compiled), definitions (def), the primary table,
// the data statements of a report (relation, filter, selection, setaccess,
// sortby, aggregates) and data loops (their record read, their body left to
// the interpreter, which runs it per record). A body holding damaged code
// (an unknown opcode, an operand or a jump outside the code, a loop's
// record that does not fit) is not covered, and runs through the job
// interpreter as ever. A step is one instruction of the code, so a run
// counts, polls and stops exactly where the interpreter would.
//
// The body keeps a copy of the bytes it was read from; Matches tells whether
// the code still holds them there (not so after a program compiled or loaded
// anew), for a body covered or not.

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

struct TNvxBodyStep {
  uint8_t Op = 0;
  // The opcode behind this instruction in the code (error trapping looks at
  // it), kNoOp when the code ends there.
  uint8_t NextOp = 0;
  // AssignVariable, DefineVariable: the variable; Position: the unit; SetPrimaryTable: the slot;
  // Aggregates: the count of its items; DataLoop: its index (TNvxProcedureBody::LoopAt)
  int16_t Number = 0;
  int16_t Line = 0;    // Position: the line
  int32_t Next = -1;   // the step behind this one (-1 where the body cannot go on)
  // Jump, JumpIfFalse: the step jumped to; PushHandler: the handler's first step;
  // Aggregates: its first item (TNvxProcedureBody::Items); DataLoop: the step behind the loop;
  // OutputSourceLine: the line's index in the run's line table
  int32_t Target = -1;
  std::string_view Text; // the string operand (statements, a text, a font), in the body's own bytes

  static constexpr uint8_t kNoOp = 0xFF;
};

class TNvxProcedureBody {
public:
  // The body from Start; not Covered when it holds an instruction not
  // covered (the verdict is kept with the bytes read up to that instruction).
  static std::unique_ptr<TNvxProcedureBody> Translate(std::span<const uint8_t> Code, int32_t Start);

  bool Covered() const noexcept { return !steps_.empty(); }
  // True while Code holds the bytes the body was read from, at their place,
  // and the body starts at Start.
  bool Matches(std::span<const uint8_t> Code, int32_t Start) const noexcept;
  // Step 0 is the body's first instruction.
  const TNvxBodyStep& Step(int32_t Index) const noexcept { return steps_[static_cast<size_t>(Index)]; }
  int32_t StepCount() const noexcept { return static_cast<int32_t>(steps_.size()); }
  // The position of a DataLoop step's record in the code.
  int32_t LoopAt(const TNvxBodyStep& Step) const noexcept { return loops_[static_cast<size_t>(Step.Number)]; }
  // The items of an Aggregates step (the statistic variables' codes).
  std::span<const std::string_view> Items(const TNvxBodyStep& Step) const noexcept {
    return std::span<const std::string_view>(items_).subspan(static_cast<size_t>(Step.Target),
                                                             static_cast<size_t>(Step.Number));
  }

private:
  TNvxProcedureBody() = default;

  int32_t entry_ = 0;          // where the body starts
  int32_t start_ = 0;          // the position of bytes_[0]: the first instruction read
  std::vector<uint8_t> bytes_; // the code up to the end of the last instruction read
  std::vector<TNvxBodyStep> steps_;
  std::vector<std::string_view> items_; // the Aggregates steps' items, in bytes_
  std::vector<int32_t> loops_;          // the DataLoop steps' records: their positions
};
