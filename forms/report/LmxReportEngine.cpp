// Preparation of a report: pages, bands, groups, splitting, two passes.

#include "forms/report/LmxReportEngine.h"

#include <algorithm>
#include <set>
#include <tuple>
#include <unordered_map>

#include "forms/report/LmxReportLayout.h"

namespace nvx::report {

namespace {

char16_t EngineUpper(char16_t C) noexcept { return (C >= u'a' && C <= u'z') ? static_cast<char16_t>(C - 32) : C; }

bool EqualsIgnoringCase(std::u16string_view A, std::u16string_view B) noexcept {
  if (A.size() != B.size()) return false;
  for (size_t i = 0; i < A.size(); ++i)
    if (EngineUpper(A[i]) != EngineUpper(B[i])) return false;
  return true;
}

std::u16string NumberText(int32_t N) {
  const std::string s = std::to_string(N);
  return std::u16string(s.begin(), s.end());
}

// Is an item (or the part of it) above the cut, below it, or across it.
bool IsSplittable(const TLmxPreparedItem& Item) noexcept {
  return (Item.Kind == TLmxPreparedKind::Fill) || (Item.Kind == TLmxPreparedKind::Line && Item.Width == 0);
}

// Where a band that does not fit may be cut: at most Free, never through a
// text line or a picture. 0 when nothing fits above the cut.
int32_t SplitPoint(const TLmxBandLayout& Layout, int32_t Free) {
  int32_t cut = Free;
  bool moved = true;
  while (moved && cut > 0) {
    moved = false;
    for (const TLmxPreparedItem& item : Layout.Items) {
      if (IsSplittable(item) || item.Height <= 0) continue;
      if (item.Top < cut && item.Top + item.Height > cut) {
        cut = item.Top;
        moved = true;
      }
    }
  }
  return cut;
}

// Moves what lies from Cut down into Rest (tops made relative to Cut);
// fills and vertical lines across the cut are divided.
void SplitItems(TLmxBandLayout& Layout, int32_t Cut, TLmxBandLayout& Rest) {
  std::vector<TLmxPreparedItem> above;
  for (TLmxPreparedItem& item : Layout.Items) {
    if (item.Top >= Cut) {
      item.Top -= Cut;
      Rest.Items.push_back(std::move(item));
    } else if (IsSplittable(item) && item.Top + item.Height > Cut) {
      TLmxPreparedItem lower = item;
      lower.Top = 0;
      lower.Height = item.Top + item.Height - Cut;
      item.Height = Cut - item.Top;
      Rest.Items.push_back(std::move(lower));
      above.push_back(std::move(item));
    } else {
      above.push_back(std::move(item));
    }
  }
  Rest.Height = std::max(0, Layout.Height - Cut);
  Layout.Items = std::move(above);
  Layout.Height = Cut;
}

// Does a text line or a picture lie wholly above Cut, so that a band cut
// there leaves more than frames and fills on the page.
bool HoldsAnItemAbove(const TLmxBandLayout& Layout, int32_t Cut) {
  return std::any_of(Layout.Items.begin(), Layout.Items.end(), [Cut](const TLmxPreparedItem& Item) {
    const bool shows = Item.Kind == TLmxPreparedKind::Text || Item.Kind == TLmxPreparedKind::Picture;
    return shows && Item.Top + Item.Height <= Cut;
  });
}

struct TBandsByKind {
  std::vector<const TLmxReportBand*> Titles, Groups, GroupFooters, Masters, Details, Summaries;
  const TLmxReportBand* PageHeader = nullptr;
  const TLmxReportBand* PageFooter = nullptr;
};

} // namespace

// One pass over the report.
class TLmxReportPass {
public:
  using TDataSets = std::vector<std::pair<std::u16string, ILmxReportDataSet*>>;

  TLmxReportPass(const TLmxReport& Report, ILmxReportEvaluator& Evaluator, ILmxTextMeasure& Measure,
                 const TDataSets& DataSets, int32_t TotalPages, bool KeepItems,
                 const TLmxReportEngine::TPageSink* OnPage = nullptr)
      : report_(Report), evaluator_(Evaluator), dataSets_(DataSets), totalPages_(TotalPages), keepItems_(KeepItems),
        onPage_(OnPage),
        layouter_(
            Measure, [this](const TLmxReportView& View, std::u16string_view Text) { return Expand(View, Text); },
            [this](const TLmxReportView& View) { return PictureOf(View); }) {}

