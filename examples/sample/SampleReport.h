#pragma once
// The sample's report: the customers grouped by Ort, each with name, first
// name, birthday, note and picture, a "Seite x von y" footer on every page.

#include <string>

#include "forms/report/LmxReportModel.h"

namespace nvxsample {

inline constexpr const char* kReportFileName = "Kunden-Bericht.ber";

// The report over the table Kunden, its data set named "FR_Kunden".
nvx::report::TLmxReport CustomerReport();
// Writes it as a report file (version 59, no order, no selection).
void WriteCustomerReport(const std::string& FileName);

} // namespace nvxsample
