/*
 * Entry control for a date, a date with time or a time of day, built from a date-time edit and two
 * buttons, with conversions between German text, QDateTime and fractional day counts. A bound
 * field's value comes in through ShowFieldValue and SetDateTime; what the user changes goes out
 * through StoreValue as text. The edit has no empty state of its own, so its minimum stands for it
 * together with empty_. showing_ keeps the program's own changes from being stored as user input,
 * and storing_ keeps a store from discarding the typed digits. Those digits are recorded beside
 * the edit, because it cannot hold a date such as 31.02., which UpdateRecord must still pass on.
 */
#include "controls/entry/LmxControlsDateTime.h"

#include <cmath>

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QCalendarWidget>
#include <QPainter>
#include <QRegularExpression>
#include <QScopedValueRollback>

#include "controls/core/LmxLanguage.h"
#include "foundation/NvxCodePage.h"
#include "platform/dataset/DataSource.h"
#include "platform/dataset/Field.h"
#include "platform/ui/UiPpi.h"
#include "platform/ui/UiText.h"

namespace controls {

using nvx::dataset::TNvxDataType;

namespace {

// Result code EasyDispatch returns for text that does not parse as a timestamp.
constexpr int16_t kNoTimeStamp = -135;
const QString kDateFormat = u"dd.MM.yyyy"_qs;
const QString kDateTimeFormat = u"dd.MM.yyyy hh:mm:ss"_qs;
const QString kTimeFormat = u"hh:mm:ss"_qs;

using platform::ui::AnsiToQString;
using platform::ui::QStringToAnsi;

// Origin of the day counts used for the limits: 31.12.1899 is day 1 and 01.01.1900 is day 2.
// Time-only values are also placed on this date.
const QDate kDayZero(1899, 12, 30);

// A time column's text, "12:30" or "12:30:15", on the day zero.
std::optional<QDateTime> ParseGermanTime(const std::string& Text) {
  // The pattern checks only the shape. Missing seconds are captured as empty text and become 0,
  // while "24:00" matches here and is turned down by the QTime check below.
  static const QRegularExpression pattern(uR"(^\s*(\d{1,2}):(\d{2})(?::(\d{2}))?\s*$)"_qs);
  const QRegularExpressionMatch match = pattern.match(AnsiToQString(Text));
  if (!match.hasMatch()) return std::nullopt;
  const QTime time(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
  if (!time.isValid()) return std::nullopt;
  return QDateTime(kDayZero, time);
}

} // namespace

// Reads "31.12.2024" as midnight and "31.12.2024 8:05" as 08:05:00. The year needs four digits. A
// well-formed but impossible date such as "31.02.2024" passes the pattern and fails the validity
// check, so callers get nullopt and never a corrected date.
std::optional<QDateTime> ParseGermanDateTime(const std::string& Text) {
  static const QRegularExpression pattern(
      uR"(^\s*(\d{1,2})\.(\d{1,2})\.(\d{4})(?:\s+(\d{1,2}):(\d{2})(?::(\d{2}))?)?\s*$)"_qs);
  const QRegularExpressionMatch match = pattern.match(AnsiToQString(Text));
  if (!match.hasMatch()) return std::nullopt;
  const QDate date(match.captured(3).toInt(), match.captured(2).toInt(), match.captured(1).toInt());
  const QTime time = match.captured(4).isEmpty()
                         ? QTime(0, 0)
                         : QTime(match.captured(4).toInt(), match.captured(5).toInt(), match.captured(6).toInt());
  if (!date.isValid() || !time.isValid()) return std::nullopt;
  return QDateTime(date, time);
}

// Whole days since day zero plus the time as a fraction of a day: 01.01.1900 12:00 gives 2.5.
double DateTimeToDays(const QDateTime& Value) {
  return static_cast<double>(kDayZero.daysTo(Value.date())) + Value.time().msecsSinceStartOfDay() / 86400000.0;
}

// Reverses DateTimeToDays. Rounding down keeps the fraction positive before day zero as well:
// -0.25 becomes day -1 plus 0.75, that is 29.12.1899 18:00. The milliseconds are added to midnight
// instead of building a QTime from them, because rounding can yield a full 86400000, which must
// roll over to the next day.
QDateTime DaysToDateTime(double Days) {
  const auto whole = static_cast<qint64>(std::floor(Days));
  const auto msecs = static_cast<int>(std::lround((Days - static_cast<double>(whole)) * 86400000.0));
  return QDateTime(kDayZero.addDays(whole), QTime(0, 0)).addMSecs(msecs);
}

TLmxDateTimePicker::TLmxDateTimePicker(QWidget* Parent, bool Bound)
    : TLmxEntryControl<QFrame>(Parent, &styles_), bound_(Bound) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  layout->setSpacing(0);
  edit_ = new QDateTimeEdit(this);
  edit_->setCalendarPopup(true);
  edit_->setFrame(false);
  // The edit shows its special text exactly when it stands at its minimum, so this date doubles as
  // the mark for "empty" and cannot be entered as a value.
  edit_->setMinimumDateTime(QDateTime(QDate(100, 1, 1), QTime(0, 0)));
  edit_->setSpecialValueText(u" "_qs); // the empty picker
  edit_->setDisplayFormat(kDateFormat);
  // Keys and focus changes reach the inner edit, not this frame, so they have to be caught there.
  edit_->installEventFilter(this);
  // The buttons are clicked, not tabbed to: Tab leaves the picker.
  nowButton_ = new QToolButton(this);
  nowButton_->setText(u"Jetzt"_qs);
  nowButton_->setFocusPolicy(Qt::NoFocus);
  clearButton_ = new QToolButton(this);
  clearButton_->setText(u"Leeren"_qs);
  clearButton_->setFocusPolicy(Qt::NoFocus);
  layout->addWidget(edit_, 1);
  layout->addWidget(nowButton_);
  layout->addWidget(clearButton_);
  setFocusProxy(edit_);
  SetShowNowButton(false);
  SetShowClearButton(false);
  SetDateTime(std::nullopt);
  SetFrameType(TLmxFrameType::ftStandard);
  connect(nowButton_, &QToolButton::clicked, this, [this] {
    // Digits typed earlier must go first, or UpdateRecord could still send an impossible typed
    // date in place of the button's value.
    ForgetTypedDate();
    if (timeOnly_) SetDateTime(QDateTime(kDayZero, QTime::currentTime()));
    else SetDateTime(timePortion_ ? QDateTime::currentDateTime() : QDateTime(QDate::currentDate(), QTime(0, 0)));
    // SetDateTime raises showing_, so the change handler stays silent and the store has to be made
    // here.
    StoreValue();
  });
  connect(clearButton_, &QToolButton::clicked, this, [this] {
    ForgetTypedDate();
    SetDateTime(std::nullopt);
    StoreValue();
  });
  // A day picked in the calendar replaces what was typed.
  if (QCalendarWidget* calendar = edit_->calendarWidget()) {
    connect(calendar, &QCalendarWidget::clicked, this, [this] { ForgetTypedDate(); });
    connect(calendar, &QCalendarWidget::activated, this, [this] { ForgetTypedDate(); });
  }
  connect(edit_, &QDateTimeEdit::dateTimeChanged, this, [this] {
    // Changes made by SetDateTime or by a new display format stop here; only those coming from the
    // user are stored. A user who steps down to the minimum has emptied the picker.
    if (showing_) return;
    empty_ = edit_->dateTime() == edit_->minimumDateTime();
    StoreValue();
  });
  binding_.OnShow = [this] { ShowFieldValue(); };
  Publish(u"ElementType"_qs, [this] { return QString::fromStdString(GetElementType()); });
  PublishHint();
  // The setter's false result reports text that is no German date; the old limit then stays.
  Publish(u"MaxValue"_qs, [this] { return AnsiToQString(GetMaxValue()); },
          [this](const QString& Text) { return SetLimit(maxValue_, QStringToAnsi(Text)); });
  Publish(u"MinValue"_qs, [this] { return AnsiToQString(GetMinValue()); },
          [this](const QString& Text) { return SetLimit(minValue_, QStringToAnsi(Text)); });
  Publish(u"ShowClearButton"_qs, [this] { return showClear_ ? u"True"_qs : u"False"_qs; });
  Publish(u"ShowNowButton"_qs, [this] { return showNow_ ? u"True"_qs : u"False"_qs; });
  Publish(u"TimePortion"_qs, [this] { return timePortion_ ? u"True"_qs : u"False"_qs; });
  PublishName();
}

TLmxDateTimePicker::~TLmxDateTimePicker() = default;

ILmxMaskControl* TLmxDateTimePicker::Clone(platform::ui::TUiOwner* Owner) {
  auto* copy = NewLmxControl<TLmxDateTimePicker>(Owner, nullptr);
  CopyThroughElement(*this, *copy);
  return copy;
}

ILmxMaskControl* TLmxDBDateTimePicker::Clone(platform::ui::TUiOwner* Owner) {
  auto* copy = NewLmxControl<TLmxDBDateTimePicker>(Owner, nullptr);
  CopyThroughElement(*this, *copy);
  return copy;
}

// The frame is painted by paintEvent behind the child widgets, so the layout margins must follow
// the border width or the children would cover it.
void TLmxDateTimePicker::SetFrameType(TLmxFrameType Type) {
  ApplyFrameTypeToStyle(styles_.Normal, Type);
  styles_.CopyBorderToOthers();
  const int border = platform::ui::BorderWidth(styles_.Normal);
  layout()->setContentsMargins(border, border, border, border);
  update();
}

// An explicit colour ends the use of the parent's, so code that wants parentColor_ set must set it
// after this call.
void TLmxDateTimePicker::SetColor(TColor Color) {
  parentColor_ = false;
  TLmxControl<QFrame>::SetColor(Color);
}

void TLmxDateTimePicker::paintEvent(QPaintEvent* /*Event*/) {
  QPainter painter(this);
  platform::ui::TUiEditStyle style = styles_.Normal;
  // Only the local copy gets the window colour; styles_ keeps clNone.
  if (style.Color == clNone) style.Color = platform::ui::clWindow;
  platform::ui::PaintEditStyle(painter, rect(), style);
}

// Fits the height to the font: a text height of 16 gives 24 with a 3D or thick border and 22 with
// any other. Without a parent the size is left alone.
void TLmxDateTimePicker::AdjustHeight() {
  if (parentWidget() == nullptr) return;
  const bool threeD = styles_.Normal.Border == platform::ui::TUiBorderStyle::ThreeD ||
                      styles_.Normal.Border == platform::ui::TUiBorderStyle::Thick;
  const int wanted = platform::ui::UiTextHeight(font()) + (threeD ? 8 : 6);
  if (wanted != height()) resize(width(), wanted);
}

void TLmxDateTimePicker::SetShowClearButton(bool Value) {
  showClear_ = Value;
  clearButton_->setVisible(Value);
}

void TLmxDateTimePicker::SetShowNowButton(bool Value) {
  showNow_ = Value;
  nowButton_->setVisible(Value);
}

// timeOnly_ takes precedence over timePortion_. Text() stores in the same format, so each format
// must stay readable by ParseShownText.
const QString& TLmxDateTimePicker::DisplayFormat() const {
  if (timeOnly_) return kTimeFormat;
  return timePortion_ ? kDateTimeFormat : kDateFormat;
}

void TLmxDateTimePicker::SetTimePortion(bool Value) {
  timePortion_ = Value;
  // A new format can make the edit report a changed value, which must not be stored. The former
  // state is restored instead of false, so a call made while a value is being shown does not lift
  // the outer guard.
  const bool was = showing_;
  showing_ = true;
  edit_->setDisplayFormat(DisplayFormat());
  showing_ = was;
}

void TLmxDateTimePicker::SetTimeOnly(bool Value) {
  timeOnly_ = Value;
  edit_->setCalendarPopup(!Value);
  // The value is unchanged; the call renews the display format for the new timeOnly_.
  SetTimePortion(timePortion_);
}

bool TLmxDateTimePicker::ReadOnly() const { return edit_->isReadOnly(); }

void TLmxDateTimePicker::SetReadOnly(bool Value) {
  edit_->setReadOnly(Value);
  // The buttons set the value by themselves and would ignore the edit's read-only state, so they
  // are disabled along with it.
  nowButton_->setEnabled(!Value);
  clearButton_->setEnabled(!Value);
}

std::optional<QDateTime> TLmxDateTimePicker::DateTime() const {
  // While empty the edit holds its minimum, which must not leave the control as a real date.
  if (empty_) return std::nullopt;
  return edit_->dateTime();
}

void TLmxDateTimePicker::SetDateTime(std::optional<QDateTime> Value) {
  // A date before the picker's first (a column's day 0, the first of January
  // of year 1) is no date a user entered: the picker shows it empty.
  empty_ = !Value.has_value() || *Value < edit_->minimumDateTime();
  // empty_ is settled before the early return below, so it is right even when the edit already
  // stands at the wanted value. Nothing is stored here; callers that want that do it afterwards.
  const QDateTime shown = empty_ ? edit_->minimumDateTime() : *Value;
  // Showing the value the user is typing would write its text anew and end
  // the section being typed ("1" of "18" shown as "01").
  if (edit_->dateTime() == shown) return;
  const bool was = showing_;
  showing_ = true;
  edit_->setDateTime(shown);
  showing_ = was;
}

QString TLmxDateTimePicker::Text() const {
  if (empty_) return {};
  return edit_->dateTime().toString(DisplayFormat());
}

// Limits are kept as day counts, with 0 for none. Empty text removes the limit; unreadable text
// returns false and leaves the old one.
bool TLmxDateTimePicker::SetLimit(double& Limit, const std::string& Text) {
  if (Text.empty()) {
    Limit = 0;
    return true;
  }
  const auto value = ParseGermanDateTime(Text);
  if (!value) return false;
  Limit = DateTimeToDays(*value);
  return true;
}

std::string TLmxDateTimePicker::GetMinValue() const {
  // The text always carries the time, so a limit entered as "01.01.1900" is held as 2 and reads
  // back as "01.01.1900 00:00:00", which SetLimit accepts again.
  return minValue_ <= 0 ? std::string() : QStringToAnsi(DaysToDateTime(minValue_).toString(kDateTimeFormat));
}

std::string TLmxDateTimePicker::GetMaxValue() const {
  return maxValue_ <= 0 ? std::string() : QStringToAnsi(DaysToDateTime(maxValue_).toString(kDateTimeFormat));
}

// ---- binding

void TLmxDateTimePicker::SetDataField(const std::string& Name) {
  // The name is kept even without a known column, so that SetDataSource can apply it once there is
  // a source.
  dataField_ = Name;
  if (!bound_) return;
  binding_.SetFieldName(Name);
  const auto column = binding_.ColumnType();
  // With no known column type the current display mode stays as it was set.
  if (!column || *column == TNvxDataType::dtUnknown) return;
  // The column type decides the mode: a time column shows only the time, a date-time column both
  // parts, any other just the date.
  SetTimeOnly(*column == TNvxDataType::dtTime);
  SetTimePortion(*column == TNvxDataType::dtDateTime);
}

void TLmxDateTimePicker::SetDataSource(void* Source) {
  if (!bound_) return;
  binding_.SetDataSource(static_cast<platform::dataset::TDataSource*>(Source));
  // Assigning the same name again picks up the column type, which may not have been known when the
  // name was first set.
  if (!dataField_.empty()) SetDataField(dataField_);
  ShowFieldValue();
}

std::string TLmxDateTimePicker::GetQualifiedFieldName() const {
  return bound_ ? binding_.QualifiedFieldName() : std::string();
}

void TLmxDateTimePicker::UpdateRecord() {
  if (!bound_) return;
  // A date like 31.02. goes to the binding as it was typed, not as the valid date the edit shows
  // in its place.
  if (const std::optional<std::string> typed = ImpossibleTypedDate()) {
    binding_.StoreText(*typed);
    return;
  }
  binding_.UpdateRecord();
}

void TLmxDateTimePicker::ShowFieldValue() {
  const platform::dataset::TField* field = binding_.Field();
  if (field == nullptr) return;
  // A null field and text that does not parse both show as the empty picker.
  const std::optional<QDateTime> value = field->IsNull() ? std::nullopt : ParseShownText(field->GetAsString());
  // Another value of the field (a new record, changes undone) replaces
  // what was typed; the value the picker shows or stores itself does not.
  if (!storing_ && value != DateTime()) ForgetTypedDate();
  SetDateTime(value);
}

std::optional<QDateTime> TLmxDateTimePicker::ParseShownText(const std::string& Text) const {
  return timeOnly_ ? ParseGermanTime(Text) : ParseGermanDateTime(Text);
}

void TLmxDateTimePicker::StoreValue() {
  if (!bound_ || binding_.Field() == nullptr) return;
  // Set for the whole store, because the binding may call ShowFieldValue meanwhile. The rollback
  // resets it on every way out.
  const QScopedValueRollback storing(storing_, true);
  // Taken before Edit(), which shows the field's old value in the picker and would otherwise lose
  // the user's.
  const std::optional<QDateTime> value = DateTime();
  if (!binding_.Editing()) {
    if (!binding_.Edit()) {
      // The record cannot change here (browse mode): its value stays shown.
      ForgetTypedDate();
      ShowFieldValue();
      return;
    }
    SetDateTime(value); // starting to edit showed the field's value again
  }
  binding_.StoreText(QStringToAnsi(Text()));
}

// Collects the digits per section as typed, before the edit corrects them: "3" then "1" in the day
// section records 3, then 31. It has to run before the edit handles the key, while the current
// section is still the one the digit goes into.
void TLmxDateTimePicker::RememberTypedKey(const QKeyEvent& Key) {
  const QString typed = Key.text();
  if (typed.size() == 1 && typed[0].isDigit()) {
    const int section = edit_->currentSection();
    if (section != typingSection_) {
      typingSection_ = section;
      typingDigits_.clear();
    }
    typingDigits_ += typed[0];
    typedSections_[section] = typingDigits_.toInt();
    return;
  }
  // Any key but a digit ends the run, so the next digit starts a new number even in the same
  // section.
  typingSection_ = QDateTimeEdit::NoSection;
  switch (Key.key()) {
  case Qt::Key_Tab:
  case Qt::Key_Backtab:
  case Qt::Key_Return:
  case Qt::Key_Enter:
  case Qt::Key_Escape:
  case Qt::Key_Left:
  case Qt::Key_Right:
  case Qt::Key_Home:
  case Qt::Key_End:
  case Qt::Key_Shift:
  case Qt::Key_Control:
  case Qt::Key_Alt:
  case Qt::Key_AltGr:
  case Qt::Key_Meta:
    return; // moves or leaves: what was typed stands
  default:
    // A separator moves on; any other key changes the shown value itself.
    if (typed.size() == 1 && (typed[0] == u'.' || typed[0] == u':' || typed[0] == u' ')) return;
    ForgetTypedDate();
  }
}

void TLmxDateTimePicker::ForgetTypedDate() {
  typedSections_.clear();
  typingSection_ = QDateTimeEdit::NoSection;
  typingDigits_.clear();
}

// Returns the typed date as text if no such day exists, otherwise nullopt. Sections not typed into
// are taken from the edit: day 31 typed while February 2023 is shown gives "31.02.2023". A
// time-only or empty picker has no date to check.
std::optional<std::string> TLmxDateTimePicker::ImpossibleTypedDate() const {
  if (timeOnly_ || typedSections_.empty() || empty_) return std::nullopt;
  const QDate shown = edit_->date();
  const auto typed = [this](QDateTimeEdit::Section Section, int Shown) {
    const auto found = typedSections_.find(Section);
    // The typed number wins over the shown one, which the edit may already have adjusted.
    return found != typedSections_.end() ? found->second : Shown;
  };
  const int day = typed(QDateTimeEdit::DaySection, shown.day());
  const int month = typed(QDateTimeEdit::MonthSection, shown.month());
  const int year = typed(QDateTimeEdit::YearSection, shown.year());
  if (QDate::isValid(year, month, day)) return std::nullopt;
  QString text = u"%1.%2.%3"_qs.arg(day, 2, 10, QLatin1Char('0')).arg(month, 2, 10, QLatin1Char('0')).arg(year, 4, 10, QLatin1Char('0'));
  if (timePortion_) text += u' ' + edit_->time().toString(kTimeFormat);
  return QStringToAnsi(text);
}

bool TLmxDateTimePicker::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == edit_) {
    if (Event->type() == QEvent::KeyPress) {
      auto* key = static_cast<QKeyEvent*>(Event);
      // Shortcuts come first and replace the whole value, so the digits typed so far no longer
      // count and the key does not reach the edit.
      if (HandleShortcut(key)) {
        ForgetTypedDate();
        return true;
      }
      // Must come before RememberTypedKey: it selects the first section, and the digit is recorded
      // under the section selected at that moment.
      if (empty_ && !edit_->isReadOnly()) StartTypingIntoEmpty(*key);
      if (!edit_->isReadOnly()) RememberTypedKey(*key);
      if (SeparatorAfterFilledSection(*key)) return true;
    }
    if (Event->type() == QEvent::FocusIn) {
      // Entered anew: only a refused date typed before is kept.
      if (!ImpossibleTypedDate()) ForgetTypedDate();
      MaskImpl().Enter();
    }
    if (Event->type() == QEvent::FocusOut) MaskImpl().Exit();
  }
  return TLmxControl<QFrame>::eventFilter(Watched, Event);
}

