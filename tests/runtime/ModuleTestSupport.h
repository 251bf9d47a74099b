#pragma once
// Modules and programs over a real session: the job tests' database
// (tests/runtime/JobTestSupport.h) with a TNvxCompiler installed as the
// host of the session's evaluator, and helpers that write source files,
// read variables back and fingerprint the runtime's state.

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/NvxCodePage.h"
#include "language/external/NvxExtCalls.h"
#include "language/files/NvxRamFiles.h"
#include "language/variables/NvxVars.h"
#include "runtime/module/NvxCompiler.h"
#include "tests/runtime/JobTestSupport.h"

namespace moduletest {

class ModuleTest : public jobtest::JobTest {
protected:
  ModuleTest() : compiler(std::make_unique<TNvxCompiler>(S(), jobtest::kKunden)) { compiler->InstallCallbacks(); }

  TNvxCoreVariables& Store() { return *TNvxCoreVariables::Of(Services()); }

  // Writes a source file into the test's folder: its path.
  std::string Source(const std::string& Name, const std::string& Text) {
    const std::string path = dir.File(Name);
    nvxtest::WriteText(path, Text);
    return path;
  }

  // Compiles module text and runs its statements: 0 or the error.
  int16_t RunModule(const std::string& Text, const std::string& Name = "m.mod") {
    const std::string path = dir.File(Name);
    const int16_t compiled = compiler->CompileDirect(SplitTextLines(Text), path, false, "");
    EXPECT_EQ(compiled, 0) << compiler->GetErrorInfo().Argument << " line " << compiler->GetErrorInfo().Line
                           << " column " << compiler->GetErrorInfo().Column;
    if (compiled != 0) return compiled;
    return static_cast<int16_t>(-compiler->RunJobFile(path, dir.File("out.txt"), false, 1));
  }

  // The value of the first global variable of that name, of any unit, as
  // text ("<none>" when there is none).
  std::string Value(std::string_view Name) {
    int32_t number = 0;
    for (int32_t slot = 1; slot <= Store().Top() && number == 0; ++slot)
      if (const TNvxVariable* variable = Store().GetSlot(slot); variable != nullptr && variable->Name == Name)
        number = slot;
    if (number == 0) return "<none>";
    TNvxVariant value;
    int16_t level = 0;
    Store().GetValue(static_cast<uint16_t>(number), 1, level, value);
    switch (value.Kind()) {
    case kNvxVarInteger: return std::to_string(value.Integer());
    case kNvxVarReal: return std::to_string(value.Real());
    case kNvxVarString: return NvxUtf16ToUtf8(value.Text());
    default: return "<kind " + std::to_string(value.Kind()) + ">";
    }
  }

  // The first compile error of a module text (0 when it compiles).
  TNvxJobCompileError ModuleError(const std::string& Text) {
    (void)compiler->CompileDirect(SplitTextLines(Text), dir.File("m.mod"), false, "");
    return compiler->GetErrorInfo();
  }

  // A fingerprint of the variable store's tables (as a program file holds
  // them) and its search order, the outside routines, the code and the flags.
  uint64_t StateHash() {
    TRamFile ram;
    RamFileRewrite(ram, "");
    EXPECT_EQ(Store().WriteUnits(ram), 0);
    EXPECT_EQ(Store().WriteVariables(ram), 0);
    EXPECT_EQ(Store().WriteProcedures(ram), 0);
    TRamFileStream stream(ram);
    EXPECT_EQ(TNvxCoreExternalCalls::Of(Services())->WriteToStream(stream), 0);
    std::string bytes(reinterpret_cast<const char*>(ram.Buffer.data()), static_cast<size_t>(ram.Position));
    RamFileClose(ram, false);
    for (const int16_t unit : Store().UsedUnits()) bytes += std::to_string(unit) + ",";
    bytes += std::to_string(Store().CurrentUnitNumber()) + ";";
    const auto code = compiler->Code().Bytes();
    bytes.append(reinterpret_cast<const char*>(code.data()), code.size());
    const TNvxJobFlags& f = compiler->Flags();
    for (const bool flag : {f.TrapErrors, f.StrictTyping, f.CheckUserAbort, f.LineEnds, f.TagConversion,
                            f.SuppressNextLineEnd, f.AK, compiler->DebugInfo()})
      bytes += flag ? '1' : '0';
    bytes += std::to_string(f.PageNumber);
    uint64_t hash = 1469598103934665603ull; // FNV-1a
    for (const char c : bytes) hash = (hash ^ static_cast<uint8_t>(c)) * 1099511628211ull;
    return hash;
  }

  std::unique_ptr<TNvxCompiler> compiler;
};

} // namespace moduletest
