// The bound edit over a real table: German display formats, the date and
// time shortcut keys, stored texts and texts a column cannot take.
#include <QDate>
#include <QDateTime>
#include <QTest>

#include <gtest/gtest.h>

#include "controls/entry/LmxControlsEdit.h"
#include "forms/model/LmxMask.h"
#include "platform/Exception.h"
#include "tests/controls/entry/EntryTestDatabase.h"

using namespace controls;
using nvx::dataset::TNvxDataType;
using platform::dataset::TDataSetState;

namespace {

// Drives bound edits with simulated keys and member calls, then checks either the text shown or
// the value that Stored reads for a record. Bind creates an edit on the shared source, feeds it an
// element and keeps it in the fixture, so several edits can work on one record within a test.
// Whether input may change the record depends on the source's AutoEdit flag and the table's state,
// so the tests that type or write set AutoEdit first and end an open change with Post or Cancel.
class LmxEditBinding : public controls::test::EntryTableTest {
protected:
  // A bound edit on Column, bound before its element is read (as the
  // factory does), with DecNum as the element's byte.
  TLmxDBEdit& Bind(const char* Column, uint8_t DecNum = 1) {
    auto edit = std::make_unique<TLmxDBEdit>(&page);
    edit->SetDataSource(&source);
    nvx::forms::TLmxInputField element;
    element.Name = Column;
    element.ColumnName = Column;
    element.DecNum = DecNum;
    edit->ReadProperties(element);
    edits_.push_back(std::move(edit));
    return *edits_.back();
  }
  // The cast is unchecked and holds only for single-line edits; Bind creates its edits without the
  // multi-line flag.
  static QLineEdit& Line(TLmxEdit& Edit) { return static_cast<QLineEdit&>(Edit.InnerEdit()); }

  QWidget page;

private:
  // Declared after page and so destroyed before it. The other order would let page delete its
  // child edits first and these pointers delete them again.
  std::vector<std::unique_ptr<TLmxDBEdit>> edits_;
};

} // namespace

TEST_F(LmxEditBinding, ShowsGermanFormatsByColumnType) {
  EXPECT_EQ(Bind("Betrag", 2).Text(), u"3,14"_qs);
  // The column keeps minutes; a program's text with seconds shows "hh:mm".
  TLmxDBEdit& time = Bind("Zeit");
  EXPECT_EQ(time.Text(), QString::fromStdString(Stored(1, "Zeit")).left(5));
  TLmxMemberCall call;
  // The 45 seconds lie past the half minute, so 08:15:45 is shown as 08:16. Merely cutting the
  // text would give 08:15.
  call.Input = std::u16string(u"08:15:45");
  int16_t result = 0;
  source.SetAutoEdit(true);
  time.EasyDispatch(kLmxWrite, 8, result, call);
  EXPECT_EQ(time.Text(), u"08:16"_qs);
  EXPECT_EQ(Bind("Zahl", 5).LineCount(), 1);
  // The element's byte is 5, but an integer column has neither extra lines nor decimals, so it
  // yields 1 and 0.
  EXPECT_EQ(Bind("Zahl", 5).DecNum(), 0);
  EXPECT_EQ(Bind("Text", 0).LineCount(), 1);
  EXPECT_EQ(Bind("Betrag", 2).GetQualifiedFieldName(), "Werte.Betrag");
  table->Next();
  EXPECT_EQ(Bind("Betrag", 2).Text(), u""_qs); // null
}

TEST_F(LmxEditBinding, ShortcutKeysFillDateAndTime) {
  source.SetAutoEdit(false);
  // With AutoEdit off, it is this insert state that lets the keys below fill the fields.
  table->Append();
  TLmxDBEdit& date = Bind("Datum");
  TLmxDBEdit& time = Bind("Zeit");
  TLmxDBEdit& stamp = Bind("Stempel");
  TLmxDBEdit& text = Bind("Text");
  // Today is read before the key and again after Post, so a run that crosses midnight still
  // matches one of the two dates.
  const QDate before = QDate::currentDate();
  QTest::keyClick(&Line(date), Qt::Key_T, Qt::NoModifier);
  QTest::keyClick(&Line(time), Qt::Key_N, Qt::ShiftModifier);
  QTest::keyClick(&Line(stamp), Qt::Key_J, Qt::ShiftModifier);
  QTest::keyClicks(&Line(text), "T,J");
  table->Post();
  const QDate after = QDate::currentDate();
  const int32_t nr = table->GetRecordNumber();
  const QString storedDate = QString::fromStdString(Stored(nr, "Datum"));
  EXPECT_TRUE(storedDate == before.toString(u"dd.MM.yyyy"_qs) || storedDate == after.toString(u"dd.MM.yyyy"_qs))
      << storedDate.toStdString();
  EXPECT_TRUE(QTime::fromString(QString::fromStdString(Stored(nr, "Zeit")), u"hh:mm:ss"_qs).isValid());
  EXPECT_TRUE(QDateTime::fromString(QString::fromStdString(Stored(nr, "Stempel")), u"dd.MM.yyyy hh:mm:ss"_qs).isValid())
      << Stored(nr, "Stempel");
  EXPECT_EQ(Stored(nr, "Text"), "T,J"); // letters of no date column are typed
}

