#pragma once
// Helpers of the language tests: a fixture that gives each test a freshly
// started language core, and a solver that evaluates nothing, for the parts
// of the solver that do not evaluate code.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "foundation/NvxSort.h"
#include "foundation/NvxStack.h"
#include "language/values/Nvx02Classes.h"
#include "language/values/Nvx02Solver.h"
#include "language/binding/NvxLanguage.h"
#include "language/variables/NvxVars.h"
#include "storage/NvxCoder.h"
#include "tests/support/FileContent.h"
#include "tests/support/ForkedChild.h"
#include "tests/support/TempDir.h"

namespace nvxtest {

class LanguageTest : public ::testing::Test {
protected:
  void SetUp() override { NvxResetLanguageForTests(); }
  void TearDown() override { NvxStopLanguage(); }
};

// A variable store over its own stack and sorter, in a started language.
class StoreTest : public LanguageTest {
protected:
  TNvxStack stack;
  TNvxSorter sorter{stack};
  TNvxCoreVariables store{stack, sorter};
};

// Values of one kind.
inline TNvxVariant IntValue(int64_t V) {
  TNvxVariant value;
  value.SetInteger(V);
  return value;
}
inline TNvxVariant RealValue(double V) {
  TNvxVariant value;
  value.SetReal(V);
  return value;
}
inline TNvxVariant TextValue(std::u16string V) {
  TNvxVariant value;
  value.SetString(std::move(V));
  return value;
}
inline TNvxVariant NullValue() {
  TNvxVariant value;
  value.SetNull();
  return value;
}

// A member's parameter, and a member (or outside routine) of a result type
// with its parameters; Required -1: all of them required.
inline TEasyMemberSignature Param(uint16_t Type, uint16_t Mode = 0, int32_t Dimensions = 0) {
  return {"p", Type, Mode, Dimensions};
}
inline TMemberAttributes Member(const std::string& Name, uint16_t Result, std::vector<TEasyMemberSignature> Parameters,
                                int32_t Required = -1, bool Property = false) {
  TMemberAttributes member;
  member.Name = Name;
  member.IsProperty = Property ? 1 : 0;
  member.Signature.push_back({"", Result, 0, 0});
  for (auto& parameter : Parameters) member.Signature.push_back(parameter);
  member.RequiredArgCount = Required >= 0 ? Required : static_cast<int32_t>(Parameters.size());
  return member;
}

// A class whose objects are TObject.
template <class TObject>
class ObjectClassOf : public TEasyObjectClass {
public:
  using TEasyObjectClass::TEasyObjectClass;
  std::unique_ptr<TEasyObject> CreateObject(int16_t Session, uint16_t ClassId) const override {
    return std::make_unique<TObject>(Session, ClassId);
  }
};
// A class whose objects do nothing.
using PlainObjectClass = ObjectClassOf<TEasyObject>;

class ValueSolver : public TNvxSolverBase {
public:
  explicit ValueSolver(int16_t Session = 1) : TNvxSolverBase(Session) {}

  int16_t EvaluateForRecord(TNvxRltnIdx, const uint8_t*, TNvxVariant&, std::string_view, int32_t) override {
    return 0;
  }
  int16_t ExecuteGuarded(std::string_view, uint8_t, int16_t&, TNvxVariant&) override { return 0; }
  bool EvaluateCondition(int32_t, std::string&, uint16_t&, int16_t&, uint8_t) override { return true; }
  int16_t TestCondition(int32_t, std::string&, uint8_t) override { return 0; }
  uint8_t GetStateFlag() override { return 0; }
  void ResetStateFlag() override {}
  int16_t PositionLinkPath(const uint8_t*, uint8_t, uint8_t*, int16_t&, TNvxRltnIdx&) override { return 0; }
  void AssignFields(std::string&, bool, int16_t&, bool) override {}
  void ModifyRecord(std::string&, uint8_t, int16_t&, TNvxDbContext*) override {}
  bool IsAssignable(uint16_t, uint16_t, bool) override { return true; }
  void SetErrorNumber(int16_t, std::string_view) override {}
  TNvxDbContext* CurrentContext() override { return nullptr; }
  TNvxDbContext* SwapContext(TNvxDbContext*) override { return nullptr; }
  TNvxAccessor* AccessorOfSlot(TNvxRltnIdx) override { return nullptr; }
  int16_t Execute(int32_t, std::string&, uint16_t&, TNvxVariant&, uint8_t, int32_t&) override { return 0; }
  int16_t CompareVariants(const TNvxVariant&, const TNvxVariant&, TNvxCollateFlags) override { return 0; }
};

// A compiler that compiles nothing, for tests that need only the store, the
// routines and the session's start.
class NoCoder final : public TNvxCoder {
public:
  int16_t Compile(uint16_t, TNvxRltnIdx, int32_t&, std::u16string_view, TNvxRltnSet&, std::string&,
                  const TNvxRltnSet&) override {
    return -25;
  }
  int16_t CompileInSession(uint16_t, TNvxRltnIdx, std::u16string_view, TNvxRltnSet&, std::string&) override {
    return -25;
  }
  int16_t CompileIndexKey(std::string_view, TNvxRltnIdx, TNvxIndexFieldList&) override { return -25; }
  int16_t CompileShortIndexKey(std::string_view, TNvxRltnIdx, TNvxShortIndexFieldList&) override { return -25; }
  bool SameExpression(uint16_t, TNvxRltnIdx, std::u16string_view, std::u16string_view) override { return false; }
};

// What a child process writes to its standard output while it runs Body: the
// child's standard output is a file that the test reads after the child ended.
// The child's exit code goes to ExitCode when given.
inline std::string StandardOutputOfChild(const std::function<void()>& Body, int* ExitCode = nullptr) {
  TempDir dir;
  const std::string path = dir.File("stdout.txt");
  int code = -1;
  {
    ForkedChild child([&](ChildChannel&) {
      const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (fd < 0 || ::dup2(fd, STDOUT_FILENO) < 0) return 2;
      ::close(fd);
      Body();
      std::fflush(stdout);
      return 0;
    });
    code = child.Wait();
  }
  if (ExitCode != nullptr) *ExitCode = code;
  return ReadText(path);
}

// Runs a Python 3 script and gives what it printed; false when python3 cannot be run.
inline bool RunPython(const std::string& Script, std::string& Output) {
  TempDir dir;
  const std::string path = dir.File("script.py");
  WriteText(path, Script);
  FILE* pipe = ::popen(("python3 " + path + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return false;
  Output.clear();
  char buffer[4096];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) Output.append(buffer, n);
  return ::pclose(pipe) == 0;
}

inline bool PythonAvailable() {
  std::string output;
  return RunPython("print('ok')", output) && output == "ok\n";
}

} // namespace nvxtest
