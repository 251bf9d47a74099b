// The relation edit over a real relation column: keys shown one per line,
// the scroll bar by line count, typed lines stored as keys, the language's
// "/" form, and the selection window's answers.
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "controls/lookup/LmxControlsRelation.h"
#include "controls/lookup/LmxLookupWindow.h"
#include "forms/model/LmxMask.h"
#include "platform/ui/UiPpi.h"
#include "tests/controls/lookup/LookupTestDatabase.h"
#include "tests/controls/lookup/StubLookupWindow.h"

using namespace controls;

namespace {

// The fixture binds relation edits to the single "Akten" record of a fresh database, and its tests
// drive them by key presses, the language's dispatch or a stub selection window. Text put into an
// edit keeps its line form, blank lines included; the slash form without empty keys is checked
// after table->Post(), when Stored reads the column through a second data set. A test therefore
// has to post before it asks Stored about a change. The edits share one data source and stay bound
// until the fixture is destroyed.
class LmxRelationEdit : public controls::test::LookupTableTest {
protected:
  // A relation edit on "Partners", bound before its element is read (as the factory does).
  TLmxDBRelationEdit& Bind(uint8_t LineCount) {
    auto edit = std::make_unique<TLmxDBRelationEdit>(&page);
    edit->SetDataSource(&source);
    nvx::forms::TLmxRelationField element;
    element.Name = "Partner der Akte";
    element.ColumnName = "Partners";
    // The element carries the line count in DecNum: Bind(4) gives an edit whose LineCount() is 4.
    element.DecNum = LineCount;
    edit->ReadProperties(element);
    // The vector holds pointers, so the reference returned here stays valid when a later Bind
    // makes the vector grow.
    edits_.push_back(std::move(edit));
    return *edits_.back();
  }
  // Replaces the whole text by key events. Ctrl+Return separates the entries because a plain
  // Return does not break the line; {"K1", "", "K2"} sends it twice in a row and leaves a blank
  // line between the keys.
  static void Type(TLmxDBRelationEdit& Edit, const std::vector<std::string>& Lines) {
    QPlainTextEdit& inner = Edit.InnerEdit();
    inner.selectAll();
    QTest::keyClick(&inner, Qt::Key_Delete);
    for (size_t i = 0; i < Lines.size(); ++i) {
      if (i > 0) QTest::keyClick(&inner, Qt::Key_Return, Qt::ControlModifier);
      QTest::keyClicks(&inner, QString::fromStdString(Lines[i]));
    }
  }

