/*
 * Turns a handle's diagnostic records into one text and throws it as EOdbcError, with helpers to
 * collect the records and to blank out a secret.
 */
#include "platform/odbc/OdbcError.h"

#include <sqlext.h>

namespace platform::odbc {

namespace {
constexpr SQLSMALLINT kOdbcMaxDiagRecords = 8;
} // namespace

std::string OdbcDiagnostics(SQLSMALLINT Type, SQLHANDLE Handle) {
  std::string text;
  if (Handle != SQL_NULL_HANDLE) {
    // Records are numbered from 1, and the first call that fails or finds no further record ends
    // the list.
    for (SQLSMALLINT record = 1; record <= kOdbcMaxDiagRecords; ++record) {
      SQLCHAR state[6] = {};
      SQLINTEGER native = 0;
      SQLCHAR message[SQL_MAX_MESSAGE_LENGTH] = {};
      SQLSMALLINT length = 0;
      if (!SQL_SUCCEEDED(SQLGetDiagRec(Type, Handle, record, state, &native, message, sizeof message, &length)))
        break;
      if (!text.empty()) text += "; ";
      text += reinterpret_cast<const char*>(state);
      text += ' ';
      text += reinterpret_cast<const char*>(message);
    }
  }
  return text.empty() ? std::string("unbekannter ODBC-Fehler") : text;
}

void OdbcScrub(std::string& Text, std::string_view Secret) {
  if (Secret.size() < 3) return;
  // The search resumes behind the three stars just inserted; otherwise a secret made of stars
  // would be found again endlessly.
  for (size_t at = Text.find(Secret); at != std::string::npos; at = Text.find(Secret, at + 3))
    Text.replace(at, Secret.size(), "***");
}

void OdbcRaise(std::string_view What, SQLSMALLINT Type, SQLHANDLE Handle) {
  std::string message(What);
  message += ": ";
  message += OdbcDiagnostics(Type, Handle);
  throw EOdbcError(message);
}

} // namespace platform::odbc
