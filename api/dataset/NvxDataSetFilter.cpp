// TNvxDataSet: filters. The cursor evaluates them: an SQL filter text marks
// the matching records (the engine writes it as its own condition, or
// refuses it), and while Filtered the cursor shows only its marked records.
// OnFilterRecord is asked on top of that, record by record, when fetching.
#include "api/cursor/NvxEngCursor.h"
#include "api/dataset/NvxDataSet.h"
#include "api/dataset/NvxDataSetEngineValues.h"
#include "api/dataset/NvxDataSetMessages.h"
#include "foundation/NvxCodePage.h"

namespace nvx::dataset {

using platform::dataset::TFilterOption;
using platform::dataset::TFilterOptions;

namespace {

int16_t FilterFlags(TFilterOptions Options) noexcept {
  int16_t flags = kMarkMatches;
  if (Options.Contains(TFilterOption::foCaseInsensitive)) flags |= kIgnoreCase;
  if (!Options.Contains(TFilterOption::foNoPartialCompare)) flags |= kPartialTexts;
  return flags;
}

} // namespace

int16_t TNvxDataSet::SwitchMarkedOnly(bool On) {
  const int16_t result = NvxCursorSetMarkedOnly(cursorHandle_, On ? 1 : 0);
  if (result == 0 || !On) markedOnly_ = On && result == 0;
  return result;
}

void TNvxDataSet::SetMarkedOnly(bool On) {
  const int16_t result = SwitchMarkedOnly(On);
  // Leaving mark mode when the cursor is not in it (-15) changes nothing.
  if (On) CheckResult(result, msg::kSettingFilter);
}

void TNvxDataSet::ApplyFilter(const std::u16string& Text, const std::u16string& Words, TFilterOptions Options) {
  if (Filtered() && HasFilterTexts()) SetMarkedOnly(false);
  int32_t result = 0;
  if (!Text.empty()) result = NvxCursorSetSqlFilter(cursorHandle_, Text.c_str(), FilterFlags(Options));
  if (Filtered() && (!Text.empty() || !Words.empty())) SetMarkedOnly(true);
  CheckResult(result, msg::kSettingFilter);
  filterApplied_ = true;
}

void TNvxDataSet::ApplyCurrentFilter() {
  if (!filterApplied_) ApplyFilter(filterWide_, wordFilter_, FilterOptions());
}

void TNvxDataSet::SetFilterText(const std::string& Text) { SetFilterWide(NvxAnsiToWide(Text)); }

void TNvxDataSet::SetFilterWide(const std::u16string& Text) {
  if (Active()) {
    CheckBrowseMode();
    if (Text != filterWide_) {
      if (Filtered()) ApplyFilter(Text, wordFilter_, FilterOptions());
      else filterApplied_ = false;
    }
  }
  StoreFilterText(NvxWideToAnsi(Text));
  filterWide_ = Text;
  if (Active() && Filtered()) First();
}

void TNvxDataSet::SetWordFilter(const std::u16string& Text) {
  if (Active()) {
    CheckBrowseMode();
    if (Text != wordFilter_) {
      if (Filtered()) ApplyFilter(filterWide_, Text, FilterOptions());
      else filterApplied_ = false;
    }
  }
  wordFilter_ = Text;
  if (Active() && Filtered()) First();
}

void TNvxDataSet::SetFilterOptions(TFilterOptions Options) {
  if (Active()) {
    CheckBrowseMode();
    if (Options != FilterOptions()) {
      if (Filtered()) ApplyFilter(filterWide_, wordFilter_, Options);
      else filterApplied_ = false;
    }
  }
  StoreFilterOptions(Options);
  if (Active() && Filtered()) First();
}

void TNvxDataSet::SetFiltered(bool Value) {
  if (!Active()) {
    StoreFiltered(Value);
    return;
  }
  CheckBrowseMode();
  if (Value == Filtered()) return;
  if (Value) {
    ApplyCurrentFilter();
    if (HasFilterTexts()) SetMarkedOnly(true);
  } else if (HasFilterTexts()) {
    SetMarkedOnly(false);
  }
  StoreFiltered(Value);
  First();
}

} // namespace nvx::dataset
