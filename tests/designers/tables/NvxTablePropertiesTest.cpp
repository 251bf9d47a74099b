// The table settings and the two property editors: the designer's limits
// (level, password, size, decimal places), the protection taken from a
// table and handed back, what leaving an input stores, and read-only use.

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include "api/dataset/NvxFieldDefs.h"
#include "designers/tables/NvxColumnPropsEditor.h"
#include "designers/tables/NvxTableProperties.h"
#include "designers/tables/NvxTablePropsEditor.h"
#include "platform/dataset/FieldDef.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/ModalDriver.h"
#include "tests/designers/tables/TableDesignerFixture.h"

using designers::ENvxTableDesigner;
using designers::TColumnPropertyEditor;
using designers::TNvxTableProperties;
using designers::TTablePropertyEditor;
using designers::tabletest::LeaveInput;
using designers::tabletest::TypeIntoAndLeave;
using nvx::dataset::TNvxDataType;
using platform::ui::ModalDriver;

namespace {

// Runs Action and turns its outcome into text, so accepted and refused settings can be compared in
// one column of a case table. An exception of another type passes through and fails the calling
// test.
std::string TableSettingRefusal(const std::function<void()>& Action) {
  try {
    Action();
  } catch (const ENvxTableDesigner& error) {
    return error.what();
  }
  return "taken";
}

} // namespace

// Under temClassic the key is split at its last semicolon: "a;b;9" gives password "a;b" and number
// 9, and a tail that is no number, as in "geheim;x", gives 0. Without a semicolon the whole text
// counts as the number, so "123" gives 123 with an empty password and "abc" gives neither.
// temRijndael and temBlowfish take the whole key as the password, semicolons included, while
// temNone and temDefault yield nothing.
TEST(NvxTableProperties, SecurityOfATableGivesPasswordAndKeyNumber) {
  const struct {
    TNvxEncryptionMethod Method;
    std::u16string Key;
    std::u16string Password;
    uint32_t Code;
  } cases[] = {
      {temClassic, u"geheim;17", u"geheim", 17},
      {temClassic, u"geheim;x", u"geheim", 0},
      {temClassic, u"abc", u"", 0},
      {temClassic, u"123", u"", 123},
      {temClassic, u"a;b;9", u"a;b", 9},
      {temRijndael, u"k", u"k", 0},
      {temBlowfish, u"lang;12", u"lang;12", 0},
      {temNone, u"egal", u"", 0},
      {temDefault, u"egal", u"", 0},
  };
  for (const auto& c : cases) {
    TNvxTableProperties properties;
    properties.SetSecurity(c.Method, c.Key);
    EXPECT_EQ(properties.Password(), c.Password) << static_cast<int>(c.Method);
    EXPECT_EQ(properties.Code(), c.Code) << static_cast<int>(c.Method);
    // Untouched, the table keeps its own method and key.
    EXPECT_EQ(properties.SecurityLevel(), c.Method);
    EXPECT_EQ(properties.Key(), c.Key);
  }
}

// The key is put together again from password and number, with the number added only under
// temClassic: "neu" and 5 become "neu;5". Where no method was chosen, a new password on an
// unprotected table brings temClassic, a table that already has a method keeps it, and an emptied
// password ends in temNone with an empty key.
TEST(NvxTableProperties, ChangedProtectionIsWhatTheUserSet) {
  const struct {
    TNvxEncryptionMethod TableMethod;
    std::u16string Password;
    uint32_t Code;
    TNvxEncryptionMethod Method; // temDefault: not chosen
    TNvxEncryptionMethod Expected;
    std::u16string Key;
  } cases[] = {
      {temNone, u"neu", 5, temDefault, temClassic, u"neu;5"},
      {temRijndael, u"neu", 0, temDefault, temRijndael, u"neu"},
      {temRijndael, u"", 0, temDefault, temNone, u""},
      {temNone, u"x", 0, temBlowfish, temBlowfish, u"x"},
      {temClassic, u"x", 7, temClassic, temClassic, u"x;7"},
  };
  for (const auto& c : cases) {
    TNvxTableProperties properties;
    // The starting key differs from what each row sets afterwards, so SecurityChanged has a real
    // difference to report. Under temClassic "alt;1" reads as password "alt" and number 1, under
    // temRijndael as the password "alt;1".
    properties.SetSecurity(c.TableMethod, c.TableMethod == temNone ? u"" : u"alt;1");
    // SetMethod is skipped for temDefault rows, because calling it would count as a choice and the
    // method would no longer be derived from the table and the password.
    if (c.Method != temDefault) properties.SetMethod(c.Method);
    properties.SetPassword(c.Password);
    properties.SetCode(c.Code);
    EXPECT_TRUE(properties.SecurityChanged());
    EXPECT_EQ(properties.SecurityLevel(), c.Expected);
    EXPECT_EQ(properties.Key(), c.Key);
  }
}

