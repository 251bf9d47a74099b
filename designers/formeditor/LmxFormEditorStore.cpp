#include "designers/formeditor/LmxFormEditorStore.h"

#include <algorithm>
#include <cmath>
#include <list>
#include <memory>

#include <QTabWidget>
#include <QWidget>

#include "controls/core/LmxControlTypes.h"
#include "controls/core/LmxMaskControl.h"
#include "controls/core/LmxTabOrder.h"
#include "controls/grid/LmxControlsGrid.h"
#include "controls/layout/LmxControlsPages.h"
#include "forms/model/LmxMask.h"
#include "forms/window/LmxDataWnd.h"
#include "platform/ui/UiPpi.h"

namespace designers {

namespace {

using controls::ILmxMaskControl;
using nvx::forms::TLmxMaskPage;

void StorePageControls(nvx::forms::TLmxDataWindow& Window, TLmxMaskPage& Page, QWidget& Container);

// The control writes its element into Page; a page control's sheets fill
// its element's pages.
void StoreControl(nvx::forms::TLmxDataWindow& Window, TLmxMaskPage& Page, ILmxMaskControl& Control) {
  std::unique_ptr<nvx::forms::TLmxMaskElement> element = Control.CreateElement();
  if (!element) return;
  Control.WriteProperties(*element);
  if (auto* pages = dynamic_cast<controls::TLmxPageControl*>(&Control))
    if (auto* pagesElement = dynamic_cast<nvx::forms::TLmxPageControlElement*>(element.get()))
      for (int i = 0; i < pages->PageCount() && i < pagesElement->PageCount(); ++i)
        if (controls::TLmxTabSheet* sheet = pages->Page(i)) StorePageControls(Window, pagesElement->GetPage(i), *sheet);
  Page.AddElement(std::move(element));
}

// Tab order first: while controls remain, the first remaining one is stored
// when it is outside the tab order; else the tab order's first one.
void StorePageControls(nvx::forms::TLmxDataWindow& Window, TLmxMaskPage& Page, QWidget& Container) {
  const std::vector<ILmxMaskControl*> direct = ContainerMaskControls(Window, Container);
  std::list<ILmxMaskControl*> remaining(direct.begin(), direct.end());
  std::list<ILmxMaskControl*> tabOrder;
  for (QWidget* widget : controls::GetMaskTabOrderList(Container)) {
    ILmxMaskControl* control = controls::AsMaskControl(widget);
    if (control && std::find(direct.begin(), direct.end(), control) != direct.end()) tabOrder.push_back(control);
  }
  while (!remaining.empty()) {
    ILmxMaskControl* first = remaining.front();
    const auto inTabOrder = std::find(tabOrder.begin(), tabOrder.end(), first);
    if (inTabOrder == tabOrder.end()) {
      StoreControl(Window, Page, *first);
      remaining.pop_front();
    } else if (inTabOrder != tabOrder.begin()) {
      ILmxMaskControl* next = tabOrder.front();
      tabOrder.pop_front();
      const auto left = std::find(remaining.begin(), remaining.end(), next);
      if (left != remaining.end()) {
        StoreControl(Window, Page, *next);
        remaining.erase(left);
      }
    } else {
      StoreControl(Window, Page, *first);
      remaining.pop_front();
      tabOrder.pop_front();
    }
  }
}

// The settings of an old page that the controls do not hold.
void KeepPageSettings(TLmxMaskPage& Page, const TLmxMaskPage* Old) {
  if (!Old) return;
  Page.PageType = Old->PageType;
  Page.Name = Old->Name;
  Page.Color = Old->Color;
  Page.PageWord1 = Old->PageWord1;
  Page.PageWord2 = Old->PageWord2;
  Page.EnableCondition = Old->EnableCondition;
  Page.PageByte = Old->PageByte;
}

} // namespace

std::vector<ILmxMaskControl*> ContainerMaskControls(nvx::forms::TLmxDataWindow& Window, const QWidget& Container) {
  std::vector<ILmxMaskControl*> controls;
  for (ILmxMaskControl* control : Window.MaskControls()) {
    const QWidget& widget = control->Widget();
    if (widget.parentWidget() != &Container || widget.y() < kRemovedControlTop) continue;
    controls.push_back(control);
  }
  return controls;
}

void StoreFormControls(nvx::forms::TLmxDataWindow& Window, nvx::forms::TLmxMask& Form) {
  std::vector<std::unique_ptr<TLmxMaskPage>> oldPages = std::move(Form.Pages);
  Form.Pages.clear();
  Form.TablePage = static_cast<int16_t>(Window.TablePage() - 1);
  const auto oldPage = [&oldPages](size_t Index) { return Index < oldPages.size() ? oldPages[Index].get() : nullptr; };
  std::vector<QWidget*> containers;
  if (QTabWidget* pages = Window.PageControl())
    for (int i = 0; i < pages->count(); ++i) containers.push_back(pages->widget(i));
  else if (QWidget* client = Window.findChild<QWidget*>(QStringLiteral("DataWindowClient")))
    containers.push_back(client);
  for (size_t i = 0; i < containers.size(); ++i) {
    auto page = std::make_unique<TLmxMaskPage>();
    KeepPageSettings(*page, oldPage(i));
    StorePageControls(Window, *page, *containers[i]);
    page->Width = static_cast<int16_t>(controls::UnscaleX(containers[i]->width()));
    page->Height = static_cast<int16_t>(controls::UnscaleY(containers[i]->height()));
    Form.AddPage(std::move(page));
  }
}

int16_t GridStepToUnits(int Pixels) {
  return static_cast<int16_t>(std::lround(Pixels * static_cast<double>(controls::kFormUnitsPerInch) / platform::ui::ScreenPixelsPerInch()));
}

int GridStepFromUnits(int16_t Units) {
  return static_cast<int>(std::lround(Units * static_cast<double>(platform::ui::ScreenPixelsPerInch()) / controls::kFormUnitsPerInch));
}

} // namespace designers
