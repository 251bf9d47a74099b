#pragma once
// The static-text controls: TLmxLabel shows a label element (-3), its
// descendant TLmxFormulaLabel a formula element (-4) whose text the data
// window evaluates, and TLmxReferenceLabel a reference element (-10) or a
// macro shown as a link, which the user clicks to run a macro or open a URL.
// They paint themselves from their edit styles.

#include <cstdint>
#include <string>

#include <QVariant>
#include <QWidget>

#include "controls/static/LmxCaptionControl.h"

namespace controls {

class TLmxLabel : public TLmxCaptionControl<QWidget> {
public:
  explicit TLmxLabel(QWidget* Parent = nullptr);

  // ---- ILmxMaskControl
  ILmxMaskControl* Clone(platform::ui::TUiOwner* Owner) override;
  std::unique_ptr<TLmxMaskElement> CreateElement() override;
  void ReadProperties(const TLmxMaskElement& Element) override;
  void WriteProperties(TLmxMaskElement& Element) override;
  std::string GetElementType() const override { return "Label"; }
  TLmxFrameType GetFrameType() const override;
  void SetFrameType(TLmxFrameType Type) override;
  void SetFont(const platform::ui::TUiFontSpec& Font) override;
  void SetColor(TColor Color) override;
  TColor GetColor() const override;

  // ---- ILmxInspectable (own answers)
  TLmxButtonType GetButtonType(const QString& PropName) override;
  void GetValue(const QString& PropName, QString& Text) override;
  QStringList GetValuesList(const QString& PropName) override;
  bool Filter(const QString& PropName) override;
  bool SetValue(const QString& PropName, const QString& Value) override;

  QString Caption() const { return caption_; }
  void SetCaption(const QString& Caption);
  TLmxAlignment Alignment() const noexcept { return alignment_; }
  void SetAlignment(TLmxAlignment Alignment);
  bool Transparent() const noexcept { return transparent_; }
  void SetTransparent(bool Transparent);
  bool WordWrap() const noexcept { return wordWrap_; }
  virtual uint8_t LineCount() const { return lineCount_; }
  virtual void SetLineCount(uint8_t Value);
  const platform::ui::TUiEditStyles& Styles() const noexcept { return styles_; }
  // Height from the line count (0: the stored height is kept).
  virtual void AdjustHeight();

protected:
  QString CaptionText() const override { return caption_; }
  void ApplyCaption(const QString& Text) override { SetCaption(Text); }
  void paintEvent(QPaintEvent* Event) override;
  // The text part all three read and write: font number, alignment, colour.
  void ReadTextPart(const TLmxMaskElement& Element);
  void WriteTextPart(TLmxMaskElement& Element);
  void AdjustHeightBy(uint8_t Lines, int Extra);
  void SetWordWrap(bool WordWrap);
  virtual TLmxLabel* NewOfSameClass(QWidget* Parent) const { return new TLmxLabel(Parent); }

  platform::ui::TUiEditStyles styles_;

private:
  QString caption_;
  TLmxAlignment alignment_ = TLmxAlignment::taLeftJustify;
  bool transparent_ = false;
  bool wordWrap_ = false;
  uint8_t lineCount_ = 1;
};

class TLmxFormulaLabel : public TLmxLabel {
public:
  explicit TLmxFormulaLabel(QWidget* Parent = nullptr);

  std::unique_ptr<TLmxMaskElement> CreateElement() override;
  void ReadProperties(const TLmxMaskElement& Element) override;
  void WriteProperties(TLmxMaskElement& Element) override;
  std::string GetElementType() const override { return "CalcLabel"; }
  void EasyDispatch(uint16_t Operation, uint16_t Index, int16_t& ResultCode, TLmxMemberCall& Record) override;

  TLmxButtonType GetButtonType(const QString& PropName) override;
  QStringList GetValuesList(const QString& PropName) override;
  bool Filter(const QString& PropName) override;
  bool SetValue(const QString& PropName, const QString& Value) override;

  const std::string& Formula() const noexcept { return formula_; }
  // Shows the formula text as the caption when it differs from the present one.
  void SetFormula(const std::string& Formula);
  uint8_t LineCount() const override { return valueKind_ == 1 ? byte_ : 1; }
  void SetLineCount(uint8_t Value) override;
  uint8_t DecNum() const noexcept { return valueKind_ == 1 ? 0 : byte_; }
  void SetDecNum(uint8_t Value);
  int16_t ValueKind() const noexcept { return valueKind_; }
  void AdjustHeight() override;
  // The text of an evaluated value: null empty; a number with DecNum
  // decimals (half away from zero, decimal comma); others their text.
  QString FormatValue(const QVariant& Value) const;

protected:
  TLmxLabel* NewOfSameClass(QWidget* Parent) const override { return new TLmxFormulaLabel(Parent); }
  void ReadFormulaPart(const TLmxMaskElement& Element);
  void WriteFormulaPart(TLmxMaskElement& Element);

private:
  bool SetFormulaFromInspector(const QString& Value);
  std::string formula_;
  uint8_t byte_ = 1;
  int16_t valueKind_ = 1;
};

class TLmxReferenceLabel : public TLmxFormulaLabel {
public:
  explicit TLmxReferenceLabel(QWidget* Parent = nullptr);

  std::unique_ptr<TLmxMaskElement> CreateElement() override;
  // A reference element, or a macro element shown as a link; any other
  // element changes nothing.
  void ReadProperties(const TLmxMaskElement& Element) override;
  void WriteProperties(TLmxMaskElement& Element) override;
  std::string GetElementType() const override { return "Reference"; }
  std::string GetOnClickAction() const override { return onClickAction_; }
  void SetOnClickAction(const std::string& Action) override { onClickAction_ = Action; }
  void EasyDispatch(uint16_t Operation, uint16_t Index, int16_t& ResultCode, TLmxMemberCall& Record) override;

  TLmxButtonType GetButtonType(const QString& PropName) override;
  void GetValue(const QString& PropName, QString& Text) override;
  QStringList GetValuesList(const QString& PropName) override;
  bool Filter(const QString& PropName) override;
  bool SetValue(const QString& PropName, const QString& Value) override;

  TLmxActionType ActionType() const noexcept { return actionType_; }
  void SetActionType(TLmxActionType Type) noexcept { actionType_ = Type; }

protected:
  TLmxLabel* NewOfSameClass(QWidget* Parent) const override { return new TLmxReferenceLabel(Parent); }

private:
  std::string onClickAction_;
  TLmxActionType actionType_ = TLmxActionType::atMacro;
};

// Whether a reference label's URL (possibly from record data) may be opened:
// http, https and mailto only, never a local file or program.
bool IsOpenableReferenceUrl(const QString& Url);

} // namespace controls
