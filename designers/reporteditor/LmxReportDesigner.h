#pragma once
// ThvReportDesigner: the design area of the report editor. It shows the
// current page of a report model as paper with its bands as strips and their
// views inside them, all on the design surface (designers/surface), so that
// they are selected, moved and sized with the mouse. It keeps one inspector
// adapter per selected object (the page adapter when nothing is selected),
// inserts views and bands, moves and sizes the selection by keys, aligns and
// sizes it, and keeps undo states of the model.
//
// Geometry is the model's pixels throughout: keys, alignment and sizing work
// on pixels whatever unit the inspector shows, so nothing snaps to whole
// inches or millimetres.

#include <functional>
#include <memory>
#include <vector>

#include <QMenu>
#include <QPointer>
#include <QWidget>

#include "designers/reporteditor/LmxReportAdapters.h"
#include "designers/reporteditor/LmxReportDialogs.h"
#include "designers/surface/DesignSurface.h"

class QScrollArea;

namespace nvx::reporting {
class ThvReport;
}

namespace designers {

class TLmxReportPageWidget;
class TLmxBandStrip;
class TLmxViewWidget;

// The object tool bar's tools.
enum class TLmxReportTool { Select, Text, Band, Line, Picture };

enum class TLmxReportAlign { Left, Top, Right, Bottom };
enum class TLmxReportSize { WidthMax, WidthMin, HeightMax, HeightMin };

class ThvReportDesigner : public QWidget, public IDesignSurfaceOwner, public ILmxReportAdapterHost {
public:
  explicit ThvReportDesigner(QWidget* Parent = nullptr);
  ~ThvReportDesigner() override;
  // Drops every callback and stops answering selection changes (the window
  // that set them goes).
  void Unbind();

  // The report edited and its file adapter (neither owned). A report without
  // pages gets one empty page. Clears the undo states and the modified flag.
  void SetReport(nvx::report::TLmxReport& Report, nvx::reporting::ThvReport& Adapter);
  // Before the report is replaced from outside (loading): nothing points into it.
  void DetachReport() { Detach(false); }
  nvx::report::TLmxReport& Report() const { return *report_; }
  nvx::report::TLmxReportPage& CurrentPage() const;
  int CurrentPageIndex() const noexcept { return pageIndex_; }

  // ---- modified state and undo
  bool Modified() const noexcept { return modified_; }
  void SetModified(bool Value);
  // Called whenever the report becomes modified.
  std::function<void()> OnModified;
  // Called after the geometry changed by mouse, keys, alignment or undo.
  std::function<void()> OnChanged;
  bool CanUndo() const noexcept { return history_.size() > 1; }
  // Back to the state before the last change; the selection keeps the
  // objects that still exist.
  void Undo();

  // ---- grid and unit
  const TLmxReportGridOptions& GridOptions() const noexcept { return grid_; }
  void SetGridOptions(const TLmxReportGridOptions& Options);

  // ---- selection and adapters
  // The adapters of the selection: one per selected view or band, in reverse
  // page order, or the page adapter alone.
  const std::vector<std::unique_ptr<TLmxReportAdapter>>& Adapters() const noexcept { return adapters_; }
  bool HasViewSelection() const;
  void RefreshSelection();
  void SelectAll();
  void ClearSelection();
  // Selects the view (band index, view index) alone.
  void SelectView(int Band, int View);
  void SelectBand(int Band);
  std::function<void()> OnSelectionChanged;
  std::function<void()> OnClearSelection;

  // ---- editing
  // Inserts a view of Kind into a band at Pos (band coordinates, snapped);
  // it becomes the selection. Returns its index in the band.
  int InsertView(nvx::report::TLmxViewKind Kind, int Band, QPoint Pos, const QString& Text = {});
  // Inserts a band below the others (or at Top when not negative); selected.
  int InsertBand(nvx::report::TLmxBandKind Kind, int Top = -1);
  void DeleteSelection();
  // The selected views with their band indexes, and copies of such views
  // added (shifted, with new names) and selected.
  std::vector<std::pair<int, nvx::report::TLmxReportView>> SelectedViews() const;
  void AddViews(const std::vector<std::pair<int, nvx::report::TLmxReportView>>& Views);
  // Pages: a new empty page becomes the current one; deleting keeps one page.
  void SetCurrentPage(int Index);
  void AddPage();
  void DeletePage();
  void SetTool(TLmxReportTool Tool) noexcept { tool_ = Tool; }
  TLmxReportTool Tool() const noexcept { return tool_; }
  // Asked for the kind of a band inserted with the band tool.
  std::function<bool(nvx::report::TLmxBandKind& Kind)> OnChooseBandKind;
  // Keyboard move (Resize false) or size of the selected views by one grid
  // step (one pixel without snapping).
  void MoveOrResizeSelection(int Key, bool Resize);
  void AlignSelection(TLmxReportAlign Align);
  // Centres of the selected views on the first one's (needs two), or each
  // view centred in its band.
  void AlignCentres(bool Horizontal);
  void CenterInBand(bool Horizontal);
  void SizeSelection(TLmxReportSize Size);

