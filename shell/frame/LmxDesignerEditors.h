#pragma once
// The frame's editors with the designers' windows: the form, report and
// module editors, the data model, the table window, the table designer and
// the full-text index wizard beside the frame's own job window
// (TLmxFrameEditors).

#include <string>

#include "shell/frame/LmxFrameEditors.h"

namespace designers {
class TLmxFormEditorForm;
}

class TLmxDesignerEditors : public TLmxFrameEditors {
public:
  explicit TLmxDesignerEditors(TLmxFrame& Frame);

  std::unique_ptr<nvx::forms::TLmxDataWindow>
  CreateTableWindow(const TLmxElementRequest& Request, std::unique_ptr<nvx::dataset::TNvxTable> Table) override;
  bool RunTableDesigner(TLmxProjectFamily& Family, bool Create, bool ReadOnly) override;
  bool HasTableDesigner() const override { return true; }
  bool RunFullTextIndexWizard(TLmxProjectFamily& Family) override;

private:
  // A keyword table the full-text wizard or the index manager made beside
  // MainFamily's table becomes a family of the project, its table open in
  // the frame.
  void AddKeywordTable(const TLmxProjectFamily& MainFamily, const std::string& Name);
  std::unique_ptr<TLmxStandardForm> CreateModuleEditor(const TLmxElementRequest& Request);
  std::unique_ptr<TLmxStandardForm> CreateFormEditor(const TLmxElementRequest& Request);
  // The editor's questions about the project: its families' modules, a
  // family's forms, the table files, the formula builder and text checks.
  void AnswerProjectQuestions(designers::TLmxFormEditorForm& Editor, const TLmxElementRequest& Request);
  // The standard and the family table's element palettes beside the designed window.
  void AddElementPalettes(designers::TLmxFormEditorForm& Editor, const TLmxElementRequest& Request);
  std::unique_ptr<TLmxStandardForm> CreateReportEditor(const TLmxElementRequest& Request);
  std::unique_ptr<TLmxStandardForm> CreateDataModel(const TLmxElementRequest& Request);

  TLmxFrame& frame_;
};
