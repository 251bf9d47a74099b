// Jobs and reports a user starts from a data window over a copy of the sample
// project: from the window's print menu and from a program of the window they
// run over the window's marks in marked order; a report's selection leaves
// the window's records and marks as they were; printing a report's preview
// asks where to and never replaces a file without asking.
#include "shell/frame/LmxFrameFrm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <QAction>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QRadioButton>
#include <QTest>

#include "api/cursor/NvxEngCursor.h"
#include "api/dataset/NvxTable.h"
#include "forms/report/LmxReportExport.h"
#include "forms/reporting/LmxReport.h"
#include "forms/reporting/LmxReportPreviewFrm.h"
#include "forms/window/LmxDataWnd.h"
#include "forms/window/LmxDataWndMenus.h"
#include "platform/ui/DialogService.h"
#include "shell/print/LmxJobPreviewFrm.h"
#include "shell/project/LmxProject.h"
#include "tests/shell/frame/SampleFrameTest.h"
#include "tests/shell/print/PdfTools.h"
#include "tests/support/FileContent.h"

namespace framerunfromwindowtest {
namespace {

using nvx::forms::TLmxDataWindow;
using platform::ui::TModalRequestKind;

constexpr const char* kCustomerForm = "Kunden.Kundenformular";
constexpr const char* kJob = "Kunden.Kundenliste";
constexpr const char* kReport = "Kunden.Kundenbericht";

QAction* FindMenuItem(QWidget& Menu, const QString& Text) {
  for (QAction* item : Menu.actions()) {
    if (item->text() == Text) return item;
    if (QMenu* sub = item->menu())
      if (QAction* found = FindMenuItem(*sub, Text)) return found;
  }
  return nullptr;
}

class FrameRunFromWindowTest : public frametest::SampleFrameTest {
protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ShowFrame());
    ASSERT_NO_FATAL_FAILURE(OpenSampleProject());
    frame_->SetUserMode(2); // the user's menus, with the family's jobs and reports
  }

  TLmxDataWindow* OpenCustomers() { return dynamic_cast<TLmxDataWindow*>(Open(kCustomerForm, 4, 0)); }

  static void Act(TLmxDataWindow& Window, const char* Action) {
    QAction* action = Window.Menus().ActionByName(Action);
    ASSERT_NE(action, nullptr) << Action;
    action->trigger();
  }
  // Marks the records in this order, as a user does: "Satznummer...", then F8.
  void Mark(TLmxDataWindow& Window, const std::vector<int32_t>& Records) {
    for (const int32_t record : Records) {
      driver_.AnswerDialog([record](QDialog& Input) {
        QLineEdit* edit = Input.findChild<QLineEdit*>();
        if (edit == nullptr) return static_cast<int>(QDialog::Rejected);
        edit->selectAll();
        QTest::keyClicks(edit, QString::number(record));
        return static_cast<int>(QDialog::Accepted);
      });
      ASSERT_NO_FATAL_FAILURE(Act(Window, "ActSearchRecordNo"));
      ASSERT_EQ(Window.Table()->GetRecordNumber(), record) << Hints();
      ASSERT_NO_FATAL_FAILURE(Act(Window, "ActSearchSwitchMark"));
    }
  }
  // The marks of the window's cursor, in list order.
  static std::vector<int32_t> Marks(TLmxDataWindow& Window) {
    const int16_t cursor = Window.Table()->CursorHandle();
    std::vector<int32_t> marks(static_cast<size_t>(std::max(NvxCursorGetMarkCount(cursor), 0)));
    if (!marks.empty())
      marks.resize(static_cast<size_t>(NvxCursorGetMarks(cursor, marks.data(), static_cast<int32_t>(marks.size()))));
    return marks;
  }
  void PrintFromMenu(TLmxDataWindow& Window, const char* Name) {
    QAction* item = FindMenuItem(*Window.Menu(), QString::fromUtf8(Name));
    ASSERT_NE(item, nullptr) << Name;
    item->trigger();
  }

