#pragma once
// The sample's report: the customers grouped by Ort, each with name, first
// name, birthday, note and picture, a "Seite x von y" footer on every page.

#include <string>

#include "forms/report/LmxReportModel.h"

namespace nvxsample {

inline constexpr const char* kReportFileName = "Kunden-Bericht.ber";
// The report's order: the index "Ort" of Kunden, so each Ort is one group.
inline constexpr const char* kCustomerReportOrder = "Ort";

// The report over the table Kunden, its data set named "FR_Kunden".
nvx::report::TLmxReport CustomerReport();
// Writes it as a report file (version 59, in the order above, no selection).
void WriteCustomerReport(const std::string& FileName);

} // namespace nvxsample
