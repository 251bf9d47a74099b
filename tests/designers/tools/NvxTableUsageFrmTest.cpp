// The table usage monitor over a snapshot made outside (Python's struct) and
// over a real table opened by two sessions, and the statistics of a real
// table: counters, rows, the own session, refreshes that change nothing, and
// a snapshot that cannot be taken.
#include <QLabel>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "api/dataset/NvxTable.h"
#include "designers/tools/NvxStatistikDlg.h"
#include "designers/tools/NvxTableUsageFrm.h"
#include "platform/Exception.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/ModalDriver.h"
#include "tests/controls/layout/FormTestDatabase.h"
#include "tests/support/TempDir.h"

using designers::TNvxTableUsageForm;
using nvx::dataset::TNvxTableUsage;

namespace {

// The size check is an EXPECT because ASSERT macros cannot be used in a function that returns a
// value, so ReadFrom still runs on bytes of another length once the failure is noted.
TNvxTableUsage UsageFixture() {
  std::ifstream file(nvxtest::TestDataPath("tools/usage-two-sessions.bin"), std::ios::binary);
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  EXPECT_EQ(bytes.size(), TNvxTableUsage::kRecordSize);
  return TNvxTableUsage::ReadFrom(bytes);
}

// One list row as the checks compare it. Image comes from the user data of column 0 and is 1 on
// the own session's row, 0 on others. The defaulted comparison lets whole vectors of rows go into
// one EXPECT_EQ.
struct UsageRow {
  QString Session, Id, Edited, Lock;
  int Image;
  bool operator==(const UsageRow&) const = default;
};

std::vector<UsageRow> Rows(const QTreeWidget& List) {
  std::vector<UsageRow> rows;
  for (int i = 0; i < List.topLevelItemCount(); ++i) {
    const QTreeWidgetItem* item = List.topLevelItem(i);
    rows.push_back({item->text(0), item->text(1), item->text(2), item->text(3), item->data(0, Qt::UserRole).toInt()});
  }
  return rows;
}

QString CurrentSession(const QTreeWidget& List) {
  return List.currentItem() != nullptr ? List.currentItem()->text(0) : QString();
}

} // namespace

TEST(NvxTableUsageSnapshot, ShowsCountersRowsAndTheOwnSession) {
  TNvxTableUsageForm monitor;
  TNvxTableUsage usage = UsageFixture();
  // The source holds usage by reference, so the edits further down reach the next Refresh without
  // a new source being set. 101 is the own session and matches Anna's id in the snapshot.
  monitor.SetUsageSource([&usage] { return usage; }, 101);
  monitor.SetActive(true);
  EXPECT_TRUE(monitor.Active());
  EXPECT_EQ(monitor.UserCountLabel->text(), u"2"_qs);
  EXPECT_EQ(monitor.LockCountLabel->text(), u"Table lock"_qs);
  EXPECT_EQ(monitor.LockCountLabel->palette().color(QPalette::WindowText), QColor(Qt::red));
  EXPECT_EQ(monitor.UpdateCountLabel->text(), u"17"_qs);
  EXPECT_EQ(monitor.WaitCountLabel->text(), u"1"_qs);
  EXPECT_EQ(monitor.WaitRWCountLabel->text(), u"0"_qs);
  const std::vector<UsageRow> expected{{u"Anna"_qs, u"101"_qs, u"3"_qs, u"0"_qs, 1},
                                       {u"Bernd"_qs, u"202"_qs, u"0"_qs, u"Table lock"_qs, 0}};
  EXPECT_EQ(Rows(*monitor.UsageListView), expected);
  EXPECT_EQ(CurrentSession(*monitor.UsageListView), u"Anna"_qs);

  // Nothing changed: the list stays, and so does the user's selection.
  monitor.UsageListView->setCurrentItem(monitor.UsageListView->topLevelItem(1));
  // Bernd's row was just made current by hand. Activation and this refresh together count one
  // rebuild, since an equal snapshot leaves the list alone; a rebuild would put the selection back
  // on Anna.
  monitor.Refresh();
  EXPECT_EQ(monitor.Rebuilds(), 1);
  EXPECT_EQ(CurrentSession(*monitor.UsageListView), u"Bernd"_qs);

  // The write lock went: counters and rows are shown anew, the own row selected.
  usage.LockState = 0;
  // Entries[1] is Bernd. The table's lock state and his entry are cleared together, so the label
  // falls back to 0 and loses its red.
  usage.Entries[1].TableLock = 0;
  monitor.Refresh();
  EXPECT_EQ(monitor.Rebuilds(), 2);
  EXPECT_EQ(monitor.LockCountLabel->text(), u"0"_qs);
  EXPECT_NE(monitor.LockCountLabel->palette().color(QPalette::WindowText), QColor(Qt::red));
  EXPECT_EQ(CurrentSession(*monitor.UsageListView), u"Anna"_qs);
}

