// The lookup table edit over a real link column and as an input field with a
// lookup table: the link column's table, the element, input while disabled,
// the language's writes and the check on leaving.
#include <QTest>

#include <gtest/gtest.h>

#include "controls/lookup/LmxControlsLookup.h"
#include "controls/lookup/LmxLookupWindow.h"
#include "forms/model/LmxMask.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/ModalDriver.h"
#include "tests/controls/lookup/LookupTestDatabase.h"
#include "tests/controls/lookup/StubLookupWindow.h"

using namespace controls;

namespace {

// Drives a lookup table edit the way a form and a program would and checks what reaches the
// record. Bind makes an edit on the page, connects it to the test table's source and lets it read
// an element; the tests then type, click, dispatch a write or ask to leave. A stub window stands
// in for the selection and records the checks and requests put to it. The edits share one table,
// so loops that type call Cancel before the next case, and stored values are read after Post.
class LmxLookupEdit : public controls::test::LookupTableTest {
protected:
  // The edit gets its source before it reads the element. The vector holds pointers, so a
  // reference returned here stays valid when a later call makes the vector grow.
  TLmxDBLookupTableEdit& Bind(const nvx::forms::TLmxInputField& Element) {
    auto edit = std::make_unique<TLmxDBLookupTableEdit>(&page);
    edit->SetDataSource(&source);
    edit->ReadProperties(Element);
    edits_.push_back(std::move(edit));
    return *edits_.back();
  }
  TLmxDBLookupTableEdit& BindLink() {
    nvx::forms::TLmxLinkField link;
    link.Name = "Partner";
    link.ColumnName = "Partner";
    // Not the table the edit is expected to report: the column leads to "Partner", so a test can
    // tell which of the two was used.
    link.LookupTable = "Irgendwas";
    link.LookupFormName = "PartnerWahl";
    return Bind(link);
  }
  // An input field on "Titel" with a lookup table, additional or exclusive.
  TLmxDBLookupTableEdit& BindTitle(int16_t EntryHelp) {
    nvx::forms::TLmxInputField field;
    field.Name = "Titel";
    field.ColumnName = "Titel";
    field.SetLookupTable("Partner");
    field.EntryHelpKind = EntryHelp;
    field.LookupColumns = "Name";
    return Bind(field);
  }

