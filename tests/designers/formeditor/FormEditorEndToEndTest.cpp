// The form editor with its own hooks, by mouse and keys: a field dropped
// from the table palette, edited in the inspector, cut and pasted back,
// saved and reopened; and the clipboard commands with only the designed
// window selected.
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QAction>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QPushButton>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QMimeData>
#include <QToolButton>

#include "api/dataset/NvxTable.h"
#include "controls/core/LmxControlTypes.h"
#include "controls/core/LmxInspectable.h"
#include "controls/entry/LmxControlsEdit.h"
#include "controls/grid/LmxControlsGrid.h"
#include "controls/layout/LmxControlsPages.h"
#include "controls/static/LmxControlsButton.h"
#include "controls/static/LmxControlsLabel.h"
#include "designers/editdialogs/LmxColorDialog.h"
#include "designers/formeditor/LmxFormClipboardText.h"
#include "designers/formeditor/LmxFormEditorStore.h"
#include "designers/gridformat/LmxDataGridFormatDlg.h"
#include "designers/inspector/LmxComponentInspector.h"
#include "designers/inspector/LmxInspectorEditor.h"
#include "shell/dialogs/LmxProjectDlgs.h"
#include "foundation/hvUtils.h"
#include "platform/ui/ActionList.h"
#include "platform/ui/UiColor.h"

#include "tests/designers/formeditor/FormEditorTestSupport.h"

namespace formeditortest {
namespace {

using controls::ILmxMaskControl;

// The element bytes a control writes, its position optionally left out.
std::vector<uint8_t> WiredElementBytes(ILmxMaskControl& Control, bool WithPosition = true) {
  std::unique_ptr<nvx::forms::TLmxMaskElement> element = Control.CreateElement();
  Control.WriteProperties(*element);
  if (!WithPosition) element->Left = element->Top = element->Right = element->Bottom = 0;
  ThvMemoryStream stream;
  element->WriteToStream(stream);
  return std::vector<uint8_t>(stream.Memory(), stream.Memory() + stream.GetSize());
}

// Every stored control of an editor by element name.
std::map<std::string, std::vector<uint8_t>> WiredDesign(designers::TLmxFormEditorForm& Editor) {
  std::map<std::string, std::vector<uint8_t>> design;
  for (ILmxMaskControl* control : Editor.DataWindow()->MaskControls())
    if (control->Widget().y() >= designers::kRemovedControlTop) design[control->GetLmxName()] = WiredElementBytes(*control);
  return design;
}

class FormEditorWiredTest : public FormEditorTest {
protected:
  void TearDown() override {
    delete reopened.data();
    inspector.reset();
    FormEditorTest::TearDown();
  }
  // Opens File with the editor's own hooks, the inspector bound.
  designers::TLmxFormEditorForm* OpenWired(const std::string& File) {
    designers::TLmxFormEditorRequest request;
    request.FileName = File;
    request.Table = database.NewTable();
    request.ElementName = "Kunden.Maske";
    request.ClassName = "Maske";
    designers::TLmxFormEditorForm* opened = designers::OpenFormEditor(std::move(request));
    if (opened) {
      opened->SetFormClassHost(&formClass);
      opened->resize(800, 600);
      opened->show();
    }
    return opened;
  }
  // Opens File as OpenWired does into the editor, with an inspector shown
  // and bound to it.
  void OpenWiredWithInspector(const std::string& File) {
    editor = OpenWired(File);
    ASSERT_NE(editor.data(), nullptr);
    inspector = std::make_unique<designers::TLmxComponentInspector>();
    inspector->show();
    editor->SetInspector(inspector.get());
  }
  // Drops a new control of class T from a palette onto the design client at
  // At, as a drag from the palette does; the control dropped, or null.
  template <class T>
  T* DropFromPalette(const char* Caption, QPoint At) {
    designers::TLmxElementPalette palette;
    palette.AddElement(controls::NewLmxControl<T>(&palette, &palette), Caption, 0);
    editor->OnDraggedPrototype = [&palette](const QMimeData& Data) { return palette.DraggedPrototype(Data); };
    const std::unique_ptr<QMimeData> drag = palette.ItemDragData(0);
    QDragEnterEvent enter(At, Qt::CopyAction, drag.get(), Qt::LeftButton, {});
    QApplication::sendEvent(&editor->DesignClient(), &enter);
    QDropEvent drop(QPointF(At), Qt::CopyAction, drag.get(), Qt::LeftButton, {});
    QApplication::sendEvent(&editor->DesignClient(), &drop);
    editor->OnDraggedPrototype = nullptr;
    return dynamic_cast<T*>(&editor->DataWindow()->MaskControls().back()->Widget());
  }
  void Trigger(const char* Action) {
    QAction* action = editor->Actions().FindByName(QString::fromLatin1(Action));
    ASSERT_NE(action, nullptr) << Action;
    action->trigger();
  }

