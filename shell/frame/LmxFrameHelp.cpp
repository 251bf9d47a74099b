/*
 * Turns help requests into HTML pages of one folder: contents and topics both end in OpenPage,
 * which hands a local file URL to the opener given at construction.
 */
#include "shell/frame/LmxFrameHelp.h"

#include <QDir>
#include <QFileInfo>

#include "platform/ProgramPath.h"

TLmxHtmlHelpRouter::TLmxHtmlHelpRouter(QString Folder, TOpener Opener)
    : folder_(std::move(Folder)), opener_(std::move(Opener)) {}

QString TLmxHtmlHelpRouter::DefaultFolder() {
  return QDir(QString::fromStdString(platform::ProgramFolder())).filePath("help");
}

bool TLmxHtmlHelpRouter::ShowContents() { return OpenPage("index"); }

bool TLmxHtmlHelpRouter::ShowTopic(const QString& Topic) {
  // A topic is a file name in the folder, never a path.
  if (Topic.isEmpty() || Topic.contains('/') || Topic.contains('\\') || Topic.startsWith('.')) return false;
  return OpenPage(Topic);
}

bool TLmxHtmlHelpRouter::OpenPage(const QString& Name) {
  const QFileInfo page(QDir(folder_).filePath(Name + ".html"));
  // A missing page or an empty opener gives false, so the caller learns that nothing was opened.
  if (!page.isFile() || !opener_) return false;
  return opener_(QUrl::fromLocalFile(page.absoluteFilePath()));
}