  // The line the job prints for a customer record, in UTF-8.
  std::string JobLine(int32_t Record) {
    nvx::dataset::TNvxTable table;
    table.SetDatabaseName(frame_->Tables()[0]->DatabaseName());
    table.SetTableName(frame_->Tables()[0]->TableName());
    table.Open();
    table.GotoRecordNumber(Record);
    const auto text = [&](const char* Field) { return NvxAnsiToUtf8(table.FieldByName(Field).AsString()); };
    return text("Name") + ", " + text("Vorname") + " in " + text("Ort");
  }
  // The lines of the job's list in a PDF: between its title and its end.
  static std::vector<std::string> ListedLines(const std::string& Pdf) {
    const std::string text = shellpdf::PdfText(Pdf);
    std::vector<std::string> lines;
    bool inList = false;
    for (size_t at = 0; at < text.size();) {
      const size_t end = std::min(text.find('\n', at), text.size());
      const std::string line = text.substr(at, end - at);
      at = end + 1;
      if (line == "Ende der Liste") break;
      if (inList && !line.empty() && line != "\f") lines.push_back(line);
      if (line == "Kundenliste") inList = true;
    }
    return lines;
  }

  // Every line of a report's preview, page by page, but the page numbers.
  std::vector<std::u16string> ReportLines(const char* Report = kReport) {
    auto* preview = dynamic_cast<nvx::reporting::TLmxReportPreviewForm*>(frame_->FindElementWindow(Report, 7, 0));
    EXPECT_NE(preview, nullptr) << Hints();
    std::vector<std::u16string> lines;
    if (preview == nullptr) return lines;
    for (const auto& page : preview->Adapter().Prepared().Pages)
      for (std::u16string& line : nvx::report::LmxPageTextLines(page))
        if (line.find(u"Seite") == std::u16string::npos) lines.push_back(std::move(line));
    return lines;
  }

  // The family's second report: the customer report with a selection.
  void AddSelectionReport(const std::string& Selection) {
    TLmxProject& project = *frame_->Project();
    TLmxProjectFamily* family = project.FindFamily("Kunden");
    const std::string source = project.FindElementByQualifiedName(kReport)->FileName;
    nvx::report::TLmxReport body;
    nvx::reporting::ThvReport file;
    file.AttachReport(&body);
    file.LoadFromFile(NvxAnsiToUtf8(source));
    file.Selection = Selection;
    const std::string target = dir_.File("Beispiel") + "/Kunden-Auswahl.ber";
    file.SaveToFile(target);
    auto element = std::make_unique<TLmxProjectReport>(family);
    element->Name = "Auswahl";
    element->FileName = NvxUtf8ToAnsi(target);
    family->AddElement(std::move(element));
  }
};

// Customers 7, 3 and 12 marked in the window and shown in marked order: the
// job from the print menu and from a program of the window lists exactly
// those, in that order; the window keeps its marks and order.
TEST_F(FrameRunFromWindowTest, AJobFromTheWindowPrintsItsMarkedRecordsInMarkedOrder) {
  TLmxDataWindow* window = OpenCustomers();
  ASSERT_NE(window, nullptr);
  const std::vector<int32_t> marked{7, 3, 12};
  ASSERT_NO_FATAL_FAILURE(Mark(*window, marked));
  ASSERT_NO_FATAL_FAILURE(Act(*window, "ActViewMarkedOnly"));
  std::vector<std::string> expected;
  for (const int32_t record : marked) expected.push_back(JobLine(record));

  ASSERT_NO_FATAL_FAILURE(PrintFromMenu(*window, "Kundenliste"));
  auto* preview = dynamic_cast<TLmxJobPreviewForm*>(frame_->FindElementWindow(kJob, 6, 0));
  ASSERT_NE(preview, nullptr) << Hints();
  const std::string fromMenu = dir_.File("menu.pdf");
  driver_.AnswerSaveFile(QString::fromStdString(fromMenu));
  preview->Actions().FindByName(QStringLiteral("PrintAct"))->trigger();
  EXPECT_EQ(ListedLines(fromMenu), expected) << shellpdf::PdfText(fromMenu);

  // A button of the window runs the job on the printer.
  frame_->ActivateWindow(*window);
  const std::string fromProgram = dir_.File("programm.pdf");
  driver_.AnswerSaveFile(QString::fromStdString(fromProgram));
  window->RunAction("Run('Kunden.Kundenliste', 1)", false, false);
  EXPECT_EQ(ListedLines(fromProgram), expected) << shellpdf::PdfText(fromProgram) << Hints();

  EXPECT_EQ(Marks(*window), marked);
  char order[64] = {};
  ASSERT_EQ(NvxCursorGetAccessPathName(window->Table()->CursorHandle(), order, sizeof order - 1), 0);
  EXPECT_STREQ(order, "Markierung") << "the window is back in marked order";
  EXPECT_EQ(driver_.Unanswered(), 0) << Hints();
}

