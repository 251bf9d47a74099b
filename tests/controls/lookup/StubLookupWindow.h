#pragma once
// A data window's lookup services as a test sets them: its mode, the answer
// of its selection windows, and the result (or failure) of its check of a
// typed value; every request is recorded.

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "controls/lookup/LmxLookupWindow.h"

namespace controls::test {

class StubLookupWindow final : public ILmxLookupWindow {
public:
  bool LookupEditing() const override { return Editing; }
  std::optional<std::string> SelectLookupRecord(const TLmxLookupRequest& Request) override {
    Requests.push_back(Request);
    return Answer;
  }
  std::optional<std::string> SelectRelatedRecords(const TLmxLookupRequest& Request) override {
    Requests.push_back(Request);
    return Answer;
  }
  bool LookupValueExists(const TLmxLookupRequest& Request) override {
    Checks.push_back(Request);
    if (CheckFails) throw std::runtime_error("Tabelle Partner nicht gefunden");
    return Exists;
  }

  bool Editing = true;
  std::optional<std::string> Answer;
  bool Exists = true;
  bool CheckFails = false;
  std::vector<TLmxLookupRequest> Requests;
  std::vector<TLmxLookupRequest> Checks;
};

} // namespace controls::test
