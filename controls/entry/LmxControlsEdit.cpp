/*
 * Runs a text entry box inside a painted frame, either a single line with an optional mask or
 * several lines, and ties it to a database column when bound. In the single-line box a key passes
 * the key hook, where editing starts and shortcut letters are caught, then the mask, and a changed
 * text ends in UserChangedText, which hands it to the binding. In the other direction
 * ShowFieldValue formats the column's value for its type and sets it through SetText, whose
 * showing_ flag keeps the program's changes from counting as typing. The remaining methods serve
 * cloning, macro access and the inspector.
 */
#include "controls/entry/LmxControlsEdit.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QTextBlock>

#include "controls/core/LmxLanguage.h"
#include "foundation/NvxCodePage.h"
#include "platform/dataset/Field.h"
#include "platform/dataset/FieldText.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/UiPpi.h"
#include "platform/ui/UiText.h"

namespace controls {

using platform::ui::TUiEditState;

namespace {

using platform::ui::AnsiToQString;
using platform::ui::QStringToAnsi;

// Decides in EditLineCount which bound columns may have more than one line.
bool IsTextColumn(TNvxDataType Type) noexcept {
  return Type == TNvxDataType::dtString || Type == TNvxDataType::dtLink || Type == TNvxDataType::dtRelation;
}

Qt::Alignment EditQtAlignment(TLmxAlignment Value) {
  switch (Value) {
    case TLmxAlignment::taCenter: return Qt::AlignHCenter | Qt::AlignVCenter;
    case TLmxAlignment::taRightJustify: return Qt::AlignRight | Qt::AlignVCenter;
    // Left leaves the switch and shares the final return with any value outside the enum.
    case TLmxAlignment::taLeftJustify: break;
  }
  return Qt::AlignLeft | Qt::AlignVCenter;
}

// The position of a word is the numeric value of its TLmxAlignment: the getters index the list
// with the enum and SetValue compares by position. Reordering the words or the enum alone would
// mix them up.
const QStringList& AlignmentWords() {
  static const QStringList words{u"Linksbündig"_qs, u"Zentriert"_qs, u"Rechtsbündig"_qs};
  return words;
}

} // namespace

// The same byte feeds EditDecNum, so a float column with byte 2 has one line and two decimals. A
// text column turns 0 into 1, so the box keeps a line; without a column the byte is returned as it
// is, 0 included.
uint8_t EditLineCount(uint8_t Byte, std::optional<TNvxDataType> Column) noexcept {
  if (!Column) return Byte;
  if (!IsTextColumn(*Column)) return 1;
  return Byte == 0 ? 1 : Byte;
}

uint8_t EditDecNum(uint8_t Byte, std::optional<TNvxDataType> Column) noexcept {
  return Column && *Column == TNvxDataType::dtFloat ? Byte : 0;
}

// "08:30:15" in a time column becomes "08:30", and a shorter text stays whole. For a float column
// DecNum 2 builds the format "0.00" and DecNum 0 the format "0"; a text that is no number is
// returned unchanged, an empty one of another column too.
std::string FormatEditText(const std::string& Text, TNvxDataType Column, uint8_t DecNum) {
  if (Column == TNvxDataType::dtTime) return Text.substr(0, 5);
  double value = 0;
  if (Column != TNvxDataType::dtFloat || !platform::dataset::TextToFloat(Text, value)) return Text;
  std::string format = "0";
  if (DecNum > 0) format += "." + std::string(DecNum, '0');
  return platform::dataset::FormatFloat(format, value);
}

// Three lines of 16 pixels need 8 + 48 = 56 pixels in a 3-D frame and 6 + 48 = 54 in a flat one.
int EditHeight(int LineCount, int TextHeight, bool ThreeD) noexcept {
  constexpr int kBorderHeight = 1;
  return kBorderHeight * (ThreeD ? 8 : 6) + LineCount * TextHeight;
}

// ---- the single-line box

void TLmxMaskedLineEdit::SetEditMask(std::string Mask) {
  // Read through the old mask before it is replaced, then formatted by the new one. Reading it
  // afterwards would take the old mask's characters for part of the value.
  const QString value = Value();
  maskText_ = std::move(Mask);
  mask_ = TLmxEditMask(maskText_);
  SetValue(value);
}

QString TLmxMaskedLineEdit::Value() const {
  if (mask_.Empty()) return text();
  return AnsiToQString(mask_.Value(QStringToAnsi(text())));
}

void TLmxMaskedLineEdit::SetValue(const QString& Value) {
  setText(mask_.Empty() ? Value : AnsiToQString(mask_.Format(QStringToAnsi(Value))));
}

// The hook comes first, so shortcuts work with or without a mask. An empty mask or a read-only box
// leaves the key to QLineEdit; otherwise the mask decides what the key does to the text.
void TLmxMaskedLineEdit::keyPressEvent(QKeyEvent* Event) {
  if (KeyHook && KeyHook(Event)) return;
  if (mask_.Empty() || isReadOnly()) {
    QLineEdit::keyPressEvent(Event);
    return;
  }
  std::string shown = QStringToAnsi(text());
  const auto caret = static_cast<size_t>(cursorPosition());
  const int key = Event->key();
  if (key == Qt::Key_Backspace || key == Qt::Key_Delete) {
    // Erase changes the copy in shown and returns the new caret position. The caret is set after
    // setText, which moves it to the end. setText does not emit textEdited, so the signal is sent
    // by hand; without it UserChangedText would not learn of the change.
    const size_t next = mask_.Erase(shown, caret, key == Qt::Key_Backspace);
    setText(AnsiToQString(shown));
    setCursorPosition(static_cast<int>(next));
    emit textEdited(text());
    Event->accept();
    return;
  }
  const std::u16string typed = Event->text().toStdU16String();
  // Only a single printable character without Ctrl or Alt goes to the mask. Arrow keys have no
  // text and Tab or Enter lie below 0x20, so they keep their usual effect.
  if (typed.size() != 1 || typed[0] < 0x20 || (Event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
    QLineEdit::keyPressEvent(Event); // navigation, shortcuts
    return;
  }
  const std::string character = NvxWideToAnsi(typed);
  // The mask works on single ANSI characters, so a key whose conversion gives more or less than
  // one byte is dropped like a refused one.
  if (character.size() == 1) {
    if (auto next = mask_.Type(shown, caret, character[0])) {
      setText(AnsiToQString(shown));
      setCursorPosition(static_cast<int>(*next));
      emit textEdited(text());
    }
  }
  Event->accept(); // a refused character changes nothing
}

// ---- the multi-line box

TLmxScrollableInnerEdit::TLmxScrollableInnerEdit(QWidget* Parent) : QPlainTextEdit(Parent) {
  setLineWrapMode(QPlainTextEdit::NoWrap);
  setFrameShape(QFrame::NoFrame);
}

// Takes over only plain Up and Down; with Shift, Ctrl or another modifier they keep the behaviour
// of QPlainTextEdit, such as selecting.
void TLmxScrollableInnerEdit::keyPressEvent(QKeyEvent* Event) {
  const int key = Event->key();
  if ((key != Qt::Key_Up && key != Qt::Key_Down) || Event->modifiers() != Qt::NoModifier) {
    QPlainTextEdit::keyPressEvent(Event);
    return;
  }
  QTextCursor cursor = textCursor();
  const QTextBlock line = cursor.block();
  const QTextBlock target = key == Qt::Key_Up ? line.previous() : line.next();
  Event->accept();
  if (!target.isValid()) return; // first or last line: the caret stays
  const int column = cursor.position() - line.position();
  // A block's length counts its end mark, so length() - 1 is the position after its last
  // character. From column 10 the caret lands at 5 on a line of five characters, and at 0 on an
  // empty line.
  cursor.setPosition(target.position() + std::min(column, target.length() - 1));
  setTextCursor(cursor);
}

// ---- the edit control

TLmxEdit::TLmxEdit(QWidget* Parent, bool MultiLine) : TLmxEdit(Parent, MultiLine, false) {}

// Creates exactly one of line_ and multi_, and the choice holds for the life of the control. The
// other methods rely on it: whichever pointer is null tells them the kind of box. The widgets
// belong to their Qt parent and are not deleted here.
TLmxEdit::TLmxEdit(QWidget* Parent, bool MultiLine, bool Bound)
    : TLmxEntryControl<QFrame>(Parent, &styles_), bound_(Bound) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  QWidget* inner = nullptr;
  if (MultiLine) {
    multi_ = new TLmxScrollableInnerEdit(this);
    inner = multi_;
  } else {
    line_ = new TLmxMaskedLineEdit(this);
    line_->setFrame(false);
    line_->KeyHook = [this](QKeyEvent* Event) { return HandleShortcut(Event); };
    connect(line_, &QLineEdit::textEdited, this, [this] { UserChangedText(); });
    inner = line_;
  }
  if (multi_ != nullptr) {
    // textChanged also fires when the program sets the text, hence the test of showing_. The
    // single-line box needs none, because textEdited is not emitted by setText.
    connect(multi_, &QPlainTextEdit::textChanged, this, [this] {
      if (!showing_) UserChangedText();
    });
  }
  binding_.OnShow = [this] { ShowFieldValue(); };
  inner->setAutoFillBackground(false);
  // The inner box holds the focus and gets the mouse, so the frame learns of both only through
  // this filter.
  inner->installEventFilter(this);
  layout->addWidget(inner);
  setFocusProxy(inner);
  setFocusPolicy(Qt::StrongFocus);
  // Comes after the layout is in place, since SetFrameType writes its margins through layout().
  SetFrameType(TLmxFrameType::ftStandard);
  PublishEditProperties();
}

TLmxEdit::~TLmxEdit() = default;

QWidget& TLmxEdit::InnerEdit() const noexcept {
  return multi_ != nullptr ? static_cast<QWidget&>(*multi_) : static_cast<QWidget&>(*line_);
}

// Only watches: the event still goes on to the base and the inner box. The repaint on each focus
// change is needed because paintEvent picks the frame's style by focus.
bool TLmxEdit::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == &InnerEdit()) {
    if (Event->type() == QEvent::FocusIn) {
      MaskImpl().Enter();
      update();
    } else if (Event->type() == QEvent::FocusOut) {
      MaskImpl().Exit();
      update();
    } else if (Event->type() == QEvent::MouseButtonDblClick) {
      MaskImpl().DblClick();
    }
  }
  return TLmxControl<QFrame>::eventFilter(Watched, Event);
}

