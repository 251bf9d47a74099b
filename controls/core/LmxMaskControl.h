#pragma once
// The interface of every form control, ILmxMaskControl, and the shared
// implementation each control owns, TLmxMaskControlImpl. A control is a
// QWidget that also derives from ILmxMaskControl, ILmxInspectable and
// platform::ui::TUiOwned; its owner (a data window, a design surface) frees
// it, which is not its Qt parent (UiOwner.h). Interface pointers own
// nothing: the interface's destructor is protected, so no one frees a
// control through it; designers that keep controls hold QPointers, since a
// control may be freed under them.
//
// The operations a class answers itself are pure; every other operation has
// the shared answer here, built on MaskImpl(). Texts of the form model
// (names, hints, action texts, conditions) are code page 1252 bytes.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <QString>
#include <QStringList>

#include "controls/core/LmxControlTypes.h"
#include "controls/core/LmxScriptHost.h"
#include "platform/Exception.h"
#include "platform/ui/UiEditStyle.h"
#include "platform/ui/UiFontSpec.h"

class QWidget;

namespace nvx::forms {
class TLmxMaskElement;
}
namespace platform::ui {
class TUiOwner;
}

namespace controls {

using nvx::forms::TLmxMaskElement;

class ELmxMaskControl : public platform::Exception {
public:
  using Exception::Exception;
};

class ILmxMaskControl;

// Handlers and inspector callbacks; Sender is the control.
using TLmxNotifyEvent = std::function<void(QWidget* Sender)>;
using TLmxGetActionListEvent = std::function<void(QWidget* Sender, QStringList& List)>;
using TLmxNewActionEvent = std::function<void(QWidget* Sender, QString& ActionName)>;
// Kind 1 for a condition, 0 for an action or a preset; true takes Text over.
using TLmxEditFormulaEvent = std::function<bool(QWidget* Sender, uint8_t Kind, QString& Text)>;
using TLmxEditTextEvent = std::function<bool(QWidget* Sender, QString& Text)>;
using TLmxChangedEvent =
    std::function<bool(QWidget* Sender, const QString& ElementName, const QString& PropertyName, const QString& NewText)>;

// The shared part of every control.
class TLmxMaskControlImpl {
public:
  // Styles: the control's edit styles when it keeps font and colours there,
  // else null (its own font and palette then serve).
  TLmxMaskControlImpl(QWidget& Control, platform::ui::TUiEditStyles* Styles);

  QWidget& Control;
  platform::ui::TUiEditStyles* Styles;
  std::string LmxName;
  int32_t FontNo = 0;
  uint8_t Anchors = 3; // platform::ui::kAnchorsDefault: left and top
  TLmxGetActionListEvent OnGetActionList;
  TLmxNewActionEvent OnNewAction;
  TLmxEditFormulaEvent OnEditFormula;
  TLmxEditTextEvent OnEditText;
  TLmxChangedEvent OnActionChanged;
  TLmxChangedEvent OnConditionChanged;
  TLmxNotifyEvent OnClick;
  TLmxNotifyEvent OnDblClick;
  TLmxNotifyEvent OnEnter;
  TLmxNotifyEvent OnExit;

  // The element name and a component name unique on the control's owner.
  void SetLmxName(const std::string& Name);
  platform::ui::TUiFontSpec GetFont() const;
  void SetFont(const platform::ui::TUiFontSpec& Font);
  TColor GetColor() const;
  void SetColor(TColor Color);
  TColor GetColorFocused() const;
  void SetColorFocused(TColor Color);
  void SetLmxEnabled(bool Value);
  // The controls call these from their Qt events.
  void Click();
  void DblClick();
  void Enter();
  void Exit();

  // Language object (Part of every class's registration).
  ILmxScriptHost* Host = nullptr;
  int32_t EasyObject = 0;
};

class ILmxMaskControl {
public:
  ILmxMaskControl(const ILmxMaskControl&) = delete;
  ILmxMaskControl& operator=(const ILmxMaskControl&) = delete;

