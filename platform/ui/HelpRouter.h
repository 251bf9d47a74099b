#pragma once
// The environment's help: the frame holds one router, which the help actions
// and the error dialogs ask for the contents or a topic ("ctxErr005",
// "ctxFrm<name>"). The implementation that opens the help files comes with the
// frame; tests give their own.

#include <QString>

namespace platform::ui {

class HelpRouter {
public:
  virtual ~HelpRouter() = default;
  // The help file the router shows.
  virtual QString HelpFile() const = 0;
  virtual void SetHelpFile(const QString& FileName) = 0;
  virtual bool ShowContents() = 0;
  // False when the topic cannot be shown.
  virtual bool ShowTopic(const QString& Topic) = 0;
};

} // namespace platform::ui