  TLmxPreparedReport Run() {
    evaluator_.BeginDoc();
    for (const TLmxReportPage& page : report_.Pages) RunDesignPage(page);
    evaluator_.EndDoc();
    return std::move(result_);
  }

private:
  void RunDesignPage(const TLmxReportPage& Page) {
    page_ = &Page;
    bands_ = SortBands(Page);
    ILmxReportDataSet* main = bands_.Masters.empty() ? nullptr : DataSetNamed(report_.MainDataSet);
    OpenPage();
    for (const TLmxReportBand* band : bands_.Titles) KeepWithNext(*band);
    if (main != nullptr) WalkRecords(*main);
    for (const TLmxReportBand* band : bands_.Summaries) PlaceBand(*band);
    PlacePending(nullptr);
    ClosePage();
  }

  TBandsByKind SortBands(const TLmxReportPage& Page) {
    TBandsByKind bands;
    for (const TLmxReportBand& band : Page.Bands) {
      switch (band.Kind) {
      case TLmxBandKind::ReportTitle: bands.Titles.push_back(&band); break;
      case TLmxBandKind::GroupHeader: bands.Groups.push_back(&band); break;
      case TLmxBandKind::GroupFooter: bands.GroupFooters.push_back(&band); break;
      case TLmxBandKind::ReportSummary: bands.Summaries.push_back(&band); break;
      case TLmxBandKind::PageHeader: if (!bands.PageHeader) bands.PageHeader = &band; break;
      case TLmxBandKind::PageFooter: if (!bands.PageFooter) bands.PageFooter = &band; break;
      case TLmxBandKind::MasterData:
        if (band.DataSet.empty() || EqualsIgnoringCase(band.DataSet, report_.MainDataSet)) bands.Masters.push_back(&band);
        else bands.Details.push_back(&band);
        break;
      }
    }
    return bands;
  }

  ILmxReportDataSet* DataSetNamed(std::u16string_view Name) const {
    for (const auto& [name, dataSet] : dataSets_)
      if (EqualsIgnoringCase(name, Name)) return dataSet;
    const std::u16string& n = std::u16string(Name);
    throw ELmxReportError("The report's data set \"" + std::string(n.begin(), n.end()) + "\" is not bound.");
  }

  void WalkRecords(ILmxReportDataSet& Main) {
    const size_t groups = bands_.Groups.size();
    std::vector<std::u16string> groupValues(groups);
    bool first = true;
    for (Main.First(); !Main.Eof(); Main.Next()) {
      size_t changed = groups;
      for (size_t i = 0; i < groups; ++i) {
        std::u16string value = EvaluateCondition(*bands_.Groups[i]);
        if ((first || value != groupValues[i]) && changed == groups) changed = i;
        groupValues[i] = std::move(value);
      }
      if (!first) PlaceGroupFooters(changed);
      first = false;
      for (size_t i = changed; i < groups; ++i) KeepWithNext(*bands_.Groups[i]);
      for (const TLmxReportBand* band : bands_.Masters) PlaceBand(*band);
      for (const TLmxReportBand* band : bands_.Details) {
        ILmxReportDataSet& detail = *DataSetNamed(band->DataSet);
        for (detail.First(); !detail.Eof(); detail.Next()) PlaceBand(*band);
      }
      LayOutGroupFooters();
    }
    if (!first) PlaceGroupFooters(0);
  }

  // The group footers laid out with the values of the record just placed,
  // for when it turns out to be its group's last. A footer without a header
  // of its own closes nothing.
  void LayOutGroupFooters() {
    const size_t footers = std::min(bands_.GroupFooters.size(), bands_.Groups.size());
    if (footers == 0) return;
    footerLayouts_.resize(footers);
    for (size_t i = 0; i < footers; ++i) footerLayouts_[i] = layouter_.Layout(*bands_.GroupFooters[i], page_->MarginLeft);
  }

  // The footers of the groups from level Outer inwards, innermost first.
  void PlaceGroupFooters(size_t Outer) {
    for (size_t i = footerLayouts_.size(); i-- > Outer;) PlaceBand(*bands_.GroupFooters[i], &footerLayouts_[i]);
  }

  // ---- keeping bands with what follows

  // A title or group header waits for the band it introduces, so that it
  // never ends a page alone: when the waiting bands and the start of the
  // next one (of a band that may split, a part holding more than fills) do
  // not fit together below what the page holds, they begin the next page.
  void KeepWithNext(const TLmxReportBand& Band) { pending_.push_back(&Band); }