TEST(NvxTableProperties, LimitsOfLevelAndPassword) {
  TNvxTableProperties properties;
  EXPECT_EQ(properties.TableLevel(), 2);
  // The rows run in order on the one properties object above, so state carries over from row to
  // row. The checks after the loop rely on level 3 and the ten-character password being the last
  // values accepted; reordering the rows changes what they must expect.
  const struct {
    std::function<void(TNvxTableProperties&)> Set;
    const char* Expected;
  } cases[] = {
      {[](TNvxTableProperties& p) { p.SetTableLevel(0); }, "Version must be between 1 and 3."},
      {[](TNvxTableProperties& p) { p.SetTableLevel(4); }, "Version must be between 1 and 3."},
      {[](TNvxTableProperties& p) { p.SetTableLevel(1); }, "taken"},
      {[](TNvxTableProperties& p) { p.SetTableLevel(3); }, "taken"},
      {[](TNvxTableProperties& p) { p.SetPassword(u"12345678901"); }, "Maximum length of password is 10 characters."},
      {[](TNvxTableProperties& p) { p.SetPassword(u"1234567890"); }, "taken"},
  };
  for (const auto& c : cases) EXPECT_EQ(TableSettingRefusal([&] { c.Set(properties); }), c.Expected);
  EXPECT_EQ(properties.TableLevel(), 3) << "a refused level keeps the last one taken";
  EXPECT_EQ(properties.Password(), u"1234567890") << "a refused password keeps the last one taken";
}

// ---- the column editor

class NvxColumnEditor : public testing::Test {
protected:
  // The definitions are handed over before a test shows one of them. OnChange is counted so that
  // tests can tell a stored value from a refused one, and the "Name" returned here reappears as
  // the Specification of a column switched to dtAutoInc.
  NvxColumnEditor() {
    editor.SetFieldDefs(&defs);
    editor.OnChange = [this] { ++changes; };
    editor.OnGetDefaultDisplay = [] { return std::string("Name"); };
  }
  // Adds a column and makes it the one being edited. Names follow the count, so the second call in
  // a test gives "Spalte2". Tests go on using the returned reference after further columns have
  // been added.
  nvx::dataset::TNvxFieldDef& Show(TNvxDataType Type, int32_t Size = 0) {
    nvx::dataset::TNvxFieldDef& def = defs.Add("Spalte" + std::to_string(defs.GetCount() + 1), Type, false, Size);
    editor.SetFieldDef(&def);
    return def;
  }

  // Declared ahead of defs, which takes its address, and of the editor, which is given defs.
  // Members are destroyed in reverse order, so the editor goes first and the definitions outlive
  // it.
  platform::dataset::TFieldDefs framework{nullptr};
  nvx::dataset::TNvxFieldDefs defs{nullptr, &framework};
  TColumnPropertyEditor editor;
  int changes = 0;
};

