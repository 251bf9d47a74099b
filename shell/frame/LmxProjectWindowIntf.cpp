/*
 * Shows a project as a tree of root, families and elements, and answers look-ups by name and
 * window kind. SetProject rebuilds the nodes and keeps the project pointer. FindNode walks that
 * project rather than the nodes, so the project must outlive its stay here or be replaced by
 * SetProject(nullptr).
 */
#include "shell/frame/LmxProjectWindowIntf.h"

#include <QHeaderView>

#include "foundation/NvxString.h"
#include "platform/ui/UiText.h"
#include "shell/project/LmxProject.h"

int32_t LmxWindowKindOf(const TLmxProjectElement& Element) {
  switch (Element.Kind()) {
  case TLmxElementKind::Form: return 4;
  case TLmxElementKind::Module: return 5;
  case TLmxElementKind::Job: return 6;
  case TLmxElementKind::Report: return 7;
  case TLmxElementKind::List: return 3;
  }
  // A kind outside the cases above gets -1, which matches none of the window kinds 3 to 7.
  return -1;
}

TLmxProjectTreePlaceholder::TLmxProjectTreePlaceholder(QWidget* Parent) : QTreeWidget(Parent) {
  setObjectName("ProjectTree");
  setColumnCount(1);
  header()->hide();
}

void TLmxProjectTreePlaceholder::SetProject(TLmxProject* Project) {
  project_ = Project;
  modified_ = false;
  clear();
  if (Project == nullptr) return;
  using platform::ui::AnsiToQString;
  // Items built with a parent belong to it, so clear() above deletes the whole former tree. A
  // project without a name shows one derived from its file name.
  auto* root = new QTreeWidgetItem(this, {AnsiToQString(Project->Name.empty() ? LmxNameOf(Project->FileName) : Project->Name)});
  for (int32_t f = 0; f < Project->FamilyCount(); ++f) {
    const TLmxProjectFamily& family = Project->Families(f);
    auto* node = new QTreeWidgetItem(root, {AnsiToQString(family.Name)});
    for (int32_t e = 0; e < family.ElementCount(); ++e)
      new QTreeWidgetItem(node, {AnsiToQString(family.Elements(e).Name)});
  }
  expandAll();
}

bool TLmxProjectTreePlaceholder::FindNode(std::string_view CompleteName, int32_t Kind) const {
  if (project_ == nullptr) return false;
  for (int32_t f = 0; f < project_->FamilyCount(); ++f) {
    const TLmxProjectFamily& family = project_->Families(f);
    // Kind 2 stands for the family itself; its elements answer to 3 to 7 through LmxWindowKindOf.
    if (Kind == 2 && NvxSameText(family.Name, CompleteName)) return true;
    for (int32_t e = 0; e < family.ElementCount(); ++e) {
      const TLmxProjectElement& element = family.Elements(e);
      if (LmxWindowKindOf(element) == Kind && NvxSameText(element.GetCompleteName(), CompleteName)) return true;
    }
  }
  return false;
}

void TLmxProjectTreePlaceholder::SetFamilyUnavailable(const TLmxProjectFamily& Family) {
  // Families hang below the root item, so without MatchRecursive the search would see only the
  // root.
  const QList<QTreeWidgetItem*> items =
      findItems(platform::ui::AnsiToQString(Family.Name), Qt::MatchExactly | Qt::MatchRecursive);
  for (QTreeWidgetItem* item : items) item->setForeground(0, Qt::gray);
}
