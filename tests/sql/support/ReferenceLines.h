#pragma once
// Reading the reference results the build computes (one case per line, its
// fields between separators).

#include <sstream>
#include <string>
#include <vector>

namespace sqltest {

// The fields of Line between Separators.
inline std::vector<std::string> Split(const std::string& Line, char Separator) {
  std::vector<std::string> fields;
  std::stringstream stream(Line);
  for (std::string field; std::getline(stream, field, Separator);) fields.push_back(field);
  return fields;
}

} // namespace sqltest
