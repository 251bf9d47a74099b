/*
 * A group box that offers one radio button per item and, when bound, keeps the checked button and
 * a dataset column in step. Setting the items or the column count rebuilds the buttons, whose ids
 * are the item indexes. Field values come in through ShowFieldValue, which finds the item by its
 * value; user clicks go out through ButtonClicked and StoreItem to binding_. Programs reach the
 * same store step through EasyDispatch and SelectItem, and the form editor works on the published
 * properties.
 */
#include "controls/layout/LmxControlsRadioGroup.h"

#include <strings.h>

#include <QGridLayout>
#include <QRadioButton>

#include "controls/core/LmxLanguage.h"
#include "api/dataset/NvxDataSet.h"
#include "controls/entry/LmxValueList.h"
#include "foundation/NvxCodePage.h"
#include "platform/dataset/DataSource.h"
#include "platform/dataset/Field.h"
#include "platform/ui/UiText.h"

namespace controls {

using nvx::dataset::TNvxDataType;

namespace {

using platform::ui::AnsiToQString;
using platform::ui::QStringToAnsi;

// Ignores case. The sizes are compared first, so "Rot" does not match "Rotor", although
// strncasecmp over three characters alone would call them equal.
bool RadioSameName(const std::string& A, const std::string& B) {
  return A.size() == B.size() && strncasecmp(A.c_str(), B.c_str(), A.size()) == 0;
}

} // namespace

// The base class gets only the address of styles_, which is constructed after it. idClicked comes
// from clicks and not from setChecked, so checking a button in code stores nothing by itself.
TLmxRadioGroup::TLmxRadioGroup(QWidget* Parent, bool Bound)
    : TLmxEntryControl<QGroupBox>(Parent, &styles_), bound_(Bound), grid_(new QGridLayout(this)) {
  SetFrameType(TLmxFrameType::ftStandard);
  buttons_.setExclusive(true);
  QObject::connect(&buttons_, &QButtonGroup::idClicked, this, [this](int Index) { ButtonClicked(Index); });
  binding_.OnShow = [this] { ShowFieldValue(); };
  PublishRadioProperties();
}

TLmxRadioGroup::~TLmxRadioGroup() = default;

ILmxMaskControl* TLmxRadioGroup::Clone(platform::ui::TUiOwner* Owner) {
  auto* copy = NewLmxControl<TLmxRadioGroup>(Owner, parentWidget());
  CopyThroughElement(*this, *copy);
  return copy;
}

// Needed although the body looks the same: the template argument makes the copy a bound group,
// while the inherited Clone would make an unbound one.
ILmxMaskControl* TLmxDBRadioGroup::Clone(platform::ui::TUiOwner* Owner) {
  auto* copy = NewLmxControl<TLmxDBRadioGroup>(Owner, parentWidget());
  CopyThroughElement(*this, *copy);
  return copy;
}

// GetFrameType reads the type back from styles_.Normal, so Normal is set first and its border is
// then copied to the other styles.
void TLmxRadioGroup::SetFrameType(TLmxFrameType Type) {
  ApplyFrameTypeToStyle(styles_.Normal, Type);
  styles_.CopyBorderToOthers();
  setFlat(Type == TLmxFrameType::ftNone);
  update();
}

// Giving a color ends transparency. A transparent group needs transparent_ and the background fill
// set after this call, as ReadProperties does.
void TLmxRadioGroup::SetColor(TColor Color) {
  TLmxControl<QGroupBox>::SetColor(Color);
  transparent_ = false;
  setAutoFillBackground(true);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, platform::ui::ToQColor(Color));
  setPalette(palette);
}

// ---- items and buttons

void TLmxRadioGroup::SetItems(std::vector<TLmxRadioItem> Items) {
  items_ = std::move(Items);
  RebuildButtons();
  ShowFieldValue();
}

// Values below 1 become 1, since RebuildButtons divides by columns_.
void TLmxRadioGroup::SetColumns(int Value) {
  columns_ = std::max(Value, 1);
  RebuildButtons();
}

