// The toolkit's own dialogs speak German while the texts are installed, and
// dates formatted by the default locale read German.
#include "platform/ui/ToolkitTexts.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLocale>
#include <QPushButton>

namespace {

// Builds a new box on each call, because a button takes its text from the translations in force
// when it is made. The mnemonic marker '&' is removed, as some platform styles put one into the
// text.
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
    // A native dialog would bring the system's own labels, so only Qt's own dialog shows whether
    // its translation is in force.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    EXPECT_EQ(dialog.labelText(QFileDialog::FileName).remove(u'&'), u"Dateiname:"_qs);
  }
  EXPECT_EQ(CancelText(), u"Cancel"_qs) << "removed with the object";
}

TEST(GermanToolkitTexts, DatesReadGermanByTheDefaultLocale) {
  const QDate date(2026, 12, 17);
  // A default-constructed QLocale takes the default in force at that moment, so this keeps the
  // earlier one for the comparison at the end.
  const QLocale before;
  {
    const platform::ui::TGermanToolkitTexts texts;
    EXPECT_EQ(QLocale().toString(date, u"d. MMM yyyy"_qs), u"17. Dez. 2026"_qs);
    EXPECT_EQ(QLocale().toString(date, QLocale::LongFormat), u"Donnerstag, 17. Dezember 2026"_qs);
    EXPECT_EQ(QLocale().toString(date, QLocale::ShortFormat), u"17.12.26"_qs);
  }
  EXPECT_EQ(QLocale(), before) << "the default locale before it";
}

} // namespace
