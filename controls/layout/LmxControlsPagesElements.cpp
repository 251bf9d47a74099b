// The page control and its form element (-16) with its pages.
#include "controls/layout/LmxControlsPages.h"

#include "controls/core/LmxElementAccess.h"
#include "foundation/NvxCodePage.h"

namespace controls {

using nvx::forms::TLmxMaskPage;
using nvx::forms::TLmxPageControlElement;

ILmxMaskControl* TLmxPageControl::Clone(platform::ui::TUiOwner* Owner) {
  auto* copy = NewLmxControl<TLmxPageControl>(Owner, parentWidget());
  CopyThroughElement(*this, *copy);
  return copy;
}

std::unique_ptr<TLmxMaskElement> TLmxPageControl::CreateElement() {
  return std::make_unique<TLmxPageControlElement>();
}

void TLmxPageControl::ReadProperties(const TLmxMaskElement& Element) {
  const auto& pages = ElementAs<TLmxPageControlElement>(Element, *this);
  // The old sheets go first; otherwise reading a second element would append its pages to those
  // already there.
  RemoveAllPages();
  ReadCommonElementProperties(*this, Element);
  bool noOwnColor = false;
  SetColor(DecodeElementColor(Element.Color, noOwnColor));
  setAutoFillBackground(!noOwnColor);
  SetShowTabs(pages.ShowTabs != 0);
  SetAlignClient(pages.AlignClient != 0);
  // This has to precede the loop, because AddPage gives each sheet the font the page control has
  // at that moment.
  SetFontNo(pages.TabFontNo);
  for (int32_t i = 0; i < pages.PageCount(); ++i) {
    const TLmxMaskPage& page = pages.GetPage(i);
    TLmxTabSheet& sheet = AddPage();
    // Replaces the "Seite n" caption from AddPage with the stored name, which is ANSI text.
    sheet.SetCaption(QString::fromStdU16String(NvxAnsiToWide(page.Name)));
    bool pageNoOwnColor = false;
    sheet.SetColor(DecodeElementColor(page.Color, pageNoOwnColor));
    // Must follow SetColor, which turns filling on. With it off, the tab bar leaves the tab
    // uncoloured as well.
    sheet.setAutoFillBackground(!pageNoOwnColor);
    sheet.SetEnableCondition(page.EnableCondition);
  }
}

void TLmxPageControl::WriteProperties(TLmxMaskElement& Element) {
  auto& pages = ElementAs<TLmxPageControlElement>(Element, *this);
  WriteCommonElementProperties(Element, *this);
  Element.Color = EncodeElementColor(GetColor(), false);
  pages.TabFontNo = GetFontNo();
  // True is stored as -1 here but as 1 for AlignClient; ReadProperties takes any value other than
  // 0 as true.
  pages.ShowTabs = ShowTabs() ? -1 : 0;
  pages.AlignClient = alignClient_ ? 1 : 0;
  for (int i = 0; i < count(); ++i) {
    const TLmxTabSheet* sheet = Page(i);
    // A page that is not a TLmxTabSheet is passed over, so the element may receive fewer pages
    // than there are tabs.
    if (sheet == nullptr) continue;
    auto page = std::make_unique<TLmxMaskPage>();
    page->Name = NvxWideToAnsi(sheet->Caption().toStdU16String());
    page->Color = EncodeElementColor(sheet->GetColor(), false);
    page->EnableCondition = sheet->GetEnableCondition();
    // Ownership of the page moves to the element. The loop runs in tab order, the order in which
    // ReadProperties rebuilds the sheets.
    pages.AddPage(std::move(page));
  }
}

} // namespace controls