  QPointer<designers::TLmxFormEditorForm> reopened;
  std::unique_ptr<designers::TLmxComponentInspector> inspector;
};

TEST_F(FormEditorWiredTest, FieldFromTablePaletteEditedCutPastedSavedAndReopenedIsUnchanged) {
  ASSERT_NO_FATAL_FAILURE(OpenWiredWithInspector(formFile));
  ASSERT_EQ(editor->Hooks(), &editor->DefaultHooks());
  std::unique_ptr<nvx::dataset::TNvxTable> table = database.NewTable();
  table->Open();
  designers::TLmxElementPalette palette;
  designers::FillTablePalette(palette, *table);
  editor->OnDraggedPrototype = [&palette](const QMimeData& Data) { return palette.DraggedPrototype(Data); };

  // Drag the column "Name" onto the window's client at (101, 213).
  const std::unique_ptr<QMimeData> drag = palette.ItemDragData(1);
  ASSERT_EQ(palette.Caption(1), "Name");
  QWidget& client = editor->DesignClient();
  const size_t before = editor->DataWindow()->MaskControls().size();
  QDragEnterEvent enter(QPoint(101, 213), Qt::CopyAction, drag.get(), Qt::LeftButton, {});
  QApplication::sendEvent(&client, &enter);
  ASSERT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(101, 213), Qt::CopyAction, drag.get(), Qt::LeftButton, {});
  QApplication::sendEvent(&client, &drop);
  ASSERT_EQ(editor->DataWindow()->MaskControls().size(), before + 1);
  ILmxMaskControl& field = *editor->DataWindow()->MaskControls().back();
  ASSERT_NE(dynamic_cast<controls::TLmxDBEdit*>(&field.Widget()), nullptr) << "an input field";
  EXPECT_EQ(field.Widget().parentWidget(), &client);
  EXPECT_EQ(field.Widget().pos(), QPoint(104, 216)) << "snapped to the 8 pixel grid";
  EXPECT_EQ(field.GetDataField(), "Name");
  EXPECT_EQ(Surface().Selection(), std::vector<QWidget*>{&field.Widget()});
  EXPECT_TRUE(editor->IsModified());
  const std::string name = field.GetLmxName();
  ASSERT_FALSE(name.empty());
  ASSERT_NE(editor->FormModel().FindElement(name.c_str()), nullptr) << "written into the model";
  EXPECT_EQ(field.GetOnEditText() != nullptr, true) << "the control's callbacks are set";

  // The hint typed in the text dialog the control's "..." opens (an edit
  // publishes no hint row of its own, so its editor is called directly).
  driver.AnswerDialog([](QDialog& Shown) {
    auto* dialog = dynamic_cast<shell::dialogs::TLmxStringEditorDialog*>(&Shown);
    if (!dialog) return int(QDialog::Rejected);
    dialog->SetText("Der Name des Kunden");
    return int(QDialog::Accepted);
  });
  auto* inspectable = dynamic_cast<controls::ILmxInspectable*>(&field.Widget());
  ASSERT_NE(inspectable, nullptr);
  bool enableDefault = true;
  EXPECT_TRUE(inspectable->CallEditor("Hint", enableDefault));
  EXPECT_EQ(driver.Unanswered(), 0);
  EXPECT_EQ(field.Widget().toolTip(), "Der Name des Kunden");

  // The colour chosen through "..." with a custom colour.
  driver.AnswerDialog([](QDialog& Shown) {
    auto* dialog = dynamic_cast<designers::TLmxColorDialog*>(&Shown);
    if (!dialog) return int(QDialog::Rejected);
    dialog->SetCustomColors({"ColorA=80ff"});
    dialog->SetColor(designers::CustomColorFromText("80ff"));
    return int(QDialog::Accepted);
  });
  const int colorRow = inspector->IndexOf("Color");
  ASSERT_GE(colorRow, 0);
  QToolButton* dots = static_cast<designers::TLmxInspectorEditor*>(inspector->Editor(colorRow))->DialogButton();
  ASSERT_NE(dots, nullptr);
  QTest::mouseClick(dots, Qt::LeftButton);
  EXPECT_EQ(driver.Unanswered(), 0);
  EXPECT_EQ(field.GetColor(), 0x0080FFu);
  EXPECT_EQ(editor->FormModel().GetCustomColor(0), 0x0080FFu);
  EXPECT_EQ(editor->FormModel().FindElement(name.c_str())->Color, 0x0080FFu);
  EXPECT_EQ(editor->FormModel().FindElement(name.c_str())->Hint, "Der Name des Kunden");
  const std::vector<uint8_t> designed = WiredElementBytes(field, false);

