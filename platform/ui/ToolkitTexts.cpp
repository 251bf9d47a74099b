#include "platform/ui/ToolkitTexts.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>

namespace platform::ui {

TGermanToolkitTexts::TGermanToolkitTexts() {
  installed_ = translator_.load(QLocale(QLocale::German, QLocale::Germany), QStringLiteral("qtbase"),
                                QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
               QCoreApplication::installTranslator(&translator_);
}

TGermanToolkitTexts::~TGermanToolkitTexts() {
  if (installed_) QCoreApplication::removeTranslator(&translator_);
}

} // namespace platform::ui
