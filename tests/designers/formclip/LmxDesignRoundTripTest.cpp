// A field designed without the editor's window: an input field bound to a
// column of the shared temporary database inserted and snapped, its hint
// typed, its colour chosen with a custom colour through the ModalDriver, cut
// and pasted back; the form saved with its elements and read again gives the
// same elements and custom colours.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QWidget>

#include "controls/entry/LmxControlsEdit.h"
#include "controls/factory/LmxControlRegistry.h"
#include "controls/factory/LmxControlsFactory.h"
#include "designers/editdialogs/LmxColorDialog.h"
#include "designers/editdialogs/LmxPropertyEditors.h"
#include "designers/formeditor/LmxControlDefaults.h"
#include "designers/formeditor/LmxFormClipboardText.h"
#include "forms/model/LmxMask.h"
#include "foundation/hvUtils.h"
#include "platform/ui/ModalDriver.h"
#include "platform/ui/UiOwner.h"
#include "tests/controls/layout/FormTestDatabase.h"

using controls::ILmxMaskControl;

namespace {

// The editor's share of inserting, editing, deleting: a window, its owner,
// its form model and its controls, over the test database's data source.
class RoundTripDesigner : public designers::ILmxControlInsertHost,
                          public designers::ILmxPropertyEditorHost,
                          public designers::ILmxControlDeleteHost {
public:
  explicit RoundTripDesigner(platform::dataset::TDataSource& Source) : source_(Source) {
    window.resize(400, 300);
    form.CreateDefaultFormats();
  }
  // inserting
  void* WindowDataSource() override { return &source_; }
  void BindControl(ILmxMaskControl&) override {}
  void AssignUniqueName(ILmxMaskControl& Control) override { Control.SetLmxName("Feld"); }
  void HookControl(ILmxMaskControl& Control) override {
    if (std::find(controls.begin(), controls.end(), &Control) == controls.end()) controls.push_back(&Control);
  }
  void SelectOnly(QWidget&) override {}
  bool SnapToGrid() const override { return true; }
  int GridStep() const override { return 8; }
  void NewPage(controls::TLmxPageControl&) override {}
  controls::TLmxGetFormListEvent FormsOfFamilyHandler() override { return {}; }
  controls::TLmxGetTableListEvent TableNamesHandler() override { return {}; }
  void HookPageControl(controls::TLmxPageControl&) override {}
  void SetModified(bool Modified) override { modified = modified || Modified; }
  // editing
  nvx::forms::TLmxMask& FormModel() override { return form; }
  std::vector<ILmxMaskControl*> WindowControls() override { return controls; }
  QWidget* DialogParent() override { return &window; }
  // deleting: the window frees the control
  void DetachInspector() override {}
  void AttachInspector() override {}
  bool IsWindowPageControl(const QWidget&) override { return false; }
  void ClearWindowPageControl() override {}
  void Unselect(QWidget&) override {}
  void DeleteControl(ILmxMaskControl& Control) override {
    controls.erase(std::remove(controls.begin(), controls.end(), &Control), controls.end());
    delete &Control.Widget();
  }
  void RecreateWindowHandle() override {}
  bool SelectionEmpty() override { return true; }
  void SelectWindow() override {}

  // The form model with one page of the controls' elements.
  void WriteControlsIntoForm() {
    auto page = std::make_unique<nvx::forms::TLmxMaskPage>();
    for (ILmxMaskControl* control : controls) {
      auto element = control->CreateElement();
      control->WriteProperties(*element);
      page->AddElement(std::move(element));
    }
    form.ClearPages();
    form.AddPage(std::move(page));
  }

  QWidget window;
  platform::ui::TUiOwner owner;
  nvx::forms::TLmxMask form;
  std::vector<ILmxMaskControl*> controls;
  bool modified = false;

private:
  platform::dataset::TDataSource& source_;
};

std::vector<uint8_t> RoundTripElementBytes(const nvx::forms::TLmxMaskElement& Element) {
  ThvMemoryStream stream;
  Element.WriteToStream(stream);
  return std::vector<uint8_t>(stream.Memory(), stream.Memory() + stream.GetSize());
}

class LmxDesignRoundTrip : public controls::test::FormTableTest {};

TEST_F(LmxDesignRoundTrip, InsertedEditedCutPastedSavedAndReopenedFieldIsUnchanged) {
  RoundTripDesigner designer(source);
  auto* edit = controls::NewLmxControl<controls::TLmxDBEdit>(&designer.owner, &designer.window);
  edit->SetDataField("Stufe");  // from the table palette
  edit->resize(120, 22);
  designers::InsertNewControl(designer, *edit, designer.window, 37, 21);
  EXPECT_EQ(edit->pos(), QPoint(24, 40));
  EXPECT_EQ(edit->GetDataField(), "Stufe");
  edit->setToolTip("Die Stufe des Eintrags");  // typed in the inspector

  designers::TLmxColorDialog colors;
  platform::ui::ModalDriver driver;
  driver.AnswerDialog([](QDialog& shown) {
    auto& dialog = static_cast<designers::TLmxColorDialog&>(shown);
    dialog.SetCustomColors({"ColorA=80ff"});
    dialog.SetColor(designers::CustomColorFromText("80ff"));
    return int(QDialog::Accepted);
  });
  ASSERT_TRUE(designers::EditColor(designer, colors, {edit}, "Color"));
  EXPECT_EQ(edit->GetColor(), 0x0080FFu);

  designer.WriteControlsIntoForm();
  const std::vector<uint8_t> designed = RoundTripElementBytes(designer.form.GetPage(0).GetElement(0));

  // Cut and paste back; the paste's shift is undone as the user would drag it.
  const QString text = designers::FormClipboardText(designers::ControlsToCopy({edit}, designer.window));
  ASSERT_EQ(designers::DeleteSelectedControls(designer, {edit}, designer.window), 1);
  ASSERT_TRUE(designer.controls.empty());
  const auto pasted = designers::PasteFormClipboardText(text.toStdString(), designer.owner, designer.window,
                                                        controls::LmxControlClasses(), nullptr);
  ASSERT_EQ(pasted.Controls.size(), 1u);
  ILmxMaskControl& copy = *pasted.Controls[0];
  designers::PlaceControl(designer, copy, designer.window);
  copy.Widget().move(copy.Widget().pos() - QPoint(20, 10));
  designer.WriteControlsIntoForm();
  EXPECT_EQ(RoundTripElementBytes(designer.form.GetPage(0).GetElement(0)), designed);

  // Saved and reopened in a new form: the same element and custom colours,
  // and a control made from it writes the same element again.
  const std::string file = dir.File("Entwurf.frm");
  nvx::forms::SaveFormFile(designer.form, file);
  nvx::forms::TLmxMask reopened;
  nvx::forms::LoadFormFile(reopened, file);
  ASSERT_EQ(reopened.PageCount(), 1);
  ASSERT_EQ(reopened.GetPage(0).ElementCount(), 1);
  EXPECT_EQ(RoundTripElementBytes(reopened.GetPage(0).GetElement(0)), designed);
  EXPECT_EQ(reopened.GetCustomColor(0), 0x0080FFu);

  platform::ui::TUiOwner owner;
  QWidget window;
  controls::TLmxControlPlace place;
  place.Owner = &owner;
  place.Parent = &window;
  place.DataSource = &source;
  ILmxMaskControl* made = controls::CreateMaskControl(reopened.GetPage(0).GetElement(0), place);
  ASSERT_NE(made, nullptr);
  auto element = made->CreateElement();
  made->WriteProperties(*element);
  EXPECT_EQ(RoundTripElementBytes(*element), designed);
  EXPECT_EQ(driver.Unanswered(), 0);
}

} // namespace