void TLmxEdit::paintEvent(QPaintEvent* /*Event*/) {
  QPainter painter(this);
  const bool focused = InnerEdit().hasFocus();
  // Disabled wins over focused. A state whose style has no colour of its own (clNone) is painted
  // in the normal one.
  const TUiEditState state = !isEnabled() ? TUiEditState::Disabled : focused ? TUiEditState::Focused : TUiEditState::Normal;
  platform::ui::TUiEditStyle style = styles_.For(state);
  if (style.Color == clNone) style.Color = styles_.Normal.Color;
  platform::ui::PaintEditStyle(painter, rect(), style);
}

void TLmxEdit::resizeEvent(QResizeEvent* Event) {
  TLmxControl<QFrame>::resizeEvent(Event);
  const int border = platform::ui::BorderWidth(styles_.Normal);
  layout()->setContentsMargins(border, border, border, border);
}

// Keeps the height in step with line count, font and frame, so whatever changes one of them has to
// call this. Without a parent the size is left alone.
void TLmxEdit::AdjustHeight() {
  if (parentWidget() == nullptr) return;
  const bool threeD = styles_.Normal.Border == platform::ui::TUiBorderStyle::ThreeD ||
                      styles_.Normal.Border == platform::ui::TUiBorderStyle::Thick;
  const int wanted = EditHeight(LineCount(), platform::ui::UiTextHeight(font()), threeD);
  if (wanted != height()) resize(width(), wanted);
}

