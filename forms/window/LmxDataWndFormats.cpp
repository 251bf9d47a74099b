/*
 * Carries grid layouts between live grids, plain descriptions and a saved configuration. For
 * saving, DescribeGrid reads each grid and SaveDataWindowLayout stores the result; for restoring,
 * RestoreDataWindowLayout rearranges the descriptions and LayOutGrid then moves the real columns.
 * Columns are matched by name, so a saved layout still applies after columns were added or
 * removed.
 */
#include "forms/window/LmxDataWndFormats.h"

#include <memory>
#include <utility>

#include "controls/grid/LmxControlsGrid.h"
#include "foundation/NvxCodePage.h"
#include "foundation/NvxString.h"

namespace nvx::forms {

int32_t TLmxGridLayout::FindGridColumn(std::string_view ColumnName) const {
  for (size_t i = 0; i < Columns.size(); ++i)
    if (NvxSameText(Columns[i].ColumnName, ColumnName)) return static_cast<int32_t>(i);
  return -1;
}

// To counts positions after the removal: moving 0 to 2 in A B C D gives B C A D. Indexes out of
// range are ignored.
void TLmxGridLayout::MoveColumn(int32_t From, int32_t To) {
  const auto count = static_cast<int32_t>(Columns.size());
  if (From < 0 || From >= count || To < 0 || To >= count || From == To) return;
  TLmxGridColumnLayout moved = std::move(Columns[static_cast<size_t>(From)]);
  Columns.erase(Columns.begin() + From);
  Columns.insert(Columns.begin() + To, std::move(moved));
}

TLmxGridFormatList BuildGridFormats(std::string_view WindowName, const std::vector<TLmxGridLayout>& Grids) {
  TLmxGridFormatList list;
  list.Name = WindowName;
  for (const TLmxGridLayout& grid : Grids) {
    auto format = std::make_unique<TLmxGridFormat>();
    format->Name = grid.Name;
    for (const TLmxGridColumnLayout& column : grid.Columns)
      format->AddColumn(column.ColumnName, column.Caption, column.Width);
    list.Formats.push_back(std::move(format));
  }
  return list;
}

void SaveDataWindowLayout(TLmxDataWindowConfiguration& Configuration, const TLmxDataWindowLayout& Layout) {
  Configuration.GridFormats = BuildGridFormats(Layout.WindowName, Layout.Grids);
  Configuration.IndexName = Layout.IndexName;
  // RestoreDataWindowLayout reads any negative page as none.
  Configuration.ActivePage = Layout.ActivePage.value_or(-1);
}

void ApplyGridFormat(TLmxGridFormat& Format, TLmxGridLayout& Grid) {
  // Runs backwards so that an erase does not shift entries still to be tested.
  for (size_t i = Format.Columns.size(); i-- > 0;)
    if (Grid.FindGridColumn(Format.Columns[i].ColumnName) < 0)
      Format.Columns.erase(Format.Columns.begin() + static_cast<std::ptrdiff_t>(i));
  // Every entry left names a grid column, so the search succeeds. With grid A B C and entries C A,
  // C moves from 2 to 0, giving C A B; A is then already at 1, and B ends up last.
  for (size_t i = 0; i < Format.Columns.size(); ++i) {
    const int32_t at = Grid.FindGridColumn(Format.Columns[i].ColumnName);
    if (at != static_cast<int32_t>(i)) Grid.MoveColumn(at, static_cast<int32_t>(i));
  }
  for (TLmxGridColumnLayout& column : Grid.Columns) {
    const int32_t entry = Format.IndexOfColumn(column.ColumnName);
    if (entry >= 0) column.Width = Format.GetWidth(entry);
  }
}

// List is not const because ApplyGridFormat removes stale entries from it, so restoring also
// alters the configuration passed in.
void ApplyGridFormats(TLmxGridFormatList& List, std::vector<TLmxGridLayout>& Grids) {
  for (TLmxGridLayout& grid : Grids)
    if (TLmxGridFormat* format = List.FindFormat(grid.Name)) ApplyGridFormat(*format, grid);
}

std::optional<int32_t> RestoreDataWindowLayout(TLmxDataWindowConfiguration& Configuration,
                                               std::vector<TLmxGridLayout>& Grids,
                                               std::optional<int32_t> PageCount) {
  if (!Configuration.GridFormats.Formats.empty()) ApplyGridFormats(Configuration.GridFormats, Grids);
  const int32_t page = Configuration.ActivePage;
  // With 2 pages a saved page 1 is returned, while 2 gives none.
  if (page < 0 || !PageCount || page >= *PageCount) return std::nullopt;
  return page;
}

TLmxGridLayout DescribeGrid(controls::TLmxDataGrid& Grid) {
  TLmxGridLayout layout{Grid.GetLmxName(), {}};
  controls::TLmxDataGridColumns& columns = Grid.DataGridColumns();
  for (int i = 0; i < columns.Count(); ++i) {
    // A column without a format control is still listed, with empty name and caption, so that
    // positions match the grid's.
    const controls::TLmxLabel* format = columns.GetColumn(i).FormatControl();
    layout.Columns.push_back({format ? format->GetLmxName() : std::string(),
                              format ? NvxWideToAnsi(format->Caption().toStdU16String()) : std::string(),
                              Grid.GetColumnWidth(i)});
  }
  return layout;
}

void LayOutGrid(const TLmxGridLayout& Layout, controls::TLmxDataGrid& Grid) {
  int32_t place = 0;
  for (const TLmxGridColumnLayout& column : Layout.Columns) {
    // Described anew in each round, because every move shifts the positions of other columns.
    const int32_t at = DescribeGrid(Grid).FindGridColumn(column.ColumnName);
    if (at < 0) continue;
    if (at != place) Grid.MoveColumn(at, place);
    // Widths go by position, so this must follow the move.
    Grid.SetColumnWidth(place, column.Width);
    // Advances only for columns found, so a missing name leaves no gap: layout A X B puts B at
    // place 1.
    ++place;
  }
}

} // namespace nvx::forms