  // Cut (the field leaves the form), then pasted back beside its place.
  field.Widget().setFocus();
  Trigger("ActEditCut");
  EXPECT_TRUE(QGuiApplication::clipboard()->text().startsWith("NorvexFormControls 59\n"));
  EXPECT_EQ(editor->FormModel().FindElement(name.c_str()), nullptr);
  EXPECT_EQ(Surface().Selection(), std::vector<QWidget*>{&Window()});
  Trigger("ActEditPaste");
  ILmxMaskControl* pasted = editor->DataWindow()->FindControlByName(name);
  ASSERT_NE(pasted, nullptr) << "the cut name is free again";
  ASSERT_NE(pasted, &field);
  EXPECT_EQ(pasted->Widget().parentWidget(), &client);
  EXPECT_EQ(pasted->Widget().pos(), QPoint(128, 224)) << "(124, 226) snapped";
  EXPECT_EQ(Surface().Selection(), std::vector<QWidget*>{&pasted->Widget()});
  EXPECT_EQ(WiredElementBytes(*pasted, false), designed);
  ASSERT_NE(editor->FormModel().FindElement(name.c_str()), nullptr);

  const QImage shot = editor->grab().toImage();
  EXPECT_TRUE(shot.save(QString::fromStdString((std::filesystem::current_path() / "formeditor-pasted-field.png").string())));

  // Saved and reopened in a new editor: every control writes what it wrote.
  ASSERT_TRUE(editor->SaveForm());
  const std::map<std::string, std::vector<uint8_t>> saved = WiredDesign(*editor);
  reopened = OpenWired(formFile);
  ASSERT_NE(reopened.data(), nullptr);
  EXPECT_EQ(WiredDesign(*reopened), saved);
  EXPECT_EQ(reopened->FormModel().GetCustomColor(0), 0x0080FFu);
  editor->SetInspector(nullptr);
}

TEST_F(FormEditorWiredTest, WithOnlyTheWindowSelectedCopyPutsNothingAndDeleteKeepsTheFlag) {
  editor = OpenWired(formFile);
  ASSERT_NE(editor.data(), nullptr);
  const size_t controls = editor->DataWindow()->MaskControls().size();
  for (const bool modified : {false, true}) {
    if (modified) editor->SetModified(true);
    Surface().SelectOnly(&Window());
    QGuiApplication::clipboard()->setText("vorher");
    Trigger("ActEditCopy");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "") << modified;
    Trigger("ActEditDelete");
    EXPECT_EQ(editor->IsModified(), modified);
    EXPECT_EQ(editor->DataWindow()->MaskControls().size(), controls);
    for (const char* name : {"Eins", "Zwei", "Drei", "NameEdit", "BetragEdit"}) {
      EXPECT_TRUE(Control(name).isVisible()) << name;
      EXPECT_NE(ModelElement(name), nullptr) << name;
    }
    EXPECT_EQ(Surface().Selection(), std::vector<QWidget*>{&Window()});
  }
}

