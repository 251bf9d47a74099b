/*
 * Joins the editor's hook interface and three host interfaces in one object. A command therefore
 * runs in a loop: the editor calls a hook, the hook passes this object to a helper, and the helper
 * works on the editor through the host methods. Besides the callbacks and three dialogs created on
 * demand, the object keeps no state; the window, selection and handlers are read from the editor
 * at each call, so a change of window needs no notice here.
 */
#pragma once
// TLmxFormEditorWiring: the form editor's own hooks. It answers the editor's
// hook points with the collaborators built beside it: new controls from the
// palette (LmxControlDefaults), the clipboard and deleting
// (LmxFormClipboardText), and the callbacks of the controls and the
// inspector (LmxFormEditorCallbacks). What those ask of the editor and its
// window it answers from the editor it belongs to.
//
// Every change ends in the editor's SetModified(true), which writes the
// controls into the form model and keeps the undo copy.

#include <memory>

#include "designers/formeditor/LmxControlDefaults.h"
#include "designers/formeditor/LmxFormClipboardText.h"
#include "designers/formeditor/LmxFormEditorCallbacks.h"
#include "designers/formeditor/LmxFormEditorHooks.h"

namespace designers {

// One object serves one editor. The hook methods are handed an editor as well, but they work on
// editor_.
class TLmxFormEditorWiring final : public ILmxFormEditorHooks,
                                   public ILmxControlInsertHost,
                                   public ILmxFormEditorCallbackHost,
                                   public ILmxControlDeleteHost {
public:
  // Keeps a reference to Editor without owning it, so the editor has to outlive its use here.
  explicit TLmxFormEditorWiring(TLmxFormEditorForm& Editor);
  ~TLmxFormEditorWiring() override;
  // Handlers given out capture this object's address and callbacks_ is built with it as host, so a
  // copy would still lead back to the original.
  TLmxFormEditorWiring(const TLmxFormEditorWiring&) = delete;
  TLmxFormEditorWiring& operator=(const TLmxFormEditorWiring&) = delete;

  TLmxFormEditorCallbacks& Callbacks() noexcept { return callbacks_; }

  // ---- ILmxFormEditorHooks
  void HookControl(TLmxFormEditorForm& Editor, controls::ILmxMaskControl& Control) override;
  void ControlSelected(TLmxFormEditorForm& Editor, controls::ILmxMaskControl& Control) override;
  void ControlDblClick(TLmxFormEditorForm& Editor, QWidget& Control) override;
  bool CanDrop(TLmxFormEditorForm& Editor, const QMimeData& Data, QWidget& Target) override;
  void Drop(TLmxFormEditorForm& Editor, const QMimeData& Data, QWidget& Target, QPoint Pos) override;
  void Copy(TLmxFormEditorForm& Editor) override;
  void Cut(TLmxFormEditorForm& Editor) override;
  void Paste(TLmxFormEditorForm& Editor) override;
  void Delete(TLmxFormEditorForm& Editor) override;

  // ---- ILmxControlInsertHost
  void* WindowDataSource() override;
  // Like AssignUniqueName, this requires the editor to have a data window.
  void BindControl(controls::ILmxMaskControl& Control) override;
  void AssignUniqueName(controls::ILmxMaskControl& Control) override;
  // Asks the editor to hook a control. The overload with two parameters is the hook that attaches
  // the callbacks.
  void HookControl(controls::ILmxMaskControl& Control) override;
  void SelectOnly(QWidget& Control) override;
  bool SnapToGrid() const override;
  int GridStep() const override;
  void NewPage(controls::TLmxPageControl& Pages) override;
  controls::TLmxGetFormListEvent FormsOfFamilyHandler() override;
  controls::TLmxGetTableListEvent TableNamesHandler() override;
  void HookPageControl(controls::TLmxPageControl& Pages) override;
  // Passes the state on to the editor, whose FormModel and undo copy depend on it.
  void SetModified(bool Modified) override;

  // ---- ILmxFormEditorCallbackHost
  nvx::forms::TLmxMask& FormModel() override;
  std::vector<controls::ILmxMaskControl*> WindowControls() override;
  QWidget* DialogParent() override;
  bool HasTableSource() override;
  std::vector<TLmxFamilyModules> FamilyModules() override;
  std::vector<std::string> ProceduresOf(const std::string& Family, const std::string& ModuleFile) override;
  // Name is both input and output.
  bool NewAction(QString& Name) override;
  void PrepareModule() override;
  bool RunExpressionDialog(uint8_t Kind, QString& Formula) override;
  void CheckCondition(const QString& Text) override;
  void CheckExpression(const QString& Text) override;
  void ShowExpressionError(const nvx::dataset::ENorvexExpressionError& Error, const QString& ElementName,
                           const QString& PropertyName) override;
  std::vector<std::pair<std::string, std::string>> FormsOfFamily(const QString& Family) override;
  std::vector<std::string> TableFamilyFiles() override;
  std::vector<controls::ILmxMaskControl*> InspectedControls() override;
  platform::ui::TColor WindowColor() override;
  void SetWindowColor(platform::ui::TColor Color) override;
  // The reference stays valid as long as this object lives, as do those of the next two methods.
  TLmxColorDialog& ColorDialog() override;
  TLmxFontListDialog& FontListDialog() override;
  shell::dialogs::TLmxStringEditorDialog& TextDialog() override;
  bool EditGridColumns(controls::TLmxDataGrid& Grid) override;
  void RebuildInspector() override;
  bool IsModified() override;

  // ---- ILmxControlDeleteHost
  void DetachInspector() override;
  void AttachInspector() override;
  bool IsWindowPageControl(const QWidget& Control) override;
  void ClearWindowPageControl() override;
  void Unselect(QWidget& Control) override;
  // Takes a control off the form; except for a tab sheet, the widget itself stays alive.
  void DeleteControl(controls::ILmxMaskControl& Control) override;
  void RecreateWindowHandle() override;
  bool SelectionEmpty() override;
  void SelectWindow() override;

private:
  // Members are initialised in the order of declaration, so editor_ has to stay above callbacks_,
  // whose questions to this object are answered from it.
  TLmxFormEditorForm& editor_;
  TLmxFormEditorCallbacks callbacks_;
  // The three dialogs are empty until first asked for. Declared last, they are destroyed before
  // callbacks_.
  std::unique_ptr<TLmxColorDialog> colorDialog_;
  std::unique_ptr<TLmxFontListDialog> fontDialog_;
  std::unique_ptr<shell::dialogs::TLmxStringEditorDialog> textDialog_;
};

} // namespace designers
