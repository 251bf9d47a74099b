// The property editors over a form model and real controls, their dialogs
// answered through the ModalDriver: custom colours offered and read back as
// hexadecimal COLORREF texts and kept by the form file, formats deleted with
// every other control keeping its font after save and reopen, display texts
// of value lists, and pictures loaded, embedded, or refused keeping the
// previous one.
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QImage>
#include <QRadioButton>
#include <QTableWidget>
#include <QWidget>

#include "controls/entry/LmxControlsComboBox.h"
#include "controls/layout/LmxControlsRadioGroup.h"
#include "controls/picture/LmxControlsImage.h"
#include "controls/static/LmxControlsLabel.h"
#include "designers/editdialogs/LmxColorDialog.h"
#include "designers/editdialogs/LmxEnumAliasDialog.h"
#include "designers/editdialogs/LmxFontListDialog.h"
#include "designers/editdialogs/LmxPropertyEditors.h"
#include "forms/model/LmxMask.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/ModalDriver.h"
#include "platform/ui/UiOwner.h"
#include "shell/dialogs/LmxProjectDlgs.h"
#include "shell/dialogs/LmxSmallDlgs.h"
#include "tests/support/TempDir.h"

using controls::ILmxMaskControl;
using controls::NewLmxControl;
using designers::TLmxColorDialog;
using designers::TLmxFontListDialog;
using nvx::forms::TLmxMask;
using nvxtest::TempDir;
using platform::ui::ModalDriver;

namespace {

// A designed form: its model (with formats) and controls on a window.
class PropertyEditorForm : public designers::ILmxPropertyEditorHost {
public:
  // The number of each format equals its position in the list, which is what the controls' font
  // numbers refer to. The point size grows with the position, 8 for the first and 9 for the
  // second, so that formats differ in size as well as in name.
  explicit PropertyEditorForm(const std::vector<std::string>& FormatNames = {"Standard"}) {
    for (size_t i = 0; i < FormatNames.size(); ++i) {
      auto format = std::make_unique<nvx::forms::TLmxFormat>();
      format->Number = static_cast<int16_t>(i);
      format->Name = FormatNames[i];
      format->Font.FaceName = "Arial";
      format->SetPointSize(static_cast<int32_t>(8 + i));
      form.Formats.push_back(std::move(format));
    }
  }
  template <class TControl>
  TControl& Add(const std::string& Name, int FontNo = 0) {
    auto* control = NewLmxControl<TControl>(&owner, &window);
    control->SetLmxName(Name);
    // The font number is an index into the form's formats, so the format should exist before a
    // control is added with it.
    control->SetFontNo(FontNo);
    // The vector holds plain pointers in order of creation. FormatNamesAfterReopen returns its
    // names in that same order, so the tests can match them by position.
    controls.push_back(control);
    return *control;
  }

  TLmxMask& FormModel() override { return form; }
  std::vector<ILmxMaskControl*> WindowControls() override { return controls; }
  // The flag only ever goes from false to true through this call. A test that checks several steps
  // resets the field directly in between.
  void SetModified(bool Modified) override { modified = modified || Modified; }
  QWidget* DialogParent() override { return &window; }

  // The format name each control shows, after the form was saved with the
  // controls' elements and opened again.
  std::vector<std::string> FormatNamesAfterReopen() {
    auto page = std::make_unique<nvx::forms::TLmxMaskPage>();
    // Each control creates its matching element and writes its properties, including the font
    // number, into it. The page then takes over the element.
    for (ILmxMaskControl* control : controls) {
      auto element = control->CreateElement();
      control->WriteProperties(*element);
      page->AddElement(std::move(element));
    }
    // Existing pages are dropped first, so the new page is page 0, which is the one read back
    // below, and a repeated call does not pile up pages.
    form.ClearPages();
    form.AddPage(std::move(page));
    const TempDir folder;
    const std::string file = (folder.Path() / "Form.frm").string();
    nvx::forms::SaveFormFile(form, file);
    // A fresh model is loaded, so the result depends on the file alone and not on anything still
    // held in memory.
    TLmxMask reopened;
    nvx::forms::LoadFormFile(reopened, file);
    std::vector<std::string> names;
    // Names are compared instead of numbers, because deleting a format shifts the numbers of those
    // behind it while the names show whether a control kept its font.
    for (const auto& element : reopened.GetPage(0).Elements) names.push_back(reopened.GetFormat(element->FontNo).Name);
    return names;
  }

