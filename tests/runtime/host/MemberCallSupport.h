#pragma once
// Direct member calls on a built-in global object, as the runtime makes
// them: result cell, Self cell, then the arguments; and python3 as oracle.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <variant>
#include <vector>

#include "language/values/Nvx02Classes.h"
#include "language/values/Nvx02UserStack.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/FileContent.h"
#include "tests/support/TempDir.h"

namespace hosttest {

using TArgument = std::variant<int64_t, double, std::u16string>;

// One call: the stack stays for its results to be read.
class TMemberCall {
public:
  // A text result cell when TextResult, else an integer one.
  TMemberCall(TEasyObject& Object, uint16_t Member, const std::vector<TArgument>& Arguments, bool ExtMode = true,
              bool TextResult = false) {
    builder_.Begin();
    EXPECT_EQ(TextResult ? builder_.PushText(u"") : builder_.PushInt64(0), 0);
    EXPECT_EQ(builder_.PushInt64(1), 0);
    for (const TArgument& argument : Arguments) {
      if (const auto* number = std::get_if<int64_t>(&argument)) EXPECT_EQ(builder_.PushInt64(*number), 0);
      else if (const auto* real = std::get_if<double>(&argument)) EXPECT_EQ(builder_.PushReal(*real), 0);
      else EXPECT_EQ(builder_.PushText(std::get<std::u16string>(argument)), 0);
    }
    TUserStack stack = builder_.Stack();
    error_ = Object.CallMember(Member, stack, ExtMode, TEasyMemberAccess::Call);
  }

  int16_t Error() const { return error_; }
  int64_t Integer(int32_t Cell = 0) { return builder_.Stack()[Cell].Int64(); }
  double Real(int32_t Cell = 0) { return builder_.Stack()[Cell].Real(); }
  std::u16string Text(int32_t Cell = 0) { return builder_.Stack().Text(Cell); }

private:
  TUserStackBuilder builder_;
  int16_t error_ = 0;
};

// The object's kept message (the CommandID 0 query).
inline std::u16string KeptMessage(TEasyObject& Object) { return TMemberCall(Object, 0, {}, true, true).Text(); }

// What a python3 script printed; empty when it failed.
inline std::string PythonOutput(const std::string& Script) {
  nvxtest::TempDir dir;
  const std::string path = dir.File("oracle.py");
  nvxtest::WriteText(path, Script);
  return nvxtest::RunCommand("/usr/bin/python3 " + path).value_or("");
}

inline std::vector<std::string> Lines(const std::string& Text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = Text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(Text.substr(start, end - start));
  return lines;
}

} // namespace hosttest

namespace hosttest {

// True when the program can be found on PATH.
inline bool ToolFound(const std::string& Program) {
  return std::system(("command -v " + Program + " >/dev/null 2>&1").c_str()) == 0;
}

} // namespace hosttest
