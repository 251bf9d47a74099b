#pragma once
// Printing a source: the printer dialog (through the dialog service), then
// the text in the editor's font, line by line. Where the system has no
// printer and the dialog named no output file, the user is asked for a PDF
// file to print into.

#include <QFont>
#include <QString>

class QWidget;

namespace designers {

// Whether anything was printed.
bool LmxPrintSource(QWidget& Parent, const QString& Text, const QFont& Font);

} // namespace designers
