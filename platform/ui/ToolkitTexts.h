#pragma once
// The toolkit's own texts (the file, colour and font dialogs, standard
// buttons, the edits' context menus) in German, as every other text of the
// program: the toolkit's installed German translation is in use while the
// object lives. Without it installed the texts stay English. The default
// locale is German meanwhile too (dates, numbers, month and day names that
// the toolkit formats), whatever the translation. Make it after the
// application object.

#include <QLocale>
#include <QTranslator>

namespace platform::ui {

class TGermanToolkitTexts {
public:
  TGermanToolkitTexts();
  ~TGermanToolkitTexts();
  TGermanToolkitTexts(const TGermanToolkitTexts&) = delete;
  TGermanToolkitTexts& operator=(const TGermanToolkitTexts&) = delete;

  bool Installed() const noexcept { return installed_; }

private:
  QLocale previousLocale_;
  QTranslator translator_;
  bool installed_ = false;
};

} // namespace platform::ui