  // ---- every class its own
  // A copy with Owner on the same parent: through a fresh element, without
  // events, data source or language handle.
  virtual ILmxMaskControl* Clone(platform::ui::TUiOwner* Owner) = 0;
  virtual std::unique_ptr<TLmxMaskElement> CreateElement() = 0;
  virtual void ReadProperties(const TLmxMaskElement& Element) = 0;
  virtual void WriteProperties(TLmxMaskElement& Element) = 0;
  virtual std::string GetElementType() const = 0;
  virtual TLmxFrameType GetFrameType() const = 0;
  virtual void SetFrameType(TLmxFrameType Type) = 0;
  virtual void EasyDispatch(uint16_t Operation, uint16_t Index, int16_t& ResultCode, TLmxMemberCall& Record) = 0;
  virtual QWidget& Widget() = 0;
  virtual TLmxMaskControlImpl& MaskImpl() = 0;
  const TLmxMaskControlImpl& MaskImpl() const { return const_cast<ILmxMaskControl*>(this)->MaskImpl(); }

  // ---- language objects
  int32_t GetEasyObject() const { return MaskImpl().EasyObject; }
  virtual void RegisterEasyObject(ILmxScriptHost& Scripting);
  virtual void UnregisterEasyObject(ILmxScriptHost& Scripting);

  // ---- shared
  int32_t GetFontNo() const { return MaskImpl().FontNo; }
  void SetFontNo(int32_t Value) { MaskImpl().FontNo = Value; }
  const std::string& GetLmxName() const { return MaskImpl().LmxName; }
  virtual void SetLmxName(const std::string& Name) { MaskImpl().SetLmxName(Name); }
  virtual std::string GetDataField() const { return {}; }
  virtual void SetDataSource(void* /*DataSource*/) {}
  virtual std::string GetQualifiedFieldName() const { return {}; }
  virtual void UpdateRecord() {}
  // As a grid's cell editor, the text of the cell it is over (for editors
  // that show the cell's text rather than edit its field).
  virtual void ShowCellText(const QString& /*Text*/) {}
  platform::ui::TUiFontSpec GetFont() const { return MaskImpl().GetFont(); }
  virtual void SetFont(const platform::ui::TUiFontSpec& Font) { MaskImpl().SetFont(Font); }
  virtual void SetColor(TColor Color) { MaskImpl().SetColor(Color); }
  virtual TColor GetColor() const { return MaskImpl().GetColor(); }
  void SetColorFocused(TColor Color) { MaskImpl().SetColorFocused(Color); }
  TColor GetColorFocused() const { return MaskImpl().GetColorFocused(); }
  virtual bool GetLmxEnabled() const { return true; }
  virtual void SetLmxEnabled(bool Value) { MaskImpl().SetLmxEnabled(Value); }
  void SetOnClick(TLmxNotifyEvent Handler) { MaskImpl().OnClick = std::move(Handler); }
  void SetOnDblClick(TLmxNotifyEvent Handler) { MaskImpl().OnDblClick = std::move(Handler); }
  const TLmxNotifyEvent& GetOnDblClick() const { return MaskImpl().OnDblClick; }
  void SetOnEnter(TLmxNotifyEvent Handler) { MaskImpl().OnEnter = std::move(Handler); }
  const TLmxNotifyEvent& GetOnEnter() const { return MaskImpl().OnEnter; }
  void SetOnExit(TLmxNotifyEvent Handler) { MaskImpl().OnExit = std::move(Handler); }
  const TLmxNotifyEvent& GetOnExit() const { return MaskImpl().OnExit; }

