// Dialogs through the service, answered by a modal driver.
#include "platform/ui/DialogService.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include "platform/ui/ModalDriver.h"
#include "tests/support/FileContent.h"
#include "tests/support/TempDir.h"

namespace dialogservicetest {

using platform::ui::DialogService;
using platform::ui::ModalDriver;
using platform::ui::TMessageButtons;
using platform::ui::TMessageKind;
using platform::ui::TModalRequestKind;

// These tests queue answers on a ModalDriver, call DialogService as a program would, and check
// both the returned value and what the driver recorded. The driver has to exist before the call
// and hold its answer by then, because the service call returns only once the dialog is settled.
// Each test makes its own driver, so queued answers, records and the count of unanswered requests
// start fresh.
TEST(DialogServiceTest, MessagesTakeTheQueuedButtonsAndAreRecorded) {
  ModalDriver driver;
  driver.AnswerMessage(platform::ui::IdYes);
  driver.AnswerMessage(platform::ui::IdNo);
  EXPECT_EQ(DialogService::Message(nullptr, TMessageKind::Confirmation, "Speichern?", TMessageButtons::YesNo),
            platform::ui::IdYes);
  EXPECT_EQ(DialogService::Message(nullptr, TMessageKind::Confirmation, "Wirklich?", TMessageButtons::YesNo),
            platform::ui::IdNo);
  // Both queued answers are used up by now, in the order they were queued, so this third message
  // finds none. It is still recorded, which is why three records are expected below.
  EXPECT_EQ(DialogService::Message(nullptr, TMessageKind::Error, "Datei fehlt"), platform::ui::IdCancel)
      << "a message without an answer is cancelled, not waited for";
  ASSERT_EQ(driver.Records().size(), 3u);
  EXPECT_EQ(driver.Records()[0].Caption, QStringLiteral("Bestätigen"));
  EXPECT_EQ(driver.Records()[1].Text, QStringLiteral("Wirklich?"));
  EXPECT_EQ(driver.Records()[2].Caption, QStringLiteral("Fehler"));
  EXPECT_EQ(driver.Unanswered(), 1);
  EXPECT_EQ(platform::ui::MessageCaption(TMessageKind::Information), QStringLiteral("Information"));
}

TEST(DialogServiceTest, AnAnswerOfAnotherKindIsNotTaken) {
  ModalDriver driver;
  driver.AnswerInput(QStringLiteral("Meier"));
  // The queue holds only an input answer, so the message is cancelled and the answer stays for the
  // Input call that follows.
  EXPECT_EQ(DialogService::Message(nullptr, TMessageKind::Information, "Hallo"), platform::ui::IdCancel);
  EXPECT_EQ(DialogService::Input(nullptr, "Suchen", "Name", ""), QStringLiteral("Meier"));
  EXPECT_EQ(DialogService::Input(nullptr, "Suchen", "Name", ""), std::nullopt);
  // Counts the message and the second Input; the first Input took the queued name.
  EXPECT_EQ(driver.Unanswered(), 2);
}

TEST(DialogServiceTest, DriversNest) {
  EXPECT_EQ(ModalDriver::Current(), nullptr);
  ModalDriver outer;
  {
    // The inner driver hides the outer one for its lifetime, and its destruction makes the outer
    // one current again. Drivers therefore have to end in the reverse order of their creation.
    ModalDriver inner;
    EXPECT_EQ(ModalDriver::Current(), &inner);
  }
  EXPECT_EQ(ModalDriver::Current(), &outer);
}

TEST(DialogServiceTest, TheSaveDialogAsksBeforeItGivesAFileThatExists) {
  nvxtest::TempDir dir;
  const std::string existing = dir.File("bericht.txt");
  nvxtest::WriteText(existing, "alt");
  const QString existingName = QString::fromStdString(existing);
  const QString fresh = QString::fromStdString(dir.File("neu.txt"));
  // One run of the save dialog: a fresh name is returned without a question, while an existing one
  // is returned after Yes and gives no value after No.
  struct TCase {
    QString Chosen;
    std::optional<int> Question; // the answer to "replace?", when it is asked
    std::optional<QString> Result;
  };
  const std::vector<TCase> cases = {
      {fresh, std::nullopt, fresh},
      {existingName, platform::ui::IdNo, std::nullopt},
      {existingName, platform::ui::IdYes, existingName},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Chosen.toStdString());
    ModalDriver driver;
    driver.AnswerSaveFile(c.Chosen);
    // Nothing is queued when no question is expected, so an unexpected question would show up as
    // an unanswered request.
    if (c.Question) driver.AnswerMessage(*c.Question);
    EXPECT_EQ(DialogService::SaveFileName(nullptr, "Speichern unter", "Text (*.txt)", 1, {}), c.Result);
    EXPECT_EQ(driver.Unanswered(), 0);
    // The reverse check: an answer left over here would mean that the expected question was never
    // asked.
    EXPECT_EQ(driver.PendingAnswers(), 0u);
  }
  // Even after Yes the old content is there: the service only returns the name, and replacing the
  // file is left to the caller.
  EXPECT_EQ(nvxtest::ReadText(existing), "alt");
}

TEST(DialogServiceTest, ADialogIsDrivenByItsScript) {
  QDialog dialog;
  dialog.setWindowTitle(QStringLiteral("Name"));
  auto* edit = new QLineEdit(&dialog);
  auto* ok = new QPushButton(QStringLiteral("OK"), &dialog);
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(edit);
  layout->addWidget(ok);
  QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);

  ModalDriver driver;
  // The script runs while Exec has the dialog on screen, so it can type and click like a user. The
  // value it returns becomes the result of Exec.
  driver.AnswerDialog([&](QDialog& Shown) {
    EXPECT_TRUE(Shown.isVisible());
    QTest::keyClicks(edit, "Kunden");
    QTest::mouseClick(ok, Qt::LeftButton);
    // The click on OK has already run accept() through the connection above, so the result is
    // Accepted by this point.
    return Shown.result();
  });
  EXPECT_EQ(DialogService::Exec(dialog), QDialog::Accepted);
  EXPECT_EQ(edit->text(), QStringLiteral("Kunden"));
  EXPECT_FALSE(dialog.isVisible());
  // The first Exec used up the script, so the same dialog now ends as rejected instead of waiting
  // for a user.
  EXPECT_EQ(DialogService::Exec(dialog), QDialog::Rejected) << "no second answer";
  EXPECT_EQ(driver.Records().back().Caption, QStringLiteral("Name"));
}

TEST(DialogServiceTest, ThePrinterSetUpIsAnsweredByAScript) {
  QPrinter printer;
  ModalDriver driver;
  // The script receives the caller's own printer, so the orientation it sets is visible after the
  // call; its return value stands for OK or cancel.
  driver.AnswerPrinterSetup([](QPrinter& Printer) {
    Printer.setPageOrientation(QPageLayout::Landscape);
    return true;
  });
  EXPECT_TRUE(DialogService::PrinterSetup(nullptr, printer));
  EXPECT_EQ(printer.pageLayout().orientation(), QPageLayout::Landscape);
  // With no script left, the set-up counts as cancelled.
  EXPECT_FALSE(DialogService::PrinterSetup(nullptr, printer));
}

} // namespace dialogservicetest
