// The sample's customer form as a user meets it in the environment: its
// actions run (a button's, a user-mode macro item's, OnOpen), a program's
// print request from a button prints, and the picture's full-screen view,
// the navigation pop-up menu and the picture's information window open.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include "controls/core/LmxMaskControl.h"
#include "controls/picture/LmxControlsImage.h"
#include "forms/window/LmxDataWnd.h"
#include "forms/window/LmxDataWndMenus.h"
#include "shell/dialogs/LmxImageWindows.h"
#include "tests/shell/frame/AppFrameTest.h"

namespace appframedatawindowtest {
namespace {

using nvx::forms::TLmxDataWindow;

// The tests drive the running frame from outside and judge it by what it leaves behind: lines in
// the hints, recorded dialogs, a written file or a visible window. Edits to the sample's form or
// module come first, because they change files on disk that the frame reads once Start has run.
// After Start a test opens the customer form, through the project window or the user-mode table
// menu, finds the control or menu item it needs and triggers it. Posted events are then delivered
// where the action is queued, before the outcome is read.
constexpr const char* kCustomerForm = "Kunden-Formular.frm";

class AppFrameDataWindowTest : public frametest::AppFrameTest {
protected:
  // A button "Knopf" below the form's fields whose action is Action.
  void AddButton(const std::string& Action) {
    // ChangeForm loads the file, applies the change and saves it again, so this adds up with
    // SetOnOpen in either order as long as both come before Start.
    ChangeForm(kCustomerForm, [&](nvx::forms::TLmxMask& Form) {
      auto button = std::make_unique<nvx::forms::TLmxMacroField>();
      button->Name = "Knopf";
      button->Caption = "Los";
      button->Left = 10;
      button->Top = 10;
      button->Right = 200;
      button->Bottom = 60;
      button->Action = {nvx::forms::atMacro, Action};
      // The page takes ownership here; button is empty afterwards, so its properties have to be
      // set above.
      Form.GetPage(0).AddElement(std::move(button));
    });
  }
  void SetOnOpen(const std::string& Action) {
    ChangeForm(kCustomerForm, [&](nvx::forms::TLmxMask& Form) { Form.OnOpen = Action; });
  }

