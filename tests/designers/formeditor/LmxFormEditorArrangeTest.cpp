// Arranging in the form editor: select all per container, to front and to
// back with the tab order, a new page of a page control, deleting the
// window's own page control, and the actions' states that follow the
// selection.
#include <gtest/gtest.h>

#include <QAction>
#include <QTabWidget>
#include <QTreeWidget>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>

#include "controls/core/LmxTabOrder.h"
#include "controls/layout/LmxControlsPages.h"
#include "designers/formeditor/LmxFormClipboardText.h"
#include "designers/menuedit/LmxMenuEditForm.h"
#include "platform/ui/ActionList.h"
#include "tests/designers/formeditor/FormEditorTestSupport.h"

namespace formeditortest {
namespace {

class FormEditorArrangeTest : public FormEditorTest {
protected:
  // The fixture's form plus a page control "Reiter" of two pages, the first
  // holding the label "Innen".
  void OpenWithPages() {
    // Extends the file SetUp wrote and saves it again before the editor opens, since the editor
    // takes its form from there.
    nvx::forms::TLmxMask form;
    nvx::forms::LoadFormFile(form, formFile);
    auto pages = std::make_unique<nvx::forms::TLmxPageControlElement>();
    pages->Name = "Reiter";
    // Left 800 keeps the page control clear of the other elements, whose rightmost edge is 650
    // (Drei: 500 + 150). It covers 600 x 600 units, or 240 x 240 pixels.
    pages->Left = 800;
    pages->Top = 100;
    pages->Right = 1400;
    pages->Bottom = 700;
    for (const char* caption : {"Erste", "Zweite"}) {
      auto page = std::make_unique<nvx::forms::TLmxMaskPage>();
      page->Name = caption;
      pages->AddPage(std::move(page));
    }
    // The label goes in before the page control is moved into the form, because the local pointer
    // is empty after that move.
    pages->GetPage(0).Elements.push_back(EditorLabel("Innen", 40, 40, 200, 60));
    form.Pages.front()->Elements.push_back(std::move(pages));
    nvx::forms::SaveFormFile(form, formFile);
    OpenEditor();
  }
  QAction& Action(const char* Name) const { return *editor->Actions().FindByName(QString::fromLatin1(Name)); }
  std::vector<QWidget*> TabOrderOf(QWidget& Container) const { return controls::GetMaskTabOrderList(Container); }
};

// Runs Select All from three starting selections and compares the whole list, order included. The
// window yields its page's controls in the order they were added, with the edit far above the page
// among them, but not Innen, which belongs to a sheet.
TEST_F(FormEditorArrangeTest, SelectAllTakesTheControlsOfTheSelectedContainer) {
  OpenWithPages();
  auto& pages = dynamic_cast<controls::TLmxPageControl&>(Control("Reiter"));
  struct Case {
    const char* name;
    QWidget* selected;
    std::vector<QWidget*> expected;
  };
  // Built after the editor is open, as the rows hold pointers to its live widgets.
  const std::vector<Case> cases = {
      {"the window", &Window(),
       {&Control("Eins"), &Control("Zwei"), &Control("Drei"), &Control("NameEdit"), &Control("BetragEdit"),
        &Control("Weg"), &pages}},
      {"a sheet", pages.Page(0), {&Control("Innen")}},
      {"the page control: its active page", &pages, {&Control("Innen")}},
  };
  for (const Case& c : cases) {
    Surface().SelectOnly(c.selected);
    editor->SelectAll();
    EXPECT_EQ(Surface().Selection(), c.expected) << c.name;
  }
  // Seven controls end up selected, so aligning is on offer, while bringing to front is not
  // offered for a multiple selection.
  Surface().SelectOnly(&Window());
  editor->SelectAll();
  EXPECT_TRUE(Action("ActAlignLeft").isEnabled()) << "several selected";
  EXPECT_FALSE(Action("ActEditBringToFront").isEnabled());
}

// Checks two orders at once: the tab order list, and Qt's child list, where a later child is drawn
// over an earlier one. Sending to back must put the control first in the tab order, and bringing
// to front must put it last in both.
TEST_F(FormEditorArrangeTest, FrontAndBackMoveTheControlInZOrderAndTabOrder) {
  OpenWithPages();
  QWidget& name = Control("NameEdit");
  QWidget& betrag = Control("BetragEdit");
  QWidget& client = *name.parentWidget();
  Surface().SelectOnly(&betrag);
  ASSERT_TRUE(Action("ActEditSendToBack").isEnabled());
  // Clears the flag just before the action, so that IsModified below reports what the action did.
  Surface().SetModified(false);
  Action("ActEditSendToBack").trigger();
  EXPECT_EQ(TabOrderOf(client).front(), &betrag);
  EXPECT_EQ(client.children().indexOf(&betrag) < client.children().indexOf(&name), true) << "behind the others";
  EXPECT_TRUE(editor->IsModified());
  Action("ActEditBringToFront").trigger();
  EXPECT_EQ(TabOrderOf(client).back(), &betrag);
  EXPECT_EQ(client.children().last(), &betrag) << "in front of the others";
}

TEST_F(FormEditorArrangeTest, NewPageAddsASheetToTheSelectedPageControl) {
  OpenWithPages();
  auto& pages = dynamic_cast<controls::TLmxPageControl&>(Control("Reiter"));
  Surface().SelectOnly(&Control("Eins"));
  EXPECT_FALSE(Action("ActEditNewPage").isEnabled());
  // Called directly, past the disabled action, to show that the method itself also leaves the form
  // alone.
  editor->NewPage();
  EXPECT_EQ(pages.PageCount(), 2) << "no page control selected: nothing";
  // The action accepts the page control itself or one of its sheets, and each round adds one page:
  // 2 + 1 + 1 = 4.
  for (QWidget* selected : {static_cast<QWidget*>(&pages), static_cast<QWidget*>(pages.Page(1))}) {
    Surface().SelectOnly(selected);
    ASSERT_TRUE(Action("ActEditNewPage").isEnabled());
    Action("ActEditNewPage").trigger();
  }
  ASSERT_EQ(pages.PageCount(), 4);
  // The newest sheet becomes the active one; index 3 is the fourth page, which matches the number
  // in its caption.
  EXPECT_EQ(pages.currentIndex(), 3);
  EXPECT_EQ(pages.tabText(3), u"Seite 4"_qs);
  const auto* element = dynamic_cast<const nvx::forms::TLmxPageControlElement*>(ModelElement("Reiter"));
  ASSERT_NE(element, nullptr);
  EXPECT_EQ(element->PageCount(), 4) << "written into the model";
  EXPECT_EQ(element->GetPage(0).ElementCount(), 1) << "the first sheet keeps its label";
}

// Follows one deletion through three places: the window loses its page control, the model shrinks
// to a single empty page, and after Undo and saving the file holds both pages with their labels
// again.
TEST_F(FormEditorArrangeTest, DeletingTheWindowsOwnPageControlDropsItsPagesUntilUndo) {
  // The fixture's form plus a second page holding the label "Hinten": the
  // window shows its two pages on a page control of its own.
  nvx::forms::TLmxMask form;
  nvx::forms::LoadFormFile(form, formFile);
  auto second = std::make_unique<nvx::forms::TLmxMaskPage>();
  second->Name = "Zweite";
  second->Elements.push_back(EditorLabel("Hinten", 40, 40, 200, 60));
  form.AddPage(std::move(second));
  nvx::forms::SaveFormFile(form, formFile);
  OpenEditor();
  auto& window = *editor->DataWindow();
  controls::TLmxPageControl* pages = window.PageControl();
  ASSERT_NE(pages, nullptr);
  ASSERT_EQ(pages->PageCount(), 2);

  // The surface offers the window's sheets, not their page control; a
  // selection holding it is deleted like one holding any control.
  auto& host = dynamic_cast<designers::ILmxControlDeleteHost&>(editor->DefaultHooks());
  EXPECT_EQ(designers::DeleteSelectedControls(host, {pages}, window), 1);
  EXPECT_EQ(window.PageControl(), nullptr) << "no longer the window's page control";
  // Reading the old pointer works here because the deleted control is hidden, not yet destroyed.
  EXPECT_TRUE(pages->isHidden());
  EXPECT_TRUE(editor->IsModified());
  ASSERT_EQ(editor->FormModel().PageCount(), 1) << "stored as one page";
  EXPECT_EQ(editor->FormModel().Pages.front()->ElementCount(), 0) << "the pages' controls went with them";

  editor->Undo();
  // Asks the window again instead of using the pointer from before the deletion, since undo may
  // supply another page control.
  ASSERT_NE(window.PageControl(), nullptr);
  EXPECT_EQ(window.PageControl()->PageCount(), 2);
  ASSERT_TRUE(editor->SaveForm());
  nvx::forms::TLmxMask saved;
  nvx::forms::LoadFormFile(saved, formFile);
  ASSERT_EQ(saved.PageCount(), 2);
  EXPECT_NE(saved.FindElement("Hinten"), nullptr);
  EXPECT_NE(saved.FindElement("Eins"), nullptr);
}

} // namespace
} // namespace formeditortest

