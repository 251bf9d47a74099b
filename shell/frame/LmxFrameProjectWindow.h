#pragma once
// The project window in the frame's project panel: the frame's view of it
// (ILmxProjectWindow) over shell/projectwnd's window. Opening an element
// ("Öffnen", a double click) asks the frame through OnOpenElement.

#include <functional>
#include <string>

#include "shell/frame/LmxProjectWindowIntf.h"
#include "shell/projectwnd/LmxProjectFrm.h"

class TLmxFrameProjectWindow : public ILmxProjectWindow {
public:
  // The database the window shows as the project's (not owned).
  explicit TLmxFrameProjectWindow(nvx::dataset::TNvxDatabase* Database);
  ~TLmxFrameProjectWindow() override;

  QWidget& Widget() override { return *window_; }
  void SetProject(TLmxProject* Project) override;
  bool FindNode(std::string_view CompleteName, int32_t Kind) const override;
  void SetFamilyUnavailable(const TLmxProjectFamily& Family) override;
  bool Modified() const override { return window_->Modified; }
  void SetModified(bool Value) override { window_->Modified = Value; }

  shell::projectwnd::TLmxProjectWindow& Window() const noexcept { return *window_; }
  // Complete name, kind and design flag of the element to open.
  std::function<void(const std::string&, int32_t, uint8_t)> OnOpenElement;

private:
  void OpenSelected(uint8_t DesignFlag);

  shell::projectwnd::TLmxProjectWindow* window_; // owned; its parent is the frame's panel
  nvx::dataset::TNvxDatabase* database_;
};
