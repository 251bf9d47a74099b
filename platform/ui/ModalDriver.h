#pragma once
// Answers the dialogs of DialogService in tests. While a driver lives it is
// the process's driver (drivers nest: the newest answers, the one before it
// comes back when it goes). Each request takes the oldest queued answer; a
// request whose answer is missing or of another kind is recorded as
// unanswered and gets the cancelling answer (Cancel, No, nothing, Rejected),
// so that a test fails on its records instead of hanging. Every request is
// recorded with its caption and text.

#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include <QString>

class QDialog;
class QPrinter;

namespace platform::ui {

enum class TModalRequestKind { Message, Input, OpenFile, SaveFile, PrinterSetup, Dialog };

struct TModalRecord {
  TModalRequestKind Kind;
  QString Caption;
  QString Text; // the message, the prompt, the file dialog's folder or proposed file, or the dialog's window title
  bool Answered = false;
};

class ModalDriver {
public:
  using TDialogScript = std::function<int(QDialog&)>;
  using TPrinterScript = std::function<bool(QPrinter&)>;

  ModalDriver();
  ~ModalDriver();
  ModalDriver(const ModalDriver&) = delete;
  ModalDriver& operator=(const ModalDriver&) = delete;

  // The driver installed now, or null.
  static ModalDriver* Current() noexcept;

  // Queued answers, oldest first.
  void AnswerMessage(int Button);
  // Button, after the box's own event loop has delivered the events posted
  // so far, as a box that is shown does.
  void AnswerMessageAfterEvents(int Button);
  void AnswerInput(std::optional<QString> Text);
  void AnswerOpenFile(std::optional<QString> FileName);
  void AnswerSaveFile(std::optional<QString> FileName);
  void AnswerPrinterSetup(TPrinterScript Script);
  // The dialog is shown (offscreen in tests) and the script acts on it, like a
  // person would (QTest clicks and keys); its result is the dialog's result.
  void AnswerDialog(TDialogScript Script);

  const std::vector<TModalRecord>& Records() const noexcept { return records_; }
  int Unanswered() const;
  size_t PendingAnswers() const noexcept { return answers_.size(); }

  // Used by DialogService.
  int Message(const QString& Caption, const QString& Text);
  std::optional<QString> Input(const QString& Caption, const QString& Prompt);
  std::optional<QString> FileName(TModalRequestKind Kind, const QString& Title, const QString& Proposed);
  bool PrinterSetup(QPrinter& Printer);
  int Exec(QDialog& Dialog);

private:
  struct TAnswer {
    TModalRequestKind Kind;
    int Button = 0;
    std::optional<QString> Text;
    TDialogScript Dialog;
    TPrinterScript Printer;
    bool RunsEvents = false;
  };

  // The oldest answer when it is of this kind; records the request.
  std::optional<TAnswer> Take(TModalRequestKind Kind, const QString& Caption, const QString& Text);

  std::deque<TAnswer> answers_;
  std::vector<TModalRecord> records_;
  ModalDriver* previous_;
};

} // namespace platform::ui