namespace formeditortest {
namespace {

class FormEditorMenuStructureTest : public FormEditorTest {};

// The menu editor gets the window's standard menu and the form's settings;
// OK writes them back and marks the form modified, Cancel changes nothing.
TEST_F(FormEditorMenuStructureTest, OkWritesTheSettingsBackCancelLeavesThem) {
  struct Case {
    const char* name;
    bool ok;
  };
  OpenEditor();
  // Cancel runs first and must leave the value at 1; the OK round comes last, so its 0 is what
  // SaveForm writes after the loop.
  for (const Case c : {Case{"Cancel", false}, Case{"OK", true}}) {
    editor->FormModel().ShowSortOrderBox = 1;
    Surface().SetModified(false);
    int standardEntries = 0;
    // The answer is registered before the editor is called, because the dialog runs modally inside
    // that call. The entry count stays 0 if the dialog never appears, and the check after the call
    // then fails.
    driver.AnswerDialog([&c, &standardEntries](QDialog& Dialog) {
      auto& menus = dynamic_cast<designers::TLmxMenuEditForm&>(Dialog);
      standardEntries = menus.MenuTree().topLevelItemCount() > 0 ? menus.MenuTree().topLevelItem(0)->childCount() : 0;
      EXPECT_TRUE(menus.ShowSortOrderList());
      menus.SetShowSortOrderList(false);
      if (!c.ok) return static_cast<int>(QDialog::Rejected);
      // Goes through accept(), which is virtual, so that the dialog's own handling of OK runs
      // before its result is returned.
      Dialog.accept();
      return Dialog.result();
    });
    editor->EditMenuStructure();
    EXPECT_GT(standardEntries, 0) << c.name << ": the standard menu is shown";
    EXPECT_EQ(editor->FormModel().ShowSortOrderBox, c.ok ? 0 : 1) << c.name;
    EXPECT_EQ(editor->IsModified(), c.ok) << c.name;
  }
  ASSERT_TRUE(editor->SaveForm());
  nvx::forms::TLmxMask saved;
  nvx::forms::LoadFormFile(saved, formFile);
  EXPECT_EQ(saved.ShowSortOrderBox, 0);
  EXPECT_NE(saved.MenuFilter, nullptr);
}

} // namespace
} // namespace formeditortest