// A report with a selection leaves the window's table and marks alone: the
// window still shows every record with the user's marks, and the report
// without a selection lists every customer, as it did before.
TEST_F(FrameRunFromWindowTest, AReportsSelectionLeavesTheTablesAndMarksAlone) {
  ASSERT_NO_FATAL_FAILURE(AddSelectionReport("$Ort = 'Aachen'"));
  TLmxDataWindow* window = OpenCustomers();
  ASSERT_NE(window, nullptr);
  const int32_t records = window->Table()->GetRecordCount();
  ASSERT_NO_FATAL_FAILURE(Mark(*window, {5, 9}));
  ASSERT_NO_FATAL_FAILURE(PrintFromMenu(*window, "Kundenbericht"));
  const std::vector<std::u16string> all = ReportLines();
  ASSERT_FALSE(all.empty()) << Hints();

  frame_->ActivateWindow(*window);
  ASSERT_NO_FATAL_FAILURE(PrintFromMenu(*window, "Auswahl"));
  const std::vector<std::u16string> selected = ReportLines("Kunden.Auswahl");
  EXPECT_FALSE(selected.empty());
  EXPECT_LT(selected.size(), all.size() / 3) << "the customers of Aachen";

  frame_->ActivateWindow(*window);
  window->Table()->Refresh();
  EXPECT_EQ(window->Table()->GetRecordCount(), records) << "every record still shows";
  EXPECT_EQ(Marks(*window), (std::vector<int32_t>{5, 9})) << "the user's marks";
  ASSERT_NO_FATAL_FAILURE(PrintFromMenu(*window, "Kundenbericht"));
  EXPECT_EQ(ReportLines(), all) << "every customer again";
  ASSERT_NE(Preview(kReport, 7), nullptr); // from the project window: no calling module
  EXPECT_EQ(ReportLines(), all) << "every customer without the window too";
  for (const auto& table : frame_->Tables()) {
    table->Refresh();
    EXPECT_EQ(NvxCursorGetMarkCount(table->CursorHandle()), 0) << table->Name();
  }
  EXPECT_EQ(driver_.Unanswered(), 0) << Hints();
}