TEST_F(NvxColumnEditor, SizesAndDecimalPlacesWithinTheirRanges) {
  const struct {
    TNvxDataType Type;
    bool Precision;
    const char* Text;
    const char* Message; // nullptr: taken
  } cases[] = {
      {TNvxDataType::dtString, false, "0", "Size must be between 1 and 255."},
      {TNvxDataType::dtString, false, "256", "Size must be between 1 and 255."},
      {TNvxDataType::dtString, false, "1", nullptr},
      {TNvxDataType::dtString, false, "255", nullptr},
      {TNvxDataType::dtWideString, false, "0", "Size must be between 1 and 255."},
      {TNvxDataType::dtString, false, "zehn", "'zehn' is not a valid integer value"},
      {TNvxDataType::dtFloat, true, "10", "Precision must be between 0 and 9."},
      {TNvxDataType::dtFloat, true, "0", nullptr},
      {TNvxDataType::dtFloat, true, "9", nullptr},
  };
  for (const auto& c : cases) {
    // A fresh driver for each row keeps Records limited to that row's dialogs. The answer has to
    // be queued before the input is left, since the refusal opens a modal message in the middle of
    // that call.
    ModalDriver driver;
    if (c.Message != nullptr) driver.AnswerMessage(platform::ui::IdOk);
    nvx::dataset::TNvxFieldDef& def = Show(c.Type, c.Type == TNvxDataType::dtFloat ? 0 : 20);
    const int before = c.Precision ? def.Precision() : def.Size();
    // Reset after Show, so the count covers just the typing and leaving that follow: one change
    // for a stored value, none for a refused one.
    changes = 0;
    TypeIntoAndLeave(c.Precision ? editor.PrecisionEdit : editor.SizeEdit, QString::fromLatin1(c.Text));
    const int after = c.Precision ? def.Precision() : def.Size();
    if (c.Message == nullptr) {
      EXPECT_EQ(after, std::stoi(c.Text)) << c.Text;
      EXPECT_EQ(changes, 1) << c.Text;
      EXPECT_TRUE(driver.Records().empty()) << c.Text;
    } else {
      // For "256" the column started with size 20, so the definition must still hold 20, OnChange
      // stays silent, one message appears and the edit shows "20" again.
      EXPECT_EQ(after, before) << c.Text << ": a refused value is not stored";
      EXPECT_EQ(changes, 0) << c.Text;
      ASSERT_EQ(driver.Records().size(), 1u) << c.Text;
      EXPECT_EQ(driver.Records()[0].Text.toStdString(), c.Message);
      EXPECT_EQ((c.Precision ? editor.PrecisionEdit : editor.SizeEdit)->text(), QString::number(before))
          << "the stored value is shown again";
    }
  }
}

TEST_F(NvxColumnEditor, TypeSettingsAreStoredInTheirForm) {
  // The auto-number display: shown with ",", stored with ";".
  nvx::dataset::TNvxFieldDef& counter = Show(TNvxDataType::dtAutoInc);
  // The editor itself is not shown in this test, so isVisible would be false for all its panels.
  // isVisibleTo asks whether the panel would appear if the editor did.
  EXPECT_TRUE(editor.AutoIncPanel->isVisibleTo(&editor));
  EXPECT_FALSE(editor.CalculatedFieldPanel->isVisibleTo(&editor));
  // Setting the text alone does not stand for finished input; the focus-out event sent by
  // LeaveInput is what makes the editor store it.
  editor.IndicationComboBox->setEditText(u"A,B"_qs);
  LeaveInput(editor.IndicationComboBox);
  EXPECT_EQ(counter.Specification(), "A;B");
  // Showing the same definition again makes the editor read it back, which covers the opposite
  // conversion from ";" to ",".
  editor.SetFieldDef(&counter);
  EXPECT_EQ(editor.IndicationComboBox->currentText(), u"A,B"_qs);
  QTest::mouseClick(editor.UniqueCheckBox, Qt::LeftButton);
  LeaveInput(editor.UniqueCheckBox);
  EXPECT_TRUE(counter.IsSpecial());

  // Choices: one a line, kept as a comma text (quoted where needed).
  nvx::dataset::TNvxFieldDef& choice = Show(TNvxDataType::dtEnum);
  editor.EnumMemo->setPlainText(u"rot\ngrün blau\nX,Y"_qs);
  LeaveInput(editor.EnumMemo);
  // "grün blau" is quoted for its space and "X,Y" for its comma, while "rot" stays bare. The ü is
  // expected as the single byte FC, so the stored text is not UTF-8.
  EXPECT_EQ(choice.Specification(), "rot,\"gr\xFCn blau\",\"X,Y\"");

  // "Unterscheidung zwischen 0 und leer" checked is a column that may be empty.
  nvx::dataset::TNvxFieldDef& number = Show(TNvxDataType::dtInteger);
  number.SetRequired(true);
  // Required was changed behind the editor's back, so the definition is shown again to bring the
  // check box up to date before it is clicked.
  editor.SetFieldDef(&number);
  EXPECT_FALSE(editor.NullableCheckBox->isChecked());
  QTest::mouseClick(editor.NullableCheckBox, Qt::LeftButton);
  LeaveInput(editor.NullableCheckBox);
  EXPECT_FALSE(number.Required());

  // A link: its table, and "Index über Koppelfeld erstellen" unchecked is IsSpecial.
  nvx::dataset::TNvxFieldDef& link = Show(TNvxDataType::dtLink);
  EXPECT_TRUE(editor.LinkIndexCheckBox->isEnabled());
  editor.LinkedTableBox->setEditText(u"Kunden"_qs);
  LeaveInput(editor.LinkedTableBox);
  editor.LinkIndexCheckBox->setChecked(false);
  LeaveInput(editor.LinkIndexCheckBox);
  EXPECT_EQ(link.Specification(), "Kunden");
  EXPECT_TRUE(link.IsSpecial());
  nvx::dataset::TNvxFieldDef& relation = Show(TNvxDataType::dtRelation);
  EXPECT_FALSE(editor.LinkIndexCheckBox->isEnabled()) << "relations have no link index";
  // The file button names the chosen table without folder and extension.
  {
    ModalDriver driver;
    // Queued before the click, because the click opens the file dialog and does not return until
    // it has been answered.
    driver.AnswerOpenFile(u"/daten/kunden/Orte.dat"_qs);
    QTest::mouseClick(editor.FileBtn, Qt::LeftButton);
    LeaveInput(editor.FileBtn);
    EXPECT_EQ(relation.Specification(), "Orte");
  }

  // A calculation sets the calculated flag exactly while there is one.
  nvx::dataset::TNvxFieldDef& total = Show(TNvxDataType::dtFloat);
  TypeIntoAndLeave(editor.CalcFieldExpressionEdit, u"Menge*2"_qs);
  EXPECT_EQ(total.CalcExpression(), "Menge*2");
  EXPECT_TRUE(total.InternalCalcField());
  TypeIntoAndLeave(editor.CalcFieldExpressionEdit, QString());
  EXPECT_FALSE(total.InternalCalcField());
}