  QWidget page;
  controls::test::StubLookupWindow window;

private:
  // Declared after page and so destroyed before it: each edit is gone before its parent widget
  // would free its children.
  std::vector<std::unique_ptr<TLmxDBRelationEdit>> edits_;
};

TEST(LmxRelationText, LinesBecomeKeysWithoutEmptyOnes) {
  struct Case {
    const char16_t* Lines;
    const char* Stored;
  };
  // Line feeds, CR LF pairs and the paragraph separator U+2029 split the text alike, and leading,
  // doubled or trailing breaks yield no key. The last case shows that stored text has one byte per
  // character here: ü becomes the byte FC, not a UTF-8 pair.
  for (const Case& c : {Case{u"K1\nK2", "K1/K2"}, Case{u"K1\n\nK2", "K1/K2"}, Case{u"K1\n\n\nK2", "K1/K2"},
                        Case{u"\nK1\n", "K1"}, Case{u"K1\r\nK2\r\n", "K1/K2"}, Case{u"K1\u2029K2", "K1/K2"},
                        Case{u"", ""}, Case{u"Müller", "M\xFCller"}}) {
    EXPECT_EQ(RelationLinesToValue(QString::fromUtf16(c.Lines)), c.Stored) << QString::fromUtf16(c.Lines).toStdString();
  }
  EXPECT_EQ(RelationValueToLines("K1/K2/K3"), u"K1\nK2\nK3"_qs);
}

TEST_F(LmxRelationEdit, ShowsOneKeyPerLineAndTheScrollBarBeyondLineCount) {
  struct Case {
    uint8_t LineCount;
    bool ScrollBar;
  };
  // The record lists three keys: two visible lines are too few and need the bar, three are just
  // enough, and zero lines count as too few.
  for (const Case& c : {Case{2, true}, Case{3, false}, Case{0, true}}) {
    TLmxDBRelationEdit& edit = Bind(c.LineCount);
    EXPECT_EQ(edit.Lines(), u"K1\nK2\nK3"_qs);
    EXPECT_EQ(edit.InnerEdit().verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn, c.ScrollBar)
        << "LineCount " << int(c.LineCount);
    EXPECT_EQ(edit.LineCount(), c.LineCount) << "read unchanged, 0 included";
  }
  // The height follows the line count; 0 leaves the border alone.
  TLmxDBRelationEdit& none = Bind(0);
  TLmxDBRelationEdit& three = Bind(3);
  const int line = platform::ui::UiTextHeight(three.InnerEdit().font());
  // Both heights include the same border, so subtracting cancels it and leaves three text lines in
  // the inner edit's own font.
  EXPECT_EQ(three.height() - none.height(), 3 * line);
  EXPECT_LT(none.height(), line);
}

TEST_F(LmxRelationEdit, TypedLinesAreStoredAsKeysReadBackThroughTheEngine) {
  TLmxDBRelationEdit& edit = Bind(3);
  Type(edit, {"K1", "", "K2"});
  EXPECT_EQ(edit.Lines(), u"K1\n\nK2"_qs);
  EXPECT_TRUE(edit.ModifiedAfterEnter());
  table->Post();
  EXPECT_EQ(Stored("Partners"), "K1/K2");
}

TEST_F(LmxRelationEdit, ReturnNeverBreaksTheLine) {
  TLmxDBRelationEdit& edit = Bind(3);
  // With the cursor at the end, a break that slipped through would show as an extra line after K3.
  edit.InnerEdit().moveCursor(QTextCursor::End);
  QTest::keyClick(&edit.InnerEdit(), Qt::Key_Return);
  QTest::keyClick(&edit.InnerEdit(), Qt::Key_Enter);
  EXPECT_EQ(edit.Lines(), u"K1\nK2\nK3"_qs);
}

TEST_F(LmxRelationEdit, LanguageReadsTheSlashFormAndWritesLines) {
  TLmxDBRelationEdit& edit = Bind(3);
  TLmxMemberCall read;
  // Starts at -1 so that the 0 expected below can only come from the call.
  int16_t result = -1;
  edit.EasyDispatch(kLmxRead, 8, result, read);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(std::get<std::u16string>(read.Output), u"K1/K2/K3");

  TLmxMemberCall write;
  // Three slashes become three line feeds, hence two blank lines in the edit; storing drops them
  // and leaves K3/K1.
  write.Input = std::u16string(u"K3///K1");
  edit.EasyDispatch(kLmxWrite, 8, result, write);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(edit.Lines(), u"K3\n\n\nK1"_qs);
  EXPECT_TRUE(edit.ModifiedAfterEnter());
  table->Post();
  EXPECT_EQ(Stored("Partners"), "K3/K1") << "no empty key is ever stored";
}

TEST_F(LmxRelationEdit, SelectionWindowAnswers) {
  struct Case {
    bool Editing;
    std::optional<std::string> Answer;
    const char* Stored; // null: the value as it was
    int Selections;
  };
  // No answer means the window was cancelled and the value stays, while an empty answer clears the
  // relation. Outside editing mode the window is not even asked, so the K2 waiting there has no
  // effect.
  for (const Case& c : {Case{true, std::nullopt, nullptr, 1}, Case{true, "K3/K1", "K3/K1", 1},
                        Case{true, "", "", 1}, Case{false, "K2", nullptr, 0}}) {
    // Earlier cases change the record, for example to K3/K1 or to nothing, so each case first
    // restores the three keys.
    table->Edit();
    table->FieldByName("Partners").SetAsString("K1/K2/K3");
    table->Post();
    const std::string before = Stored("Partners"); // the engine's order of the three keys
    TLmxDBRelationEdit& edit = Bind(3);
    edit.Comment = "Partner wählen";
    window.Editing = c.Editing;
    window.Answer = c.Answer;
    window.Requests.clear();
    edit.OnLookup = [this, &edit](QWidget*) { LmxControlLookupRelation(window, edit); };
    edit.Lookup();
    ASSERT_EQ(static_cast<int>(window.Requests.size()), c.Selections);
    if (c.Selections > 0) {
      EXPECT_EQ(window.Requests[0].Text, before);
      EXPECT_EQ(window.Requests[0].LookupTable, "Partner");
      EXPECT_EQ(window.Requests[0].Comment, "Partner wählen");
    }
    // A cancelled or refused selection can leave the data set browsing, with nothing to post.
    if (table->State() != platform::dataset::TDataSetState::dsBrowse) table->Post();
    EXPECT_EQ(Stored("Partners"), c.Stored != nullptr ? c.Stored : before) << "answer " << c.Answer.value_or("<cancelled>");
  }
}

TEST_F(LmxRelationEdit, ElementRoundTripKeepsSettingsButNotTheControlsOwnTexts) {
  TLmxDBRelationEdit& edit = Bind(4);
  edit.LookupFormName = "PartnerAuswahl";
  edit.LookupFilter = "Name > 'K'";
  edit.LookupIndexName = "Name";
  edit.Comment = "Partner";
  edit.SetErrorMessage("nur im Control");
  edit.SetOnClickAction("Klick");
  edit.SetAlignment(TLmxAlignment::taRightJustify);
  // The test never sets this name: it is the table the relation column was defined with, which is
  // why the property is read-only.
  EXPECT_EQ(edit.LookupTable(), "Partner");
  EXPECT_TRUE(edit.GetReadOnly(u"LookupTable"_qs));
  platform::ui::TUiOwner owner;
  auto* copy = dynamic_cast<TLmxDBRelationEdit*>(edit.Clone(&owner));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->LineCount(), 4);
  EXPECT_EQ(copy->LookupFormName, "PartnerAuswahl");
  EXPECT_EQ(copy->LookupFilter, "Name > 'K'");
  EXPECT_EQ(copy->LookupIndexName, "Name");
  EXPECT_EQ(copy->Comment, "Partner");
  EXPECT_EQ(copy->Alignment(), TLmxAlignment::taRightJustify);
  // The error message, click action and lookup callback set on the original do not reach the copy,
  // unlike the lookup settings checked above.
  EXPECT_EQ(copy->GetErrorMessage(), "");
  EXPECT_EQ(copy->GetOnClickAction(), "");
  EXPECT_FALSE(copy->OnLookup);
  nvx::forms::TLmxInputField wrong;
  EXPECT_THROW(edit.ReadProperties(wrong), ELmxMaskControl);
}

TEST_F(LmxRelationEdit, InspectorListsRelationColumnsOnly) {
  TLmxDBRelationEdit& edit = Bind(3);
  // "Akten" also has a link, a text and two memo columns; none of them may be offered.
  EXPECT_EQ(edit.GetValuesList(u"DataField"_qs), QStringList{u"Partners"_qs});
  EXPECT_FALSE(edit.Filter(u"Height"_qs));
  EXPECT_TRUE(edit.Filter(u"LineCount"_qs));
  EXPECT_EQ(edit.GetButtonType(u"ErrorMessage"_qs), TLmxButtonType::Dialog);
}

} // namespace
