// Reading a procedure's job code into steps (NvxProcedureBody.h).

#include "runtime/interpreter/NvxProcedureBody.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>

#include "runtime/jobcode/NvxDataLoopRecord.h"
#include "runtime/jobcode/NvxJobCode.h"
#include "runtime/jobcode/NvxJobCodeReader.h"

namespace {

// Bodies longer than this run through the interpreter.
constexpr size_t kMaxBodySteps = 4096;

// Where a step was read, to resolve its jumps and operand once all are read.
struct TStepPlace {
  int32_t Position = 0;
  int32_t After = 0;  // the position behind the instruction
  int32_t Target = 0; // a jump's target position
  int32_t TextAt = 0; // the operand's first byte (position), 0 for none
};

// An item of an aggregates list, to be rebased onto the body's bytes.
struct TItemPlace {
  int32_t Position = 0;
  size_t Length = 0;
};

// The items of an aggregates list (strings up to an empty one) read from At:
// Step's Target becomes the first of them in Items, its Number their count.
bool ReadItems(const TNvxJobCodeReader& Reader, std::span<const uint8_t> Code, int32_t& At, TNvxBodyStep& Step,
               std::vector<TItemPlace>& Items) {
  Step.Target = static_cast<int32_t>(Items.size());
  for (;;) {
    std::string_view text;
    if (!Reader.String(At, text)) return false;
    if (text.empty()) return true;
    if (Step.Number == INT16_MAX) return false;
    Items.push_back({static_cast<int32_t>(reinterpret_cast<const uint8_t*>(text.data()) - Code.data()) + 1, text.size()});
    ++Step.Number;
  }
}

// A data loop's record read from At (its body follows it, and the interpreter
// runs that): Loops receives the record's position, Step's Number its index
// there; Continue the position behind the loop's body. A loop whose record a
// failed run would take for an assignment (error trapping passes an error
// over to it, and the interpreter would go on inside the record) is left to
// the interpreter.
bool ReadLoop(const TNvxJobCodeReader& Reader, int32_t& At, TNvxBodyStep& Step, int32_t& Continue,
              std::vector<int32_t>& Loops) {
  TNvxDataLoopRecord record;
  uint8_t first = 0;
  int32_t firstAt = At;
  if (!TNvxDataLoopRecord::Decode(Reader.Bytes(At, Reader.Size() - At + 1), record) ||
      !Reader.Contains(record.ContinuePosition) || !Reader.Contains(At + record.Length()) ||
      !Reader.Byte(firstAt, first) || first == NvxJobOp::AssignVariable || Loops.size() >= INT16_MAX)
    return false;
  Step.Number = static_cast<int16_t>(Loops.size());
  Loops.push_back(At);
  Continue = record.ContinuePosition;
  At += record.Length();
  return true;
}

} // namespace

