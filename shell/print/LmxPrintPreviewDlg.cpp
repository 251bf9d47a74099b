/*
 * Builds the dialog for choosing an output destination and turns its widgets into answers for the
 * caller. The radio buttons are the only record of the choice: Destination and FileType read them
 * directly, and RadioButtonClick derives from them which file controls are enabled. Each showing
 * refreshes the printer labels and puts the choice back to its default, while the file name stays.
 * A file picked through the save dialog is remembered in confirmedFile_, so that FileConfirmed can
 * tell whether the name in the edit is still the one agreed to.
 */
#include "shell/print/LmxPrintPreviewDlg.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "platform/ui/DialogService.h"

namespace {

// The button has no parent yet: the group only tracks it, and the layout it is added to later
// gives it an owner.
QRadioButton* NewRadioButton(const char* Name, const QString& Caption, QButtonGroup& Group) {
  auto* button = new QRadioButton(Caption);
  button->setObjectName(QString::fromLatin1(Name));
  Group.addButton(button);
  return button;
}

// True when the file part of the name has a dot: "bericht." has an (empty)
// extension and stays as it is.
bool HasExtension(const QString& FileName) { return QFileInfo(FileName).fileName().contains(QLatin1Char('.')); }

} // namespace

TLmxPrintPreviewDialog::TLmxPrintPreviewDialog(QPrinter& Printer, QWidget* Parent)
    : QDialog(Parent), printer_(Printer) {
  setObjectName(QStringLiteral("PrintPreviewDialog"));
  setWindowTitle(QStringLiteral("Drucken"));
  // One exclusive group spans both boxes. Without it Qt would make only buttons of the same parent
  // exclusive, and a printer choice and a file choice could be checked together.
  auto* group = new QButtonGroup(this);

  labelPrintWhat_ = new QLabel(QStringLiteral("Drucken von"));
  labelPrintWhat_->setObjectName(QStringLiteral("LabelPrintWhat"));
  labelPrinterName_ = new QLabel(QStringLiteral("Name"));
  labelPrinterName_->setObjectName(QStringLiteral("LabelPrinterName"));
  labelPrinterPort_ = new QLabel(QStringLiteral("Standort"));
  labelPrinterPort_->setObjectName(QStringLiteral("LabelPrinterPort"));
  radioPreview_ = NewRadioButton("RadioButtonPreview", QStringLiteral("Druckvorschau"), *group);
  radioPrinter_ = NewRadioButton("RadioButtonPrinter", QStringLiteral("Drucker"), *group);
  radioWindowsText_ = NewRadioButton("WindowsTextRadioButton", QStringLiteral("Windows-Text"), *group);
  radioDosText_ = NewRadioButton("DosTextRadioButton", QStringLiteral("DOS-Text"), *group);
  radioHtml_ = NewRadioButton("HtmlRadioButton", QStringLiteral("HTML"), *group);
  radioPreview_->setChecked(true);
  buttonSetupPrinter_ = new QPushButton(QStringLiteral("Einrichten..."));
  buttonSetupPrinter_->setObjectName(QStringLiteral("ButtonSetupPrinter"));
  editFileName_ = new QLineEdit;
  editFileName_->setObjectName(QStringLiteral("EditFileName"));
  editFileName_->setEnabled(false);
  buttonSearchFile_ = new QPushButton(QStringLiteral("Durchsuchen..."));
  buttonSearchFile_->setObjectName(QStringLiteral("ButtonSearchFile"));
  buttonSearchFile_->setEnabled(false);

  auto* printerBox = new QGroupBox(QStringLiteral("Drucker"));
  auto* printerLayout = new QGridLayout(printerBox);
  printerLayout->addWidget(radioPreview_, 0, 0);
  printerLayout->addWidget(radioPrinter_, 1, 0);
  printerLayout->addWidget(buttonSetupPrinter_, 1, 1);
  printerLayout->addWidget(labelPrinterName_, 2, 0, 1, 2);
  printerLayout->addWidget(labelPrinterPort_, 3, 0, 1, 2);
  auto* fileBox = new QGroupBox(QStringLiteral("Datei"));
  auto* fileLayout = new QGridLayout(fileBox);
  fileLayout->addWidget(radioWindowsText_, 0, 0);
  fileLayout->addWidget(radioDosText_, 0, 1);
  fileLayout->addWidget(radioHtml_, 0, 2);
  fileLayout->addWidget(editFileName_, 1, 0, 1, 2);
  fileLayout->addWidget(buttonSearchFile_, 1, 2);

  auto* buttons = new QDialogButtonBox;
  QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
  ok->setObjectName(QStringLiteral("ButtonOk"));
  ok->setDefault(true);
  QPushButton* cancel = buttons->addButton(QStringLiteral("Abbrechen"), QDialogButtonBox::RejectRole);
  cancel->setObjectName(QStringLiteral("ButtonCancel"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(labelPrintWhat_);
  layout->addWidget(printerBox);
  layout->addWidget(fileBox);
  layout->addWidget(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize); // a fixed dialog border

  // The clicked signal comes from the user and not from setChecked, so code that checks a button
  // must call RadioButtonClick itself, as showEvent does.
  for (QAbstractButton* button : group->buttons())
    connect(button, &QAbstractButton::clicked, this, &TLmxPrintPreviewDialog::RadioButtonClick);
  connect(buttonSetupPrinter_, &QPushButton::clicked, this, &TLmxPrintPreviewDialog::ButtonSetupPrinterClick);
  connect(buttonSearchFile_, &QPushButton::clicked, this, &TLmxPrintPreviewDialog::ButtonSearchFileClick);
}

void TLmxPrintPreviewDialog::SetPrintWhat(const QString& Name) {
  labelPrintWhat_->setText(QStringLiteral("Drucken von ") + Name);
}

// Changes what is visible but not what is checked; showEvent picks the matching default, so this
// belongs before the dialog is shown.
void TLmxPrintPreviewDialog::SetPreviewAllowed(bool Allowed) {
  previewAllowed_ = Allowed;
  radioPreview_->setVisible(Allowed);
}

void TLmxPrintPreviewDialog::SetFileName(const QString& FileName) { editFileName_->setText(FileName); }

QString TLmxPrintPreviewDialog::GetFileName() {
  QString name = editFileName_->text();
  // An empty name stays empty, so the caller can still tell that none was given. A name that has
  // an extension keeps it when the type changes: "bericht" becomes "bericht.html" under HTML and
  // remains so after a switch to text.
  if (!name.isEmpty() && !HasExtension(name)) {
    name += radioHtml_->isChecked() ? QStringLiteral(".html") : QStringLiteral(".txt");
    editFileName_->setText(name);
  }
  return name;
}

// The comparison runs on the completed name. If "bericht" was chosen, GetFileName makes it
// "bericht.txt", which no longer equals confirmedFile_; the result is false and the caller asks
// about the file that will really be written.
bool TLmxPrintPreviewDialog::FileConfirmed() { return !confirmedFile_.isEmpty() && GetFileName() == confirmedFile_; }

int TLmxPrintPreviewDialog::Destination() const {
  if (radioPrinter_->isChecked()) return kDestinationPrinter;
  if (radioWindowsText_->isChecked() || radioDosText_->isChecked() || radioHtml_->isChecked()) return kDestinationFile;
  return kDestinationPreview;
}

int TLmxPrintPreviewDialog::FileType() const {
  if (radioDosText_->isChecked()) return kFileDosText;
  if (radioHtml_->isChecked()) return kFileHtml;
  return kFileWindowsText;
}

// The default is set on every showing, because the dialog is reused and would otherwise open with
// the previous choice.
void TLmxPrintPreviewDialog::showEvent(QShowEvent* Event) {
  QDialog::showEvent(Event);
  RefreshPrinterLabels();
  (previewAllowed_ ? radioPreview_ : radioPrinter_)->setChecked(true);
  RadioButtonClick();
}

void TLmxPrintPreviewDialog::RefreshPrinterLabels() {
  QString name = printer_.printerName();
  QString location;
  if (printer_.outputFormat() == QPrinter::PdfFormat) {
    // A PDF printer may have no name, so the label falls back to "PDF".
    if (name.isEmpty()) name = QStringLiteral("PDF");
    location = printer_.outputFileName();
  } else {
    location = QPrinterInfo::printerInfo(name).location();
  }
  labelPrinterName_->setText(QStringLiteral("Name: ") + name);
  labelPrinterPort_->setText(QStringLiteral("Standort: ") + location);
}

// Brings the file controls in line with the checked button; it must run after every change of the
// choice.
void TLmxPrintPreviewDialog::RadioButtonClick() {
  const bool toFile = radioWindowsText_->isChecked() || radioDosText_->isChecked() || radioHtml_->isChecked();
  editFileName_->setEnabled(toFile);
  buttonSearchFile_->setEnabled(editFileName_->isEnabled());
}

void TLmxPrintPreviewDialog::ButtonSetupPrinterClick() {
  if (platform::ui::DialogService::PrinterSetup(this, printer_)) RefreshPrinterLabels();
}

void TLmxPrintPreviewDialog::ButtonSearchFileClick() {
  // Filter indexes count from 1 and follow the order of the filter string below: Windows text, DOS
  // text, HTML.
  const int filterIndex = radioDosText_->isChecked() ? 2 : radioHtml_->isChecked() ? 3 : 1;
  const std::optional<QString> chosen = platform::ui::DialogService::SaveFileName(
      this, QStringLiteral("Speichern unter"),
      QStringLiteral("Windows-Text (*.txt);;DOS-Text (*.txt);;HTML (*.html)"), filterIndex, editFileName_->text());
  // On cancel both the edit and the earlier confirmation stay as they were.
  if (!chosen) return;
  editFileName_->setText(*chosen);
  confirmedFile_ = *chosen;
}
