#pragma once
// The data grid: shows a connection field element (-1) as a table of records,
// one row per record and one column per pair of the element's sub-form (a
// header label on page 1, the matching edit element on page 2). Its rows come
// from a windowed model (LmxGridModel.h); its selection shows the record marks;
// it has a German context menu of record commands.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QPointer>
#include <QTableView>

#include "controls/core/LmxControlBase.h"
#include "controls/grid/LmxGridModel.h"
#include "controls/static/LmxControlsLabel.h"
#include "platform/ui/UiEditStyle.h"

namespace platform::dataset {
class TDataSource;
} // namespace platform::dataset

class QMenu;

namespace controls {

class TLmxGridDataLink;
class TLmxGridTableRecords;


class ELmxDataGrid : public platform::Exception {
public:
  using Exception::Exception;
};

// One column: the header label (caption, width, alignment) and the edit
// control that is the template of the cell editor. The column frees both
// unless one went first (their owner or Qt parent freed it).
class TLmxDataGridColumn {
public:
  TLmxDataGridColumn(TLmxLabel* FormatControl, ILmxMaskControl* EditControl);
  ~TLmxDataGridColumn();
  TLmxDataGridColumn(const TLmxDataGridColumn&) = delete;
  TLmxDataGridColumn& operator=(const TLmxDataGridColumn&) = delete;

  TLmxLabel* FormatControl() const noexcept { return format_.data(); }
  ILmxMaskControl* EditControl() const noexcept { return edit_.isNull() ? nullptr : editControl_; }

private:
  QPointer<TLmxLabel> format_;
  QPointer<QWidget> edit_;
  ILmxMaskControl* editControl_;
};

class TLmxDataGridColumns {
public:
  TLmxDataGridColumn& Add(TLmxLabel* FormatControl, ILmxMaskControl* EditControl);
  void Clear();  // from the last column down
  void Delete(int Index);
  int Count() const noexcept { return static_cast<int>(items_.size()); }
  TLmxDataGridColumn& GetColumn(int Index) const { return *items_.at(static_cast<size_t>(Index)); }
  int IndexOfEditControl(const ILmxMaskControl* Control) const;
  void Move(int From, int To);

private:
  std::vector<std::unique_ptr<TLmxDataGridColumn>> items_;
};

// The record commands of the context menu, answered by the grid's record
// controller (the window's).
enum class TLmxGridCommand {
  UndoRecord, DeleteRecord, First, Prior, Next, Last, PriorMark, NextMark, SwitchMark, RemoveMarks
};

// The record commands of programs (1201 RowNum .. 1221 BySelection), which
// act on the grid's data set: answered by the record controller that the
// window hands the grid. Error is 0 when called; Operation is kLmxRead for
// each (a call whose result is wanted) and the record carries the call's
// arguments. The language class "DataGrid" declares all 21
// (controls/grid/LmxRecordCommands.h).
inline constexpr uint16_t kGridFirstRecordCommand = 1201, kGridLastRecordCommand = 1221;
using TLmxGridRecordCommand = std::function<void(uint16_t Operation, uint16_t Command, int16_t& Error,
                                                 TLmxMemberCall& Record)>;

// Builds the control of a sub-form element (the control factory).
using TLmxGridControlMaker = std::function<ILmxMaskControl*(const nvx::forms::TLmxMaskElement& Element, QWidget* Parent,
                                                            platform::ui::TUiOwner* Owner)>;

class TLmxDataGrid : public TLmxControl<QTableView> {
public:
  explicit TLmxDataGrid(QWidget* Parent = nullptr);
  ~TLmxDataGrid() override;

  // ---- ILmxMaskControl
  // A copy with this grid's elements, bound to this grid's data source.
  ILmxMaskControl* Clone(platform::ui::TUiOwner* Owner) override;
  std::unique_ptr<nvx::forms::TLmxMaskElement> CreateElement() override;
  void ReadProperties(const nvx::forms::TLmxMaskElement& Element) override;
  void WriteProperties(nvx::forms::TLmxMaskElement& Element) override;
  std::string GetElementType() const override { return "DataGrid"; }
  TLmxFrameType GetFrameType() const override { return frame_; }
  void SetFrameType(TLmxFrameType Type) override;
  // Members 0 to 7 as every control's; 1201 to 1221 through OnRecordCommand;
  // any other index is ignored.
  void EasyDispatch(uint16_t Operation, uint16_t Index, int16_t& ResultCode, TLmxMemberCall& Record) override;
  std::string GetOnEnterAction() const override { return onEnterAction_; }
  void SetOnEnterAction(const std::string& Action) override { onEnterAction_ = Action; }
  // The window's data source (a platform::dataset::TDataSource whose data
  // set is an engine table; null: none): the grid realizes its columns over
  // the table's records, binds the columns' edit controls to the source and
  // follows the data set's record.
  void SetDataSource(void* Source) override;
  platform::dataset::TDataSource* DataSource() const noexcept { return source_; }