// Drops through the editor: on a control that holds none the new control
// lands in its parent at the shifted point; a page control comes with two
// pages, the first shown; each is hooked, named and written into the model.
TEST_F(FormEditorWiredTest, PaletteDropsLandInTheirContainerWithTheirDefaults) {
  editor = OpenWired(formFile);
  ASSERT_NE(editor.data(), nullptr);
  designers::TLmxElementPalette palette;
  palette.AddElement(controls::NewLmxControl<controls::TLmxLabel>(&palette, &palette), "Text", 0);
  palette.AddElement(controls::NewLmxControl<controls::TLmxPageControl>(&palette, &palette), "Register", 1);
  editor->OnDraggedPrototype = [&palette](const QMimeData& Data) { return palette.DraggedPrototype(Data); };
  struct Case {
    int item;
    const char* target; // a control's name; null: the window's client
    QPoint at;
    QPoint lands;       // in the client, snapped to 8 pixels
  };
  const Case cases[] = {
      {0, "Eins", QPoint(5, 5), QPoint(48, 48)},     // (45, 45) on the client
      {0, nullptr, QPoint(300, 20), QPoint(304, 24)}, // 37.5 and 2.5 steps round up
      {1, nullptr, QPoint(250, 100), QPoint(248, 104)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target ? c.target : "client");
    QWidget& target = c.target ? Control(c.target) : editor->DesignClient();
    const std::unique_ptr<QMimeData> drag = palette.ItemDragData(c.item);
    QDragEnterEvent enter(c.at, Qt::CopyAction, drag.get(), Qt::LeftButton, {});
    QApplication::sendEvent(&target, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(c.at), Qt::CopyAction, drag.get(), Qt::LeftButton, {});
    QApplication::sendEvent(&target, &drop);
    ILmxMaskControl& made = *editor->DataWindow()->MaskControls().back();
    EXPECT_NE(&made, palette.Prototype(c.item)) << "a clone";
    EXPECT_EQ(made.Widget().parentWidget(), &editor->DesignClient());
    EXPECT_EQ(made.Widget().pos(), c.lands);
    EXPECT_TRUE(made.Widget().isVisible());
    EXPECT_FALSE(made.GetLmxName().empty());
    EXPECT_NE(editor->FormModel().FindElement(made.GetLmxName().c_str()), nullptr);
    EXPECT_TRUE(Surface().IsControl(made.Widget())) << "hooked for design";
    EXPECT_NE(made.GetOnGetActionList(), nullptr);
    if (auto* label = dynamic_cast<controls::TLmxLabel*>(&made.Widget())) {
      EXPECT_EQ(label->Caption().toStdString(), made.GetLmxName());
    }
    if (auto* pages = dynamic_cast<controls::TLmxPageControl*>(&made.Widget())) {
      EXPECT_EQ(pages->PageCount(), 2);
      EXPECT_EQ(pages->currentIndex(), 0);
    }
  }
  EXPECT_TRUE(editor->IsModified());
}

// Copy and paste through the Edit menu's actions: each paste gets a free
// name and the shift; delete takes a control out of the model, undo brings
// the model back.
TEST_F(FormEditorWiredTest, CopiedControlPastesUnderFreeNamesAndDeleteIsUndone) {
  editor = OpenWired(formFile);
  ASSERT_NE(editor.data(), nullptr);
  Surface().SelectOnly(&Control("Eins"));
  Trigger("ActEditCopy");
  EXPECT_FALSE(editor->IsModified()) << "copying changes nothing";
  for (const char* name : {"Eins1", "Eins2"}) {
    Trigger("ActEditPaste");
    ILmxMaskControl* pasted = editor->DataWindow()->FindControlByName(name);
    ASSERT_NE(pasted, nullptr) << name;
    EXPECT_EQ(pasted->Widget().pos(), QPoint(64, 48)) << name << ": (60, 50) snapped";
    EXPECT_EQ(Surface().Selection(), std::vector<QWidget*>{&pasted->Widget()}) << name;
    EXPECT_NE(ModelElement(name), nullptr) << name;
  }
  EXPECT_TRUE(editor->IsModified());

  Surface().SelectOnly(&Control("Zwei"));
  Trigger("ActEditDelete");
  EXPECT_EQ(ModelElement("Zwei"), nullptr);
  EXPECT_EQ(editor->DataWindow()->FindControlByName("Zwei"), nullptr) << "renamed as removed";
  EXPECT_EQ(Surface().Selection(), std::vector<QWidget*>{&Window()});
  editor->Undo();
  EXPECT_NE(ModelElement("Zwei"), nullptr);
  EXPECT_EQ(Control("Zwei").pos(), QPoint(80, 120));
}

