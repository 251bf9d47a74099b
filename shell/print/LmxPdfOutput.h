#pragma once
// Where no printer exists a printer writes PDF; one that has no file to write
// yet gets one the user names for the next document. The printer's output
// comes back when the scope ends, so the next print-out asks again. A file
// that exists already is never replaced without the user's consent.

#include <QString>

class QPrinter;
class QWidget;

// True when FileName does not exist or the user agrees to replace it.
bool LmxMayReplaceFile(QWidget* Parent, const QString& FileName);

class TLmxPdfOutputScope {
public:
  // Asks through the dialog service only when the printer cannot print as it
  // stands; DocumentName proposes the file's name.
  TLmxPdfOutputScope(QWidget* Parent, QPrinter& Printer, const QString& DocumentName);
  ~TLmxPdfOutputScope();
  TLmxPdfOutputScope(const TLmxPdfOutputScope&) = delete;
  TLmxPdfOutputScope& operator=(const TLmxPdfOutputScope&) = delete;

  // False when a file was needed and the user named none, or the user
  // would not replace the printer's file.
  bool Ready() const noexcept { return ready_; }

private:
  QPrinter& printer_;
  bool fileChosen_ = false;
  bool ready_ = true;
};
