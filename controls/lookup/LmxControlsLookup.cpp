/*
 * A line edit with a button beside it that asks the OnLookup handler to find a value; a bound one
 * also shows and changes a dataset column. Field values come in through ShowFieldValue and
 * SetText, typed text goes out through UserChangedText to binding_, and showing_ keeps the first
 * path from setting off the second. For a link column the lookup table comes from the column
 * itself, otherwise from the control's own setting. That difference runs through the inspector
 * methods, which decide what the form editor shows, lists and lets the user change.
 */
#include "controls/lookup/LmxControlsLookup.h"

#include <QHBoxLayout>

#include "controls/core/LmxLanguage.h"
#include "controls/lookup/LmxLookupData.h"
#include "foundation/NvxCodePage.h"
#include "platform/dataset/DataSource.h"
#include "platform/dataset/Field.h"
#include "platform/ui/UiText.h"

namespace controls {

using nvx::dataset::TNvxDataType;

namespace {

using platform::ui::AnsiToQString;
using platform::ui::QStringToAnsi;

QStringList ToLookupList(const std::vector<std::string>& Names) {
  QStringList list;
  for (const std::string& name : Names) list << AnsiToQString(name);
  return list;
}

// Indexed with the number of mode_, so the order of the words must follow TLmxValueListMode.
const QStringList& ValueListModeWords() {
  static const QStringList words{u"Zusätzlich"_qs, u"Ausschließlich"_qs};
  return words;
}

} // namespace

TLmxLookupTableEdit::TLmxLookupTableEdit(QWidget* Parent, bool Bound) : TLmxFramedEdit(Parent), bound_(Bound) {
  line_ = new QLineEdit(this);
  line_->setFrame(false);
  SetInner(*line_);
  button_ = new QToolButton(this);
  button_->setText(u"..."_qs);
  // Clicking the button leaves the focus in the line.
  button_->setFocusPolicy(Qt::NoFocus);
  button_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
  layout()->addWidget(button_);
  connect(button_, &QToolButton::clicked, this, [this] { Lookup(); });
  // Qt sends textEdited for changes by the user and not for setText, so text set in code does not
  // come back here.
  connect(line_, &QLineEdit::textEdited, this, [this] { UserChangedText(); });
  binding_.OnShow = [this] { ShowFieldValue(); };
  resize(width(), 21);
  PublishLookupProperties();
}

TLmxLookupTableEdit::~TLmxLookupTableEdit() = default;

// A null Owner is allowed: the copy then has no parent and is left to the caller.
ILmxMaskControl* TLmxLookupTableEdit::Clone(platform::ui::TUiOwner* Owner) {
  auto* copy = new TLmxLookupTableEdit(nullptr);
  if (Owner != nullptr) Owner->Insert(*copy);
  CopyThroughElement(*this, *copy);
  return copy;
}

// Overridden so that the copy is a bound edit again; the inherited method would create an unbound
// one.
ILmxMaskControl* TLmxDBLookupTableEdit::Clone(platform::ui::TUiOwner* Owner) {
  auto* copy = new TLmxDBLookupTableEdit(nullptr);
  if (Owner != nullptr) Owner->Insert(*copy);
  CopyThroughElement(*this, *copy);
  return copy;
}

void TLmxLookupTableEdit::SetLmxName(const std::string& Name) {
  TLmxFramedEdit::SetLmxName(Name);
  // A bound edit that sits in a parent but has no column yet is emptied, so it shows no text that
  // no column backs.
  if (bound_ && dataField_.empty() && parentWidget() != nullptr) SetText({});
}

void TLmxLookupTableEdit::SetDataSource(void* Source) {
  if (!bound_) return;
  // Source has to be a TDataSource* that was turned into void*, since the cast back checks
  // nothing.
  binding_.SetDataSource(static_cast<platform::dataset::TDataSource*>(Source));
  ShowFieldValue();
}

platform::dataset::TDataSource* TLmxLookupTableEdit::GetDataSource() const noexcept {
  return bound_ ? binding_.DataSource() : nullptr;
}

void TLmxLookupTableEdit::UpdateRecord() {
  if (bound_) binding_.UpdateRecord();
}

// An unbound edit keeps the name too but does nothing else with it here.
void TLmxLookupTableEdit::SetDataField(const std::string& Name) {
  dataField_ = Name;
  if (!bound_) return;
  binding_.SetFieldName(Name);
  ShowFieldValue();
}

// The line becomes read-only instead of disabled, so its text can still be selected and copied.
void TLmxLookupTableEdit::SetLmxEnabled(bool Value) {
  line_->setReadOnly(!Value);
  button_->setEnabled(Value);
}

// An edit in a grid cell counts as a link column even if no column information says so.
bool TLmxLookupTableEdit::IsLinkColumn() const {
  if (bound_) {
    const auto info = LookupColumnInfo(binding_.DataSource(), dataField_);
    if (info && info->Type == TNvxDataType::dtLink) return true;
  }
  return InGridCell();
}

// The specification of a link column wins over lookupTable_, whatever was set there.
std::string TLmxLookupTableEdit::LookupTable() const {
  if (bound_) {
    const auto info = LookupColumnInfo(binding_.DataSource(), dataField_);
    if (info && info->Type == TNvxDataType::dtLink) return info->Specification;
  }
  return lookupTable_;
}

// On a link column the table just given is dropped again. This is judged by the data source and
// column at the time of the call; if a link column is bound later, LookupTable() passes over the
// stored name.
void TLmxLookupTableEdit::SetLookupTable(const std::string& Table) {
  lookupTable_ = Table;
  if (!bound_) return;
  const auto info = LookupColumnInfo(binding_.DataSource(), dataField_);
  if (info && info->Type == TNvxDataType::dtLink) lookupTable_.clear();
}

void TLmxLookupTableEdit::SetLineCount(uint8_t Value) {
  lineCount_ = Value;
  AdjustHeight();
}

void TLmxLookupTableEdit::SetText(const QString& Text) {
  // The former state is restored rather than false, so a call made while showing_ is already set
  // does not lift the outer guard.
  const bool was = showing_;
  showing_ = true;
  line_->setText(Text);
  showing_ = was;
}

void TLmxLookupTableEdit::ShowFieldValue() {
  if (!bound_) return;
  const platform::dataset::TField* field = binding_.Field();
  const std::string text = field == nullptr || field->IsNull() ? std::string() : field->GetAsString();
  const QString shown = AnsiToQString(text);
  // Setting equal text would still move the cursor to the end and clear the undo history, which
  // would disturb a user whose typing leads back here.
  if (shown != Text()) SetText(shown);
}

// The edit counts as modified even if it is unbound or has no field. Text goes to the binding only
// in edit state, which is requested here if InnerKeyPress has not already brought it about, for
// example after a paste with the mouse.
void TLmxLookupTableEdit::UserChangedText() {
  if (showing_) return;
  SetModifiedAfterEnter(true);
  if (!bound_ || binding_.Field() == nullptr) return;
  if (!binding_.Editing() && !binding_.Edit()) return;
  binding_.TextChanged(QStringToAnsi(Text()));
}

// If Edit ran only in UserChangedText, the typed character would already be in the line and the
// redisplay would replace it with the old value. Keys that leave the text alone and read-only
// lines start no editing.
void TLmxLookupTableEdit::InnerKeyPress(QKeyEvent* Event) {
  // Editing starts before the key changes the text: starting it shows the
  // field's value again.
  if (bound_ && KeyChangesText(Event) && !line_->isReadOnly() && binding_.Field() != nullptr && !binding_.Editing()) {
    binding_.Edit();
  }
}

void TLmxLookupTableEdit::Lookup() {
  if (OnLookup) OnLookup(this);
}

void TLmxLookupTableEdit::EasyDispatch(uint16_t Operation, uint16_t Index, int16_t& ResultCode,
                                       TLmxMemberCall& Record) {
  if (Index != 8) {
    EasyCommonProperty(*this, Operation, Index, ResultCode, Record);
    return;
  }
  std::u16string text = Text().toStdU16String();
  bool written = false;
  EasyTextProperty(Operation, ResultCode, Record, text, written);
  if (!written) return;
  // Editing starts before SetText, because starting it shows the field's value again and would
  // overwrite the new text.
  if (bound_ && binding_.Field() != nullptr && !binding_.Editing()) binding_.Edit();
  SetText(QString::fromStdU16String(text));
  // SetText does not lead to UserChangedText, so storing the value and marking the edit as
  // modified are done here.
  if (bound_ && binding_.Field() != nullptr) binding_.StoreText(NvxWideToAnsi(text));
  SetModifiedAfterEnter(true);
}

// The grid flag makes IsLinkColumn true for the editor, so its LookupTable property is read-only.
// Cell becomes the Qt parent and deletes the editor with itself.
TLmxDBLookupTableEdit* TLmxLookupTableEditProperties::CreateEditor(QWidget* Cell) const {
  auto* editor = new TLmxDBLookupTableEdit(Cell);
  editor->SetInGridCell(true);
  editor->OnLookup = OnLookup;
  return editor;
}

// ---- inspector

void TLmxLookupTableEdit::PublishLookupProperties() {
  // Get and Set are parameters, so the published lambdas capture copies of them that outlive this
  // call.
  auto ansiProperty = [this](const char16_t* Name, std::function<std::string()> Get,
                             std::function<void(const std::string&)> Set) {
    Publish(QString::fromUtf16(Name), [Get] { return AnsiToQString(Get()); }, [Set](const QString& Text) {
      Set(QStringToAnsi(Text));
      return true;
    });
  };
  // The pointer is kept in both lambdas, so Field has to be a member of this control and not a
  // local string.
  auto fieldProperty = [ansiProperty](const char16_t* Name, std::string* Field) {
    ansiProperty(Name, [Field] { return *Field; }, [Field](const std::string& T) { *Field = T; });
  };
  ansiProperty(u"AutoEntry", [this] { return entry_.AutoEntry; }, [this](const std::string& T) { entry_.AutoEntry = T; });
  Publish(u"Color"_qs, [this] { return QString::number(GetColor()); });
  fieldProperty(u"Comment", &Comment);
  ansiProperty(u"DataField", [this] { return dataField_; }, [this](const std::string& T) { SetDataField(T); });
  Publish(u"ElementType"_qs, [this] { return QString::fromStdString(GetElementType()); });
  Publish(u"EnableNewOnly"_qs, [this] { return entry_.EnableNewOnly ? u"True"_qs : u"False"_qs; },
          [this](const QString& Text) {
            entry_.EnableNewOnly = Text.compare(u"True"_qs, Qt::CaseInsensitive) == 0;
            return true;
          });
  ansiProperty(u"EnableCondition", [this] { return entry_.EnableCondition; }, [this](const std::string& T) { entry_.EnableCondition = T; });
  Publish(u"FontNo"_qs, [this] { return QString::number(GetFontNo()); });
  Publish(u"LineCount"_qs, [this] { return QString::number(lineCount_); }, [this](const QString& Text) {
    bool ok = false;
    const uint value = Text.toUInt(&ok);
    // The count is stored in one byte: "255" is taken, while "256" and "-1" are refused and leave
    // the old count.
    if (ok && value <= 255) SetLineCount(static_cast<uint8_t>(value));
    return ok && value <= 255;
  });
  Publish(u"LmxEnabled"_qs, [this] { return GetLmxEnabled() ? u"True"_qs : u"False"_qs; });
  PublishName();
  fieldProperty(u"LookupColumns", &LookupColumns);
  fieldProperty(u"LookupFilter", &LookupFilter);
  fieldProperty(u"LookupFormName", &LookupFormName);
  fieldProperty(u"LookupIndexName", &LookupIndexName);
  // Goes through the methods instead of the member, so a link column shows its own table and
  // refuses another.
  ansiProperty(u"LookupTable", [this] { return LookupTable(); }, [this](const std::string& T) { SetLookupTable(T); });
  ansiProperty(u"OnChangeAction", [this] { return entry_.OnChange; }, [this](const std::string& T) { entry_.OnChange = T; });
  ansiProperty(u"OnDblClickAction", [this] { return entry_.OnDblClick; }, [this](const std::string& T) { entry_.OnDblClick = T; });
  ansiProperty(u"OnEnterAction", [this] { return entry_.OnEnter; }, [this](const std::string& T) { entry_.OnEnter = T; });
  ansiProperty(u"OnExitAction", [this] { return entry_.OnExit; }, [this](const std::string& T) { entry_.OnExit = T; });
  ansiProperty(u"Preset", [this] { return entry_.Preset; }, [this](const std::string& T) { entry_.Preset = T; });
  Publish(u"ValueListMode"_qs, [this] { return ValueListModeWords().at(static_cast<int>(mode_)); },
          [this](const QString& Text) { return SetValue(u"ValueListMode"_qs, Text); });
}

// Names the texts that GetButtonType gives a dialog button; null means the property is not one of
// them.
std::string* TLmxLookupTableEdit::TextProperty(const QString& PropName) {
  if (PropName == u"Comment"_qs) return &Comment;
  if (PropName == u"LookupFilter"_qs) return &LookupFilter;
  return nullptr;
}

// Entries have the form name=display for the current lookup table. The stored LookupFormName is
// the part before the first equals sign; the user sees the part after it. Without a handler the
// list is empty.
QStringList TLmxLookupTableEdit::FormList() {
  QStringList forms;
  if (OnGetFormList) OnGetFormList(this, AnsiToQString(LookupTable()), forms);
  return forms;
}

TLmxButtonType TLmxLookupTableEdit::GetButtonType(const QString& PropName) {
  if (TextProperty(PropName) != nullptr) return TLmxButtonType::Dialog;
  if (PropName == u"ValueListMode"_qs || PropName == u"LookupColumns"_qs || PropName == u"LookupIndexName"_qs ||
      PropName == u"LookupFormName"_qs || PropName == u"DataField"_qs) {
    return TLmxButtonType::DropDown;
  }
  // For a link column the table is given, so there is nothing to choose; GetReadOnly locks the
  // property by the same test.
  if (PropName == u"LookupTable"_qs) return IsLinkColumn() ? TLmxButtonType::None : TLmxButtonType::DropDown;
  return TLmxFramedEdit::GetButtonType(PropName);
}

bool TLmxLookupTableEdit::GetReadOnly(const QString& PropName) {
  if (PropName == u"ValueListMode"_qs) return true;
  if (PropName == u"LookupTable"_qs) return IsLinkColumn();
  return TLmxFramedEdit::GetReadOnly(PropName);
}

// The base class fills Text first and the special cases then replace it. With the entry
// "F1=Kunden" a stored "F1" is shown as "Kunden"; a stored name that is not in the list is shown
// as empty text.
void TLmxLookupTableEdit::GetValue(const QString& PropName, QString& Text) {
  TLmxFramedEdit::GetValue(PropName, Text);
  if (PropName == u"ValueListMode"_qs) Text = ValueListModeWords().at(static_cast<int>(mode_));
  if (PropName == u"LookupFormName"_qs && OnGetFormList) {
    const QString stored = AnsiToQString(LookupFormName);
    Text.clear();
    for (const QString& entry : FormList()) {
      const qsizetype equals = entry.indexOf(u'=');
      if (equals >= 0 && entry.left(equals) == stored) Text = entry.mid(equals + 1);
    }
  }
}

QStringList TLmxLookupTableEdit::GetValuesList(const QString& PropName) {
  if (PropName == u"ValueListMode"_qs) return ValueListModeWords();
  // The lists below need a dataset to read from; the mode words above do not.
  if (!bound_ || binding_.DataSource() == nullptr || binding_.DataSource()->DataSet() == nullptr) {
    return TLmxFramedEdit::GetValuesList(PropName);
  }
  if (PropName == u"LookupTable"_qs) {
    QStringList tables;
    if (OnGetTableList) OnGetTableList(this, tables);
    return tables;
  }
  if (PropName == u"DataField"_qs) {
    return ToLookupList(
        LookupColumnNames(binding_.DataSource(), [](TNvxDataType Type) { return Type != TNvxDataType::dtRelation; }));
  }
  if (PropName == u"LookupIndexName"_qs) return ToLookupList(LookupIndexNames(binding_.DataSource(), LookupTable()));
  // The member is enough here: Filter passes LookupColumns only when the column is no link, and
  // then LookupTable() returns this same member.
  if (PropName == u"LookupColumns"_qs) return ToLookupList(LookupTableColumnNames(binding_.DataSource(), lookupTable_));
  if (PropName == u"LookupFormName"_qs && OnGetFormList) {
    QStringList displays;
    // An entry without an equals sign is listed whole, because indexOf gives -1 and mid then
    // starts at 0.
    for (const QString& entry : FormList()) displays << entry.mid(entry.indexOf(u'=') + 1);
    return displays;
  }
  return TLmxFramedEdit::GetValuesList(PropName);
}

bool TLmxLookupTableEdit::Filter(const QString& PropName) {
  static const QStringList own{u"LookupFilter"_qs,   u"DataField"_qs,       u"EnableCondition"_qs, u"EnableNewOnly"_qs,
                               u"OnChangeAction"_qs, u"OnDblClickAction"_qs, u"OnEnterAction"_qs,  u"OnExitAction"_qs,
                               u"LineCount"_qs,      u"LookupFormName"_qs,  u"LookupTable"_qs,     u"LookupIndexName"_qs,
                               u"Comment"_qs,        u"Preset"_qs};
  if (own.contains(PropName)) return true;
  // Both settings go with a table chosen by hand, so a link column does not offer them.
  if (PropName == u"LookupColumns"_qs || PropName == u"ValueListMode"_qs) return !IsLinkColumn();
  if (PropName == u"AutoEntry"_qs || PropName == u"FontNo"_qs || PropName == u"LmxEnabled"_qs) return false;
  // Height is kept out of the list; SetLineCount adjusts the height instead.
  return PropName != u"Height"_qs && TLmxFramedEdit::Filter(PropName);
}

bool TLmxLookupTableEdit::SetValue(const QString& PropName, const QString& Value) {
  if (PropName == u"ValueListMode"_qs) {
    // Any word other than the first selects the exclusive mode.
    mode_ = Value == ValueListModeWords().at(0) ? TLmxValueListMode::vlmAdditional : TLmxValueListMode::vlmExclusive;
    return true;
  }
  if (PropName == u"LookupFormName"_qs && OnGetFormList) {
    const QStringList forms = FormList();
    // Searches from the end, so of several forms with the same display text the last one is
    // stored. A text that matches no entry returns false and leaves LookupFormName unchanged.
    for (auto it = forms.rbegin(); it != forms.rend(); ++it) {
      const qsizetype equals = it->indexOf(u'=');
      if (it->mid(equals + 1) == Value) {
        LookupFormName = QStringToAnsi(it->left(equals));
        return true;
      }
    }
    return false;
  }
  return TLmxFramedEdit::SetValue(PropName, Value);
}

} // namespace controls
