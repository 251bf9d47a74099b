#pragma once
// The data window's saved layout, apart from the window: what it keeps of its
// grids (column order and widths), its index and its page in a data-window
// configuration, and how a saved configuration lays the grids out again. It
// works on plain descriptions of the grids, so that the window only describes
// its grids before saving and carries the result over to them after restoring.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "forms/config/LmxDataWndConfig.h"

namespace controls {
class TLmxDataGrid;
}

namespace nvx::forms {

struct TLmxGridColumnLayout {
  std::string ColumnName; // the name of the column's format control
  std::string Caption;    // the format control's text
  int32_t Width = 0;      // pixels
};

// One grid of the window, its columns in their current order.
struct TLmxGridLayout {
  std::string Name; // the grid's LmxName
  std::vector<TLmxGridColumnLayout> Columns;

  // The index of the column whose name equals ColumnName (case blind), or -1.
  int32_t FindGridColumn(std::string_view ColumnName) const;
  // As the grid moves a column: taken out at From, put in at To.
  void MoveColumn(int32_t From, int32_t To);
};

// What the window describes of itself when it saves its placement.
struct TLmxDataWindowLayout {
  std::string WindowName;            // the window's element name
  std::vector<TLmxGridLayout> Grids; // in component order
  std::string IndexName;             // the table's index; empty: record-number order
  std::optional<int32_t> ActivePage; // none without a page control
};

// A list named WindowName with one format per grid, its columns in order with
// name, caption and width; Extra stays empty.
TLmxGridFormatList BuildGridFormats(std::string_view WindowName, const std::vector<TLmxGridLayout>& Grids);

// The window's part of saving: the configuration's grid formats are replaced
// by the grids' layout, IndexName and ActivePage (-1 without a page control)
// set.
void SaveDataWindowLayout(TLmxDataWindowConfiguration& Configuration, const TLmxDataWindowLayout& Layout);

// Lays Grid out by Format: entries naming no column of the grid are dropped
// from the format (last first), the remaining entries' columns are moved to
// the entries' places in order, and every column with an entry takes its
// width. Columns without an entry keep their width and come after the
// others.
void ApplyGridFormat(TLmxGridFormat& Format, TLmxGridLayout& Grid);

// ApplyGridFormat for every grid that has a format of its name (case blind);
// the other grids stay as designed.
void ApplyGridFormats(TLmxGridFormatList& List, std::vector<TLmxGridLayout>& Grids);

// The window's part of restoring: the grids laid out by the configuration's
// formats (when it has any), and the page to show: the saved one when it is 0
// or more and the window has a page control (PageCount pages; a page beyond
// them is not shown), else none. The index is not applied here: the frame
// hands Configuration.IndexName to the window's initialisation.
std::optional<int32_t> RestoreDataWindowLayout(TLmxDataWindowConfiguration& Configuration,
                                               std::vector<TLmxGridLayout>& Grids,
                                               std::optional<int32_t> PageCount);

// What a grid of the window shows now: its LmxName, and per column its format
// control's name and text and the column's width.
TLmxGridLayout DescribeGrid(controls::TLmxDataGrid& Grid);
// Carries a restored layout over to the grid it describes: every column of
// Layout is moved to its place and takes its width; names the grid does not
// have are passed over.
void LayOutGrid(const TLmxGridLayout& Layout, controls::TLmxDataGrid& Grid);

} // namespace nvx::forms