  QWidget page;
  controls::test::StubLookupWindow window;

private:
  // Declared after the page and hence destroyed before it: the edits leave their parent widget
  // first, and the page does not delete them a second time.
  std::vector<std::unique_ptr<TLmxDBLookupTableEdit>> edits_;
};

TEST_F(LmxLookupEdit, LinkColumnFollowsItsTargetTable) {
  TLmxDBLookupTableEdit& edit = BindLink();
  EXPECT_TRUE(edit.IsLinkColumn());
  EXPECT_EQ(edit.LookupTable(), "Partner");
  EXPECT_EQ(edit.StoredLookupTable(), "") << "the element's table is not kept";
  EXPECT_TRUE(edit.GetReadOnly(u"LookupTable"_qs));
  EXPECT_EQ(edit.GetButtonType(u"LookupTable"_qs), TLmxButtonType::None);
  EXPECT_FALSE(edit.Filter(u"LookupColumns"_qs));
  EXPECT_FALSE(edit.Filter(u"ValueListMode"_qs));
  // Setting a table by hand leaves no trace on a link column; the stored table stays empty.
  edit.SetLookupTable("Andere");
  EXPECT_EQ(edit.StoredLookupTable(), "");
  auto element = edit.CreateElement();
  // Checked before the static_cast below, which would be undefined for another element type.
  ASSERT_NE(dynamic_cast<nvx::forms::TLmxLinkField*>(element.get()), nullptr);
  edit.WriteProperties(*element);
  const auto& link = static_cast<const nvx::forms::TLmxLinkField&>(*element);
  // The table written is the column's own, not the "Irgendwas" that was read, while the form name
  // comes back as read.
  EXPECT_EQ(link.LookupTable, "Partner");
  EXPECT_EQ(link.LookupFormName, "PartnerWahl");

  // An input field's table is its own, and may be typed in the inspector.
  TLmxDBLookupTableEdit& title = BindTitle(nvx::forms::ehLookup);
  EXPECT_FALSE(title.IsLinkColumn());
  EXPECT_EQ(title.LookupTable(), "Partner");
  EXPECT_FALSE(title.GetReadOnly(u"LookupTable"_qs));
  title.SetLookupTable("Andere");
  EXPECT_EQ(title.LookupTable(), "Andere");
}

TEST_F(LmxLookupEdit, ElementBytesAndModes) {
  struct Case {
    int16_t EntryHelp;
    // DecNum carries the line count: 0 is read as one line and written back as 1, while 3 stays 3.
    uint8_t DecNum;
    TLmxValueListMode Mode;
    uint8_t LineCount;
  };
  for (const Case& c : {Case{nvx::forms::ehLookup, 0, TLmxValueListMode::vlmAdditional, 1},
                        Case{nvx::forms::ehLookupExclusive, 3, TLmxValueListMode::vlmExclusive, 3}}) {
    nvx::forms::TLmxInputField field;
    field.ColumnName = "Titel";
    field.SetLookupTable("Partner");
    field.EntryHelpKind = c.EntryHelp;
    field.DecNum = c.DecNum;
    TLmxDBLookupTableEdit& edit = Bind(field);
    EXPECT_EQ(edit.ValueListMode(), c.Mode);
    EXPECT_EQ(edit.LineCount(), c.LineCount);
    nvx::forms::TLmxInputField written;
    edit.WriteProperties(written);
    EXPECT_EQ(written.EntryHelpKind, c.EntryHelp);
    EXPECT_EQ(written.DecNum, c.LineCount);
    EXPECT_EQ(written.LookupTable, "Partner");
  }
  nvx::forms::TLmxInputField valueList;
  valueList.EntryHelpKind = nvx::forms::ehValueList;
  // This edit has no data source, and it is used again below after its ReadProperties has thrown.
  TLmxDBLookupTableEdit edit(&page);
  // A try block rather than a bare check for the exception type, because the wording of the
  // message is compared too.
  try {
    edit.ReadProperties(valueList);
    ADD_FAILURE() << "a value-list field is no lookup field";
  } catch (const ELmxMaskControl& Error) {
    EXPECT_STREQ(Error.what(), "Ilegal value for ValueListMode in TLmxLookupTableEdit.ReadProperties");
  }
  // The inspector's words: exactly "Zusätzlich" is additional, anything else exclusive.
  for (const auto& [word, mode] : {std::pair{u"Zusätzlich"_qs, TLmxValueListMode::vlmAdditional},
                                   std::pair{u"zusätzlich"_qs, TLmxValueListMode::vlmExclusive},
                                   std::pair{u"Ausschließlich"_qs, TLmxValueListMode::vlmExclusive}}) {
    // SetValue returns true whichever word it gets, so the mode has to be read back to see what
    // the word did.
    EXPECT_TRUE(edit.SetValue(u"ValueListMode"_qs, word));
    EXPECT_EQ(edit.ValueListMode(), mode) << word.toStdString();
  }
}

TEST_F(LmxLookupEdit, DisabledTakesNoTypedTextInEitherMode) {
  for (const int16_t help : {nvx::forms::ehLookup, nvx::forms::ehLookupExclusive}) {
    TLmxDBLookupTableEdit& edit = BindTitle(help);
    edit.SetLmxEnabled(false);
    EXPECT_FALSE(edit.Button().isEnabled());
    EXPECT_FALSE(edit.GetLmxEnabled());
    // The keys are sent to the inner line edit, not to the outer control, so it too has to refuse
    // them.
    QTest::keyClicks(&edit.LineEdit(), "xyz");
    EXPECT_EQ(edit.Text(), u"erste"_qs) << "entry help " << help;
    edit.SetLmxEnabled(true);
    EXPECT_TRUE(edit.Button().isEnabled());
    QTest::keyClicks(&edit.LineEdit(), "!");
    EXPECT_EQ(edit.Text(), u"erste!"_qs);
    // Drops the typed "!" so that the second mode starts from "erste" again.
    table->Cancel();
  }
}

TEST_F(LmxLookupEdit, ProgramWriteChangesTheRecordAndTheNextLeaveChecks) {
  TLmxDBLookupTableEdit& edit = BindTitle(nvx::forms::ehLookupExclusive);
  EXPECT_TRUE(LmxLookupCanLeave(window, edit)) << "unchanged: no check";
  EXPECT_TRUE(window.Checks.empty());
  TLmxMemberCall write;
  write.Input = std::u16string(u"K2");
  // Starts at -1 so that the 0 expected below has to come from the dispatch.
  int16_t result = -1;
  edit.EasyDispatch(kLmxWrite, 8, result, write);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(edit.Text(), u"K2"_qs);
  // A write by the program counts as a change since entering, which is why the second leave asks
  // the window while the first did not.
  EXPECT_TRUE(edit.ModifiedAfterEnter());
  EXPECT_TRUE(LmxLookupCanLeave(window, edit));
  ASSERT_EQ(window.Checks.size(), 1u);
  EXPECT_EQ(window.Checks[0].Text, "K2");
  EXPECT_EQ(window.Checks[0].LookupColumns, "Name");
  table->Post();
  EXPECT_EQ(Stored("Titel"), "K2");
}

TEST_F(LmxLookupEdit, LeavingAnExclusiveEdit) {
  struct Case {
    TLmxValueListMode Mode;
    bool Exists;
    bool CheckFails;
    bool CanLeave;
    // Counts the requests for a selection; Messages counts the message boxes.
    size_t Selections;
    int Messages;
  };
  // In additional mode a missing value may stay and nothing is asked. In exclusive mode an
  // existing value lets the focus go, while a missing one keeps it and opens the selection once.
  for (const Case& c : {Case{TLmxValueListMode::vlmAdditional, false, false, true, 0, 0},
                        Case{TLmxValueListMode::vlmExclusive, true, false, true, 0, 0},
                        Case{TLmxValueListMode::vlmExclusive, false, false, false, 1, 0},
                        // A failing check keeps the focus: no unchecked value passes.
                        Case{TLmxValueListMode::vlmExclusive, false, true, false, 0, 1}}) {
    // Bound as additional in each case; SetValueListMode below then puts the case's own mode in
    // its place.
    TLmxDBLookupTableEdit& edit = BindTitle(nvx::forms::ehLookup);
    edit.SetLmxName("Titel der Akte");
    edit.SetValueListMode(c.Mode);
    // The key marks the edit as changed. An unchanged exclusive edit may be left without a check,
    // and the cases would then prove nothing.
    QTest::keyClicks(&edit.LineEdit(), "x");
    window.Exists = c.Exists;
    window.CheckFails = c.CheckFails;
    // The window is shared by the cases, so requests of the case before must not be counted.
    window.Requests.clear();
    platform::ui::ModalDriver driver;
    // Set before the leave, because a modal message box would otherwise wait for a user. Cases
    // without a message leave the answer unused.
    driver.AnswerMessage(platform::ui::IdOk);
    EXPECT_EQ(LmxLookupCanLeave(window, edit), c.CanLeave);
    EXPECT_EQ(window.Requests.size(), c.Selections);
    // Stops the test on a wrong count, since the first record is read next.
    ASSERT_EQ(static_cast<int>(driver.Records().size()), c.Messages);
    if (c.Messages > 0) {
      EXPECT_EQ(driver.Records()[0].Caption, u"Fehler"_qs);
      EXPECT_EQ(driver.Records()[0].Text,
                u"Beim Verlassen des Feldes Titel der Akte ist ein Fehler aufgetreten. Bitte überprüfen Sie die "
                u"Eigenschaften des LookupTable Elements.\nTabelle Partner nicht gefunden"_qs);
    }
    // Takes back the typed "x", so the next edit starts from the stored title.
    table->Cancel();
  }
}

TEST_F(LmxLookupEdit, ButtonOpensTheSelectionAndTheChoiceIsStored) {
  TLmxDBLookupTableEdit& edit = BindTitle(nvx::forms::ehLookupExclusive);
  // The click reaches the window through this handler. It keeps a reference to the edit, which the
  // fixture holds beyond the end of the test.
  edit.OnLookup = [this, &edit](QWidget*) { LmxControlLookup(window, edit); };
  // Set before the click, as the selection runs and answers within it.
  window.Answer = "K3";
  QTest::mouseClick(&edit.Button(), Qt::LeftButton);
  ASSERT_EQ(window.Requests.size(), 1u);
  // The request carries the text shown before the choice, not the answer.
  EXPECT_EQ(window.Requests[0].Text, "erste");
  EXPECT_EQ(window.Requests[0].LookupTable, "Partner");
  EXPECT_EQ(edit.Text(), u"K3"_qs);
  table->Post();
  EXPECT_EQ(Stored("Titel"), "K3");
}

TEST_F(LmxLookupEdit, CloneKeepsSettingsButNoLookupHandler) {
  TLmxDBLookupTableEdit& edit = BindTitle(nvx::forms::ehLookupExclusive);
  // The handler has to be set here, or its absence in the copy would mean nothing. A handler can
  // be tied to one edit, as in the test before, and a copied one would then act on the original.
  edit.OnLookup = [](QWidget*) {};
  edit.Comment = "Wählen";
  edit.LookupFilter = "Name <> ''";
  edit.SetAutoEntry("Vorgabe");
  platform::ui::TUiOwner owner;
  auto* copy = dynamic_cast<TLmxDBLookupTableEdit*>(edit.Clone(&owner));
  ASSERT_NE(copy, nullptr);
  EXPECT_FALSE(copy->OnLookup);
  EXPECT_EQ(copy->Comment, "Wählen");
  EXPECT_EQ(copy->LookupFilter, "Name <> ''");
  EXPECT_EQ(copy->GetAutoEntry(), "Vorgabe");
  EXPECT_EQ(copy->ValueListMode(), TLmxValueListMode::vlmExclusive);
  EXPECT_EQ(copy->LookupColumns, "Name");
  nvx::forms::TLmxInputField written;
  // An emptied automatic entry is written as kind 0. The original is changed after the copy has
  // been compared.
  edit.SetAutoEntry("");
  edit.WriteProperties(written);
  EXPECT_EQ(written.AutoEntryKind, 0);
}

TEST_F(LmxLookupEdit, GridCellEditorIsALinkEditorOfFixedHeight) {
  TLmxLookupTableEditProperties properties([](QWidget*) {});
  std::unique_ptr<TLmxDBLookupTableEdit> editor(properties.CreateEditor(&page));
  editor->resize(80, 17);
  // No source and no element were given: the properties alone make it a link editor and pass their
  // handler on.
  EXPECT_TRUE(editor->IsLinkColumn());
  EXPECT_TRUE(editor->OnLookup);
  // Three lines must not enlarge the editor: it keeps the height of 17 set above.
  editor->SetLineCount(3);
  EXPECT_EQ(editor->height(), 17);
}

} // namespace