  // ---- editors the adapters call (set by the window)
  TLmxAdapterEditor EditDataField;
  TLmxAdapterEditor EditFillColor;
  TLmxAdapterEditor EditFrameColor;
  TLmxAdapterEditor EditDisplayFormat;
  TLmxAdapterEditor LoadPicture;
  std::function<void(TfrBandViewAsInspectable& Sender, bool& Changed)> EditGroupCondition;
  // A double click on one text view (set by the window: its data field editor).
  std::function<void(TfrViewAsInspectable& Memo)> OnMemoDoubleClick;
  // A key the surface passes on (set by the window: its shortcuts).
  std::function<bool(QKeyEvent& Event)> OnKey;

  // ---- the widgets (for the window and tests)
  TDesignSurface& Surface() const { return *surface_; }
  TLmxReportPageWidget& PageWidget() const { return *page_; }
  TLmxBandStrip* BandWidget(int Band) const;
  TLmxViewWidget* ViewWidget(int Band, int View) const;
  // A record of several adapter changes as one undo step.
  class TChangeBatch;

  // ---- ILmxReportAdapterHost
  void MarkModified() override;
  void RedrawPage() override;
  QStringList TableIdents() const override;
  QStringList ChildBandNames() const override;

  // ---- IDesignSurfaceOwner
  bool SurfaceKeyDown(QKeyEvent& Event) override;
  void SurfaceControlDblClick(QWidget& Control) override;
  void SurfaceSelectionChanged() override;
  void SurfaceChanged() override;
  bool SurfaceRootPressed(const QPoint& RootPos) override;

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  struct TState {
    nvx::report::TLmxReport Report;
  };
  // Widgets anew from the model, selecting the objects named Select.
  void Rebuild(const std::vector<QString>& Select);
  // Before the model's lists change: the names of the selection (when the
  // model is still intact), the adapters gone, no widget pointing into it.
  std::vector<QString> Detach(bool KeepNames);
  void ClearWidgets();
  void PlaceWidgets();
  // The model's geometry from the widgets the mouse moved.
  void TakeGeometryFromWidgets();
  void PushState();
  std::unique_ptr<TLmxReportAdapter> AdapterOf(QWidget& Control);
  std::vector<TfrViewAsInspectable*> ViewAdapters() const;
  QString UniqueName(const QString& Prefix) const;
  // The tool's insertion at a point of a band; true when it inserted.
  bool InsertWithTool(int Band, QPoint Pos);
  std::vector<QString> SelectedNames() const;
  void SelectNames(const std::vector<QString>& Names);

  nvx::report::TLmxReport* report_ = nullptr;
  nvx::reporting::ThvReport* adapter_ = nullptr;
  int pageIndex_ = 0;
  TLmxReportGridOptions grid_;
  TLmxReportTool tool_ = TLmxReportTool::Select;
  bool modified_ = false;
  int batchDepth_ = 0;
  bool batchChanged_ = false;
  bool refreshing_ = false;
  std::vector<TState> history_;
  std::vector<std::unique_ptr<TLmxReportAdapter>> adapters_;

  QScrollArea* scroll_;
  QWidget* host_;
  TLmxReportPageWidget* page_;
  std::unique_ptr<TDesignSurface> surface_;
  std::vector<TLmxBandStrip*> bands_;
  std::vector<std::vector<TLmxViewWidget*>> views_;
};

class ThvReportDesigner::TChangeBatch {
public:
  explicit TChangeBatch(ThvReportDesigner& Designer);
  ~TChangeBatch();
  TChangeBatch(const TChangeBatch&) = delete;
  TChangeBatch& operator=(const TChangeBatch&) = delete;

private:
  ThvReportDesigner& designer_;
};

} // namespace designers
