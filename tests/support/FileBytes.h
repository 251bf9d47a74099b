#pragma once
// A whole file's bytes, for tests that look at or damage what a unit wrote.

#include <cstdint>
#include <string>
#include <vector>

namespace nvxtest {

// The bytes of the file at Path; none when it cannot be read.
std::vector<uint8_t> ReadFileBytes(const std::string& path);
// Makes Bytes the whole content of the file at Path.
void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);

} // namespace nvxtest
