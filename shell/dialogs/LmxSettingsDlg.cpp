/*
 * Copies the caller's settings into a TLmxNetworkDialog, shows it through DialogService and copies
 * the controls back only after an accepted result, so a cancelled dialog leaves Settings
 * untouched.
 */
#include "shell/dialogs/LmxSettingsDlg.h"

#include <QCheckBox>
#include <QLineEdit>

#include "platform/ui/DialogService.h"
#include "shell/dialogs/LmxSmallDlgs.h"

namespace shell::dialogs {

bool LmxEditSettings(QWidget* Parent, TLmxUserSettings& Settings) {
  TLmxNetworkDialog dialog(Parent);
  dialog.setWindowTitle("Anwender und Netzwerk Einstellungen");
  dialog.EditStationName->setText(Settings.ConnectionName);
  dialog.EditPrivDir->setText(Settings.PrivateDir);
  dialog.EditInstallDir->setText(Settings.SetupFolder);
  dialog.CheckAskLinked->setChecked(Settings.AdlInquiry);
  // A level outside 1 to 3 checks "Kein", so a stored 7 comes back as 0 after OK.
  dialog.SetLogLevel(Settings.LogLevel);
  // Accepted implies that the dialog's own accept let the private folder pass.
  if (platform::ui::DialogService::Exec(dialog) != QDialog::Accepted) return false;
  Settings.ConnectionName = dialog.EditStationName->text();
  Settings.PrivateDir = dialog.EditPrivDir->text();
  Settings.SetupFolder = dialog.EditInstallDir->text();
  Settings.AdlInquiry = dialog.CheckAskLinked->isChecked();
  Settings.LogLevel = dialog.GetLogLevel();
  platform::ui::DialogService::Message(Parent, platform::ui::TMessageKind::Information,
                                       QString::fromUtf8("Die Änderung wird erst beim nächsten Öffnen des Projekts "
                                                         "wirksam."));
  return true;
}

} // namespace shell::dialogs