TEST_F(NvxColumnEditor, ChangingTheTypeKeepsNamePositionAndColumnNumber) {
  Show(TNvxDataType::dtInteger);
  nvx::dataset::TNvxFieldDef& middle = Show(TNvxDataType::dtString, 30);
  // The column gets neighbours on both sides and a number of its own. A replacement that was
  // merely appended would land at index 2 instead of 1 and show up in the checks.
  middle.SetColumnNo(2);
  Show(TNvxDataType::dtDate);
  editor.SetFieldDef(&middle);
  const struct {
    // The steps add up from row to row, each starting at the type the previous row left: 15 down,
    // 6 up and 9 up come to zero, which is why the last row is back at dtString. Its size is then
    // 20 and not the original 30.
    int Steps; // key presses down the type list from Zeichenkette
    TNvxDataType Type;
    int32_t Size;
    std::string Specification;
  } cases[] = {
      {15, TNvxDataType::dtWideString, 20, ""}, // the data set's default size
      {-6, TNvxDataType::dtAutoInc, 0, "Name"}, // the display column comes from the designer
      {-9, TNvxDataType::dtString, 20, ""},     // the data set's default size
  };
  for (const auto& c : cases) {
    for (int i = 0; i < std::abs(c.Steps); ++i)
      QTest::keyClick(editor.DataTypeBox, c.Steps > 0 ? Qt::Key_Down : Qt::Key_Up);
    ASSERT_NE(editor.FieldDef(), nullptr);
    // Read afresh through the editor instead of through middle, so the checks hold even if
    // changing the type puts another definition object in place of the old one.
    const nvx::dataset::TNvxFieldDef& now = *editor.FieldDef();
    EXPECT_EQ(now.DataTypeNvx(), c.Type);
    EXPECT_EQ(now.Name(), "Spalte2");
    EXPECT_EQ(framework.IndexOf("Spalte2"), 1);
    EXPECT_EQ(now.ColumnNo(), 2);
    EXPECT_EQ(now.Size(), c.Size);
    EXPECT_EQ(now.Specification(), c.Specification);
    // Still three definitions: the change of type neither leaves the old column behind nor drops
    // one.
    EXPECT_EQ(defs.GetCount(), 3);
  }
}

