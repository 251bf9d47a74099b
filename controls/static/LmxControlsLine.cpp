/*
 * Builds, paints and edits two decorative controls, a captioned frame and a line. Each constructor
 * publishes its properties as pairs of getter and optional setter, and the inspector methods
 * answer for the same names. For the line, the German word lists tie these together: a property's
 * value is the word at the index of its enumerator, and having a list is what makes it a
 * drop-down. Setters only store state and ask for a repaint; the drawing itself is worked out anew
 * from that state in the paint events.
 */
#include "controls/static/LmxControlsLine.h"

#include <QPainter>

#include "controls/core/LmxLanguage.h"
#include "foundation/NvxCodePage.h"

namespace controls {

namespace {

// The words of the three lists stand in the order of their enumerators, because GetValue uses the
// enum value as the index. SetValue compares against the same literals, so a changed word must be
// changed there too.
const QStringList& LineDirectionWords() {
  static const QStringList words = {u"Horizontal"_qs, u"Vertikal"_qs};
  return words;
}
const QStringList& LineStyleWords() {
  static const QStringList words = {u"Einfach"_qs, u"Doppelt"_qs, u"Dick"_qs};
  return words;
}
const QStringList& LineOrientationWords() {
  static const QStringList words = {u"LinksOben"_qs, u"Mitte"_qs, u"RechtsUnten"_qs};
  return words;
}

// The word list of a line property, or null.
const QStringList* LineWordsOf(const QString& PropName) {
  // Besides supplying the words, a non-null result marks a property as one of the line's own: the
  // constructor, GetButtonType, GetValuesList and Filter all decide by it.
  if (PropName == u"Direction"_qs) return &LineDirectionWords();
  if (PropName == u"Style"_qs) return &LineStyleWords();
  if (PropName == u"Orientation"_qs) return &LineOrientationWords();
  return nullptr;
}

} // namespace

// ---- TLmxLabeledBevel

TLmxLabeledBevel::TLmxLabeledBevel(QWidget* Parent) : TLmxCaptionControl<QWidget>(Parent, &styles_) {
  styles_.Normal.Color = platform::ui::clBtnFace;
  SetFrameType(TLmxFrameType::ftStandard);
  resize(100, 100);
  Publish(u"Anchors"_qs, [this] { return QString::number(MaskImpl().Anchors); });
  Publish(u"Caption"_qs, [this] { return caption_; }, [this](const QString& Text) {
    SetCaption(Text);
    return true;
  });
  Publish(u"Color"_qs, [this] { return QString::number(GetColor()); });
  Publish(u"ElementType"_qs, [this] { return QString::fromStdString(GetElementType()); });
  Publish(u"FontNo"_qs, [this] { return QString::number(GetFontNo()); });
  // Setting goes through SetValue, so a change made here and one made in the inspector take the
  // same path.
  Publish(u"FrameType"_qs, [this] { return FrameTypeNames().at(static_cast<int>(GetFrameType())); },
          [this](const QString& Text) { return SetValue(u"FrameType"_qs, Text); });
  Publish(u"Hint"_qs, [this] { return toolTip(); }, [this](const QString& Text) {
    setToolTip(Text);
    return true;
  });
  // Without a setter the property can be read through this table but not written.
  Publish(u"Transparent"_qs, [this] { return transparent_ ? u"True"_qs : u"False"_qs; });
  PublishName();
  Publish(u"Visible"_qs, [this] { return isHidden() ? u"False"_qs : u"True"_qs; });
}

ILmxMaskControl* TLmxLabeledBevel::Clone(platform::ui::TUiOwner* Owner) {
  auto* copy = NewLmxControl<TLmxLabeledBevel>(Owner, nullptr);
  CopyThroughElement(*this, *copy);
  return copy;
}

// No frame type is stored; it is worked out from the border of the normal style, which
// SetFrameType must therefore keep current.
TLmxFrameType TLmxLabeledBevel::GetFrameType() const { return GetFrameTypeFromStyle(styles_.Normal); }

void TLmxLabeledBevel::SetFrameType(TLmxFrameType Type) {
  ApplyFrameTypeToStyle(styles_.Normal, Type);
  // The border is carried over to the other styles, so that all states show the same frame.
  styles_.CopyBorderToOthers();
  update();
}

void TLmxLabeledBevel::SetCaption(const QString& Caption) {
  caption_ = Caption;
  update();
}

void TLmxLabeledBevel::SetTransparent(bool Transparent) {
  transparent_ = Transparent;
  update();
}

void TLmxLabeledBevel::paintEvent(QPaintEvent* /*Event*/) {
  QPainter painter(this);
  const QFontMetrics metrics(font());
  // The frame starts half a text line down so that its top edge runs through the middle of the
  // caption: with a font height of 16 it begins at row 8. Without a caption it fills the whole
  // rectangle.
  const int top = caption_.isEmpty() ? 0 : metrics.height() / 2;
  // A copy, since the colour is changed below for this painting only.
  platform::ui::TUiEditStyle style = styles_.Normal;
  if (!transparent_) {
    const QColor fill = platform::ui::ToQColor(style.Color);
    if (fill.isValid()) painter.fillRect(rect(), fill);
  }
  // The background is already filled over the whole rectangle, including the strip above the
  // frame; with clNone the style call adds the border and no second fill.
  style.Color = clNone;
  platform::ui::PaintEditStyle(painter, rect().adjusted(0, top, 0, 0), style);
  if (caption_.isEmpty()) return;
  // The caption is centred in its rectangle, so the 4 extra pixels leave 2 free on either side of
  // the text.
  const int captionWidth = metrics.horizontalAdvance(caption_) + 4;
  const QRect captionRect(8, 0, captionWidth, metrics.height());
  const QColor back = platform::ui::ToQColor(styles_.Normal.Color);
  // Painted over the border to interrupt it behind the text. A transparent bevel skips this, and
  // its border line runs on behind the caption.
  if (!transparent_ && back.isValid()) painter.fillRect(captionRect, back);
  painter.setPen(Qt::black);
  painter.setFont(font());
  painter.drawText(captionRect, Qt::AlignCenter, caption_);
}

bool TLmxLabeledBevel::Filter(const QString& PropName) {
  return Inspectable().IsCommonProperty(PropName) || PropName == u"Transparent"_qs || PropName == u"Caption"_qs;
}

// ---- TLmxLine

TLmxLine::TLmxLine(QWidget* Parent) : TLmxControl<QWidget>(Parent, nullptr) {
  resize(50, 50);
  Publish(u"Anchors"_qs, [this] { return QString::number(MaskImpl().Anchors); });
  Publish(u"Color"_qs, [this] { return QString::number(color_); });
  for (const char16_t* name : {u"Direction", u"ElementType", u"FrameType", u"Orientation", u"Style"}) {
    // Captured by value in the lambdas below, which are called long after the loop variable is
    // gone.
    const QString property = QString::fromUtf16(name);
    Publish(property, [this, property] {
      QString text;
      GetValue(property, text);
      // Element type and frame type get fixed answers that replace whatever GetValue put into the
      // text; a line has no frame, hence the first frame name.
      if (property == u"ElementType"_qs) text = QString::fromStdString(GetElementType());
      if (property == u"FrameType"_qs) text = FrameTypeNames().at(0);
      return text;
    }, LineWordsOf(property) != nullptr ? std::function<bool(const QString&)>([this, property](const QString& Text) {
      return SetValue(property, Text);
    }) : std::function<bool(const QString&)>());
  }
  PublishName();
}

ILmxMaskControl* TLmxLine::Clone(platform::ui::TUiOwner* Owner) {
  auto* copy = NewLmxControl<TLmxLine>(Owner, nullptr);
  CopyThroughElement(*this, *copy);
  return copy;
}

void TLmxLine::SetColor(TColor Color) {
  color_ = Color;
  update();
}

void TLmxLine::SetDirection(TLmxLineDirection Value) {
  // An unchanged value returns early and saves a repaint.
  if (Value == direction_) return;
  direction_ = Value;
  update();
}

void TLmxLine::SetStyle(TLmxLineStyle Value) {
  if (Value == style_) return;
  style_ = Value;
  update();
}

void TLmxLine::SetOrientation(TLmxLineOrientation Value) {
  if (Value == orientation_) return;
  orientation_ = Value;
  update();
}

// Works in two steps: the orientation gives a position across the line, then one or two strokes
// are filled there. Filled rectangles are used instead of a pen, so the covered pixels are exact.
void TLmxLine::PaintLine(QPainter& Painter, int Width, int Height) const {
  const QColor color = platform::ui::ToQColor(color_);
  if (!color.isValid()) return; // clNone: nothing to draw
  const bool horizontal = direction_ == TLmxLineDirection::ldHorizontal;
  // The extent at right angles to the line: the height for a horizontal line, the width for a
  // vertical one.
  const int across = horizontal ? Height : Width;
  const bool thick = style_ == TLmxLineStyle::lsThick;
  int position = 0;
  switch (orientation_) {
  case TLmxLineOrientation::loLeftTop:
    // A thick stroke also covers the pixel before its position, so it starts at 1 to fill rows 0
    // and 1; at 0 its first row would lie outside.
    position = thick ? 1 : 0;
    break;
  case TLmxLineOrientation::loMiddle:
    position = across / 2;
    break;
  case TLmxLineOrientation::loRightBottom:
    // The last pixel inside: with an extent of 10 this is 9, and a thick line fills 8 and 9.
    position = across - 1;
    break;
  }
  // Pixel rows (or columns) filled: a one-pixel line covers its position, a
  // two-pixel pen the position and the one before it. A line runs from 0 up
  // to its length, the end itself not drawn.
  auto stroke = [&](int At, int Thickness) {
    // At position 5 a thickness of 2 gives first = 4, so pixels 4 and 5 are filled; a thickness of
    // 1 gives 5 alone.
    const int first = At - (Thickness - 1);
    if (horizontal) Painter.fillRect(QRect(0, first, Width, Thickness), color);
    else Painter.fillRect(QRect(first, 0, Thickness, Height), color);
  };
  if (style_ != TLmxLineStyle::lsDouble) {
    stroke(position, thick ? 2 : 1);
    return;
  }
  switch (orientation_) {
  case TLmxLineOrientation::loLeftTop:
    // The two strokes of a double line fall on 0 and 2, with one pixel free between them.
    stroke(position, 1);
    stroke(position + 2, 1);
    break;
  case TLmxLineOrientation::loMiddle:
    // With an extent of 10 the position is 5: a horizontal double line fills rows 4 and 6, a
    // vertical one columns 4 and 7, so its gap is two pixels wide.
    stroke(position - 1, 1);
    stroke(horizontal ? position + 1 : position + 2, 1);
    break;
  case TLmxLineOrientation::loRightBottom:
    // Counted back from the edge so that both strokes stay inside: with an extent of 10 they fall
    // on 7 and 9.
    stroke(position - 2, 1);
    stroke(position, 1);
    break;
  }
}

void TLmxLine::paintEvent(QPaintEvent* /*Event*/) {
  QPainter painter(this);
  PaintLine(painter, width(), height());
}

void TLmxLine::EasyDispatch(uint16_t Operation, uint16_t Index, int16_t& ResultCode, TLmxMemberCall& Record) {
  EasyCommonProperty(*this, Operation, Index, ResultCode, Record);
}

TLmxButtonType TLmxLine::GetButtonType(const QString& PropName) {
  if (LineWordsOf(PropName) != nullptr) return TLmxButtonType::DropDown;
  return TLmxControl::GetButtonType(PropName);
}

void TLmxLine::GetValue(const QString& PropName, QString& Text) {
  if (PropName == u"Direction"_qs) Text = LineDirectionWords().at(static_cast<int>(direction_));
  else if (PropName == u"Style"_qs) Text = LineStyleWords().at(static_cast<int>(style_));
  else if (PropName == u"Orientation"_qs) Text = LineOrientationWords().at(static_cast<int>(orientation_));
  else TLmxControl::GetValue(PropName, Text);
}

QStringList TLmxLine::GetValuesList(const QString& PropName) {
  if (const QStringList* words = LineWordsOf(PropName)) return *words;
  return TLmxControl::GetValuesList(PropName);
}

bool TLmxLine::Filter(const QString& PropName) {
  // The frame type is a common property but is left out here, as a line has no frame to set.
  return LineWordsOf(PropName) != nullptr ||
         (Inspectable().IsCommonProperty(PropName) && PropName != u"FrameType"_qs);
}

bool TLmxLine::SetValue(const QString& PropName, const QString& Value) {
  if (PropName == u"Direction"_qs) {
    // The last choice of each property takes every word not matched before it, so an unknown word
    // gives vertical, thick or right/bottom, and the call still returns true.
    SetDirection(Value == u"Horizontal"_qs ? TLmxLineDirection::ldHorizontal : TLmxLineDirection::ldVertical);
  } else if (PropName == u"Style"_qs) {
    SetStyle(Value == u"Einfach"_qs   ? TLmxLineStyle::lsSimple
             : Value == u"Doppelt"_qs ? TLmxLineStyle::lsDouble
                                      : TLmxLineStyle::lsThick);
  } else if (PropName == u"Orientation"_qs) {
    SetOrientation(Value == u"LinksOben"_qs ? TLmxLineOrientation::loLeftTop
                   : Value == u"Mitte"_qs   ? TLmxLineOrientation::loMiddle
                                            : TLmxLineOrientation::loRightBottom);
  } else {
    return TLmxControl::SetValue(PropName, Value);
  }
  return true;
}

} // namespace controls
