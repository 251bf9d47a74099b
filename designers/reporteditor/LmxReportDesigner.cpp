#include "designers/reporteditor/LmxReportDesigner.h"

#include <algorithm>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include "api/dataset/NvxTable.h"
#include "designers/reporteditor/LmxReportWidgets.h"
#include "forms/reporting/LmxReport.h"
#include "foundation/NvxCodePage.h"

namespace designers {

using nvx::report::LmxTenthsToUnits;
using nvx::report::TLmxBandKind;
using nvx::report::TLmxRect;
using nvx::report::TLmxReportBand;
using nvx::report::TLmxReportPage;
using nvx::report::TLmxReportView;
using nvx::report::TLmxViewKind;

namespace {

constexpr int kLmxPageOffset = 16;    // paper's distance from the design area's corner
constexpr int kLmxMinLineThickness = 3; // a line's widget is at least this high or wide
constexpr size_t kLmxMaxUndoStates = 64;
constexpr int kLmxNewBandHeight = 40;

QRect RectOf(const TLmxRect& Bounds) { return {Bounds.Left, Bounds.Top, Bounds.Width, Bounds.Height}; }

// The widget rectangle of a view: a line gets a thickness the mouse can hit.
QRect ShownRect(const TLmxReportView& View) {
  QRect rect = RectOf(View.Bounds);
  if (View.Kind != TLmxViewKind::Line) return rect;
  rect.setWidth(std::max(rect.width(), kLmxMinLineThickness));
  rect.setHeight(std::max(rect.height(), kLmxMinLineThickness));
  return rect;
}

QString BandPrefix(TLmxBandKind Kind) {
  switch (Kind) {
  case TLmxBandKind::ReportTitle: return u"ReportTitle"_qs;
  case TLmxBandKind::PageHeader: return u"PageHeader"_qs;
  case TLmxBandKind::GroupHeader: return u"GroupHeader"_qs;
  case TLmxBandKind::GroupFooter: return u"GroupFooter"_qs;
  case TLmxBandKind::ReportSummary: return u"ReportSummary"_qs;
  case TLmxBandKind::PageFooter: return u"PageFooter"_qs;
  case TLmxBandKind::MasterData: break;
  }
  return u"MasterData"_qs;
}

QString ViewPrefix(TLmxViewKind Kind) {
  switch (Kind) {
  case TLmxViewKind::Line: return u"Line"_qs;
  case TLmxViewKind::Picture: return u"Picture"_qs;
  case TLmxViewKind::Frame: return u"Frame"_qs;
  case TLmxViewKind::Text: break;
  }
  return u"Memo"_qs;
}

} // namespace

// ---- batch

ThvReportDesigner::TChangeBatch::TChangeBatch(ThvReportDesigner& Designer) : designer_(Designer) {
  ++designer_.batchDepth_;
}

ThvReportDesigner::TChangeBatch::~TChangeBatch() {
  if (--designer_.batchDepth_ == 0 && designer_.batchChanged_) {
    designer_.batchChanged_ = false;
    designer_.PushState();
  }
}

// ---- creation

ThvReportDesigner::ThvReportDesigner(QWidget* Parent) : QWidget(Parent) {
  setObjectName(u"ReportDesigner"_qs);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  scroll_ = new QScrollArea(this);
  scroll_->setBackgroundRole(QPalette::Dark);
  host_ = new QWidget;
  host_->setObjectName(u"ReportDesignArea"_qs);
  page_ = new TLmxReportPageWidget(host_);
  scroll_->setWidget(host_);
  layout->addWidget(scroll_);
  surface_ = std::make_unique<TDesignSurface>(*host_, *page_, *this);
  SetGridOptions(grid_);
}

ThvReportDesigner::~ThvReportDesigner() {
  Unbind();
  adapters_.clear();
  surface_.reset();
}

void ThvReportDesigner::Unbind() {
  refreshing_ = true;
  OnModified = {};
  OnChanged = {};
  OnSelectionChanged = {};
  OnClearSelection = {};
  OnChooseBandKind = {};
  OnMemoDoubleClick = {};
  OnKey = {};
  EditDataField = {};
  EditFillColor = {};
  EditFrameColor = {};
  EditDisplayFormat = {};
  LoadPicture = {};
  EditGroupCondition = {};
}

void ThvReportDesigner::SetReport(nvx::report::TLmxReport& Report, nvx::reporting::ThvReport& Adapter) {
  report_ = &Report;
  adapter_ = &Adapter;
  if (report_->Pages.empty()) report_->Pages.emplace_back();
  pageIndex_ = 0;
  Detach(false);
  Rebuild({});
  history_.clear();
  PushState();
  modified_ = false;
  ClearSelection();
}

TLmxReportPage& ThvReportDesigner::CurrentPage() const { return report_->Pages.at(static_cast<size_t>(pageIndex_)); }

// ---- modified and undo

void ThvReportDesigner::SetModified(bool Value) {
  modified_ = Value;
  if (Value && OnModified) OnModified();
}

void ThvReportDesigner::MarkModified() {
  modified_ = true;
  if (batchDepth_ > 0) batchChanged_ = true;
  else PushState();
  if (OnModified) OnModified();
}

void ThvReportDesigner::PushState() {
  history_.push_back({*report_});
  if (history_.size() > kLmxMaxUndoStates) history_.erase(history_.begin());
}

void ThvReportDesigner::Undo() {
  if (!CanUndo()) return;
  const std::vector<QString> selected = Detach(true);
  history_.pop_back();
  *report_ = history_.back().Report;
  pageIndex_ = std::min(pageIndex_, static_cast<int>(report_->Pages.size()) - 1);
  Rebuild(selected);
  SetModified(true);
  if (OnChanged) OnChanged();
}

// ---- grid

void ThvReportDesigner::SetGridOptions(const TLmxReportGridOptions& Options) {
  grid_ = Options;
  surface_->SetGridStep(grid_.GridSize);
  surface_->SetSnapToGrid(grid_.SnapToGrid);
  page_->GridStep = grid_.GridSize;
  page_->ShowGrid = grid_.ShowGrid;
  page_->update();
  if (report_ != nullptr) RefreshSelection();
}

// ---- widgets

TLmxBandStrip* ThvReportDesigner::BandWidget(int Band) const {
  return Band >= 0 && Band < static_cast<int>(bands_.size()) ? bands_[static_cast<size_t>(Band)] : nullptr;
}

TLmxViewWidget* ThvReportDesigner::ViewWidget(int Band, int View) const {
  if (Band < 0 || Band >= static_cast<int>(views_.size())) return nullptr;
  const auto& views = views_[static_cast<size_t>(Band)];
  return View >= 0 && View < static_cast<int>(views.size()) ? views[static_cast<size_t>(View)] : nullptr;
}

void ThvReportDesigner::ClearWidgets() {
  adapters_.clear();
  const auto drop = [this](QWidget* Widget) {
    surface_->RemoveControl(*Widget);
    Widget->hide();
    Widget->deleteLater();
  };
  for (auto& views : views_) std::for_each(views.begin(), views.end(), drop);
  std::for_each(bands_.begin(), bands_.end(), drop);
  views_.clear();
  bands_.clear();
}

std::vector<QString> ThvReportDesigner::Detach(bool KeepNames) {
  std::vector<QString> names;
  if (KeepNames) names = SelectedNames();
  adapters_.clear();
  for (auto* strip : bands_) strip->Band = nullptr;
  for (auto& views : views_) {
    for (auto* view : views) view->View = nullptr;
  }
  return names;
}

void ThvReportDesigner::Rebuild(const std::vector<QString>& Select) {
  refreshing_ = true;
  ClearWidgets();
  TLmxReportPage& page = CurrentPage();
  for (size_t b = 0; b < page.Bands.size(); ++b) {
    auto* strip = new TLmxBandStrip(static_cast<int>(b), page_);
    strip->Band = &page.Bands[b];
    strip->OnFieldDropped = [this](TLmxBandStrip& Strip, const QString& Text, const QPoint& Pos) {
      InsertView(TLmxViewKind::Text, Strip.BandIndex, Pos, Text);
    };
    surface_->AddControl(*strip);
    strip->installEventFilter(this);
    bands_.push_back(strip);
    views_.emplace_back();
    for (size_t v = 0; v < page.Bands[b].Views.size(); ++v) {
      auto* view = new TLmxViewWidget(static_cast<int>(b), static_cast<int>(v), strip);
      view->View = &page.Bands[b].Views[v];
      surface_->AddControl(*view);
      view->installEventFilter(this);
      views_.back().push_back(view);
    }
  }
  PlaceWidgets();
  for (auto* strip : bands_) strip->show();
  for (auto& views : views_) {
    for (auto* view : views) view->show();
  }
  refreshing_ = false;
  SelectNames(Select);
}

void ThvReportDesigner::PlaceWidgets() {
  const TLmxReportPage& page = CurrentPage();
  page_->Page = &page;
  page_->setGeometry(kLmxPageOffset, kLmxPageOffset, LmxTenthsToUnits(page.PaperWidth),
                     LmxTenthsToUnits(page.PaperHeight));
  host_->resize(page_->width() + 2 * kLmxPageOffset, page_->height() + 2 * kLmxPageOffset);
  for (size_t b = 0; b < bands_.size() && b < page.Bands.size(); ++b) {
    bands_[b]->setGeometry(RectOf(page.Bands[b].Bounds));
    bands_[b]->update();
    for (size_t v = 0; v < views_[b].size() && v < page.Bands[b].Views.size(); ++v) {
      views_[b][v]->setGeometry(ShownRect(page.Bands[b].Views[v]));
      views_[b][v]->update();
    }
  }
  page_->update();
}

void ThvReportDesigner::TakeGeometryFromWidgets() {
  TLmxReportPage& page = CurrentPage();
  for (size_t b = 0; b < bands_.size(); ++b) {
    TLmxReportBand& band = page.Bands[b];
    const QRect now = bands_[b]->geometry();
    band.Bounds = {now.x(), now.y(), now.width(), now.height()};
    for (size_t v = 0; v < views_[b].size(); ++v) {
      TLmxReportView& view = band.Views[v];
      const QRect shown = ShownRect(view);
      const QRect moved = views_[b][v]->geometry();
      if (moved == shown) continue;
      view.Bounds.Left = moved.x();
      view.Bounds.Top = moved.y();
      if (moved.width() != shown.width()) view.Bounds.Width = moved.width();
      if (moved.height() != shown.height()) view.Bounds.Height = moved.height();
    }
  }
}

void ThvReportDesigner::RedrawPage() {
  PlaceWidgets();
  surface_->UpdateGrabs();
}

// ---- selection

std::vector<QString> ThvReportDesigner::SelectedNames() const {
  std::vector<QString> names;
  for (QWidget* widget : surface_->Selection()) {
    if (auto* strip = dynamic_cast<TLmxBandStrip*>(widget); strip != nullptr && strip->Band != nullptr) {
      names.push_back(QString::fromStdU16String(strip->Band->Name));
    } else if (auto* view = dynamic_cast<TLmxViewWidget*>(widget); view != nullptr && view->View != nullptr) {
      names.push_back(QString::fromStdU16String(view->View->Name));
    }
  }
  return names;
}

void ThvReportDesigner::SelectNames(const std::vector<QString>& Names) {
  refreshing_ = true;
  surface_->SelectOnly(page_, false);
  bool any = false;
  const auto pick = [&](QWidget& Widget, const std::u16string& Name) {
    if (std::find(Names.begin(), Names.end(), QString::fromStdU16String(Name)) == Names.end()) return;
    if (!any) surface_->SelectOnly(&Widget, false);
    else surface_->AddToSelection(Widget);
    any = true;
  };
  for (size_t b = 0; b < bands_.size(); ++b) {
    pick(*bands_[b], bands_[b]->Band->Name);
    for (auto* view : views_[b]) pick(*view, view->View->Name);
  }
  refreshing_ = false;
  RefreshSelection();
}

std::unique_ptr<TLmxReportAdapter> ThvReportDesigner::AdapterOf(QWidget& Control) {
  if (auto* strip = dynamic_cast<TLmxBandStrip*>(&Control)) {
    auto band = std::make_unique<TfrBandViewAsInspectable>();
    band->Band = &CurrentPage().Bands[static_cast<size_t>(strip->BandIndex)];
    band->OnEditGroupCondition = [this](TfrBandViewAsInspectable& Sender, bool& Changed) {
      if (EditGroupCondition) EditGroupCondition(Sender, Changed);
    };
    return band;
  }
  auto* widget = dynamic_cast<TLmxViewWidget*>(&Control);
  if (widget == nullptr) return nullptr;
  TLmxReportView& view =
      CurrentPage().Bands[static_cast<size_t>(widget->BandIndex)].Views[static_cast<size_t>(widget->ViewIndex)];
  std::unique_ptr<TfrViewAsInspectable> adapter;
  if (view.Kind == TLmxViewKind::Line) {
    adapter = std::make_unique<TfrLineViewAsInspectable>();
  } else if (view.Kind == TLmxViewKind::Picture) {
    auto picture = std::make_unique<TfrPictureViewAsInspectable>();
    picture->OnEditPicture = [this](TfrViewAsInspectable& Sender, bool& Changed) {
      if (LoadPicture) LoadPicture(Sender, Changed);
    };
    adapter = std::move(picture);
  } else {
    auto memo = std::make_unique<TfrMemoViewAsInspectable>();
    memo->OnEditDisplayFormat = [this](TfrViewAsInspectable& Sender, bool& Changed) {
      if (EditDisplayFormat) EditDisplayFormat(Sender, Changed);
    };
    adapter = std::move(memo);
  }
  adapter->View = &view;
  adapter->OnEditDataField = [this](TfrViewAsInspectable& Sender, bool& Changed) {
    if (EditDataField) EditDataField(Sender, Changed);
  };
  adapter->OnEditFillColor = [this](TfrViewAsInspectable& Sender, bool& Changed) {
    if (EditFillColor) EditFillColor(Sender, Changed);
  };
  adapter->OnEditFrameColor = [this](TfrViewAsInspectable& Sender, bool& Changed) {
    if (EditFrameColor) EditFrameColor(Sender, Changed);
  };
  return adapter;
}

void ThvReportDesigner::RefreshSelection() {
  if (refreshing_ || report_ == nullptr) return;
  adapters_.clear();
  std::vector<QWidget*> selected;
  for (size_t b = 0; b < bands_.size(); ++b) {
    if (surface_->IsSelected(*bands_[b])) selected.push_back(bands_[b]);
    for (auto* view : views_[b]) {
      if (surface_->IsSelected(*view)) selected.push_back(view);
    }
  }
  for (auto it = selected.rbegin(); it != selected.rend(); ++it) {
    if (auto adapter = AdapterOf(**it)) {
      adapter->Designer = this;
      adapter->Units = grid_.Unit;
      adapters_.push_back(std::move(adapter));
    }
  }
  if (adapters_.empty()) {
    auto page = std::make_unique<TfrPageAsInspectable>();
    page->Designer = this;
    page->Page = &CurrentPage();
    page->PageIndex = pageIndex_;
    page->Units = grid_.Unit;
    adapters_.push_back(std::move(page));
  }
  if (OnSelectionChanged) OnSelectionChanged();
}

std::vector<TfrViewAsInspectable*> ThvReportDesigner::ViewAdapters() const {
  std::vector<TfrViewAsInspectable*> views;
  for (const auto& adapter : adapters_) {
    if (auto* view = dynamic_cast<TfrViewAsInspectable*>(adapter.get())) views.push_back(view);
  }
  return views;
}

bool ThvReportDesigner::HasViewSelection() const { return !ViewAdapters().empty(); }

void ThvReportDesigner::SelectAll() {
  refreshing_ = true;
  surface_->SelectOnly(page_, false);
  bool any = false;
  for (auto& views : views_) {
    for (auto* view : views) {
      if (!any) surface_->SelectOnly(view, false);
      else surface_->AddToSelection(*view);
      any = true;
    }
  }
  refreshing_ = false;
  RefreshSelection();
}

void ThvReportDesigner::ClearSelection() {
  if (OnClearSelection) OnClearSelection();
  SelectNames({});
}

void ThvReportDesigner::SelectView(int Band, int View) {
  if (TLmxViewWidget* widget = ViewWidget(Band, View)) surface_->SelectOnly(widget, false);
  RefreshSelection();
}

void ThvReportDesigner::SelectBand(int Band) {
  if (TLmxBandStrip* widget = BandWidget(Band)) surface_->SelectOnly(widget, false);
  RefreshSelection();
}

void ThvReportDesigner::SurfaceSelectionChanged() { RefreshSelection(); }

// ---- editing

QString ThvReportDesigner::UniqueName(const QString& Prefix) const {
  const auto taken = [this](const std::u16string& Name) {
    for (const auto& page : report_->Pages) {
      for (const auto& band : page.Bands) {
        if (band.Name == Name) return true;
        for (const auto& view : band.Views) {
          if (view.Name == Name) return true;
        }
      }
    }
    return false;
  };
  for (int n = 1;; ++n) {
    const QString name = Prefix + QString::number(n);
    if (!taken(name.toStdU16String())) return name;
  }
}

int ThvReportDesigner::InsertView(TLmxViewKind Kind, int Band, QPoint Pos, const QString& Text) {
  TLmxReportPage& page = CurrentPage();
  if (Band < 0 || Band >= static_cast<int>(page.Bands.size())) return -1;
  TLmxReportView view;
  view.Kind = Kind;
  view.Name = UniqueName(ViewPrefix(Kind)).toStdU16String();
  const int step = grid_.SnapToGrid ? grid_.GridSize : 1;
  const auto snap = [step](int Value) { return (Value + step / 2) / step * step; };
  view.Bounds = {snap(std::max(0, Pos.x())), snap(std::max(0, Pos.y())), 120, 18};
  if (Kind == TLmxViewKind::Line) view.Bounds.Height = 0;
  if (Kind == TLmxViewKind::Picture) view.Bounds.Width = view.Bounds.Height = 72;
  view.Text = Text.toStdU16String();
  Detach(false);
  auto& views = page.Bands[static_cast<size_t>(Band)].Views;
  views.push_back(std::move(view));
  const int index = static_cast<int>(views.size()) - 1;
  Rebuild({});
  MarkModified();
  SelectView(Band, index);
  return index;
}

int ThvReportDesigner::InsertBand(TLmxBandKind Kind, int Top) {
  TLmxReportPage& page = CurrentPage();
  TLmxReportBand band;
  band.Kind = Kind;
  band.Name = UniqueName(BandPrefix(Kind)).toStdU16String();
  const int left = LmxTenthsToUnits(page.MarginLeft);
  int top = LmxTenthsToUnits(page.MarginTop);
  for (const auto& other : page.Bands) top = std::max(top, other.Bounds.Top + other.Bounds.Height + 4);
  if (Top >= 0) top = Top;
  band.Bounds = {left, top, LmxTenthsToUnits(page.PaperWidth - page.MarginLeft - page.MarginRight), kLmxNewBandHeight};
  Detach(false);
  page.Bands.push_back(std::move(band));
  const int index = static_cast<int>(page.Bands.size()) - 1;
  Rebuild({});
  MarkModified();
  SelectBand(index);
  return index;
}

void ThvReportDesigner::DeleteSelection() {
  TLmxReportPage& page = CurrentPage();
  std::vector<std::pair<int, int>> views;
  std::vector<int> bands;
  for (QWidget* widget : surface_->Selection()) {
    if (auto* strip = dynamic_cast<TLmxBandStrip*>(widget)) bands.push_back(strip->BandIndex);
    else if (auto* view = dynamic_cast<TLmxViewWidget*>(widget)) views.emplace_back(view->BandIndex, view->ViewIndex);
  }
  if (views.empty() && bands.empty()) return;
  if (OnClearSelection) OnClearSelection();
  Detach(false);
  std::sort(views.rbegin(), views.rend());
  for (const auto& [band, view] : views) {
    auto& list = page.Bands[static_cast<size_t>(band)].Views;
    list.erase(list.begin() + view);
  }
  std::sort(bands.rbegin(), bands.rend());
  for (int band : bands) page.Bands.erase(page.Bands.begin() + band);
  surface_->SelectOnly(page_, false);
  Rebuild({});
  MarkModified();
}

void ThvReportDesigner::MoveOrResizeSelection(int Key, bool Resize) {
  const int step = grid_.SnapToGrid ? grid_.GridSize : 1;
  int dx = 0;
  int dy = 0;
  switch (Key) {
  case Qt::Key_Left: dx = -step; break;
  case Qt::Key_Up: dy = -step; break;
  case Qt::Key_Right: dx = step; break;
  case Qt::Key_Down: dy = step; break;
  default: return;
  }
  const auto views = ViewAdapters();
  if (views.empty()) return;
  {
    TChangeBatch batch(*this);
    for (TfrViewAsInspectable* view : views) {
      TLmxRect& bounds = view->Bounds();
      if (Resize) {
        bounds.Width = std::max(0, bounds.Width + dx);
        bounds.Height = std::max(0, bounds.Height + dy);
      } else {
        bounds.Left += dx;
        bounds.Top += dy;
      }
    }
    MarkModified();
  }
  RedrawPage();
  if (OnChanged) OnChanged();
}

void ThvReportDesigner::AlignSelection(TLmxReportAlign Align) {
  const auto views = ViewAdapters();
  if (views.empty()) return;
  {
    TChangeBatch batch(*this);
    const auto edge = [Align](const TLmxRect& r) {
      switch (Align) {
      case TLmxReportAlign::Left: return r.Left;
      case TLmxReportAlign::Top: return r.Top;
      case TLmxReportAlign::Right: return r.Left + r.Width;
      case TLmxReportAlign::Bottom: return r.Top + r.Height;
      }
      return 0;
    };
    const bool smallest = Align == TLmxReportAlign::Left || Align == TLmxReportAlign::Top;
    int target = edge(views.front()->Bounds());
    for (auto* view : views)
      target = smallest ? std::min(target, edge(view->Bounds())) : std::max(target, edge(view->Bounds()));
    for (auto* view : views) {
      TLmxRect& r = view->Bounds();
      switch (Align) {
      case TLmxReportAlign::Left: r.Left = target; break;
      case TLmxReportAlign::Top: r.Top = target; break;
      case TLmxReportAlign::Right: r.Left = target - r.Width; break;
      case TLmxReportAlign::Bottom: r.Top = target - r.Height; break;
      }
    }
    MarkModified();
  }
  RedrawPage();
  if (OnChanged) OnChanged();
}

void ThvReportDesigner::AlignCentres(bool Horizontal) {
  const auto views = ViewAdapters();
  if (views.size() < 2) return;
  const TLmxRect& first = views.front()->Bounds();
  const int centre = Horizontal ? first.Left + first.Width / 2 : first.Top + first.Height / 2;
  {
    TChangeBatch batch(*this);
    for (auto* view : views) {
      TLmxRect& r = view->Bounds();
      (Horizontal ? r.Left : r.Top) = centre - (Horizontal ? r.Width : r.Height) / 2;
    }
    MarkModified();
  }
  RedrawPage();
  if (OnChanged) OnChanged();
}

void ThvReportDesigner::CenterInBand(bool Horizontal) {
  const auto views = ViewAdapters();
  if (views.empty()) return;
  {
    TChangeBatch batch(*this);
    for (auto* view : views) {
      TLmxRect& r = view->Bounds();
      for (const auto& band : CurrentPage().Bands) {
        const bool inBand = std::any_of(band.Views.begin(), band.Views.end(),
                                        [view](const TLmxReportView& Each) { return &Each == view->View; });
        if (!inBand) continue;
        if (Horizontal) r.Left = (band.Bounds.Width - r.Width) / 2;
        else r.Top = (band.Bounds.Height - r.Height) / 2;
      }
    }
    MarkModified();
  }
  RedrawPage();
  if (OnChanged) OnChanged();
}

void ThvReportDesigner::SizeSelection(TLmxReportSize Size) {
  const auto views = ViewAdapters();
  {
    TChangeBatch batch(*this);
    if (!views.empty()) {
      const bool width = Size == TLmxReportSize::WidthMax || Size == TLmxReportSize::WidthMin;
      const bool largest = Size == TLmxReportSize::WidthMax || Size == TLmxReportSize::HeightMax;
      const auto value = [width](const TLmxRect& r) { return width ? r.Width : r.Height; };
      int target = value(views.front()->Bounds());
      for (auto* view : views)
        target = largest ? std::max(target, value(view->Bounds())) : std::min(target, value(view->Bounds()));
      for (auto* view : views) (width ? view->Bounds().Width : view->Bounds().Height) = target;
    }
    MarkModified();
  }
  RedrawPage();
  if (OnChanged) OnChanged();
}

std::vector<std::pair<int, TLmxReportView>> ThvReportDesigner::SelectedViews() const {
  std::vector<std::pair<int, TLmxReportView>> views;
  for (size_t b = 0; b < views_.size(); ++b) {
    for (auto* view : views_[b]) {
      if (surface_->IsSelected(*view)) views.emplace_back(static_cast<int>(b), *view->View);
    }
  }
  return views;
}

void ThvReportDesigner::AddViews(const std::vector<std::pair<int, TLmxReportView>>& Views) {
  TLmxReportPage& page = CurrentPage();
  std::vector<QString> names;
  if (page.Bands.empty() || Views.empty()) return;
  Detach(false);
  for (auto [band, view] : Views) {
    band = std::clamp(band, 0, static_cast<int>(page.Bands.size()) - 1);
    view.Name = UniqueName(ViewPrefix(view.Kind)).toStdU16String();
    view.Bounds.Left += grid_.GridSize;
    view.Bounds.Top += grid_.GridSize;
    names.push_back(QString::fromStdU16String(view.Name));
    page.Bands[static_cast<size_t>(band)].Views.push_back(std::move(view));
  }
  surface_->SelectOnly(page_, false);
  Rebuild(names);
  MarkModified();
}

void ThvReportDesigner::SetCurrentPage(int Index) {
  if (Index < 0 || Index >= static_cast<int>(report_->Pages.size())) return;
  surface_->SelectOnly(page_, false);
  Detach(false);
  pageIndex_ = Index;
  Rebuild({});
}

void ThvReportDesigner::AddPage() {
  TLmxReportPage page;
  const TLmxReportPage& current = CurrentPage();
  page.PaperWidth = current.PaperWidth;
  page.PaperHeight = current.PaperHeight;
  page.PaperCode = current.PaperCode;
  page.Orientation = current.Orientation;
  Detach(false);
  report_->Pages.push_back(std::move(page));
  SetCurrentPage(static_cast<int>(report_->Pages.size()) - 1);
  MarkModified();
}

void ThvReportDesigner::DeletePage() {
  if (report_->Pages.size() <= 1) return;
  if (OnClearSelection) OnClearSelection();
  Detach(false);
  surface_->SelectOnly(page_, false);
  report_->Pages.erase(report_->Pages.begin() + pageIndex_);
  SetCurrentPage(std::min(pageIndex_, static_cast<int>(report_->Pages.size()) - 1));
  MarkModified();
}

bool ThvReportDesigner::InsertWithTool(int Band, QPoint Pos) {
  const TLmxReportTool tool = tool_;
  tool_ = TLmxReportTool::Select;
  switch (tool) {
  case TLmxReportTool::Text: InsertView(TLmxViewKind::Text, Band, Pos); return true;
  case TLmxReportTool::Line: InsertView(TLmxViewKind::Line, Band, Pos); return true;
  case TLmxReportTool::Picture: InsertView(TLmxViewKind::Picture, Band, Pos); return true;
  case TLmxReportTool::Band: {
    TLmxBandKind kind = TLmxBandKind::MasterData;
    if (OnChooseBandKind && OnChooseBandKind(kind)) InsertBand(kind);
    return true;
  }
  case TLmxReportTool::Select: break;
  }
  return false;
}

// ---- what the surface and the adapters ask

QStringList ThvReportDesigner::TableIdents() const {
  QStringList idents;
  if (adapter_ == nullptr) return idents;
  for (const auto* table : adapter_->Tables()) {
    if (table != nullptr) idents.append(QString::fromStdU16String(NvxAnsiToWide(table->GetTableIdent())));
  }
  return idents;
}

QStringList ThvReportDesigner::ChildBandNames() const { return {}; }

bool ThvReportDesigner::SurfaceKeyDown(QKeyEvent& Event) { return OnKey && OnKey(Event); }

void ThvReportDesigner::SurfaceControlDblClick(QWidget& Control) {
  if (!surface_->IsSelected(Control) && &Control != page_) {
    surface_->SelectOnly(&Control, false);
    RefreshSelection();
  }
  if (adapters_.size() != 1 || !OnMemoDoubleClick) return;
  if (auto* memo = dynamic_cast<TfrMemoViewAsInspectable*>(adapters_.front().get())) OnMemoDoubleClick(*memo);
}

void ThvReportDesigner::SurfaceChanged() {
  TakeGeometryFromWidgets();
  MarkModified();
  RedrawPage();
  if (OnChanged) OnChanged();
}

bool ThvReportDesigner::SurfaceRootPressed(const QPoint& RootPos) {
  if (tool_ != TLmxReportTool::Band) return false;
  tool_ = TLmxReportTool::Select;
  TLmxBandKind kind = TLmxBandKind::MasterData;
  if (OnChooseBandKind && OnChooseBandKind(kind)) InsertBand(kind, RootPos.y());
  return true;
}

bool ThvReportDesigner::eventFilter(QObject* Watched, QEvent* Event) {
  if (Event->type() != QEvent::MouseButtonPress || tool_ == TLmxReportTool::Select) return false;
  auto& press = static_cast<QMouseEvent&>(*Event);
  if (press.button() != Qt::LeftButton) return false;
  if (auto* strip = dynamic_cast<TLmxBandStrip*>(Watched)) {
    return InsertWithTool(strip->BandIndex, press.position().toPoint());
  }
  if (auto* view = dynamic_cast<TLmxViewWidget*>(Watched)) {
    return InsertWithTool(view->BandIndex, view->mapToParent(press.position().toPoint()));
  }
  return false;
}

} // namespace designers