  // Entry settings: the shared answer is none (empty, false, ignored).
  virtual bool GetEnableNewOnly() const { return false; }
  virtual void SetEnableNewOnly(bool) {}
  virtual std::string GetEnableCondition() const { return {}; }
  virtual void SetEnableCondition(const std::string&) {}
  virtual std::string GetPreset() const { return {}; }
  virtual void SetPreset(const std::string&) {}
  virtual std::string GetAutoEntry() const { return {}; }
  virtual void SetAutoEntry(const std::string&) {}
  virtual std::string GetMinValue() const { return {}; }
  virtual void SetMinValue(const std::string&) {}
  virtual std::string GetMaxValue() const { return {}; }
  virtual void SetMaxValue(const std::string&) {}
  virtual std::string GetPattern() const { return {}; }
  virtual void SetPattern(const std::string&) {}
  virtual std::string GetConstraint() const { return {}; }
  virtual void SetConstraint(const std::string&) {}
  virtual std::string GetErrorMessage() const { return {}; }
  virtual void SetErrorMessage(const std::string&) {}
  // Action texts: likewise.
  virtual std::string GetOnChangeAction() const { return {}; }
  virtual std::string GetOnClickAction() const { return {}; }
  virtual std::string GetOnDblClickAction() const { return {}; }
  virtual std::string GetOnEnterAction() const { return {}; }
  virtual std::string GetOnExitAction() const { return {}; }
  virtual void SetOnChangeAction(const std::string&) {}
  virtual void SetOnClickAction(const std::string&) {}
  virtual void SetOnDblClickAction(const std::string&) {}
  virtual void SetOnEnterAction(const std::string&) {}
  virtual void SetOnExitAction(const std::string&) {}

  // Inspector callbacks.
  const TLmxGetActionListEvent& GetOnGetActionList() const { return MaskImpl().OnGetActionList; }
  void SetOnGetActionList(TLmxGetActionListEvent Event) { MaskImpl().OnGetActionList = std::move(Event); }
  const TLmxNewActionEvent& GetOnNewAction() const { return MaskImpl().OnNewAction; }
  void SetOnNewAction(TLmxNewActionEvent Event) { MaskImpl().OnNewAction = std::move(Event); }
  const TLmxEditFormulaEvent& GetOnEditFormula() const { return MaskImpl().OnEditFormula; }
  void SetOnEditFormula(TLmxEditFormulaEvent Event) { MaskImpl().OnEditFormula = std::move(Event); }
  const TLmxEditTextEvent& GetOnEditText() const { return MaskImpl().OnEditText; }
  void SetOnEditText(TLmxEditTextEvent Event) { MaskImpl().OnEditText = std::move(Event); }
  const TLmxChangedEvent& GetOnActionChanged() const { return MaskImpl().OnActionChanged; }
  void SetOnActionChanged(TLmxChangedEvent Event) { MaskImpl().OnActionChanged = std::move(Event); }
  const TLmxChangedEvent& GetOnConditionChanged() const { return MaskImpl().OnConditionChanged; }
  void SetOnConditionChanged(TLmxChangedEvent Event) { MaskImpl().OnConditionChanged = std::move(Event); }

protected:
  ILmxMaskControl() = default;
  ~ILmxMaskControl() = default;
};

// The mask-control interface of a widget, or null (QueryInterface).
ILmxMaskControl* AsMaskControl(QWidget* Widget) noexcept;

// Reads and writes the settings every control shares (bounds, hint, frame,
// name, visibility, anchors) from and into an element.
void ReadCommonElementProperties(ILmxMaskControl& Control, const TLmxMaskElement& Element);
void WriteCommonElementProperties(TLmxMaskElement& Element, ILmxMaskControl& Control);
void SetBoundsFromElement(QWidget& Control, const TLmxMaskElement& Element);
void UpdateElementBounds(TLmxMaskElement& Element, const QWidget& Control);

// The clone recipe every class follows: Copy (new, same class, on Owner) gets
// Source's parent and its settings through a fresh element.
void CopyThroughElement(ILmxMaskControl& Source, ILmxMaskControl& Copy);

} // namespace controls
