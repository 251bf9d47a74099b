// Records linked to a data window's record, over a copy of the sample
// project, whose only link is the project's table link from the invoices'
// customer number to the customers. The linked records are shown in a window
// of their own that runs a selection while the caller waits.
#include "shell/frame/LmxFrameFrm.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include <QAction>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTimer>

#include "api/dataset/NvxTable.h"
#include "forms/window/LmxDataWnd.h"
#include "forms/window/LmxDataWndCommands.h"
#include "forms/window/LmxDataWndMenus.h"
#include "language/values/Nvx02UserStack.h"
#include "shell/dialogs/LmxSmallDlgs.h"
#include "tests/shell/frame/SampleFrameTest.h"

namespace framelinkedrecordstest {
namespace {

using nvx::forms::TLmxDataWindow;

// Fixture with the customer form open as the master window. A linked window blocks its caller
// until its selection ends, so a test first hands WhenLinkedWindowWaits the work to do there, then
// starts the command; the work runs inside that call and must end the selection itself. Results
// are checked after the call has returned, and seen_ tells whether the work ran at all.
class FrameLinkedRecordsTest : public frametest::SampleFrameTest {
protected:
  void SetUp() override {
    // A fatal failure in a helper returns from the helper alone; the wrapper makes SetUp stop as
    // well.
    ASSERT_NO_FATAL_FAILURE(ShowFrame());
    ASSERT_NO_FATAL_FAILURE(OpenSampleProject());
    customers_ = dynamic_cast<TLmxDataWindow*>(Open("Kunden.Kundenformular", 4, 0));
    ASSERT_NE(customers_, nullptr);
  }

  // Once the linked window runs its selection, Act works in it (the caller
  // still waits) and ends it.
  void WhenLinkedWindowWaits(std::function<void(TLmxDataWindow& Linked)> Act) {
    // On the heap, as it must go on after this function returns. The frame owns it, so a timer
    // that never finds its window is deleted with the frame.
    auto* timer = new QTimer(frame_.get());
    // The timer is also the connection's context, so the function and what it captured are
    // released with it.
    QObject::connect(timer, &QTimer::timeout, timer, [this, timer, Act = std::move(Act)] {
      auto* linked = dynamic_cast<TLmxDataWindow*>(frame_->CurrentChild());
      // Waits through the ticks until a window other than the customers' is current and its
      // selection runs.
      if (linked == nullptr || linked == customers_ || linked->SelectionState() != 1) return;
      timer->stop();
      // Not deleted directly, because this code runs inside the timer's own signal.
      timer->deleteLater();
      // Set before Act, so a test can tell "the window never came" from a failed check inside it.
      seen_ = true;
      Act(*linked);
    });
    timer->start(0);
  }
  static QString Hint(const TLmxDataWindow& Window) {
    const auto* label = Window.findChild<QLabel*>(QStringLiteral("SelectionHint"));
    return label != nullptr ? label->text() : QString();
  }
  // A window command as a program's call reaches the window's language
  // object: the texts as its arguments; its result.
  int64_t WindowCommand(uint16_t Id, std::initializer_list<const char16_t*> Texts, std::optional<int64_t> Number = {}) {
    TUserStackBuilder builder;
    builder.Begin();
    // The first slot is room for the result: it starts as 0 and is read back from stack[0] after
    // the call. The window's handle follows, then the arguments.
    EXPECT_EQ(builder.PushInt64(0), 0);
    EXPECT_EQ(builder.PushInt64(customers_->ObjectHandle), 0);
    size_t index = 0;
    for (const char16_t* text : Texts) {
      EXPECT_EQ(builder.PushText(text), 0);
      // The number goes behind the first text. For the texts "", "Ansehen", "" and the number 1
      // the arguments are "", 1, "Ansehen", "".
      if (++index == 1 && Number) EXPECT_EQ(builder.PushInt64(*Number), 0);
    }
    TUserStack stack = builder.Stack();
    int16_t error = 0;
    customers_->Commands().EasyCommand(235, Id, error, stack, true);
    EXPECT_EQ(error, 0);
    return stack[0].Int64();
  }
  int32_t CustomerNumber() const { return customers_->Table()->FieldByName("Nr").AsInteger(); }
  // The customer's invoices as stored, read by a table of their own.
  int32_t StoredInvoices(int32_t Customer) const {
    // A separate table sees what is stored, without the link or the current record of an open
    // window, and moves no window's position.
    nvx::dataset::TNvxTable table;
    table.SetDatabaseName(customers_->Table()->DatabaseName());
    table.SetTableName("Rechnungen");
    table.Open();
    int32_t count = 0;
    // The comparison adds 1 for a match and 0 otherwise.
    for (table.First(); !table.Eof(); table.Next()) count += table.FieldByName("KundenNr").AsInteger() == Customer;
    return count;
  }

