#pragma once
// The user and network settings as the settings dialog edits them. The
// frame keeps them in its settings file; they reach the database and the
// tables at the next opening of a project.

#include <QString>

class QWidget;

namespace shell::dialogs {

struct TLmxUserSettings {
  QString ConnectionName;
  QString PrivateDir;
  QString SetupFolder;
  bool AdlInquiry = false;
  int LogLevel = 0;
};

// Shows the settings dialog ("Anwender und Netzwerk Einstellungen") filled
// from Settings. A private folder that does not exist keeps it from being
// accepted. On OK the five values are stored back and the user is told that
// they take effect at the next opening: true. Cancel changes nothing.
bool LmxEditSettings(QWidget* Parent, TLmxUserSettings& Settings);

} // namespace shell::dialogs
