#pragma once
// The project window in the frame's project panel: the frame's view of it
// (ILmxProjectWindow) over shell/projectwnd's window, with the component
// inspector below the tree. Opening an element ("Öffnen", a double click)
// asks the frame through OnOpenElement.

#include <functional>
#include <memory>
#include <string>

#include "shell/frame/LmxFrameInspector.h"
#include "shell/frame/LmxProjectWindowIntf.h"
#include "shell/projectwnd/LmxProjectFrm.h"

class QSplitter;

class TLmxFrameProjectWindow : public ILmxProjectWindow {
public:
  // The database the window shows as the project's (not owned).
  explicit TLmxFrameProjectWindow(nvx::dataset::TNvxDatabase* Database);
  ~TLmxFrameProjectWindow() override;

  QWidget& Widget() override;
  void SetProject(TLmxProject* Project) override;
  bool FindNode(std::string_view CompleteName, int32_t Kind) const override;
  void SetFamilyUnavailable(const TLmxProjectFamily& Family) override;
  bool Modified() const override { return window_->Modified; }
  void SetModified(bool Value) override { window_->Modified = Value; }
  void ProjectChanged() override;
  void EnsureFormModule(TLmxProjectForm& Form) override { window_->EnsureFormModule(Form); }
  bool SelectNode(std::string_view CompleteName, int32_t Kind) override;
  int InspectorHeight() const override;
  void SetInspectorHeight(int Height) override;
  void LendInspector(TLmxStandardForm& Window) override { inspector_->LendTo(Window); }
  void TakeBackInspector(TLmxStandardForm& Window) override { inspector_->TakeBackFrom(Window); }
  void SetTables(const std::vector<std::unique_ptr<nvx::dataset::TNvxTable>>& Tables) override;

  shell::projectwnd::TLmxProjectWindow& Window() const noexcept { return *window_; }
  TLmxFrameInspector& Inspector() const noexcept { return *inspector_; }
  // Complete name, kind and design flag of the element to open.
  std::function<void(const std::string&, int32_t, uint8_t)> OnOpenElement;

private:
  void OpenSelected(uint8_t DesignFlag);

  QSplitter* panel_; // owned: the tree above the inspector
  shell::projectwnd::TLmxProjectWindow* window_; // a child of panel_
  std::unique_ptr<TLmxFrameInspector> inspector_;
  nvx::dataset::TNvxDatabase* database_;
};
