#pragma once
// The errors of the ODBC layer: EOdbcError, a data-set error whose text is
// what the layer was doing followed by the driver's (or the driver
// manager's) own diagnostics. Credentials never reach these texts: the
// layer keeps none, and the connection scrubs the diagnostics of its one
// call that carried them.

#include <sql.h>

#include <string>
#include <string_view>

#include "platform/dataset/DatabaseError.h"

namespace platform::odbc {

class EOdbcError : public platform::dataset::EDatabaseError {
public:
  using EDatabaseError::EDatabaseError;
};

// The diagnostic records of Handle as one text ("state message; ..."), or
// "unbekannter ODBC-Fehler" when there are none.
std::string OdbcDiagnostics(SQLSMALLINT Type, SQLHANDLE Handle);
// Every occurrence of Secret in Text replaced by "***" (a secret shorter than
// three characters would cut ordinary words and is left).
void OdbcScrub(std::string& Text, std::string_view Secret);
// Raises EOdbcError: What, ": " and the diagnostics of Handle.
[[noreturn]] void OdbcRaise(std::string_view What, SQLSMALLINT Type, SQLHANDLE Handle);

} // namespace platform::odbc