TLmxFrameType TLmxEdit::GetFrameType() const { return GetFrameTypeFromStyle(styles_.Normal); }

void TLmxEdit::SetFrameType(TLmxFrameType Type) {
  ApplyFrameTypeToStyle(styles_.Normal, Type);
  // The type is applied to the normal style only; copying its border keeps the frame the same when
  // the control is focused or disabled.
  styles_.CopyBorderToOthers();
  const int border = platform::ui::BorderWidth(styles_.Normal);
  layout()->setContentsMargins(border, border, border, border);
  AdjustHeight();
  update();
}

void TLmxEdit::SetFont(const platform::ui::TUiFontSpec& Font) {
  TLmxControl<QFrame>::SetFont(Font);
  styles_.Normal.Font = Font;
  InnerEdit().setFont(platform::ui::ToQFont(Font));
  AdjustHeight();
}

// A colour set here counts as the control's own. Code that wants the parent's colour must set
// parentColor_ after this call, not before.
void TLmxEdit::SetColor(TColor Color) {
  parentColor_ = false;
  TLmxControl<QFrame>::SetColor(Color);
}

// An unbound edit just remembers the name. In a bound one an empty name also clears the box, so
// the former column's value does not stay behind.
void TLmxEdit::SetDataField(const std::string& Name) {
  dataField_ = Name;
  if (!bound_) return;
  binding_.SetFieldName(Name);
  if (Name.empty()) SetText({});
}

