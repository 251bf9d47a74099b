// The window's way back from its controls to its form: every control writes
// its element, page by page in tab order, and the form goes to its file.
#include "forms/window/LmxDataWnd.h"

#include <algorithm>
#include <list>

#include <QWidget>

#include "controls/core/LmxControlTypes.h"
#include "controls/core/LmxTabOrder.h"
#include "controls/layout/LmxControlsPages.h"
#include "forms/model/LmxMask.h"

namespace nvx::forms {

namespace {

// The settings of an old page that the controls do not hold.
void KeepPageSettings(TLmxMaskPage& Page, const TLmxMaskPage* Old) {
  if (Old == nullptr)
    return;
  Page.PageType = Old->PageType;
  Page.Name = Old->Name;
  Page.Color = Old->Color;
  Page.PageWord1 = Old->PageWord1;
  Page.PageWord2 = Old->PageWord2;
  Page.EnableCondition = Old->EnableCondition;
  Page.PageByte = Old->PageByte;
}

} // namespace

std::vector<ILmxMaskControl*> TLmxDataWindow::ContainerMaskControls(const QWidget& Container) const {
  std::vector<ILmxMaskControl*> direct;
  for (ILmxMaskControl* control : maskControls_) {
    const QWidget& widget = control->Widget();
    if (widget.parentWidget() == &Container && widget.y() >= kRemovedControlTop)
      direct.push_back(control);
  }
  return direct;
}

void TLmxDataWindow::StoreControl(TLmxMaskPage& Page, ILmxMaskControl& Control) const {
  std::unique_ptr<TLmxMaskElement> element = Control.CreateElement();
  if (!element)
    return;
  Control.WriteProperties(*element);
  if (auto* pages = dynamic_cast<controls::TLmxPageControl*>(&Control))
    if (auto* pagesElement = dynamic_cast<TLmxPageControlElement*>(element.get()))
      for (int32_t index = 0; index < pages->PageCount() && index < pagesElement->PageCount(); ++index)
        if (controls::TLmxTabSheet* sheet = pages->Page(index))
          StorePageControls(pagesElement->GetPage(index), *sheet);
  Page.AddElement(std::move(element));
}

void TLmxDataWindow::StorePageControls(TLmxMaskPage& Page, QWidget& Container) const {
  // Tab order first: while controls remain, the first remaining one is
  // stored when it is outside the tab order, else the tab order's first.
  const std::vector<ILmxMaskControl*> direct = ContainerMaskControls(Container);
  std::list<ILmxMaskControl*> remaining(direct.begin(), direct.end());
  std::list<ILmxMaskControl*> tabOrder;
  for (QWidget* widget : controls::GetMaskTabOrderList(Container)) {
    ILmxMaskControl* control = controls::AsMaskControl(widget);
    if (control != nullptr && std::find(direct.begin(), direct.end(), control) != direct.end())
      tabOrder.push_back(control);
  }
  while (!remaining.empty()) {
    ILmxMaskControl* first = remaining.front();
    const auto inTabOrder = std::find(tabOrder.begin(), tabOrder.end(), first);
    if (inTabOrder == tabOrder.end()) {
      StoreControl(Page, *first);
      remaining.pop_front();
    } else if (inTabOrder != tabOrder.begin()) {
      ILmxMaskControl* next = tabOrder.front();
      tabOrder.pop_front();
      if (const auto left = std::find(remaining.begin(), remaining.end(), next); left != remaining.end()) {
        StoreControl(Page, *next);
        remaining.erase(left);
      }
    } else {
      StoreControl(Page, *first);
      remaining.pop_front();
      tabOrder.pop_front();
    }
  }
}

void TLmxDataWindow::StoreFormControls(TLmxMask& Form) const {
  std::vector<std::unique_ptr<TLmxMaskPage>> oldPages = std::move(Form.Pages);
  Form.Pages.clear();
  Form.TablePage = static_cast<int16_t>(tablePage_ - 1);
  std::vector<QWidget*> containers;
  // The window's own page control holds the form's pages; a page-control
  // element of a one-page form is stored as an element of that page.
  if (pageControl_ != nullptr && !PageControlIsElement())
    for (int index = 0; index < pageControl_->count(); ++index)
      containers.push_back(pageControl_->widget(index));
  else
    containers.push_back(client_);
  for (size_t index = 0; index < containers.size(); ++index) {
    auto page = std::make_unique<TLmxMaskPage>();
    KeepPageSettings(*page, index < oldPages.size() ? oldPages[index].get() : nullptr);
    if (index == 0)
      page->Color = formColor_;
    StorePageControls(*page, *containers[index]);
    page->Width = static_cast<int16_t>(controls::UnscaleX(containers[index]->width()));
    page->Height = static_cast<int16_t>(controls::UnscaleY(containers[index]->height()));
    Form.AddPage(std::move(page));
  }
}

void TLmxDataWindow::StoreControlsInMask() { StoreFormControls(*mask_); }

void TLmxDataWindow::SaveFormFile(const std::string& FileName) {
  StoreControlsInMask();
  formFileName_ = FileName;
  nvx::forms::SaveFormFile(*mask_, FileName);
  formFileVersion_ = kFormVersion;
}

void TLmxDataWindow::SetMask(const TLmxMask& Form) {
  ClearControls();
  auto copy = std::make_unique<TLmxMask>();
  copy->AssignMask(Form);
  mask_ = std::move(copy);
}

} // namespace nvx::forms
