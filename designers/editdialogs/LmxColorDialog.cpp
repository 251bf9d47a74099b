/*
 * Lets the user pick a colour from a drop-down of fixed colours and custom slots, and converts the
 * slots to and from "name=hex" lines. Each list entry carries its meaning in item data roles: its
 * colour, its slot number or the mark of the last entry, which opens Qt's colour dialog. A colour
 * picked there goes into the next slot in turn, and the slot's entry is updated in place. Setting
 * a colour that is not listed inserts an entry for it, so the selected entry is the source of the
 * result. The last valid selection is remembered for a cancelled colour dialog.
 */
#include "designers/editdialogs/LmxColorDialog.h"

#include <QColorDialog>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/ui/DialogService.h"

namespace designers {

using platform::ui::TColor;

namespace {

// Must stay Qt::UserRole: addItem and insertItem store their data argument under that role.
constexpr int kColorRole = Qt::UserRole;
constexpr int kCustomSlotRole = Qt::UserRole + 1;
constexpr int kChooseEntryRole = Qt::UserRole + 2;

struct TColorBoxEntry {
  const char* Name;
  TColor Color;
};

// The colours the list always offers (COLORREF values).
constexpr TColorBoxEntry kColorBoxEntries[] = {
    {"Schwarz", 0x000000},  {"Dunkelrot", 0x000080}, {"Grün", 0x008000},    {"Oliv", 0x008080},
    {"Marineblau", 0x800000}, {"Violett", 0x800080}, {"Blaugrün", 0x808000}, {"Grau", 0x808080},
    {"Silber", 0xC0C0C0},   {"Rot", 0x0000FF},       {"Hellgrün", 0x00FF00}, {"Gelb", 0x00FFFF},
    {"Blau", 0xFF0000},     {"Fuchsia", 0xFF00FF},   {"Aqua", 0xFFFF00},     {"Weiß", 0xFFFFFF},
};

// A colour without a valid QColor gets a transparent icon.
QPixmap ColorBoxIcon(TColor Color) {
  QPixmap pixmap(16, 12);
  const QColor color = platform::ui::ToQColor(Color);
  pixmap.fill(color.isValid() ? color : QColor(Qt::transparent));
  return pixmap;
}

// Accepts lower case only, so callers convert first; CustomColorFromText does.
bool IsHexText(const QString& Text) {
  if (Text.isEmpty()) return false;
  for (const QChar c : Text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

} // namespace

// Index 0 gives "ColorA", 1 "ColorB"; reading and writing the lines share this name.
QString CustomColorName(int Index) { return QStringLiteral("Color") + QChar('A' + Index); }

// Written without leading zeros: 0x000080 becomes "80". CustomColorFromText pads it again.
QString CustomColorText(TColor Color) { return QString::number(Color, 16); }

// Pads to six digits and keeps the last six: "80" becomes "00000080", then "000080"; of "12345678"
// just "345678" counts. Empty text reads as 0, and so does text with other characters among those
// six.
TColor CustomColorFromText(const QString& Value) {
  const QString digits = (QStringLiteral("000000") + Value.trimmed().toLower()).right(6);
  if (!IsHexText(digits)) return 0;
  return static_cast<TColor>(digits.toUInt(nullptr, 16));
}

QStringList CustomColorLines(const TCustomColors& Colors) {
  QStringList lines;
  for (int i = 0; i < kCustomColorCount; ++i) {
    lines << CustomColorName(i) + '=' + CustomColorText(Colors[static_cast<size_t>(i)]);
  }
  return lines;
}

// Lines may come in any order and case; the first one for a slot wins, and a slot without a line
// stays 0.
TCustomColors CustomColorsFromLines(const QStringList& Lines) {
  TCustomColors colors{};
  for (int i = 0; i < kCustomColorCount; ++i) {
    const QString prefix = CustomColorName(i) + '=';
    for (const QString& line : Lines) {
      if (line.startsWith(prefix, Qt::CaseInsensitive)) {
        colors[static_cast<size_t>(i)] = CustomColorFromText(line.mid(prefix.size()));
        break;
      }
    }
  }
  return colors;
}

TLmxColorDialog::TLmxColorDialog(QWidget* Parent) : QDialog(Parent) {
  setWindowTitle(QStringLiteral("Farbauswahl"));
  CurrentLabel = new QLabel(QStringLiteral("Aktuelle Farbe:"), this);
  CurrentSwatch = new QLabel(this);
  CurrentSwatch->setFrameShape(QFrame::Box);
  CurrentSwatch->setAutoFillBackground(true);
  CurrentSwatch->setMinimumSize(145, 22);
  NewLabel = new QLabel(QStringLiteral("Neue Farbe:"), this);
  ColorBox = new QComboBox(this);
  ColorBox->setMinimumWidth(145);
  OKButton = new QPushButton(QStringLiteral("OK"), this);
  OKButton->setDefault(true);
  CancelButton = new QPushButton(QStringLiteral("Abbrechen"), this);

  auto* grid = new QGridLayout;
  grid->addWidget(CurrentLabel, 0, 0);
  grid->addWidget(CurrentSwatch, 1, 0);
  grid->addWidget(NewLabel, 0, 1);
  grid->addWidget(ColorBox, 1, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(OKButton);
  buttons->addWidget(CancelButton);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addLayout(buttons);

  // Has to run before SetColor below, which searches the list and inserts before its last entry.
  FillColorBox();
  connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
  // activated reports the user's choice only, so selecting an entry by code never opens the colour
  // dialog.
  connect(ColorBox, &QComboBox::activated, this, [this](int Index) { ColorBoxActivated(Index); });
  SetColor(0);
}

// Also drops entries that SelectColor inserted, so callers must select a colour again afterwards.
void TLmxColorDialog::FillColorBox() {
  ColorBox->clear();
  for (const TColorBoxEntry& entry : kColorBoxEntries) {
    ColorBox->addItem(ColorBoxIcon(entry.Color), QString::fromUtf8(entry.Name), QVariant::fromValue<uint>(entry.Color));
  }
  for (int i = 0; i < kCustomColorCount; ++i) {
    const TColor color = custom_[static_cast<size_t>(i)];
    ColorBox->addItem(ColorBoxIcon(color), QStringLiteral("Benutzerfarbe ") + QChar('A' + i),
                      QVariant::fromValue<uint>(color));
    ColorBox->setItemData(ColorBox->count() - 1, i, kCustomSlotRole);
  }
  // Carries no colour and must stay last, as SelectColor inserts in front of it.
  ColorBox->addItem(QStringLiteral("Benutzerdefiniert..."));
  ColorBox->setItemData(ColorBox->count() - 1, true, kChooseEntryRole);
}

int TLmxColorDialog::IndexOfColor(TColor Color) const {
  for (int i = 0; i < ColorBox->count(); ++i) {
    const QVariant data = ColorBox->itemData(i, kColorRole);
    // Missing data would convert to 0 and match black, hence the validity test. The first match
    // wins, so a custom slot holding 0 resolves to "Schwarz".
    if (data.isValid() && data.toUInt() == Color) return i;
  }
  return -1;
}

// Selects the colour's entry, adding one if the list lacks it: 0x123456 appears as "$123456" just
// above the last entry.
void TLmxColorDialog::SelectColor(TColor Color) {
  int index = IndexOfColor(Color);
  if (index < 0) {
    index = ColorBox->count() - 1; // before "Benutzerdefiniert..."
    ColorBox->insertItem(index, ColorBoxIcon(Color), QStringLiteral("$") + CustomColorText(Color).toUpper(),
                         QVariant::fromValue<uint>(Color));
  }
  ColorBox->setCurrentIndex(index);
  lastIndex_ = index;
}

TColor TLmxColorDialog::Color() const {
  const QVariant data = ColorBox->currentData(kColorRole);
  return data.isValid() ? static_cast<TColor>(data.toUInt()) : 0;
}

// The swatch shows the colour set here; later choices in the list leave it unchanged, so both can
// be compared.
void TLmxColorDialog::SetColor(TColor Color) {
  QPalette palette = CurrentSwatch->palette();
  const QColor color = platform::ui::ToQColor(Color);
  palette.setColor(QPalette::Window, color.isValid() ? color : palette.color(QPalette::Window));
  CurrentSwatch->setPalette(palette);
  SelectColor(Color);
}

QStringList TLmxColorDialog::CustomColors() const { return CustomColorLines(custom_); }

void TLmxColorDialog::SetCustomColors(const QStringList& Lines) {
  // Read before FillColorBox empties the list; SelectColor then finds the colour again or inserts
  // it.
  const TColor selected = Color();
  custom_ = CustomColorsFromLines(Lines);
  nextCustom_ = 0;
  FillColorBox();
  SelectColor(selected);
}

int TLmxColorDialog::Execute() {
  return platform::ui::DialogService::Exec(*this) == QDialog::Accepted ? 1 : 0;
}

bool TLmxColorDialog::ChooseCustomColor() {
  QColorDialog dialog(platform::ui::ToQColor(Color()), this);
  dialog.setWindowTitle(QStringLiteral("Farbe"));
  dialog.setOption(QColorDialog::DontUseNativeDialog);
  if (platform::ui::DialogService::Exec(dialog) != QDialog::Accepted) {
    // The list still shows the entry that opened the dialog, so the previous selection is
    // restored.
    ColorBox->setCurrentIndex(lastIndex_);
    return false;
  }
  const TColor chosen = platform::ui::FromQColor(dialog.currentColor());
  const size_t slot = static_cast<size_t>(nextCustom_);
  custom_[slot] = chosen;
  // Slots are filled in turn, and after the last one the first is overwritten.
  nextCustom_ = (nextCustom_ + 1) % kCustomColorCount;
  // Colours added for being outside the list sit between the custom entries
  // and the last entry: the slot's entry is found by its role.
  for (int i = 0; i < ColorBox->count(); ++i) {
    const QVariant data = ColorBox->itemData(i, kCustomSlotRole);
    // Entries without a slot number would convert to 0 and pass for slot 0, so validity is tested
    // first.
    if (data.isValid() && data.toInt() == static_cast<int>(slot)) {
      ColorBox->setItemData(i, QVariant::fromValue<uint>(chosen), kColorRole);
      ColorBox->setItemIcon(i, ColorBoxIcon(chosen));
      ColorBox->setCurrentIndex(i);
      lastIndex_ = i;
      return true;
    }
  }
  return true;
}

// The entry that opens the dialog is not remembered in lastIndex_, which lets ChooseCustomColor
// return to the choice before it.
void TLmxColorDialog::ColorBoxActivated(int Index) {
  if (ColorBox->itemData(Index, kChooseEntryRole).toBool()) {
    ChooseCustomColor();
    return;
  }
  lastIndex_ = Index;
}

} // namespace designers
