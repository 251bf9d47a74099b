#pragma once
// Helpers of the external-format tests: outside tools run as oracles, rows
// as lists of UTF-8 texts, and a hex form of rows that the oracle scripts
// print, so that no value needs escaping between the two sides.

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "api/external/NvxExtTable.h"
#include "foundation/NvxCodePage.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/FileContent.h"

namespace externaltest {

using TRows = std::vector<std::vector<std::string>>;

struct TColumn {
  std::string Name; // code page 1252
  int16_t Type;
  int32_t Size;
};

// Writes the rows (UTF-8 values; a shorter row leaves its last columns unset)
// to a new file of the table's format.
inline void WriteRows(nvx::external::TExternalTable& Table, const std::string& Path,
                      const std::vector<TColumn>& Columns, const TRows& Rows) {
  Table.SetFileName(Path);
  Table.SetWriteMode(true);
  for (const auto& c : Columns) Table.AddColumn(c.Name, c.Type, c.Size);
  Table.Open();
  for (const auto& row : Rows) {
    Table.Append();
    for (size_t i = 0; i < row.size(); ++i) Table.SetField(static_cast<int32_t>(i), NvxUtf8ToUtf16(row[i]));
    Table.Post();
  }
  Table.Close();
}

// The Debian python3 of tools/setup, which sees the packages it installs
// (python3-dbfread, python3-dbf); a python3 earlier on PATH may not.
inline constexpr const char* kPython = "/usr/bin/python3";

using nvxtest::RunCommand;

// True when the command runs (the tool is installed).
inline bool ToolRuns(const std::string& Command) { return RunCommand(Command + " >/dev/null 2>&1").has_value(); }

// A python3 script of this folder run with arguments.
inline std::optional<std::string> RunOracle(const std::string& Script, const std::string& Arguments) {
  return RunCommand(std::string(kPython) + " " NVX_EXTERNAL_TEST_SOURCE "/" + Script + " " + Arguments);
}

inline std::string Hex(const std::string& Bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (const unsigned char ch : Bytes) {
    out += digits[ch >> 4];
    out += digits[ch & 15];
  }
  return out;
}

inline std::string Unhex(const std::string& Text) {
  std::string out;
  for (size_t i = 0; i + 1 < Text.size(); i += 2) out += static_cast<char>(std::stoi(Text.substr(i, 2), nullptr, 16));
  return out;
}

// Rows printed by an oracle: a line per row, values as hex separated by
// blanks, "-" for an empty value.
inline TRows ParseHexRows(const std::string& Output) {
  TRows rows;
  size_t start = 0;
  while (start < Output.size()) {
    size_t end = Output.find('\n', start);
    if (end == std::string::npos) end = Output.size();
    std::vector<std::string> row;
    size_t pos = start;
    while (pos < end) {
      size_t blank = Output.find(' ', pos);
      if (blank == std::string::npos || blank > end) blank = end;
      const std::string item = Output.substr(pos, blank - pos);
      row.push_back(item == "-" ? std::string() : Unhex(item));
      pos = blank + 1;
    }
    rows.push_back(std::move(row));
    start = end + 1;
  }
  return rows;
}

// Rows in the oracle's form, the argument of its writer scripts.
inline std::string HexRowsArgument(const TRows& Rows) {
  std::string text;
  for (const auto& row : Rows) {
    std::string line;
    for (const auto& value : row) line += (line.empty() ? "" : ",") + (value.empty() ? std::string("-") : Hex(value));
    text += (text.empty() ? "" : " ") + line;
  }
  return text;
}

} // namespace externaltest
