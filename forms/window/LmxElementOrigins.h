#pragma once
// What each control of a data window was built from. Storing the controls
// back into the form starts from the element as read and takes only what the
// user changed through the control, so an element's class, the settings no
// control shows and positions in form units that no move touched stay as
// read (the form editor writes back everything it did not change).

#include <memory>
#include <utility>
#include <vector>

#include "controls/core/LmxMaskControl.h"
#include "forms/model/LmxMask.h"

namespace nvx::forms {

class TLmxElementOrigins {
public:
  // Control was built from Element of the window's form: a copy of Element
  // and what the control writes now are kept as its origin.
  void Add(const TLmxMaskElement& Element, controls::ILmxMaskControl& Control);
  void Clear() noexcept { origins_.clear(); }
  // The control built from Element (or stored into it last); nullptr for an
  // element without control.
  controls::ILmxMaskControl* ControlOf(const TLmxMaskElement& Element) const;
  // The element of the window's form that Control stands for; nullptr for a
  // control made after the build.
  const TLmxMaskElement* ElementOf(const controls::ILmxMaskControl& Control) const;
  // The element to store for Control: the control's own for a control made
  // after the build; else the element as read with the changes the control
  // shows (TLmxMaskElement::TakeChanges). A page-control element comes with
  // its pages' records and without their elements.
  std::unique_ptr<TLmxMaskElement> Store(controls::ILmxMaskControl& Control) const;
  // After a store into the window's form: each control stands for the new
  // element stored for it; a control not stored (removed) for none.
  using TStoredElements = std::vector<std::pair<controls::ILmxMaskControl*, const TLmxMaskElement*>>;
  void Rebind(const TStoredElements& Stored);

private:
  struct TOrigin {
    controls::ILmxMaskControl* Control = nullptr;
    const TLmxMaskElement* Current = nullptr;  // in the window's form
    // As read, and as the control wrote it when built; none for a control
    // made after the build.
    std::unique_ptr<TLmxMaskElement> Read;
    std::unique_ptr<TLmxMaskElement> Built;
  };
  const TOrigin* Find(const controls::ILmxMaskControl& Control) const;

  std::vector<TOrigin> origins_;
};

// What Control writes now, as a new element.
std::unique_ptr<TLmxMaskElement> WrittenElement(controls::ILmxMaskControl& Control);

} // namespace nvx::forms
