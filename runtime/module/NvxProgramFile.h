#pragma once
// The compiled program file (".prg", ".dbj"): its writer and its checked
// reader. The layout and every check are on doc/formats/program-file.md.
//
// The reader enters what it reads straight into the variable store, the
// outside-routine table and the code it is given, which the caller has
// emptied (saved) before; on any failure the caller restores them, so the
// reader need not undo what it entered.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

class TNvxCoreExternalCalls;
class TNvxCoreVariables;
class TNvxJobCode;

// What a program holds besides its tables.
struct TNvxProgramImage {
  bool DebugInfo = false;
};

// Writes the program file: 0, or the RAM file's error (an I/O error of the
// platform, or 1 when the program passes 2,000,000 bytes).
int16_t NvxWriteProgramFile(std::string_view FileName, const TNvxProgramImage& Image,
                            const TNvxCoreVariables& Store, const TNvxCoreExternalCalls& Routines,
                            std::span<const uint8_t> Code);

// Reads a program file's bytes: 0; 29 for a file of another version; 2 for
// a file that is truncated, damaged or holds code that fails the walk.
int16_t NvxReadProgramFile(std::span<const uint8_t> File, TNvxProgramImage& Image, TNvxCoreVariables& Store,
                           TNvxCoreExternalCalls& Routines, TNvxJobCode& Code);

// Whether Code walks cleanly instruction by instruction to its end, every
// jump inside it; Starts (sorted on return) receives each instruction's position.
bool NvxWalkJobCode(std::span<const uint8_t> Code, std::vector<int32_t>* Starts);