// A control dropped from the palette stands in the inspector with the
// defaults its class gets after it was selected (a button's text).
TEST_F(FormEditorWiredTest, ADroppedControlShowsItsDefaultsInTheInspector) {
  ASSERT_NO_FATAL_FAILURE(OpenWiredWithInspector(formFile));
  designers::TLmxElementPalette palette;
  designers::FillStandardPalette(palette);
  editor->OnDraggedPrototype = [&palette](const QMimeData& Data) { return palette.DraggedPrototype(Data); };
  int button = 0;
  while (button < palette.Count() && palette.Caption(button) != QStringLiteral("Schalter")) ++button;
  ASSERT_LT(button, palette.Count());
  const std::unique_ptr<QMimeData> drag = palette.ItemDragData(button);
  QWidget& client = editor->DesignClient();
  QDragEnterEvent enter(QPoint(200, 300), Qt::CopyAction, drag.get(), Qt::LeftButton, {});
  QApplication::sendEvent(&client, &enter);
  ASSERT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(200, 300), Qt::CopyAction, drag.get(), Qt::LeftButton, {});
  QApplication::sendEvent(&client, &drop);
  const auto* dropped = dynamic_cast<const QPushButton*>(&editor->DataWindow()->MaskControls().back()->Widget());
  ASSERT_NE(dropped, nullptr);
  ASSERT_FALSE(dropped->text().isEmpty());
  const int caption = inspector->IndexOf("Caption");
  ASSERT_GE(caption, 0);
  EXPECT_EQ(static_cast<designers::TLmxInspectorEditor*>(inspector->Editor(caption))->Text(), dropped->text());
}

// A button's picture ("Bild") is chosen through the inspector's "...": the
// picture file lands on the button as a whole BMP file, goes into the model,
// survives saving and reopening; an unreadable file is reported and keeps
// the picture; an emptied value clears it.
TEST_F(FormEditorWiredTest, AButtonsPictureIsSetInTheInspectorSavedAndCleared) {
  ASSERT_NO_FATAL_FAILURE(OpenWiredWithInspector(formFile));
  auto* button = DropFromPalette<controls::TLmxButton>("Schalter", QPoint(200, 300));
  ASSERT_NE(button, nullptr);
  const std::string name = button->GetLmxName();
  editor->SetModified(false);

  const auto GlyphCell = [this] {
    return static_cast<designers::TLmxInspectorEditor*>(inspector->Editor(inspector->IndexOf("Glyph")));
  };
  const int row = inspector->IndexOf("Glyph");
  ASSERT_GE(row, 0) << "published";
  EXPECT_EQ(inspector->Row(row)->DisplayName, "Bild");
  const auto* cell = static_cast<designers::TLmxInspectorEditor*>(inspector->Editor(row));
  ASSERT_NE(cell->DialogButton(), nullptr);
  EXPECT_EQ(inspector->ValueText(row), "(Leer)");
  const auto storedGlyph = [&]() -> std::vector<uint8_t> {
    const auto* element = dynamic_cast<const nvx::forms::TLmxMacroField*>(ModelElement(name.c_str()));
    return element ? element->Glyph : std::vector<uint8_t>{1};
  };

  // A BMP file comes as it is; a PNG becomes a BMP file of its picture.
  QImage picture(12, 7, QImage::Format_RGB32);
  picture.fill(Qt::red);
  const std::string bmp = database.dir.File("Bild.bmp");
  const std::string png = database.dir.File("Bild.png");
  ASSERT_TRUE(picture.save(QString::fromStdString(bmp), "BMP"));
  ASSERT_TRUE(picture.save(QString::fromStdString(png), "PNG"));
  for (const std::string& file : {png, bmp}) {
    SCOPED_TRACE(file);
    driver.AnswerOpenFile(QString::fromStdString(file));
    QTest::mouseClick(GlyphCell()->DialogButton(), Qt::LeftButton);
    EXPECT_EQ(driver.Unanswered(), 0);
    const std::vector<uint8_t>& glyph = button->Glyph();
    ASSERT_GT(glyph.size(), 14U);
    EXPECT_EQ(glyph[0], 'B');
    EXPECT_EQ(glyph[1], 'M');
    const uint32_t declared = glyph[2] | glyph[3] << 8 | glyph[4] << 16 | uint32_t(glyph[5]) << 24;
    EXPECT_EQ(declared, glyph.size()) << "the size a reader consumes";
    EXPECT_EQ(QImage::fromData(glyph.data(), int(glyph.size())).size(), QSize(12, 7));
    if (file == bmp) {
      EXPECT_EQ(std::string(glyph.begin(), glyph.end()), nvxtest::ReadText(bmp)) << "as it is";
    }
    EXPECT_EQ(inspector->ValueText(inspector->IndexOf("Glyph")), "(Bild)");
    EXPECT_FALSE(button->icon().isNull());
    EXPECT_TRUE(editor->IsModified());
    EXPECT_EQ(storedGlyph(), glyph);
  }
  const std::vector<uint8_t> chosen = button->Glyph();

  // Unreadable: a text file and a missing one; the picture stays.
  const std::string text = database.dir.File("KeinBild.bmp");
  nvxtest::WriteText(text, "kein Bild");
  for (const std::string& file : {text, database.dir.File("Fehlt.bmp")}) {
    SCOPED_TRACE(file);
    driver.AnswerOpenFile(QString::fromStdString(file));
    driver.AnswerMessage(platform::ui::IdOk);
    QTest::mouseClick(GlyphCell()->DialogButton(), Qt::LeftButton);
    EXPECT_EQ(driver.Unanswered(), 0);
    ASSERT_FALSE(driver.Records().empty());
    EXPECT_EQ(driver.Records().back().Caption, "Fehler");
    EXPECT_TRUE(driver.Records().back().Text.startsWith(
        QStringLiteral("Die Datei %1 kann nicht als Bild gelesen werden.\n").arg(QString::fromStdString(file))))
        << driver.Records().back().Text.toStdString();
    EXPECT_EQ(button->Glyph(), chosen);
  }
  driver.AnswerOpenFile(std::nullopt); // cancelled: nothing changes
  QTest::mouseClick(GlyphCell()->DialogButton(), Qt::LeftButton);
  EXPECT_EQ(button->Glyph(), chosen);

  // Saved and reopened: the reopened button has the picture.
  ASSERT_TRUE(editor->SaveForm());
  reopened = OpenWired(formFile);
  ASSERT_NE(reopened.data(), nullptr);
  ILmxMaskControl* again = reopened->DataWindow()->FindControlByName(name);
  ASSERT_NE(again, nullptr);
  ASSERT_NE(dynamic_cast<controls::TLmxButton*>(&again->Widget()), nullptr);
  EXPECT_EQ(dynamic_cast<controls::TLmxButton*>(&again->Widget())->Glyph(), chosen);
  delete reopened.data();

  // An emptied value clears the picture, in the model too.
  QLineEdit* line = GlyphCell()->LineEdit();
  ASSERT_NE(line, nullptr);
  line->setFocus();
  line->selectAll();
  QTest::keyClick(line, Qt::Key_Delete);
  QTest::keyClick(line, Qt::Key_Return);
  EXPECT_TRUE(button->Glyph().empty());
  EXPECT_TRUE(button->icon().isNull());
  EXPECT_EQ(inspector->ValueText(inspector->IndexOf("Glyph")), "(Leer)");
  EXPECT_TRUE(storedGlyph().empty());
  editor->SetInspector(nullptr);
}

