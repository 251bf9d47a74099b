// Records linked to a data window's record, over a copy of the sample
// project, whose only link is the project's table link from the invoices'
// customer number to the customers.
#include "shell/frame/LmxFrameFrm.h"

#include <gtest/gtest.h>

#include <string>

#include <QAction>
#include <QListWidget>

#include "api/dataset/NvxTable.h"
#include "forms/window/LmxDataWnd.h"
#include "forms/window/LmxDataWndMenus.h"
#include "shell/dialogs/LmxSmallDlgs.h"
#include "tests/shell/frame/SampleFrameTest.h"

namespace framelinkedrecordstest {
namespace {

class FrameLinkedRecordsTest : public frametest::SampleFrameTest {
protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ShowFrame());
    ASSERT_NO_FATAL_FAILURE(OpenSampleProject());
  }
};

TEST_F(FrameLinkedRecordsTest, ACustomersLinkedInvoicesAreChosenByTheProjectsTableLink) {
  auto* customers = dynamic_cast<nvx::forms::TLmxDataWindow*>(Open("Kunden.Kundenformular", 4, 0));
  ASSERT_NE(customers, nullptr);
  QStringList entries;
  driver_.AnswerDialog([&](QDialog& Dialog) {
    auto& dialog = dynamic_cast<shell::dialogs::TLmxLinkedTableDialog&>(Dialog);
    for (int row = 0; row < dialog.TableListBox->count(); ++row) entries << dialog.TableListBox->item(row)->text();
    const auto found = dialog.TableListBox->findItems(QStringLiteral("RECHNUNGEN"), Qt::MatchExactly);
    if (found.isEmpty()) return int(QDialog::Rejected);
    dialog.TableListBox->setCurrentItem(found.front());
    return int(QDialog::Accepted);
  });
  customers->Menus().ActionByName("ActViewLinkedRecords")->trigger();
  EXPECT_EQ(entries, QStringList{QStringLiteral("RECHNUNGEN")}) << Hints();

  auto* invoices = dynamic_cast<nvx::forms::TLmxDataWindow*>(frame_->CurrentChild());
  ASSERT_NE(invoices, nullptr) << Hints();
  ASSERT_NE(invoices, customers) << Hints();
  nvx::dataset::TNvxTable& table = *invoices->Table();
  const int32_t customer = customers->Table()->FieldByName("Nr").AsInteger();
  int32_t shown = 0;
  for (table.First(); !table.Eof(); table.Next(), ++shown)
    EXPECT_EQ(table.FieldByName("KundenNr").AsInteger(), customer);
  EXPECT_GT(shown, 0) << "customer " << customer << " has invoices";
}

} // namespace
} // namespace framelinkedrecordstest
