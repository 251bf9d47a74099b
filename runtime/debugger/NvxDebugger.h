#pragma once
// The debugger of programs and jobs: breakpoints, the debugger's state and
// the command the host gives, and the pause at position markers.
//
// Code compiled with debug information carries a position marker (op 34:
// unit, line) before every line. At each marker the run calls AtMarker,
// which decides whether to pause:
//   - a pause command (1) turns into stepping (4);
//   - stepping over (3) becomes stepping once the marker lies in the code
//     that gave the command (call depth at most the depth then); deeper
//     markers (inside called procedures) stop only at breakpoints;
//   - stepping (4) pauses; running (1) pauses at a breakpoint.
// A pause sets the state to paused (2), calls the pause callback with 1, and
// then, while paused, takes the host's command (1 and 2 step, 3 steps over,
// 4 stops, 5 continues), calls the callback with 0 and waits 10 ms. The
// host gives its commands from inside the callback, on the run's thread.
// Stop (state 5) ends every level of the run at once and without an error:
// AtMarker answers false and the caller sets the session's stop flag.
//
//   state: 0 off, 1 running, 2 paused, 3 stepping over, 4 stepping, 5 stop
//   command: 0 none, 1 pause, 2 trace into, 3 step over, 4 stop, 5 continue

#include <cstdint>
#include <functional>
#include <vector>

namespace NvxDebugState {
inline constexpr uint8_t Off = 0;
inline constexpr uint8_t Running = 1;
inline constexpr uint8_t Paused = 2;
inline constexpr uint8_t SteppingOver = 3;
inline constexpr uint8_t Stepping = 4;
inline constexpr uint8_t StopRequested = 5;
} // namespace NvxDebugState

namespace NvxDebugCommand {
inline constexpr uint8_t None = 0;
inline constexpr uint8_t Pause = 1;
inline constexpr uint8_t TraceInto = 2;
inline constexpr uint8_t StepOver = 3;
inline constexpr uint8_t Stop = 4;
inline constexpr uint8_t Continue = 5;
} // namespace NvxDebugCommand

struct TBreakPoint {
  int16_t Module = 0; // the unit number in the variable store
  int32_t Line = 0;   // 1-based line of the module's text
  uint8_t Kind = 0;
};

using TNvxLineNoArray = std::vector<int32_t>;

class TNvxDebugger {
public:
  // Called with 1 when a pause begins and with 0 while it lasts.
  std::function<void(int32_t Starting)> PauseCallback;

  void AddBreakpoint(int16_t Module, int32_t Line);
  // Removes the first breakpoint at the position, when there is one.
  void RemoveBreakpoint(int16_t Module, int32_t Line);
  // The lines of the module's breakpoints, in the order they were added.
  TNvxLineNoArray BreakpointLines(int16_t Module) const;
  void ClearBreakpoints() noexcept { breakpoints_.clear(); }

  uint8_t State() const noexcept { return state_; }
  void SetState(uint8_t State) noexcept { state_ = State; }
  uint8_t Command() const noexcept { return command_; }
  void Give(uint8_t Command) noexcept { command_ = Command; }
  // State and command 0 (a run's start and end).
  void Reset() noexcept;
  // Whether no marker can pause the run: the debugger off, or running with
  // no command and no breakpoint anywhere (commands come only from a pause).
  bool PausesNowhere() const noexcept {
    return state_ == NvxDebugState::Off ||
           (state_ == NvxDebugState::Running && command_ == NvxDebugCommand::None && breakpoints_.empty());
  }

  // The hook at a marker; CallDepth counts the procedure calls the run is
  // inside. False when the run must stop.
  bool AtMarker(int16_t Module, int32_t Line, int32_t CallDepth);

private:
  bool HasBreakpoint(int16_t Module, int32_t Line) const noexcept;
  void Pause(int32_t CallDepth);

  std::vector<TBreakPoint> breakpoints_;
  uint8_t state_ = NvxDebugState::Off;
  uint8_t command_ = NvxDebugCommand::None;
  int32_t stepDepth_ = 0; // the call depth where step over was given
};
