// The output-destination dialog, shown through the dialog service and driven
// by the modal driver as a person would: file names, the enabled controls,
// and choosing a file that exists.
#include "shell/print/LmxPrintPreviewDlg.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "platform/ui/DialogService.h"
#include "platform/ui/ModalDriver.h"
#include "tests/shell/print/PdfPrinter.h"
#include "tests/support/FileContent.h"
#include "tests/support/TempDir.h"

namespace printpreviewdialogtest {

using platform::ui::DialogService;
using platform::ui::ModalDriver;

// Finds a control by its Qt object name and type, at any depth below the dialog. A missing name
// and a control of another type both give null from findChild, and the throw turns either into a
// failed test that names the control instead of a null dereference at the caller.
template <typename T>
T& Child(QDialog& Dialog, const char* Name) {
  T* child = Dialog.findChild<T*>(QString::fromLatin1(Name));
  if (child == nullptr) throw std::runtime_error(std::string("no control ") + Name);
  return *child;
}

// A click where a person clicks: a radio button on its circle (the middle
// of a wide one is empty space), any other button in its middle.
void ClickOn(QDialog& Dialog, const char* Name) {
  // Asked for as QAbstractButton, so the same lookup finds radio buttons and push buttons.
  auto& button = Child<QAbstractButton>(Dialog, Name);
  const bool radio = qobject_cast<QRadioButton*>(&button) != nullptr;
  // A default QPoint makes mouseClick take the middle of the widget.
  QTest::mouseClick(&button, Qt::LeftButton, {}, radio ? QPoint(8, button.height() / 2) : QPoint());
}

// Holds one dialog over a printer that writes into a temporary folder. A test queues its answers
// with the driver first and then runs the dialog, so the clicks happen inside the modal call. The
// members are declared in the order they need each other: the dialog is built on the printer, and
// is destroyed before it.
class PrintPreviewDialogTest : public ::testing::Test {
protected:
  PrintPreviewDialogTest() {
    // Runs after the dialog has been built, so the dialog meets the PDF settings only when it is
    // shown; the port label is expected to end in this file name.
    shellpdf::SetUpPdfPrinter(printer, folder.File("drucker.pdf"));
    dialog.SetPrintWhat(QStringLiteral("Rechnungen"));
  }

  // Shows the dialog, lets Script act on it, and gives the dialog's result.
  int Show(ModalDriver::TDialogScript Script) {
    // Registered before Exec, because Exec comes back only once the dialog has ended.
    driver.AnswerDialog(std::move(Script));
    return DialogService::Exec(dialog);
  }

