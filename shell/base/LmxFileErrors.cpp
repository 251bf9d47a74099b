/*
 * Turns operating system error codes into German sentences for the user. The write error wraps the
 * plain reason with the file name and keeps the numeric code beside the text, so a handler can
 * still branch on it.
 */
#include "shell/base/LmxFileErrors.h"

#include "platform/LastError.h"

std::string LmxFileErrorReason(uint32_t ErrorCode) {
  switch (ErrorCode) {
  case platform::ERROR_FILE_NOT_FOUND: return "Die Datei ist nicht vorhanden";
  case platform::ERROR_PATH_NOT_FOUND: return "Der Ordner ist nicht vorhanden";
  case platform::ERROR_TOO_MANY_OPEN_FILES: return "Zu viele Dateien sind geöffnet";
  case platform::ERROR_ACCESS_DENIED: return "Zugriff verweigert";
  case platform::ERROR_WRITE_PROTECT: return "Der Datenträger ist schreibgeschützt";
  case platform::ERROR_SHARING_VIOLATION: return "Die Datei wird von einem anderen Programm benutzt";
  case platform::ERROR_LOCK_VIOLATION: return "Die Datei ist von einem anderen Programm gesperrt";
  case platform::ERROR_DISK_FULL: return "Der Datenträger ist voll";
  case platform::ERROR_FILENAME_EXCED_RANGE: return "Der Dateiname ist zu lang";
  case platform::ERROR_FILE_TOO_LARGE: return "Die Datei ist zu groß";
  // A code without its own text keeps its number visible: 1117 gives "Ein-/Ausgabefehler 1117".
  default: return "Ein-/Ausgabefehler " + std::to_string(ErrorCode);
  }
}

platform::EInOutError LmxWriteError(std::string_view FileName, uint32_t ErrorCode) {
  // The reasons carry no full stop of their own, because the sentence built here adds it.
  return platform::EInOutError(ErrorCode, "Die Datei " + std::string(FileName) + " kann nicht geschrieben werden: " +
                                              LmxFileErrorReason(ErrorCode) + ".");
}
