/*
 * Shows a "/"-separated key list as one key per line in a text box and hands the user's changes to
 * the field binding. Values come in through ShowFieldValue, which the binding calls by OnShow, and
 * go out from UserChangedText, Lookup and EasyDispatch, which pass on Value(). The flag showing_
 * keeps the two directions apart: while SetLines fills the box, the textChanged signal is not
 * taken for typing. The rest publishes the properties to an inspector, where forms appear by
 * display name but are kept by name.
 */
#include "controls/lookup/LmxControlsRelation.h"

#include <QKeyEvent>
#include <QScrollBar>
#include <QTextBlock>

#include "controls/core/LmxLanguage.h"
#include "controls/lookup/LmxLookupData.h"
#include "foundation/NvxCodePage.h"
#include "platform/dataset/Field.h"
#include "platform/ui/UiText.h"

namespace controls {

using nvx::dataset::TNvxDataType;

namespace {

using platform::ui::AnsiToQString;
using platform::ui::QStringToAnsi;

// Turns code page strings into the QStringList the inspector works with, keeping order and
// duplicates.
QStringList ToRelationList(const std::vector<std::string>& Names) {
  QStringList list;
  for (const std::string& name : Names) list << AnsiToQString(name);
  return list;
}

// The display name of a "name=display" form list entry, and back.
QString FormDisplayOf(const QStringList& Forms, const QString& Name) {
  // The first entry with this name wins: with "frmA=Customers" the name "frmA" gives "Customers".
  // An entry without "=" never matches, and a name not found gives an empty text.
  for (const QString& entry : Forms) {
    const qsizetype equals = entry.indexOf(u'=');
    if (equals >= 0 && entry.left(equals) == Name) return entry.mid(equals + 1);
  }
  return {};
}

} // namespace

// Each "/" becomes a line feed, so "12/7" is shown as two lines. Empty keys are not dropped here:
// "12//7" shows a blank line between the two.
QString RelationValueToLines(const std::string& Value) {
  QString lines = AnsiToQString(Value);
  lines.replace(u'/', u'\n');
  return lines;
}

std::string RelationLinesToValue(const QString& Lines) {
  QString unified = Lines;
  // CR LF must be replaced before the single CR, or each pair would count as two breaks. The last
  // two are Unicode's paragraph and line separators, which Qt text can also hold.
  unified.replace(u"\r\n"_qs, u"\n"_qs).replace(u'\r', u'\n').replace(QChar(0x2029), u'\n').replace(QChar(0x2028), u'\n');
  // Skipping empty parts removes leading, trailing and doubled breaks: "12", a blank line and "7"
  // give "12/7". Lines are not trimmed, so one that holds only spaces stays as a key.
  QStringList keys = unified.split(u'\n', Qt::SkipEmptyParts);
  return QStringToAnsi(keys.join(u'/'));
}

// ---- the inner box

TLmxRelationInnerEdit::TLmxRelationInnerEdit(QWidget* Parent) : QPlainTextEdit(Parent) {
  // Without wrapping one text block takes one visible line, which lets UpdateScrollBars compare
  // the block count with the line count.
  setLineWrapMode(QPlainTextEdit::NoWrap);
  setFrameShape(QFrame::NoFrame);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

// Sorts Return into two cases and leaves every other key to the base class. Both the main Return
// key and the keypad's Enter count.
void TLmxRelationInnerEdit::keyPressEvent(QKeyEvent* Event) {
  const bool enter = Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter;
  if (enter && !(Event->modifiers() & Qt::ControlModifier)) {
    Event->ignore(); // the window's default button gets it
    return;
  }
  if (enter) {
    // A read-only box must be checked here, since inserting through a text cursor bypasses the
    // widget's own read-only handling. The key is accepted either way and so goes no further.
    if (!isReadOnly()) textCursor().insertText(u"\n"_qs);
    Event->accept();
    return;
  }
  QPlainTextEdit::keyPressEvent(Event);
}

// ---- the relation edit

TLmxDBRelationEdit::TLmxDBRelationEdit(QWidget* Parent) : TLmxFramedEdit(Parent) {
  inner_ = new TLmxRelationInnerEdit(this);
  SetInner(*inner_);
  connect(inner_, &QPlainTextEdit::textChanged, this, [this] {
    // Fires for programmed changes too; only those made outside SetLines are the user's.
    if (!showing_) UserChangedText();
  });
  // Lets the binding ask for a redisplay.
  binding_.OnShow = [this] { ShowFieldValue(); };
  PublishRelationProperties();
}

TLmxDBRelationEdit::~TLmxDBRelationEdit() = default;

// The copy starts without a parent and is inserted into Owner, if there is one, before it receives
// the properties. Without an Owner the returned pointer is the caller's to look after.
ILmxMaskControl* TLmxDBRelationEdit::Clone(platform::ui::TUiOwner* Owner) {
  auto* copy = new TLmxDBRelationEdit(nullptr);
  if (Owner != nullptr) Owner->Insert(*copy);
  CopyThroughElement(*this, *copy);
  return copy;
}

void TLmxDBRelationEdit::SetLmxName(const std::string& Name) {
  TLmxFramedEdit::SetLmxName(Name);
  // Only a control without a column is emptied, and only once it has a parent; with a column the
  // shown lines belong to the field and stay.
  if (dataField_.empty() && parentWidget() != nullptr) SetLines({});
}

void TLmxDBRelationEdit::SetDataSource(void* Source) {
  // Source must really point to a TDataSource: the cast from void* checks nothing.
  binding_.SetDataSource(static_cast<platform::dataset::TDataSource*>(Source));
  ShowFieldValue();
}

// Keeps the name here as well as in the binding, because LookupTable and WriteProperties use the
// copy; change the column through this method so that both stay equal.
void TLmxDBRelationEdit::SetDataField(const std::string& Name) {
  dataField_ = Name;
  binding_.SetFieldName(Name);
  ShowFieldValue();
}

// Looked up anew on each call, so it follows a change of data source or column without any stored
// copy to refresh.
std::string TLmxDBRelationEdit::LookupTable() const {
  const auto info = LookupColumnInfo(binding_.DataSource(), dataField_);
  return info ? info->Specification : std::string();
}

// The count decides both whether a scroll bar is needed and how high the control is, so both are
// brought up to date.
void TLmxDBRelationEdit::SetLineCount(uint8_t Value) {
  lineCount_ = Value;
  UpdateScrollBars();
  LineCountChanged();
}

void TLmxDBRelationEdit::SetAlignment(TLmxAlignment Value) {
  alignment_ = Value;
  const Qt::Alignment qt = Value == TLmxAlignment::taCenter         ? Qt::AlignHCenter
                           : Value == TLmxAlignment::taRightJustify ? Qt::AlignRight
                                                                     : Qt::AlignLeft;
  // The option is read, changed and set back so that the document's other text options, such as
  // the wrap mode, are kept.
  QTextOption option = inner_->document()->defaultTextOption();
  option.setAlignment(qt);
  inner_->document()->setDefaultTextOption(option);
}

void TLmxDBRelationEdit::SetLines(const QString& Lines) {
  // The earlier value is restored rather than false, so that a call made while showing_ is already
  // set does not end the outer one's protection.
  const bool was = showing_;
  showing_ = true;
  inner_->setPlainText(Lines);
  showing_ = was;
  UpdateScrollBars();
}

void TLmxDBRelationEdit::UpdateScrollBars() {
  // With a line count of 3, four lines bring up the scroll bar and three do not. An empty document
  // still has one block, so a count of 0 always shows the bar.
  const bool more = inner_->document()->blockCount() > lineCount_;
  inner_->setVerticalScrollBarPolicy(more ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
}

// Puts the column's value in the box; a missing field or a null counts as empty.
void TLmxDBRelationEdit::ShowFieldValue() {
  const platform::dataset::TField* field = binding_.Field();
  const std::string value = field == nullptr || field->IsNull() ? std::string() : field->GetAsString();
  // Compared in stored form, so the box is refilled only when the keys differ. If the user has
  // typed "12" and a line break and the field holds "12", the text stays, and with it the cursor
  // and the undo history, which setPlainText would reset. Without a field the box is always
  // cleared.
  if (RelationLinesToValue(Lines()) != value || field == nullptr) SetLines(RelationValueToLines(value));
  UpdateScrollBars();
}

// Marks the control as modified even when it has no field. The text goes to the binding only if
// editing is already on or can be started.
void TLmxDBRelationEdit::UserChangedText() {
  SetModifiedAfterEnter(true);
  if (binding_.Field() == nullptr) return;
  if (!binding_.Editing() && !binding_.Edit()) return;
  binding_.TextChanged(Value());
}

void TLmxDBRelationEdit::InnerKeyPress(QKeyEvent* Event) {
  // Editing starts before the key changes the text: starting it shows the
  // field's value again.
  if (KeyChangesText(Event) && !ReadOnly() && binding_.Field() != nullptr && !binding_.Editing()) binding_.Edit();
}

// Does nothing without a handler. Lines the handler sets through SetLines do not reach
// UserChangedText, so the value is handed to the binding here.
void TLmxDBRelationEdit::Lookup() {
  if (!OnLookup) return;
  OnLookup(this);
  if (binding_.Field() != nullptr && (binding_.Editing() || binding_.Edit())) binding_.TextChanged(Value());
}

// Index 8 is the control's text in its stored form, with "/" between keys; every other index goes
// to the common properties.
void TLmxDBRelationEdit::EasyDispatch(uint16_t Operation, uint16_t Index, int16_t& ResultCode, TLmxMemberCall& Record) {
  if (Index != 8) {
    EasyCommonProperty(*this, Operation, Index, ResultCode, Record);
    return;
  }
  std::u16string text = NvxAnsiToWide(Value());
  bool written = false;
  EasyTextProperty(Operation, ResultCode, Record, text, written);
  // After a mere read there is nothing to store.
  if (!written) return;
  // Has to come before SetLines, or the redisplay would replace the lines being written.
  if (binding_.Field() != nullptr && !binding_.Editing()) binding_.Edit();
  SetLines(RelationValueToLines(NvxWideToAnsi(text)));
  // Value() is taken from the box again, not from the text passed in, so a written "12//7" is
  // stored as "12/7".
  if (binding_.Field() != nullptr) binding_.StoreText(Value());
  SetModifiedAfterEnter(true);
}

// ---- inspector

void TLmxDBRelationEdit::PublishRelationProperties() {
  // For plain string members: the inspector reads and writes them directly through the pointer,
  // with no side effects. The pointer must stay valid as long as the property is published.
  auto ansiProperty = [this](const char16_t* Name, std::string* Field) {
    Publish(QString::fromUtf16(Name), [Field] { return AnsiToQString(*Field); }, [Field](const QString& Text) {
      *Field = QStringToAnsi(Text);
      return true;
    });
  };
  // For values that need code of their own on access; DataField, for one, goes through
  // SetDataField so that the binding and the shown lines follow.
  auto entryProperty = [this](const char16_t* Name, std::function<std::string()> Get,
                              std::function<void(const std::string&)> Set) {
    Publish(QString::fromUtf16(Name), [Get] { return AnsiToQString(Get()); }, [Set](const QString& Text) {
      Set(QStringToAnsi(Text));
      return true;
    });
  };
  entryProperty(u"AutoEntry", [this] { return entry_.AutoEntry; }, [this](const std::string& T) { entry_.AutoEntry = T; });
  Publish(u"Color"_qs, [this] { return QString::number(GetColor()); });
  ansiProperty(u"Comment", &Comment);
  entryProperty(u"DataField", [this] { return dataField_; }, [this](const std::string& T) { SetDataField(T); });
  Publish(u"ElementType"_qs, [this] { return QString::fromStdString(GetElementType()); });
  Publish(u"EnableNewOnly"_qs, [this] { return entry_.EnableNewOnly ? u"True"_qs : u"False"_qs; },
          [this](const QString& Text) {
            // Any text other than "True", in whatever case, means false and is still accepted.
            entry_.EnableNewOnly = Text.compare(u"True"_qs, Qt::CaseInsensitive) == 0;
            return true;
          });
  entryProperty(u"EnableCondition", [this] { return entry_.EnableCondition; }, [this](const std::string& T) { entry_.EnableCondition = T; });
  entryProperty(u"ErrorMessage", [this] { return entry_.Checks.ErrorMessage; }, [this](const std::string& T) { entry_.Checks.ErrorMessage = T; });
  Publish(u"FontNo"_qs, [this] { return QString::number(GetFontNo()); });
  Publish(u"LineCount"_qs, [this] { return QString::number(lineCount_); }, [this](const QString& Text) {
    bool ok = false;
    const uint value = Text.toUInt(&ok);
    // The count is kept in a byte, so 256 is refused instead of wrapping round to 0. Text that is
    // no unsigned number is refused too, and the old count stays.
    if (ok && value <= 255) SetLineCount(static_cast<uint8_t>(value));
    return ok && value <= 255;
  });
  PublishName();
  ansiProperty(u"LookupFilter", &LookupFilter);
  ansiProperty(u"LookupFormName", &LookupFormName);
  ansiProperty(u"LookupIndexName", &LookupIndexName);
  Publish(u"LookupTable"_qs, [this] { return AnsiToQString(LookupTable()); });
  entryProperty(u"OnChangeAction", [this] { return entry_.OnChange; }, [this](const std::string& T) { entry_.OnChange = T; });
  entryProperty(u"OnDblClickAction", [this] { return entry_.OnDblClick; }, [this](const std::string& T) { entry_.OnDblClick = T; });
  entryProperty(u"OnEnterAction", [this] { return entry_.OnEnter; }, [this](const std::string& T) { entry_.OnEnter = T; });
  entryProperty(u"OnExitAction", [this] { return entry_.OnExit; }, [this](const std::string& T) { entry_.OnExit = T; });
}

// Hands out the member itself, so the caller can change it in place. Null means the property is
// not a long text, and GetButtonType relies on this to choose the dialog button.
std::string* TLmxDBRelationEdit::TextProperty(const QString& PropName) {
  if (PropName == u"Comment"_qs) return &Comment;
  if (PropName == u"ErrorMessage"_qs) return &entry_.Checks.ErrorMessage;
  if (PropName == u"LookupFilter"_qs) return &LookupFilter;
  return nullptr;
}

// Asks the handler each time for the forms of the current lookup table, as "name=display" entries;
// without a handler the list is empty.
QStringList TLmxDBRelationEdit::FormList() {
  QStringList forms;
  if (OnGetFormList) OnGetFormList(this, AnsiToQString(LookupTable()), forms);
  return forms;
}

TLmxButtonType TLmxDBRelationEdit::GetButtonType(const QString& PropName) {
  if (PropName == u"DataField"_qs || PropName == u"LookupIndexName"_qs || PropName == u"LookupFormName"_qs) {
    return TLmxButtonType::DropDown;
  }
  if (TextProperty(PropName) != nullptr) return TLmxButtonType::Dialog;
  return TLmxFramedEdit::GetButtonType(PropName);
}

void TLmxDBRelationEdit::GetValue(const QString& PropName, QString& Text) {
  TLmxFramedEdit::GetValue(PropName, Text);
  // Replaces the stored form name by its display name. A stored name that the list does not
  // contain appears empty.
  if (PropName == u"LookupFormName"_qs && OnGetFormList) Text = FormDisplayOf(FormList(), AnsiToQString(LookupFormName));
}

QStringList TLmxDBRelationEdit::GetValuesList(const QString& PropName) {
  if (PropName == u"DataField"_qs) {
    // Offers only relation columns.
    return ToRelationList(
        LookupColumnNames(binding_.DataSource(), [](TNvxDataType Type) { return Type == TNvxDataType::dtRelation; }));
  }
  if (PropName == u"LookupIndexName"_qs) return ToRelationList(LookupIndexNames(binding_.DataSource(), LookupTable()));
  if (PropName == u"LookupFormName"_qs && OnGetFormList) {
    QStringList displays;
    // For an entry without "=" indexOf gives -1, so the text is taken from position 0, the whole
    // entry.
    for (const QString& entry : FormList()) displays << entry.mid(entry.indexOf(u'=') + 1);
    return displays;
  }
  return TLmxFramedEdit::GetValuesList(PropName);
}

bool TLmxDBRelationEdit::Filter(const QString& PropName) {
  static const QStringList own{u"Comment"_qs,         u"DataField"_qs,       u"EnableCondition"_qs,
                               u"EnableNewOnly"_qs,   u"ErrorMessage"_qs,    u"OnChangeAction"_qs,
                               u"OnDblClickAction"_qs, u"OnEnterAction"_qs,  u"OnExitAction"_qs,
                               u"LineCount"_qs,       u"LookupTable"_qs,     u"LookupFormName"_qs,
                               u"LookupIndexName"_qs, u"LookupFilter"_qs};
  if (own.contains(PropName)) return true;
  // Height is kept out whatever the base class says: LineCountChanged adjusts it from the line
  // count.
  return PropName != u"Height"_qs && TLmxFramedEdit::Filter(PropName);
}

bool TLmxDBRelationEdit::GetReadOnly(const QString& PropName) {
  // The table follows from the chosen column and has no setter.
  return PropName == u"LookupTable"_qs || TLmxFramedEdit::GetReadOnly(PropName);
}

bool TLmxDBRelationEdit::SetValue(const QString& PropName, const QString& Value) {
  if (PropName == u"LookupFormName"_qs && OnGetFormList) {
    const QStringList forms = FormList();
    // Turns the chosen display name back into the form name. The search runs from the end, so of
    // several forms with the same display name the last is taken. A display name not in the list
    // is refused and LookupFormName stays as it was.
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
