/*
 * Keeps a combo box's items, its shown text and a data field in step. valueList_ holds the lines;
 * RefreshItems turns them into items, as plain text or, when keyed_, as the shown part of a line.
 * A field value comes in through ShowFieldValue, is mapped to its text and shown; a user's choice
 * goes through UserChose and StoredValueOf back to the binding. showing_ marks changes made by the
 * code, so that they are not taken for typing. Boolean and enumeration columns supply their own
 * keyed list as soon as the column type is known.
 */
#include "controls/entry/LmxControlsComboBox.h"

#include <strings.h>

#include <QLineEdit>

#include "controls/core/LmxLanguage.h"
#include "controls/entry/LmxValueList.h"
#include "foundation/NvxCodePage.h"
#include "platform/dataset/DataSource.h"
#include "platform/dataset/Field.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/UiPpi.h"
#include "platform/ui/UiText.h"

namespace controls {

using nvx::dataset::TNvxDataType;

namespace {

using platform::ui::AnsiToQString;
using platform::ui::QStringToAnsi;

// Indexed by alignment_ cast to int, so the order must match the numeric values of TLmxAlignment.
const QStringList& ComboAlignmentWords() {
  static const QStringList words{u"Linksbündig"_qs, u"Zentriert"_qs, u"Rechtsbündig"_qs};
  return words;
}

// Indexed by mode_: the first word stands for vlmAdditional, where free text may be typed, the
// second for vlmExclusive, where the list is fixed. SetValue relies on the same order.
const QStringList& ValueListModeWords() {
  static const QStringList words{u"Zusätzlich"_qs, u"Ausschließlich"_qs};
  return words;
}

} // namespace

TLmxComboBox::TLmxComboBox(QWidget* Parent, bool Bound) : TLmxEntryControl<QComboBox>(Parent, &styles_), bound_(Bound) {
  setEditable(false); // a fixed list until the mode says otherwise
  SetFrameType(TLmxFrameType::ftStandard);
  binding_.OnShow = [this] { ShowFieldValue(); };
  // Qt sends activated for a user's choice but not for setCurrentIndex, so this connection needs
  // no guard.
  connect(this, &QComboBox::activated, this, [this] { UserChose(); });
  // editTextChanged also fires when code changes the text, hence the test of showing_. Without it,
  // showing a field value would start an edit of the record.
  connect(this, &QComboBox::editTextChanged, this, [this] {
    if (!showing_ && isEditable()) UserChose();
  });
  // Both functions keep a reference to Field, which therefore has to be a member living as long as
  // the control.
  auto ansiProperty = [this](const char16_t* Name, std::string& Field) {
    Publish(QString::fromUtf16(Name), [&Field] { return AnsiToQString(Field); },
            [&Field](const QString& Text) {
              Field = QStringToAnsi(Text);
              return true;
            });
  };
  // The file keeps one check per element: the designer is told what a
  // setting drops when the form is saved.
  auto checkProperty = [this](const char16_t* Name, std::string& Field) {
    Publish(QString::fromUtf16(Name), [&Field] { return AnsiToQString(Field); },
            [this, &Field](const QString& Text) {
              Field = QStringToAnsi(Text);
              // The text is already stored at this point and stays stored after the message. The
              // whole set of checks is examined, as whether one is dropped can depend on the
              // others.
              const std::string warning = DroppedEntryChecks(entry_.Checks);
              if (!warning.empty()) {
                platform::ui::DialogService::Message(this, platform::ui::TMessageKind::Information,
                                                     AnsiToQString(warning));
              }
              return true;
            });
  };
  Publish(u"Alignment"_qs, [this] { return ComboAlignmentWords().at(static_cast<int>(alignment_)); },
          [this](const QString& Text) { return SetValue(u"Alignment"_qs, Text); });
  ansiProperty(u"AutoEntry", entry_.AutoEntry);
  Publish(u"Color"_qs, [this] { return QString::number(GetColor()); });
  checkProperty(u"Constraint", entry_.Checks.Constraint);
  ansiProperty(u"EnableCondition", entry_.EnableCondition);
  ansiProperty(u"ErrorMessage", entry_.Checks.ErrorMessage);
  checkProperty(u"MaxValue", entry_.Checks.MaxValue);
  checkProperty(u"MinValue", entry_.Checks.MinValue);
  ansiProperty(u"OnChangeAction", entry_.OnChange);
  ansiProperty(u"OnClickAction", entry_.OnClick);
  ansiProperty(u"OnDblClickAction", entry_.OnDblClick);
  ansiProperty(u"OnEnterAction", entry_.OnEnter);
  ansiProperty(u"OnExitAction", entry_.OnExit);
  checkProperty(u"Pattern", entry_.Checks.Pattern);
  ansiProperty(u"Preset", entry_.Preset);
  Publish(u"DataField"_qs, [this] { return AnsiToQString(dataField_); }, [this](const QString& Text) {
    SetDataField(QStringToAnsi(Text));
    return true;
  });
  Publish(u"ElementType"_qs, [this] { return QString::fromStdString(GetElementType()); });
  Publish(u"FontNo"_qs, [this] { return QString::number(GetFontNo()); });
  PublishHint();
  // Setting goes through SetValueList rather than straight to the member, so the visible items are
  // rebuilt too.
  Publish(u"ValueList"_qs, [this] { return AnsiToQString(JoinValueListText(valueList_)); },
          [this](const QString& Text) {
            SetValueList(SplitValueListText(QStringToAnsi(Text)));
            return true;
          });
  Publish(u"ValueListMode"_qs, [this] { return ValueListModeWords().at(static_cast<int>(mode_)); },
          [this](const QString& Text) { return SetValue(u"ValueListMode"_qs, Text); });
  PublishName();
}

TLmxComboBox::~TLmxComboBox() = default;

ILmxMaskControl* TLmxComboBox::Clone(platform::ui::TUiOwner* Owner) {
  auto* copy = NewLmxControl<TLmxComboBox>(Owner, nullptr);
  CopyThroughElement(*this, *copy);
  return copy;
}

// Overridden so that the copy is a bound combo box as well; a copy made by the base version would
// ignore its data source.
ILmxMaskControl* TLmxDBComboBox::Clone(platform::ui::TUiOwner* Owner) {
  auto* copy = NewLmxControl<TLmxDBComboBox>(Owner, nullptr);
  CopyThroughElement(*this, *copy);
  return copy;
}

void TLmxComboBox::SetFrameType(TLmxFrameType Type) {
  ApplyFrameTypeToStyle(styles_.Normal, Type);
  styles_.CopyBorderToOthers();
  update();
}

// A colour set explicitly ends the use of the parent's colour.
void TLmxComboBox::SetColor(TColor Color) {
  parentColor_ = false;
  TLmxControl<QComboBox>::SetColor(Color);
}

// One text line plus 8 for a ThreeD or Thick border, or plus 6 for another: a text height of 15
// gives 23 or 21. Nothing happens without a parent.
void TLmxComboBox::AdjustHeight() {
  if (parentWidget() == nullptr) return;
  const bool threeD = styles_.Normal.Border == platform::ui::TUiBorderStyle::ThreeD ||
                      styles_.Normal.Border == platform::ui::TUiBorderStyle::Thick;
  const int wanted = platform::ui::UiTextHeight(font()) + (threeD ? 8 : 6);
  if (wanted != height()) resize(width(), wanted);
}

// Switching editability can change the edit text, so showing_ keeps that from counting as a
// choice. It is false on return, so call this outside a section that showing_ guards.
void TLmxComboBox::SetValueListMode(TLmxValueListMode Mode) {
  mode_ = Mode;
  showing_ = true;
  setEditable(Mode == TLmxValueListMode::vlmAdditional);
  showing_ = false;
}

// Leaves keyed_ alone: whether a line is shown whole or by its shown part depends on the column
// type, not on the list.
void TLmxComboBox::SetValueList(std::vector<std::string> Lines) {
  valueList_ = std::move(Lines);
  RefreshItems();
}

// clear() loses the current text, and adding the first item to a fixed list can select it, so the
// text is saved first and put back at the end. In a fixed list a text that is gone from the new
// lines leaves nothing selected. The former showing_ is restored, which lets guarded sections
// nest.
void TLmxComboBox::RefreshItems() {
  const bool was = showing_;
  showing_ = true;
  const QString shown = currentText();
  clear();
  for (const std::string& line : valueList_) addItem(AnsiToQString(keyed_ ? ValueListShown(line) : line));
  SetShownText(shown);
  showing_ = was;
}

void TLmxComboBox::SetShownText(const QString& Text) {
  const bool was = showing_;
  showing_ = true;
  if (isEditable()) {
    setEditText(Text);
  } else {
    // findText returns -1 for a text not in the list, which clears the selection instead of
    // leaving the previous item shown.
    setCurrentIndex(findText(Text, Qt::MatchExactly));
  }
  showing_ = was;
}

// The first line decides for the whole list, so keys have to be given from the first line on. An
// editable box does not map, since typed text need not be in the list.
bool TLmxComboBox::Maps() const {
  return !isEditable() && !valueList_.empty() && !ValueListKey(valueList_.front()).empty();
}

// The way from screen to field; ShowFieldValue does the reverse. Both ask Maps(), so a value is
// translated in both directions or in neither.
std::string TLmxComboBox::StoredValueOf(const QString& Shown) const {
  const std::string text = QStringToAnsi(Shown);
  return Maps() ? MapTextToValue(valueList_, text) : text;
}

// ---- binding

void TLmxComboBox::SetDataField(const std::string& Name) {
  // The same name in another case changes nothing, not even the stored spelling. The sizes are
  // compared first because strncasecmp looks at Name.size() characters: "Ort" would otherwise
  // equal "Ort2".
  if (Name.size() == dataField_.size() && strncasecmp(Name.c_str(), dataField_.c_str(), Name.size()) == 0) return;
  dataField_ = Name;
  if (!bound_) return;
  binding_.SetFieldName(Name);
  // Without a data source the column type cannot be looked up yet; SetDataSource then does this
  // update.
  if (!Name.empty() && binding_.DataSource() != nullptr) UpdateValueListFromColumn();
}

// Derives the list from the column's type. With no column or an unknown type, the list stays as it
// is. Boolean and enumeration columns get a keyed list built with the existing lines as input;
// other types empty it.
void TLmxComboBox::UpdateValueListFromColumn() {
  const auto column = binding_.ColumnType();
  if (!column || *column == TNvxDataType::dtUnknown) return;
  if (*column == TNvxDataType::dtBoolean) {
    keyed_ = true;
    valueList_ = BooleanValueList(valueList_);
  } else if (*column == TNvxDataType::dtEnum) {
    keyed_ = true;
    valueList_ = EnumerationValueList(valueList_, EnumerationValues(ColumnSpecification(binding_.DataSource(), dataField_)));
  } else {
    valueList_.clear();
    keyed_ = false;
  }
  // keyed_ must be settled before this call, which uses it to choose what is shown. RefreshItems
  // puts back the old text, which the new list may lack, so the field's value is shown again
  // afterwards.
  RefreshItems();
  ShowFieldValue();
}

void TLmxComboBox::SetDataSource(void* Source) {
  if (!bound_) return;
  binding_.SetDataSource(static_cast<platform::dataset::TDataSource*>(Source));
  if (!dataField_.empty()) UpdateValueListFromColumn();
  // Needed although UpdateValueListFromColumn may have shown the value already: that method is
  // skipped for an empty field name and returns early for an unknown type.
  ShowFieldValue();
}

std::string TLmxComboBox::GetQualifiedFieldName() const { return bound_ ? binding_.QualifiedFieldName() : std::string(); }

void TLmxComboBox::UpdateRecord() {
  if (bound_) binding_.UpdateRecord();
}

// Without a field the shown text stays. A null value is shown as empty text and is not mapped, so
// a fixed list without an empty item then has no selection.
void TLmxComboBox::ShowFieldValue() {
  const platform::dataset::TField* field = binding_.Field();
  if (field == nullptr) return;
  const std::string value = field->IsNull() ? std::string() : field->GetAsString();
  SetShownText(AnsiToQString(Maps() && !field->IsNull() ? MapValueToText(valueList_, value) : value));
}

void TLmxComboBox::UserChose() {
  if (!bound_ || binding_.Field() == nullptr) return;
  // Read before Edit(), which shows the field's old value again. With "A" in the field and "B"
  // picked, Edit() brings back "A", SetShownText restores "B", and the stored value of "B" goes to
  // the binding. While the record is already being edited, that detour is skipped.
  const QString chosen = currentText();
  if (!binding_.Editing()) {
    if (!binding_.Edit()) {
      ShowFieldValue(); // the record cannot change here (browse mode): its value stays shown
      return;
    }
    SetShownText(chosen); // starting to edit showed the field's value again
  }
  binding_.TextChanged(StoredValueOf(chosen));
}

// Member 8 is the shown text; other numbers go to the common handler. A read leaves written false
// and ends before anything is stored.
void TLmxComboBox::EasyDispatch(uint16_t Operation, uint16_t Index, int16_t& ResultCode, TLmxMemberCall& Record) {
  if (Index != 8) {
    EasyCommonProperty(*this, Operation, Index, ResultCode, Record);
    return;
  }
  std::u16string text = currentText().toStdU16String();
  bool written = false;
  EasyTextProperty(Operation, ResultCode, Record, text, written);
  if (!written) return;
  // Guarded by showing_, so this does not run UserChose; the store below is therefore explicit.
  SetShownText(QString::fromStdU16String(text));
  // A keyed list stores the value of the shown text, not the text.
  if (bound_ && binding_.Field() != nullptr) binding_.StoreText(StoredValueOf(QString::fromStdU16String(text)));
}

// ---- inspector

TLmxButtonType TLmxComboBox::GetButtonType(const QString& PropName) {
  if (PropName == u"DataField"_qs || PropName == u"Alignment"_qs || PropName == u"ValueListMode"_qs) {
    return TLmxButtonType::DropDown;
  }
  if (PropName == u"ValueList"_qs || PropName == u"Pattern"_qs || PropName == u"ErrorMessage"_qs) {
    return TLmxButtonType::Dialog;
  }
  return TLmxControl::GetButtonType(PropName);
}

void TLmxComboBox::GetValue(const QString& PropName, QString& Text) {
  if (PropName == u"Alignment"_qs) {
    Text = ComboAlignmentWords().at(static_cast<int>(alignment_));
  } else if (PropName == u"ValueListMode"_qs) {
    Text = ValueListModeWords().at(static_cast<int>(mode_));
  } else {
    TLmxControl::GetValue(PropName, Text);
  }
}

QStringList TLmxComboBox::GetValuesList(const QString& PropName) {
  if (PropName == u"Alignment"_qs) return ComboAlignmentWords();
  if (PropName == u"ValueListMode"_qs) return ValueListModeWords();
  // Blob columns are left out; columns of other types can be bound as text.
  if (PropName == u"DataField"_qs) return binding_.ColumnNames([](TNvxDataType Type) { return Type != TNvxDataType::dtBlob; });
  return TLmxControl::GetValuesList(PropName);
}

bool TLmxComboBox::Filter(const QString& PropName) {
  static const QStringList own{u"Alignment"_qs,    u"DataField"_qs,      u"Constraint"_qs,    u"EnableCondition"_qs,
                               u"EnableNewOnly"_qs, u"ErrorMessage"_qs,  u"OnChangeAction"_qs, u"OnEnterAction"_qs,
                               u"OnExitAction"_qs, u"Pattern"_qs,        u"Preset"_qs};
  if (own.contains(PropName)) return true;
  // An unbound box has no column type, so it counts as having no fixed column and the list mode
  // stays available.
  const auto column = bound_ ? binding_.ColumnType() : std::nullopt;
  const bool fixedColumn = column && (*column == TNvxDataType::dtBoolean || *column == TNvxDataType::dtEnum);
  if (PropName == u"ValueList"_qs) return true;
  if (PropName == u"ValueListMode"_qs) return !fixedColumn;
  // A double-click action goes with the additional mode, which is why SetValue clears it on a
  // switch to the exclusive one.
  if (PropName == u"OnDblClickAction"_qs) return mode_ == TLmxValueListMode::vlmAdditional && !fixedColumn;
  return TLmxControl::Filter(PropName);
}

// Handles the side effects of a property change. An unknown alignment word gives right alignment,
// and a mode word other than the first gives the exclusive mode.
bool TLmxComboBox::SetValue(const QString& PropName, const QString& Value) {
  if (PropName == u"Alignment"_qs) {
    alignment_ = Value == ComboAlignmentWords().at(0)   ? TLmxAlignment::taLeftJustify
                 : Value == ComboAlignmentWords().at(1) ? TLmxAlignment::taCenter
                                                        : TLmxAlignment::taRightJustify;
    return true;
  }
  if (PropName == u"ValueListMode"_qs) {
    const bool additional = Value == ValueListModeWords().at(0);
    SetValueListMode(additional ? TLmxValueListMode::vlmAdditional : TLmxValueListMode::vlmExclusive);
    if (!additional) entry_.OnDblClick.clear();
    return true;
  }
  // Adjusts what depends on the field but does not store the name, which the published setter does
  // through SetDataField; the result is false in both branches.
  if (PropName == u"DataField"_qs) {
    if (!Value.isEmpty()) {
      entry_.OnDblClick.clear();
    } else {
      valueList_.clear();
      keyed_ = false;
      // Made editable before RefreshItems, which then puts the text back with setEditText instead
      // of searching for it in the emptied list.
      SetValueListMode(TLmxValueListMode::vlmAdditional);
      RefreshItems();
    }
    return false;
  }
  return TLmxControl::SetValue(PropName, Value);
}

} // namespace controls
