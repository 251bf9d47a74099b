#pragma once
// What the language core needs of the language runtime above it (the module
// interpreter and the job print-out): the host callbacks of the evaluator and
// of the compiler, and the blocks that the runtime keeps with each unit of the
// variable store.
//
// The runtime installs one callback object per session into the session's
// evaluator and compiler; the object is the runtime's own, so every callback
// reaches the interpreter that installed it. Without an installed host the
// language uses TNvxHostCallbacks and TNvxCoderCallbacks themselves, whose
// callbacks answer the neutral values given at each: nothing is printed,
// compiled or run, no module or font is found.
//
// The evaluator calls the host only in the run pass with its actions flag
// set, except OnEnterModule, OnLeaveModule and OnCallProcedure. Every
// OnEnterModule that answers true is followed by exactly one OnLeaveModule,
// also when the code between them fails.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/NvxErrors.h"
#include "foundation/NvxVariant.h"
#include "language/files/NvxRamFiles.h"

class TNvxDbContext;

// ---- the evaluator's host

class TNvxHostCallbacks {
public:
  virtual ~TNvxHostCallbacks() = default;

  // SetPara: runs control commands given as text (Flag is 1). Neutral: nothing.
  virtual void OnSetParameters(std::string_view /*Commands*/, uint8_t /*Flag*/) {}
  // GetPara: the current value of the parameter named. Neutral: 0.
  virtual int32_t OnGetParameter(std::string_view /*Name*/) { return 0; }
  // ExecMacro: makes the module of a file name current, its variables first;
  // true when it was found. Neutral: false (ExecMacro then reports error 37).
  virtual bool OnEnterModule(std::string_view /*FileName*/) { return false; }
  // Returns to the variables that were current before OnEnterModule.
  virtual void OnLeaveModule() {}
  // Runs the body of procedure ProcedureNumber of the running program for the
  // object ObjectHandle (0 none) in Context, its result into Result: 0, or
  // minus an error number. Neutral: -82 (the call cannot be used here, since
  // no runtime runs program code).
  virtual int16_t OnCallProcedure(int32_t /*ObjectHandle*/, TNvxDbContext* /*Context*/, TNvxVariant& /*Result*/,
                                  uint16_t /*ProcedureNumber*/) {
    return -NvxErr::CommandNotAllowedHere;
  }
  // Compile: compiles a module file into byte code; minus its error, 0 on
  // success. Neutral: 0.
  virtual int32_t OnCompileModule(std::string_view /*FileName*/) { return 0; }
  // ExecProg: runs a list of text lines as a program; its error number.
  // Neutral: 0.
  virtual int16_t OnExecText(const TTextLines& /*Lines*/) { return 0; }
  // InitFont: prepares a font definition text. Neutral: 0.
  virtual int32_t OnInitFont(std::string_view /*Definition*/) { return 0; }
  // The print text of the code (operand 210) in the current context; its
  // error number. Neutral: 0, nothing printed.
  virtual int16_t OnPrint(std::string_view /*Text*/, TNvxDbContext* /*Context*/) { return 0; }

  // Memo2Html: the host's memo-to-HTML converter writes the memo column
  // Column of the current record of slot Slot as an HTML file; the texts are
  // short strings (code page 1252, at most 255 bytes). True when the host has
  // a converter, its result in Result. Neutral: false (no converter; Memo2Html
  // then reports error 187).
  struct TMemoToHtml {
    int16_t Slot = 0;
    int16_t Column = 0;
    std::string FileName;
    std::string BaseUrl;
    std::string FirstPicture;
    std::string DefaultPicture;
    std::string BackPicture;
  };
  virtual bool OnMemoToHtml(const TMemoToHtml& /*Request*/, int32_t& /*Result*/) { return false; }

  // The print-out's entry points (GotoXY, WhereX, WhereY). Neutral: 1, 0, 0.
  virtual int16_t OnGotoXY(int32_t /*X*/, int32_t /*Y*/) { return 1; }
  virtual int32_t OnWhereX() { return 0; }
  virtual int32_t OnWhereY() { return 0; }
};

// ---- the compiler's host

// The compiler's name callback is the font lookup of the print-out: a name
// written "@" and a name in a job line is a font of the print-out, accepted
// when the print-out defines a font of that name. Modules named by ExecMacro
// go to a callback of their own, the module lookup, which makes a compiled
// unit visible while the construct is compiled; the module callback ends
// that when the construct is done.
class TNvxCoderCallbacks {
public:
  virtual ~TNvxCoderCallbacks() = default;

  // The name callback: true when the print-out has a font of this name.
  // Neutral: false (the compiler then reports error 50).
  virtual bool OnLookupName(std::string_view /*Name*/) { return false; }
  // The module lookup: true when a compiled unit of this file name exists and
  // is now visible. Neutral: false (error 20).
  virtual bool OnUseModule(std::string_view /*FileName*/) { return false; }
  // The module callback, after the module-qualified construct is compiled;
  // called once for every OnUseModule that answered true.
  virtual void OnEndModule() {}
};

// ---- blocks kept with each unit

// The report block: 24 bytes of the print-out's report settings, then the
// report's group value. The store copies it with value semantics and writes
// the value to program files in the portable value form of the variables.
struct TNvxReportBlock {
  static constexpr size_t kSettingsSize = 24;
  std::array<uint8_t, kSettingsSize> Settings{};
  TNvxVariant Value;
};

// The 36-byte settings block of a compiled unit (the job's section start
// table, 9 int32) and its 540-byte unit block (the job's page settings); the
// store only stores, copies and persists their bytes.
using TNvxUnitSettings = std::array<uint8_t, 36>;
using TNvxUnitBlock = std::array<uint8_t, 540>;
