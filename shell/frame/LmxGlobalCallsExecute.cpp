// Execute: the text split into program and arguments, the program started
// directly (never through a shell), documents and addresses handed to the
// desktop's opener, and the wait with the frame disabled while events go on.
#include <filesystem>

#include <QCoreApplication>
#include <QWidget>

#include <unistd.h>

#include "language/values/Nvx02UserStack.h"
#include "platform/Process.h"
#include "shell/frame/LmxGlobalCalls.h"

namespace shell::frame {

namespace {

// The parameters split at blanks; a double-quoted part belongs to one
// argument and loses its quotes.
std::vector<std::string> ExecuteArguments(std::string_view Text) {
  std::vector<std::string> arguments;
  std::string current;
  bool inQuotes = false;
  // Tells an empty quoted argument from a run of blanks: a quote sets it even when no character
  // follows. So a "" "b c"d gives three arguments, a, an empty one and b cd, while extra blanks
  // between parts add nothing.
  bool pending = false;
  for (const char ch : Text) {
    if (ch == '"') {
      inQuotes = !inQuotes;
      pending = true;
    } else if (ch == ' ' && !inQuotes) {
      if (pending) arguments.push_back(std::move(current));
      // A moved-from string has no guaranteed content, so it is emptied before the next argument
      // is collected.
      current.clear();
      pending = false;
    } else {
      current += ch;
      pending = true;
    }
  }
  // The last argument has no blank behind it; an unclosed quote also ends here, with its blanks
  // kept.
  if (pending) arguments.push_back(std::move(current));
  return arguments;
}

bool ExecuteIsAddress(const std::string& Program) {
  const size_t colon = Program.find("://");
  return colon != std::string::npos && colon > 0 && Program.find('/') > colon;
}

// A missing cell or a text counts as 0, and a real loses its fraction, so an omitted wait argument
// means no waiting.
int32_t ExecuteInt(TUserStack& Stack, int32_t Cell) {
  if (Cell >= Stack.Count() || Stack[Cell].Kind == kCellText) return 0;
  const TUserStackCell& cell = Stack[Cell];
  return static_cast<int32_t>(cell.Kind == kCellReal ? static_cast<int64_t>(cell.Real()) : cell.Int64());
}

// Disables a widget for as long as it lives.
class TExecuteDisabled {
public:
  // Remembers whether the widget was enabled, so that a nested wait does not enable a frame which
  // an outer one still holds disabled.
  explicit TExecuteDisabled(QWidget* Widget) : widget_(Widget), was_(Widget != nullptr && Widget->isEnabled()) {
    if (was_) widget_->setEnabled(false);
  }
  ~TExecuteDisabled() {
    if (was_) widget_->setEnabled(true);
  }
  TExecuteDisabled(const TExecuteDisabled&) = delete;
  TExecuteDisabled& operator=(const TExecuteDisabled&) = delete;

private:
  QWidget* widget_;
  bool was_;
};

} // namespace

TLmxGlobalCalls::TExecuteCommand TLmxGlobalCalls::SplitCommandLine(const std::string& Text) {
  TExecuteCommand command;
  std::string_view parameters;
  const std::string_view text(Text);
  if (!text.empty() && text.front() == '"') {
    const size_t close = text.find('"', 1);
    command.Program = std::string(text.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
    // For "a b" c the closing quote is at 4 and the parameters start at 6. When the text ends at
    // the quote, close + 2 lies past its size and the parameters stay empty.
    if (close != std::string_view::npos && close + 2 <= text.size()) parameters = text.substr(close + 2);
  } else {
    const size_t blank = text.find(' ');
    command.Program = std::string(text.substr(0, blank));
    if (blank != std::string_view::npos) parameters = text.substr(blank + 1);
  }
  command.Arguments = ExecuteArguments(parameters);
  return command;
}

TLmxGlobalCalls::TExecuteCommand TLmxGlobalCalls::ResolveExecutable(TExecuteCommand Command) {
  // A bare name such as ls that is no file in the current directory is not a document and stays
  // unchanged for Spawn to start.
  const bool document = ExecuteIsAddress(Command.Program) ||
                        (std::filesystem::is_regular_file(Command.Program) &&
                         ::access(Command.Program.c_str(), X_OK) != 0);
  if (!document) return Command;
  return TExecuteCommand{"xdg-open", {Command.Program}};
}

// Answers 1 for an empty text or a failed start, else 0; the program's own exit code is not passed
// on. For a document the child is the opener, so a wait lasts as long as that process.
int64_t TLmxGlobalCalls::Execute(TUserStack& Stack) {
  const std::string text = Stack.Count() > 2 ? std::string(QString::fromStdU16String(Stack.Text(2)).toStdString())
                                             : std::string();
  if (text.empty()) return 1;
  const TExecuteCommand command = ResolveExecutable(SplitCommandLine(text));
  int error = 0;
  std::optional<platform::TChildProcess> child = platform::TChildProcess::Spawn(command.Program, command.Arguments,
                                                                                error);
  if (!child) return 1;
  if (ExecuteInt(Stack, 3) != 1) {
    child->Detach();
    return 0;
  }
  // Built only after a successful start, and it must stay in scope until the wait returns, as its
  // destructor enables the frame again.
  const TExecuteDisabled disabled(host_.FrameWidget());
  child->WaitPumping([] { QCoreApplication::processEvents(QEventLoop::AllEvents, 10); });
  return 0;
}

} // namespace shell::frame
