#pragma once
// The data window as its record controller's and its program commands'
// window: TLmxDataWndCommandWindow owns the window's record controller and
// the dispatcher of its language object, and answers both on the window's
// real parts (selection, modes, views, pages, tab target, the search
// operations of its actions, its controls' language objects, its errors).
// The window owns one; grids over other tables get a controller of their
// own here, whose refreshes reach the same window.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "forms/window/LmxDataController.h"
#include "forms/window/LmxDataWndCommands.h"

namespace controls {
class TLmxDataGrid;
enum class TLmxGridCommand;
}

namespace nvx::forms {

class TLmxDataWindow;

class TLmxDataWndCommandWindow final : public ILmxControllerWindow, public ILmxCommandWindow {
public:
  explicit TLmxDataWndCommandWindow(TLmxDataWindow& Window);
  ~TLmxDataWndCommandWindow() override;
  TLmxDataWndCommandWindow(const TLmxDataWndCommandWindow&) = delete;
  TLmxDataWndCommandWindow& operator=(const TLmxDataWndCommandWindow&) = delete;

  TLmxDataController& Controller() noexcept { return controller_; }
  TLmxDataWndCommands& Commands() noexcept { return commands_; }
  // The controller follows the window's table (call when it changes).
  void TableChanged();
  // The grid's record commands (1201 .. 1221) and its context menu reach a
  // controller: the window's for a grid over the window's table (OwnTable
  // null), else one of the grid's own over OwnTable.
  void ConnectGrid(controls::TLmxDataGrid& Grid, nvx::dataset::TNvxTable* OwnTable);
  // The controller of Grid's records (the window's unless the grid shows
  // another table).
  TLmxDataController& GridController(const controls::TLmxDataGrid& Grid);
  // A command of the grid's context menu on the grid's records: undo the
  // record, delete it (asked first; only with the window's delete command
  // enabled and the grid allowing it), move, mark.
  void RunGridCommand(controls::TLmxDataGrid& Grid, controls::TLmxGridCommand Command);
  // Ctrl+Del in Grid: its record deleted after the question, when the
  // grid and the window's delete command allow it.
  void DeleteGridRecord(controls::TLmxDataGrid& Grid);
  // The last modal result a command set (0: none).
  int32_t ModalResult() const noexcept { return modalResult_; }

  // ---- ILmxControllerWindow
  void RefreshGrids() override;
  void RefreshGridMarks(const nvx::dataset::TNvxDataSet& DataSet) override;
  void ReloadGrids() override;
  void UpdateMarkAction() override;
  void UpdateStatusBar() override;
  void RefreshFormulas() override;
  void ClearLastSearchKey() override;
  void SelectSortOrderEntry(int32_t Entry) override;
  void SyncCursorsToModule(bool Flag) override;

  // ---- ILmxCommandWindow
  TLmxDataController& RecordController() override { return controller_; }
  nvx::dataset::TNvxTable* CommandTable() override;
  int32_t ShowModalSelection(const std::string& Hint, int32_t Mode, std::vector<int32_t>& Selection) override;
  int32_t SelectionState() const override;
  void EndSelection(int32_t Result) override;
  bool IsModalForm() const override;
  // Shown as a dialog, the result ends it (LmxDataWndSelection).
  void SetModalResult(int32_t Result) override;
  void CloseFromCommand() override;
  bool EditMode() const override;
  void SetEditMode(bool Value) override;
  bool AppendMode() const override;
  void SetAppendMode(bool Value) override;
  bool GetFormView() const override;
  void SetFormView(bool Value) override;
  int32_t ShowPage(int32_t Code) override;
  void SetTabTarget(int32_t Forward, int32_t Backward, int32_t ForwardPage, int32_t BackwardPage) override;
  void SetFirstSheetColor(int32_t Color) override;
  void SetWindowState(TLmxWindowState State) override;
  void RefreshFromCommand() override;
  void ImportRecords() override;
  void ExportRecords() override;
  int32_t SearchAndReplace(const std::string& Condition, const std::string& Replacement) override;
  std::string& LastSearchKey() override;
  void NextByIndex(const std::string& Index) override;
  void Coupling(const std::string& FieldName, const std::string& Comment, const std::string& Form) override;
  int32_t AppendLinkedRecords(const std::string& Table, const std::string& Comment, const std::string& Form,
                              int32_t Mode) override;
  void ShowLinkedRecords(const std::string& Table, bool FormView, const std::string& Comment,
                         const std::string& Form) override;
  int64_t FindControlObject(const std::string& Name) override;
  bool ControlObjectAt(int32_t Index, int64_t& Handle) override;
  void ShowCommandError(const std::string& Text) override;

private:
  bool CanDeleteInGrid(const controls::TLmxDataGrid& Grid) const;
  void RunGridCommandOn(TLmxDataController& Controller, controls::TLmxDataGrid& Grid, controls::TLmxGridCommand Command);

  TLmxDataWindow& window_;
  TLmxDataController controller_;
  TLmxDataWndCommands commands_;
  std::vector<std::unique_ptr<TLmxDataController>> gridControllers_;
  int32_t modalResult_ = 0;
};

} // namespace nvx::forms
