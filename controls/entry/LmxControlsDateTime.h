#pragma once
// The date/time picker of date/time picker fields (element 7): a date edit
// with a calendar and optional "Jetzt"/"Heute" and "Leeren" buttons, for
// date and timestamp columns. TLmxDBDateTimePicker is the bound picker.
// Texts are German (dd.MM.yyyy, hh:mm:ss) whatever the process locale.

#include <map>
#include <optional>
#include <string>

#include <QDateTime>
#include <QDateTimeEdit>
#include <QFrame>
#include <QToolButton>

#include "controls/entry/LmxEntryBinding.h"
#include "controls/entry/LmxEntryControl.h"
#include "platform/ui/UiEditStyle.h"

namespace controls {

// "dd.MM.yyyy", "dd.MM.yyyy hh:mm" or "dd.MM.yyyy hh:mm:ss" (days and months
// of one digit too); none for anything else or a day that does not exist.
std::optional<QDateTime> ParseGermanDateTime(const std::string& Text);
// Days since 1899-12-30 and back.
double DateTimeToDays(const QDateTime& Value);
QDateTime DaysToDateTime(double Days);

class TLmxDateTimePicker : public TLmxEntryControl<QFrame> {
public:
  explicit TLmxDateTimePicker(QWidget* Parent = nullptr) : TLmxDateTimePicker(Parent, false) {}
  ~TLmxDateTimePicker() override;

  ILmxMaskControl* Clone(platform::ui::TUiOwner* Owner) override;
  std::unique_ptr<TLmxMaskElement> CreateElement() override;
  void ReadProperties(const TLmxMaskElement& Element) override;
  void WriteProperties(TLmxMaskElement& Element) override;
  std::string GetElementType() const override { return "DateTimePicker"; }
  TLmxFrameType GetFrameType() const override { return GetFrameTypeFromStyle(styles_.Normal); }
  void SetFrameType(TLmxFrameType Type) override;
  void SetColor(TColor Color) override;
  std::string GetDataField() const override { return dataField_; }
  void SetDataSource(void* Source) override;
  std::string GetQualifiedFieldName() const override;
  // A date typed that does not exist (31.02.2001) goes to the field as
  // typed, which refuses it with its own message.
  void UpdateRecord() override;
  void EasyDispatch(uint16_t Operation, uint16_t Index, int16_t& ResultCode, TLmxMemberCall& Record) override;

  // Date and time texts; empty for no limit. A text that is no date and time
  // is refused (false).
  std::string GetMinValue() const override;
  void SetMinValue(const std::string& Text) override { SetLimit(minValue_, Text); }
  std::string GetMaxValue() const override;
  void SetMaxValue(const std::string& Text) override { SetLimit(maxValue_, Text); }

  bool IsBound() const noexcept { return bound_; }
  void SetDataField(const std::string& Name);
  bool ShowClearButton() const noexcept { return showClear_; }
  void SetShowClearButton(bool Value);
  bool ShowNowButton() const noexcept { return showNow_; }
  void SetShowNowButton(bool Value);
  bool TimePortion() const noexcept { return timePortion_; }
  void SetTimePortion(bool Value);
  // Bound to a time column: the time alone, without a calendar.
  bool TimeOnly() const noexcept { return timeOnly_; }
  bool ReadOnly() const;
  void SetReadOnly(bool Value);
  // The shown value; none when empty.
  std::optional<QDateTime> DateTime() const;
  // Shows Value (none: empty); the user's change is stored when bound.
  void SetDateTime(std::optional<QDateTime> Value);
  // The shown text: empty, or the date (and time) in German form.
  QString Text() const;
  QDateTimeEdit& DateEdit() const noexcept { return *edit_; }
  // The date as the user typed it when no such day exists ("31.02.2001":
  // the edit itself shows the last day of the month instead); none when the
  // typed date exists or nothing was typed. It stands, focus lost and
  // regained included, until another key, a button, the calendar or a new
  // record replaces it.
  std::optional<std::string> ImpossibleTypedDate() const;

  bool CallEditor(const QString& PropName, bool& CallDefault) override;
  bool GetEnableExternalEditor(const QString& PropName, bool& Enabled) override;
  TLmxButtonType GetButtonType(const QString& PropName) override;
  QStringList GetValuesList(const QString& PropName) override;
  bool Filter(const QString& PropName) override;

protected:
  TLmxDateTimePicker(QWidget* Parent, bool Bound);
  bool eventFilter(QObject* Watched, QEvent* Event) override;
  void paintEvent(QPaintEvent* Event) override;

private:
  bool SetLimit(double& Limit, const std::string& Text);
  void ShowFieldValue();
  void StoreValue();
  bool HandleShortcut(QKeyEvent* Event);
  // A digit typed into the empty picker starts a date to type over.
  void StartTypingIntoEmpty(const QKeyEvent& Key);
  // Whether the key is a separator typed after a section that its last digit
  // filled and left already ("18" then "."): the edit would skip a section.
  bool SeparatorAfterFilledSection(const QKeyEvent& Key);
  void AdjustHeight();
  void SetTimeOnly(bool Value);
  const QString& DisplayFormat() const;
  std::optional<QDateTime> ParseShownText(const std::string& Text) const;
  // Keeps the digits of each date section as typed, before the edit fits
  // them to a day that exists.
  void RememberTypedKey(const QKeyEvent& Key);
  void ForgetTypedDate();

  bool bound_ = false;
  platform::ui::TUiEditStyles styles_;
  QDateTimeEdit* edit_ = nullptr;
  QToolButton* nowButton_ = nullptr;
  QToolButton* clearButton_ = nullptr;
  bool empty_ = true;
  bool showing_ = false;
  int sectionOfLastDigit_ = -1; // the section a digit was last typed into; -1 after any other key
  std::map<int, int> typedSections_; // QDateTimeEdit::Section -> the number typed into it
  int typingSection_ = QDateTimeEdit::NoSection;
  QString typingDigits_;
  bool storing_ = false; // the field shows back the value the picker stores
  std::string dataField_;
  double minValue_ = 0, maxValue_ = 0;
  bool showClear_ = false, showNow_ = false, timePortion_ = false, timeOnly_ = false;
  bool parentColor_ = false;
  TLmxFieldBinding binding_;
};

class TLmxDBDateTimePicker : public TLmxDateTimePicker {
public:
  explicit TLmxDBDateTimePicker(QWidget* Parent = nullptr) : TLmxDateTimePicker(Parent, true) {}
  ILmxMaskControl* Clone(platform::ui::TUiOwner* Owner) override;
};

} // namespace controls
