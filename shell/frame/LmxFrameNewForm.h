#pragma once
// New forms of the project window: the form file written for a table (one
// page with a caption and a field per column, the standard form) or without
// one (an empty page).

#include <string>

namespace nvx::dataset {
class TNvxTable;
}

// Writes the form file Path (code page 1252): the standard form of Table's
// columns, or one empty page when Table is null. Raises platform::Exception
// when the file cannot be written.
void LmxWriteNewForm(const std::string& Path, nvx::dataset::TNvxTable* Table);