namespace formeditortest {
namespace {

class FormEditorDropTest : public FormEditorTest {};

// Dragging a palette item over the designed window reaches the hooks with
// the target under the mouse; after the palette's Clear the same drag is
// refused.
TEST_F(FormEditorDropTest, PaletteDragsReachTheHooksUntilThePaletteIsCleared) {
  designers::TLmxElementPalette palette;
  designers::FillStandardPalette(palette);
  // Must be set before the first drag, since the recorder refuses drops as long as it has no
  // palette.
  hooks.palette = &palette;
  OpenEditor();
  QWidget* client = Window().findChild<QWidget*>(u"DataWindowClient"_qs);
  ASSERT_NE(client, nullptr);
  const std::unique_ptr<QMimeData> data = palette.ItemDragData(1); // "Beschriftung"
  ASSERT_NE(data, nullptr);
  // Plays a drag as Qt would: the drop is sent only if the target accepted the enter event. The
  // result tells whether the drag was accepted.
  const auto dragOnto = [&data](QWidget& Target) {
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&Target, &enter);
    if (!enter.isAccepted()) return false;
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&Target, &drop);
    return true;
  };
  EXPECT_TRUE(dragOnto(*client));
  // Over a control the hooks must name that control as the target, not the client area around it.
  EXPECT_TRUE(dragOnto(Control("Zwei")));
  ASSERT_EQ(hooks.drops.size(), 2u);
  EXPECT_EQ(hooks.drops[0].first, palette.Prototype(1));
  EXPECT_EQ(hooks.drops[0].second, client);
  EXPECT_EQ(hooks.drops[1].second, &Control("Zwei"));
  // The drag data outlives this call and is sent again unchanged; only the palette's lookup of its
  // prototype fails now.
  palette.Clear();
  EXPECT_FALSE(dragOnto(*client)) << "a cleared palette's drag names nothing";
  EXPECT_EQ(hooks.drops.size(), 2u);
  // The palette is a local that dies before TearDown deletes the editor, so the recorder must not
  // keep its address.
  hooks.palette = nullptr;
}

} // namespace
} // namespace formeditortest