// The cast cannot check the pointer: Source has to be a TDataSource passed as void*. An unbound
// edit ignores it.
void TLmxEdit::SetDataSource(void* Source) {
  if (!bound_) return;
  binding_.SetDataSource(static_cast<platform::dataset::TDataSource*>(Source));
  ShowFieldValue();
}

std::optional<TNvxDataType> TLmxEdit::ColumnType() const {
  return bound_ ? binding_.ColumnType() : std::nullopt;
}

std::string TLmxEdit::GetQualifiedFieldName() const { return bound_ ? binding_.QualifiedFieldName() : std::string(); }

void TLmxEdit::UpdateRecord() {
  if (bound_) binding_.UpdateRecord();
}

// A missing field and a null value both show as empty text. Without a known column type the
// field's text is shown unformatted.
void TLmxEdit::ShowFieldValue() {
  const platform::dataset::TField* field = binding_.Field();
  const std::string text = field == nullptr || field->IsNull() ? std::string() : field->GetAsString();
  const auto column = ColumnType();
  const QString shown = AnsiToQString(column ? FormatEditText(text, *column, DecNum()) : text);
  if (shown != Text()) SetText(shown); // the same text keeps caret and selection
}

// Runs when the box already holds the new text. Outside editing the record is first asked to enter
// it. What goes to the binding is Text(), which for a masked box is the mask's value and not the
// characters shown.
void TLmxEdit::UserChangedText() {
  if (!bound_ || binding_.Field() == nullptr) return;
  if (!binding_.Editing() && !binding_.Edit()) {
    ShowFieldValue(); // the record cannot change here (browse mode): its value stays shown
    return;
  }
  binding_.TextChanged(QStringToAnsi(Text()));
}

// Installed as the key hook of the single-line box only, so line_ is not null here. Returning true
// ends the key's way; false lets it go on to the mask or QLineEdit.
bool TLmxEdit::HandleShortcut(QKeyEvent* Event) {
  const std::u16string typed = Event->text().toStdU16String();
  if (!bound_ || binding_.Field() == nullptr) return false;
  // Editing starts before the key changes the text: starting it shows the
  // field's value again.
  const bool changesText = (typed.size() == 1 && typed[0] >= 0x20) || Event->key() == Qt::Key_Backspace ||
                           Event->key() == Qt::Key_Delete;
  if (changesText && !binding_.Editing() && !ReadOnly()) binding_.Edit();
  if (typed.size() != 1 || !binding_.AcceptsShortcuts()) return false;
  const char16_t key = typed[0];
  const auto column = ColumnType().value_or(TNvxDataType::dtUnknown);
  const bool today = key == u'H' || key == u'T' || key == u'h' || key == u't';
  const bool now = key == u'J' || key == u'N' || key == u'j' || key == u'n';
  const QDateTime current = QDateTime::currentDateTime();
  QString filled;
  // At most one of the three applies, since a column has one type: a time takes J or N, a date H
  // or T, a timestamp all four. Any other pairing leaves filled empty and the key is looked at
  // further.
  if (column == TNvxDataType::dtTime && now) filled = current.time().toString(u"hh:mm:ss"_qs);
  if (column == TNvxDataType::dtDate && today) filled = current.date().toString(u"dd.MM.yyyy"_qs);
  if (column == TNvxDataType::dtDateTime && (today || now)) filled = current.toString(u"dd.MM.yyyy hh:mm:ss"_qs);
  if (!filled.isEmpty()) {
    binding_.StoreText(QStringToAnsi(filled));
    Event->accept();
    return true;
  }
  const bool dateColumn = column == TNvxDataType::dtDate || column == TNvxDataType::dtDateTime;
  // A date column holds no time, so J and N are typed there as letters instead of filling in a
  // value. In a timestamp column they were already used above, which leaves it the comma alone.
  if (dateColumn && (key == u',' || (column == TNvxDataType::dtDate && now))) {
    // Typed as it is, past the mask; the comma as the date separator.
    QKeyEvent plain(QEvent::KeyPress, key == u',' ? Qt::Key_Period : Event->key(), Event->modifiers(),
                    key == u',' ? u"."_qs : Event->text());
    // Goes directly to QLineEdit's handler, so neither this hook nor the mask sees the key a
    // second time. QLineEdit emits textEdited itself, which still leads to UserChangedText.
    line_->TypePlain(&plain);
    Event->accept();
    return true;
  }
  return false;
}

