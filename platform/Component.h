#pragma once
// The component: an object with a name, a tag and a life that other components
// may follow. Data sets, fields, data sources and connections are components.
//
// Free notification: A.FreeNotification(B) makes A and B watch each other;
// whichever goes first calls the other's Notification(itself, Remove), so that
// the survivor drops its pointer. Ownership is not a component matter: every
// component has one owner in the C++ sense (a std::unique_ptr or a member).
//
// The state flags say what the component is going through: Loading while its
// settings are being read (BeginLoading .. EndLoading, which ends in Loaded),
// Designing in a designer, Destroying from the start of its destructor.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Object.h"

namespace platform {

class Component : public Object {
public:
  enum class Operation : uint8_t { Insert, Remove };

  Component() = default;
  ~Component() override;
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;

  const std::string& Name() const noexcept { return name_; }
  virtual void SetName(std::string Name) { name_ = std::move(Name); }
  intptr_t Tag() const noexcept { return tag_; }
  void SetTag(intptr_t Tag) noexcept { tag_ = Tag; }

  bool IsLoading() const noexcept { return loading_; }
  bool IsDesigning() const noexcept { return designing_; }
  bool IsDestroying() const noexcept { return destroying_; }
  void SetDesigning(bool Designing) noexcept { designing_ = Designing; }
  // Settings are read between these two; EndLoading calls Loaded.
  void BeginLoading() noexcept { loading_ = true; }
  void EndLoading();

  // Mutual watch (see above); registering twice registers once.
  void FreeNotification(Component& Other);
  void RemoveFreeNotification(Component& Other);

protected:
  // Other is going (Remove); called while Other is still whole.
  virtual void Notification(Component& Other, Operation Op);
  // The settings have been read.
  virtual void Loaded() {}
  // Marks the start of destruction; derived destructors that still do work
  // which others may observe call it first.
  void MarkDestroying() noexcept { destroying_ = true; }

private:
  void Forget(Component& Other) noexcept;

  std::string name_;
  intptr_t tag_ = 0;
  std::vector<Component*> watchers_;
  bool loading_ = false;
  bool designing_ = false;
  bool destroying_ = false;
};

} // namespace platform