TEST(NvxTableUsageSnapshot, FailingSnapshotIsShownOnceAndStopsTheTimer) {
  platform::ui::ModalDriver driver;
  driver.AnswerMessage(platform::ui::IdOk);
  TNvxTableUsageForm monitor;
  int calls = 0;
  monitor.SetUsageSource(
      [&calls] {
        // Activation takes call 1 and gets the fixture; the Refresh below makes call 2 and throws.
        // The user count of 2 and the two rows checked at the end thus come from call 1.
        if (++calls > 1) throw platform::Exception("Retrieving table usage");
        return UsageFixture();
      },
      101);
  monitor.SetActive(true);
  monitor.Refresh(); // the next tick fails
  EXPECT_FALSE(monitor.Active());
  ASSERT_EQ(driver.Records().size(), 1u);
  EXPECT_EQ(driver.Records()[0].Text, u"Retrieving table usage"_qs);
  EXPECT_EQ(monitor.UserCountLabel->text(), u"2"_qs) << "the last display stays";
  EXPECT_EQ(monitor.UsageListView->topLevelItemCount(), 2);
}

TEST(NvxTableUsageSnapshot, TickDuringARebuildIsSkipped) {
  TNvxTableUsageForm monitor;
  int calls = 0;
  monitor.SetUsageSource(
      [&calls] {
        TNvxTableUsage usage = UsageFixture();
        // With equal snapshots the second refresh could be skipped as unchanged, and the check
        // would not show that the guard against nested rebuilds did it.
        usage.ChangeCounterLow = ++calls; // every snapshot differs
        return usage;
      },
      101);
  // A tick that comes while the list is built (the rebuild lets events run).
  QTimer::singleShot(0, &monitor, [&monitor] { monitor.Refresh(); });
  // The timer falls due while this refresh lets events run, so the nested Refresh arrives in the
  // middle of the rebuild. It must return before asking the source, hence one call and one
  // rebuild.
  monitor.Refresh();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(monitor.Rebuilds(), 1);
  // The guard has to be released after the rebuild: this refresh comes later, sees a new counter
  // and rebuilds.
  monitor.Refresh();
  EXPECT_EQ(monitor.Rebuilds(), 2);
}

TEST(NvxTableUsageSnapshot, ClosingTheWindowStopsIt) {
  TNvxTableUsageForm monitor;
  monitor.SetUsageSource(UsageFixture, 101);
  monitor.SetActive(true);
  monitor.show();
  monitor.close();
  EXPECT_FALSE(monitor.Active());
}

class NvxToolWindowsTable : public controls::test::FormTableTest {};

TEST_F(NvxToolWindowsTable, MonitorShowsTwoSessionsOfARealTable) {
  auto otherDatabase = NewDatabase("Zweite");
  auto other = NewTable("Zweite");
  other->Open();
  TNvxTableUsageForm monitor;
  monitor.SetTable(*table);
  EXPECT_EQ(monitor.windowTitle(), u"Überwachung von Tabelle Auswahl"_qs);
  monitor.SetActive(true);
  ASSERT_EQ(monitor.UsageListView->topLevelItemCount(), 2);
  EXPECT_EQ(monitor.UserCountLabel->text(), u"2"_qs);
  const QTreeWidgetItem* current = monitor.UsageListView->currentItem();
  ASSERT_NE(current, nullptr);
  EXPECT_EQ(current->data(0, Qt::UserRole).toInt(), 1);
  EXPECT_EQ(current->text(1).toLong(), table->GetDatabase().ConnectionId());
  int ownRows = 0;
  // Image is 1 or 0, so the sum counts the rows marked as own: 1 + 0 = 1.
  for (const UsageRow& row : Rows(*monitor.UsageListView)) ownRows += row.Image;
  EXPECT_EQ(ownRows, 1);
  monitor.SetActive(false);
  EXPECT_FALSE(monitor.Active());
  other->Close();
}

TEST_F(NvxToolWindowsTable, StatisticsShowTheEnginesFiguresOrItsMessage) {
  designers::TNvxTableStatistikFrm statistics;
  statistics.SetTable(*table);
  EXPECT_EQ(statistics.NameInfo->text(), u"AUSWAHL"_qs);
  EXPECT_EQ(statistics.FieldsInfo->text(), u"5"_qs);
  EXPECT_EQ(statistics.RecordCountInfo->text(), u"1"_qs);
  EXPECT_GT(statistics.RecordSizeInfo->text().toInt(), 0);
  // isHidden is asked rather than isVisible, because the form is never shown here and a child of
  // an unshown window is not visible in either case.
  EXPECT_TRUE(statistics.ErrorInfo->isHidden());

  table->Append();
  table->Post();
  statistics.SetTable(*table);
  EXPECT_EQ(statistics.RecordCountInfo->text(), u"2"_qs);

  table->Close(); // no cursor: the engine cannot answer
  statistics.SetTable(*table);
  // The failure stays inside SetTable: the figures of the earlier call give way to a dash, so no
  // stale 2 is left beside the message.
  EXPECT_EQ(statistics.RecordCountInfo->text(), u"-"_qs);
  EXPECT_EQ(statistics.RecordSizeInfo->text(), u"-"_qs);
  EXPECT_FALSE(statistics.ErrorInfo->isHidden());
  EXPECT_FALSE(statistics.ErrorInfo->text().isEmpty());
}
