// The form editor, opened by the frame on the sample project, writes back
// everything it read and did not change: a form of every element, page and
// field kind in every version the reader accepts, and the sample's own
// customer form, each with a control moved and moved back before the save.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <QCoreApplication>
#include <QKeyEvent>

#include "designers/formeditor/LmxFormEditorFrm.h"
#include "forms/model/LmxMask.h"
#include "forms/window/LmxDataWnd.h"
#include "foundation/hvUtils.h"
#include "tests/forms/model/EveryKindForm.h"
#include "tests/shell/frame/SampleFrameTest.h"

namespace frametest {
namespace {

using namespace nvx::forms;

// These round-trip checks hold two models side by side: one parsed before the editor opens, the
// other loaded from the file it saved. The comparison goes from pages to elements and into nested
// pages first, then over the form's whole stream, so a failure names the innermost place that
// differs. The tests work on one path inside the open project, so a form must be written there
// before the editor opens, and the editor closed before the result is loaded.
std::vector<uint8_t> ElementBytes(const TLmxMaskElement& Element) {
  ThvMemoryStream stream;
  Element.WriteToStream(stream);
  return std::vector<uint8_t>(stream.Memory(), stream.Memory() + stream.GetSize());
}

// The text is both the comparison key and what a failure prints, so a page value left out here is
// not compared at page level. A page 400 wide and 300 high contributes "400x300"; a group page
// adds its expression at the end.
std::string PageRecordText(const TLmxMaskPage& Page) {
  std::string text = std::to_string(Page.PageType) + " " + Page.Name + " " + std::to_string(Page.Width) + "x" +
                     std::to_string(Page.Height) + " " + std::to_string(Page.Color) + " " +
                     std::to_string(Page.PageWord1) + " " + std::to_string(Page.PageWord2) + " " +
                     Page.EnableCondition + " " + std::to_string(Page.PageByte);
  if (const auto* group = dynamic_cast<const TLmxGroupPage*>(&Page)) text += " " + group->GroupExpression;
  return text;
}

// Where Actual first differs from Expected, page by page and element by
// element (page controls' pages included); empty when they are equal.
std::string PageDifference(const TLmxMaskPage& Expected, const TLmxMaskPage& Actual, const std::string& Where) {
  // typeid on a reference gives the object's real class, so a group page that came back as a plain
  // page is caught here even when the shared values agree.
  if (typeid(Expected) != typeid(Actual) || PageRecordText(Expected) != PageRecordText(Actual))
    return Where + ": page [" + PageRecordText(Expected) + "] saved as [" + PageRecordText(Actual) + "]";
  // The counts must match before the loop, which uses one index for both pages.
  if (Expected.ElementCount() != Actual.ElementCount())
    return Where + ": " + std::to_string(Expected.ElementCount()) + " elements, saved " +
           std::to_string(Actual.ElementCount());
  for (int32_t index = 0; index < Expected.ElementCount(); ++index) {
    const TLmxMaskElement& expected = Expected.GetElement(index);
    const TLmxMaskElement& actual = Actual.GetElement(index);
    const std::string at = Where + ", element " + expected.Name + " (" + std::to_string(expected.TypeCode) + ")";
    // Class and type code are checked before any bytes, so a changed kind is reported as such and
    // not as a field difference.
    if (typeid(expected) != typeid(actual) || expected.TypeCode != actual.TypeCode)
      return at + ": saved as " + std::to_string(actual.TypeCode);
    const std::vector<TLmxMaskPage*> expectedPages = expected.ChildPages();
    const std::vector<TLmxMaskPage*> actualPages = actual.ChildPages();
    if (expectedPages.size() != actualPages.size()) return at + ": page count";
    // Nested pages come before the element's own bytes, so a difference inside a page control is
    // reported with its full path, down to the inner element.
    for (size_t page = 0; page < expectedPages.size(); ++page)
      if (std::string inner = PageDifference(*expectedPages[page], *actualPages[page],
                                             at + " page " + std::to_string(page + 1));
          !inner.empty())
        return inner;
    // Comparing the written bytes covers whatever WriteToStream stores for the kind, with no list
    // of fields to maintain here.
    if (ElementBytes(expected) != ElementBytes(actual)) return at + ": fields";
  }
  return {};
}

// Pages are compared first because they give precise places. The whole stream is the last step:
// whatever still differs after all pages matched is reported as form settings.
std::string FormDifference(const TLmxMask& Expected, const TLmxMask& Actual) {
  if (Expected.PageCount() != Actual.PageCount())
    return std::to_string(Expected.PageCount()) + " pages, saved " + std::to_string(Actual.PageCount());
  for (int32_t page = 0; page < Expected.PageCount(); ++page)
    if (std::string found = PageDifference(Expected.GetPage(page), Actual.GetPage(page), "page " + std::to_string(page + 1));
        !found.empty())
      return found;
  ThvMemoryStream expected;
  ThvMemoryStream actual;
  Expected.WriteToStream(expected);
  Actual.WriteToStream(actual);
  // The sizes are compared first because std::equal takes its length from the expected range: with
  // 120 bytes expected and 100 saved it would read 20 past the end.
  if (expected.GetSize() != actual.GetSize() ||
      !std::equal(expected.Memory(), expected.Memory() + expected.GetSize(), actual.Memory()))
    return "form settings";
  return {};
}

// An element counts as one plus everything on its child pages, to any depth: a page control with
// pages of 3 and 2 plain elements gives 1 + 3 + 2 = 6.
int32_t CountElements(const std::vector<TLmxMaskPage*>& Pages) {
  int32_t count = 0;
  for (const TLmxMaskPage* page : Pages)
    for (const auto& element : page->Elements) count += 1 + CountElements(element->ChildPages());
  return count;
}

// Borrows raw pointers to the form's pages for the length of the call; the form keeps ownership.
int32_t CountElements(const TLmxMask& Form) {
  std::vector<TLmxMaskPage*> pages;
  for (const auto& page : Form.Pages) pages.push_back(page.get());
  return CountElements(pages);
}

class FrameFormSaveTest : public SampleFrameTest {
protected:
  void SetUp() override {
    ShowFrame();
    OpenSampleProject();
  }
  std::string FormFile() const { return dir_.File("Beispiel") + "/Kunden-Formular.frm"; }

