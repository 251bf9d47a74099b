#pragma once
// Test support for the import and export wizard: the engine started for the
// fixture's life, a directory database in a temporary folder and in it the
// table "Kunden" (Nr auto-number, Name and Ort texts of 30, Menge integer),
// open through a table component.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/TempDir.h"

class TNvxPageManager;
namespace nvx::dataset {
class TNvxDatabase;
class TNvxTable;
} // namespace nvx::dataset

namespace nvxtest {

struct TWizardCustomer {
  std::string Name; // UTF-8; empty for none
  std::string Ort;
  int32_t Menge;
};

class TWizardTestTable {
public:
  TWizardTestTable();
  ~TWizardTestTable();
  TWizardTestTable(const TWizardTestTable&) = delete;
  TWizardTestTable& operator=(const TWizardTestTable&) = delete;

  nvx::dataset::TNvxTable& Table() const noexcept { return *table_; }
  const TempDir& Dir() const noexcept { return dir_; }
  std::string File(const std::string& Name) const { return dir_.File(Name); }

  void Append(const std::vector<TWizardCustomer>& Rows);
  // Customers with umlauts, a quote and a ";": Count of them (names numbered
  // after the first few).
  static std::vector<TWizardCustomer> Customers(int Count);
  // The stored rows as "Nr|Name|Ort|Menge" in UTF-8, read by a fresh table.
  std::vector<std::string> Rows() const;

private:
  TempDir dir_;
  std::unique_ptr<TNvxPageManager> savedManager_;
  std::unique_ptr<nvx::dataset::TNvxDatabase> database_;
  std::unique_ptr<nvx::dataset::TNvxTable> table_;
};

} // namespace nvxtest
