/*
 * Builds the one-grid form of the standard format and decides what a table window's configuration
 * keeps at closing. The event methods only move two flags, one for a changed layout and one for
 * the standard format, and Store reads both to choose between writing nothing, an empty form or a
 * copy of the current one. An empty form has no page, so HasStoredLayout answers false for it just
 * as for a missing one.
 */
#include "designers/tablewnd/LmxTableLayout.h"

#include "controls/core/LmxControlTypes.h"
#include "platform/Exception.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/UiText.h"

namespace designers {

using nvx::forms::TLmxMask;

namespace {

constexpr int kLmxStandardWidth = 640;
constexpr int kLmxStandardHeight = 400;
constexpr uint8_t kLmxStandardGridFlags = 24;

} // namespace

std::unique_ptr<TLmxMask> TLmxTableLayout::BuildStandardLayout(const std::vector<nvx::forms::TLmxColumnInfo>& Columns) {
  auto page = std::make_unique<nvx::forms::TLmxMaskPage>();
  // The constants are pixels while the page holds form units, so both are unscaled first. The grid
  // below copies its edges from the page and so covers it at any scaling.
  page->Width = static_cast<int16_t>(controls::UnscaleX(kLmxStandardWidth));
  page->Height = static_cast<int16_t>(controls::UnscaleY(kLmxStandardHeight));
  auto grid = std::make_unique<nvx::forms::TLmxConnectionField>();
  grid->Left = 0;
  grid->Top = 0;
  grid->Right = page->Width;
  grid->Bottom = page->Height;
  grid->ElementByte = kLmxStandardGridFlags; // over the window's own table ("#", the default)
  grid->SubForm()->BuildGridLayout(&Columns, true);
  page->AddElement(std::move(grid));
  auto form = std::make_unique<TLmxMask>();
  form->CreateDefaultFormats();
  form->AddPage(std::move(page));
  return form;
}

bool TLmxTableLayout::HasStoredLayout(const TLmxTableWindowConfiguration* Configuration) {
  return Configuration != nullptr && Configuration->GridLayout != nullptr && Configuration->GridLayout->PageCount() > 0;
}

void TLmxTableLayout::FormatDialogClosed(bool Confirmed) {
  // Made sound: a cancelled dialog leaves an earlier change (a font) to be stored.
  layoutModified_ = layoutModified_ || Confirmed;
  if (Confirmed) standardFormat_ = false;
}

void TLmxTableLayout::StandardFormatChosen() {
  standardFormat_ = true;
  layoutModified_ = true;
}

void TLmxTableLayout::GridChanged() {
  layoutModified_ = true;
  standardFormat_ = false;
}

void TLmxTableLayout::Store(TLmxTableWindowConfiguration& Configuration, const TLmxMask& Current) const {
  // Returning before Configuration is touched keeps a layout stored earlier.
  if (!layoutModified_) return;
  Configuration.GridLayout = std::make_unique<TLmxMask>();
  // In the standard format the new form stays without pages and still replaces the one stored
  // before.
  if (!standardFormat_) Configuration.GridLayout->AssignMask(Current);
}

std::unique_ptr<TLmxTableWindowConfiguration> LmxReadTableWindowConfiguration(platform::Stream& Stream, int16_t Version,
                                                                               QWidget* Parent) {
  auto configuration = std::make_unique<TLmxTableWindowConfiguration>();
  try {
    configuration->ReadFromStream(Stream, Version);
    return configuration;
  } catch (const platform::Exception& error) {
    platform::ui::DialogService::Message(
        Parent, platform::ui::TMessageKind::Information,
        u"Die gespeicherte Ansicht der Tabelle kann nicht gelesen werden und wird nicht verwendet:\r\n"_qs +
            platform::ui::AnsiToQString(error.what()));
    // The partly read configuration is dropped here. Exceptions of other types pass on to the
    // caller.
    return nullptr;
  }
}

} // namespace designers
