#pragma once
// The output-destination dialog ("Drucken"): where a job's output goes -
// the preview, the printer, or a file as Windows text, DOS text or HTML. The
// frame makes it once, fills it (SetPrintWhat, SetFileName), shows it through
// DialogService::Exec and reads Destination, FileType and GetFileName.
//
// "Durchsuchen..." is a save dialog that asks before it takes a file that
// exists. The printer's "Standort" is its location in the print system (the
// output file where the printer writes a PDF file).

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPrinter;
class QPushButton;
class QRadioButton;

class TLmxPrintPreviewDialog : public QDialog {
  Q_OBJECT

public:
  // Destination
  static constexpr int kDestinationPrinter = 1;
  static constexpr int kDestinationPreview = 2;
  static constexpr int kDestinationFile = 3;
  // FileType
  static constexpr int kFileDosText = 1;
  static constexpr int kFileWindowsText = 2;
  static constexpr int kFileHtml = 3;

  // Printer: the current printer, which "Einrichten..." sets up.
  explicit TLmxPrintPreviewDialog(QPrinter& Printer, QWidget* Parent = nullptr);

  // "Drucken von " + the name.
  void SetPrintWhat(const QString& Name);
  // Without the preview (a preview that prints) the printer is chosen first.
  void SetPreviewAllowed(bool Allowed);
  void SetFileName(const QString& FileName);
  // The file name as edited; a name without extension first gets ".html"
  // (HTML chosen) or ".txt", and the edit shows it so.
  QString GetFileName();
  // True when the user agreed to replace the file named, should it exist
  // ("Durchsuchen..." asks so); else the caller asks before it writes.
  bool FileConfirmed();
  // 1 printer, 2 preview, 3 file (2 when nothing is checked).
  int Destination() const;
  // 1 DOS text, 2 Windows text, 3 HTML (2 when no file type is checked).
  int FileType() const;

protected:
  void showEvent(QShowEvent* Event) override;

private:
  void RefreshPrinterLabels();
  void RadioButtonClick();
  void ButtonSetupPrinterClick();
  void ButtonSearchFileClick();

  QPrinter& printer_;
  bool previewAllowed_ = true;
  QString confirmedFile_; // the file "Durchsuchen..." chose
  QLabel* labelPrintWhat_;
  QLabel* labelPrinterName_;
  QLabel* labelPrinterPort_;
  QRadioButton* radioPreview_;
  QRadioButton* radioPrinter_;
  QRadioButton* radioWindowsText_;
  QRadioButton* radioDosText_;
  QRadioButton* radioHtml_;
  QPushButton* buttonSetupPrinter_;
  QLineEdit* editFileName_;
  QPushButton* buttonSearchFile_;
};
