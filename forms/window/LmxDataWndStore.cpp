// The window's way back from its controls to its form: every control writes
// its element, page by page in tab order, over the element it was built
// from (TLmxElementOrigins), and the form goes to its file.
#include "forms/window/LmxDataWnd.h"

#include <algorithm>
#include <list>

#include <QWidget>

#include "controls/core/LmxControlTypes.h"
#include "controls/core/LmxTabOrder.h"
#include "controls/layout/LmxControlsPages.h"
#include "forms/model/LmxMask.h"

namespace nvx::forms {

std::vector<ILmxMaskControl*> TLmxDataWindow::ContainerMaskControls(const QWidget& Container) const {
  std::vector<ILmxMaskControl*> direct;
  for (ILmxMaskControl* control : maskControls_) {
    const QWidget& widget = control->Widget();
    if (widget.parentWidget() == &Container && widget.y() >= kRemovedControlTop)
      direct.push_back(control);
  }
  return direct;
}

void TLmxDataWindow::StoreControl(TLmxMaskPage& Page, ILmxMaskControl& Control,
                                  TLmxElementOrigins::TStoredElements& Stored) const {
  std::unique_ptr<TLmxMaskElement> element = elementControls_.Store(Control);
  if (!element)
    return;
  if (auto* pages = dynamic_cast<controls::TLmxPageControl*>(&Control))
    if (auto* pagesElement = dynamic_cast<TLmxPageControlElement*>(element.get())) {
      const auto* old = dynamic_cast<const TLmxPageControlElement*>(elementControls_.ElementOf(Control));
      for (int32_t index = 0; index < pages->PageCount() && index < pagesElement->PageCount(); ++index)
        if (controls::TLmxTabSheet* sheet = pages->Page(index))
          StorePageControls(pagesElement->GetPage(index), *sheet,
                            old != nullptr && index < old->PageCount() ? &old->GetPage(index) : nullptr, Stored);
    }
  Stored.emplace_back(&Control, element.get());
  Page.AddElement(std::move(element));
}

void TLmxDataWindow::StorePageControls(TLmxMaskPage& Page, QWidget& Container, const TLmxMaskPage* Old,
                                       TLmxElementOrigins::TStoredElements& Stored) const {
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
      StoreControl(Page, *first, Stored);
      remaining.pop_front();
    } else if (inTabOrder != tabOrder.begin()) {
      ILmxMaskControl* next = tabOrder.front();
      tabOrder.pop_front();
      if (const auto left = std::find(remaining.begin(), remaining.end(), next); left != remaining.end()) {
        StoreControl(Page, *next, Stored);
        remaining.erase(left);
      }
    } else {
      StoreControl(Page, *first, Stored);
      remaining.pop_front();
      tabOrder.pop_front();
    }
  }
  // Elements without a control (HTML commands, card decks, formatted texts,
  // format markers, and any whose control could not be made) keep their
  // places among the others.
  if (Old == nullptr)
    return;
  for (size_t index = 0; index < Old->Elements.size(); ++index) {
    const TLmxMaskElement& element = *Old->Elements[index];
    if (elementControls_.ControlOf(element) != nullptr)
      continue;
    const size_t at = std::min(index, Page.Elements.size());
    Page.Elements.insert(Page.Elements.begin() + static_cast<std::ptrdiff_t>(at), element.Clone());
  }
}

std::vector<QWidget*> TLmxDataWindow::FormPageContainers() const {
  // The window's own page control holds the form's pages; a page-control
  // element of a one-page form is stored as an element of that page.
  std::vector<QWidget*> containers;
  if (pageControl_ != nullptr && !PageControlIsElement())
    for (int index = 0; index < pageControl_->count(); ++index)
      containers.push_back(pageControl_->widget(index));
  else
    containers.push_back(client_);
  return containers;
}

std::unique_ptr<TLmxMaskPage> TLmxDataWindow::ShownPageRecord(size_t Index) const {
  const QWidget& container = *FormPageContainers()[Index];
  auto page = std::make_unique<TLmxMaskPage>();
  if (Index == 0)
    page->Color = formColor_;
  page->Width = static_cast<int16_t>(controls::UnscaleX(container.width()));
  page->Height = static_cast<int16_t>(controls::UnscaleY(container.height()));
  return page;
}

void TLmxDataWindow::RememberShownPages() {
  builtPages_.clear();
  for (size_t index = 0; index < FormPageContainers().size(); ++index) builtPages_.push_back(ShownPageRecord(index));
}

void TLmxDataWindow::StoreForm(TLmxMask& Form, TLmxElementOrigins::TStoredElements* Stored) const {
  // The pages start from those the controls were built from or stored into
  // last (the window's form): their kind and record stay, and the size and
  // colour that the window shows are taken where they changed.
  std::vector<std::unique_ptr<TLmxMaskPage>> movedPages;
  const std::vector<std::unique_ptr<TLmxMaskPage>>* oldPages = &mask_->Pages;
  if (&Form == mask_.get()) {
    movedPages = std::move(Form.Pages);
    oldPages = &movedPages;
  }
  Form.Pages.clear();
  Form.TablePage = static_cast<int16_t>(tablePage_ - 1);
  TLmxElementOrigins::TStoredElements stored;
  const std::vector<QWidget*> containers = FormPageContainers();
  for (size_t index = 0; index < containers.size(); ++index) {
    const TLmxMaskPage* old = index < oldPages->size() ? (*oldPages)[index].get() : nullptr;
    const std::unique_ptr<TLmxMaskPage> shown = ShownPageRecord(index);
    std::unique_ptr<TLmxMaskPage> page = old != nullptr ? old->CloneRecord() : std::make_unique<TLmxMaskPage>();
    if (old != nullptr && index < builtPages_.size()) {
      page->TakeRecordChanges(*builtPages_[index], *shown);
    } else {
      page->Width = shown->Width;
      page->Height = shown->Height;
      if (index == 0)
        page->Color = shown->Color;
    }
    StorePageControls(*page, *containers[index], old, stored);
    Form.AddPage(std::move(page));
  }
  if (Stored != nullptr)
    *Stored = std::move(stored);
}

void TLmxDataWindow::StoreFormControls(TLmxMask& Form) const { StoreForm(Form, nullptr); }

void TLmxDataWindow::StoreControlsInMask() {
  TLmxElementOrigins::TStoredElements stored;
  StoreForm(*mask_, &stored);
  elementControls_.Rebind(stored);
}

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
