/*
 * Prints a source text after the user has confirmed the printer dialog, or writes it to a PDF file
 * where no printer is installed.
 */
#include "designers/sourceeditor/LmxSourcePrint.h"

#include <QPrinter>
#include <QPrinterInfo>
#include <QTextDocument>

#include "platform/ui/DialogService.h"

using platform::ui::DialogService;

namespace designers {

namespace {

// Where no printer exists, a PDF file chosen by the user: false when none was.
bool ChoosePdfOutput(QWidget& Parent, QPrinter& Printer) {
  // An output file already set in the printer dialog, or any installed printer, makes the question
  // unnecessary.
  if (!Printer.outputFileName().isEmpty() || !QPrinterInfo::availablePrinters().isEmpty()) return true;
  const auto file = DialogService::SaveFileName(&Parent, QStringLiteral("Drucken in Datei"),
                                                QStringLiteral("PDF-Dokument (*.pdf)"), 1, QStringLiteral("Modul.pdf"));
  if (!file) return false;
  Printer.setOutputFormat(QPrinter::PdfFormat);
  Printer.setOutputFileName(*file);
  return true;
}

} // namespace

bool LmxPrintSource(QWidget& Parent, const QString& Text, const QFont& Font) {
  QPrinter printer(QPrinter::HighResolution);
  printer.setDocName(QStringLiteral("Modul"));
  // The file is asked for only after the setup was confirmed; cancelling either dialog returns
  // false with nothing printed.
  if (!DialogService::PrinterSetup(&Parent, printer) || !ChoosePdfOutput(Parent, printer)) return false;
  // A separate document takes just the text and font, so the editor's colours and marks are not
  // printed.
  QTextDocument document;
  document.setDefaultFont(Font);
  document.setPlainText(Text);
  document.print(&printer);
  return true;
}

} // namespace designers
