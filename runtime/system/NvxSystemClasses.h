#pragma once
// The runtime's built-in global classes ":System" (runtime/system/NvxEasySystem.h)
// and ":Comm" (runtime/system/NvxEasyComm.h): registered in the language's class
// registry when the runtime starts, each answered by its own object per
// session without a host handler.

class TNvxSolverBase;

// Registers both classes unless they are registered already (the runtime's
// start; the language API's first compiler). The class registry must have
// started (NvxStartLanguage).
void NvxStartSystemClasses();
// Unregisters them (the runtime's end; tests between cases).
void NvxStopSystemClasses();
// Gives the solver of a session the one object of each class that calls of
// their members reach, unless it has them already.
void NvxCreateSystemObjects(TNvxSolverBase& Solver);
