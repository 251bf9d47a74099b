#pragma once
// The grid layout of a table window, apart from the window itself: the form
// of the standard format (one grid over all columns but relations), the two
// flags that record what happened to the layout, and what the window stores
// when it closes (nothing while unmodified, an empty layout for the standard
// format, else its current form). Reading a stored configuration that is
// damaged gives none, with a message, so the standard format is shown.

#include <memory>
#include <vector>

#include <QString>

#include "forms/config/LmxDataWndConfig.h"
#include "forms/model/LmxMask.h"

class QWidget;

namespace designers {

class TLmxTableLayout {
public:
  // One page of 640 x 400 pixels in form units with one grid element over
  // it: the window's own table ("#"), captions on its sub-form's first page,
  // fields on the second, relation columns left out; the 8 default formats.
  static std::unique_ptr<nvx::forms::TLmxMask> BuildStandardLayout(const std::vector<nvx::forms::TLmxColumnInfo>& Columns);
  // A stored layout is one with a page.
  static bool HasStoredLayout(const TLmxTableWindowConfiguration* Configuration);

  // ---- what happened to the layout
  bool LayoutModified() const noexcept { return layoutModified_; }
  bool StandardFormat() const noexcept { return standardFormat_; }
  void StandardLayoutBuilt() { standardFormat_ = true; }
  // The format dialog closed: a confirmed change makes the layout the
  // user's; a cancelled dialog keeps an earlier modification.
  void FormatDialogClosed(bool Confirmed);
  void StandardFormatChosen();
  void FontChanged() { layoutModified_ = true; }
  // A column's formula or text edited from the format dialog.
  void ColumnEdited() { layoutModified_ = true; }
  void GridChanged();

  // At closing: Current is the window's form as its controls are now.
  void Store(TLmxTableWindowConfiguration& Configuration, const nvx::forms::TLmxMask& Current) const;

private:
  bool layoutModified_ = false;
  bool standardFormat_ = false;
};

// Reads a table window's configuration (Version: the configuration file's).
// A damaged one (cut short, another layout version) is shown as a message on
// Parent and gives none.
std::unique_ptr<TLmxTableWindowConfiguration> LmxReadTableWindowConfiguration(platform::Stream& Stream, int16_t Version,
                                                                               QWidget* Parent);

} // namespace designers