  // ---- options
  bool ShowHeader() const;
  void SetShowHeader(bool Show);
  bool AllowScrolling() const;
  void SetAllowScrolling(bool Both);
  bool ShowIndicator() const;
  void SetShowIndicator(bool Show);
  bool AllowFormat() const;
  void SetAllowFormat(bool Allow);
  void SetColumnSizingLocked(bool Locked);
  bool ColumnSizingLocked() const noexcept { return sizingLocked_; }
  bool AllowAppend() const noexcept { return allowAppend_; }
  void SetAllowAppend(bool Allow) { allowAppend_ = Allow; }
  bool AllowEdit() const noexcept { return allowEdit_; }
  void SetAllowEdit(bool Allow);
  bool AllowDelete() const noexcept { return allowDelete_; }
  void SetAllowDelete(bool Allow) { allowDelete_ = Allow; }

  std::string TableName;
  std::string Sorting;
  std::string MasterName = "Form";

  // ---- appending: the window sets its modes, then UpdateAppending
  // decides whether new records may be appended (a detail table also
  // while editing).
  bool AppendMode = false;
  bool EditMode = false;
  void UpdateAppending(bool DetailTable);
  bool AppendingAllowed() const noexcept { return appending_; }

  // ---- sort order: the index whose description is Sorting
  void SetIndexes(ILmxGridIndexes* Indexes) noexcept { indexes_ = Indexes; }
  void ApplySorting();

  // ---- inspector
  void GetValue(const QString& PropName, QString& Text) override;
  QStringList GetValuesList(const QString& PropName) override;
  bool Filter(const QString& PropName) override;
  bool GetReadOnly(const QString& PropName) override;
  bool SetValue(const QString& PropName, const QString& Value) override;
  TLmxButtonType GetButtonType(const QString& PropName) override;
  // Called after TableName was changed in the inspector; fills its list.
  std::function<void()> OnTableChanged;
  std::function<QStringList()> OnListTables;

  // ---- colours: the cells' background
  void SetColor(TColor Color) override;

  // ---- columns
  TLmxDataGridColumns& DataGridColumns() noexcept { return columns_; }
  void SetControlMaker(TLmxGridControlMaker Maker) { controlMaker_ = std::move(Maker); }
  void AddColumn(TLmxLabel* FormatControl, ILmxMaskControl* EditControl);
  void ClearColumns();
  void NameColumnControls();
  // Builds the model's columns from DataGridColumns over Records: a column
  // whose field is missing is removed from DataGridColumns and gets no view
  // column; a formula label without a column name becomes a calculated
  // column (AddCalculatedField names its field). A new calculated field is
  // added only after the record being edited was posted (a record that
  // cannot be stored refuses the column with ELmxDataGrid, the edit kept),
  // and the current record stays current.
  void RealizeColumns(ILmxGridRecords* Records);
  std::function<void(const std::string& Field, TLmxFormulaLabel& Formula)> AddCalculatedField;
  // Each column as wide as its caption and the texts of the rows in view.
  void ApplyBestFit();
  int GetColumnWidth(int Index) const;
  void SetColumnWidth(int Index, int Width);
  void MoveColumn(int From, int To);
  TLmxGridModel& Model() noexcept { return model_; }
  // The records the columns were realized over (none: not yet).
  ILmxGridRecords* Records() const noexcept { return records_; }

  // ---- selection: the selected rows are the marked records; the user's
  // clicks and keys never change them (Shift extends nothing).
  void SelectMarkedRecords();
  void SelectFocusedRecord();
  void DeselectFocusedRecord();
  bool IsFocusedRecordSelected() const;
  void ClearSelection();
  // The focused record (0-based; -1 none) and moving it.
  int FocusedRecord() const;
  void FocusRecord(int Record);