  void PlacePending(const TLmxReportBand* Next) {
    if (pending_.empty()) return;
    const std::vector<const TLmxReportBand*> pending = std::move(pending_);
    pending_.clear();
    size_t at = 0;
    while (at < pending.size() && Next != nullptr) {
      if (!bodyEmpty_ && !pending[at]->Has(LmxBandFlag::StartNewPage) && !FitWithNext(pending, at, *Next)) NewPage();
      if (!bodyEmpty_ || FitWithNext(pending, at, *Next)) break;
      PlaceNow(*pending[at++], nullptr); // at a page's top and still too high: the first goes here, the rest keep on
    }
    for (; at < pending.size(); ++at) PlaceNow(*pending[at], nullptr);
  }

  // Do the waiting bands from At on and the start of Next fit below what the page holds.
  bool FitWithNext(const std::vector<const TLmxReportBand*>& Pending, size_t At, const TLmxReportBand& Next) {
    int32_t height = 0;
    for (size_t i = At; i < Pending.size(); ++i) height += layouter_.Layout(*Pending[i], page_->MarginLeft).Height;
    const int32_t free = bottom_ - y_;
    return height <= free && StartFits(Next, free - height);
  }

  bool StartFits(const TLmxReportBand& Band, int32_t Free) {
    const TLmxBandLayout layout = layouter_.Layout(Band, page_->MarginLeft);
    if (layout.Height <= Free) return true;
    return Band.Has(LmxBandFlag::Split) && Free > 0 && HoldsAnItemAbove(layout, SplitPoint(layout, Free));
  }

  // ---- values

  std::u16string EvaluateCondition(const TLmxReportBand& Band) {
    const std::u16string expression = LmxBareExpression(Band.Condition);
    if (expression.empty()) return {};
    return Evaluate(Band.Name, expression);
  }

  std::u16string Evaluate(const std::u16string& Owner, const std::u16string& Expression) {
    if (EqualsIgnoringCase(Expression, u"PAGE#")) return NumberText(result_.PageCount());
    if (EqualsIgnoringCase(Expression, u"TOTALPAGES")) return NumberText(std::max(totalPages_, 0));
    std::u16string value, error;
    if (!evaluator_.Evaluate(Expression, value, error)) {
      Collect(Owner, Expression, error);
      return {};
    }
    return value;
  }

  // The parts of a view's text, split once per pass.
  const std::vector<TLmxTextPart>& PartsOf(const TLmxReportView& View, std::u16string_view Text) {
    auto found = parts_.find(&View);
    if (found == parts_.end()) found = parts_.emplace(&View, LmxSplitReportText(Text)).first;
    return found->second;
  }

  std::u16string Expand(const TLmxReportView& View, std::u16string_view Text) {
    std::u16string out;
    for (const TLmxTextPart& part : PartsOf(View, Text))
      out += part.IsExpression ? LmxFormatValue(View.DisplayFormat, Evaluate(View.Name, part.Text)) : part.Text;
    return out;
  }

  std::shared_ptr<const ThvGraphic> PictureOf(const TLmxReportView& View) {
    if (!View.PictureData.empty()) return EmbeddedPictureOf(View);
    const std::u16string expression = LmxBareExpression(View.Text);
    if (expression.empty()) return nullptr;
    std::u16string error;
    std::shared_ptr<const ThvGraphic> graphic = evaluator_.Picture(expression, error);
    if (!error.empty()) Collect(View.Name, expression, error);
    return graphic;
  }

  // A view's own picture, decoded once per pass.
  std::shared_ptr<const ThvGraphic> EmbeddedPictureOf(const TLmxReportView& View) {
    auto found = embedded_.find(&View);
    if (found != embedded_.end()) return found->second;
    std::u16string error;
    std::shared_ptr<const ThvGraphic> graphic = evaluator_.EmbeddedPicture(View.PictureData, error);
    if (!error.empty()) Collect(View.Name, u"", error);
    return embedded_.emplace(&View, std::move(graphic)).first->second;
  }

  void Collect(const std::u16string& View, const std::u16string& Expression, const std::u16string& Message) {
    if (seenErrors_.insert(std::tie(View, Expression, Message)).second)
      result_.Errors.push_back(TLmxReportError{View, Expression, Message});
  }

  // ---- pages

  bool PrintsOnThisPage(const TLmxReportBand* Band) const {
    return Band != nullptr && (result_.PageCount() > 1 || Band->Has(LmxBandFlag::PrintOnFirstPage));
  }

