/*
 * Plays back scripted answers in place of modal dialogs. The Answer methods append to one queue
 * shared by all kinds of request; each request goes through Take, which records it and hands out
 * the front answer if the kind fits. The request methods then turn that answer, or its absence,
 * into the dialog's result.
 */
#include "platform/ui/ModalDriver.h"

#include <QCoreApplication>
#include <QDialog>

#include "platform/ui/DialogService.h"

namespace platform::ui {

namespace {
ModalDriver* currentModalDriver = nullptr;
} // namespace

ModalDriver::ModalDriver() : previous_(currentModalDriver) { currentModalDriver = this; }

// Drivers must be destroyed in the reverse order of their creation, as each restores only the one
// it found.
ModalDriver::~ModalDriver() { currentModalDriver = previous_; }

ModalDriver* ModalDriver::Current() noexcept { return currentModalDriver; }

void ModalDriver::AnswerMessage(int Button) { answers_.push_back({TModalRequestKind::Message, Button, {}, {}, {}}); }

void ModalDriver::AnswerMessageAfterEvents(int Button) {
  answers_.push_back({TModalRequestKind::Message, Button, {}, {}, {}, true});
}

void ModalDriver::AnswerInput(std::optional<QString> Text) {
  answers_.push_back({TModalRequestKind::Input, 0, std::move(Text), {}, {}});
}

void ModalDriver::AnswerOpenFile(std::optional<QString> FileName) {
  answers_.push_back({TModalRequestKind::OpenFile, 0, std::move(FileName), {}, {}});
}

void ModalDriver::AnswerSaveFile(std::optional<QString> FileName) {
  answers_.push_back({TModalRequestKind::SaveFile, 0, std::move(FileName), {}, {}});
}

void ModalDriver::AnswerPrinterSetup(TPrinterScript Script) {
  answers_.push_back({TModalRequestKind::PrinterSetup, 0, {}, {}, std::move(Script)});
}

void ModalDriver::AnswerDialog(TDialogScript Script) {
  answers_.push_back({TModalRequestKind::Dialog, 0, {}, std::move(Script), {}});
}

int ModalDriver::Unanswered() const {
  int count = 0;
  for (const TModalRecord& record : records_) count += record.Answered ? 0 : 1;
  return count;
}

std::optional<ModalDriver::TAnswer> ModalDriver::Take(TModalRequestKind Kind, const QString& Caption,
                                                      const QString& Text) {
  records_.push_back({Kind, Caption, Text, false});
  // An answer of another kind stays at the front: with an input answer queued before a message
  // answer, message boxes are cancelled until an input request takes it.
  if (answers_.empty() || answers_.front().Kind != Kind) return std::nullopt;
  TAnswer answer = std::move(answers_.front());
  answers_.pop_front();
  records_.back().Answered = true;
  return answer;
}

// Without an answer the result is IdCancel whatever buttons the box has, as the driver is not told
// them.
int ModalDriver::Message(const QString& Caption, const QString& Text) {
  const std::optional<TAnswer> answer = Take(TModalRequestKind::Message, Caption, Text);
  // The answer has already left the queue, so a request raised by these events takes the next one.
  if (answer && answer->RunsEvents)
    QCoreApplication::processEvents();
  return answer ? answer->Button : IdCancel;
}

std::optional<QString> ModalDriver::Input(const QString& Caption, const QString& Prompt) {
  std::optional<TAnswer> answer = Take(TModalRequestKind::Input, Caption, Prompt);
  return answer ? std::move(answer->Text) : std::nullopt;
}

std::optional<QString> ModalDriver::FileName(TModalRequestKind Kind, const QString& Title, const QString& Proposed) {
  std::optional<TAnswer> answer = Take(Kind, Title, Proposed);
  return answer ? std::move(answer->Text) : std::nullopt;
}

bool ModalDriver::PrinterSetup(QPrinter& Printer) {
  const std::optional<TAnswer> answer = Take(TModalRequestKind::PrinterSetup, {}, {});
  // An empty script counts as not confirmed, yet its answer is used up.
  return answer && answer->Printer && answer->Printer(Printer);
}

int ModalDriver::Exec(QDialog& Dialog) {
  const std::optional<TAnswer> answer = Take(TModalRequestKind::Dialog, Dialog.windowTitle(), {});
  if (!answer || !answer->Dialog) return QDialog::Rejected;
  // Clears the result of an earlier run, for a script that returns Dialog.result() without closing
  // the dialog.
  Dialog.setResult(QDialog::Rejected);
  // Unlike exec, show returns at once, so the script can act on the visible dialog within this
  // call.
  Dialog.show();
  const int result = answer->Dialog(Dialog);
  if (Dialog.isVisible()) Dialog.hide();
  return result;
}

} // namespace platform::ui
