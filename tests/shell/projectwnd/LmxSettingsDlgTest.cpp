// The settings dialog over the frame's settings: a missing private folder
// keeps it open, OK stores the five values, tells when they take effect and
// marks the project changed; cancel changes nothing.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "shell/dialogs/LmxSmallDlgs.h"
#include "shell/project/LmxSettings.h"
#include "tests/shell/projectwnd/ProjectWindowFixture.h"

namespace {

using platform::ui::IdOk;
using projectwndtest::ProjectWindowTest;
using shell::dialogs::TLmxNetworkDialog;

// Runs the settings dialog over a project window and checks what reaches the settings and the
// window's Modified flag. Each test queues a handler that fills and clicks the dialog, then a
// message answer, and only then calls LmxEditProjectSettings. The handler works on the open
// dialog, and the settings are compared after the call has returned.
class SettingsDialogOverProjectTest : public ProjectWindowTest {
protected:
  TLmxSettings StartSettings() const {
    TLmxSettings settings;
    settings.ConnectionName = "Platz 1";
    // SetUp creates this folder, so the starting settings name a private folder that exists.
    settings.PrivateDir = dir.File("Daten");
    settings.SetupFolder = "/opt/norvex";
    settings.LogLevel = 2;
    return settings;
  }
};

TEST_F(SettingsDialogOverProjectTest, AMissingPrivateFolderKeepsTheDialogOpenAndCancelChangesNothing) {
  TLmxSettings settings = StartSettings();
  bool filled = false;
  bool openAfterOk = false;
  driver.AnswerDialog([&](QDialog& Shown) {
    auto& dialog = static_cast<TLmxNetworkDialog&>(Shown);
    filled = dialog.EditStationName->text() == "Platz 1" && dialog.GetLogLevel() == 2 &&
             dialog.EditInstallDir->text() == "/opt/norvex";
    // No test step creates "fehlt", which is what makes OK refuse.
    dialog.EditPrivDir->setText(QString::fromStdString(dir.File("fehlt")));
    QTest::mouseClick(dialog.OKButton, Qt::LeftButton);
    // Has to be read between the two clicks, as Cancel closes the dialog whatever OK did.
    openAfterOk = Shown.isVisible();
    QTest::mouseClick(dialog.CancelButton, Qt::LeftButton);
    return Shown.result();
  });
  driver.AnswerMessage(IdOk);
  EXPECT_FALSE(shell::projectwnd::LmxEditProjectSettings(window, settings));
  EXPECT_TRUE(filled);
  EXPECT_TRUE(openAfterOk);
  // The edit field held "fehlt" by then, so the old folder shows that typed text doesn't reach the
  // settings without an accepted OK.
  EXPECT_EQ(settings.PrivateDir, dir.File("Daten"));
  EXPECT_FALSE(window.Modified);
  EXPECT_EQ(driver.Records()[0].Caption, "Anwender und Netzwerk Einstellungen");
  EXPECT_EQ(driver.Unanswered(), 0);
}

TEST_F(SettingsDialogOverProjectTest, OkStoresTheValuesAndMarksTheProjectChanged) {
  TLmxSettings settings = StartSettings();
  // Without this folder OK would keep the dialog open, as in the test above.
  std::filesystem::create_directories(dir.File("privat"));
  driver.AnswerDialog([&](QDialog& Shown) {
    auto& dialog = static_cast<TLmxNetworkDialog&>(Shown);
    dialog.EditStationName->setText("Platz 2");
    dialog.EditPrivDir->setText(QString::fromStdString(dir.File("privat")));
    // An empty installation folder is accepted and stored as such, unlike a missing private one.
    dialog.EditInstallDir->setText("");
    dialog.CheckAskLinked->setChecked(true);
    // Differs from the starting level 2, so the 3 found below must come from the dialog.
    dialog.SetLogLevel(3);
    QTest::mouseClick(dialog.OKButton, Qt::LeftButton);
    return Shown.result();
  });
  driver.AnswerMessage(IdOk);
  EXPECT_TRUE(shell::projectwnd::LmxEditProjectSettings(window, settings));
  EXPECT_EQ(settings.ConnectionName, "Platz 2");
  EXPECT_EQ(settings.PrivateDir, dir.File("privat"));
  EXPECT_EQ(settings.SetupFolder, "");
  EXPECT_TRUE(settings.AdlInquiry);
  EXPECT_EQ(settings.LogLevel, 3);
  EXPECT_TRUE(window.Modified);
  EXPECT_EQ(LastMessage(), "Die Änderung wird erst beim nächsten Öffnen des Projekts wirksam.");
  EXPECT_EQ(driver.Unanswered(), 0);
}

} // namespace