// Makes the buttons anew from items_. The checked position, not the checked value, is carried over
// if it still exists; SetItems therefore calls ShowFieldValue afterwards, so that a bound field's
// value decides.
void TLmxRadioGroup::RebuildButtons() {
  const int checked = buttons_.checkedId();
  // buttons() returns a list of its own, so removing from the group does not disturb the loop.
  for (QAbstractButton* button : buttons_.buttons()) {
    buttons_.removeButton(button);
    delete button;
  }
  // Down the columns, as many rows as the fullest column needs.
  const int count = static_cast<int>(items_.size());
  // Rounds up: 7 items in 3 columns give (7 + 2) / 3 = 3 rows, and item 5 lands in row 5 % 3 = 2,
  // column 5 / 3 = 1.
  const int rows = std::max((count + columns_ - 1) / columns_, 1);
  for (int i = 0; i < count; ++i) {
    auto* button = new QRadioButton(AnsiToQString(items_[i].Caption), this);
    buttons_.addButton(button, i);
    grid_->addWidget(button, i % rows, i / rows);
  }
  if (checked >= 0 && checked < count) CheckButton(checked);
}

// An index without a button, such as -1, clears the group.
void TLmxRadioGroup::CheckButton(int Index) {
  QAbstractButton* button = buttons_.button(Index);
  if (button != nullptr) {
    button->setChecked(true);
    return;
  }
  buttons_.setExclusive(false); // an exclusive group cannot be emptied otherwise
  for (QAbstractButton* each : buttons_.buttons()) each->setChecked(false);
  buttons_.setExclusive(true);
}

// ---- binding

bool TLmxRadioGroup::BoundToBoolean() const {
  return bound_ && binding_.ColumnType() == TNvxDataType::dtBoolean;
}

// dataField_ keeps the name as given, boundColumn_ the one the binding uses. The data source has
// to be set before this call if an enumeration column is to bring its buttons: SetDataSource
// builds no items, and a repeated call with the same name returns early.
void TLmxRadioGroup::SetDataField(const std::string& Name) {
  dataField_ = Name;
  if (!bound_) return;
  // An empty name also drops the data source, so binding again needs SetDataSource as well as a
  // name.
  if (Name.empty()) {
    boundColumn_.clear();
    binding_.SetFieldName({});
    binding_.SetDataSource(nullptr);
    SetItems({});
    return;
  }
  if (RadioSameName(Name, boundColumn_)) return;
  std::vector<TLmxRadioItem> items;
  boundColumn_ = Name;
  binding_.SetFieldName(Name);
  if (binding_.DataSource() != nullptr && binding_.ColumnType() == TNvxDataType::dtEnum) {
    for (const std::string& value : EnumerationValues(ColumnSpecification(binding_.DataSource(), Name))) {
      items.push_back({value, value});
    }
  }
  // For a column that is not an enumeration the list is empty and the old buttons go;
  // ReadProperties supplies the choices saved in the form afterwards.
  SetItems(std::move(items));
}

void TLmxRadioGroup::SetDataSource(void* Source) {
  if (!bound_) return;
  // The pointer is cast back from void*, so it must have been a TDataSource* when it was handed
  // over.
  binding_.SetDataSource(static_cast<platform::dataset::TDataSource*>(Source));
  ShowFieldValue();
}

std::string TLmxRadioGroup::GetQualifiedFieldName() const {
  return bound_ ? binding_.QualifiedFieldName() : std::string();
}

void TLmxRadioGroup::UpdateRecord() {
  if (bound_) binding_.UpdateRecord();
}

// Without a field the buttons stay as they are; a null value, or one that no item holds, clears
// them. A boolean is turned into the word True or False and then searched like text, so a true
// field checks an item whose value is "TRUE". With duplicate values the first item wins.
void TLmxRadioGroup::ShowFieldValue() {
  const platform::dataset::TField* field = bound_ ? binding_.Field() : nullptr;
  if (field == nullptr) return;
  int index = -1;
  if (!field->IsNull()) {
    const std::string value = BoundToBoolean() ? (field->GetAsBoolean() ? "True" : "False") : field->GetAsString();
    for (size_t i = 0; i < items_.size() && index < 0; ++i) {
      if (RadioSameName(items_[i].Value, value)) index = static_cast<int>(i);
    }
  }
  // While this is set ButtonClicked returns at once, so showing a value cannot write it back.
  showing_ = true;
  CheckButton(index);
  showing_ = false;
}