void TLmxDateTimePicker::StartTypingIntoEmpty(const QKeyEvent& Key) {
  const QString typed = Key.text();
  if (typed.size() != 1 || !typed[0].isDigit()) return;
  // A digit with Ctrl or Meta is a command, not typed (AltGr, Ctrl with Alt, types).
  const Qt::KeyboardModifiers modifiers = Key.modifiers();
  if (modifiers & (Qt::ControlModifier | Qt::MetaModifier) && !(modifiers & Qt::AltModifier)) return;
  // The empty picker shows no sections to type into: today's date (midnight)
  // takes its place with the first section selected, so the digits typed
  // replace it section by section. The field takes that date at once: a
  // first digit alone ("1" of "18") changes nothing yet, and a date typed
  // equal to it would change nothing at all.
  SetDateTime(timeOnly_ ? QDateTime(kDayZero, QTime(0, 0)) : QDateTime(QDate::currentDate(), QTime(0, 0)));
  StoreValue();
  // The key itself is not consumed, so the edit then types the digit over this selected section.
  edit_->setCurrentSectionIndex(0);
  edit_->setSelectedSection(edit_->sectionAt(0));
}

// The edit moves on by itself when a section is full, so a separator typed out of habit would be
// one step too many. After "18" in section 0 the edit stands in section 1, and the "." is
// swallowed. After "1" alone it still stands in section 0, and the "." passes through. The
// swallowed key resets sectionOfLastDigit_, so a second separator passes as well.
bool TLmxDateTimePicker::SeparatorAfterFilledSection(const QKeyEvent& Key) {
  const QString typed = Key.text();
  const int section = edit_->currentSectionIndex();
  const bool advanced = sectionOfLastDigit_ >= 0 && section == sectionOfLastDigit_ + 1;
  // Records the section before the edit handles the digit; the next key compares against it.
  sectionOfLastDigit_ = typed.size() == 1 && typed[0].isDigit() ? section : -1;
  return advanced && typed.size() == 1 && (typed[0] == u'.' || typed[0] == u':' || typed[0] == u' ');
}

