/*
 * Watches who uses a table by taking a usage snapshot at every timer tick and showing it as
 * counters and a session list. The snapshots come from source_, which either asks the form's own
 * table or is a function given by the caller. SetTable or SetUsageSource must come before
 * SetActive(true), which opens the own table if there is one, starts the timer and refreshes at
 * once. Refresh compares each snapshot with the last one shown and redraws only on a difference.
 * An exception while refreshing goes to TickFailed, which ends the ticking until SetActive(true)
 * is called again.
 */
#include "designers/tools/NvxTableUsageFrm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QScreen>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "api/dataset/NvxDatabase.h"
#include "api/dataset/NvxTable.h"
#include "foundation/NvxCodePage.h"
#include "platform/Exception.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/UiColor.h"

namespace designers {

using nvx::dataset::TNvxTableUsage;
using nvx::dataset::TNvxTableUsageEntry;

namespace {

constexpr int kUsageRefreshMs = 1000;
const char16_t* const kTableLockText = u"Table lock";

// Serves the table's lock state and the lock of a single session alike: 2 gives "2", -1 gives
// "Table lock".
QString UsageLockText(int32_t Lock) {
  return Lock < 0 ? QString::fromUtf16(kTableLockText) : QString::number(Lock);
}

bool SameUsageEntry(const TNvxTableUsageEntry& A, const TNvxTableUsageEntry& B) {
  return A.SessionName == B.SessionName && A.Identity == B.Identity && A.InUse == B.InUse &&
         A.TableLock == B.TableLock && A.LockedRecord == B.LockedRecord;
}

// A caption label with its value label beside it.
QLabel* AddUsageCounter(QGridLayout& Grid, int Row, const QString& Caption, const QString& Hint) {
  auto* caption = new QLabel(Caption);
  caption->setToolTip(Hint);
  auto* value = new QLabel(u"0"_qs);
  value->setToolTip(Hint);
  Grid.addWidget(caption, Row, 0);
  Grid.addWidget(value, Row, 1);
  return value;
}

} // namespace

TNvxTableUsageForm::TNvxTableUsageForm(QWidget* Parent) : QDialog(Parent) {
  BuildWindow();
  // The timer is only prepared here; it starts in SetActive.
  timer_.setInterval(kUsageRefreshMs);
  QObject::connect(&timer_, &QTimer::timeout, this, [this] { Refresh(); });
}

TNvxTableUsageForm::~TNvxTableUsageForm() {
  timer_.stop();
  if (table_ != nullptr) table_->Close();
}

void TNvxTableUsageForm::BuildWindow() {
  setSizeGripEnabled(true);
  setMinimumSize(570, 300);
  auto* layout = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  layout->addLayout(grid);
  UserCountLabel = AddUsageCounter(*grid, 0, u"Sitzungen"_qs, u"Anzahl der Sitzungen, die diese Tabelle benutzen."_qs);
  LockCountLabel = AddUsageCounter(*grid, 1, u"Sperren"_qs,
                                   u"Anzahl der Lesesperren auf die Tabelle, bei -1 existiert eine Schreibsperre."_qs);
  UpdateCountLabel = AddUsageCounter(*grid, 2, u"Änderungen"_qs,
                                     u"Anzahl der Änderungen in der Tabelle seit dem Öffnen durch die erste Sitzung."_qs);
  WaitCountLabel = AddUsageCounter(*grid, 3, u"Wartende Sitzungen"_qs,
                                   u"Anzahl der Sitzungen, die darauf warten eine Sperre einzurichten"_qs);
  WaitRWCountLabel = AddUsageCounter(*grid, 4, u"Wartende Sitzungen"_qs,
                                     u"Anzahl der Sitzungen, die darauf warten eine Sperre hochzustufen"_qs);
  UsageListView = new QTreeWidget;
  UsageListView->setToolTip(u"Sitzungen, die die Tabelle verwenden"_qs);
  UsageListView->setHeaderLabels({u"Sitzung"_qs, u"Sitzung Id"_qs, u"Editierte Datensätze"_qs, u"Sperren"_qs});
  UsageListView->setRootIsDecorated(false);
  UsageListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
  UsageListView->setSelectionBehavior(QAbstractItemView::SelectRows);
  UsageListView->setSortingEnabled(true);
  UsageListView->sortByColumn(0, Qt::AscendingOrder);
  layout->addWidget(UsageListView);
}

void TNvxTableUsageForm::SetTable(const nvx::dataset::TNvxTable& Table) {
  // Stops the timer and closes the former table before it is replaced.
  SetActive(false);
  table_ = std::make_unique<nvx::dataset::TNvxTable>();
  // The form works on a table object of its own, so opening and closing it here leaves the
  // caller's object alone.
  table_->Assign(Table);
  table_->SetDatabaseName(Table.DatabaseName());
  source_ = [this] { return table_->GetTableUsage(); };
  // The own session is not known until SetActive has opened the table.
  ownSession_.reset();
  previous_.reset();
  std::string name = Table.TableName();
  const size_t slash = name.find_last_of("/\\");
  // The folder goes first, so that a dot in a folder name cannot be taken for the extension:
  // "data.old/Kunden.dat" becomes "Kunden.dat" and then "Kunden".
  if (slash != std::string::npos) name.erase(0, slash + 1);
  const size_t dot = name.find_last_of('.');
  if (dot != std::string::npos) name.erase(dot);
  setWindowTitle(u"Überwachung von Tabelle %1"_qs.arg(QString::fromStdU16String(NvxAnsiToWide(name))));
}

void TNvxTableUsageForm::SetUsageSource(TUsageSource Source, uint32_t OwnSession) {
  SetActive(false);
  // Without an own table SetActive has nothing to open or close and only switches the timer.
  table_.reset();
  source_ = std::move(Source);
  ownSession_ = OwnSession;
  previous_.reset();
}

void TNvxTableUsageForm::SetActive(bool Value) {
  // The running timer is the only record of the active state, so repeated calls with the same
  // value do nothing.
  if (Value == timer_.isActive()) return;
  try {
    if (table_ != nullptr) {
      if (Value) {
        table_->Open();
        // The connection number exists only once the table is open; RebuildList compares it with
        // each entry's Identity to find the own row.
        ownSession_ = static_cast<uint32_t>(table_->GetDatabase().ConnectionId());
      } else {
        table_->Close();
      }
    }
  } catch (const std::exception& Error) {
    platform::ui::DialogService::Message(this, platform::ui::TMessageKind::Error, QString::fromUtf8(Error.what()));
    return;
  }
  if (!Value) {
    timer_.stop();
    return;
  }
  // Forgetting the last snapshot forces a full redraw at activation, even if nothing has changed
  // since the last time.
  previous_.reset();
  timer_.start();
  Refresh();
}

void TNvxTableUsageForm::TickFailed(const QString& Message) {
  timer_.stop(); // first, so that the message box's event loop runs no further tick
  if (table_ != nullptr) table_->Close();
  platform::ui::DialogService::Message(this, platform::ui::TMessageKind::Error, Message);
}

void TNvxTableUsageForm::Refresh() {
  // RebuildList processes events between rows, so a timer tick can arrive here while a refresh is
  // still running; it is dropped, not queued.
  if (refreshing_ || !source_) return; // a tick while the list is being built
  refreshing_ = true;
  try {
    const TNvxTableUsage usage = source_();
    if (!SameAsPrevious(usage)) {
      ShowCounters(usage);
      RebuildList(usage);
      // Kept only after the display was built, so a snapshot whose display failed is not taken for
      // one already shown.
      previous_ = usage;
    }
    UsageListView->setFocus();
  } catch (const std::exception& Error) {
    refreshing_ = false;
    TickFailed(QString::fromUtf8(Error.what()));
    return;
  } catch (...) {
    // The guard is released before the message appears, as the early return skips the line at the
    // end; left set, it would block every later refresh.
    refreshing_ = false;
    TickFailed(u"Retrieving table usage"_qs);
    return;
  }
  refreshing_ = false;
}

bool TNvxTableUsageForm::SameAsPrevious(const TNvxTableUsage& Usage) const {
  if (!previous_) return false;
  const TNvxTableUsage& before = *previous_;
  if (before.SessionCount != Usage.SessionCount || before.LockState != Usage.LockState ||
      before.WaitingCount != Usage.WaitingCount || before.UpgradeWaiting != Usage.UpgradeWaiting ||
      before.ChangeCounterLow != Usage.ChangeCounterLow)
    return false;
  // A negative session count compares no entries, instead of turning into a huge unsigned number.
  const size_t compared = static_cast<size_t>(std::max(Usage.SessionCount, 0));
  for (size_t i = 0; i < compared; ++i) {
    // The lists may be shorter than the session count, so each index is checked in both. With a
    // count of 3 and entry 2 present only in the earlier snapshot, the two differ.
    const bool inBefore = i < before.Entries.size(), inNow = i < Usage.Entries.size();
    if (inBefore != inNow) return false;
    if (inNow && !SameUsageEntry(before.Entries[i], Usage.Entries[i])) return false;
  }
  return true;
}

void TNvxTableUsageForm::ShowCounters(const TNvxTableUsage& Usage) {
  QPalette palette = LockCountLabel->palette();
  // The normal colour is taken from the form, not from the label, which may still be red from an
  // earlier write lock.
  palette.setColor(QPalette::WindowText, Usage.LockState < 0 ? QColor(Qt::red) : this->palette().color(QPalette::WindowText));
  LockCountLabel->setPalette(palette);
  LockCountLabel->setText(UsageLockText(Usage.LockState));
  UserCountLabel->setText(QString::number(Usage.SessionCount));
  UpdateCountLabel->setText(QString::number(Usage.ChangeCounterLow));
  WaitCountLabel->setText(QString::number(Usage.WaitingCount));
  WaitRWCountLabel->setText(QString::number(Usage.UpgradeWaiting));
}

void TNvxTableUsageForm::RebuildList(const TNvxTableUsage& Usage) {
  ++rebuilds_;
  UsageListView->setUpdatesEnabled(false);
  UsageListView->clear();
  QTreeWidgetItem* own = nullptr;
  for (const TNvxTableUsageEntry& entry : Usage.Entries) {
    // Unused entries get no row, so the list can be shorter than the snapshot.
    if (!entry.InUse) continue;
    auto* row = new QTreeWidgetItem(UsageListView);
    row->setText(0, QString::fromStdU16String(NvxAnsiToWide(entry.SessionName)));
    row->setText(1, QString::number(entry.Identity));
    row->setText(2, QString::number(entry.LockedRecord));
    row->setText(3, UsageLockText(entry.TableLock));
    row->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
    row->setTextAlignment(3, Qt::AlignRight | Qt::AlignVCenter);
    const bool isOwn = ownSession_ && entry.Identity == *ownSession_;
    row->setData(0, Qt::UserRole, isOwn ? 1 : 0);
    row->setIcon(0, QApplication::style()->standardIcon(isOwn ? QStyle::SP_ComputerIcon : QStyle::SP_DriveNetIcon));
    // Sorting is on and rows may move while they are filled, so the own row is remembered by
    // pointer and not by index. It is selected after the loop.
    if (isOwn) own = row;
    QCoreApplication::processEvents(); // the window stays responsive; Refresh is guarded
  }
  if (own != nullptr) UsageListView->setCurrentItem(own);
  UsageListView->setUpdatesEnabled(true);
}

void TNvxTableUsageForm::closeEvent(QCloseEvent* Event) {
  SetActive(false);
  QDialog::closeEvent(Event);
}

// Accepting or rejecting a dialog ends here without a close event, so both ways out stop the
// monitoring. When closing runs through both, the second SetActive(false) finds the timer stopped
// and returns.
void TNvxTableUsageForm::done(int Result) {
  SetActive(false);
  QDialog::done(Result);
}

} // namespace designers