  QWidget window;
  platform::ui::TUiOwner owner;
  TLmxMask form;
  std::vector<ILmxMaskControl*> controls;
  bool modified = false;
};

// The sixteen custom colours travel as lines "ColorA" to "ColorP" with lower-case hexadecimal
// values without leading zeros: 255 at index 0 is offered as "ColorA=ff", and an unset colour as
// "0". After OK the lines are parsed back into the form and written to its file.
TEST(LmxPropertyEditors, CustomColoursAreOfferedAsHexAndReadBackIntoTheForm) {
  PropertyEditorForm form;
  form.form.SetCustomColor(0, 255);
  form.form.SetCustomColor(15, 0xABCDEF);
  auto& label = form.Add<controls::TLmxLabel>("Text");
  label.SetColor(0x000000);
  TLmxColorDialog dialog;
  ModalDriver driver;
  QStringList offered;
  driver.AnswerDialog([&](QDialog& shown) {
    auto& colors = static_cast<TLmxColorDialog&>(shown);
    // The lines are copied out and checked after the dialog closes, because ASSERT macros need a
    // function returning void and this lambda returns an int.
    offered = colors.CustomColors();
    // The lines mix padded, short and upper-case values, all of which must be read as hexadecimal:
    // "0000ff" and "ff" both give 255, and "12" gives 0x12. Only four of the sixteen are supplied;
    // an entry left out, such as index 3, is expected to be 0.
    colors.SetCustomColors({"ColorA=0000ff", "ColorB=ff", "ColorC=FF0000", "ColorP=12"});
    colors.SetColor(0x00FF00);
    return int(QDialog::Accepted);
  });
  EXPECT_TRUE(designers::EditColor(form, dialog, {&label}, "Color"));
  ASSERT_EQ(offered.size(), 16);
  EXPECT_EQ(offered[0], "ColorA=ff");
  EXPECT_EQ(offered[1], "ColorB=0");
  EXPECT_EQ(offered[15], "ColorP=abcdef");
  EXPECT_EQ(label.GetColor(), 0x00FF00u);
  EXPECT_TRUE(form.modified);
  // Each pair is an index and its expected colour. Index 15 held 0xABCDEF before, so it also shows
  // that an old value is overwritten.
  const std::pair<int, uint32_t> stored[] = {{0, 255}, {1, 255}, {2, 0xFF0000}, {3, 0}, {15, 0x12}};
  for (const auto& [index, color] : stored) EXPECT_EQ(form.form.GetCustomColor(index), color) << index;

  // They survive save and reopen.
  const TempDir folder;
  const std::string file = (folder.Path() / "Farben.frm").string();
  nvx::forms::SaveFormFile(form.form, file);
  TLmxMask reopened;
  nvx::forms::LoadFormFile(reopened, file);
  EXPECT_EQ(reopened.CustomColors, form.form.CustomColors);
}

// The dialog is changed in both respects, chosen colour and custom colours, and then cancelled.
// Neither may reach the control or the form, whichever of the two colour properties is being
// edited.
TEST(LmxPropertyEditors, CancelledColourChangesNothing) {
  for (const char* property : {"Color", "ColorFocused"}) {
    PropertyEditorForm form;
    form.form.SetCustomColor(0, 255);
    auto& label = form.Add<controls::TLmxLabel>("Text");
    // Both colours are remembered, so that editing one property by mistake through the other would
    // also be noticed.
    const uint32_t before = label.GetColor(), beforeFocused = label.GetColorFocused();
    TLmxColorDialog dialog;
    ModalDriver driver;
    driver.AnswerDialog([](QDialog& shown) {
      static_cast<TLmxColorDialog&>(shown).SetCustomColors({"ColorA=1"});
      static_cast<TLmxColorDialog&>(shown).SetColor(0x00FF00);
      return int(QDialog::Rejected);
    });
    EXPECT_FALSE(designers::EditColor(form, dialog, {&label}, property)) << property;
    EXPECT_EQ(label.GetColor(), before) << property;
    EXPECT_EQ(label.GetColorFocused(), beforeFocused) << property;
    EXPECT_EQ(form.form.GetCustomColor(0), 255u) << property;
    EXPECT_FALSE(form.modified) << property;
  }
}

// The window colour is passed by reference and works both ways: it preselects the dialog's colour
// and receives the choice on OK.
TEST(LmxPropertyEditors, WindowColourStartsFromTheWindowAndTakesTheChoice) {
  PropertyEditorForm form;
  TLmxColorDialog dialog;
  platform::ui::TColor windowColor = 0x123456;
  ModalDriver driver;
  platform::ui::TColor shownColor = 0;
  driver.AnswerDialog([&](QDialog& shown) {
    shownColor = static_cast<TLmxColorDialog&>(shown).Color();
    static_cast<TLmxColorDialog&>(shown).SetColor(0xFFFFFF);
    return int(QDialog::Accepted);
  });
  EXPECT_TRUE(designers::EditWindowColor(form, dialog, windowColor));
  EXPECT_EQ(shownColor, 0x123456u);
  EXPECT_EQ(windowColor, 0xFFFFFFu);
  EXPECT_TRUE(form.modified);
}

// Deleting a format must renumber the controls: those behind it move down by one, and those that
// used it fall back to format 0. A control whose number was not adjusted would show a neighbour's
// font after reopening.
TEST(LmxPropertyEditors, DeletingAFormatKeepsEveryOtherControlsFontAfterReopen) {
  struct Case {
    std::vector<std::string> Formats;
    int Deleted;
    std::vector<int> ControlFormats;
    std::vector<std::string> Expected;  // each control's format after the deletion
  };
  // In the second row format 1 of four is deleted. The controls on 3, 2, 1 and 0 end on 2, 1, 0
  // and 0, which now name Gross, Klein, Standard and Standard. In the last row format 0 itself
  // goes, so its control falls to the new format 0, Fett.
  const Case cases[] = {
      {{"Standard", "Fett", "Klein"}, 1, {0, 1, 2, 2}, {"Standard", "Standard", "Klein", "Klein"}},
      {{"Standard", "Fett", "Klein", "Gross"}, 1, {3, 2, 1, 0}, {"Gross", "Klein", "Standard", "Standard"}},
      {{"Standard", "Fett", "Klein"}, 2, {2, 1, 0}, {"Standard", "Fett", "Standard"}},
      {{"Standard", "Fett", "Klein"}, 0, {0, 1, 2}, {"Fett", "Fett", "Klein"}},
  };
  for (const Case& c : cases) {
    PropertyEditorForm form(c.Formats);
    for (size_t i = 0; i < c.ControlFormats.size(); ++i)
      form.Add<controls::TLmxLabel>("Text" + std::to_string(i), c.ControlFormats[i]);
    TLmxFontListDialog dialog;
    ModalDriver driver;
    driver.AnswerDialog([&](QDialog& shown) {
      auto& fonts = static_cast<TLmxFontListDialog&>(shown);
      fonts.Select(c.Deleted);
      // Deletion succeeds in each row because at least two formats exist; the last remaining one
      // cannot be deleted.
      EXPECT_TRUE(fonts.DeleteSelected());
      return int(QDialog::Accepted);
    });
    // No control inspected: the deletion alone renumbers.
    ASSERT_TRUE(designers::EditFont(form, dialog, {}));
    EXPECT_EQ(form.form.FormatCount(), static_cast<int>(c.Formats.size()) - 1);
    EXPECT_EQ(form.FormatNamesAfterReopen(), c.Expected) << "deleted " << c.Deleted << " of " << c.Formats.size();
  }
}

// The dialog opens on the format of the inspected control. A format added in it becomes the
// selected one, and on OK the inspected control gets it, while the other control keeps its own
// number.
TEST(LmxPropertyEditors, FontListGivesTheInspectedControlsTheSelectedFormat) {
  PropertyEditorForm form({"Standard", "Fett"});
  auto& inspected = form.Add<controls::TLmxLabel>("Gewaehlt", 0);
  auto& other = form.Add<controls::TLmxLabel>("Anderer", 1);
  TLmxFontListDialog dialog;
  ModalDriver driver;
  int shownSelection = -1;
  driver.AnswerDialog([&](QDialog& shown) {
    auto& fonts = static_cast<TLmxFontListDialog&>(shown);
    // Starts at -1 outside, so a dialog that was not shown cannot pass for one that opened on
    // format 0.
    shownSelection = fonts.SelectedIndex();
    fonts.AddFormat("Neu");
    return int(QDialog::Accepted);
  });
  ASSERT_TRUE(designers::EditFont(form, dialog, {&inspected}));
  EXPECT_EQ(shownSelection, 0);
  ASSERT_EQ(form.form.FormatCount(), 3);
  EXPECT_EQ(form.form.GetFormat(2).Name, "Neu");
  EXPECT_EQ(inspected.GetFontNo(), 2);
  EXPECT_EQ(other.GetFontNo(), 1);
  // The magnitude is compared, so the check holds whichever sign the format's point size has.
  EXPECT_EQ(other.GetFont().Size, form.form.GetFormat(1).GetPointSize() < 0 ? -form.form.GetFormat(1).GetPointSize()
                                                                           : form.form.GetFormat(1).GetPointSize());
  // Cancel leaves formats and controls.
  driver.AnswerDialog([](QDialog& shown) {
    // The deletion affects only what the dialog holds. The form takes over the list on OK, so
    // after a cancel it must still have three formats.
    static_cast<TLmxFontListDialog&>(shown).DeleteSelected();
    return int(QDialog::Rejected);
  });
  EXPECT_FALSE(designers::EditFont(form, dialog, {&inspected}));
  EXPECT_EQ(form.form.FormatCount(), 3);
}

// The dialog is used directly without being shown. Refusing to delete the only format keeps a
// format 0 for the controls to fall back on.
TEST(LmxPropertyEditors, FontListKeepsItsLastFormat) {
  PropertyEditorForm form({"Standard"});
  TLmxFontListDialog dialog;
  dialog.SetFormats(form.form, 0);
  EXPECT_FALSE(dialog.DeleteSelected());
  EXPECT_EQ(dialog.Entries().size(), 1u);
}

// Both kinds of control are edited as "value=text" lines. A combo box already stores them so,
// while a radio item with caption "Eins" and value "1" is turned into "1=Eins" and back again.
TEST(LmxPropertyEditors, DisplayTextsOfValueListsAndRadioItems) {
  PropertyEditorForm form;
  auto& combo = form.Add<controls::TLmxComboBox>("Aktiv");
  combo.SetValueList({"False=Nein", "True=Ja"});
  auto& radio = form.Add<controls::TLmxRadioGroup>("Art");
  radio.SetItems({{"Eins", "1"}, {"Zwei", "2"}});

  ModalDriver driver;
  QStringList shownCombo, shownRadio;
  // Builds one answer per control. Shown is captured by reference and filled only when the dialog
  // runs, so the list passed in must live until then; Text is a pointer to a literal.
  const auto editSecondText = [](QStringList& Shown, const char* Text) {
    return [&Shown, Text](QDialog& shown) {
      auto& aliases = static_cast<designers::TLmxEnumAliasDialog&>(shown);
      Shown = aliases.Lines();
      EXPECT_EQ(aliases.windowTitle(), "Anzeige-Texte");
      // The value column is locked, because the values are what the data holds; only the text
      // column may be changed.
      EXPECT_FALSE(aliases.Values->item(1, 0)->flags() & Qt::ItemIsEditable);
      aliases.Values->item(1, 1)->setText(Text);
      return int(QDialog::Accepted);
    };
  };
  // The answers are queued and used up in this order, so the first must belong to the combo box
  // and the second to the radio group.
  driver.AnswerDialog(editSecondText(shownCombo, "Wahr"));
  driver.AnswerDialog(editSecondText(shownRadio, "Doppelt"));
  EXPECT_TRUE(designers::EditEnumAliases(form, combo));
  EXPECT_TRUE(designers::EditEnumAliases(form, radio));
  EXPECT_EQ(shownCombo, (QStringList{"False=Nein", "True=Ja"}));
  EXPECT_EQ(combo.ValueList(), (std::vector<std::string>{"False=Nein", "True=Wahr"}));
  EXPECT_EQ(shownRadio, (QStringList{"1=Eins", "2=Zwei"}));
  ASSERT_EQ(radio.Items().size(), 2u);
  // Only the caption takes the new text. A changed value would no longer match the stored data.
  EXPECT_EQ(radio.Items()[1].Caption, "Doppelt");
  EXPECT_EQ(radio.Items()[1].Value, "2");
  EXPECT_TRUE(form.modified);

  // Cancel keeps the list.
  form.modified = false;
  driver.AnswerDialog([](QDialog&) { return int(QDialog::Rejected); });
  EXPECT_FALSE(designers::EditEnumAliases(form, combo));
  EXPECT_EQ(combo.ValueList(), (std::vector<std::string>{"False=Nein", "True=Wahr"}));
  EXPECT_FALSE(form.modified);
}

// The string is passed by reference and serves as both start text and result. Of the two queued
// answers the first accepts and the second rejects, so the text must keep its two lines from the
// first.
TEST(LmxPropertyEditors, TextDialogTakesTheTextOnOkOnly) {
  PropertyEditorForm form;
  shell::dialogs::TLmxStringEditorDialog dialog;
  ModalDriver driver;
  driver.AnswerDialog([](QDialog& shown) {
    auto& text = static_cast<shell::dialogs::TLmxStringEditorDialog&>(shown);
    EXPECT_EQ(text.Text(), "alt");
    text.SetText("neu\nzweite Zeile");
    return int(QDialog::Accepted);
  });
  driver.AnswerDialog([](QDialog& shown) {
    static_cast<shell::dialogs::TLmxStringEditorDialog&>(shown).SetText("verworfen");
    return int(QDialog::Rejected);
  });
  QString text = "alt";
  EXPECT_TRUE(designers::EditText(form, dialog, text));
  EXPECT_EQ(text, "neu\nzweite Zeile");
  EXPECT_TRUE(form.modified);
  EXPECT_FALSE(designers::EditText(form, dialog, text));
  EXPECT_EQ(text, "neu\nzweite Zeile");
}

// A test queues its answers with Answer before it calls LoadPicture, since the dialogs are
// answered while that call is running. A successful choice passes through two of them: first the
// file, then whether to embed or link it.
class LmxLoadPicture : public ::testing::Test {
protected:
  std::string WritePicture(const char* Name, QColor Color) {
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(Color);
    const std::string path = (folder.Path() / Name).string();
    // The format is given explicitly, so the content is a bitmap whatever the name's extension
    // says. The picture is 8 by 6 pixels.
    EXPECT_TRUE(image.save(QString::fromStdString(path), "BMP"));
    return path;
  }
  std::string WriteBytes(const char* Name, const std::string& Bytes) {
    const std::string path = (folder.Path() / Name).string();
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before its path is returned. An existing file of that name is overwritten.
    std::ofstream(path, std::ios::binary) << Bytes;
    return path;
  }
  // Answers the open dialog with File and the option dialog with Embed (none: cancelled).
  void Answer(const std::optional<std::string>& File, std::optional<bool> Embed) {
    driver.AnswerOpenFile(File ? std::optional<QString>(QString::fromStdString(*File)) : std::nullopt);
    // With no file chosen the option dialog does not open, so queuing an answer for it would leave
    // one over.
    if (!File) return;
    // Embed is captured by value, because the answer runs after this function has returned.
    driver.AnswerDialog([Embed](QDialog& shown) {
      auto& options = static_cast<shell::dialogs::TLmxPictureOptionDialog&>(shown);
      if (!Embed) return int(QDialog::Rejected);
      (*Embed ? options.EmbedButton : options.LinkButton)->setChecked(true);
      return int(QDialog::Accepted);
    });
  }

