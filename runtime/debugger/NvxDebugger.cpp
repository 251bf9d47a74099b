// Breakpoints, the debugger's states and the pause loop.

#include "runtime/debugger/NvxDebugger.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace S = NvxDebugState;
namespace C = NvxDebugCommand;

// Holds the breakpoints and decides at a position marker whether the run halts there. AtMarker
// first applies a pending pause and the step depth, then may enter Pause, which loops on the
// calling thread until a command moves the state on. State, command and step depth are plain
// members without a lock, so all calls belong on that one thread.
void TNvxDebugger::AddBreakpoint(int16_t Module, int32_t Line) { breakpoints_.push_back({Module, Line, 0}); }

void TNvxDebugger::RemoveBreakpoint(int16_t Module, int32_t Line) {
  const auto found = std::find_if(breakpoints_.begin(), breakpoints_.end(),
                                  [&](const TBreakPoint& B) { return B.Module == Module && B.Line == Line; });
  // Adding does not look for duplicates, so a position added twice still stops the run after one
  // removal.
  if (found != breakpoints_.end()) breakpoints_.erase(found);
}

TNvxLineNoArray TNvxDebugger::BreakpointLines(int16_t Module) const {
  TNvxLineNoArray lines;
  for (const TBreakPoint& b : breakpoints_)
    if (b.Module == Module) lines.push_back(b.Line);
  return lines;
}

void TNvxDebugger::Reset() noexcept {
  state_ = S::Off;
  command_ = C::None;
  stepDepth_ = 0;
}

bool TNvxDebugger::HasBreakpoint(int16_t Module, int32_t Line) const noexcept {
  return std::any_of(breakpoints_.begin(), breakpoints_.end(),
                     [&](const TBreakPoint& B) { return B.Module == Module && B.Line == Line; });
}

bool TNvxDebugger::AtMarker(int16_t Module, int32_t Line, int32_t CallDepth) {
  if (state_ == S::Off) return true;
  if (command_ == C::Pause) {
    state_ = S::Stepping;
    command_ = C::None;
  }
  // Step over given at depth 2 stores 2: a marker at depth 3 passes unless it has a breakpoint,
  // while depth 2, or 1 after a return, pauses.
  if (state_ == S::SteppingOver && CallDepth <= stepDepth_) state_ = S::Stepping;
  const bool breakpointStops = state_ == S::Running || state_ == S::SteppingOver;
  if (state_ == S::Stepping || (breakpointStops && HasBreakpoint(Module, Line))) Pause(CallDepth);
  return state_ != S::StopRequested;
}

void TNvxDebugger::Pause(int32_t CallDepth) {
  state_ = S::Paused;
  if (PauseCallback) PauseCallback(1);
  while (state_ == S::Paused) {
    switch (command_) {
    case C::Pause:
    case C::TraceInto: state_ = S::Stepping; break;
    case C::StepOver:
      state_ = S::SteppingOver;
      stepDepth_ = CallDepth;
      break;
    case C::Stop: state_ = S::StopRequested; break;
    case C::Continue: state_ = S::Running; break;
    default: break;
    }
    // Cleared before the callback below, which may give the next command; clearing after it would
    // lose that command.
    command_ = C::None;
    if (PauseCallback) PauseCallback(0);
    // A paused program waits for the host; without a callback nothing can
    // give a command, so the pause ends as a stop instead of hanging.
    if (!PauseCallback && state_ == S::Paused) state_ = S::StopRequested;
    if (state_ == S::Paused) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}
