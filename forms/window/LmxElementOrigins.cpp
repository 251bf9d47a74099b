/*
 * Keeps three states for each control: its element in the form, a copy of the element as read, and
 * what the control wrote right after it was built. Storing lets the control write again and
 * compares that with the built state, so that only the differences reach a clone of the element as
 * read. Once stored elements have replaced the old ones, Rebind has to name them, because the
 * lookups compare addresses of elements and controls, not contents.
 */
#include "forms/window/LmxElementOrigins.h"

#include <algorithm>

namespace nvx::forms {

namespace {

// The page records of Stored (the element as read) become those of the
// control's sheets: a sheet the user did not change keeps the record read,
// a new sheet takes the control's. The pages' elements are the caller's.
void TakePageChanges(TLmxPageControlElement& Stored, const TLmxPageControlElement& Built,
                     const TLmxPageControlElement& Now) {
  std::vector<std::unique_ptr<TLmxMaskPage>> pages;
  for (int32_t index = 0; index < Now.PageCount(); ++index) {
    const TLmxMaskPage& now = Now.GetPage(index);
    // Sheets are matched by position: with 2 pages read and built and 3 now, pages 0 and 1 start
    // from the records read and page 2 takes the control's.
    if (index < Stored.PageCount() && index < Built.PageCount()) {
      pages.push_back(Stored.GetPage(index).CloneRecord());
      pages.back()->TakeRecordChanges(Built.GetPage(index), now);
    } else {
      pages.push_back(now.CloneRecord());
    }
  }
  // Only now, since the clones above are made from the pages that go here.
  Stored.ClearPages();
  for (auto& page : pages) Stored.AddPage(std::move(page));
}

} // namespace

std::unique_ptr<TLmxMaskElement> WrittenElement(controls::ILmxMaskControl& Control) {
  std::unique_ptr<TLmxMaskElement> element = Control.CreateElement();
  if (element) Control.WriteProperties(*element);
  return element;
}

void TLmxElementOrigins::Add(const TLmxMaskElement& Element, controls::ILmxMaskControl& Control) {
  TOrigin origin;
  origin.Control = &Control;
  origin.Current = &Element;
  origin.Read = Element.Clone();
  // Taken from the control and not from Element: what the control alters merely by holding it
  // shows in both writes and so does not pass for a user's change.
  origin.Built = WrittenElement(Control);
  origins_.push_back(std::move(origin));
}

const TLmxElementOrigins::TOrigin* TLmxElementOrigins::Find(const controls::ILmxMaskControl& Control) const {
  const auto at = std::find_if(origins_.begin(), origins_.end(),
                               [&](const TOrigin& Origin) { return Origin.Control == &Control; });
  // The pointer goes into the vector, so it must not be kept across Add, Rebind or Clear.
  return at == origins_.end() ? nullptr : &*at;
}

controls::ILmxMaskControl* TLmxElementOrigins::ControlOf(const TLmxMaskElement& Element) const {
  for (const TOrigin& origin : origins_)
    if (origin.Current == &Element) return origin.Control;
  return nullptr;
}

const TLmxMaskElement* TLmxElementOrigins::ElementOf(const controls::ILmxMaskControl& Control) const {
  const TOrigin* origin = Find(Control);
  return origin == nullptr ? nullptr : origin->Current;
}

std::unique_ptr<TLmxMaskElement> TLmxElementOrigins::Store(controls::ILmxMaskControl& Control) const {
  std::unique_ptr<TLmxMaskElement> now = WrittenElement(Control);
  const TOrigin* origin = Find(Control);
  // An origin made by Rebind has neither Read nor Built, so its control takes this path on later
  // stores too.
  if (!now || origin == nullptr || !origin->Read || !origin->Built) {
    if (auto* pages = dynamic_cast<TLmxPageControlElement*>(now.get()))
      for (int32_t index = 0; index < pages->PageCount(); ++index) pages->GetPage(index).Clear();
    return now;
  }
  std::unique_ptr<TLmxMaskElement> stored = origin->Read->Clone();
  stored->TakeChanges(*origin->Built, *now);
  if (auto* pages = dynamic_cast<TLmxPageControlElement*>(stored.get())) {
    const auto* built = dynamic_cast<const TLmxPageControlElement*>(origin->Built.get());
    const auto* written = dynamic_cast<const TLmxPageControlElement*>(now.get());
    if (built != nullptr && written != nullptr) TakePageChanges(*pages, *built, *written);
    for (int32_t index = 0; index < pages->PageCount(); ++index) pages->GetPage(index).Clear();
  }
  return stored;
}

void TLmxElementOrigins::Rebind(const TStoredElements& Stored) {
  // Controls missing from Stored end with a null Current, but their Read and Built stay, so a
  // later Rebind that names them again restores the full origin.
  for (TOrigin& origin : origins_) origin.Current = nullptr;
  for (const auto& [control, element] : Stored) {
    const auto at = std::find_if(origins_.begin(), origins_.end(),
                                 [&](const TOrigin& Origin) { return Origin.Control == control; });
    if (at != origins_.end()) {
      at->Current = element;
    } else {
      TOrigin made;
      made.Control = control;
      made.Current = element;
      origins_.push_back(std::move(made));
    }
  }
}

} // namespace nvx::forms
