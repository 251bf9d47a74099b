#pragma once
// ComponentOwner: a component that holds others, as a form or a data module
// holds its data sets and databases. It lists them in the order they were
// inserted so that one of them may look at its siblings (a database names
// the data sets beside it); it does not own them in the C++ sense, and a
// member that goes leaves the list by itself (free notification).

#include <cstdint>
#include <vector>

#include "platform/Component.h"

namespace platform {

class ComponentOwner : public Component {
public:
  ComponentOwner() = default;

  // Adds a member once; inserting it again changes nothing.
  void InsertComponent(Component& Member);
  void RemoveComponent(Component& Member);
  int32_t ComponentCount() const noexcept { return static_cast<int32_t>(members_.size()); }
  Component* Components(int32_t Index) const noexcept;

protected:
  void Notification(Component& Other, Operation Op) override;

private:
  std::vector<Component*> members_;
};

} // namespace platform