// H and T mean today, J and N now. A date column answers only to today; a date-time column takes
// the current date and time for all four; other columns have no shortcuts. False leaves the key to
// normal typing.
bool TLmxDateTimePicker::HandleShortcut(QKeyEvent* Event) {
  const std::u16string typed = Event->text().toStdU16String();
  if (typed.size() != 1 || !bound_ || !binding_.AcceptsShortcuts()) return false;
  const char16_t key = typed[0];
  const bool today = key == u'H' || key == u'T' || key == u'h' || key == u't';
  const bool now = key == u'J' || key == u'N' || key == u'j' || key == u'n';
  const auto column = binding_.ColumnType().value_or(TNvxDataType::dtUnknown);
  QString filled;
  if (column == TNvxDataType::dtDate && today) filled = QDate::currentDate().toString(kDateFormat);
  if (column == TNvxDataType::dtDateTime && (today || now)) filled = QDateTime::currentDateTime().toString(kDateTimeFormat);
  if (filled.isEmpty()) return false;
  binding_.StoreText(QStringToAnsi(filled));
  Event->accept();
  return true;
}

void TLmxDateTimePicker::EasyDispatch(uint16_t Operation, uint16_t Index, int16_t& ResultCode,
                                      TLmxMemberCall& Record) {
  // Index 8 is the shown text; the other indexes are handled as common properties.
  if (Index != 8) {
    EasyCommonProperty(*this, Operation, Index, ResultCode, Record);
    return;
  }
  ResultCode = 0;
  if (Operation == kLmxRead) {
    Record.Output = Text().toStdU16String();
    return;
  }
  // Any operation but a read is a write and needs wide text as input.
  const auto* text = std::get_if<std::u16string>(&Record.Input);
  if (text == nullptr) {
    ResultCode = kLmxWrongValueKind;
    return;
  }
  const std::string ansi = NvxWideToAnsi(*text);
  // Empty text clears the picker. Text that does not parse returns the error code and leaves the
  // shown value alone; the message is set only if there is a script host to take it.
  if (ansi.empty()) {
    SetDateTime(std::nullopt);
  } else if (const auto value = ParseShownText(ansi)) {
    SetDateTime(value);
  } else {
    ResultCode = kNoTimeStamp;
    if (ILmxScriptHost* host = MaskImpl().Host) host->PendingMessage() = u"\"" + *text + u"\" ist kein gültiger Zeitstempel";
    return;
  }
  // SetDateTime does not store, so a bound field gets the new text here.
  if (bound_ && binding_.Field() != nullptr) binding_.StoreText(QStringToAnsi(Text()));
}

