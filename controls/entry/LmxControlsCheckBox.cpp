/*
 * Keeps a check box's tick in step with a boolean field, the user, scripts and the property
 * inspector. A field value comes in through binding_.OnShow and ShowFieldValue; a user's toggle
 * passes nextCheckState, which gets the record into edit mode first, and leaves through
 * StoreState. Scripts set the tick in EasyDispatch and share StoreState. An unbound box runs the
 * same code, with bound_ turning the binding steps off. The inspector works on the same members
 * through the published getters and setters.
 */
#include "controls/entry/LmxControlsCheckBox.h"

#include "controls/core/LmxLanguage.h"
#include "foundation/NvxCodePage.h"
#include "platform/dataset/DataSource.h"
#include "platform/dataset/Field.h"
#include "platform/ui/UiPpi.h"
#include "platform/ui/UiText.h"

namespace controls {

namespace {

using platform::ui::AnsiToQString;
using platform::ui::QStringToAnsi;

// The order must match the numeric values of TLmxAlignment, because alignment_ cast to int is the
// index here; SetValue maps the words back by the same positions.
const QStringList& CheckAlignmentWords() {
  static const QStringList words{u"Linksbündig"_qs, u"Zentriert"_qs, u"Rechtsbündig"_qs};
  return words;
}

} // namespace

// The constructor of both kinds of box. SetFrameType is virtual but resolves to this class's
// version here, as a derived part does not exist yet.
TLmxCheckBox::TLmxCheckBox(QWidget* Parent, bool Bound) : TLmxEntryControl<QCheckBox>(Parent, &styles_), bound_(Bound) {
  SetFrameType(TLmxFrameType::ftStandard);
  binding_.OnShow = [this] { ShowFieldValue(); };
  PublishCheckBoxProperties();
}

TLmxCheckBox::~TLmxCheckBox() = default;

ILmxMaskControl* TLmxCheckBox::Clone(platform::ui::TUiOwner* Owner) {
  auto* copy = NewLmxControl<TLmxCheckBox>(Owner, nullptr);
  CopyThroughElement(*this, *copy);
  return copy;
}

// Needs its own override so that the copy is built with bound_ set; bound_ is fixed at
// construction and copying properties cannot change it.
ILmxMaskControl* TLmxDBCheckBox::Clone(platform::ui::TUiOwner* Owner) {
  auto* copy = NewLmxControl<TLmxDBCheckBox>(Owner, nullptr);
  CopyThroughElement(*this, *copy);
  return copy;
}

void TLmxCheckBox::SetFrameType(TLmxFrameType Type) {
  ApplyFrameTypeToStyle(styles_.Normal, Type);
  styles_.CopyBorderToOthers();
  update();
}

void TLmxCheckBox::SetFont(const platform::ui::TUiFontSpec& Font) {
  TLmxControl<QCheckBox>::SetFont(Font);
  styles_.Normal.Font = Font;
  // The height is derived from font(), so it is worked out after the base class has taken the new
  // font.
  AdjustHeight();
}

// An explicit colour ends transparency. The automatic background fill paints from the palette, so
// the Window role has to carry the colour as well.
void TLmxCheckBox::SetColor(TColor Color) {
  transparent_ = false;
  setAutoFillBackground(true);
  TLmxControl<QCheckBox>::SetColor(Color);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, platform::ui::ToQColor(Color));
  setPalette(palette);
}

// Fits the height to one line of text plus the frame: a text height of 16 gives 24 with a ThreeD
// or Thick border and 22 with another one. Without a parent the size stays as it is. SetFrameType
// does not call this, so a changed border takes effect on the height at the next call.
void TLmxCheckBox::AdjustHeight() {
  if (parentWidget() == nullptr) return;
  const bool threeD = styles_.Normal.Border == platform::ui::TUiBorderStyle::ThreeD ||
                      styles_.Normal.Border == platform::ui::TUiBorderStyle::Thick;
  const int wanted = platform::ui::UiTextHeight(font()) + (threeD ? 8 : 6);
  if (wanted != height()) resize(width(), wanted);
}

// A right-to-left layout puts the box to the right of its caption. taCenter keeps the
// left-to-right layout and so looks like taLeftJustify, though alignment_ still tells them apart.
void TLmxCheckBox::SetAlignment(TLmxAlignment Value) {
  alignment_ = Value;
  setLayoutDirection(Value == TLmxAlignment::taRightJustify ? Qt::RightToLeft : Qt::LeftToRight);
}

// ---- binding

