#pragma once
// The table usage monitor: who uses a table and which locks exist, taken
// from the engine's usage snapshot once a second while the window is
// active. An unchanged snapshot leaves the list as it is (the selection
// stays); a snapshot that cannot be taken is reported once and stops the
// refreshing, the last display staying.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include <QDialog>
#include <QTimer>

#include "api/dataset/NvxTableUsage.h"

class QLabel;
class QTreeWidget;

namespace nvx::dataset {
class TNvxTable;
}

namespace designers {

class TNvxTableUsageForm : public QDialog {
public:
  using TUsageSource = std::function<nvx::dataset::TNvxTableUsage()>;

  explicit TNvxTableUsageForm(QWidget* Parent = nullptr);
  ~TNvxTableUsageForm() override;

  // The own table takes Table's settings; the snapshots are its.
  void SetTable(const nvx::dataset::TNvxTable& Table);
  // Snapshots from Source instead of a table; OwnSession marks the own row.
  void SetUsageSource(TUsageSource Source, uint32_t OwnSession);
  // Opens or closes the own table and starts or stops the refreshing; true
  // refreshes at once. Nothing when the state is already Value.
  void SetActive(bool Value);
  bool Active() const { return timer_.isActive(); }
  // One refresh, as at every tick.
  void Refresh();

  QLabel* UserCountLabel = nullptr;
  QLabel* LockCountLabel = nullptr;
  QLabel* UpdateCountLabel = nullptr;
  QLabel* WaitCountLabel = nullptr;
  QLabel* WaitRWCountLabel = nullptr;
  // Columns "Sitzung", "Sitzung Id", "Editierte Datensätze", "Sperren";
  // a row's image (0 another session, 1 the own one) is its Qt::UserRole data.
  QTreeWidget* UsageListView = nullptr;
  // The number of list rebuilds so far.
  int Rebuilds() const noexcept { return rebuilds_; }

protected:
  void closeEvent(QCloseEvent* Event) override;
  void done(int Result) override;

private:
  void BuildWindow();
  bool SameAsPrevious(const nvx::dataset::TNvxTableUsage& Usage) const;
  void ShowCounters(const nvx::dataset::TNvxTableUsage& Usage);
  void RebuildList(const nvx::dataset::TNvxTableUsage& Usage);
  void TickFailed(const QString& Message);

  std::unique_ptr<nvx::dataset::TNvxTable> table_;
  TUsageSource source_;
  std::optional<uint32_t> ownSession_;
  std::optional<nvx::dataset::TNvxTableUsage> previous_;
  QTimer timer_;
  bool refreshing_ = false;
  int rebuilds_ = 0;
};

} // namespace designers
