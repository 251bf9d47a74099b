#pragma once
// Running compiled code one way for the differential tests of the decoded
// form: through the reference walker alone or with the decoded form, in the
// run pass with actions allowed, from the code's first byte.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "foundation/NvxCodePage.h"
#include "foundation/NvxVariant.h"
#include "language/evaluator/NvxCoreSolver.h"
#include "language/values/Nvx02Values.h"

namespace nvxtest {

// What a run gives: the error number, the position it stopped at, the
// dependency level and the value.
struct DecodedRun {
  int16_t Error = 0;
  int32_t Position = 0;
  uint16_t Level = 0;
  TNvxVariant Value;
};

// Runs Code through Evaluator, the decoded form on where Decoded holds; the
// decoded form is on again afterwards, actions off.
inline DecodedRun RunOneWay(TNvxCoreSolver& Evaluator, const std::string& Code, bool Decoded) {
  DecodedRun run;
  std::string code = Code; // the walker may insert skip markers
  int32_t position = 1;
  Evaluator.SetPreDecoded(Decoded);
  Evaluator.SetActionsAllowed(true);
  run.Error = Evaluator.Execute(0, code, run.Level, run.Value, TNvxCoreSolver::kModeRun, position);
  Evaluator.SetActionsAllowed(false);
  Evaluator.SetPreDecoded(true);
  run.Position = position;
  return run;
}

// What a differential test compares of a run: the run's error, position
// and level, the value, the error text, the variables afterwards and the
// calls the run made, each as the test shows them.
struct DecodedOutcome {
  int16_t Error = 0;
  int32_t Position = 0;
  uint16_t Level = 0;
  std::string Value, ErrorText, Variables, Calls;
};
inline void ExpectSameOutcome(const DecodedOutcome& Fast, const DecodedOutcome& Reference) {
  EXPECT_EQ(Fast.Error, Reference.Error);
  EXPECT_EQ(Fast.Position, Reference.Position);
  EXPECT_EQ(Fast.Level, Reference.Level);
  EXPECT_EQ(Fast.Value, Reference.Value);
  EXPECT_EQ(Fast.ErrorText, Reference.ErrorText);
  EXPECT_EQ(Fast.Variables, Reference.Variables);
  EXPECT_EQ(Fast.Calls, Reference.Calls);
}

// A value as the differential tests compare it: its kind and its content.
inline std::string ShowValue(const TNvxVariant& Value) {
  std::string text = std::to_string(Value.Kind()) + ":";
  if (Value.Kind() == kEasyTypeString) return text + NvxUtf16ToUtf8(Value.Text());
  if (Value.Kind() == kEasyTypeReal) return text + std::to_string(Value.Real());
  return text + std::to_string(Value.V());
}

} // namespace nvxtest
