#pragma once
// How a source line of a job (*.job, *.txt) or a module (*.mod) is read.
//
// In a job every line is output text unless it is marked as a statement: a
// line that begins with "." (a statement word, or else a settings line) or
// with "!" (an assignment). In a module, and in a job after "module" or
// "class", every line is a statement. Both know comments (".."), conditional
// lines ("?" condition "/" text) and, in jobs, output lines with embedded
// expressions ("$", runtime/jobsyntax/NvxJobOutputLine.h).
//
// Lines are code page 1252 as the line loader gives them (at most 255
// characters, language/files/NvxRamFiles.h); positions count from 1. The
// job compiler classifies every line, compiles what the line holds and then
// checks the rest of the line behind what its statement used.
//
// Errors are engine message numbers with their argument and position:
// 25 a conditional line without text, 56 "/" a conditional line without "/",
// 75 a line that was longer than 255 characters and wrapped at a blank, 82 a
// dynamic argument ("_") on a statement that takes none (argument: the line).

#include <cstdint>
#include <string>
#include <string_view>

#include "language/files/NvxRamFiles.h"

enum class TNvxJobLineKind : uint8_t {
  Nothing,              // produces nothing: "." in a job, a short line in a module
  Comment,              // ".."
  Output,               // output text without expressions
  OutputWithExpressions, // output text with "$"
  Statement,            // Statement.Kind says which
};

// The statement of a statement line. Kind NoWord (54) is a settings line in
// a job (and a module line that begins with "."), or language statements in
// a module; Argument is then the line from the word on.
struct TNvxJobStatement {
  uint8_t Kind = 0;
  std::string Argument;    // behind the word and its blanks; trailing blanks removed, a leading "_" dropped
  int32_t ArgumentPos = 0; // where Argument begins in the line
  bool Dynamic = false;    // "_": Argument is an expression whose value is the real argument at run time
};

struct TNvxJobLine {
  TNvxJobLineKind Kind = TNvxJobLineKind::Nothing;
  std::string Text; // the output text of an output line
  TNvxJobStatement Statement;
  // A conditional line: the condition, where it begins, and where the text
  // behind "/" begins (what Text and Statement describe); the text prints or
  // runs inside an implicit if block that closes at the end of the line.
  bool Conditional = false;
  std::string Condition;
  int32_t ConditionPos = 0;
  int32_t TextPos = 1;
  // 0, or the error with its argument and position in the line.
  int16_t Error = 0;
  std::string ErrorArgument;
  int32_t ErrorPos = 0;
};

// Statements that may take their argument as an expression ("_").
bool NvxJobKindTakesDynamicArgument(uint8_t Kind) noexcept;

// Classifies Line; BreakKind is how the line loader ended it.
TNvxJobLine NvxClassifyJobLine(std::string_view Line, bool ModuleMode, uint8_t BreakKind = kLineBreak);

// The rest of a statement line from Pos may hold only blanks, tabs, CR, LF
// and ";", or a ".." comment: 0, or 45 with the first other character as
// ErrorArgument and its position in Pos.
int16_t NvxCheckStatementRest(std::string_view Line, int32_t& Pos, std::string& ErrorArgument);
