// The date/time picker: its element, the German date texts, the language's
// Text member and the bound date and timestamp columns.
#include <QTest>

#include <gtest/gtest.h>

#include "controls/entry/LmxControlsDateTime.h"
#include "forms/model/LmxMask.h"
#include "tests/controls/entry/EntryTestDatabase.h"
#include "tests/controls/support/RecordingScriptHost.h"

using namespace controls;
using namespace nvx::forms;

namespace {

class LmxDateTimePickerElements : public testing::Test {
protected:
  QWidget page;
};

class LmxDateTimePickerBinding : public controls::test::EntryTableTest {
protected:
  // Binds a new picker to the column through an element, as a form would. The pickers are kept
  // until the fixture ends, so several may be bound to one source at the same time.
  TLmxDBDateTimePicker& Bind(const char* Column, uint8_t TimePortion = 1) {
    pickers_.push_back(std::make_unique<TLmxDBDateTimePicker>(&page));
    TLmxDBDateTimePicker& picker = *pickers_.back();
    picker.SetDataSource(&source);
    TLmxDateTimePickerField element;
    element.Name = Column;
    element.ColumnName = Column;
    element.TimePortion = TimePortion;
    picker.ReadProperties(element);
    return picker;
  }
  QWidget page;

private:
  std::vector<std::unique_ptr<TLmxDBDateTimePicker>> pickers_;
};

} // namespace

