#pragma once
// The decorative controls: TLmxLabeledBevel shows a frame element (-2), a
// framed box with a caption in its border; TLmxLine a line element (-9), a
// horizontal or vertical line, single, double or thick, along the top or
// left, the middle, or the bottom or right of its rectangle. Neither binds
// to data nor takes the focus.

#include <cstdint>

#include <QWidget>

#include "controls/static/LmxCaptionControl.h"

namespace controls {

class TLmxLabeledBevel : public TLmxCaptionControl<QWidget> {
public:
  explicit TLmxLabeledBevel(QWidget* Parent = nullptr);

  ILmxMaskControl* Clone(platform::ui::TUiOwner* Owner) override;
  std::unique_ptr<TLmxMaskElement> CreateElement() override;
  void ReadProperties(const TLmxMaskElement& Element) override;
  void WriteProperties(TLmxMaskElement& Element) override;
  std::string GetElementType() const override { return "Frame"; }
  TLmxFrameType GetFrameType() const override;
  void SetFrameType(TLmxFrameType Type) override;

  bool Filter(const QString& PropName) override;

  QString Caption() const { return caption_; }
  void SetCaption(const QString& Caption);
  bool Transparent() const noexcept { return transparent_; }
  void SetTransparent(bool Transparent);

protected:
  QString CaptionText() const override { return caption_; }
  void ApplyCaption(const QString& Text) override { SetCaption(Text); }
  void paintEvent(QPaintEvent* Event) override;

private:
  platform::ui::TUiEditStyles styles_;
  QString caption_;
  bool transparent_ = false;
};

enum class TLmxLineDirection : uint8_t { ldHorizontal, ldVertical };
enum class TLmxLineStyle : uint8_t { lsSimple, lsDouble, lsThick };
enum class TLmxLineOrientation : uint8_t { loLeftTop, loMiddle, loRightBottom };

class TLmxLine : public TLmxControl<QWidget> {
public:
  explicit TLmxLine(QWidget* Parent = nullptr);

  ILmxMaskControl* Clone(platform::ui::TUiOwner* Owner) override;
  std::unique_ptr<TLmxMaskElement> CreateElement() override;
  void ReadProperties(const TLmxMaskElement& Element) override;
  void WriteProperties(TLmxMaskElement& Element) override;
  std::string GetElementType() const override { return "Line"; }
  // A line has no frame: ftNone, and setting one does nothing.
  TLmxFrameType GetFrameType() const override { return TLmxFrameType::ftNone; }
  void SetFrameType(TLmxFrameType /*Type*/) override {}
  TColor GetColor() const override { return color_; }
  void SetColor(TColor Color) override;
  void EasyDispatch(uint16_t Operation, uint16_t Index, int16_t& ResultCode, TLmxMemberCall& Record) override;

  TLmxButtonType GetButtonType(const QString& PropName) override;
  void GetValue(const QString& PropName, QString& Text) override;
  QStringList GetValuesList(const QString& PropName) override;
  bool Filter(const QString& PropName) override;
  bool SetValue(const QString& PropName, const QString& Value) override;

  TLmxLineDirection Direction() const noexcept { return direction_; }
  void SetDirection(TLmxLineDirection Value);
  TLmxLineStyle Style() const noexcept { return style_; }
  void SetStyle(TLmxLineStyle Value);
  TLmxLineOrientation Orientation() const noexcept { return orientation_; }
  void SetOrientation(TLmxLineOrientation Value);

  // Paints the line into a W x H rectangle at the origin.
  void PaintLine(QPainter& Painter, int Width, int Height) const;

protected:
  void paintEvent(QPaintEvent* Event) override;

private:
  TColor color_ = platform::ui::clBlack;
  TLmxLineDirection direction_ = TLmxLineDirection::ldHorizontal;
  TLmxLineStyle style_ = TLmxLineStyle::lsSimple;
  TLmxLineOrientation orientation_ = TLmxLineOrientation::loLeftTop;
};

} // namespace controls
