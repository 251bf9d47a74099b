/*
 * Puts the project tree and the component inspector one above the other in a splitter and connects
 * them with the frame. The tree window belongs to the splitter and the inspector object to this
 * class, so the destructor separates the two before it deletes either. Requests to open or design
 * a node go from the tree through OpenSelected to the OnOpenElement callback, with names converted
 * between ANSI and QString on the way.
 */
#include "shell/frame/LmxFrameProjectWindow.h"

#include <algorithm>

#include <QSplitter>
#include <QTreeWidget>

#include "api/dataset/NvxTable.h"
#include "designers/inspector/LmxComponentInspector.h"
#include "platform/ui/UiText.h"
#include "shell/dialogs/LmxProjectDlgs.h"

TLmxFrameProjectWindow::TLmxFrameProjectWindow(nvx::dataset::TNvxDatabase* Database)
    : panel_(new QSplitter(Qt::Vertical)), window_(new shell::projectwnd::TLmxProjectWindow(panel_)),
      database_(Database) {
  panel_->setObjectName("ProjectWindowPanel");
  panel_->setChildrenCollapsible(false);
  window_->setObjectName("ProjectWindow");
  panel_->addWidget(window_);
  inspector_ = std::make_unique<TLmxFrameInspector>(panel_);
  panel_->addWidget(inspector_->Inspector());
  // A growing panel gives its space to the tree; the inspector keeps its height.
  panel_->setStretchFactor(0, 1);
  panel_->setStretchFactor(1, 0);
  window_->OnOpenElement = [this] { OpenSelected(0); };
  window_->OnDesignElement = [this] { OpenSelected(1); };
  window_->SetInspector(inspector_.get());
  // The database explorer: one, over the frame's open tables (SetTables).
  window_->Explorer = new shell::dialogs::TLmxDbNavigatorForm(window_);
}

TLmxFrameProjectWindow::~TLmxFrameProjectWindow() {
  // The window drops its pointer first, since the inspector is destroyed while the window still
  // exists. Deleting the splitter last destroys window_ with it, as its child widget.
  window_->SetInspector(nullptr);
  inspector_->SetEvents(nullptr);
  inspector_->SetInspectedObject(nullptr);
  inspector_.reset();
  delete panel_;
}

QWidget& TLmxFrameProjectWindow::Widget() { return *panel_; }

void TLmxFrameProjectWindow::SetProject(TLmxProject* Project) {
  // Every form has its module node: a default name, no file that is missing.
  if (Project != nullptr) shell::projectwnd::TLmxProjectWindow::FixFormModules(*Project);
  window_->SetProject(Project);
  window_->SetDatabase(Project != nullptr ? database_ : nullptr);
  if (Project != nullptr) window_->ExpandAll();
}

void TLmxFrameProjectWindow::SetTables(const std::vector<std::unique_ptr<nvx::dataset::TNvxTable>>& Tables) {
  std::vector<nvx::dataset::TNvxTable*> shown;
  for (const auto& table : Tables) shown.push_back(table.get());
  window_->Explorer->SetTables(std::move(shown));
}

bool TLmxFrameProjectWindow::FindNode(std::string_view CompleteName, int32_t Kind) const {
  return window_->FindNode(platform::ui::AnsiToQString(std::string(CompleteName)), Kind) != nullptr;
}

void TLmxFrameProjectWindow::SetFamilyUnavailable(const TLmxProjectFamily& Family) {
  if (QTreeWidgetItem* node = window_->FindNode(platform::ui::AnsiToQString(Family.Name), shell::projectwnd::nkFamily))
    window_->SetAvailable(node, false);
}

void TLmxFrameProjectWindow::ProjectChanged() {
  // The pointer is read before the window is emptied, because this class keeps no copy of it.
  // MarkModified follows the reload, so the change is flagged on the tree as it now stands.
  TLmxProject* project = window_->Project();
  window_->SetProject(nullptr);
  SetProject(project);
  window_->MarkModified();
}

bool TLmxFrameProjectWindow::SelectNode(std::string_view CompleteName, int32_t Kind) {
  QTreeWidgetItem* node = window_->FindNode(platform::ui::AnsiToQString(std::string(CompleteName)), Kind);
  if (node != nullptr) window_->SelectNode(node);
  return node != nullptr;
}

int TLmxFrameProjectWindow::InspectorHeight() const { return panel_->sizes().value(1, -1); }

void TLmxFrameProjectWindow::SetInspectorHeight(int Height) {
  QList<int> sizes = panel_->sizes();
  if (sizes.size() != 2 || Height <= 0) return;
  // The tree keeps at least one pixel. Sizes {300, 100} with Height 150 become {250, 150}; with
  // Height 500 the total grows to 501 and gives {1, 500}.
  const int total = std::max(sizes[0] + sizes[1], Height + 1);
  sizes = {total - Height, Height};
  panel_->setSizes(sizes);
}

// Flag 0 opens and 1 designs; without a selected node or a callback the request is dropped.
void TLmxFrameProjectWindow::OpenSelected(uint8_t DesignFlag) {
  const QTreeWidgetItem* node = window_->SelectedNode();
  if (node == nullptr || !OnOpenElement) return;
  OnOpenElement(platform::ui::QStringToAnsi(window_->NodeQualifiedName(node)),
                shell::projectwnd::TLmxProjectWindow::NodeKind(node), DesignFlag);
}