TEST_F(LmxDateTimePickerElements, GermanDateTexts) {
  struct Case {
    const char* Text;
    const char* Parsed; // ISO form, or nullptr when refused
  };
  // Day, month and hour may have one digit, and a missing time or missing seconds count as zero.
  // Days that the calendar lacks, such as 29.02.2023, two-digit years, the ISO form, hour 25 and
  // an empty text are refused.
  const Case cases[] = {
      {"24.12.2026", "2026-12-24T00:00:00"}, {"1.2.2026 8:05", "2026-02-01T08:05:00"},
      {"29.02.2024 23:59:59", "2024-02-29T23:59:59"}, {"31.02.2024", nullptr}, {"29.02.2023", nullptr},
      {"24.12.26", nullptr}, {"2026-12-24", nullptr}, {"24.12.2026 25:00", nullptr}, {"", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    const auto value = ParseGermanDateTime(c.Text);
    // Stops the test at the first row that differs, so the value is compared only after its
    // presence agrees with the row.
    ASSERT_EQ(value.has_value(), c.Parsed != nullptr);
    if (value) {
      EXPECT_EQ(value->toString(Qt::ISODate).toStdString(), c.Parsed);
    }
  }
  // Days are counted from 30 December 1899: 1 January 1900 is day 2, and noon adds a half.
  EXPECT_EQ(DateTimeToDays(QDateTime(QDate(1900, 1, 1), QTime(12, 0))), 2.5);
  EXPECT_EQ(DaysToDateTime(2.5), QDateTime(QDate(1900, 1, 1), QTime(12, 0)));
}

TEST_F(LmxDateTimePickerElements, ElementRoundTrip) {
  TLmxDateTimePicker picker(&page);
  auto fresh = picker.CreateElement();
  // The cast relies on the picker creating its own kind of element.
  auto& element = static_cast<TLmxDateTimePickerField&>(*fresh);
  element.Name = "Termin";
  element.Constraint = "$Termin > 0";
  element.CheckKind = ckConstraint;
  element.MaxDateTime = DateTimeToDays(QDateTime(QDate(2030, 1, 1), QTime(0, 0)));
  picker.ReadProperties(element);
  EXPECT_TRUE(picker.ShowNowButton());  // a new element: now button and time portion,
  EXPECT_TRUE(picker.TimePortion());
  EXPECT_FALSE(picker.ShowClearButton()); // no clear button
  // A limit is stored as a number of days and read as text with its time, here midnight.
  EXPECT_EQ(picker.GetMaxValue(), "01.01.2030 00:00:00");
  // The element has no lower limit, and its 0 reads as an empty text instead of a date.
  EXPECT_EQ(picker.GetMinValue(), "");
  picker.SetMinValue("01.01.2000");
  TLmxDateTimePickerField written;
  picker.WriteProperties(written);
  EXPECT_EQ(written.ShowNowButton, 1);
  EXPECT_EQ(written.TimePortion, 1);
  EXPECT_EQ(written.ShowClearButton, 0);
  EXPECT_EQ(written.MaxDateTime, element.MaxDateTime);
  // A limit given without a time starts at midnight.
  EXPECT_EQ(written.MinDateTime, DateTimeToDays(QDateTime(QDate(2000, 1, 1), QTime(0, 0))));
  // The constraint stays the check kind although both limits are set; the limits have fields of
  // their own in the element.
  EXPECT_EQ(written.CheckKind, ckConstraint);
  picker.SetMaxValue("");
  picker.WriteProperties(written);
  // An empty text removes the limit, which is written as 0.
  EXPECT_EQ(written.MaxDateTime, 0);
}

TEST_F(LmxDateTimePickerElements, TextMemberRefusesDaysThatDoNotExist) {
  // The host is declared before the picker and therefore outlives it.
  controls::test::RecordingScriptHost host;
  TLmxDateTimePicker picker(&page);
  // Without the time portion the text read back at the end is the date alone.
  picker.SetTimePortion(false);
  picker.RegisterEasyObject(host);
  TLmxMemberCall call;
  call.Input = std::u16string(u"31.02.2024");
  int16_t result = 0;
  picker.EasyDispatch(kLmxWrite, 8, result, call);
  // The refusal is a result code and not an exception. The text for it is fetched afterwards by
  // reading member 0.
  EXPECT_EQ(result, -135);
  TLmxMemberCall message;
  picker.EasyDispatch(kLmxRead, 0, result, message);
  EXPECT_EQ(std::get<std::u16string>(message.Output), u"\"31.02.2024\" ist kein gültiger Zeitstempel");
  // The same day number 29 in February of a leap year is accepted, so the refusal above depends on
  // the calendar.
  call.Input = std::u16string(u"29.02.2024");
  picker.EasyDispatch(kLmxWrite, 8, result, call);
  EXPECT_EQ(result, 0);
  TLmxMemberCall read;
  picker.EasyDispatch(kLmxRead, 8, result, read);
  EXPECT_EQ(std::get<std::u16string>(read.Output), u"29.02.2024");
  picker.UnregisterEasyObject(host);
}

TEST_F(LmxDateTimePickerBinding, ColumnTypeSetsTimePortionAndTheElementByteWins) {
  TLmxDBDateTimePicker picker(&page);
  picker.SetDataSource(&source);
  // Choosing a column sets the time portion from its type: on for the timestamp, off for the date
  // column in the next step.
  picker.SetDataField("Stempel");
  EXPECT_TRUE(picker.TimePortion());
  picker.SetDataField("Datum");
  EXPECT_FALSE(picker.TimePortion());
  // Bind reads the element, whose byte of 1 turns the time on again over the date column.
  EXPECT_TRUE(Bind("Datum", 1).TimePortion()); // read later, the byte wins
  TLmxDateTimePickerField unnamed;
  unnamed.Name = "OhneSpalte";
  picker.ReadProperties(unnamed);
  EXPECT_EQ(picker.GetDataField(), "Datum"); // an element without column keeps the binding
}

TEST_F(LmxDateTimePickerBinding, OverATimeColumnThePickerShowsAndStoresTheTimeAlone) {
  source.SetAutoEdit(true);
  // The element's byte is 0, yet the time is shown, because over a time column the column type
  // decides.
  TLmxDBDateTimePicker& time = Bind("Zeit", 0);
  EXPECT_TRUE(time.TimeOnly());
  // There is no date to choose, so the calendar is switched off.
  EXPECT_FALSE(time.DateEdit().calendarPopup());
  EXPECT_EQ(time.Text(), u"12:30:00"_qs);
  TLmxMemberCall call;
  // The seconds may be left out; they are stored as zero.
  call.Input = std::u16string(u"18:45");
  int16_t result = 0;
  time.EasyDispatch(kLmxWrite, 8, result, call);
  EXPECT_EQ(result, 0);
  table->Post();
  EXPECT_EQ(Stored(1, "Zeit"), "18:45:00");
  call.Input = std::u16string(u"24.12.2026");
  time.EasyDispatch(kLmxWrite, 8, result, call);
  // The text would be a valid date, but this column takes a time, so the dispatch reports an
  // error.
  EXPECT_NE(result, 0) << "a date is no time";
  table->Next();
  EXPECT_EQ(time.Text(), u""_qs) << "null";
}

// Without AutoEdit a browsing record cannot change: the picker shows its value again.
TEST_F(LmxDateTimePickerBinding, WhileBrowsingAChangedDateLeavesTheRecordsValueShown) {
  source.SetAutoEdit(false);
  TLmxDBDateTimePicker& time = Bind("Zeit", 0);
  ASSERT_EQ(time.Text(), u"12:30:00"_qs);
  // Changing the editor's time stands for a user's change and reaches the picker through the
  // editor's signal.
  time.DateEdit().setTime(QTime(18, 45));
  // The old value is back at once, without moving to another record or refreshing.
  EXPECT_EQ(time.Text(), u"12:30:00"_qs);
  EXPECT_EQ(table->State(), platform::dataset::TDataSetState::dsBrowse);
}

TEST_F(LmxDateTimePickerBinding, EmptyTextStoresNullAndShortcutsFillTheDate) {
  source.SetAutoEdit(true);
  // The time portion is left at the helper's default of 1, so the seconds are kept.
  TLmxDBDateTimePicker& stamp = Bind("Stempel");
  TLmxMemberCall call;
  call.Input = std::u16string(u"24.12.2026 18:30:00");
  int16_t result = 0;
  stamp.EasyDispatch(kLmxWrite, 8, result, call);
  // The post ends the edit state. The next write opens the record again through AutoEdit.
  table->Post();
  EXPECT_EQ(Stored(1, "Stempel"), "24.12.2026 18:30:00");
  // An empty text is a valid input that clears the column, so the result is 0 and no parse error.
  call.Input = std::u16string();
  stamp.EasyDispatch(kLmxWrite, 8, result, call);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(stamp.Text(), u""_qs);
  table->Post();
  EXPECT_EQ(Stored(1, "Stempel"), "<null>");

  source.SetAutoEdit(false);
  // An appended record is already in an edit state, so the keys below can change it although
  // AutoEdit is off.
  table->Append();
  TLmxDBDateTimePicker& date = Bind("Datum", 0);
  QTest::keyClick(&date.DateEdit(), Qt::Key_J); // no shortcut in a date column
  EXPECT_EQ(date.Text(), u""_qs);
  // Taken before the key is pressed. The check accepts this day or the day at the time of the
  // check, so passing midnight in between does no harm.
  const QDate before = QDate::currentDate();
  // The T key fills in today's date.
  QTest::keyClick(&date.DateEdit(), Qt::Key_T);
  table->Post();
  const QString stored = QString::fromStdString(Stored(table->GetRecordNumber(), "Datum"));
  EXPECT_TRUE(stored == before.toString(u"dd.MM.yyyy"_qs) || stored == QDate::currentDate().toString(u"dd.MM.yyyy"_qs))
      << stored.toStdString();
}

// A date typed into an empty picker, dots and all, is the date stored; today's
// date too, which the picker starts from.
TEST_F(LmxDateTimePickerBinding, ADateTypedIntoAnEmptyPickerIsStored) {
  source.SetAutoEdit(true);
  // Fixed once, so the typed and the expected text agree even if midnight passes during the loop.
  const std::string today = QDate::currentDate().toString(u"dd.MM.yyyy"_qs).toStdString();
  const struct {
    const char* Column;
    uint8_t TimePortion;
    std::string Typed;
    std::string Stored;
  } cases[] = {
      {"Datum", 0, "18.12.2026", "18.12.2026"},
      {"Datum", 0, "3.4.2025", "03.04.2025"},
      {"Datum", 0, today, today},
      {"Stempel", 1, "24.12.2026 18:30:15", "24.12.2026 18:30:15"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Typed);
    // A new record for each row, so the column is null and the picker starts empty.
    table->Append();
    TLmxDBDateTimePicker& picker = Bind(c.Column, c.TimePortion);
    ASSERT_EQ(picker.Text(), u""_qs);
    // The keys go to the inner editor one by one, dots included, as a user would type them. For
    // today's date the editor's value may not change at all, and the date must still be stored.
    QTest::keyClicks(&picker.DateEdit(), QString::fromStdString(c.Typed));
    table->Post();
    // Stored texts have two digits for day and month, so "3.4.2025" is expected as "03.04.2025".
    EXPECT_EQ(Stored(table->GetRecordNumber(), c.Column), c.Stored);
  }
  // A new record's date without a null flag reads as day 0 of the engine, the
  // first of January of year 1: the picker shows it empty and takes a date.
  table->Append();
  // The number is the day count from 30 December 1899, negative because year 1 lies before it.
  table->FieldByName("Datum").SetAsDateTime(-693593.0);
  TLmxDBDateTimePicker& picker = Bind("Datum", 0);
  EXPECT_EQ(picker.Text(), u""_qs);
  // Typing has to replace the odd start value completely, with no part of year 1 left in the
  // result.
  QTest::keyClicks(&picker.DateEdit(), u"24.12.2026"_qs);
  table->Post();
  EXPECT_EQ(Stored(table->GetRecordNumber(), "Datum"), "24.12.2026");
}

// A digit typed with Ctrl into an empty picker types nothing into it: the
// field stays empty and the record unchanged.
TEST_F(LmxDateTimePickerBinding, AControlDigitIntoAnEmptyPickerStoresNothing) {
  source.SetAutoEdit(true);
  table->Append();
  TLmxDBDateTimePicker& picker = Bind("Datum", 0);
  ASSERT_EQ(picker.Text(), u""_qs);
  // Without Ctrl the 5 would begin a day. With it the key is no text input, and it must not wake
  // the empty field either.
  QTest::keyClick(&picker.DateEdit(), Qt::Key_5, Qt::ControlModifier);
  EXPECT_EQ(picker.Text(), u""_qs);
  table->Post();
  // The null proves that not even the editor's own start date reached the record.
  EXPECT_EQ(Stored(table->GetRecordNumber(), "Datum"), "<null>");
}