// modified_ is set before the checks, so an unbound group also reports a choice. On a boolean
// column an item with the value True, in any case, stores true; every other value stores false.
void TLmxRadioGroup::StoreItem(int Index) {
  modified_ = true;
  if (!bound_ || binding_.Field() == nullptr || Index < 0 || Index >= static_cast<int>(items_.size())) return;
  const std::string& value = items_[Index].Value;
  if (BoundToBoolean()) {
    binding_.StoreBoolean(RadioSameName(value, "True"));
  } else {
    binding_.StoreText(value);
  }
}

// Qt has already checked the button when this runs, so on a bound field a refused click is undone
// by showing the field's value again. The field must be in edit state before the store; Edit is
// called only if it is not.
void TLmxRadioGroup::ButtonClicked(int Index) {
  if (showing_) return;
  const bool cannotEdit = readOnly_ || (bound_ && binding_.Field() != nullptr && !binding_.Editing() && !binding_.Edit());
  if (cannotEdit) {
    ShowFieldValue(); // the column's value stays shown
    return;
  }
  StoreItem(Index);
}

// readOnly_ is not consulted here: it holds for clicks, not for calls from code. For -1 the
// buttons are cleared, and StoreItem writes no value to the column.
void TLmxRadioGroup::SelectItem(int Index) {
  CheckButton(Index);
  if (bound_ && binding_.Field() != nullptr && !binding_.Editing() && !binding_.Edit()) return;
  StoreItem(Index);
}

// The flag falls after the base class has run, so whatever that triggers can still read
// Modified().
void TLmxRadioGroup::focusOutEvent(QFocusEvent* Event) {
  TLmxEntryControl<QGroupBox>::focusOutEvent(Event);
  modified_ = false;
}

// ---- language object

void TLmxRadioGroup::EasyDispatch(uint16_t Operation, uint16_t Index, int16_t& ResultCode, TLmxMemberCall& Record) {
  // Index 8 is the title and 15 the checked item; the rest goes to EasyCommonProperty. The title
  // changes only if EasyTextProperty reports a write.
  if (Index == 8) {
    std::u16string text = title().toStdU16String();
    bool written = false;
    EasyTextProperty(Operation, ResultCode, Record, text, written);
    if (written) setTitle(QString::fromStdU16String(text));
    return;
  }
  if (Index != 15) {
    EasyCommonProperty(*this, Operation, Index, ResultCode, Record);
    return;
  }
  if (Operation == kLmxRead) {
    Record.Output = int64_t{ItemIndex()};
    ResultCode = 0;
    return;
  }
  // Any other operation leaves ResultCode as the caller passed it.
  if (Operation != kLmxWrite) return;
  const auto* value = std::get_if<int64_t>(&Record.Input);
  if (value == nullptr) {
    ResultCode = kLmxWrongValueKind;
    return;
  }
  SelectItem(static_cast<int>(*value));
  ResultCode = 0;
}

// ---- inspector

