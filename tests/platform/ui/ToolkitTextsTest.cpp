// The toolkit's own dialogs speak German while the texts are installed.
#include "platform/ui/ToolkitTexts.h"

#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QPushButton>

namespace {

QString CancelText() {
  const QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  return buttons.button(QDialogButtonBox::Cancel)->text().remove(u'&');
}

TEST(GermanToolkitTexts, TheToolkitsDialogsSpeakGermanWhileTheTextsAreInstalled) {
  {
    const platform::ui::TGermanToolkitTexts texts;
    ASSERT_TRUE(texts.Installed()) << "the toolkit's German translation is not installed";
    EXPECT_EQ(CancelText(), u"Abbrechen"_qs);
    QFileDialog dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    EXPECT_EQ(dialog.labelText(QFileDialog::FileName).remove(u'&'), u"Dateiname:"_qs);
  }
  EXPECT_EQ(CancelText(), u"Cancel"_qs) << "removed with the object";
}

} // namespace
