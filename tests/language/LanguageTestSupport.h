#pragma once
// Helpers of the language tests: a fixture that gives each test a freshly
// started language core, and a solver that evaluates nothing, for the parts
// of the solver that do not evaluate code.

#include <gtest/gtest.h>

#include "language/Nvx02Solver.h"
#include "language/NvxLanguage.h"

namespace nvxtest {

class LanguageTest : public ::testing::Test {
protected:
  void SetUp() override { NvxResetLanguageForTests(); }
  void TearDown() override { NvxStopLanguage(); }
};

class ValueSolver final : public TNvxSolverBase {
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
};

} // namespace nvxtest
