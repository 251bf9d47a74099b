// The sample project's report through the adapter: printed to PDF, grouped
// by Ort, with "Seite x von y" on every page.

#include <map>
#include <gtest/gtest.h>

#include <QPrinter>

#include "api/dataset/NvxDatabase.h"
#include "api/dataset/NvxTable.h"
#include "api/frame/NvxEng.h"
#include "examples/sample/SampleProject.h"
#include "examples/sample/SampleReport.h"
#include "forms/reporting/LmxReport.h"
#include "foundation/NvxPageMan.h"
#include "runtime/host/NvxEasyApi.h"
#include "runtime/host/NvxEasyModule.h"
#include "runtime/renderer/hvPictureDecoder.h"
#include "platform/ui/QtPictureDecoder.h"
#include "shell/print/hvPrinterRenderer.h"
#include "tests/shell/print/PdfPrinter.h"
#include "tests/shell/print/PdfTools.h"
#include "tests/support/TempDir.h"

namespace nvx::reporting {
namespace {

// Builds the sample project in a temporary folder, lays out its customer report, and checks the
// result twice: as prepared page items in memory and as text read back from the printed PDF. The
// fixture puts in a fresh page manager, starts the engine on it, then opens database, table setup
// and scripting host in that order; its destructor undoes this in reverse. The test hands the
// table and module to the adapter, prepares once, and takes the page count from there as the
// measure for the PDF.
class SampleReportTest : public ::testing::Test {
protected:
  SampleReportTest() : savedManager_(NvxReplacePageManager(std::make_unique<TNvxPageManager>())) {
    EXPECT_EQ(NvxEngStart(), 0);
  }
  // Explicit resets are needed because members are destroyed only after this body, when the engine
  // has stopped and the old page manager is back.
  ~SampleReportTest() override {
    host_.reset();
    NvxEasyFreeAllCompilers();
    table_.reset();
    database_.reset();
    NvxEngStop();
    NvxReplacePageManager(std::move(savedManager_));
  }
  // A failed assertion here skips the test body, but TearDown and the destructor still run, with
  // the later pointers still null.
  void SetUp() override {
    std::string message;
    ASSERT_TRUE(nvxsample::MakeSampleProject(Folder(), false, message)) << message;
    database_ = std::make_unique<dataset::TNvxDatabase>();
    database_->SetDatabaseName("Beispiel");
    database_->SetLocation(Folder() + "/Daten");
    database_->SetPrivateDir(dir_.File("private"));
    database_->SetConnected(true);
    table_ = std::make_unique<dataset::TNvxTable>();
    table_->SetName("Kunden");
    table_->SetDatabaseName("Beispiel");
    table_->SetTableName("Kunden");
    host_ = std::make_unique<TNvxEasyScripting>();
    host_->DatabaseName = "Beispiel";
    host_->SearchPaths = Folder();
    host_->Open();
    module_.Scripting = host_.get();
    hvInstallPictureDecoder(std::make_unique<platform::ui::QtPictureDecoder>());
  }
  void TearDown() override { hvResetPictureDecoder(); }
  std::string Folder() const { return dir_.File("Beispiel"); }

  // Declared first, so it is destroyed last, after the objects that work in its folder.
  nvxtest::TempDir dir_;
  std::unique_ptr<TNvxPageManager> savedManager_;
  std::unique_ptr<dataset::TNvxDatabase> database_;
  std::unique_ptr<dataset::TNvxTable> table_;
  std::unique_ptr<TNvxEasyScripting> host_;
  TNvxEasyModule module_;
};

TEST_F(SampleReportTest, PrintsGroupedWithPageFooters) {
  report::TLmxReport report;
  ThvReport adapter;
  adapter.AttachReport(&report);
  adapter.SetModule(&module_);
  adapter.SetTables({table_.get()});
  adapter.SetPrimaryTable("Kunden");
  adapter.LoadFromFile(Folder() + "/" + nvxsample::kReportFileName);
  ASSERT_NO_THROW(adapter.Prepare());
  const int pages = adapter.Prepared().PageCount();
  // With a single page, the page-break check at the end would have nothing to show.
  ASSERT_GT(pages, 1);
  const std::string pdf = dir_.File("Kunden.pdf");
  QPrinter printer{QPrinter::HighResolution};
  shellpdf::SetUpPdfPrinter(printer, pdf);
  ThvPrinterRenderer renderer(printer);
  renderer.Recording = false;
  adapter.Print(renderer);
  EXPECT_EQ(shellpdf::PdfInfo(pdf, "Pages"), std::to_string(pages));
  const std::string text = shellpdf::PdfText(pdf);
  // Footers count from 1: with 3 pages the text must hold "Seite 1 von 3" to "Seite 3 von 3".
  for (int page = 1; page <= pages; ++page)
    EXPECT_NE(text.find("Seite " + std::to_string(page) + " von " + std::to_string(pages)), std::string::npos) << page;
  EXPECT_NE(text.find("Kunden nach Ort"), std::string::npos);
  int pictures = 0;
  for (const auto& page : adapter.Prepared().Pages)
    for (const auto& item : page.Items)
      if (item.Kind == report::TLmxPreparedKind::Picture && item.Graphic != nullptr) ++pictures;
  EXPECT_GT(pictures, 0) << "the customers' pictures from their blobs";

  // Each Ort is one group: its group line (the Ort in 12 points) appears once.
  std::map<std::u16string, int> groupLines;
  for (const auto& page : adapter.Prepared().Pages)
    for (const auto& item : page.Items)
      if (item.Kind == report::TLmxPreparedKind::Text && item.Font.Size == 12) ++groupLines[item.Text];
  // An empty map would let the loop below pass without checking anything.
  ASSERT_GT(groupLines.size(), 1u);
  for (const auto& [ort, count] : groupLines)
    EXPECT_EQ(count, 1) << std::string(ort.begin(), ort.end());

  // No page ends with a group line (the Ort in 12 points): it begins the
  // next page with its first customer.
  for (size_t page = 0; page < adapter.Prepared().Pages.size(); ++page) {
    // Null until the first text item that is not a footer; a page without one stops at the
    // assertion before the pointer is used.
    const report::TLmxPreparedItem* lowest = nullptr;
    // rfind at position 0 is a prefix test, so "Seite 2 von 3" is left out. Top grows downwards:
    // of items at 40, 250 and 250, the first one at 250 is kept.
    for (const auto& item : adapter.Prepared().Pages[page].Items)
      if (item.Kind == report::TLmxPreparedKind::Text && item.Text.rfind(u"Seite ", 0) != 0 &&
          (lowest == nullptr || item.Top > lowest->Top))
        lowest = &item;
    ASSERT_NE(lowest, nullptr);
    EXPECT_NE(lowest->Font.Size, 12) << "page " << page + 1 << " ends with the group line of "
                                     << std::string(lowest->Text.begin(), lowest->Text.end());
  }
}

} // namespace
} // namespace nvx::reporting
