// The form editor's grid (the dot tile, the options dialog, the step kept in
// the form file) and its tab-order dialog.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>

#include "designers/formeditor/LmxFormEditorDialogs.h"
#include "designers/formeditor/LmxFormEditorStore.h"
#include "tests/designers/formeditor/FormEditorTestSupport.h"

namespace formeditortest {
namespace {

// Clicks the dialog's OK button.
void PressOk(QDialog& Dialog) {
  auto* buttons = Dialog.findChild<QDialogButtonBox*>();
  // A fatal assertion leaves only this helper; the caller's lambda runs on and returns the
  // dialog's unchanged result.
  ASSERT_NE(buttons, nullptr);
  QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
}

class FormEditorGridTest : public FormEditorTest {};

TEST_F(FormEditorGridTest, StepSevenOnA1024x768ScreenGivesA1022x763TileWithDotsAtMultiples) {
  OpenEditor();
  // The answer has to be queued before EditGridOptions, which opens the dialog; the driver then
  // runs this lambda on it. selectAll lets the typed digit replace the shown step instead of
  // extending it.
  driver.AnswerDialog([](QDialog& Dialog) {
    auto& grid = dynamic_cast<designers::TLmxFormEditorGridDialog&>(Dialog);
    grid.SizeEdit().selectAll();
    QTest::keyClicks(&grid.SizeEdit(), u"7"_qs);
    grid.DisplayGridBox().setChecked(true);
    PressOk(Dialog);
    return Dialog.result();
  });
  editor->EditGridOptions();
  editor->SetGridScreenSize(QSize(1024, 768));
  const QImage& tile = editor->GridBitmap();
  // In each direction the tile ends at the last whole multiple of the step that fits the screen:
  // 146 x 7 = 1022 and 109 x 7 = 763. Tiles laid side by side therefore keep their dots 7 px
  // apart.
  ASSERT_EQ(tile.size(), QSize(1022, 763));
  // (0, 0) must hold a dot and (1, 1) cannot, as 1 is no multiple of 7. Were both colours equal,
  // the pixel check below would mean nothing.
  const QColor dot = tile.pixelColor(0, 0);
  const QColor back = tile.pixelColor(1, 1);
  ASSERT_NE(dot, back);
  for (int y = 0; y < tile.height(); ++y)
    for (int x = 0; x < tile.width(); ++x)
      if ((tile.pixelColor(x, y) == dot) != (x % 7 == 0 && y % 7 == 0)) {
        ADD_FAILURE() << "pixel " << x << "," << y;
        return;
      }
  EXPECT_TRUE(editor->DisplayGrid());
  // The dots are on the designed window's client.
  QWidget* client = Window().findChild<QWidget*>(u"DataWindowClient"_qs);
  ASSERT_NE(client, nullptr);
  const QImage shown = client->grab().toImage();
  EXPECT_EQ(shown.pixelColor(7, 7), dot);
  EXPECT_EQ(shown.pixelColor(8, 7), back);
}

TEST_F(FormEditorGridTest, OptionsDialogTakesTwoToHundredAndRefusesOthers) {
  struct Case {
    const char16_t* typed;
    int step;
  };
  // 101 ends as 10 because the third digit would pass the maximum of 100 and is not taken. 1 and 0
  // lie below the minimum of 2, so the step of 8 set before the dialog stays.
  const Case cases[] = {{u"7", 7}, {u"100", 100}, {u"2", 2}, {u"101", 10}, {u"1", 8}, {u"0", 8}};
  OpenEditor();
  for (const Case& c : cases) {
    editor->Designer()->SetGridStep(8);
    // Cleared after the step is set, so that the modified flag checked below comes from the
    // dialog. OK sets it even where the step stays at 8.
    Surface().SetModified(false);
    driver.AnswerDialog([&c](QDialog& Dialog) {
      auto& grid = dynamic_cast<designers::TLmxFormEditorGridDialog&>(Dialog);
      EXPECT_EQ(Dialog.windowTitle(), u"Rastereinstellungen"_qs);
      EXPECT_EQ(grid.SizeEdit().minimum(), 2);
      EXPECT_EQ(grid.SizeEdit().maximum(), 100);
      grid.SizeEdit().selectAll();
      QTest::keyClicks(&grid.SizeEdit(), QString::fromUtf16(c.typed));
      PressOk(Dialog);
      return Dialog.result();
    });
    editor->EditGridOptions();
    EXPECT_EQ(Surface().GridStep(), c.step) << QString::fromUtf16(c.typed).toStdString();
    EXPECT_EQ(editor->FormModel().GridStep, designers::GridStepToUnits(c.step));
    EXPECT_TRUE(editor->IsModified());
  }
  EXPECT_EQ(driver.Unanswered(), 0);
}

TEST_F(FormEditorGridTest, AStepOfSevenReadsBackAsSevenAfterSavingAndReopening) {
  OpenEditor();
  driver.AnswerDialog([](QDialog& Dialog) {
    auto& grid = dynamic_cast<designers::TLmxFormEditorGridDialog&>(Dialog);
    grid.SizeEdit().selectAll();
    QTest::keyClicks(&grid.SizeEdit(), u"7"_qs);
    PressOk(Dialog);
    return Dialog.result();
  });
  editor->EditGridOptions();
  ASSERT_TRUE(editor->SaveForm());
  delete editor.data();
  nvx::forms::TLmxMask saved;
  nvx::forms::LoadFormFile(saved, formFile);
  EXPECT_EQ(saved.GridStep, 18) << "7 px = 17.5 units, rounded";
  OpenEditor();
  // 18 units / 2.5 = 7.2, which gives 7 px again; 17 / 2.5 = 6.8 would be cut to 6.
  EXPECT_EQ(Surface().GridStep(), 7) << "truncating would give 17 units and 6 px";
}

class FormEditorTabOrderTest : public FormEditorTest {};

TEST_F(FormEditorTabOrderTest, ListsNoRemovedControlsAndKeysReorderTheSavedTabOrder) {
  OpenEditor();
  std::vector<QString> listed;
  driver.AnswerDialog([&listed](QDialog& Dialog) {
    EXPECT_EQ(Dialog.windowTitle(), u"Reihenfolge"_qs);
    auto& list = dynamic_cast<designers::TLmxTabOrderDialog&>(Dialog).List();
    // The texts are copied before the key press, so listed holds the order the dialog opened with.
    for (int i = 0; i < list.count(); ++i) listed.push_back(list.item(i)->text());
    EXPECT_EQ(list.currentRow(), 0) << "the first item selected";
    QTest::keyClick(&list, Qt::Key_Down, Qt::ControlModifier); // NameEdit after BetragEdit
    PressOk(Dialog);
    return Dialog.result();
  });
  editor->EditTabOrder();
  EXPECT_EQ(listed, (std::vector<QString>{u"NameEdit: Edit"_qs, u"BetragEdit: Edit"_qs}))
      << "labels take no focus; the removed edit is left out";
  EXPECT_TRUE(editor->IsModified());
  ASSERT_TRUE(editor->SaveForm());

  nvx::forms::TLmxMask saved;
  nvx::forms::LoadFormFile(saved, formFile);
  std::vector<std::string> order;
  for (const auto& element : saved.Pages.front()->Elements) order.push_back(element->Name);
  // The two listed edits have changed places. Weg, which the dialog does not list, is still
  // written, so leaving an element out of the list does not drop it from the form.
  EXPECT_EQ(order, (std::vector<std::string>{"Eins", "Zwei", "Drei", "BetragEdit", "NameEdit", "Weg"}));
}

} // namespace
} // namespace formeditortest
