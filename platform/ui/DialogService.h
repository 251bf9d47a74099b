#pragma once
// Every modal dialog of the environment goes through this service: message
// boxes, the input box, file and printer dialogs, and the environment's own
// dialogs. While a ModalDriver (ModalDriver.h) is installed, the service asks
// it instead of showing anything, so that no test waits for a person.

#include <optional>

#include <QString>

class QDialog;
class QPrinter;
class QWidget;

namespace platform::ui {

// Button codes of message boxes.
inline constexpr int IdOk = 1;
inline constexpr int IdCancel = 2;
inline constexpr int IdYes = 6;
inline constexpr int IdNo = 7;

// The kind of a message box gives its caption and icon: "Fehler" (error),
// "Bestätigen" (question), "Information".
enum class TMessageKind { Error, Confirmation, Information };
enum class TMessageButtons { Ok, OkCancel, YesNo, YesNoCancel };

QString MessageCaption(TMessageKind Kind);

class DialogService {
public:
  // A message box; the code of the button chosen (Escape or closing the box
  // gives Cancel, or No where there is no Cancel).
  static int Message(QWidget* Parent, TMessageKind Kind, const QString& Text,
                     TMessageButtons Buttons = TMessageButtons::Ok);
  // The input box: the text entered, or nothing when cancelled.
  static std::optional<QString> Input(QWidget* Parent, const QString& Caption, const QString& Prompt,
                                      const QString& Default);
  // File dialogs. Filter in Qt's form ("Text (*.txt);;HTML (*.html)"),
  // FilterIndex 1-based. The save dialog asks ("Bestätigen") before it gives
  // the name of a file that exists; No gives nothing.
  static std::optional<QString> OpenFileName(QWidget* Parent, const QString& Title, const QString& Filter,
                                             int FilterIndex, const QString& Folder);
  static std::optional<QString> SaveFileName(QWidget* Parent, const QString& Title, const QString& Filter,
                                             int FilterIndex, const QString& FileName);
  // The printer set-up dialog over Printer: true when confirmed.
  static bool PrinterSetup(QWidget* Parent, QPrinter& Printer);
  // Runs one of the environment's dialogs modally: its result
  // (QDialog::Accepted or QDialog::Rejected).
  static int Exec(QDialog& Dialog);
};

} // namespace platform::ui
