#pragma once
// The sample's database: the tables Kunden and Rechnungen, linked by
// Rechnungen.KundenNr = Kunden.Nr, filled with deterministic records through
// the engine interface.

#include <string>
#include <vector>

#include "forms/model/LmxMask.h"

namespace nvxsample {

struct TSampleTable {
  const char* Name;
  std::vector<nvx::forms::TLmxColumnInfo> Columns; // for the standard form
};

// The link text of the data model.
inline constexpr const char* kSampleLink = " Rechnungen[KundenNr]= Kunden[Nr]";

// The tables as the forms see them.
std::vector<TSampleTable> SampleTables();
// Makes the database in Folder (which must exist and be empty) and fills it;
// throws std::runtime_error with the engine's text on failure.
void MakeSampleDatabase(const std::string& Folder);

} // namespace nvxsample