// A button shows its place in the inspector as every control does; a Left
// typed there moves it, goes into the model and survives saving and
// reopening.
TEST_F(FormEditorWiredTest, AButtonsPlaceIsShownAndSetInTheInspector) {
  ASSERT_NO_FATAL_FAILURE(OpenWiredWithInspector(formFile));
  auto* button = DropFromPalette<controls::TLmxButton>("Schalter", QPoint(200, 300));
  ASSERT_NE(button, nullptr);
  const std::string name = button->GetLmxName();
  Surface().SelectOnly(button);
  editor->SetModified(false);
  const std::pair<const char*, const char*> rows[] = {
      {"Anchors", "Anker"}, {"Left", "Links"}, {"Top", "Oben"}, {"Width", "Breite"}, {"Height", "Höhe"}};
  for (const auto& [property, shown] : rows) {
    const int row = inspector->IndexOf(property);
    ASSERT_GE(row, 0) << property;
    EXPECT_EQ(inspector->Row(row)->DisplayName, QString::fromUtf8(shown));
  }
  EXPECT_EQ(inspector->ValueText(inspector->IndexOf("Left")), QString::number(button->x()));
  EXPECT_EQ(inspector->ValueText(inspector->IndexOf("Height")), QString::number(button->height()));

  const int newLeft = 300; // even: at 96 pixels per inch 2.5 form units are a pixel
  ASSERT_NE(button->x(), newLeft);
  QLineEdit* line =
      static_cast<designers::TLmxInspectorEditor*>(inspector->Editor(inspector->IndexOf("Left")))->LineEdit();
  ASSERT_NE(line, nullptr);
  line->setFocus();
  line->selectAll();
  QTest::keyClicks(line, QString::number(newLeft));
  QTest::keyClick(line, Qt::Key_Return);
  EXPECT_EQ(button->x(), newLeft);
  EXPECT_TRUE(editor->IsModified());
  const nvx::forms::TLmxMaskElement* stored = ModelElement(name.c_str());
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(stored->Left, controls::UnscaleX(newLeft));

  ASSERT_TRUE(editor->SaveForm());
  reopened = OpenWired(formFile);
  ASSERT_NE(reopened.data(), nullptr);
  ILmxMaskControl* again = reopened->DataWindow()->FindControlByName(name);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->Widget().x(), newLeft);
  EXPECT_EQ(again->Widget().size(), button->size());
  editor->SetInspector(nullptr);
}

