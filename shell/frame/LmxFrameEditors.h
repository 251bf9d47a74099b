#pragma once
// The frame's own editors of project elements: a table of factories, one per
// editor kind. The job editor is the frame's job window, connected to the
// frame's runner; every other kind answers "not available" (null) until a
// factory is set for it (SetFactory). No table window and no table designer.

#include <functional>
#include <map>
#include <memory>

#include "shell/frame/LmxElementEditors.h"

class TLmxFrame;

class TLmxFrameEditors : public ILmxElementEditors {
public:
  using TFactory = std::function<std::unique_ptr<TLmxStandardForm>(const TLmxElementRequest& Request)>;

  explicit TLmxFrameEditors(TLmxFrame& Frame);

  // Replaces the factory of Kind (null: none).
  void SetFactory(TLmxEditorKind Kind, TFactory Factory);

  std::unique_ptr<TLmxStandardForm> CreateEditor(TLmxEditorKind Kind, const TLmxElementRequest& Request) override;
  std::unique_ptr<nvx::forms::TLmxDataWindow>
  CreateTableWindow(const TLmxElementRequest& Request, std::unique_ptr<nvx::dataset::TNvxTable> Table) override;
  bool RunTableDesigner(TLmxProjectFamily& Family, bool Create, bool ReadOnly) override;
  bool HasTableDesigner() const override { return false; }

private:
  std::unique_ptr<TLmxStandardForm> CreateJobWindow(const TLmxElementRequest& Request);

  TLmxFrame& frame_;
  std::map<TLmxEditorKind, TFactory> factories_;
};
