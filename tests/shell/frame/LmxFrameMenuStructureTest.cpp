// "Menüstruktur" of the form editor opened by the frame: the menu editor
// knows the form's procedures, so a menu, tool bar and shortcuts bound to
// them survive OK, and a new item can be bound to one.

#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include "designers/formeditor/LmxFormEditorFrm.h"
#include "designers/inspector/LmxComponentInspector.h"
#include "designers/inspector/LmxInspectorEditor.h"
#include "designers/menuedit/LmxMenuEditForm.h"
#include "forms/model/LmxMask.h"
#include "shell/frame/LmxFrameActions.h"
#include "tests/shell/frame/SampleFrameTest.h"

namespace frametest {
namespace {

using namespace nvx::forms;

// A procedure of the sample's customer module, as the form's action list names it.
constexpr const char* kGreeting = "Kunden-Modul.Begruessung";
constexpr const char* kOnOpen = "Kunden-Modul.OnOpenProject";

// Types Text into the inspector's row and presses Enter.
void Enter(designers::TLmxComponentInspector& Inspector, const QString& Name, const QString& Text) {
  // A failed ASSERT returns from this helper only, so the caller carries on with its next step.
  const int index = Inspector.IndexOf(Name);
  ASSERT_GE(index, 0) << Name.toStdString();
  // The cast is unchecked: the named row must have a TLmxInspectorEditor. Only its line edit is
  // tested for null.
  QLineEdit* line = static_cast<designers::TLmxInspectorEditor*>(Inspector.Editor(index))->LineEdit();
  ASSERT_NE(line, nullptr) << Name.toStdString();
  line->setFocus();
  // With the old value selected, the typed text replaces it instead of being added to it.
  line->selectAll();
  QTest::keyClicks(line, Text);
  QTest::keyClick(line, Qt::Key_Return);
}

class FrameMenuStructureTest : public SampleFrameTest {
protected:
  void SetUp() override {
    ShowFrame();
    OpenSampleProject();
  }
  std::string FormFile() const { return dir_.File("Beispiel") + "/Kunden-Formular.frm"; }
};

TEST_F(FrameMenuStructureTest, ItemsButtonsAndShortcutsBoundToProceduresSurviveAndNewOnesBind) {
  {
    // The block ends this mask's life before the editor opens the same file, so the bindings reach
    // the editor through the file alone.
    TLmxMask form;
    LoadFormFile(form, FormFile());
    form.MenuFilter->NoFilter = false;
    auto item = TMenuFilter::CreateItem(kUserActionCommand);
    item->Caption = "Rechnen";
    // The cast relies on CreateItem returning a TAdditionalFilterItem for kUserActionCommand; the
    // check after saving picks the items out by that same type.
    static_cast<TAdditionalFilterItem&>(*item).ActionText = kGreeting;
    form.MenuFilter->Items.push_back(std::move(item));
    form.ToolbarFilter->NoFilter = false;
    TToolDef& button = form.ToolbarFilter->Buttons.emplace_back();
    button.Command = kUserActionCommand;
    button.Text = kGreeting;
    form.AccelFilter->NoFilter = false;
    TAccelDef& key = form.AccelFilter->Shortcuts.emplace_back();
    key.Command = kUserActionCommand;
    key.Key = 0x74; // F5
    key.Text = kGreeting;
    SaveFormFile(form, FormFile());
  }
  // The project compiled, as the procedures are listed from its program.
  frame_->Actions().Action("ActFileApplicationCompile")->trigger();
  // The last argument 1 asks for the form's editor; with 0 the same element opens as a data
  // window.
  auto* editor = dynamic_cast<designers::TLmxFormEditorForm*>(Open("Kunden.Kundenformular", 4, 1));
  ASSERT_NE(editor, nullptr);
  QAction* structure = nullptr;
  for (QAction* action : editor->actions())
    if (action->objectName() == QLatin1String("ActEditMenuStructure")) structure = action;
  ASSERT_NE(structure, nullptr);

  // The answer is queued before the trigger below, because the dialog is modal and this lambda
  // runs while trigger() is still waiting.
  driver_.AnswerDialog([](QDialog& Dialog) {
    auto& menus = dynamic_cast<designers::TLmxMenuEditForm&>(Dialog);
    QTreeWidget& tree = menus.MenuTree();
    // The one child is "Rechnen", read back from the form file.
    EXPECT_EQ(tree.topLevelItem(0)->childCount(), 1);
    // A new item under the root, bound to another procedure.
    tree.setCurrentItem(tree.topLevelItem(0));
    menus.Tabs().setCurrentIndex(0);
    QPushButton* sub = menus.Button(0, QStringLiteral("Unterordnen"));
    // ASSERT_NE would not compile here, as it returns no value from a lambda that returns int;
    // hence EXPECT_NE and the return by hand.
    EXPECT_NE(sub, nullptr);
    if (sub == nullptr) return static_cast<int>(QDialog::Rejected);
    QTest::mouseClick(sub, Qt::LeftButton);
    Enter(menus.MenuInspector(), QStringLiteral("Caption"), QStringLiteral("Starten"));
    // The procedure name is typed as the Command, yet is expected in the saved item's ActionText.
    Enter(menus.MenuInspector(), QStringLiteral("Command"), QString::fromLatin1(kOnOpen));
    menus.accept();
    return menus.result();
  });
  structure->trigger();
  // Zero proves that the dialog came up; otherwise the expectations inside the lambda would have
  // been skipped unnoticed.
  EXPECT_EQ(driver_.Unanswered(), 0) << Hints();
  EXPECT_TRUE(editor->IsModified());
  editor->Save();
  // A record of another kind, such as a message box, means that opening, editing or saving raised
  // a complaint.
  for (const auto& record : driver_.Records())
    EXPECT_EQ(record.Kind, platform::ui::TModalRequestKind::Dialog) << record.Text.toStdString();

  // A fresh mask loaded from disk shows what Save wrote, not what the editor holds in memory.
  TLmxMask saved;
  LoadFormFile(saved, FormFile());
  ASSERT_FALSE(saved.MenuFilter->NoFilter);
  std::vector<std::pair<std::string, std::string>> items;
  for (const auto& item : saved.MenuFilter->Items)
    if (auto* user = dynamic_cast<TAdditionalFilterItem*>(item.get())) items.emplace_back(user->Caption, user->ActionText);
  // The order counts too: the new item follows the one that was there.
  EXPECT_EQ(items, (std::vector<std::pair<std::string, std::string>>{{"Rechnen", kGreeting}, {"Starten", kOnOpen}}));
  // The size is asserted, not just expected, since indexing an empty list below would be
  // undefined.
  ASSERT_EQ(saved.ToolbarFilter->Buttons.size(), 1u);
  EXPECT_EQ(saved.ToolbarFilter->Buttons[0].Command, kUserActionCommand);
  EXPECT_EQ(saved.ToolbarFilter->Buttons[0].Text, kGreeting);
  ASSERT_EQ(saved.AccelFilter->Shortcuts.size(), 1u);
  EXPECT_EQ(saved.AccelFilter->Shortcuts[0].Text, kGreeting);
  EXPECT_EQ(saved.AccelFilter->Shortcuts[0].Key, 0x74);
}

} // namespace
} // namespace frametest
