#include "platform/Component.h"

#include <algorithm>

namespace platform {

Component::~Component() {
  destroying_ = true;
  // Each watcher is told once and forgets this component before it hears of it,
  // so that its Notification may register or remove others freely.
  while (!watchers_.empty()) {
    Component* other = watchers_.back();
    watchers_.pop_back();
    other->Forget(*this);
    other->Notification(*this, Operation::Remove);
  }
}

void Component::EndLoading() {
  loading_ = false;
  Loaded();
}

void Component::FreeNotification(Component& Other) {
  if (&Other == this) return;
  if (std::find(watchers_.begin(), watchers_.end(), &Other) == watchers_.end()) watchers_.push_back(&Other);
  if (std::find(Other.watchers_.begin(), Other.watchers_.end(), this) == Other.watchers_.end())
    Other.watchers_.push_back(this);
}

void Component::RemoveFreeNotification(Component& Other) {
  Forget(Other);
  Other.Forget(*this);
}

void Component::Notification(Component&, Operation) {}

void Component::Forget(Component& Other) noexcept {
  watchers_.erase(std::remove(watchers_.begin(), watchers_.end(), &Other), watchers_.end());
}

} // namespace platform
