// The property dialogs as a person sees them: each is filled, shown
// offscreen and kept as a picture in the test's build folder
// (editdialogs-*.png), and its controls are laid out inside it.
#include <filesystem>

#include <gtest/gtest.h>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>

#include "designers/editdialogs/LmxColorDialog.h"
#include "designers/editdialogs/LmxEnumAliasDialog.h"
#include "designers/editdialogs/LmxFontListDialog.h"
#include "forms/model/LmxMask.h"

namespace {

// Shows Dialog, keeps its picture under Name and checks that every listed
// child lies inside it with a size of its own.
void GrabEditDialog(QDialog& Dialog, const char* Name, std::initializer_list<QWidget*> Children) {
  Dialog.show();
  const QImage grab = Dialog.grab().toImage();
  Dialog.hide();
  ASSERT_FALSE(grab.isNull()) << Name;
  EXPECT_TRUE(grab.save(QString::fromStdString((std::filesystem::current_path() / Name).string())));
  for (QWidget* child : Children) {
    EXPECT_TRUE(Dialog.rect().contains(child->geometry())) << Name << " " << child->metaObject()->className();
    EXPECT_GT(child->width(), 10) << Name;
  }
}

TEST(LmxEditDialogsGrab, ColourFontAndDisplayTextDialogs) {
  designers::TLmxColorDialog colors;
  designers::TCustomColors custom{};
  custom[0] = 0x0000FF;
  colors.SetCustomColors(designers::CustomColorLines(custom));
  colors.SetColor(0x00FF00);
  GrabEditDialog(colors, "editdialogs-farbauswahl.png",
                 {colors.CurrentSwatch, colors.ColorBox, colors.OKButton, colors.CancelButton});

  nvx::forms::TLmxMask form;
  form.CreateDefaultFormats();
  designers::TLmxFontListDialog fonts;
  fonts.SetFormats(form, 1);
  GrabEditDialog(fonts, "editdialogs-schriftarten.png", {fonts.FormatList, fonts.NewButton, fonts.OKButton});

  designers::TLmxEnumAliasDialog aliases;
  aliases.SetLines({"False=Nein", "True=Ja"});
  GrabEditDialog(aliases, "editdialogs-anzeigetexte.png", {aliases.InfoLabel, aliases.Values, aliases.OKButton});
}

} // namespace