void TLmxCheckBox::SetDataField(const std::string& Name) {
  // The name is kept for an unbound box too, so that WriteProperties can store it; the binding
  // hears of it just when bound.
  dataField_ = Name;
  if (bound_) binding_.SetFieldName(Name);
}

void TLmxCheckBox::SetDataSource(void* Source) {
  if (!bound_) return;
  binding_.SetDataSource(static_cast<platform::dataset::TDataSource*>(Source));
  ShowFieldValue();
}

std::string TLmxCheckBox::GetQualifiedFieldName() const { return bound_ ? binding_.QualifiedFieldName() : std::string(); }

void TLmxCheckBox::UpdateRecord() {
  if (bound_) binding_.UpdateRecord();
}

// setChecked does not pass through nextCheckState, so showing a value neither starts an edit nor
// writes back to the field. Without a field the box is unticked.
void TLmxCheckBox::ShowFieldValue() {
  const platform::dataset::TField* field = binding_.Field();
  // A null value shows unticked.
  setChecked(field != nullptr && !field->IsNull() && field->GetAsBoolean());
}

void TLmxCheckBox::StoreState() {
  if (bound_ && binding_.Field() != nullptr) binding_.StoreBoolean(isChecked());
}

// Qt calls this for a click or key press. The edit has to start before the tick changes: if Edit()
// fails, the box keeps showing the field's value, and if Edit() shows the field again, the toggle
// starts from that value. Without a field the box just toggles.
void TLmxCheckBox::nextCheckState() {
  if (readOnly_) return;
  if (bound_ && binding_.Field() != nullptr && !binding_.Editing() && !binding_.Edit()) return; // cannot edit
  QCheckBox::nextCheckState();
  StoreState();
}

// Member 8 is the caption and 11 the tick; other numbers go to the common handler. For the tick,
// an operation other than kLmxRead counts as a write. A value of another kind is refused before
// anything changes.
void TLmxCheckBox::EasyDispatch(uint16_t Operation, uint16_t Index, int16_t& ResultCode, TLmxMemberCall& Record) {
  if (Index == 8) {
    std::u16string text = this->text().toStdU16String();
    bool written = false;
    EasyTextProperty(Operation, ResultCode, Record, text, written);
    if (written) setText(QString::fromStdU16String(text));
    return;
  }
  if (Index != 11) {
    EasyCommonProperty(*this, Operation, Index, ResultCode, Record);
    return;
  }
  ResultCode = 0;
  if (Operation == kLmxRead) {
    Record.Output = int64_t{isChecked() ? 1 : 0};
    return;
  }
  const auto* value = std::get_if<int64_t>(&Record.Input);
  if (value == nullptr) {
    ResultCode = kLmxWrongValueKind;
    return;
  }
  // For example 256 unticks (low byte 0), while 257 and -1 tick (low bytes 1 and 255). As
  // setChecked does not reach nextCheckState, the store has to follow here.
  setChecked((static_cast<uint32_t>(*value) & 0xFFu) != 0); // the low byte decides
  StoreState();
}

// ---- inspector

void TLmxCheckBox::PublishCheckBoxProperties() {
  // The published getter and setter hold a reference to Field, so it must be a member that lives
  // as long as the control, never a local variable.
  auto ansiProperty = [this](const char16_t* Name, std::string& Field) {
    Publish(QString::fromUtf16(Name), [&Field] { return AnsiToQString(Field); },
            [&Field](const QString& Text) {
              Field = QStringToAnsi(Text);
              return true;
            });
  };
  ansiProperty(u"AutoEntry", entry_.AutoEntry);
  Publish(u"Alignment"_qs, [this] { return CheckAlignmentWords().at(static_cast<int>(alignment_)); },
          [this](const QString& Text) { return SetValue(u"Alignment"_qs, Text); });
  Publish(u"Caption"_qs, [this] { return text(); }, [this](const QString& Text) {
    setText(Text);
    return true;
  });
  Publish(u"Color"_qs, [this] { return QString::number(GetColor()); });
  ansiProperty(u"Constraint", entry_.Checks.Constraint);
  Publish(u"DataField"_qs, [this] { return AnsiToQString(dataField_); }, [this](const QString& Text) {
    SetDataField(QStringToAnsi(Text));
    return true;
  });
  Publish(u"ElementType"_qs, [this] { return QString::fromStdString(GetElementType()); });
  Publish(u"EnableNewOnly"_qs, [this] { return entry_.EnableNewOnly ? u"True"_qs : u"False"_qs; },
          [this](const QString& Text) {
            // Text other than "True", in whatever case, switches the setting off; nothing is
            // rejected.
            entry_.EnableNewOnly = Text.compare(u"True"_qs, Qt::CaseInsensitive) == 0;
            return true;
          });
  ansiProperty(u"EnableCondition", entry_.EnableCondition);
  ansiProperty(u"ErrorMessage", entry_.Checks.ErrorMessage);
  Publish(u"FontNo"_qs, [this] { return QString::number(GetFontNo()); });
  PublishHint();
  ansiProperty(u"OnChangeAction", entry_.OnChange);
  ansiProperty(u"OnClickAction", entry_.OnClick);
  ansiProperty(u"OnDblClickAction", entry_.OnDblClick);
  ansiProperty(u"OnEnterAction", entry_.OnEnter);
  ansiProperty(u"OnExitAction", entry_.OnExit);
  ansiProperty(u"Preset", entry_.Preset);
  PublishName();
}