  TLmxDataWindow* customers_ = nullptr;
  bool seen_ = false;
};

// The user's way by the menu: the dialog offers the links, the chosen one opens the invoices of
// the current customer.
TEST_F(FrameLinkedRecordsTest, ACustomersLinkedInvoicesAreChosenByTheProjectsTableLink) {
  QStringList entries;
  // Collects all entries before choosing, so the test can check that the sample's single link is
  // the one entry. Without it the dialog is rejected and no window opens.
  driver_.AnswerDialog([&](QDialog& Dialog) {
    auto& dialog = dynamic_cast<shell::dialogs::TLmxLinkedTableDialog&>(Dialog);
    for (int row = 0; row < dialog.TableListBox->count(); ++row) entries << dialog.TableListBox->item(row)->text();
    const auto found = dialog.TableListBox->findItems(QStringLiteral("RECHNUNGEN"), Qt::MatchExactly);
    if (found.isEmpty()) return int(QDialog::Rejected);
    dialog.TableListBox->setCurrentItem(found.front());
    return int(QDialog::Accepted);
  });
  const int32_t customer = CustomerNumber();
  int32_t shown = 0;
  // Stays true when there are no rows, so the test also requires shown to be above 0.
  bool onlyTheCustomers = true;
  QString hint;
  WhenLinkedWindowWaits([&](TLmxDataWindow& Invoices) {
    nvx::dataset::TNvxTable& table = *Invoices.Table();
    for (table.First(); !table.Eof(); table.Next(), ++shown)
      onlyTheCustomers = onlyTheCustomers && table.FieldByName("KundenNr").AsInteger() == customer;
    hint = Hint(Invoices);
    Invoices.SelectionOk();
  });
  customers_->Menus().ActionByName("ActViewLinkedRecords")->trigger();
  EXPECT_EQ(entries, QStringList{QStringLiteral("RECHNUNGEN")});
  // The checks after this rest on values filled in the linked window, so they mean nothing if it
  // never came.
  ASSERT_TRUE(seen_) << Hints();
  EXPECT_GT(shown, 0) << "customer " << customer << " has invoices";
  EXPECT_TRUE(onlyTheCustomers);
  EXPECT_TRUE(hint.startsWith(QString::fromUtf8("Verknüpfte Datensätze für "))) << hint.toStdString();
  EXPECT_EQ(frame_->CurrentChild(), customers_) << "the linked window closed";
}

// Enters an invoice while the calling program is held, then counts the stored invoices before and
// after.
TEST_F(FrameLinkedRecordsTest, AppendLinkedRecsFromAProgramWaitsUntilTheUserEndsTheEntry) {
  const int32_t customer = CustomerNumber();
  const int32_t before = StoredInvoices(customer);
  bool returned = false;
  bool appending = false;
  QString hint;
  WhenLinkedWindowWaits([&](TLmxDataWindow& Invoices) {
    appending = Invoices.AppendMode();
    hint = Hint(Invoices);
    // The flag is set only after WindowCommand returns, so finding it false here shows that the
    // call is still waiting.
    EXPECT_FALSE(returned) << "the program waits";
    nvx::dataset::TNvxTable& table = *Invoices.Table();
    // Values are entered as German texts, with day first and a decimal comma. KundenNr is not
    // entered, yet the new record is counted under the customer below: the link has to supply it.
    table.FieldByName("Datum").SetAsString("01.02.2024");
    table.FieldByName("Betrag").SetAsString("12,5");
    table.FieldByName("Text").SetAsString("neu");
    Invoices.SelectionOk();
  });
  const int64_t result = WindowCommand(nvx::forms::kWcAppendLinkedRecs, {u"Rechnungen", u"Neue Rechnungen", u""});
  returned = true;
  ASSERT_TRUE(seen_) << Hints();
  EXPECT_TRUE(appending) << "several new records";
  EXPECT_EQ(hint, QStringLiteral("Neue Rechnungen"));
  EXPECT_EQ(result, 0) << "an entry selects no records";
  EXPECT_EQ(StoredInvoices(customer), before + 1) << Hints();
  EXPECT_EQ(frame_->CurrentChild(), customers_);
}

// An empty table name makes the command ask for the link; the caption given in the call must still
// reach the window.
TEST_F(FrameLinkedRecordsTest, ViewLinkedRecsWithoutATableLetsTheUserChooseTheLink) {
  bool chosen = false;
  driver_.AnswerDialog([&](QDialog& Dialog) {
    auto& dialog = dynamic_cast<shell::dialogs::TLmxLinkedTableDialog&>(Dialog);
    const auto found = dialog.TableListBox->findItems(QStringLiteral("RECHNUNGEN"), Qt::MatchExactly);
    if (found.isEmpty()) return int(QDialog::Rejected);
    dialog.TableListBox->setCurrentItem(found.front());
    chosen = true;
    return int(QDialog::Accepted);
  });
  QString hint;
  WhenLinkedWindowWaits([&](TLmxDataWindow& Invoices) {
    hint = Hint(Invoices);
    Invoices.SelectionOk();
  });
  WindowCommand(nvx::forms::kWcViewLinkedRecs, {u"", u"Ansehen", u""}, 1);
  EXPECT_TRUE(chosen) << Hints();
  ASSERT_TRUE(seen_) << Hints();
  EXPECT_EQ(hint, QStringLiteral("Ansehen"));
  // The chosen link must have led to a form without a message that none is suitable.
  for (const auto& record : driver_.Records())
    EXPECT_FALSE(record.Text.contains(QStringLiteral("kein geeignetes Formular"))) << record.Text.toStdString();
}

} // namespace
} // namespace framelinkedrecordstest
