#pragma once
// The switches of one job that live outside the print-out: set by settings
// lines (runtime/interpreter/NvxJobSettingsApply.h) at compile and at run
// time, read by the job compiler and the job interpreter.

#include <cstdint>

struct TNvxJobFlags {
  bool TrapErrors = false;        // EC: a failing statement followed by an assignment does not stop the job
  bool StrictTyping = false;      // SV
  bool CheckUserAbort = true;     // NB 0: Ctrl+U and the cancel flag end a run between instructions
  bool LineEnds = true;           // AB 0: every output line ends its line (compile time)
  bool TagConversion = false;     // HT: "<b>" tags of output lines (compile time)
  bool SuppressNextLineEnd = false; // NL: the next op 27 does nothing
  bool AK = false;                // AK, kept for the engine services
  int32_t PageNumber = 1;         // PN
};