  void OpenPage() {
    TLmxPreparedPage page;
    page.Width = page_->PaperWidth;
    page.Height = page_->PaperHeight;
    page.MarginLeft = page_->MarginLeft;
    if (onPage_ != nullptr) {
      page.Items = std::move(spareItems_); // the handed-over page's room again
      page.Items.clear();
    } else if (keepItems_ && !result_.Pages.empty()) {
      page.Items.reserve(result_.Pages.back().Items.size());
    }
    result_.Pages.push_back(std::move(page));
    pageOpen_ = true;
    bodyEmpty_ = true;
    row_ = {};
    evaluator_.BeginPage(result_.PageCount() - 1);
    y_ = page_->MarginTop;
    bottom_ = page_->PaperHeight - page_->MarginBottom;
    if (PrintsOnThisPage(bands_.PageFooter)) bottom_ -= LmxUnitsToTenths(bands_.PageFooter->Bounds.Height);
    if (PrintsOnThisPage(bands_.PageHeader)) {
      TLmxBandLayout header = layouter_.Layout(*bands_.PageHeader, page_->MarginLeft);
      const int32_t height = header.Height;
      Emit(std::move(header), y_);
      y_ += height;
    }
  }

  void ClosePage() {
    if (!pageOpen_) return;
    if (PrintsOnThisPage(bands_.PageFooter)) Emit(layouter_.Layout(*bands_.PageFooter, page_->MarginLeft), bottom_);
    pageOpen_ = false;
    if (onPage_ != nullptr && keepItems_) {
      (*onPage_)(result_.Pages.back());
      spareItems_ = std::move(result_.Pages.back().Items);
      result_.Pages.back().Items = {};
    }
  }

  void NewPage() {
    ClosePage();
    OpenPage();
  }

  void Emit(TLmxBandLayout&& Layout, int32_t Top) {
    if (!keepItems_) return; // a pass that only counts pages
    std::vector<TLmxPreparedItem>& items = result_.Pages.back().Items;
    for (TLmxPreparedItem& item : Layout.Items) {
      item.Top += Top;
      items.push_back(std::move(item));
    }
    Layout.Items.clear();
  }

  // Places a band after the bands waiting for it; Laid, when given, is its
  // layout made before (kept as it is across a page break).
  void PlaceBand(const TLmxReportBand& Band, TLmxBandLayout* Laid = nullptr) {
    PlacePending(&Band);
    if (Laid == nullptr && ColumnsOf(Band) > 1) return PlaceInColumn(Band);
    PlaceNow(Band, Laid);
  }

  // ---- columns

  // A master data band prints in its own columns, or else in the page's.
  int32_t ColumnsOf(const TLmxReportBand& Band) const {
    if (Band.Kind != TLmxBandKind::MasterData) return 1;
    return std::clamp(Band.Columns > 1 ? Band.Columns : page_->Columns, 1, kLmxMaxBandColumns);
  }

  // From one column's left to the next one's, tenths of a millimetre: the
  // band's column width (its width when 0) and gap, or the page's width
  // inside the margins shared out among its columns with their gaps.
  int32_t ColumnPitch(const TLmxReportBand& Band) const {
    if (Band.Columns > 1)
      return LmxUnitsToTenths((Band.ColumnWidth > 0 ? Band.ColumnWidth : Band.Bounds.Width) + Band.ColumnGap);
    const int32_t inside = page_->PaperWidth - page_->MarginLeft - page_->MarginRight;
    return std::max(0, (inside + std::max(page_->ColumnGap, 0)) / ColumnsOf(Band));
  }

  // Records side by side, row by row: a row is as high as its highest
  // record, and one that does not fit below the page's body begins the next
  // page. A record higher than a page prints alone as a band of one column.
  void PlaceInColumn(const TLmxReportBand& Band) {
    if (row_.Band != &Band || row_.Column >= ColumnsOf(Band)) {
      if (Band.Has(LmxBandFlag::StartNewPage) && !bodyEmpty_) NewPage();
      row_ = TColumnRow{&Band, y_, 0};
    }
    const auto layoutAt = [&] {
      return layouter_.Layout(Band, page_->MarginLeft + row_.Column * ColumnPitch(Band));
    };
    TLmxBandLayout layout = layoutAt();
    if (layout.Height > bottom_ - row_.Top && !bodyEmpty_) {
      NewPage();
      row_ = TColumnRow{&Band, y_, 0};
      layout = layoutAt();
    }
    if (layout.Height > bottom_ - row_.Top) { // higher than a page: split as one band
      row_ = {};
      return PlaceNow(Band, &layout);
    }
    const int32_t height = layout.Height;
    Emit(std::move(layout), row_.Top);
    y_ = std::max(y_, row_.Top + height);
    bodyEmpty_ = false;
    ++row_.Column;
  }