std::unique_ptr<TNvxProcedureBody> TNvxProcedureBody::Translate(std::span<const uint8_t> Code, int32_t Start) {
  namespace Op = NvxJobOp;
  const TNvxJobCodeReader reader(Code);
  std::unique_ptr<TNvxProcedureBody> body(new TNvxProcedureBody());
  body->entry_ = body->start_ = Start;
  if (!reader.Contains(Start)) return body;
  std::vector<TStepPlace> places;
  std::unordered_map<int32_t, int32_t> stepAt; // position -> step
  std::vector<int32_t> pending{Start};
  std::vector<TItemPlace> items;
  int32_t first = Start;
  int32_t end = Start;
  bool covered = true;
  while (covered && !pending.empty()) {
    const int32_t position = pending.back();
    pending.pop_back();
    if (stepAt.contains(position)) continue;
    TNvxBodyStep step;
    TStepPlace place{position, position, 0, 0};
    int32_t& at = place.After;
    if (body->steps_.size() >= kMaxBodySteps || !reader.Byte(at, step.Op)) {
      covered = false;
      break;
    }
    first = std::min(first, position);
    end = std::max(end, at);
    bool goesOn = true;
    switch (step.Op) {
      case Op::Jump:
        covered = reader.JumpTarget(at, place.Target);
        pending.push_back(place.Target);
        goesOn = false;
        break;
      case Op::JumpIfFalse:
      case Op::PushHandler:
        covered = reader.JumpTarget(at, place.Target);
        pending.push_back(place.Target);
        break;
      case Op::Stop:
      case Op::Return:
      case Op::Exit: goesOn = false; break;
      case Op::PopHandler:
      case Op::PrintLine:
      case Op::EndOfLine:
      case Op::ApplySettings:
      case Op::RunText:
      case Op::AppendRecord:
      case Op::ModifyRecord:
      case Op::DefineFromText:
      case Op::SetAccessPath:
      case Op::SetFilter:
      case Op::SetRelations:
      case Op::SetIndex:
      case Op::SetSelection:
      case Op::CompileText: break;
      case Op::OutputSourceLine: covered = reader.Int32(at, step.Target); break; // the line's index
      case Op::Aggregates: covered = ReadItems(reader, Code, at, step, items); break;
      case Op::DataLoop:
        covered = ReadLoop(reader, at, step, place.Target, body->loops_);
        if (covered) pending.push_back(place.Target);
        goesOn = false; // the code goes on behind the loop's body
        break;
      case Op::AssignVariable:
      case Op::DefineVariable: covered = reader.Int16(at, step.Number); break;
      case Op::SetPrimaryTable: {
        uint8_t slot = 0;
        covered = reader.Byte(at, slot);
        step.Number = slot;
        break;
      }
      case Op::Position: covered = reader.Int16(at, step.Number) && reader.Int16(at, step.Line); break;
      case Op::TestCondition:
      case Op::ExecuteCode:
      case Op::SetValueText:
      case Op::SetText:
      case Op::DefineFont:
      case Op::SelectFont:
      case Op::EvaluateText: {
        std::string_view text;
        covered = reader.String(at, text);
        place.TextAt = static_cast<int32_t>(reinterpret_cast<const uint8_t*>(text.data()) - Code.data()) + 1;
        step.Text = text; // rebased onto the body's bytes below
        break;
      }
      default: covered = false; break;
    }
    if (!covered) break;
    // A loop that fails leaves the interpreter at its record, whose first byte it looks at.
    int32_t behind = step.Op == Op::DataLoop ? position + 1 : at;
    if (!reader.Byte(behind, step.NextOp)) step.NextOp = TNvxBodyStep::kNoOp;
    if (goesOn) pending.push_back(at);
    end = std::max(end, at);
    stepAt.emplace(position, static_cast<int32_t>(body->steps_.size()));
    body->steps_.push_back(step);
    places.push_back(place);
  }
  body->start_ = first;
  body->bytes_.assign(Code.begin() + (first - 1), Code.begin() + (end - 1));
  if (!covered) {
    body->steps_.clear(); // the verdict holds while the bytes it was made of stay
    return body;
  }
  for (const TItemPlace& item : items)
    body->items_.emplace_back(reinterpret_cast<const char*>(body->bytes_.data()) + (item.Position - first), item.Length);
  for (size_t i = 0; i < body->steps_.size(); ++i) {
    TNvxBodyStep& step = body->steps_[i];
    const TStepPlace& place = places[i];
    if (const auto next = stepAt.find(place.After); next != stepAt.end()) step.Next = next->second;
    if (step.Op == Op::Jump || step.Op == Op::JumpIfFalse || step.Op == Op::PushHandler || step.Op == Op::DataLoop)
      step.Target = stepAt.at(place.Target);
    if (place.TextAt != 0)
      step.Text = std::string_view(reinterpret_cast<const char*>(body->bytes_.data()) + (place.TextAt - first),
                                   step.Text.size());
  }
  return body;
}

bool TNvxProcedureBody::Matches(std::span<const uint8_t> Code, int32_t Start) const noexcept {
  if (Start != entry_) return false;
  const auto from = static_cast<size_t>(start_ - 1);
  return Code.size() >= from + bytes_.size() && std::equal(bytes_.begin(), bytes_.end(), Code.begin() + from);
}
