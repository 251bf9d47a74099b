/*
 * Finds the procedures in module text and builds the text for a further one. The names gathered
 * from the lines feed the free-name search, whose result can then be appended as a new procedure.
 * Appending does not look for a clash, so a caller wanting a unique name has to search first. No
 * state is kept between calls.
 */
#include "shell/frame/LmxFrameElementsText.h"

#include <algorithm>
#include <string_view>

#include "foundation/NvxString.h"
#include "runtime/compiler/NvxDeclarationText.h"
#include "runtime/jobsyntax/NvxJobLines.h"
#include "runtime/jobsyntax/NvxJobWords.h"

namespace {

// Takes an unsigned char because a plain char may be negative and fail the 0xC0 test, where the
// accented letters of code page 1252 begin.
bool IsProcedureNameChar(unsigned char C) {
  return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || (C >= '0' && C <= '9') || C == '_' || C == '-' ||
         C >= 0xC0;
}

// The identifier the argument of a procedure line begins with.
std::string ProcedureLeadingIdentifier(std::string_view Argument) {
  size_t at = Argument.find_first_not_of(" \t");
  if (at == std::string_view::npos) return {};
  size_t end = at;
  while (end < Argument.size() && IsProcedureNameChar(static_cast<unsigned char>(Argument[end]))) ++end;
  return std::string(Argument.substr(at, end - at));
}

// A head that doesn't parse, as while it is still being typed, falls back to its leading
// identifier; empty means no name.
std::string DeclaredProcedureName(const TNvxJobStatement& Statement) {
  TNvxProcedureHead head;
  if (NvxReadProcedureHead(Statement.Argument, Statement.ArgumentPos, head).Number == 0 && !head.Name.Name.empty())
    return head.Name.Name;
  return ProcedureLeadingIdentifier(Statement.Argument);
}

} // namespace

std::vector<std::string> LmxModuleProcedureNames(const std::string& Text) {
  std::vector<std::string> names;
  size_t start = 0;
  while (start < Text.size()) {
    size_t end = Text.find('\n', start);
    if (end == std::string::npos) end = Text.size();
    std::string_view line(Text.data() + start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const TNvxJobLine classified = NvxClassifyJobLine(line, true);
    if (classified.Kind == TNvxJobLineKind::Statement && classified.Statement.Kind == NvxJobKind::Procedure) {
      std::string name = DeclaredProcedureName(classified.Statement);
      if (!name.empty()) names.push_back(std::move(name));
    }
    // Without a final line feed, end is Text.size(), so this steps past the end and stops the
    // loop.
    start = end + 1;
  }
  return names;
}

std::string LmxFreeProcedureName(const std::vector<std::string>& Declared, const std::string& Name) {
  const auto taken = [&Declared](const std::string& Candidate) {
    return std::any_of(Declared.begin(), Declared.end(),
                       [&Candidate](const std::string& Other) { return NvxSameText(Other, Candidate); });
  };
  if (!taken(Name)) return Name;
  // Ends because Declared is finite: with Main and main2 declared, MAIN gives MAIN3.
  for (size_t number = 2;; ++number) {
    std::string candidate = Name + std::to_string(number);
    if (!taken(candidate)) return candidate;
  }
}

std::string LmxAppendProcedure(const std::string& Text, const std::string& Name, int& BodyLine) {
  std::string result = Text;
  if (!result.empty() && result.back() != '\n') result += "\r\n";
  const auto lines = static_cast<int>(std::count(result.begin(), result.end(), '\n'));
  result += "\r\n\r\nprocedure " + Name + ";\r\n\r\nendproc;\r\n";
  // Two lines of text: 3 and 4 are empty, 5 is the head, 6 the body.
  BodyLine = lines + 4;
  return result;
}