  // ---- commands and callbacks
  std::function<void(TLmxGridCommand)> OnCommand;
  // The program's record commands on this grid (none: they are ignored).
  TLmxGridRecordCommand OnRecordCommand;
  std::function<void(bool Forward)> OnFocusNext;
  std::function<void()> OnColumnsChanged;
  // A record that cannot be stored when the grid leaves it (the text of the
  // error); none set: a message box.
  std::function<void(const QString& Text)> OnError;
  // ---- cell editing: the focused cell's column's edit control, shown over
  // the cell (none: no data source, editing not allowed, a read-only column).
  ILmxMaskControl* ShownEditor() const noexcept { return shownWidget_.isNull() ? nullptr : shownEditor_; }
  // The focused record follows the data set's current record.
  void FollowDataSet();
  // The context menu (rebuilt states when shown).
  QMenu& ContextMenu() noexcept { return *menu_; }
  void UpdateContextMenu();

protected:
  void contextMenuEvent(QContextMenuEvent* Event) override;
  // Tab on the last column (Shift+Tab on the first) leaves the grid
  // through OnFocusNext; Enter moves on as Tab does.
  void keyPressEvent(QKeyEvent* Event) override;
  QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& Index, const QEvent* Event) const override;
  // The wheel moves one record.
  void wheelEvent(QWheelEvent* Event) override;
  // Keys typed where no editor takes them search nothing: the focused
  // record stays (a new one is not left).
  void keyboardSearch(const QString&) override {}
  // A new focused record becomes the data set's current one (an edit is
  // posted first; a failure keeps the old record focused).
  void currentChanged(const QModelIndex& Current, const QModelIndex& Previous) override;
  void scrollContentsBy(int Dx, int Dy) override;
  void updateGeometries() override;
  void focusInEvent(QFocusEvent* Event) override;
  // Navigation keys and the wheel over the shown editor move in the grid.
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  void ShowEditor();
  void PlaceEditor();
  // The shown editor's view of its cell's text (the editors that show it).
  void ShowCellTextInEditor();
  void HideEditor();
  // Writes what the shown editor holds into the record being edited; false
  // (the error reported) when the column refuses it.
  bool StoreShownEditor();
  void HideEditorWidget(QWidget& Editor);
  void WatchEditor(QWidget& Editor);
  void ReportError(const QString& Text);
  void ConnectRecords(platform::dataset::TDataSource* Source);
  void BindEditors();
  // Posts the record being edited and keeps the current record current
  // while AddCalculatedField adds Field.
  void AddFieldKeepingTheRecord(const std::string& Field, TLmxFormulaLabel& Formula);
  void ReadColumns(const nvx::forms::TLmxMaskElement& Element);
  void BuildContextMenu();

  platform::ui::TUiEditStyles styles_;
  TLmxGridModel model_;
  ILmxGridRecords* records_ = nullptr;
  ILmxGridIndexes* indexes_ = nullptr;
  TLmxDataGridColumns columns_;
  TLmxGridControlMaker controlMaker_;
  std::unique_ptr<QMenu> menu_;
  TLmxFrameType frame_ = TLmxFrameType::ftStandard;
  std::string onEnterAction_;
  bool allowAppend_ = true;
  bool allowEdit_ = true;
  bool allowDelete_ = true;
  bool sizingLocked_ = false;
  bool appending_ = false;
  // The data source's table and its link (set together).
  std::unique_ptr<TLmxGridTableRecords> tableRecords_;
  std::unique_ptr<TLmxGridDataLink> link_;
  platform::dataset::TDataSource* source_ = nullptr;
  ILmxMaskControl* shownEditor_ = nullptr;
  QPointer<QWidget> shownWidget_;  // shownEditor_'s widget; its owner may free it
  bool following_ = false;  // the focus follows the data set: nothing to move
  bool addingField_ = false;  // the data set reopens for a new field
  bool switchingEditor_ = false;  // the focus passes through the grid
  // The field each formula of a calculated column was given.
  std::map<const QObject*, std::string> calculatedFields_;
};

// The names of a grid's options bits.
inline constexpr int16_t kGridShowHeader = 1, kGridBothScrollBars = 2, kGridShowIndicator = 4, kGridColumnsMovable = 8,
                         kGridAllowAppend = 16, kGridAllowEdit = 32, kGridAllowDelete = 64;

} // namespace controls
