/*
 * A push button that shows itself to the property inspector, keeps its picture as BMP bytes and
 * has one settable background colour. The constructor publishes the inspector rows as getters and
 * setters; the value overrides handle the rows known here and pass the rest to the base. A picture
 * file goes from SetGlyphText, through a check or conversion, to SetGlyph, which stores the bytes
 * and derives the icon. Colours reach the screen at paint time, through the palette.
 */
#include "controls/static/LmxControlsButton.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QKeyEvent>
#include <QPainter>
#include <QPixmap>

#include "controls/core/LmxLanguage.h"
#include "forms/model/LmxMenuFilter.h"
#include "platform/ui/DialogService.h"
#include "foundation/NvxCodePage.h"

namespace controls {

using platform::ui::TUiLookKind;

TLmxButton::TLmxButton(QWidget* Parent) : TLmxCaptionControl<QPushButton>(Parent, nullptr) {
  // Inside a dialog a push button is auto-default unless told otherwise, and would become the
  // default button when focused.
  setAutoDefault(false);
  colors_.fill(platform::ui::clBtnFace);
  // Even slots hold backgrounds and odd slots text colours, so slot 6 is the normal background.
  // SetColor relies on this layout.
  for (size_t i = 1; i < colors_.size(); i += 2) colors_[i] = platform::ui::clWindowText;
  connect(this, &QPushButton::clicked, this, [this] { MaskImpl().Click(); });
  Publish(u"Color"_qs, [this] { return QString::number(GetColor()); });
  Publish(u"ElementType"_qs, [this] { return QString::fromStdString(GetElementType()); });
  Publish(u"Font"_qs, [this] { return platform::ui::AnsiToQString(GetFont().Name); });
  Publish(u"FontNo"_qs, [this] { return QString::number(GetFontNo()); });
  Publish(u"FrameType"_qs, [this] {
    QString text;
    GetValue(u"FrameType"_qs, text);
    return text;
  }, [this](const QString& Text) { return SetValue(u"FrameType"_qs, Text); });
  Publish(u"OnClickAction"_qs, [this] { return QString::fromStdU16String(NvxAnsiToWide(onClickAction_)); },
          [this](const QString& Text) {
            onClickAction_ = NvxWideToAnsi(Text.toStdU16String());
            return true;
          });
  Publish(u"Hint"_qs, [this] { return toolTip(); }, [this](const QString& Text) {
    setToolTip(Text);
    return true;
  });
  PublishName();
  // isHidden() asks about the button itself; isVisible() would also turn false when just the
  // parent is hidden.
  Publish(u"Visible"_qs, [this] { return isHidden() ? u"False"_qs : u"True"_qs; });
  // The push button's own caption, shown as "Text".
  Publish(u"Caption"_qs, [this] { return text(); }, [this](const QString& Text) {
    ApplyCaption(Text);
    return true;
  });
  // The picture, shown as whether there is one; set from a file's name.
  Publish(u"Glyph"_qs, [this] { return glyph_.empty() ? QString::fromLatin1(kNoGlyphText) : QString::fromLatin1(kGlyphText); },
          [this](const QString& Text) { return SetGlyphText(Text); });
}

ILmxMaskControl* TLmxButton::Clone(platform::ui::TUiOwner* Owner) {
  auto* copy = NewLmxControl<TLmxButton>(Owner, nullptr);
  CopyThroughElement(*this, *copy);
  return copy;
}

TLmxFrameType TLmxButton::GetFrameType() const {
  return look_ == TUiLookKind::Flat        ? TLmxFrameType::ftFlat
         : look_ == TUiLookKind::UltraFlat ? TLmxFrameType::ftUltraFlat
                                           : TLmxFrameType::ftStandard;
}

void TLmxButton::SetFrameType(TLmxFrameType Type) {
  // Every type but the two flat ones becomes Standard, so ftNone reads back as ftStandard. Qt has
  // a single flat flag for both flat types; look_ keeps them apart.
  nativeLook_ = Type != TLmxFrameType::ftFlat && Type != TLmxFrameType::ftUltraFlat;
  look_ = Type == TLmxFrameType::ftFlat        ? TUiLookKind::Flat
          : Type == TLmxFrameType::ftUltraFlat ? TUiLookKind::UltraFlat
                                               : TUiLookKind::Standard;
  setFlat(!nativeLook_);
  update();
}

void TLmxButton::SetColor(TColor Color) {
  for (size_t i = 0; i < colors_.size(); i += 2) colors_[i] = Color;
  update();
}

void TLmxButton::SetGlyph(std::vector<uint8_t> Bitmap) {
  // The bytes are kept even when they cannot be decoded: the icon is then empty, but
  // WriteProperties still stores them.
  glyph_ = std::move(Bitmap);
  QImage image;
  if (!glyph_.empty() && image.loadFromData(glyph_.data(), static_cast<int>(glyph_.size()))) {
    setIcon(QPixmap::fromImage(image));
    setIconSize(image.size());
  } else {
    setIcon(QIcon());
  }
}

namespace {

// A BMP file's bytes as they come, when its header's size is the file's:
// the form file stores them and a reader consumes exactly that many.
bool IsWholeBitmapFile(const QByteArray& Bytes) {
  // 14 bytes is the length of a BMP file header; testing it first also guarantees that indexes 0
  // to 5 exist.
  if (Bytes.size() < 14 || Bytes[0] != 'B' || Bytes[1] != 'M') return false;
  // The inner cast matters where char is signed: 0x80 widened directly would become 0xFFFFFF80 and
  // spoil the upper bytes of the size.
  const auto byte = [&Bytes](int At) { return static_cast<uint32_t>(static_cast<uint8_t>(Bytes[At])); };
  // The size is stored low byte first: hex 36 10 00 00 gives 54 + 4096 = 4150, which must equal
  // the number of bytes read.
  const uint32_t size = byte(2) | byte(3) << 8 | byte(4) << 16 | byte(5) << 24;
  return size == static_cast<uint32_t>(Bytes.size());
}

} // namespace

bool TLmxButton::SetGlyphText(const QString& Text) {
  if (Text == QLatin1String(kGlyphText)) return true; // the shown text: unchanged
  if (Text.isEmpty() || Text == QLatin1String(kNoGlyphText)) {
    SetGlyph({});
    return true;
  }
  // Any other text names a picture file; a picture that is no whole BMP file
  // is stored as one.
  QFile file(Text);
  QByteArray bytes;
  // If opening fails, file.error() is set; that skips decoding below and picks the file's error
  // text instead of the reader's.
  if (file.open(QIODevice::ReadOnly)) bytes = file.readAll();
  QBuffer source(&bytes);
  QImageReader reader(&source);
  const QImage image = file.error() == QFileDevice::NoError ? reader.read() : QImage();
  const auto refuse = [&](const QString& Reason) {
    platform::ui::DialogService::Message(this, platform::ui::TMessageKind::Error,
                                         u"Die Datei %1 kann nicht als Bild gelesen werden."_qs.arg(Text) +
                                             u"\n"_qs + Reason);
    // Refusals return true as well, so a bad file is told to the user in the message and not to
    // the caller.
    return true; // the glyph stays
  };
  if (image.isNull())
    return refuse(file.error() != QFileDevice::NoError ? file.errorString() : reader.errorString());
  // A whole BMP is kept byte for byte; another format, such as PNG, is encoded again from the
  // decoded image. The size limit is tested after this step because an uncompressed BMP can be far
  // larger than its source file.
  if (!IsWholeBitmapFile(bytes)) {
    bytes.clear();
    QBuffer target(&bytes);
    if (!target.open(QIODevice::WriteOnly) || !image.save(&target, "BMP")) return refuse(u"BMP"_qs);
  }
  // A form file holds a picture up to its limit: a larger one would leave the
  // saved form unreadable.
  if (static_cast<uint64_t>(bytes.size()) > nvx::forms::kMaxStoredBitmap)
    return refuse(u"Das Bild ist größer als %1 MB."_qs.arg(nvx::forms::kMaxStoredBitmap >> 20));
  SetGlyph(std::vector<uint8_t>(bytes.begin(), bytes.end()));
  return true;
}

void TLmxButton::keyPressEvent(QKeyEvent* Event) {
  if (Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter) {
    Event->accept(); // swallowed: neither this button nor the dialog's default
    return;
  }
  QPushButton::keyPressEvent(Event);
}

void TLmxButton::mouseReleaseEvent(QMouseEvent* Event) {
  QPushButton::mouseReleaseEvent(Event); // clicked() reports the click
}

void TLmxButton::paintEvent(QPaintEvent* Event) {
  // Pressed wins over the enabled test; slot 2 is the disabled background. The palette must be set
  // before the base class paints, and an invalid colour leaves it as it was.
  const QColor background = platform::ui::ToQColor(colors_[isDown() ? 8 : isEnabled() ? kNormalBackground : 2]);
  if (background.isValid()) {
    QPalette palette = this->palette();
    palette.setColor(QPalette::Button, background);
    setPalette(palette);
  }
  QPushButton::paintEvent(Event);
}

void TLmxButton::ApplyCaption(const QString& Text) {
  setText(Text);
  update();
}

TLmxButtonType TLmxButton::GetButtonType(const QString& PropName) {
  if (PropName == u"Caption"_qs || PropName == u"Glyph"_qs) return TLmxButtonType::Dialog;
  return TLmxControl::GetButtonType(PropName);
}

void TLmxButton::GetValue(const QString& PropName, QString& Text) {
  if (PropName != u"FrameType"_qs) {
    TLmxControl::GetValue(PropName, Text);
    return;
  }
  // These words must match those in GetValuesList and SetValue; the published FrameType row also
  // reads its text here.
  switch (GetFrameType()) {
  case TLmxFrameType::ftStandard:
    Text = u"Standard"_qs;
    break;
  case TLmxFrameType::ftFlat:
    Text = u"Flach"_qs;
    break;
  case TLmxFrameType::ftUltraFlat:
    Text = u"UltraFlach"_qs;
    break;
  default:
    Text.clear();
    break;
  }
}

QStringList TLmxButton::GetValuesList(const QString& PropName) {
  if (PropName == u"FrameType"_qs) return {u"Standard"_qs, u"Flach"_qs, u"UltraFlach"_qs};
  return TLmxControl::GetValuesList(PropName);
}

bool TLmxButton::Filter(const QString& PropName) {
  return PropName == u"Caption"_qs || PropName == u"Glyph"_qs || PropName == u"OnClickAction"_qs ||
         (Inspectable().IsCommonProperty(PropName) && PropName != u"DataField"_qs);
}

bool TLmxButton::SetValue(const QString& PropName, const QString& Value) {
  if (PropName == u"Glyph"_qs) return SetGlyphText(Value);
  if (PropName == u"FrameType"_qs) {
    // A word outside the list selects the standard frame and still returns true.
    SetFrameType(Value == u"Flach"_qs        ? TLmxFrameType::ftFlat
                 : Value == u"UltraFlach"_qs ? TLmxFrameType::ftUltraFlat
                                             : TLmxFrameType::ftStandard);
    return true;
  }
  return TLmxControl::SetValue(PropName, Value);
}

} // namespace controls