  void PlaceNow(const TLmxReportBand& Band, TLmxBandLayout* Laid) {
    row_ = {}; // a band across the page ends a row of columns
    if (Band.Has(LmxBandFlag::StartNewPage) && !bodyEmpty_) NewPage();
    TLmxBandLayout layout = Laid != nullptr ? std::move(*Laid) : layouter_.Layout(Band, page_->MarginLeft);
    const TLmxBandLayout laidBefore = Laid != nullptr ? layout : TLmxBandLayout{};
    const bool canSplit = Band.Has(LmxBandFlag::Split);
    while (true) {
      const int32_t free = bottom_ - y_;
      if (layout.Height <= free || (bodyEmpty_ && free <= 0)) { // fits, or nothing can ever fit
        const int32_t top = y_;
        y_ += layout.Height;
        Emit(std::move(layout), top);
        bodyEmpty_ = false;
        return;
      }
      if (!canSplit && !bodyEmpty_) {
        NewPage();
        // its values as of the new page (PAGE#), unless laid out before
        layout = Laid != nullptr ? laidBefore : layouter_.Layout(Band, page_->MarginLeft);
        continue;
      }
      int32_t cut = SplitPoint(layout, free);
      if (cut <= 0) {
        if (!bodyEmpty_) {
          NewPage();
          continue;
        }
        cut = free; // a line higher than a page: it stays whole on this one
      }
      TLmxBandLayout rest;
      SplitItems(layout, cut, rest);
      Emit(std::move(layout), y_);
      bodyEmpty_ = false;
      layout = std::move(rest);
      NewPage();
    }
  }

  const TLmxReport& report_;
  ILmxReportEvaluator& evaluator_;
  const TDataSets& dataSets_;
  int32_t totalPages_;
  bool keepItems_;
  const TLmxReportEngine::TPageSink* onPage_;
  std::vector<TLmxPreparedItem> spareItems_;
  TLmxBandLayouter layouter_;
  TLmxPreparedReport result_;
  std::set<std::tuple<std::u16string, std::u16string, std::u16string>> seenErrors_;
  std::unordered_map<const TLmxReportView*, std::vector<TLmxTextPart>> parts_;
  std::unordered_map<const TLmxReportView*, std::shared_ptr<const ThvGraphic>> embedded_;
  const TLmxReportPage* page_ = nullptr;
  TBandsByKind bands_;
  std::vector<const TLmxReportBand*> pending_;   // titles and group headers waiting for their band
  std::vector<TLmxBandLayout> footerLayouts_;   // group footers with the values of the last record
  bool pageOpen_ = false;
  bool bodyEmpty_ = true;
  struct TColumnRow {
    const TLmxReportBand* Band = nullptr; // the band whose records the row holds
    int32_t Top = 0;
    int32_t Column = 0; // the next record's
  };
  TColumnRow row_; // the open row of records in columns
  int32_t y_ = 0;
  int32_t bottom_ = 0;
};

TLmxReportEngine::TLmxReportEngine(const TLmxReport& Report, ILmxReportEvaluator& Evaluator)
    : report_(Report), evaluator_(Evaluator), measure_(&fixedMeasure_) {}

TLmxReportEngine::~TLmxReportEngine() = default;

void TLmxReportEngine::BindDataSet(std::u16string_view Name, ILmxReportDataSet& DataSet) {
  for (auto& [name, dataSet] : dataSets_)
    if (EqualsIgnoringCase(name, Name)) {
      dataSet = &DataSet;
      return;
    }
  dataSets_.emplace_back(std::u16string(Name), &DataSet);
}

TLmxPreparedReport TLmxReportEngine::Prepare() { return Prepare(TPageSink{}); }

TLmxPreparedReport TLmxReportEngine::Prepare(const TPageSink& OnPage) {
  if (!report_.HasPages()) throw ELmxReportError("The report has no pages.");
  int32_t total = -1;
  if (report_.TwoPass || LmxReportUsesTotalPages(report_))
    total = TLmxReportPass(report_, evaluator_, *measure_, dataSets_, -1, false).Run().PageCount();
  return TLmxReportPass(report_, evaluator_, *measure_, dataSets_, total, true, OnPage ? &OnPage : nullptr).Run();
}

} // namespace nvx::report