  TLmxDataWindow* OpenCustomers() {
    // Null when no window opened and also when the window is of another class, so callers assert
    // the result before using it.
    return dynamic_cast<TLmxDataWindow*>(OpenFromProject("Kunden.Kundenformular", 4));
  }
  // Returns the first control of that name, or null; the window keeps ownership.
  static controls::ILmxMaskControl* Control(const TLmxDataWindow& Window, const std::string& Name) {
    for (controls::ILmxMaskControl* control : Window.MaskControls())
      if (control->GetLmxName() == Name) return control;
    return nullptr;
  }
  static controls::TLmxImage* Picture(const TLmxDataWindow& Window) {
    for (controls::ILmxMaskControl* control : Window.MaskControls())
      if (auto* image = dynamic_cast<controls::TLmxImage*>(control)) return image;
    return nullptr;
  }
  void Click(QWidget& Widget) {
    QTest::mouseClick(&Widget, Qt::LeftButton);
    QCoreApplication::sendPostedEvents(); // a button's action runs queued
  }
  bool Traced(const std::string& Line) const { return HintsText().find(Line) != std::string::npos; }
  // No dialog since Before: a failing action shows its error.
  void ExpectNoDialogSince(size_t Before) const {
    // Compares counts because the driver keeps its earlier records, among them any dialog shown
    // during Start.
    EXPECT_EQ(driver_.Records().size(), Before) << Hints();
  }
};

TEST_F(AppFrameDataWindowTest, AButtonsActionAndTheFormsOnOpenRun) {
  AddButton("Trace('geklickt')");
  SetOnOpen("Trace('geoeffnet')");
  ASSERT_NO_FATAL_FAILURE(Start());
  // Counted after Start but before the form opens, so an error raised by OnOpen is caught as well
  // as one from the button.
  const size_t dialogs = driver_.Records().size();
  TLmxDataWindow* window = OpenCustomers();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(Traced("geoeffnet")) << Hints();
  controls::ILmxMaskControl* button = Control(*window, "Knopf");
  ASSERT_NE(button, nullptr);
  Click(button->Widget());
  EXPECT_TRUE(Traced("geklickt")) << Hints();
  ExpectNoDialogSince(dialogs);
}

TEST_F(AppFrameDataWindowTest, AButtonsProgramPrintsAJob) {
  const std::string output = dir_.File("Kundenliste.txt");
  // The procedure's name is exactly the action given to the button below, which is how the click
  // reaches it.
  AppendSource("Kunden-Modul.mod", "procedure Liste\r\nSetOutputFile('" + output +
                                       "', 1)\r\nRun('Kunden.Kundenliste', 3)\r\nendproc\r\n");
  AddButton("Liste");
  ASSERT_NO_FATAL_FAILURE(Start());
  const size_t dialogs = driver_.Records().size();
  TLmxDataWindow* window = OpenCustomers();
  ASSERT_NE(window, nullptr);
  Click(Control(*window, "Knopf")->Widget());
  ExpectNoDialogSince(dialogs);
  // The path lies in the fixture's temporary directory, so a file there comes from this run; its
  // content is not checked.
  EXPECT_TRUE(std::filesystem::exists(output)) << Hints();
}

TEST_F(AppFrameDataWindowTest, AUserModeMacroItemRuns) {
  AppendSource("Kunden-Modul.mod", "procedure Gruss\r\nTrace('gegruesst')\r\nendproc\r\n");
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(TriggerFrameCommand("ActFileApplicationTest")); // "Anwendung testen"
  ASSERT_EQ(frame_->UserModeLevel(), 2) << Hints();
  QAction* form = nullptr;
  // Menu texts may carry a mnemonic marker, so "&Kundenformular" is stripped to "Kundenformular"
  // before the comparison.
  for (QAction* item : frame_->UserModeTableMenu().actions())
    if (item->text().remove('&') == u"Kundenformular"_qs) form = item;
  ASSERT_NE(form, nullptr) << "the table menu lists the customer form";
  form->trigger();
  QCoreApplication::sendPostedEvents();
  auto* window = dynamic_cast<TLmxDataWindow*>(frame_->ActiveChild());
  ASSERT_NE(window, nullptr) << Hints();
  // Taken only now, so the dialogs of starting user mode and opening the form do not count against
  // the macro.
  const size_t dialogs = driver_.Records().size();
  QAction* macro = nullptr;
  // findChildren searches recursively, so the item is found in a submenu at whatever depth it
  // sits.
  for (QMenu* menu : window->Menu()->findChildren<QMenu*>())
    for (QAction* item : menu->actions())
      if (item->text().remove('&') == u"Gruss"_qs) macro = item;
  ASSERT_NE(macro, nullptr) << "the macro menu lists the module's procedure";
  macro->trigger();
  QCoreApplication::sendPostedEvents();
  EXPECT_TRUE(Traced("gegruesst")) << Hints();
  ExpectNoDialogSince(dialogs);
}

TEST_F(AppFrameDataWindowTest, ThePictureOpensFullScreenAndShowsItsInformation) {
  ASSERT_NO_FATAL_FAILURE(Start());
  TLmxDataWindow* window = OpenCustomers();
  ASSERT_NE(window, nullptr);
  controls::TLmxImage* picture = Picture(*window);
  ASSERT_NE(picture, nullptr);

  QTest::mouseDClick(picture, Qt::LeftButton);
  shell::dialogs::TLmxFullscreenImageForm* fullScreen = nullptr;
  // Nothing returns the new window, so it is looked up among the top-level widgets. That list
  // includes hidden ones, hence the separate visibility check.
  for (QWidget* shown : QApplication::topLevelWidgets())
    if (auto* form = dynamic_cast<shell::dialogs::TLmxFullscreenImageForm*>(shown)) fullScreen = form;
  ASSERT_NE(fullScreen, nullptr) << "a double click without an action shows the picture full screen";
  EXPECT_TRUE(fullScreen->isVisible());
  EXPECT_NE(fullScreen->Image->Graphic(), nullptr);
  fullScreen->close();

  QAction* info = picture->CommandAction(controls::TLmxImageCommand::Info);
  // Triggering a disabled action does nothing, so this check tells a disabled command from one
  // that fails to make its window.
  ASSERT_TRUE(info->isEnabled());
  info->trigger();
  ASSERT_NE(picture->InfoWindow(), nullptr) << "\"&Info\" makes the blob information window";
  EXPECT_TRUE(picture->InfoWindow()->isVisible());
}

TEST_F(AppFrameDataWindowTest, ARightClickBesideTheControlsPopsUpTheNavigation) {
  ASSERT_NO_FATAL_FAILURE(Start());
  TLmxDataWindow* window = OpenCustomers();
  ASSERT_NE(window, nullptr);
  // Three pixels in from the bottom right: a window of 400 by 300 gives (397, 297).
  const QPoint corner(window->width() - 3, window->height() - 3);
  // sendEvent delivers straight to the given widget without hit testing, so the widget under the
  // point is chosen here, or the window itself where no child lies. The position is then mapped
  // into that widget's coordinates.
  QWidget* target = window->childAt(corner) != nullptr ? window->childAt(corner) : window;
  QContextMenuEvent click(QContextMenuEvent::Mouse, target->mapFrom(window, corner),
                          target->mapToGlobal(target->mapFrom(window, corner)));
  QApplication::sendEvent(target, &click);
  QMenu& menu = window->NavigationMenu();
  EXPECT_TRUE(menu.isVisible());
  QStringList items;
  // Object names are compared instead of captions, so the check does not depend on the wording of
  // the menu.
  for (QAction* item : menu.actions())
    if (!item->isSeparator()) items << item->objectName();
  EXPECT_TRUE(items.contains("ActSearchNext")) << items.join(' ').toStdString();
  menu.close();
}

} // namespace
} // namespace appframedatawindowtest