// Edits the two long texts through the OnEditText callback. CallDefault is cleared even when there
// is no callback or it declines; the result is then false and the old text stays.
bool TLmxCheckBox::CallEditor(const QString& PropName, bool& CallDefault) {
  if (PropName != u"Caption"_qs && PropName != u"ErrorMessage"_qs) return TLmxControl::CallEditor(PropName, CallDefault);
  CallDefault = false;
  const bool caption = PropName == u"Caption"_qs;
  QString text = caption ? this->text() : AnsiToQString(entry_.Checks.ErrorMessage);
  if (!GetOnEditText() || !GetOnEditText()(this, text)) return false;
  if (caption) {
    setText(text);
    update();
  } else {
    entry_.Checks.ErrorMessage = QStringToAnsi(text);
  }
  return true;
}

bool TLmxCheckBox::GetEnableExternalEditor(const QString& PropName, bool& Enabled) {
  if (PropName != u"Caption"_qs && PropName != u"ErrorMessage"_qs) {
    return TLmxControl::GetEnableExternalEditor(PropName, Enabled);
  }
  Enabled = true;
  return true;
}

TLmxButtonType TLmxCheckBox::GetButtonType(const QString& PropName) {
  if (PropName == u"DataField"_qs || PropName == u"Alignment"_qs) return TLmxButtonType::DropDown;
  if (PropName == u"Caption"_qs || PropName == u"ErrorMessage"_qs) return TLmxButtonType::Dialog;
  return TLmxControl::GetButtonType(PropName);
}

void TLmxCheckBox::GetValue(const QString& PropName, QString& Text) {
  if (PropName == u"Alignment"_qs) {
    Text = CheckAlignmentWords().at(static_cast<int>(alignment_));
    return;
  }
  TLmxControl::GetValue(PropName, Text);
}

QStringList TLmxCheckBox::GetValuesList(const QString& PropName) {
  // The centred word is not offered, as it would look like the left one, but GetValue and SetValue
  // still handle it. Columns are limited to booleans because the tick is read and stored as one.
  if (PropName == u"Alignment"_qs) return {CheckAlignmentWords().at(0), CheckAlignmentWords().at(2)};
  if (PropName == u"DataField"_qs)
    return binding_.ColumnNames(
        [](nvx::dataset::TNvxDataType Type) { return Type == nvx::dataset::TNvxDataType::dtBoolean; });
  return TLmxControl::GetValuesList(PropName);
}

bool TLmxCheckBox::Filter(const QString& PropName) {
  static const QStringList own{u"Alignment"_qs,       u"Caption"_qs,        u"DataField"_qs,       u"Constraint"_qs,
                               u"EnableCondition"_qs, u"EnableNewOnly"_qs,  u"ErrorMessage"_qs,    u"OnChangeAction"_qs,
                               u"OnDblClickAction"_qs, u"OnEnterAction"_qs, u"OnExitAction"_qs,    u"Preset"_qs};
  return own.contains(PropName) || TLmxControl::Filter(PropName);
}

// A word that is neither the first nor the second gives right alignment, so unknown text is not
// refused.
bool TLmxCheckBox::SetValue(const QString& PropName, const QString& Value) {
  if (PropName == u"Alignment"_qs) {
    SetAlignment(Value == CheckAlignmentWords().at(0)   ? TLmxAlignment::taLeftJustify
                 : Value == CheckAlignmentWords().at(1) ? TLmxAlignment::taCenter
                                                        : TLmxAlignment::taRightJustify);
    return true;
  }
  return TLmxControl::SetValue(PropName, Value);
}

} // namespace controls