TEST_F(LmxEditBinding, CommaIsTheDateSeparatorAndLettersWithoutEditingChangeNothing) {
  source.SetAutoEdit(true);
  TLmxDBEdit& date = Bind("Datum");
  Line(date).clear();
  // Each comma becomes a point as it is typed, while day and month stay as entered: 1.2.2026, not
  // 01.02.2026.
  QTest::keyClicks(&Line(date), "1,2,2026");
  EXPECT_EQ(Line(date).text(), u"1.2.2026"_qs);
  // Neither AutoEdit nor inserting: T fills no date, and the record cannot
  // change, so its value stays shown.
  source.SetAutoEdit(false);
  // Drops the change begun by the typing above, so the next edit is bound to an unchanged record
  // in browse state.
  table->Cancel();
  TLmxDBEdit& browsing = Bind("Datum");
  QTest::keyClicks(&Line(browsing), "T");
  EXPECT_EQ(table->State(), TDataSetState::dsBrowse);
  EXPECT_EQ(Line(browsing).text(), u""_qs);
  EXPECT_EQ(Stored(1, "Datum"), "<null>");
  TLmxDBEdit& text = Bind("Text");
  const QString shown = Line(text).text();
  QTest::keyClicks(&Line(text), "xyz");
  QTest::keyClick(&Line(text), Qt::Key_Backspace);
  EXPECT_EQ(Line(text).text(), shown);
  EXPECT_EQ(table->State(), TDataSetState::dsBrowse);
}

TEST_F(LmxEditBinding, TypedAndProgramTextsReachTheRecord) {
  source.SetAutoEdit(true);
  TLmxDBEdit& amount = Bind("Betrag", 2);
  // With everything selected, the first key replaces the shown amount instead of adding to it.
  Line(amount).selectAll();
  QTest::keyClicks(&Line(amount), "2,5");
  EXPECT_EQ(table->State(), TDataSetState::dsEdit);
  TLmxDBEdit& number = Bind("Zahl");
  TLmxMemberCall call;
  call.Input = std::u16string(u"42");
  int16_t result = 0;
  number.EasyDispatch(kLmxWrite, 8, result, call);
  EXPECT_EQ(result, 0);
  // The test never calls UpdateRecord for the typed amount, so its text must have reached the
  // record by the end of this Post.
  table->Post();
  EXPECT_EQ(Stored(1, "Betrag"), "2,5");
  EXPECT_EQ(Stored(1, "Zahl"), "42");
}

TEST_F(LmxEditBinding, TextsTheColumnCannotTakeChangeNothingOnDisk) {
  source.SetAutoEdit(true);
  TLmxDBEdit& number = Bind("Zahl");
  Line(number).selectAll();
  QTest::keyClicks(&Line(number), "abc");
  // The letters can be typed; the refusal comes only when the text is turned into the column's
  // value. Calling UpdateRecord directly brings the exception to the test.
  EXPECT_THROW(number.UpdateRecord(), platform::Exception);
  table->Cancel();
  TLmxDBEdit& date = Bind("Datum");
  Line(date).clear();
  // Well formed, but February 2024 has only 29 days, so the check must look at the calendar and
  // not just at the pattern of digits.
  QTest::keyClicks(&Line(date), "31.02.2024");
  EXPECT_THROW(date.UpdateRecord(), platform::Exception);
  table->Cancel();
  EXPECT_EQ(Stored(1, "Zahl"), "7");
  EXPECT_EQ(Stored(1, "Datum"), "<null>");
}