// ---- inspector

bool TLmxDateTimePicker::CallEditor(const QString& PropName, bool& CallDefault) {
  if (PropName != u"ErrorMessage"_qs) return TLmxControl::CallEditor(PropName, CallDefault);
  CallDefault = false;
  // The handler works on a copy: without a handler, or when it returns false, the stored message
  // stays as it was.
  QString text = AnsiToQString(entry_.Checks.ErrorMessage);
  if (!GetOnEditText() || !GetOnEditText()(this, text)) return false;
  entry_.Checks.ErrorMessage = QStringToAnsi(text);
  return true;
}

bool TLmxDateTimePicker::GetEnableExternalEditor(const QString& PropName, bool& Enabled) {
  if (PropName != u"ErrorMessage"_qs) return TLmxControl::GetEnableExternalEditor(PropName, Enabled);
  Enabled = true;
  return true;
}

TLmxButtonType TLmxDateTimePicker::GetButtonType(const QString& PropName) {
  if (PropName == u"DataField"_qs) return TLmxButtonType::DropDown;
  if (PropName == u"ErrorMessage"_qs) return TLmxButtonType::Dialog;
  return TLmxControl::GetButtonType(PropName);
}

QStringList TLmxDateTimePicker::GetValuesList(const QString& PropName) {
  if (PropName == u"DataField"_qs) {
    // This narrows only what the inspector offers; SetDataField does not check a name against it.
    return binding_.ColumnNames(
        [](TNvxDataType Type) { return Type == TNvxDataType::dtDate || Type == TNvxDataType::dtDateTime; });
  }
  return TLmxControl::GetValuesList(PropName);
}

bool TLmxDateTimePicker::Filter(const QString& PropName) {
  // Extends the inherited selection: a property is let through if it is listed here or the base
  // class accepts it, so a new property of the picker needs an entry in one of the two.
  static const QStringList own{u"DataField"_qs,     u"ShowClearButton"_qs,  u"ShowNowButton"_qs,  u"TimePortion"_qs,
                               u"Constraint"_qs,    u"EnableCondition"_qs,  u"EnableNewOnly"_qs,  u"ErrorMessage"_qs,
                               u"MaxValue"_qs,      u"MinValue"_qs,         u"OnChangeAction"_qs, u"OnDblClickAction"_qs,
                               u"OnEnterAction"_qs, u"OnExitAction"_qs,     u"Preset"_qs};
  return own.contains(PropName) || TLmxControl::Filter(PropName);
}

} // namespace controls
