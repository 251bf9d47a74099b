/*
 * Gives the editor tests one fixture that takes a form through a file: SetUp builds a model and
 * saves it, the opening helper loads that file into an editor, and the lookups let a test compare
 * a control on screen with its element in the model. The editor gets the recorders as plain
 * pointers, so they must outlive it; TearDown deletes it while they still exist. Model coordinates
 * are form units and widget geometry is pixels, 2.5 units to the pixel. Because the editor reads
 * the file on opening, a test can rewrite it between SetUp and that call.
 */
#pragma once
// The form editor over a short form of the shared test database: three
// labels, two edits bound to Kunden's columns and a removed edit far above
// the page, opened through OpenFormEditor at 96 pixels per inch with a
// grid of 8 pixels (20 form units) and snapping on. Dialogs are answered by
// a ModalDriver; the form class host and the hooks record what they see.

#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>

#include "controls/core/LmxMaskControl.h"
#include "designers/formeditor/LmxFormEditorFrm.h"
#include "designers/formeditor/LmxFormEditorHooks.h"
#include "designers/formeditor/LmxFormEditorOpen.h"
#include "designers/palette/LmxElementPalette.h"
#include "forms/model/LmxMask.h"
#include "forms/window/LmxDataWnd.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/ModalDriver.h"
#include "platform/ui/UiPpi.h"
#include "tests/designers/formeditor/FormEditorFixture.h"
#include "tests/support/FileContent.h"

