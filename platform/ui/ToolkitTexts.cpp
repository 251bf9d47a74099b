/*
 * Switches Qt's default locale and its own texts to German on construction and undoes both on
 * destruction.
 */
#include "platform/ui/ToolkitTexts.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>

namespace platform::ui {

TGermanToolkitTexts::TGermanToolkitTexts() {
  const QLocale german(QLocale::German, QLocale::Germany);
  QLocale::setDefault(german);
  // The translator is installed only if a matching file, such as qtbase_de, was loaded from Qt's
  // translations folder.
  installed_ = translator_.load(german, QStringLiteral("qtbase"), QStringLiteral("_"),
                                QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
               QCoreApplication::installTranslator(&translator_);
}

TGermanToolkitTexts::~TGermanToolkitTexts() {
  if (installed_) QCoreApplication::removeTranslator(&translator_);
  // previousLocale_ was default-constructed before the constructor's body ran, so it holds the
  // default from before the switch.
  QLocale::setDefault(previousLocale_);
}

} // namespace platform::ui
