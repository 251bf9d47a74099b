#pragma once
// A control's view of its element: the element of the class the control
// needs, or ELmxMaskControl naming the element (the other controls of the
// form stay as they are).

#include "controls/core/LmxMaskControl.h"
#include "forms/model/LmxMask.h"

namespace controls {

[[noreturn]] void RaiseWrongElement(const TLmxMaskElement& Element, const std::string& ControlType);

template <class TElement>
const TElement& ElementAs(const TLmxMaskElement& Element, const ILmxMaskControl& Control) {
  const auto* element = dynamic_cast<const TElement*>(&Element);
  if (element == nullptr) RaiseWrongElement(Element, Control.GetElementType());
  return *element;
}

template <class TElement>
TElement& ElementAs(TLmxMaskElement& Element, const ILmxMaskControl& Control) {
  auto* element = dynamic_cast<TElement*>(&Element);
  if (element == nullptr) RaiseWrongElement(Element, Control.GetElementType());
  return *element;
}

} // namespace controls