// The designed window, selected, stands in the inspector with its own rows;
// a width typed there sizes it.
TEST_F(FormEditorWiredTest, TheSelectedWindowStandsInTheInspector) {
  ASSERT_NO_FATAL_FAILURE(OpenWiredWithInspector(formFile));
  Surface().SelectOnly(&Control("Eins"));
  Surface().SelectOnly(&Window());
  ASSERT_EQ(inspector->InstanceCount(), 1);
  for (const char* name : {"Color", "Width", "Height", "ValidityCondition", "EasyOnOpen"})
    EXPECT_GE(inspector->IndexOf(name), 0) << name;
  const int width = inspector->IndexOf("Width");
  ASSERT_GE(width, 0);
  EXPECT_EQ(inspector->Row(width)->DisplayName, "Breite");
  EXPECT_EQ(inspector->ValueText(width), QString::number(Window().width()));
  QLineEdit* line = static_cast<designers::TLmxInspectorEditor*>(inspector->Editor(width))->LineEdit();
  ASSERT_NE(line, nullptr);
  line->setFocus();
  line->selectAll();
  QTest::keyClicks(line, "640");
  QTest::keyClick(line, Qt::Key_Return);
  EXPECT_EQ(Window().width(), 640);
  EXPECT_TRUE(editor->IsModified());
  editor->SetInspector(nullptr);
}

// The designed window's "Farbe" is the form's colour: the inspector shows
// what the file holds (a system colour by its name), the window is drawn in
// it, and a colour set in the inspector is drawn and saved.
TEST_F(FormEditorWiredTest, TheWindowsColourIsTheFormsInTheInspectorOnScreenAndInTheFile) {
  const std::pair<nvx::forms::TColor, const char*> colours[] = {{nvx::forms::clBtnFace, "clBtnFace"},
                                                                {0x00336699, "$00336699"}};
  for (const auto& [colour, shown] : colours) {
    SCOPED_TRACE(shown);
    {
      nvx::forms::TLmxMask form;
      form.CreateDefaultFormats();
      auto page = std::make_unique<nvx::forms::TLmxMaskPage>();
      page->Width = 1500;
      page->Height = 1000;
      page->Color = colour;
      page->Elements.push_back(EditorLabel("Eins", 100, 100, 200, 60));
      form.AddPage(std::move(page));
      nvx::forms::SaveFormFile(form, formFile);
    }
    ASSERT_NO_FATAL_FAILURE(OpenWiredWithInspector(formFile));
    const QWidget* client = Window().findChild<QWidget*>(u"DataWindowClient"_qs);
    ASSERT_NE(client, nullptr);
    EXPECT_TRUE(client->autoFillBackground());
    EXPECT_EQ(client->palette().color(QPalette::Window).rgb(), platform::ui::ToQColor(colour).rgb());
    Surface().SelectOnly(&Window());
    const int row = inspector->IndexOf("Color");
    ASSERT_GE(row, 0);
    EXPECT_EQ(inspector->Row(row)->DisplayName, "Farbe");
    EXPECT_EQ(inspector->ValueText(row).toStdString(), shown);

    controls::ILmxInspectable& window = *inspector->Instances().front();
    ASSERT_TRUE(window.SetPropertyText(u"Color"_qs, QString::number(nvx::forms::clWhite)));
    EXPECT_EQ(client->palette().color(QPalette::Window).rgb(), QColor(Qt::white).rgb());
    ASSERT_TRUE(editor->SaveForm());
    EXPECT_EQ(editor->FormModel().Pages.front()->Color, nvx::forms::clWhite);
    editor->SetInspector(nullptr);
    delete editor.data();
    ASSERT_NO_FATAL_FAILURE(OpenWiredWithInspector(formFile));
    Surface().SelectOnly(&Window());
    EXPECT_EQ(inspector->ValueText(inspector->IndexOf("Color")).toStdString(), "clWhite") << "read back from the file";
    editor->SetInspector(nullptr);
    delete editor.data();
  }
}