  TempDir folder;
  PropertyEditorForm form;
  ModalDriver driver;
};

// The same file is loaded twice into one control, first embedded and then linked, so the second
// load must also undo the embedded state of the first.
TEST_F(LmxLoadPicture, EmbedsOrLinksTheChosenFile) {
  auto& image = form.Add<controls::TLmxImage>("Logo");
  const std::string red = WritePicture("rot.bmp", Qt::red);
  Answer(red, true);
  EXPECT_TRUE(designers::LoadPicture(form, image));
  ASSERT_NE(image.Graphic(), nullptr);
  EXPECT_TRUE(image.Embedded());
  EXPECT_TRUE(form.modified);
  // Embedded, the picture travels in the element.
  auto element = image.CreateElement();
  image.WriteProperties(*element);
  // The cast throws if the control created another kind of element, so it also checks the type.
  const auto& logo = dynamic_cast<nvx::forms::TLmxLogoField&>(*element);
  EXPECT_EQ(logo.Picture.Class, nvx::forms::TLmxPictureClass::Bitmap);
  EXPECT_FALSE(logo.Picture.Bytes.empty());

  Answer(red, false);
  EXPECT_TRUE(designers::LoadPicture(form, image));
  EXPECT_FALSE(image.Embedded());
  // A linked picture keeps the path of its file and is still loaded for display.
  EXPECT_EQ(image.FileName(), red);
  EXPECT_NE(image.Graphic(), nullptr);
  // No answer is left over, so each of the two loads really opened both of its dialogs.
  EXPECT_EQ(driver.Unanswered(), 0);
}

// The two cancels differ in the result: false when no file was chosen, true when a file was chosen
// but the options were cancelled. The control and the modified flag stay as they were in both.
TEST_F(LmxLoadPicture, CancelledChoicesChangeNothing) {
  auto& image = form.Add<controls::TLmxImage>("Logo");
  Answer(std::nullopt, std::nullopt);
  EXPECT_FALSE(designers::LoadPicture(form, image));
  // A file chosen, then the option dialog cancelled: reported as taken, nothing changed.
  Answer(WritePicture("blau.bmp", Qt::blue), std::nullopt);
  EXPECT_TRUE(designers::LoadPicture(form, image));
  EXPECT_EQ(image.Graphic(), nullptr);
  EXPECT_FALSE(form.modified);
}

// A good picture is embedded first, so that there is something to lose. Each failed load must then
// report an error and leave that picture in place, still embedded.
TEST_F(LmxLoadPicture, AFileThatCannotBeDecodedKeepsThePreviousPicture) {
  auto& image = form.Add<controls::TLmxImage>("Logo");
  Answer(WritePicture("gruen.bmp", Qt::green), true);
  ASSERT_TRUE(designers::LoadPicture(form, image));
  // The size, 8 by 6, serves to recognise the previous picture after each failed load.
  const QSize size(image.Graphic()->Width(), image.Graphic()->Height());
  // The first load set the flag; it is cleared so that the final check covers the failed loads
  // alone.
  form.modified = false;

  // Three of the contents begin like a bitmap, a GIF or a JPEG and then break off, and the last is
  // an empty file. The space after the last hex escape is needed, as the letters behind it would
  // otherwise be read as hex digits.
  for (const char* bytes : {"BM kaputt", "GIF89a", "\xFF\xD8\xFF\xE0 abgeschnitten", ""}) {
    Answer(WriteBytes("kaputt.bmp", bytes), true);
    // Each round needs a third answer, for the error message that follows the two dialogs.
    driver.AnswerMessage(platform::ui::IdOk);
    EXPECT_TRUE(designers::LoadPicture(form, image));
    ASSERT_NE(image.Graphic(), nullptr) << bytes;
    EXPECT_EQ(QSize(image.Graphic()->Width(), image.Graphic()->Height()), size) << bytes;
    EXPECT_TRUE(image.Embedded()) << bytes;
    ASSERT_FALSE(driver.Records().empty());
    // The records of all rounds add up, so the latest one is examined; it must be the message and
    // not the option dialog before it.
    EXPECT_EQ(driver.Records().back().Kind, platform::ui::TModalRequestKind::Message) << bytes;
    EXPECT_EQ(driver.Records().back().Caption, "Fehler") << bytes;
  }
  // LoadPicture returned true in every round, so its result alone does not tell whether the form
  // was changed.
  EXPECT_FALSE(form.modified);
  EXPECT_EQ(driver.Unanswered(), 0);
}

} // namespace
