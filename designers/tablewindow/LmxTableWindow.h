#pragma once
// The table window: a data window that shows one table in a grid instead of
// a form file. The grid is laid out by the standard format (every column but
// relations, widths fitted to the header and the rows first in view) or by
// the layout the user shaped and the window's configuration stored. Three
// commands of the View menu change the layout: its format, the standard
// format and the font.

#include <memory>

#include "designers/tablewnd/LmxTableLayout.h"
#include "forms/window/LmxDataWnd.h"

class QAction;

namespace controls {
class TLmxDataGrid;
}

namespace designers {

class TLmxTableWindow : public nvx::forms::TLmxDataWindow {
public:
  explicit TLmxTableWindow(QWidget* Owner = nullptr);
  ~TLmxTableWindow() override;

  std::unique_ptr<TLmxFormConfiguration> CreateConfiguration() override;
  // The stored layout when the configuration has one, else the standard
  // format with fitted columns; then the data window's placement.
  void RestorePlacement(const TLmxFormConfiguration* Configuration) override;
  // The layout as it is now when the user changed it (empty for the standard
  // format); an unchanged layout leaves the stored one.
  void SavePlacement(TLmxFormConfiguration& Configuration, uint8_t OpenAtClose) override;

  // The window's grid (null before the controls are built or when the
  // layout holds none).
  controls::TLmxDataGrid* Grid() const noexcept { return grid_; }
  const TLmxTableLayout& Layout() const noexcept { return layout_; }

  // The standard format over the table's columns, built anew.
  void BuildDefaultGrid();
  // The window's form becomes a copy of Layout, built.
  void ApplyGridLayout(const nvx::forms::TLmxMask& Layout);

  // ---- the View menu's commands (they do nothing without a grid)
  // "S&chriftart...": format 0 and the grid take the chosen font.
  void ChooseFont();
  // "S&tandard-Format": the grid's columns rebuilt over the table, fitted.
  void ChooseStandardFormat();
  // "&Format...": the grid format dialog on the grid; true when confirmed.
  bool EditGridFormat();
  QAction& FormatAction() const noexcept { return *formatAction_; }
  QAction& StandardFormatAction() const noexcept { return *standardFormatAction_; }
  QAction& FontAction() const noexcept { return *fontAction_; }

  // ---- the format dialog's callbacks
  // An empty entry and "<Formel-Assistent>".
  static std::vector<std::string> GridActionList();
  bool EditGridFormula(bool IsCondition, std::string& Formula);
  bool EditGridText(std::string& Text);
  // Compiles Text in the window's module; an error is shown (element and
  // property as ElementName "." PropertyName) and gives false.
  bool CheckGridText(const std::string& ElementName, const std::string& Text, const std::string& PropertyName,
                     bool Condition);

private:
  void FindGrid();
  void GridChanged();
  void AddViewCommands();
  void UpdateGridCommands();

  TLmxTableLayout layout_;
  controls::TLmxDataGrid* grid_ = nullptr;
  // Changes the window makes itself are no user's change of the layout.
  bool ownChange_ = false;
  QAction* formatAction_ = nullptr;
  QAction* standardFormatAction_ = nullptr;
  QAction* fontAction_ = nullptr;
};

} // namespace designers
