#include "shell/frame/LmxFrameProjectWindow.h"

#include <QTreeWidget>

#include "platform/ui/UiText.h"

TLmxFrameProjectWindow::TLmxFrameProjectWindow(nvx::dataset::TNvxDatabase* Database)
    : window_(new shell::projectwnd::TLmxProjectWindow), database_(Database) {
  window_->setObjectName("ProjectWindow");
  window_->OnOpenElement = [this] { OpenSelected(0); };
  window_->OnDesignElement = [this] { OpenSelected(1); };
}

TLmxFrameProjectWindow::~TLmxFrameProjectWindow() { delete window_; }

void TLmxFrameProjectWindow::SetProject(TLmxProject* Project) {
  // Every form has its module node: a default name, no file that is missing.
  if (Project != nullptr) shell::projectwnd::TLmxProjectWindow::FixFormModules(*Project);
  window_->SetProject(Project);
  window_->SetDatabase(Project != nullptr ? database_ : nullptr);
  if (Project != nullptr) window_->ExpandAll();
}

bool TLmxFrameProjectWindow::FindNode(std::string_view CompleteName, int32_t Kind) const {
  return window_->FindNode(platform::ui::AnsiToQString(std::string(CompleteName)), Kind) != nullptr;
}

void TLmxFrameProjectWindow::SetFamilyUnavailable(const TLmxProjectFamily& Family) {
  if (QTreeWidgetItem* node = window_->FindNode(platform::ui::AnsiToQString(Family.Name), shell::projectwnd::nkFamily))
    window_->SetAvailable(node, false);
}

void TLmxFrameProjectWindow::OpenSelected(uint8_t DesignFlag) {
  const QTreeWidgetItem* node = window_->SelectedNode();
  if (node == nullptr || !OnOpenElement) return;
  OnOpenElement(platform::ui::QStringToAnsi(window_->NodeQualifiedName(node)),
                shell::projectwnd::TLmxProjectWindow::NodeKind(node), DesignFlag);
}
