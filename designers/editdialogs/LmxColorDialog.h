#pragma once
// TLmxColorDialog ("Farbauswahl"): the colour dialog of the form and report
// editors. It shows the current colour in a swatch and offers a list of
// colours to choose the new one from; the list's last entry opens the
// platform's colour dialog, whose choice becomes one of sixteen custom
// colours. Colours are TColor values (COLORREF, blue-green-red); the custom
// colours travel as sixteen lines "ColorA=<hex>" ... "ColorP=<hex>".

#include <array>
#include <cstdint>

#include <QDialog>
#include <QString>
#include <QStringList>

#include "platform/ui/UiColor.h"

class QComboBox;
class QLabel;
class QPushButton;

namespace designers {

inline constexpr int kCustomColorCount = 16;
using TCustomColors = std::array<platform::ui::TColor, kCustomColorCount>;

// "ColorA" to "ColorP": the key of stored custom colour I.
QString CustomColorName(int Index);
// A colour as a custom colour line writes it: hexadecimal, lower case, no
// leading zeros ("%x"): 255 gives "ff".
QString CustomColorText(platform::ui::TColor Color);
// A custom colour value read back: lower case, the last six characters of
// "000000" followed by the value, read as six hexadecimal digits; "ff" and
// "0000ff" both give 255. Anything that is not hexadecimal gives 0.
platform::ui::TColor CustomColorFromText(const QString& Value);
// The sixteen lines "ColorA=<hex>" ... in the order of the names.
QStringList CustomColorLines(const TCustomColors& Colors);
// Each colour I from the line of its name (the first such line); a colour
// whose line is missing is 0.
TCustomColors CustomColorsFromLines(const QStringList& Lines);

class TLmxColorDialog : public QDialog {
public:
  explicit TLmxColorDialog(QWidget* Parent = nullptr);

  // Set: the swatch shows Color and the colour list selects it (a colour the
  // list lacks is added to it). Get: the colour selected in the list.
  platform::ui::TColor Color() const;
  void SetColor(platform::ui::TColor Color);
  // The sixteen custom colour lines; setting them fills the custom entries of
  // the colour list.
  QStringList CustomColors() const;
  void SetCustomColors(const QStringList& Lines);
  const TCustomColors& CustomColorValues() const noexcept { return custom_; }

  // Shown modally through DialogService: 1 for OK, else 0.
  int Execute();

  // The platform colour dialog starting at the selected colour; its choice is
  // stored as the next custom colour and selected. False when cancelled.
  bool ChooseCustomColor();

  QLabel* CurrentLabel = nullptr;
  QLabel* CurrentSwatch = nullptr;
  QLabel* NewLabel = nullptr;
  QComboBox* ColorBox = nullptr;
  QPushButton* OKButton = nullptr;
  QPushButton* CancelButton = nullptr;

private:
  void FillColorBox();
  int IndexOfColor(platform::ui::TColor Color) const;
  void SelectColor(platform::ui::TColor Color);
  void ColorBoxActivated(int Index);

  TCustomColors custom_{};
  int nextCustom_ = 0;
  int lastIndex_ = 0;
};

} // namespace designers
