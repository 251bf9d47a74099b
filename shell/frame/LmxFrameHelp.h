#pragma once
// The frame's help: an HTML help folder next to the program; a topic
// ("ctxFrm<name>", "ctxErr005") is the file of that name with ".html", the
// contents "index.html". The files open through the desktop's opener.

#include <functional>

#include <QString>
#include <QUrl>

#include "platform/ui/HelpRouter.h"

class TLmxHtmlHelpRouter : public platform::ui::HelpRouter {
public:
  using TOpener = std::function<bool(const QUrl&)>;
  TLmxHtmlHelpRouter(QString Folder, TOpener Opener);

  // The folder "help" beside the running program.
  static QString DefaultFolder();

  QString HelpFile() const override { return folder_; }
  void SetHelpFile(const QString& FileName) override { folder_ = FileName; }
  bool ShowContents() override;
  bool ShowTopic(const QString& Topic) override;

private:
  bool OpenPage(const QString& Name);

  QString folder_;
  TOpener opener_;
};
