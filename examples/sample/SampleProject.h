#pragma once
// The sample project that the application opens: made only through the
// system's own code. A directory database "Daten" with the linked tables
// Kunden and Rechnungen (a few hundred deterministic records: texts with
// umlauts, dates, a memo, a picture), a standard form per table, a job, a
// module with OnOpenProject and one macro, a report of the customers grouped
// by Ort (Kunden-Bericht.ber) and the project file "Beispiel.nvx".

#include <string>

namespace nvxsample {

inline constexpr int kCustomerCount = 200;
inline constexpr int kInvoiceCount = 400;
inline constexpr const char* kProjectFileName = "Beispiel.nvx";

// Makes the sample in Folder (made when missing). A folder that holds a
// sample already is refused unless Replace; then its files are made anew.
// False with Message (UTF-8) on failure.
bool MakeSampleProject(const std::string& Folder, bool Replace, std::string& Message);

} // namespace nvxsample