void TLmxRadioGroup::PublishRadioProperties() {
  // Both lambdas keep a reference to Field, so it must live as long as the published property; the
  // calls below pass members of entry_.
  auto ansiProperty = [this](const char16_t* Name, std::string& Field) {
    Publish(QString::fromUtf16(Name), [&Field] { return AnsiToQString(Field); }, [&Field](const QString& Text) {
      Field = QStringToAnsi(Text);
      return true;
    });
  };
  Publish(u"Caption"_qs, [this] { return title(); }, [this](const QString& Text) {
    setTitle(Text);
    return true;
  });
  Publish(u"Color"_qs, [this] { return QString::number(GetColor()); });
  // Text that is no number is refused, while "0" is accepted and becomes one column in SetColumns.
  Publish(u"Columns"_qs, [this] { return QString::number(columns_); }, [this](const QString& Text) {
    bool ok = false;
    const int value = Text.toInt(&ok);
    if (ok) SetColumns(value);
    return ok;
  });
  ansiProperty(u"Constraint", entry_.Checks.Constraint);
  Publish(u"DataField"_qs, [this] { return AnsiToQString(dataField_); }, [this](const QString& Text) {
    SetDataField(QStringToAnsi(Text));
    return true;
  });
  Publish(u"ElementType"_qs, [this] { return QString::fromStdString(GetElementType()); });
  ansiProperty(u"EnableCondition", entry_.EnableCondition);
  Publish(u"EnableNewOnly"_qs, [this] { return entry_.EnableNewOnly ? u"True"_qs : u"False"_qs; },
          [this](const QString& Text) {
            entry_.EnableNewOnly = Text.compare(u"True"_qs, Qt::CaseInsensitive) == 0;
            return true;
          });
  ansiProperty(u"ErrorMessage", entry_.Checks.ErrorMessage);
  Publish(u"FontNo"_qs, [this] { return QString::number(GetFontNo()); });
  ansiProperty(u"OnChangeAction", entry_.OnChange);
  ansiProperty(u"OnClickAction", entry_.OnClick);
  ansiProperty(u"OnDblClickAction", entry_.OnDblClick);
  ansiProperty(u"OnEnterAction", entry_.OnEnter);
  ansiProperty(u"OnExitAction", entry_.OnExit);
  ansiProperty(u"Preset", entry_.Preset);
  Publish(u"ValueList"_qs, [] { return QString(); }, [](const QString&) { return true; }); // the form editor's
  PublishName();
}

// Hands the current text to the OnEditText handler and takes the result over only if that handler
// exists and returns true.
bool TLmxRadioGroup::CallEditor(const QString& PropName, bool& CallDefault) {
  if (PropName != u"Caption"_qs && PropName != u"ErrorMessage"_qs) return TLmxControl::CallEditor(PropName, CallDefault);
  CallDefault = false;
  const bool caption = PropName == u"Caption"_qs;
  QString text = caption ? title() : AnsiToQString(entry_.Checks.ErrorMessage);
  if (!GetOnEditText() || !GetOnEditText()(this, text)) return false;
  if (caption) {
    setTitle(text);
    update();
  } else {
    entry_.Checks.ErrorMessage = QStringToAnsi(text);
  }
  return true;
}

// Names the same two properties as CallEditor; the two lists have to stay in step.
bool TLmxRadioGroup::GetEnableExternalEditor(const QString& PropName, bool& Enabled) {
  if (PropName != u"Caption"_qs && PropName != u"ErrorMessage"_qs) {
    return TLmxControl::GetEnableExternalEditor(PropName, Enabled);
  }
  Enabled = true;
  return true;
}

TLmxButtonType TLmxRadioGroup::GetButtonType(const QString& PropName) {
  if (PropName == u"DataField"_qs) return TLmxButtonType::DropDown;
  if (PropName == u"ValueList"_qs || PropName == u"ErrorMessage"_qs || PropName == u"Caption"_qs) {
    return TLmxButtonType::Dialog;
  }
  return TLmxControl::GetButtonType(PropName);
}

QStringList TLmxRadioGroup::GetValuesList(const QString& PropName) {
  if (PropName != u"DataField"_qs) return TLmxControl::GetValuesList(PropName);
  QStringList names;
  auto* source = binding_.DataSource();
  auto* dataSet = source != nullptr ? dynamic_cast<nvx::dataset::TNvxDataSet*>(source->DataSet()) : nullptr;
  if (dataSet == nullptr) return names;
  auto& defs = dataSet->FieldDefsNvx();
  for (int32_t i = 0; i < defs.GetCount(); ++i) {
    // Only enumeration columns are offered for picking, though SetDataField takes the name of any
    // column.
    if (defs.GetItem(i).DataTypeNvx() == TNvxDataType::dtEnum) names << AnsiToQString(defs.GetItem(i).Name());
  }
  return names;
}

bool TLmxRadioGroup::Filter(const QString& PropName) {
  static const QStringList own{u"ValueList"_qs,       u"DataField"_qs,      u"Columns"_qs,       u"EnableCondition"_qs,
                               u"EnableNewOnly"_qs,   u"ErrorMessage"_qs,   u"OnChangeAction"_qs, u"OnDblClickAction"_qs,
                               u"OnEnterAction"_qs,   u"OnExitAction"_qs,   u"Preset"_qs};
  return own.contains(PropName) || TLmxControl::Filter(PropName);
}

} // namespace controls
