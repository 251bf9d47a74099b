#pragma once
// A static control whose caption is language member 8 and is edited in the
// inspector's text dialog ("Caption"): the label, the labeled bevel and the
// macro button.

#include <cstdint>
#include <string>

#include <QString>

#include "controls/core/LmxControlBase.h"
#include "controls/core/LmxLanguage.h"

namespace controls {

inline constexpr uint16_t kLmxCaptionMemberIndex = 8;

template <class TWidget>
class TLmxCaptionControl : public TLmxControl<TWidget> {
public:
  using TLmxControl<TWidget>::TLmxControl;

  void EasyDispatch(uint16_t Operation, uint16_t Index, int16_t& ResultCode, TLmxMemberCall& Record) override {
    if (Index != kLmxCaptionMemberIndex) {
      EasyCommonProperty(*this, Operation, Index, ResultCode, Record);
      return;
    }
    std::u16string text = CaptionText().toStdU16String();
    bool written = false;
    EasyTextProperty(Operation, ResultCode, Record, text, written);
    if (written) ApplyCaption(QString::fromStdU16String(text));
  }

  bool CallEditor(const QString& PropName, bool& CallDefault) override {
    if (PropName != CaptionPropName()) return TLmxControl<TWidget>::CallEditor(PropName, CallDefault);
    CallDefault = false;
    QString text = CaptionText();
    if (!this->GetOnEditText() || !this->GetOnEditText()(this, text)) return false;
    ApplyCaption(text);
    return true;
  }

  bool GetEnableExternalEditor(const QString& PropName, bool& Enabled) override {
    if (PropName != CaptionPropName()) return TLmxControl<TWidget>::GetEnableExternalEditor(PropName, Enabled);
    Enabled = true;
    return true;
  }

protected:
  virtual QString CaptionText() const = 0;
  // Shows Text as the caption (from the language or the text dialog).
  virtual void ApplyCaption(const QString& Text) = 0;

private:
  static QString CaptionPropName() { return QStringLiteral("Caption"); }
};

} // namespace controls
