/*
 * Keeps plain pointers to member components, each at most once. Insertion asks for a free
 * notification and removal withdraws it, so that a Remove notice can drop the pointer of a member
 * that goes away.
 */
#include "platform/ComponentOwner.h"

#include <algorithm>

namespace platform {

void ComponentOwner::InsertComponent(Component& Member) {
  if (&Member == this || std::find(members_.begin(), members_.end(), &Member) != members_.end()) return;
  members_.push_back(&Member);
  FreeNotification(Member);
}

void ComponentOwner::RemoveComponent(Component& Member) {
  const auto found = std::find(members_.begin(), members_.end(), &Member);
  if (found == members_.end()) return;
  members_.erase(found);
  RemoveFreeNotification(Member);
}

Component* ComponentOwner::Components(int32_t Index) const noexcept {
  return Index >= 0 && Index < ComponentCount() ? members_[static_cast<size_t>(Index)] : nullptr;
}

void ComponentOwner::Notification(Component& Other, Operation Op) {
  // Erases nothing when Other is not a member, so notices about unrelated components do no harm.
  if (Op == Operation::Remove) members_.erase(std::remove(members_.begin(), members_.end(), &Other), members_.end());
  Component::Notification(Other, Op);
}

} // namespace platform