  nvxtest::TempDir folder;
  QPrinter printer{QPrinter::HighResolution};
  TLmxPrintPreviewDialog dialog{printer};
  ModalDriver driver;
};

// A name gets the extension of the chosen type only when its last part has none: "x.csv" stays as
// typed even for HTML, while the dot in "ordner.alt/bericht" belongs to the folder and ".html" is
// still added. An empty name stays empty and is accepted.
TEST_F(PrintPreviewDialogTest, AFileNameWithoutExtensionGetsTheTypes) {
  struct Case {
    const char* Type;
    const char* Typed;
    const char* Expected;
    int FileType;
  };
  const Case cases[] = {
      {"HtmlRadioButton", "bericht", "bericht.html", TLmxPrintPreviewDialog::kFileHtml},
      {"DosTextRadioButton", "bericht", "bericht.txt", TLmxPrintPreviewDialog::kFileDosText},
      {"WindowsTextRadioButton", "bericht", "bericht.txt", TLmxPrintPreviewDialog::kFileWindowsText},
      {"HtmlRadioButton", "x.csv", "x.csv", TLmxPrintPreviewDialog::kFileHtml},
      {"HtmlRadioButton", "ordner.alt/bericht", "ordner.alt/bericht.html", TLmxPrintPreviewDialog::kFileHtml},
      {"DosTextRadioButton", "", "", TLmxPrintPreviewDialog::kFileDosText},
  };
  for (const Case& c : cases) {
    // All cases share one dialog, and keyClicks adds to the text that is there, so the name of the
    // case before has to go first.
    dialog.SetFileName({});
    const int result = Show([&](QDialog& D) {
      // The type comes before the typing: the edit starts disabled and takes keys only once a file
      // type is chosen.
      ClickOn(D, c.Type);
      QTest::keyClicks(&Child<QLineEdit>(D, "EditFileName"), QString::fromUtf8(c.Typed));
      ClickOn(D, "ButtonOk");
      return D.result();
    });
    ASSERT_EQ(result, QDialog::Accepted) << c.Type;
    EXPECT_EQ(dialog.Destination(), TLmxPrintPreviewDialog::kDestinationFile);
    EXPECT_EQ(dialog.FileType(), c.FileType) << c.Type;
    EXPECT_EQ(dialog.GetFileName(), QString::fromUtf8(c.Expected)) << c.Type << " " << c.Typed;
    EXPECT_EQ(Child<QLineEdit>(dialog, "EditFileName").text(), QString::fromUtf8(c.Expected)) << "the edit shows it";
  }
  EXPECT_EQ(driver.Unanswered(), 0);
}

// The cases alternate between file and other destinations, so each click has to switch the file
// controls over and a state left from the click before cannot pass. The three file types share one
// destination.
TEST_F(PrintPreviewDialogTest, TheFileNameIsForFilesOnly) {
  struct Case {
    const char* Button;
    int Destination;
    bool FileControls;
  };
  const Case cases[] = {
      {"HtmlRadioButton", TLmxPrintPreviewDialog::kDestinationFile, true},
      {"RadioButtonPreview", TLmxPrintPreviewDialog::kDestinationPreview, false},
      {"DosTextRadioButton", TLmxPrintPreviewDialog::kDestinationFile, true},
      {"RadioButtonPrinter", TLmxPrintPreviewDialog::kDestinationPrinter, false},
      {"WindowsTextRadioButton", TLmxPrintPreviewDialog::kDestinationFile, true},
  };
  // The result is not taken from Show; the dialog's own result is checked at the end.
  Show([&](QDialog& D) {
    EXPECT_TRUE(Child<QRadioButton>(D, "RadioButtonPreview").isChecked()) << "the preview comes checked";
    EXPECT_FALSE(Child<QLineEdit>(D, "EditFileName").isEnabled());
    EXPECT_FALSE(Child<QPushButton>(D, "ButtonSearchFile").isEnabled());
    EXPECT_EQ(Child<QLabel>(D, "LabelPrintWhat").text(), QStringLiteral("Drucken von Rechnungen"));
    // Only the end is compared, as the temporary folder in front of it differs from run to run.
    EXPECT_TRUE(Child<QLabel>(D, "LabelPrinterPort").text().endsWith(QStringLiteral("drucker.pdf")));
    for (const Case& c : cases) {
      ClickOn(D, c.Button);
      EXPECT_EQ(Child<QLineEdit>(D, "EditFileName").isEnabled(), c.FileControls) << c.Button;
      EXPECT_EQ(Child<QPushButton>(D, "ButtonSearchFile").isEnabled(), c.FileControls) << c.Button;
      // Read while the dialog is still open: the destination follows the click and does not wait
      // for OK.
      EXPECT_EQ(dialog.Destination(), c.Destination) << c.Button;
    }
    D.grab().save(QStringLiteral("output-destination-dialog.png")); // for a person to look at
    ClickOn(D, "ButtonCancel");
    return D.result();
  });
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

// Picks an existing file through the search button and answers the question about replacing it. No
// keeps "neu.txt" in the dialog, Yes takes the full path of the picked file.
TEST_F(PrintPreviewDialogTest, ReplacingAnExistingFileIsAskedFirst) {
  const std::string existing = folder.File("alt.txt");
  nvxtest::WriteText(existing, "alter Inhalt\r\n");
  struct Case {
    int Answer;
    QString Edit;
  };
  const Case cases[] = {
      {platform::ui::IdNo, QStringLiteral("neu.txt")},
      {platform::ui::IdYes, QString::fromStdString(existing)},
  };
  for (const Case& c : cases) {
    dialog.SetFileName(QStringLiteral("neu.txt"));
    driver.AnswerDialog([&](QDialog& D) {
      ClickOn(D, "WindowsTextRadioButton");
      ClickOn(D, "ButtonSearchFile");
      ClickOn(D, "ButtonOk");
      return D.result();
    });
    // Both answers are used while the script above is running: its click on the search button
    // opens the file choice, and the existing file then brings the question. They must be queued
    // before Exec.
    driver.AnswerSaveFile(QString::fromStdString(existing));
    driver.AnswerMessage(c.Answer);
    DialogService::Exec(dialog);
    EXPECT_EQ(dialog.GetFileName(), c.Edit) << "answer " << c.Answer;
    // Holds after Yes as well: choosing a file writes nothing to it.
    EXPECT_EQ(nvxtest::ReadText(existing), "alter Inhalt\r\n");
    // The question is expected to be the latest record, after the dialog and the file choice.
    const platform::ui::TModalRecord& question = driver.Records().back();
    EXPECT_EQ(question.Caption, QStringLiteral("Bestätigen"));
    EXPECT_TRUE(question.Text.contains(QStringLiteral("alt.txt"))) << question.Text.toStdString();
  }
  EXPECT_EQ(driver.Unanswered(), 0);
}

} // namespace printpreviewdialogtest