// "Drucken..." of a report's preview asks where to, as a job's print does;
// a file that exists, the printer's or one named for the text, is replaced
// only when the user agrees.
TEST_F(FrameRunFromWindowTest, PrintingAReportsPreviewTwiceToOneFileAsksBeforeReplacing) {
  TLmxStandardForm* shown = Preview(kReport, 7);
  auto* preview = dynamic_cast<nvx::reporting::TLmxReportPreviewForm*>(shown);
  ASSERT_NE(preview, nullptr);
  QAction* print = preview->Actions().FindByName(QStringLiteral("ActionPrint"));
  ASSERT_NE(print, nullptr);

  // The printer, set up in the dialog to write a PDF file.
  const std::string pdf = dir_.File("bericht.pdf");
  const auto toPrinter = [&](bool SetUp) {
    driver_.AnswerDialog([&, SetUp](QDialog& Where) {
      EXPECT_EQ(Where.windowTitle(), QStringLiteral("Drucken"));
      EXPECT_TRUE(Where.findChild<QRadioButton*>(QStringLiteral("RadioButtonPrinter"))->isChecked());
      if (SetUp) Where.findChild<QAbstractButton*>(QStringLiteral("ButtonSetupPrinter"))->click();
      return static_cast<int>(QDialog::Accepted);
    });
    if (SetUp)
      driver_.AnswerPrinterSetup([&](QPrinter& Printer) {
        Printer.setOutputFormat(QPrinter::PdfFormat);
        Printer.setOutputFileName(QString::fromStdString(pdf));
        return true;
      });
  };
  toPrinter(true);
  print->trigger();
  ASSERT_NE(shellpdf::PdfText(pdf).find("Seite 1 von"), std::string::npos) << Hints();
  nvxtest::WriteText(pdf, "vorher");
  toPrinter(false);
  driver_.AnswerMessage(platform::ui::IdNo);
  print->trigger();
  ASSERT_GE(driver_.Records().size(), 1u);
  EXPECT_EQ(driver_.Records().back().Kind, TModalRequestKind::Message);
  EXPECT_TRUE(driver_.Records().back().Text.contains(QStringLiteral("bereits vorhanden"))) << Hints();
  EXPECT_EQ(nvxtest::ReadText(pdf), "vorher") << "not replaced";
  toPrinter(false);
  driver_.AnswerMessage(platform::ui::IdYes);
  print->trigger();
  EXPECT_NE(shellpdf::PdfText(pdf).find("Seite 1 von"), std::string::npos) << "replaced";

  // A text file named in the dialog, twice.
  const std::string text = dir_.File("bericht.txt");
  const auto toFile = [&] {
    driver_.AnswerDialog([&](QDialog& Where) {
      Where.findChild<QRadioButton*>(QStringLiteral("WindowsTextRadioButton"))->click();
      Where.findChild<QLineEdit*>(QStringLiteral("EditFileName"))->setText(QString::fromStdString(text));
      return static_cast<int>(QDialog::Accepted);
    });
  };
  toFile();
  print->trigger();
  const std::string written = nvxtest::ReadText(text);
  ASSERT_NE(written.find("Seite 1 von"), std::string::npos) << Hints();
  nvxtest::WriteText(text, "vorher");
  const size_t asked = driver_.Records().size();
  toFile();
  driver_.AnswerMessage(platform::ui::IdNo);
  print->trigger();
  ASSERT_EQ(driver_.Records().size(), asked + 2) << Hints();
  EXPECT_EQ(driver_.Records().back().Kind, TModalRequestKind::Message);
  EXPECT_EQ(nvxtest::ReadText(text), "vorher");
  toFile();
  driver_.AnswerMessage(platform::ui::IdYes);
  print->trigger();
  EXPECT_EQ(nvxtest::ReadText(text), written);
  EXPECT_EQ(driver_.Unanswered(), 0) << Hints();
}

// A job printed into a file named in its print dialog: a file that exists
// is replaced only when the user agrees.
TEST_F(FrameRunFromWindowTest, AJobIntoAnExistingFileAsksBeforeReplacing) {
  const std::string text = dir_.File("liste.txt");
  nvxtest::WriteText(text, "vorher");
  const auto toFile = [&] {
    driver_.AnswerDialog([&](QDialog& Where) {
      Where.findChild<QRadioButton*>(QStringLiteral("WindowsTextRadioButton"))->click();
      Where.findChild<QLineEdit*>(QStringLiteral("EditFileName"))->setText(QString::fromStdString(text));
      return static_cast<int>(QDialog::Accepted);
    });
  };
  ASSERT_TRUE(frame_->Runner().CompileApplication(false)) << Hints();
  toFile();
  driver_.AnswerMessage(platform::ui::IdNo);
  frame_->Runner().RunElement(kJob, nullptr, false, 0);
  EXPECT_EQ(driver_.Records().back().Kind, TModalRequestKind::Message);
  EXPECT_EQ(nvxtest::ReadText(text), "vorher");
  toFile();
  driver_.AnswerMessage(platform::ui::IdYes);
  frame_->Runner().RunElement(kJob, nullptr, false, 0);
  EXPECT_NE(nvxtest::ReadText(text).find("Ende der Liste"), std::string::npos) << Hints();
  EXPECT_EQ(driver_.Unanswered(), 0) << Hints();
}

} // namespace
} // namespace framerunfromwindowtest
