#pragma once
// Automation objects as language values (kind 8, OleObject) and the
// conversion of language values to and from automation values.

#include <atomic>
#include <memory>

#include "foundation/NvxVariant.h"
#include "platform/Automation.h"

// The object a value of kind 8 refers to: a counted reference to an
// automation object's dispatch interface. It frees itself with its last
// reference.
class TNvxAutomationObject final : public INvxOleObject {
public:
  // A new object without references; the first value that takes it holds it.
  static TNvxAutomationObject* Create(std::shared_ptr<platform::AutomationObject> Dispatch);

  void AddRef() noexcept override { ++references_; }
  void Release() noexcept override {
    if (--references_ == 0) delete this;
  }
  std::shared_ptr<platform::AutomationObject> Dispatch() const override { return dispatch_; }

private:
  explicit TNvxAutomationObject(std::shared_ptr<platform::AutomationObject> Dispatch)
      : dispatch_(std::move(Dispatch)) {}
  ~TNvxAutomationObject() = default;

  std::atomic<int32_t> references_{0};
  std::shared_ptr<platform::AutomationObject> dispatch_;
};

// The dispatch interface of a value; null for another kind or a value
// without an object.
std::shared_ptr<platform::AutomationObject> NvxDispatchOf(const TNvxVariant& Value);

// A language value as an automation argument. Kinds without an automation
// form leave Target as it was.
void NvxToAutomationValue(const TNvxVariant& Value, platform::AutomationValue& Target);

// An automation result as a language value: true; false for a type the
// language has no value for (Value unchanged).
bool NvxFromAutomationValue(const platform::AutomationValue& Result, TNvxVariant& Value);