// One text serves as the entry check and as the edit mask. A multi-line box has no mask and keeps
// it as a check only.
void TLmxEdit::SetPattern(const std::string& Text) {
  entry_.Checks.Pattern = Text;
  if (line_ != nullptr) line_->SetEditMask(Text);
}

bool TLmxEdit::ReadOnly() const { return multi_ != nullptr ? multi_->isReadOnly() : line_->isReadOnly(); }

void TLmxEdit::SetReadOnly(bool Value) {
  if (multi_ != nullptr) {
    multi_->setReadOnly(Value);
  } else {
    line_->setReadOnly(Value);
  }
}

bool TLmxEdit::Password() const { return line_ != nullptr && line_->echoMode() == QLineEdit::Password; }

void TLmxEdit::SetPassword(bool Value) {
  // A multi-line box has no masked echo: a password field is single-line.
  if (line_ != nullptr) line_->setEchoMode(Value ? QLineEdit::Password : QLineEdit::Normal);
}

// A multi-line box does not change its look but remembers the value, so the inspector still shows
// it.
void TLmxEdit::SetAlignment(TLmxAlignment Value) {
  alignment_ = Value;
  if (line_ != nullptr) line_->setAlignment(EditQtAlignment(Value));
}

// Both readings of the byte may change at once: the value is shown again for the decimals, and the
// height is adjusted for the lines.
void TLmxEdit::SetLineCountOrDecNum(uint8_t Value) {
  lineCountOrDecNum_ = Value;
  if (bound_) ShowFieldValue();
  AdjustHeight();
}

QString TLmxEdit::Text() const { return multi_ != nullptr ? multi_->toPlainText() : line_->Value(); }

// setPlainText emits textChanged, and showing_ keeps that from being stored as the user's input.
// The former value is put back instead of false, so a nested call does not end the guard of the
// outer one.
void TLmxEdit::SetText(const QString& Text) {
  const bool was = showing_;
  showing_ = true;
  if (multi_ != nullptr) {
    multi_->setPlainText(Text);
  } else {
    line_->SetValue(Text);
  }
  showing_ = was;
}

// The kind of box is passed to the constructor because it cannot be changed later; the rest is
// copied by way of a form element. With a null Owner nobody but the caller holds the copy.
ILmxMaskControl* TLmxEdit::Clone(platform::ui::TUiOwner* Owner) {
  auto* copy = new TLmxEdit(nullptr, IsMultiLine());
  if (Owner != nullptr) Owner->Insert(*copy);
  CopyThroughElement(*this, *copy);
  return copy;
}

// Needed beside the base version, which would create an unbound edit; bound_ is set only by the
// constructor.
ILmxMaskControl* TLmxDBEdit::Clone(platform::ui::TUiOwner* Owner) {
  auto* copy = new TLmxDBEdit(nullptr, IsMultiLine());
  if (Owner != nullptr) Owner->Insert(*copy);
  CopyThroughElement(*this, *copy);
  return copy;
}

// Index 8 is the text; other indexes go to the properties common to the controls. After a mere
// read written stays false and the box is not touched.
void TLmxEdit::EasyDispatch(uint16_t Operation, uint16_t Index, int16_t& ResultCode, TLmxMemberCall& Record) {
  if (Index != 8) {
    EasyCommonProperty(*this, Operation, Index, ResultCode, Record);
    return;
  }
  std::u16string text = Text().toStdU16String();
  bool written = false;
  EasyTextProperty(Operation, ResultCode, Record, text, written);
  if (!written) return;
  SetText(QString::fromStdU16String(text));
  if (bound_ && binding_.Field() != nullptr) {
    binding_.StoreText(NvxWideToAnsi(text));
    ShowFieldValue(); // in the column's format
  }
}

// ---- inspector

