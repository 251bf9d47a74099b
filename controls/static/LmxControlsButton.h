#pragma once
// The macro button: a push button with a caption and an optional picture
// that runs its action text when clicked (element -6). Return on a focused
// button does nothing: it neither clicks it nor reaches the dialog's
// default button.

#include <array>
#include <cstdint>
#include <vector>

#include <QPushButton>

#include "controls/static/LmxCaptionControl.h"

namespace controls {

class TLmxButton : public TLmxCaptionControl<QPushButton> {
public:
  explicit TLmxButton(QWidget* Parent = nullptr);

  ILmxMaskControl* Clone(platform::ui::TUiOwner* Owner) override;
  std::unique_ptr<TLmxMaskElement> CreateElement() override;
  void ReadProperties(const TLmxMaskElement& Element) override;
  void WriteProperties(TLmxMaskElement& Element) override;
  std::string GetElementType() const override { return "Button"; }
  TLmxFrameType GetFrameType() const override;
  void SetFrameType(TLmxFrameType Type) override;
  // One colour for the five backgrounds (default, disabled, hot, normal,
  // pressed); read back from the normal one.
  void SetColor(TColor Color) override;
  TColor GetColor() const override { return colors_[kNormalBackground]; }
  std::string GetOnClickAction() const override { return onClickAction_; }
  void SetOnClickAction(const std::string& Action) override { onClickAction_ = Action; }

  TLmxButtonType GetButtonType(const QString& PropName) override;
  void GetValue(const QString& PropName, QString& Text) override;
  QStringList GetValuesList(const QString& PropName) override;
  bool Filter(const QString& PropName) override;
  bool SetValue(const QString& PropName, const QString& Value) override;

  // The glyph as the element keeps it: a whole BMP file, or empty.
  const std::vector<uint8_t>& Glyph() const noexcept { return glyph_; }
  void SetGlyph(std::vector<uint8_t> Bitmap);
  // The inspector's "Glyph" row: "(Bild)" or "(Leer)". A file's name sets the
  // picture read from it (an unreadable file is reported, the glyph stays);
  // an empty text or "(Leer)" clears it; "(Bild)" changes nothing.
  bool SetGlyphText(const QString& Text);
  static constexpr const char* kGlyphText = "(Bild)";
  static constexpr const char* kNoGlyphText = "(Leer)";
  platform::ui::TUiLookKind Look() const noexcept { return look_; }

protected:
  QString CaptionText() const override { return text(); }
  void ApplyCaption(const QString& Text) override;
  void keyPressEvent(QKeyEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;
  void paintEvent(QPaintEvent* Event) override;

private:
  static constexpr size_t kNormalBackground = 6;
  std::string onClickAction_;
  std::array<TColor, 10> colors_{};
  std::vector<uint8_t> glyph_;
  platform::ui::TUiLookKind look_ = platform::ui::TUiLookKind::Standard;
  bool nativeLook_ = true;
};

} // namespace controls
