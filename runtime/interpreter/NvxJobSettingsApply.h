#pragma once
// Applies the settings of a settings line (".PL 66, PW 80") to a job: the
// print-out's page settings and report block, the job's flags, and the
// session's stop flags. The same line is applied twice: at compile time
// (margins and sizes only remembered; PA, CP, NL, ST and the rules without
// effect) and at run time (op 19; AB and HT without effect).
//
// Unknown names are error 82 with the name; what follows the last setting is
// left for the statement's rest-of-line check at RestPosition.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "runtime/interpreter/NvxJobFlags.h"

class TNvxLocalSession;
class TNvxPrintOut;
class TNvxSolver;

struct TNvxJobSettingsTarget {
  TNvxPrintOut& PrintOut;
  TNvxJobFlags& Flags;
  TNvxSolver* Solver = nullptr;         // strict typing
  TNvxLocalSession* Session = nullptr;  // ST, and the abort test between settings
  std::function<void()> NewPage;        // PA and CP at run time
};

struct TNvxSettingsOutcome {
  int16_t Error = 0;
  std::string ErrorArgument;
  int32_t ErrorPosition = 0;
  int32_t RestPosition = 1; // where the rest-of-line check begins
  bool LineEndsTurnedOn = false; // AB 0 after AB 1 (the compiler emits a line end)
  bool Stop = false;             // ST: the run ends
};

TNvxSettingsOutcome NvxApplyJobSettings(std::string_view Line, bool CompileTime, TNvxJobSettingsTarget& Target);

// The value a running program reads back for a setting name (a leading "."
// allowed): EC, SV, NB, AK flags; margins; page sizes in job units; the
// report and page bytes; 0 for any other name.
int32_t NvxReadJobSetting(std::string_view Name, TNvxJobSettingsTarget& Target);

// Enters a font definition ("alias=face,size,styles") into the print-out's
// font table: 0, 56 (argument "=") without "=", 99 when the table is full.
int16_t NvxDefineJobFont(TNvxPrintOut& PrintOut, std::string_view Definition, std::string& ErrorArgument);
// Makes a defined font current (Apply: at run time, switching the output's
// font): 0, or 50 with the alias when no font has it.
int16_t NvxSelectJobFont(TNvxPrintOut& PrintOut, std::string_view Alias, bool Apply, std::string& ErrorArgument);