void TLmxEdit::PublishEditProperties() {
  auto ansiProperty = [this](const char16_t* Name, std::function<std::string()> Get,
                             std::function<void(const std::string&)> Set) {
    // Get and Set are copied into the published functions, which are called long after this method
    // has returned.
    Publish(QString::fromUtf16(Name), [Get] { return AnsiToQString(Get()); },
            [Set](const QString& Text) {
              Set(QStringToAnsi(Text));
              return true;
            });
  };
  Publish(u"Alignment"_qs, [this] { return AlignmentWords().at(static_cast<int>(alignment_)); },
          [this](const QString& Text) { return SetValue(u"Alignment"_qs, Text); });
  ansiProperty(u"AutoEntry", [this] { return entry_.AutoEntry; }, [this](const std::string& T) { entry_.AutoEntry = T; });
  // Published without a setter, as are ElementType, FontNo and LmxEnabled below.
  Publish(u"Color"_qs, [this] { return QString::number(GetColor()); });
  // The file keeps one check per element: the designer is told what a
  // setting drops when the form is saved.
  auto checkProperty = [this, ansiProperty](const char16_t* Name, std::string TLmxEntryCheckTexts::*Member) {
    ansiProperty(Name, [this, Member] { return entry_.Checks.*Member; }, [this, Member](const std::string& T) {
      entry_.Checks.*Member = T;
      // The pattern also has to reach the edit mask, which the plain assignment above does not do.
      // The check for dropped settings follows the assignment, so that it judges the new state.
      if (Member == &TLmxEntryCheckTexts::Pattern) SetPattern(T);
      const std::string warning = DroppedEntryChecks(entry_.Checks);
      if (!warning.empty()) {
        platform::ui::DialogService::Message(this, platform::ui::TMessageKind::Information, AnsiToQString(warning));
      }
    });
  };
  checkProperty(u"Constraint", &TLmxEntryCheckTexts::Constraint);
  ansiProperty(u"DataField", [this] { return dataField_; }, [this](const std::string& T) { SetDataField(T); });
  Publish(u"DecNum"_qs, [this] { return QString::number(DecNum()); }, [this](const QString& Text) {
    bool ok = false;
    const uint value = Text.toUInt(&ok);
    // "256", "-1" and "abc" are refused with false and leave the byte as it was.
    if (ok && value <= 255) SetLineCountOrDecNum(static_cast<uint8_t>(value));
    return ok && value <= 255;
  });
  Publish(u"ElementType"_qs, [this] { return QString::fromStdString(GetElementType()); });
  Publish(u"EnableNewOnly"_qs, [this] { return entry_.EnableNewOnly ? u"True"_qs : u"False"_qs; },
          [this](const QString& Text) {
            // "True" in upper or lower case switches it on; any other text switches it off.
            entry_.EnableNewOnly = Text.compare(u"True"_qs, Qt::CaseInsensitive) == 0;
            return true;
          });
  ansiProperty(u"EnableCondition", [this] { return entry_.EnableCondition; }, [this](const std::string& T) { entry_.EnableCondition = T; });
  ansiProperty(u"ErrorMessage", [this] { return entry_.Checks.ErrorMessage; }, [this](const std::string& T) { entry_.Checks.ErrorMessage = T; });
  Publish(u"FontNo"_qs, [this] { return QString::number(GetFontNo()); });
  PublishHint();
  Publish(u"LineCount"_qs, [this] { return QString::number(LineCount()); }, [this](const QString& Text) {
    // Shares the setter of DecNum because both are one byte. Entering 3 here on a float column
    // gives three decimals, while LineCount goes on reading 1.
    return SetPropertyText(u"DecNum"_qs, Text);
  });
  checkProperty(u"MaxValue", &TLmxEntryCheckTexts::MaxValue);
  checkProperty(u"MinValue", &TLmxEntryCheckTexts::MinValue);
  ansiProperty(u"OnChangeAction", [this] { return entry_.OnChange; }, [this](const std::string& T) { entry_.OnChange = T; });
  ansiProperty(u"OnClickAction", [this] { return entry_.OnClick; }, [this](const std::string& T) { entry_.OnClick = T; });
  ansiProperty(u"OnDblClickAction", [this] { return entry_.OnDblClick; }, [this](const std::string& T) { entry_.OnDblClick = T; });
  ansiProperty(u"OnEnterAction", [this] { return entry_.OnEnter; }, [this](const std::string& T) { entry_.OnEnter = T; });
  ansiProperty(u"OnExitAction", [this] { return entry_.OnExit; }, [this](const std::string& T) { entry_.OnExit = T; });
  Publish(u"Password"_qs, [this] { return Password() ? u"True"_qs : u"False"_qs; }, [this](const QString& Text) {
    SetPassword(Text.compare(u"True"_qs, Qt::CaseInsensitive) == 0);
    return true;
  });
  checkProperty(u"Pattern", &TLmxEntryCheckTexts::Pattern);
  ansiProperty(u"Preset", [this] { return entry_.Preset; }, [this](const std::string& T) { entry_.Preset = T; });
  Publish(u"LmxEnabled"_qs, [this] { return GetLmxEnabled() ? u"True"_qs : u"False"_qs; });
  PublishName();
}