namespace formeditortest {

struct TRecordingFormClassHost final : designers::ILmxFormClassHost {
  std::vector<nvx::forms::TLmxDataWindow*> declared;
  void RedeclareFormClass(nvx::forms::TLmxDataWindow& Window) override { declared.push_back(&Window); }
};

struct TRecordingHooks final : designers::ILmxFormEditorHooks {
  int hooked = 0;
  std::vector<controls::ILmxMaskControl*> selected;
  // Drops are taken from this palette only; each drop's prototype and target.
  designers::TLmxElementPalette* palette = nullptr;
  // The pointers are not owned; they are kept for comparing identity with the palette's prototype
  // and the target widget.
  std::vector<std::pair<controls::ILmxMaskControl*, QWidget*>> drops;
  bool CanDrop(designers::TLmxFormEditorForm&, const QMimeData& Data, QWidget&) override {
    // Without a palette every drop is refused; with one, only data for which it still finds a
    // prototype passes.
    return palette && palette->DraggedPrototype(Data) != nullptr;
  }
  void Drop(designers::TLmxFormEditorForm&, const QMimeData& Data, QWidget& Target, QPoint) override {
    drops.emplace_back(palette ? palette->DraggedPrototype(Data) : nullptr, &Target);
  }
  void HookControl(designers::TLmxFormEditorForm&, controls::ILmxMaskControl&) override { ++hooked; }
  void ControlSelected(designers::TLmxFormEditorForm&, controls::ILmxMaskControl& Control) override {
    selected.push_back(&Control);
  }
};

// Right and Bottom are edges, not sizes: Left 100 and Width 200 give Right 300. The sum is
// computed as int and cast back, so it must fit in 16 bits.
inline std::unique_ptr<nvx::forms::TLmxLabelElement> EditorLabel(const char* Name, int16_t Left, int16_t Top,
                                                                  int16_t Width, int16_t Height) {
  auto label = std::make_unique<nvx::forms::TLmxLabelElement>();
  label->Name = Name;
  label->Caption = Name;
  label->Left = Left;
  label->Top = Top;
  label->Right = static_cast<int16_t>(Left + Width);
  label->Bottom = static_cast<int16_t>(Top + Height);
  return label;
}

// The size is fixed at 300 x 60 units, which is 120 x 24 pixels on screen.
inline std::unique_ptr<nvx::forms::TLmxInputField> EditorEdit(const char* Name, const char* Column, int16_t Left,
                                                               int16_t Top) {
  auto edit = std::make_unique<nvx::forms::TLmxInputField>();
  edit->Name = Name;
  edit->ColumnName = Column;
  edit->Left = Left;
  edit->Top = Top;
  edit->Right = static_cast<int16_t>(Left + 300);
  edit->Bottom = static_cast<int16_t>(Top + 60);
  return edit;
}

// Sends a press, two moves and a release to Widget, the global positions
// fixed at the press.
inline void EditorDrag(QWidget& Widget, QPoint Pos, QPoint Delta) {
  const QPoint start = Widget.mapToGlobal(Pos);
  const auto send = [&](QEvent::Type Type, QPoint Global, Qt::MouseButtons Buttons) {
    // The local position is worked out anew for each event, because the widget may have moved
    // under the mouse since the last one.
    QMouseEvent event(Type, QPointF(Widget.mapFromGlobal(Global)), QPointF(Global), Qt::LeftButton, Buttons, {});
    QApplication::sendEvent(&Widget, &event);
  };
  send(QEvent::MouseButtonPress, start, Qt::LeftButton);
  send(QEvent::MouseMove, start + Delta / 2, Qt::LeftButton);
  send(QEvent::MouseMove, start + Delta, Qt::LeftButton);
  // On a release the set of held buttons is already empty, while the button that caused the event
  // is still the left one.
  send(QEvent::MouseButtonRelease, start + Delta, Qt::NoButton);
}

class FormEditorTest : public ::testing::Test {
protected:
  void SetUp() override {
    database.Make();
    formFile = database.dir.File("Maske.frm");
    nvx::forms::TLmxMask form;
    form.CreateDefaultFormats();
    auto page = std::make_unique<nvx::forms::TLmxMaskPage>();
    // 1500 x 1000 units make a designed window of 600 x 400 pixels.
    page->Width = 1500;
    page->Height = 1000;
    page->Elements.push_back(EditorLabel("Eins", 100, 100, 200, 60));  // (40, 40) 80 x 24
    page->Elements.push_back(EditorLabel("Zwei", 200, 300, 300, 80));  // (80, 120) 120 x 32
    page->Elements.push_back(EditorLabel("Drei", 500, 400, 150, 100)); // (200, 160) 60 x 40
    page->Elements.push_back(EditorEdit("NameEdit", "Name", 100, 600));
    page->Elements.push_back(EditorEdit("BetragEdit", "Betrag", 100, 700));
    page->Elements.push_back(EditorEdit("Weg", "Name", 100, -3000)); // removed: far above the page
    form.AddPage(std::move(page));
    form.GridStep = 20;
    form.SnapToGrid = -1;
    nvx::forms::SaveFormFile(form, formFile);
  }
  void TearDown() override {
    // The QPointer is null if no editor was opened or a test has deleted it already, and deleting
    // null does nothing. The next line carries out pending deleteLater calls while the fixture's
    // members are still alive.
    delete editor.data();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  // Opens the form file for design and shows the editor.
  designers::TLmxFormEditorForm* Open(const std::string& File) {
    designers::TLmxFormEditorRequest request;
    request.FileName = File;
    request.Table = database.NewTable();
    request.ElementName = "Kunden.Maske";
    request.ClassName = "Maske";
    request.Hooks = &hooks;
    // The request is moved because it owns the table through a unique_ptr; it must not be read
    // after this call.
    designers::TLmxFormEditorForm* opened = designers::OpenFormEditor(std::move(request));
    if (opened) {
      opened->SetFormClassHost(&formClass);
      opened->resize(800, 600);
      opened->show();
    }
    return opened;
  }
  void OpenEditor() {
    editor = Open(formFile);
    ASSERT_NE(editor.data(), nullptr);
  }

  // Looks the control up by name on each call, so a test that undoes a change gets the control
  // present at that moment.
  QWidget& Control(const char* Name) const {
    controls::ILmxMaskControl* control = editor->DataWindow()->FindControlByName(Name);
    EXPECT_NE(control, nullptr) << Name;
    return control->Widget();
  }
  designers::TDesignSurface& Surface() const { return *editor->Designer(); }
  QWidget& Window() const { return *editor->DataWindow(); }
  const nvx::forms::TLmxMaskElement* ModelElement(const char* Name) const {
    return editor->FormModel().FindElement(Name);
  }

  // As the first member it is built before the others and destroyed after them; the pixel numbers
  // in the tests depend on its 96.
  platform::ui::TUiPpiOverride ppi{96};
  TFormDatabase database;
  std::string formFile;
  platform::ui::ModalDriver driver;
  TRecordingFormClassHost formClass;
  TRecordingHooks hooks;
  QPointer<designers::TLmxFormEditorForm> editor;
};

} // namespace formeditortest
