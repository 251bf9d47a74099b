#pragma once
// A services object for tests: the fake language registered, the private
// folder in the test's own temporary folder.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/NvxCodePage.h"
#include "storage/NvxServices.h"
#include "tests/support/FakeLanguage.h"
#include "tests/support/TempDir.h"

namespace nvxtest {

class ServicesTest : public ::testing::Test {
protected:
  ServicesTest() {
    services = std::make_unique<TNvxServices>(1);
    services->SetPrivateDir(dir.Path().string());
    services->SessionId = 4711;
  }

  // The lines of a text file; none when it does not exist.
  static std::vector<std::string> ReadLines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream file(path);
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    return lines;
  }

  std::string LogFile(uint32_t sessionId, int number) const {
    char name[48];
    std::snprintf(name, sizeof name, "NvxLog%u_%.2d.txt", sessionId, number);
    return dir.File(name);
  }

  TempDir dir;
  FakeTableSet tables;
  FakeLanguage language{tables, [this](int16_t) { return services.get(); }};
  std::unique_ptr<TNvxServices> services;
};

} // namespace nvxtest