// The handler edits a local copy. Without a handler, or when it answers false, the stored text
// stays as it was; a new pattern goes through SetPattern so that the mask follows.
bool TLmxEdit::CallEditor(const QString& PropName, bool& CallDefault) {
  if (PropName != u"ErrorMessage"_qs && PropName != u"Pattern"_qs) return TLmxControl::CallEditor(PropName, CallDefault);
  CallDefault = false;
  const bool pattern = PropName == u"Pattern"_qs;
  QString text = AnsiToQString(pattern ? entry_.Checks.Pattern : entry_.Checks.ErrorMessage);
  if (!GetOnEditText() || !GetOnEditText()(this, text)) return false;
  if (pattern) {
    SetPattern(QStringToAnsi(text));
  } else {
    entry_.Checks.ErrorMessage = QStringToAnsi(text);
  }
  return true;
}

bool TLmxEdit::GetEnableExternalEditor(const QString& PropName, bool& Enabled) {
  if (PropName != u"ErrorMessage"_qs && PropName != u"Pattern"_qs) {
    return TLmxControl::GetEnableExternalEditor(PropName, Enabled);
  }
  Enabled = true;
  return true;
}

TLmxButtonType TLmxEdit::GetButtonType(const QString& PropName) {
  // These two get a drop-down because GetValuesList has a list for them; keep both methods in
  // step.
  if (PropName == u"DataField"_qs || PropName == u"Alignment"_qs) return TLmxButtonType::DropDown;
  if (PropName == u"ErrorMessage"_qs || PropName == u"Pattern"_qs) return TLmxButtonType::Dialog;
  return TLmxControl::GetButtonType(PropName);
}

void TLmxEdit::GetValue(const QString& PropName, QString& Text) {
  if (PropName == u"Alignment"_qs) {
    Text = AlignmentWords().at(static_cast<int>(alignment_));
    return;
  }
  TLmxControl::GetValue(PropName, Text);
}

QStringList TLmxEdit::GetValuesList(const QString& PropName) {
  if (PropName == u"Alignment"_qs) return AlignmentWords();
  // Blob columns are left out of the choice.
  if (PropName == u"DataField"_qs) return binding_.ColumnNames([](TNvxDataType Type) { return Type != TNvxDataType::dtBlob; });
  return TLmxControl::GetValuesList(PropName);
}

bool TLmxEdit::Filter(const QString& PropName) {
  static const QStringList own{u"Alignment"_qs,     u"DataField"_qs,       u"Password"_qs,      u"LineCount"_qs,
                               u"DecNum"_qs,        u"Constraint"_qs,      u"EnableCondition"_qs, u"EnableNewOnly"_qs,
                               u"ErrorMessage"_qs,  u"MaxValue"_qs,        u"MinValue"_qs,      u"Pattern"_qs,
                               u"Preset"_qs,        u"OnChangeAction"_qs,  u"OnDblClickAction"_qs, u"OnEnterAction"_qs,
                               u"OnExitAction"_qs};
  if (own.contains(PropName)) return true;
  // Height is turned down whatever the base says, because AdjustHeight derives it from lines, font
  // and frame.
  return PropName != u"Height"_qs && TLmxControl::Filter(PropName);
}

bool TLmxEdit::SetValue(const QString& PropName, const QString& Value) {
  if (PropName == u"Alignment"_qs) {
    // Words are compared exactly, upper and lower case included: "Zentriert" is at position 1 and
    // gives taCenter.
    SetAlignment(Value == AlignmentWords().at(0)   ? TLmxAlignment::taLeftJustify
                 : Value == AlignmentWords().at(1) ? TLmxAlignment::taCenter
                                                   : TLmxAlignment::taRightJustify);
    return true;
  }
  return TLmxControl::SetValue(PropName, Value);
}

} // namespace controls
