#pragma once
// A data link that tells its owner whenever the data set it shows opens or
// closes, scrolls or changes: the status bar and the form's formulas follow
// the window's record through it.

#include <functional>
#include <utility>

#include "platform/dataset/DataLink.h"

namespace nvx::forms {

class TLmxRecordLink final : public platform::dataset::TDataLink {
public:
  explicit TLmxRecordLink(std::function<void()> Changed) : changed_(std::move(Changed)) {}

protected:
  void ActiveChanged() override { changed_(); }
  void DataSetChanged() override { changed_(); }
  void DataSetScrolled(int32_t) override { changed_(); }

private:
  std::function<void()> changed_;
};

} // namespace nvx::forms