// The inspector and the designer reach the editor's own hooks: a typed value
// is written into the model, "..." is offered for the properties with an
// editor of the form's, and a double click on a grid opens its columns
// dialog whose answer becomes GridFormatChanged.
TEST_F(FormEditorWiredTest, InspectorAndDoubleClickReachTheCallbacks) {
  ASSERT_NO_FATAL_FAILURE(OpenWiredWithInspector(formFile));
  Surface().SelectOnly(&Control("Eins"));
  const int caption = inspector->IndexOf("Caption");
  ASSERT_GE(caption, 0);
  QLineEdit* line = static_cast<designers::TLmxInspectorEditor*>(inspector->Editor(caption))->LineEdit();
  ASSERT_NE(line, nullptr);
  line->setFocus();
  line->selectAll();
  QTest::keyClicks(line, "Kunde");
  QTest::keyClick(line, Qt::Key_Return);
  EXPECT_TRUE(editor->IsModified());
  ASSERT_NE(ModelElement("Eins"), nullptr);
  EXPECT_EQ(static_cast<const nvx::forms::TLmxLabelElement*>(ModelElement("Eins"))->Caption, "Kunde");

  // While the inspector's cell has the focus, copy takes its selected text.
  inspector->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(inspector.get()));
  line = static_cast<designers::TLmxInspectorEditor*>(inspector->Editor(inspector->IndexOf("Caption")))->LineEdit();
  line->setFocus();
  line->setSelection(0, 3);
  ASSERT_EQ(QApplication::focusWidget(), line);
  Trigger("ActEditCopy");
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "Kun");

  struct Offer {
    const char* property;
    bool offered;
  };
  const Offer offers[] = {{"DataGridColumns", true}, {"ValueList", true}, {"Picture", true}, {"Caption", false}};
  for (const Offer& offer : offers) {
    bool enable = false;
    inspector->OnGetEnableExternalEditor({offer.property, offer.property, {}, nullptr}, enable);
    EXPECT_EQ(enable, offer.offered) << offer.property;
  }

  auto* grid = DropFromPalette<controls::TLmxDataGrid>("Tabelle", QPoint(200, 300));
  ASSERT_NE(grid, nullptr);
  for (const int answer : {int(QDialog::Rejected), int(QDialog::Accepted)}) {
    driver.AnswerDialog([answer](QDialog& Shown) {
      return dynamic_cast<designers::TLmxDataGridFormatDialog*>(&Shown) ? answer : int(QDialog::Rejected);
    });
    editor->GridFormatChanged = answer == int(QDialog::Rejected);
    QTest::mouseDClick(grid, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(driver.Unanswered(), 0) << answer;
    EXPECT_EQ(editor->GridFormatChanged, answer == int(QDialog::Accepted)) << answer;
  }
  editor->SetInspector(nullptr);
}

// A paste with a page control's sheet selected lands on the sheet, and the
// model keeps it in the page control's page; cut from there it leaves it.
TEST_F(FormEditorWiredTest, PasteOnASelectedSheetIsStoredInItsPage) {
  editor = OpenWired(formFile);
  ASSERT_NE(editor.data(), nullptr);
  auto* pages = DropFromPalette<controls::TLmxPageControl>("Register", QPoint(250, 40));
  ASSERT_NE(pages, nullptr);
  ASSERT_EQ(pages->PageCount(), 2);
  const std::string pagesName = pages->GetLmxName();
  const auto sheetElements = [&](int Page) {
    std::vector<std::string> names;
    const auto* element = dynamic_cast<const nvx::forms::TLmxPageControlElement*>(ModelElement(pagesName.c_str()));
    EXPECT_NE(element, nullptr);
    if (element && Page < element->PageCount())
      for (const auto& inner : element->GetPage(Page).Elements) names.push_back(inner->Name);
    return names;
  };

  Surface().SelectOnly(&Control("Drei"));
  Trigger("ActEditCopy");
  Surface().SelectOnly(pages->Page(0));
  Trigger("ActEditPaste");
  ILmxMaskControl* pasted = editor->DataWindow()->FindControlByName("Drei1");
  ASSERT_NE(pasted, nullptr);
  EXPECT_EQ(pasted->Widget().parentWidget(), pages->Page(0));
  EXPECT_EQ(sheetElements(0), std::vector<std::string>{"Drei1"});
  EXPECT_NE(ModelElement("Drei"), nullptr);

  Trigger("ActEditCut");
  EXPECT_EQ(sheetElements(0), std::vector<std::string>{});
  EXPECT_TRUE(QGuiApplication::clipboard()->text().startsWith("NorvexFormControls 59\n"));
}

} // namespace
} // namespace formeditortest
