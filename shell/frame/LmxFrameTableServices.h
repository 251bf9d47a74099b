#pragma once
// The table services the frame gives its data windows: the import and export
// wizard on the window's table, and the table's statistics and usage monitor
// as modal windows over the frame.

#include "forms/window/LmxDataWndActions.h"
#include "forms/window/LmxDataWndSearch.h"

class QWidget;

class TLmxFrameTableServices final : public nvx::forms::ILmxRecordTransfer, public nvx::forms::ILmxTableInformation {
public:
  // Owner: the windows' parent (the frame).
  explicit TLmxFrameTableServices(QWidget& Owner) : owner_(Owner) {}

  void Run(nvx::dataset::TNvxTable& Table, bool Import) override;
  void ShowStatistics(nvx::dataset::TNvxTable& Table) override;
  void ShowUsage(nvx::dataset::TNvxTable& Table) override;

private:
  QWidget& owner_;
};
