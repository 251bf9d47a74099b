/*
 * Keeps both sides of ownership in step: the owner's list and the component's back pointer change
 * together in Insert and Remove. The destructors rely on this, as a dying component uses its back
 * pointer to leave the list, and a dying owner deletes from the back until the list is empty.
 */
#include "platform/ui/UiOwner.h"

#include <algorithm>

namespace platform::ui {

TUiOwned::~TUiOwned() {
  if (owner_ != nullptr) {
    owner_->Remove(*this);
  }
}

TUiOwner::~TUiOwner() {
  // Each destructor takes its component off the list.
  while (!components_.empty()) {
    // Read afresh each round, since deleting one component may take others off the list too.
    TUiOwned* last = components_.back();
    delete last;
  }
}

void TUiOwner::Insert(TUiOwned& Component) {
  if (Component.owner_ == this) {
    return;
  }
  // Leaving the former owner first keeps the component on one list, so two owners cannot both
  // delete it.
  if (Component.owner_ != nullptr) {
    Component.owner_->Remove(Component);
  }
  components_.push_back(&Component);
  Component.owner_ = this;
}

void TUiOwner::Remove(TUiOwned& Component) noexcept {
  auto found = std::find(components_.begin(), components_.end(), &Component);
  if (found != components_.end()) {
    components_.erase(found);
    Component.owner_ = nullptr;
  }
}

TUiOwned* TUiOwner::Component(int Index) const noexcept {
  if (Index < 0 || Index >= ComponentCount()) {
    return nullptr;
  }
  return components_[static_cast<size_t>(Index)];
}

TUiOwned* TUiOwner::FindComponent(std::string_view Name) const noexcept {
  for (TUiOwned* component : components_) {
    if (SameComponentName(component->ComponentName(), Name)) {
      return component;
    }
  }
  return nullptr;
}

std::string TUiOwner::UniqueName(std::string_view Base, const TUiOwned* Self) const {
  std::string candidate(Base);
  // With Edit and Edit1 held by others, the answer is Edit2.
  for (int n = 1;; ++n) {
    const TUiOwned* holder = FindComponent(candidate);
    if (holder == nullptr || holder == Self) {
      return candidate;
    }
    candidate = std::string(Base) + std::to_string(n);
  }
}

bool SameComponentName(std::string_view A, std::string_view B) noexcept {
  auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
  return A.size() == B.size() && std::equal(A.begin(), A.end(), B.begin(),
                                            [&](char x, char y) { return lower(x) == lower(y); });
}

} // namespace platform::ui
