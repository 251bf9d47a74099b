/*
 * Three labels, each built on the one before: plain text, text that comes from a formula, and a
 * reference that carries an action as macro or URL. Inspector rows and language members lead to
 * the same stored texts, and changing a formula also changes the caption. Line count, decimals and
 * font feed the height, which is refitted from the font's text height. Painting uses the stored
 * style, alignment and wrap flag. A free function at the end decides which reference URLs may be
 * opened.
 */
#include "controls/static/LmxControlsLabel.h"

#include <cmath>
#include <cstdio>

#include <QPainter>
#include <QUrl>

#include "controls/core/LmxLanguage.h"
#include "foundation/NvxCodePage.h"
#include "platform/ui/UiPpi.h"
#include "platform/ui/UiText.h"

namespace controls {

namespace {

using platform::ui::AnsiToQString;
using platform::ui::QStringToAnsi;

// The alignment's numeric value is the index into this list, and SetValue ties position 0 to left
// and 1 to centre, so the order here and the enum's values must agree.
const QStringList& AlignmentWords() {
  static const QStringList words = {u"Linksbündig"_qs, u"Zentriert"_qs, u"Rechtsbündig"_qs};
  return words;
}

Qt::Alignment QtAlignmentOf(TLmxAlignment Alignment) {
  switch (Alignment) {
  case TLmxAlignment::taCenter:
    return Qt::AlignHCenter;
  case TLmxAlignment::taRightJustify:
    return Qt::AlignRight;
  case TLmxAlignment::taLeftJustify:
    break;
  }
  return Qt::AlignLeft;
}

} // namespace

// ---- TLmxLabel

TLmxLabel::TLmxLabel(QWidget* Parent) : TLmxCaptionControl<QWidget>(Parent, &styles_) {
  styles_.Normal.Color = platform::ui::clBtnFace;
  // The border is set on the normal style and then copied, so a disabled label keeps the same
  // frame; SetFrameType repeats both steps.
  ApplyFrameTypeToStyle(styles_.Normal, TLmxFrameType::ftNone);
  styles_.CopyBorderToOthers();
  Publish(u"Alignment"_qs, [this] { return AlignmentWords().at(static_cast<int>(alignment_)); },
          [this](const QString& Text) { return SetValue(u"Alignment"_qs, Text); });
  Publish(u"Caption"_qs, [this] { return caption_; }, [this](const QString& Text) {
    SetCaption(Text);
    return true;
  });
  Publish(u"Color"_qs, [this] { return QString::number(GetColor()); });
  Publish(u"ElementType"_qs, [this] { return QString::fromStdString(GetElementType()); });
  Publish(u"Font"_qs, [this] { return AnsiToQString(GetFont().Name); });
  Publish(u"FontNo"_qs, [this] { return QString::number(GetFontNo()); }, [this](const QString& Text) {
    bool ok = false;
    const int value = Text.toInt(&ok);
    if (ok) SetFontNo(value);
    return ok;
  });
  Publish(u"FrameType"_qs, [this] { return FrameTypeNames().at(static_cast<int>(GetFrameType())); },
          [this](const QString& Text) { return TLmxControl::SetValue(u"FrameType"_qs, Text); });
  Publish(u"LineCount"_qs, [this] { return QString::number(LineCount()); }, [this](const QString& Text) {
    bool ok = false;
    const uint value = Text.toUInt(&ok);
    // The range is tested before the cast to uint8_t, which would turn 257 into 1. Negative or
    // non-numeric text already fails in toUInt().
    if (ok && value <= 255) SetLineCount(static_cast<uint8_t>(value));
    return ok && value <= 255;
  });
  PublishName();
  Publish(u"Width"_qs, [this] { return QString::number(width()); });
}

ILmxMaskControl* TLmxLabel::Clone(platform::ui::TUiOwner* Owner) {
  TLmxLabel* copy = NewOfSameClass(nullptr);
  // The copy joins Owner, if there is one, before the values are copied into it; with a null Owner
  // it is returned without one.
  if (Owner != nullptr) Owner->Insert(*copy);
  CopyThroughElement(*this, *copy);
  return copy;
}

TLmxFrameType TLmxLabel::GetFrameType() const { return GetFrameTypeFromStyle(styles_.Normal); }

void TLmxLabel::SetFrameType(TLmxFrameType Type) {
  ApplyFrameTypeToStyle(styles_.Normal, Type);
  styles_.CopyBorderToOthers();
  update();
}

void TLmxLabel::SetFont(const platform::ui::TUiFontSpec& Font) {
  // The font goes first because AdjustHeight measures it.
  MaskImpl().SetFont(Font);
  AdjustHeight();
}

void TLmxLabel::SetColor(TColor Color) {
  styles_.Normal.Color = Color;
  styles_.Disabled.Color = platform::ui::clBlue;
  update();
}

TColor TLmxLabel::GetColor() const { return styles_.Normal.Color; }

void TLmxLabel::SetCaption(const QString& Caption) {
  caption_ = Caption;
  update();
}

void TLmxLabel::SetAlignment(TLmxAlignment Alignment) {
  const bool transparent = transparent_;
  alignment_ = Alignment;
  SetTransparent(transparent);
  update();
}

void TLmxLabel::SetTransparent(bool Transparent) {
  transparent_ = Transparent;
  update();
}

void TLmxLabel::SetWordWrap(bool WordWrap) {
  wordWrap_ = WordWrap;
  update();
}

void TLmxLabel::SetLineCount(uint8_t Value) {
  if (Value == lineCount_) return;
  lineCount_ = Value;
  // One line is drawn unwrapped; any other count wraps, including 0, which also leaves the height
  // alone.
  SetWordWrap(Value != 1);
  AdjustHeight();
}

void TLmxLabel::AdjustHeightBy(uint8_t Lines, int Extra) {
  // A count of 0 means the height is free and stays as it is. Otherwise 3 lines with a text height
  // of 15 and an Extra of 8 give 3 * 15 + 8 = 53 pixels.
  if (Lines == 0) return;
  const int height = Lines * platform::ui::UiTextHeight(font()) + Extra;
  if (height != this->height()) resize(width(), height);
}

void TLmxLabel::AdjustHeight() { AdjustHeightBy(lineCount_, 8); }

void TLmxLabel::paintEvent(QPaintEvent* /*Event*/) {
  QPainter painter(this);
  const platform::ui::TUiEditStyle& style = isEnabled() ? styles_.Normal : styles_.Disabled;
  // Transparency works on a copy, so the stored colour survives for GetColor and for switching
  // transparency off; the border is still painted.
  platform::ui::TUiEditStyle painted = style;
  if (transparent_) painted.Color = clNone;
  platform::ui::PaintEditStyle(painter, rect(), painted);
  // The text keeps one pixel of distance from the border: a border of 2 gives an inset of 3 on
  // each side.
  const int inset = platform::ui::BorderWidth(style) + 1;
  painter.setFont(font());
  const QColor text = platform::ui::ToQColor(MaskImpl().GetFont().Color);
  painter.setPen(text.isValid() ? text : QColor(Qt::black));
  const int flags = static_cast<int>(QtAlignmentOf(alignment_)) | Qt::AlignTop | (wordWrap_ ? Qt::TextWordWrap : 0);
  painter.drawText(rect().adjusted(inset, inset, -inset, -inset), flags, caption_);
}

TLmxButtonType TLmxLabel::GetButtonType(const QString& PropName) {
  if (PropName == u"Alignment"_qs) return TLmxButtonType::DropDown;
  if (PropName == u"Caption"_qs) return TLmxButtonType::Dialog;
  return TLmxControl::GetButtonType(PropName);
}

void TLmxLabel::GetValue(const QString& PropName, QString& Text) {
  if (PropName == u"Alignment"_qs) {
    Text = AlignmentWords().at(static_cast<int>(alignment_));
    return;
  }
  TLmxControl::GetValue(PropName, Text);
}

QStringList TLmxLabel::GetValuesList(const QString& PropName) {
  if (PropName == u"Alignment"_qs) return AlignmentWords();
  return TLmxControl::GetValuesList(PropName);
}

bool TLmxLabel::Filter(const QString& PropName) {
  return Inspectable().IsCommonProperty(PropName) || PropName == u"Alignment"_qs || PropName == u"Caption"_qs ||
         PropName == u"LineCount"_qs;
}

bool TLmxLabel::SetValue(const QString& PropName, const QString& Value) {
  if (PropName == u"Alignment"_qs) {
    // Any text but the first two words means right-justified.
    SetAlignment(Value == AlignmentWords()[0]   ? TLmxAlignment::taLeftJustify
                 : Value == AlignmentWords()[1] ? TLmxAlignment::taCenter
                                                : TLmxAlignment::taRightJustify);
    return true;
  }
  return TLmxControl::SetValue(PropName, Value);
}

// ---- TLmxFormulaLabel

TLmxFormulaLabel::TLmxFormulaLabel(QWidget* Parent) : TLmxLabel(Parent) {
  Publish(u"DecNum"_qs, [this] { return QString::number(DecNum()); }, [this](const QString& Text) {
    bool ok = false;
    const uint value = Text.toUInt(&ok);
    if (ok && value <= 255) SetDecNum(static_cast<uint8_t>(value));
    return ok && value <= 255;
  });
  Publish(u"Formula"_qs, [this] { return AnsiToQString(formula_); }, [this](const QString& Text) {
    SetFormula(QStringToAnsi(Text));
    return true;
  });
}

void TLmxFormulaLabel::SetFormula(const std::string& Formula) {
  // Setting the same formula again must not touch the caption, which may already show an evaluated
  // value; a new formula shows its own text until a value replaces it.
  if (Formula == formula_) return;
  formula_ = Formula;
  SetCaption(AnsiToQString(Formula));
}

void TLmxFormulaLabel::SetLineCount(uint8_t Value) {
  // Line count and decimals share byte_, and valueKind_ tells which one it holds: 1 for lines, 6
  // for decimals. Setting one therefore discards the other. There is no early return for an equal
  // number, since it may have been stored as the other kind. Unlike in TLmxLabel, a single line
  // wraps too.
  valueKind_ = 1;
  byte_ = Value;
  SetWordWrap(true);
  AdjustHeight();
}

void TLmxFormulaLabel::SetDecNum(uint8_t Value) {
  valueKind_ = 6;
  byte_ = Value;
  SetWordWrap(false);
  AdjustHeight();
}

void TLmxFormulaLabel::AdjustHeight() { AdjustHeightBy(LineCount(), 6); }

QString TLmxFormulaLabel::FormatValue(const QVariant& Value) const {
  if (Value.isNull() || !Value.isValid()) return {};
  const auto type = Value.metaType().id();
  // Integers, texts and dates are shown as they convert; decimals apply to floating-point values
  // alone.
  if (type != QMetaType::Double && type != QMetaType::Float) return Value.toString();
  const double number = Value.toDouble();
  if (!std::isfinite(number)) return Value.toString();
  const int decimals = DecNum();
  const double scale = std::pow(10.0, decimals);
  // With 2 decimals 1.125 becomes 112.5, then 113, then 1.13, shown as "1,13"; -1.125 gives
  // "-1,13".
  double rounded = std::round(number * scale) / scale; // half away from zero
  // For example, -0.004 with 2 decimals rounds to negative zero, which compares equal to 0 and is
  // replaced, giving "0,00".
  if (rounded == 0) rounded = 0; // no "-0"
  QString text = QString::number(rounded, 'f', decimals);
  text.replace(u'.', u',');
  return text;
}

void TLmxFormulaLabel::EasyDispatch(uint16_t Operation, uint16_t Index, int16_t& ResultCode, TLmxMemberCall& Record) {
  // Member 8 "Text", inherited from "Label", is answered as the label's: the
  // text shown (the last evaluated value), so a program that reads it gets
  // what the form shows and never an unanswered result.
  if (Index != 12) {
    TLmxLabel::EasyDispatch(Operation, Index, ResultCode, Record);
    return;
  }
  // Member 12 is the formula itself; a write goes through SetFormula so that the caption follows.
  std::u16string text = NvxAnsiToWide(formula_);
  bool written = false;
  EasyTextProperty(Operation, ResultCode, Record, text, written);
  if (written) SetFormula(NvxWideToAnsi(text));
}

TLmxButtonType TLmxFormulaLabel::GetButtonType(const QString& PropName) {
  if (PropName == u"Formula"_qs) return TLmxButtonType::DropDown;
  return TLmxLabel::GetButtonType(PropName);
}

QStringList TLmxFormulaLabel::GetValuesList(const QString& PropName) {
  // Both names stand for formula_: the reference label publishes it as "CaptionFormula". Without a
  // handler the list is empty.
  if (PropName == u"Formula"_qs || PropName == u"CaptionFormula"_qs) {
    QStringList list;
    if (GetOnGetActionList()) GetOnGetActionList()(this, list);
    return list;
  }
  return TLmxLabel::GetValuesList(PropName);
}

bool TLmxFormulaLabel::Filter(const QString& PropName) {
  // The label's own filter is not called because it would also show "Caption", which here follows
  // the formula.
  return Inspectable().IsCommonProperty(PropName) || PropName == u"Alignment"_qs || PropName == u"LineCount"_qs ||
         PropName == u"Formula"_qs || PropName == u"DecNum"_qs;
}

bool TLmxFormulaLabel::SetFormulaFromInspector(const QString& Value) {
  // The two bracketed entries are commands, not formulas. True tells SetValue that the text was
  // used up; false lets it go on to the base as an ordinary value.
  if (Value == u"<Neues Makro>"_qs) {
    QString text = TLmxInspectableImpl::NewActionName(GetLmxName(), u"Formel"_qs);
    if (GetOnNewAction()) GetOnNewAction()(this, text);
    SetFormula(QStringToAnsi(text));
    return true;
  }
  if (Value == u"<Formel-Assistent>"_qs) {
    QString text = AnsiToQString(formula_);
    if (GetOnEditFormula() && GetOnEditFormula()(this, 0, text)) SetFormula(QStringToAnsi(text));
    // True even when the dialog was cancelled, otherwise the command's text would be passed on as
    // a value.
    return true;
  }
  return false;
}

bool TLmxFormulaLabel::SetValue(const QString& PropName, const QString& Value) {
  if ((PropName == u"Formula"_qs || PropName == u"CaptionFormula"_qs) && SetFormulaFromInspector(Value)) return true;
  return TLmxLabel::SetValue(PropName, Value);
}

// ---- TLmxReferenceLabel

TLmxReferenceLabel::TLmxReferenceLabel(QWidget* Parent) : TLmxFormulaLabel(Parent) {
  // A count of 0 turns wrapping on and height fitting off, so the reference label keeps the height
  // it is given.
  TLmxFormulaLabel::SetLineCount(0);
  setCursor(Qt::PointingHandCursor);
  Publish(u"ActionType"_qs, [this] { return actionType_ == TLmxActionType::atUrl ? u"URL"_qs : u"Makro"_qs; },
          [this](const QString& Text) { return SetValue(u"ActionType"_qs, Text); });
  Publish(u"CaptionFormula"_qs, [this] { return AnsiToQString(Formula()); }, [this](const QString& Text) {
    SetFormula(QStringToAnsi(Text));
    return true;
  });
  Publish(u"OnClickAction"_qs, [this] { return AnsiToQString(onClickAction_); }, [this](const QString& Text) {
    onClickAction_ = QStringToAnsi(Text);
    return true;
  });
}

void TLmxReferenceLabel::EasyDispatch(uint16_t Operation, uint16_t Index, int16_t& ResultCode,
                                      TLmxMemberCall& Record) {
  // Member 8 is the formula here, not the caption as in TLmxLabel, and 13 is the click action.
  // Other members go straight to the common properties, so the formula label's member 12 is not
  // answered with the formula.
  if (Index != 8 && Index != 13) {
    EasyCommonProperty(*this, Operation, Index, ResultCode, Record);
    return;
  }
  std::u16string text = NvxAnsiToWide(Index == 8 ? Formula() : onClickAction_);
  bool written = false;
  EasyTextProperty(Operation, ResultCode, Record, text, written);
  if (!written) return;
  if (Index == 8) SetFormula(NvxWideToAnsi(text));
  else onClickAction_ = NvxWideToAnsi(text);
}

TLmxButtonType TLmxReferenceLabel::GetButtonType(const QString& PropName) {
  if (PropName == u"ActionType"_qs || PropName == u"CaptionFormula"_qs) return TLmxButtonType::DropDown;
  return TLmxFormulaLabel::GetButtonType(PropName);
}

void TLmxReferenceLabel::GetValue(const QString& PropName, QString& Text) {
  if (PropName == u"ActionType"_qs) {
    Text = actionType_ == TLmxActionType::atUrl ? u"URL"_qs : u"Makro"_qs;
    return;
  }
  TLmxFormulaLabel::GetValue(PropName, Text);
}

QStringList TLmxReferenceLabel::GetValuesList(const QString& PropName) {
  if (PropName == u"ActionType"_qs) return {u"Makro"_qs, u"URL"_qs};
  return TLmxFormulaLabel::GetValuesList(PropName);
}

bool TLmxReferenceLabel::Filter(const QString& PropName) {
  // The formula is listed as "CaptionFormula"; "Formula" and "DecNum" are not named here.
  return Inspectable().IsCommonProperty(PropName) || PropName == u"Alignment"_qs || PropName == u"LineCount"_qs ||
         PropName == u"OnClickAction"_qs || PropName == u"ActionType"_qs || PropName == u"CaptionFormula"_qs;
}

bool TLmxReferenceLabel::SetValue(const QString& PropName, const QString& Value) {
  if (PropName == u"ActionType"_qs) {
    actionType_ = Value == u"URL"_qs ? TLmxActionType::atUrl : TLmxActionType::atMacro;
    return true;
  }
  return TLmxFormulaLabel::SetValue(PropName, Value);
}

bool IsOpenableReferenceUrl(const QString& Url) {
  // Strict parsing rejects malformed text instead of repairing it; blanks around the URL are
  // tolerated.
  const QUrl url(Url.trimmed(), QUrl::StrictMode);
  if (!url.isValid()) return false;
  const QString scheme = url.scheme().toLower();
  // A mailto URL has no host; its recipient is in the path, so that must not be empty.
  if (scheme == u"mailto"_qs) return !url.path().isEmpty();
  // Web URLs need a host. Other schemes, such as file, and text with no scheme at all are refused.
  return (scheme == u"http"_qs || scheme == u"https"_qs) && !url.host().isEmpty();
}

} // namespace controls
