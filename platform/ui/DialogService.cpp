/*
 * Shows the program's modal dialogs, or hands each request to the current ModalDriver, which then
 * answers in place of the user. Each DialogService method asks for a driver first and builds a Qt
 * dialog only without one. Answers have the same form on both paths: a button code, an optional
 * text in which nullopt means cancelled, or a dialog result. A new dialog method has to keep this
 * order, or a driven run would stop at a real window.
 */
#include "platform/ui/DialogService.h"

#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QInputDialog>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QStringList>
#include <QTreeView>

#include "platform/ui/FileListDelegate.h"
#include "platform/ui/ModalDriver.h"

namespace platform::ui {

namespace {

QMessageBox::StandardButtons StandardButtonsOf(TMessageButtons Buttons) {
  switch (Buttons) {
  case TMessageButtons::Ok: return QMessageBox::Ok;
  case TMessageButtons::OkCancel: return QMessageBox::Ok | QMessageBox::Cancel;
  case TMessageButtons::YesNo: return QMessageBox::Yes | QMessageBox::No;
  case TMessageButtons::YesNoCancel: return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
  }
  // Reached only for a value outside the enumeration; a box with one button can still be left.
  return QMessageBox::Ok;
}

QMessageBox::Icon IconOf(TMessageKind Kind) {
  switch (Kind) {
  case TMessageKind::Error: return QMessageBox::Critical;
  case TMessageKind::Confirmation: return QMessageBox::Question;
  case TMessageKind::Information: return QMessageBox::Information;
  }
  return QMessageBox::NoIcon;
}

int ButtonCode(int StandardButton, TMessageButtons Buttons) {
  switch (StandardButton) {
  case QMessageBox::Ok: return IdOk;
  case QMessageBox::Yes: return IdYes;
  case QMessageBox::No: return IdNo;
  case QMessageBox::Cancel: return IdCancel;
  // A result that is none of the four buttons counts as a refusal: IdNo for a yes/no question,
  // which has no cancel among its answers, and IdCancel otherwise.
  default: return Buttons == TMessageButtons::YesNo ? IdNo : IdCancel;
  }
}

// The file dialog of both directions, without its own question before
// replacing a file (the service asks through Message, so that a driver
// answers that question too).
std::optional<QString> ShowFileDialog(QWidget* Parent, QFileDialog::AcceptMode Mode, const QString& Title,
                                      const QString& Filter, int FilterIndex, const QString& Start) {
  QFileDialog dialog(Parent, Title, Start, Filter);
  dialog.setAcceptMode(Mode);
  dialog.setFileMode(Mode == QFileDialog::AcceptSave ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  dialog.setOption(QFileDialog::DontConfirmOverwrite);
  // The view does not take ownership of its delegate, so the dialog is made its parent and deletes
  // it.
  dialog.setItemDelegate(new FileListDelegate(&dialog));
  // The details give size, type and date the room their texts need: the
  // dialog's own widths fit English sample texts.
  if (auto* details = dialog.findChild<QTreeView*>(QStringLiteral("treeView"))) {
    // Found by the object name Qt gives the view in its own file dialog; without such a child the
    // widths stay as they are. Column 0, the file name, is left out.
    QHeaderView* header = details->header();
    for (int column = 1; column < header->count(); ++column)
      header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
  }
  // FilterIndex counts from 1: with "A (*.a);;B (*.b)" an index of 2 selects the second entry. An
  // index outside the list leaves the dialog's own choice.
  const QStringList filters = Filter.split(QStringLiteral(";;"), Qt::SkipEmptyParts);
  if (FilterIndex >= 1 && FilterIndex <= filters.size()) dialog.selectNameFilter(filters[FilterIndex - 1]);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().front();
}

} // namespace

QString MessageCaption(TMessageKind Kind) {
  switch (Kind) {
  case TMessageKind::Error: return QStringLiteral("Fehler");
  case TMessageKind::Confirmation: return QStringLiteral("Bestätigen");
  case TMessageKind::Information: return QStringLiteral("Information");
  }
  return {};
}

int DialogService::Message(QWidget* Parent, TMessageKind Kind, const QString& Text, TMessageButtons Buttons) {
  // The driver's code is returned unchanged and does not pass through ButtonCode; the driver is
  // not told which buttons were offered.
  if (ModalDriver* driver = ModalDriver::Current()) return driver->Message(MessageCaption(Kind), Text);
  QMessageBox box(IconOf(Kind), MessageCaption(Kind), Text, StandardButtonsOf(Buttons), Parent);
  return ButtonCode(box.exec(), Buttons);
}

std::optional<QString> DialogService::Input(QWidget* Parent, const QString& Caption, const QString& Prompt,
                                            const QString& Default) {
  // The driver receives no default, so it has to supply the complete text itself.
  if (ModalDriver* driver = ModalDriver::Current()) return driver->Input(Caption, Prompt);
  bool confirmed = false;
  QString text = QInputDialog::getText(Parent, Caption, Prompt, QLineEdit::Normal, Default, &confirmed);
  // The flag tells a confirmed empty text, which is a valid answer, from a cancelled dialog.
  if (!confirmed) return std::nullopt;
  return text;
}

std::optional<QString> DialogService::OpenFileName(QWidget* Parent, const QString& Title, const QString& Filter,
                                                   int FilterIndex, const QString& Folder) {
  if (ModalDriver* driver = ModalDriver::Current()) return driver->FileName(TModalRequestKind::OpenFile, Title, Folder);
  return ShowFileDialog(Parent, QFileDialog::AcceptOpen, Title, Filter, FilterIndex, Folder);
}

std::optional<QString> DialogService::SaveFileName(QWidget* Parent, const QString& Title, const QString& Filter,
                                                   int FilterIndex, const QString& FileName) {
  ModalDriver* driver = ModalDriver::Current();
  std::optional<QString> chosen = driver ? driver->FileName(TModalRequestKind::SaveFile, Title, FileName)
                                         : ShowFileDialog(Parent, QFileDialog::AcceptSave, Title, Filter,
                                                          FilterIndex, FileName);
  // A cancelled choice and a new file name return at once. The check covers a driver's name as
  // well as one picked by the user.
  if (!chosen || !QFileInfo::exists(*chosen)) return chosen;
  const QString question = QStringLiteral("Die Datei \"%1\" ist bereits vorhanden.\nSoll sie ersetzt werden?")
                               .arg(QFileInfo(*chosen).fileName());
  // The question goes through Message, so a driver gets a second request when its file exists.
  // Anything but yes ends in nullopt, which the caller cannot tell from a cancelled dialog; the
  // file dialog is not shown again.
  if (Message(Parent, TMessageKind::Confirmation, question, TMessageButtons::YesNo) != IdYes) return std::nullopt;
  return chosen;
}

bool DialogService::PrinterSetup(QWidget* Parent, QPrinter& Printer) {
  if (ModalDriver* driver = ModalDriver::Current()) return driver->PrinterSetup(Printer);
  // The dialog works on the caller's printer directly, so the chosen settings are in Printer
  // afterwards and the result only says whether they were accepted.
  QPrintDialog dialog(&Printer, Parent);
  return dialog.exec() == QDialog::Accepted;
}

// Callers run their own dialogs through this instead of calling exec themselves, which gives a
// driver the chance to operate them.
int DialogService::Exec(QDialog& Dialog) {
  if (ModalDriver* driver = ModalDriver::Current()) return driver->Exec(Dialog);
  return Dialog.exec();
}

} // namespace platform::ui