TEST_F(NvxColumnEditor, ReadOnlyTakesNoInput) {
  Show(TNvxDataType::dtLink);
  editor.SetReadOnly(true);
  // An editable combo box contains a line edit of its own. Those are left out here because the
  // combo box as a whole must be disabled, which is checked below.
  for (QLineEdit* edit : editor.findChildren<QLineEdit*>())
    if (qobject_cast<QComboBox*>(edit->parent()) == nullptr) {
      EXPECT_TRUE(edit->isReadOnly());
    }
  for (QPlainTextEdit* memo : editor.findChildren<QPlainTextEdit*>()) EXPECT_TRUE(memo->isReadOnly());
  for (QWidget* input : editor.findChildren<QComboBox*>()) EXPECT_FALSE(input->isEnabled());
  for (QWidget* input : editor.findChildren<QCheckBox*>()) EXPECT_FALSE(input->isEnabled());
  for (QWidget* input : editor.findChildren<QToolButton*>()) EXPECT_FALSE(input->isEnabled());
  // Showing another definition keeps it so.
  nvx::dataset::TNvxFieldDef& text = defs.Add("Text", TNvxDataType::dtString, false, 20);
  editor.SetFieldDef(&text);
  EXPECT_FALSE(editor.DataTypeBox->isEnabled());
  // A digit accepted after the displayed 20 would make 209, which lies within 1 to 255. An
  // unchanged size therefore comes from the read-only state and not from the range check.
  QTest::keyClicks(editor.SizeEdit, u"9"_qs);
  LeaveInput(editor.SizeEdit);
  EXPECT_EQ(text.Size(), 20);
}

// ---- the table editor

TEST(NvxTableEditor, ShowsStoresAndRefusesSettings) {
  TNvxTableProperties properties;
  properties.SetSecurity(temClassic, u"geheim;17");
  // Level 3 is set before the editor loads the properties, because the language driver is offered
  // from that level on.
  properties.SetTableLevel(3);
  properties.SetLangDriver("DEU");
  TTablePropertyEditor editor;
  editor.SetProperties(&properties);
  EXPECT_EQ(editor.PasswordEdit->echoMode(), QLineEdit::Password);
  EXPECT_EQ(editor.PasswordEdit->text(), u"geheim"_qs);
  EXPECT_EQ(editor.KeyEdit->text(), u"17"_qs);
  EXPECT_EQ(editor.MethodComboBox->count(), 7) << "every method is offered";
  EXPECT_EQ(editor.MethodComboBox->currentText(), u"Klassisch"_qs);
  EXPECT_EQ(editor.LangDriverEdit->text(), u"DEU"_qs);

  ModalDriver driver;
  // Two answers for the two refusals to come, the eleven-character password and the key number
  // "x1". The valid inputs in between must raise no message, which the count of two records
  // confirms.
  driver.AnswerMessage(platform::ui::IdOk);
  driver.AnswerMessage(platform::ui::IdOk);
  TypeIntoAndLeave(editor.PasswordEdit, u"12345678901"_qs);
  EXPECT_EQ(properties.Password(), u"geheim");
  EXPECT_EQ(editor.PasswordEdit->text(), u"geheim"_qs);
  TypeIntoAndLeave(editor.PasswordEdit, u"1234567890"_qs);
  EXPECT_EQ(properties.Password(), u"1234567890");
  TypeIntoAndLeave(editor.KeyEdit, u"x1"_qs);
  EXPECT_EQ(properties.Code(), 17u);
  // An emptied key number is valid input and stores 0, unlike "x1", which is refused and leaves 17
  // in place.
  TypeIntoAndLeave(editor.KeyEdit, QString());
  EXPECT_EQ(properties.Code(), 0u);
  ASSERT_EQ(driver.Records().size(), 2u);
  EXPECT_EQ(driver.Records()[0].Text, u"Maximum length of password is 10 characters."_qs);
  EXPECT_EQ(driver.Records()[1].Text, u"'x1' is not a valid integer value"_qs);

  // Below level 3 there is no language driver to give; the stored one stays.
  QTest::keyClick(editor.TableLevelComboBox, Qt::Key_Up);
  EXPECT_EQ(properties.TableLevel(), 2);
  EXPECT_FALSE(editor.LangDriverEdit->isEnabled());
  EXPECT_TRUE(editor.LangDriverEdit->text().isEmpty());
  EXPECT_EQ(properties.LangDriver(), "DEU");

  editor.SetReadOnly(true);
  EXPECT_TRUE(editor.PasswordEdit->isReadOnly());
  EXPECT_TRUE(editor.KeyEdit->isReadOnly());
  EXPECT_TRUE(editor.LangDriverEdit->isReadOnly());
  EXPECT_FALSE(editor.TableLevelComboBox->isEnabled());
  EXPECT_FALSE(editor.MethodComboBox->isEnabled());
  // The keys and the focus-out event still reach the edit, so this checks that leaving a read-only
  // input stores nothing new.
  TypeIntoAndLeave(editor.PasswordEdit, u"anders"_qs);
  EXPECT_EQ(properties.Password(), u"1234567890");
}
