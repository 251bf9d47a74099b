#pragma once
// Reads the arguments of the declaring statements of jobs and modules
// ("vardef"/"dim", "procedure", "const", "dllproc") into plain records, so
// that the job compiler only decides what each declares.
//
// The grammar, blanks allowed between all tokens:
//   variables   ["var"] name {"," name} ":" type ["[" number {"," number} "]"]
//   type        a type name | "Record" table-name
//   procedure   name ["(" variables {";" variables} ")"] [":" type-name]
//   constant    name "=" ["-"] (number | 'text' | "text") ";"
//   dllproc     name ["(" parameter {";" parameter} ")"] [":" type-name]
//               "LIBRARY" ('file' | "file") [";"]
//   parameter   ["var"] name ":" type-name ["as" native-name]
// Words compare without regard to case. Every error carries the engine's
// number, its argument and the 1-based column in the text where it lies:
// 25 a name or "=" missing, 45 "var" where it may not stand, 56 with the
// token expected (":", ")", ";", "]", "LIBRARY", "'"), 44 a literal that is no
// number or text. Type names are not resolved here.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct TNvxDeclarationError {
  int16_t Number = 0;
  std::string Argument;
  int32_t Column = 0;
};

struct TNvxDeclaredName {
  std::string Name;
  int32_t Column = 0;
};

struct TNvxVariableGroup {
  bool ByReference = false;
  std::vector<TNvxDeclaredName> Names;
  std::string TypeName;   // the type, or the table of a "Record"
  int32_t TypeColumn = 0;
  bool IsRecord = false;
  bool HasDimensions = false;
  std::vector<int32_t> Dimensions; // upper bounds
};

struct TNvxProcedureHead {
  TNvxDeclaredName Name;
  std::vector<TNvxVariableGroup> Parameters;
  std::string ResultType; // empty: none
  int32_t ResultColumn = 0;
};

struct TNvxConstantDeclaration {
  TNvxDeclaredName Name;
  bool IsText = false;
  std::string Text;   // a text literal without its quotes
  double Number = 0;  // a number literal, its sign applied
  bool IsInteger = false;
  int64_t Integer = 0;
};

struct TNvxRoutineParameter {
  bool ByReference = false;
  TNvxDeclaredName Name;
  std::string TypeName;
  int32_t TypeColumn = 0;
  std::string NativeName; // empty: none given
  int32_t NativeColumn = 0;
};

struct TNvxRoutineDeclaration {
  TNvxDeclaredName Name;
  std::vector<TNvxRoutineParameter> Parameters;
  std::string ResultType;
  int32_t ResultColumn = 0;
  std::string Library;
};

// Each reads Text whole; Column is where Text begins in its line. The
// result's Number is 0 on success.
TNvxDeclarationError NvxReadVariableGroup(std::string_view Text, int32_t Column, bool ParameterMode,
                                          TNvxVariableGroup& Group);
TNvxDeclarationError NvxReadProcedureHead(std::string_view Text, int32_t Column, TNvxProcedureHead& Head);
TNvxDeclarationError NvxReadConstant(std::string_view Text, int32_t Column, TNvxConstantDeclaration& Constant);
TNvxDeclarationError NvxReadRoutineDeclaration(std::string_view Text, int32_t Column,
                                               TNvxRoutineDeclaration& Routine);