  // A failed open is reported with the frame's hints but still returns null, so each caller has to
  // assert on the result before using it.
  designers::TLmxFormEditorForm* OpenEditor() {
    auto* editor = dynamic_cast<designers::TLmxFormEditorForm*>(Open("Kunden.Kundenformular", 4, 1));
    EXPECT_NE(editor, nullptr) << Hints();
    return editor;
  }
  // Returns the first control with that name, or null. Only elements that have a control in the
  // editor's data window can be found this way.
  static controls::ILmxMaskControl* ControlNamed(designers::TLmxFormEditorForm& Editor, const std::string& Name) {
    for (controls::ILmxMaskControl* control : Editor.DataWindow()->MaskControls())
      if (control->GetLmxName() == Name) return control;
    return nullptr;
  }
  // Selects the control and moves it a grid step up with Ctrl+Up, then
  // back with Ctrl+Down: the form is modified, the control where it was.
  static void MoveAndMoveBack(designers::TLmxFormEditorForm& Editor, controls::ILmxMaskControl& Control) {
    QWidget& widget = Control.Widget();
    const QRect before = widget.geometry();
    Editor.Designer()->SelectOnly(&widget);
    for (const int key : {Qt::Key_Up, Qt::Key_Down}) {
      // sendEvent delivers at once and does not take ownership, so the event can live on the stack
      // and the geometry can be read straight afterwards.
      QKeyEvent press(QEvent::KeyPress, key, Qt::ControlModifier);
      QCoreApplication::sendEvent(&widget, &press);
      // Without this check two ignored key presses would also satisfy the geometry comparison
      // after the loop.
      if (key == Qt::Key_Up) EXPECT_NE(widget.geometry(), before) << "moved";
    }
    EXPECT_EQ(widget.geometry(), before) << "moved back";
    EXPECT_TRUE(Editor.IsModified());
  }
  // The modified flag is checked before closing, so a save that did not go through shows up here
  // with the hints. The editor must not be used after this call.
  void SaveAndClose(designers::TLmxFormEditorForm& Editor) {
    Editor.Save();
    EXPECT_FALSE(Editor.IsModified()) << Hints();
    EXPECT_TRUE(frame_->CloseWindow(Editor)) << Hints();
  }
};

TEST_F(FrameFormSaveTest, EveryElementPageAndFieldKindSurvivesAMoveAndASaveInEveryVersion) {
  for (int16_t version = kOldestFormVersion; version <= kFormVersion; ++version) {
    SCOPED_TRACE(version);
    const std::vector<uint8_t> file = test::EveryKindFormFile(version);
    {
      // The inner block closes the stream, which flushes it, before the editor opens the file.
      // Truncating removes what the previous version's round saved.
      std::ofstream out(FormFile(), std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    }
    TLmxMask read;
    // Parsed from the bytes in memory, not from the file; the returned version proves that this
    // round really starts from the intended format.
    ASSERT_EQ(ReadFormFileBytes(read, file, FormFile()), version);
    // Guards the comparison below: an element dropped by the reader would be absent from both
    // models and go unnoticed.
    ASSERT_EQ(CountElements(read), test::kEveryKindElementCount);

    designers::TLmxFormEditorForm* editor = OpenEditor();
    ASSERT_NE(editor, nullptr);
    controls::ILmxMaskControl* input = ControlNamed(*editor, "E14");
    ASSERT_NE(input, nullptr);
    MoveAndMoveBack(*editor, *input);
    SaveAndClose(*editor);

    TLmxMask saved;
    // Whatever version was read, the save writes the current one.
    ASSERT_EQ(LoadFormFile(saved, FormFile()), kFormVersion) << "the system's own reader takes the saved file";
    EXPECT_EQ(FormDifference(read, saved), "");
    // The comparison only shows that both models agree; these checks hold the saved one against
    // fixed expectations. The cast to a reference throws if the second page is no longer a group
    // page.
    const auto& group = dynamic_cast<const TLmxGroupPage&>(saved.GetPage(1));
    EXPECT_EQ(group.GroupExpression, "Kunden.Ort");
    EXPECT_NE(dynamic_cast<const TLmxAutoNoField*>(saved.FindElement("E19")), nullptr);
  }
}

// A control moved for good stores its new place and keeps the rest as read:
// its class, its kept fields, the elements without a control around it.
TEST_F(FrameFormSaveTest, AMovedControlTakesItsNewPlaceAndKeepsEverythingElse) {
  const std::vector<uint8_t> file = test::EveryKindFormFile(kFormVersion);
  {
    std::ofstream out(FormFile(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  }
  TLmxMask read;
  ReadFormFileBytes(read, file, FormFile());
  designers::TLmxFormEditorForm* editor = OpenEditor();
  ASSERT_NE(editor, nullptr);
  controls::ILmxMaskControl* link = ControlNamed(*editor, "E15");
  ASSERT_NE(link, nullptr);
  editor->Designer()->SelectOnly(&link->Widget());
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Down, Qt::ControlModifier);
  QCoreApplication::sendEvent(&link->Widget(), &press);
  SaveAndClose(*editor);

  TLmxMask saved;
  LoadFormFile(saved, FormFile());
  // The cast gives null both when the element is missing and when it came back as another class,
  // so one assertion covers both.
  auto* moved = dynamic_cast<TLmxLinkField*>(saved.FindElement("E15"));
  ASSERT_NE(moved, nullptr);
  // A reference into the expected model, so the assignments further down change what the saved
  // form is compared with.
  TLmxMaskElement& before = *read.FindElement("E15");
  EXPECT_GT(moved->Top, before.Top);
  // A move must shift both edges alike: from 40 and 60 to 48 and 68 the height stays 20.
  EXPECT_EQ(moved->Bottom - moved->Top, before.Bottom - before.Top);
  EXPECT_EQ(moved->AdlWord, 3);
  EXPECT_EQ(moved->InputWord, 7);
  // Taking over the new edges removes the one permitted change, so the full comparison must then
  // come out empty and any other altered field fails it.
  before.Top = moved->Top;
  before.Bottom = moved->Bottom;
  EXPECT_EQ(FormDifference(read, saved), "");
}

TEST_F(FrameFormSaveTest, TheSampleCustomerFormKeepsItsAutoNumberField) {
  TLmxMask read;
  LoadFormFile(read, FormFile());
  const TLmxMaskElement* number = nullptr;
  // Looks by class, not by name, on the first page only; with several such fields the last one is
  // taken. The pointer refers into the model read, which has to stay alive.
  for (const auto& element : read.GetPage(0).Elements)
    if (dynamic_cast<const TLmxAutoNoField*>(element.get()) != nullptr) number = element.get();
  ASSERT_NE(number, nullptr) << "the sample's form has an auto-number field";

  designers::TLmxFormEditorForm* editor = OpenEditor();
  ASSERT_NE(editor, nullptr);
  controls::ILmxMaskControl* control = ControlNamed(*editor, number->Name);
  ASSERT_NE(control, nullptr);
  MoveAndMoveBack(*editor, *control);
  SaveAndClose(*editor);

  TLmxMask saved;
  LoadFormFile(saved, FormFile());
  EXPECT_EQ(FormDifference(read, saved), "");
  EXPECT_NE(dynamic_cast<const TLmxAutoNoField*>(saved.FindElement(number->Name)), nullptr);
}

} // namespace
} // namespace frametest
