/*
 * Settles which file a PDF printer writes before a print-out starts. The constructor either keeps
 * the printer's own file, subject to LmxMayReplaceFile, or takes one from the save dialog and sets
 * it on the printer; the destructor undoes the latter only. The caller checks Ready() first and
 * keeps the scope alive until printing has ended.
 */
#include "shell/print/LmxPdfOutput.h"

#include <QFileInfo>
#include <QPrinter>

#include "platform/ui/DialogService.h"

namespace {

// A document's name as a file name: no folder separators.
QString PdfFileNameFor(const QString& DocumentName) {
  // "3/4" becomes "3_4.pdf", and a name of blanks becomes "Dokument.pdf".
  QString name = DocumentName.trimmed();
  name.replace(QLatin1Char('/'), QLatin1Char('_'));
  if (name.isEmpty()) name = QStringLiteral("Dokument");
  return name + QStringLiteral(".pdf");
}

} // namespace

bool LmxMayReplaceFile(QWidget* Parent, const QString& FileName) {
  if (FileName.isEmpty() || !QFileInfo::exists(FileName)) return true;
  const QString question = QStringLiteral("Die Datei \"%1\" ist bereits vorhanden.\nSoll sie ersetzt werden?")
                               .arg(QFileInfo(FileName).fileName());
  return platform::ui::DialogService::Message(Parent, platform::ui::TMessageKind::Confirmation, question,
                                              platform::ui::TMessageButtons::YesNo) == platform::ui::IdYes;
}

TLmxPdfOutputScope::TLmxPdfOutputScope(QWidget* Parent, QPrinter& Printer, const QString& DocumentName)
    : printer_(Printer) {
  if (Printer.outputFormat() != QPrinter::PdfFormat) return;
  if (!Printer.outputFileName().isEmpty()) {
    ready_ = LmxMayReplaceFile(Parent, Printer.outputFileName());
    return;
  }
  const auto file = platform::ui::DialogService::SaveFileName(
      Parent, QStringLiteral("Drucken in Datei"), QStringLiteral("PDF-Dokument (*.pdf)"), 1, PdfFileNameFor(DocumentName));
  if (!file || file->isEmpty()) {
    ready_ = false;
    return;
  }
  Printer.setOutputFileName(*file); // the format stays PDF, whatever the name's ending
  fileChosen_ = true;
}

TLmxPdfOutputScope::~TLmxPdfOutputScope() {
  // A file the printer already had is left set; fileChosen_ marks the name that came from the
  // dialog.
  if (!fileChosen_) return;
  printer_.setOutputFileName(QString());
}
