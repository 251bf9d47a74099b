#pragma once
// A minimal control for the tests of the shared parts: it keeps a change
// action and a frame, and has no element of its own.

#include <stdexcept>

#include "controls/core/LmxControlBase.h"
#include "controls/core/LmxLanguage.h"

namespace controls::test {

class ProbeControl final : public TLmxControl<QWidget> {
public:
  explicit ProbeControl(QWidget* Parent = nullptr) : TLmxControl<QWidget>(Parent, &styles) {}

  ILmxMaskControl* Clone(platform::ui::TUiOwner*) override { throw std::logic_error("no element"); }
  std::unique_ptr<TLmxMaskElement> CreateElement() override { throw std::logic_error("no element"); }
  void ReadProperties(const TLmxMaskElement&) override {}
  void WriteProperties(TLmxMaskElement&) override {}
  std::string GetElementType() const override { return "Edit"; }
  TLmxFrameType GetFrameType() const override { return frame; }
  void SetFrameType(TLmxFrameType Type) override { frame = Type; }
  std::string GetOnChangeAction() const override { return changeAction; }
  void SetOnChangeAction(const std::string& Action) override { changeAction = Action; }
  void EasyDispatch(uint16_t Operation, uint16_t Index, int16_t& ResultCode, TLmxMemberCall& Record) override {
    EasyCommonProperty(*this, Operation, Index, ResultCode, Record);
  }

  platform::ui::TUiEditStyles styles;
  TLmxFrameType frame = TLmxFrameType::ftStandard;
  std::string changeAction;
};

} // namespace controls::test
