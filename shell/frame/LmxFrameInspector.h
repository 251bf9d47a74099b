#pragma once
// The component inspector below the project tree, as the project window sees
// it (ILmxInspectorView). Every question about a row of the shown project
// object goes to the window's inspector events, which answer through the
// object and add what only the window can do (renaming, file dialogs, the
// search-position messages).

#include <memory>

#include <QPointer>

#include "shell/projectwnd/LmxInspectorView.h"

class QWidget;
namespace designers {
class TLmxComponentInspector;
}

class TLmxFrameInspectedObject;

class TLmxFrameInspector : public shell::projectwnd::ILmxInspectorView {
public:
  explicit TLmxFrameInspector(QWidget* Parent);
  ~TLmxFrameInspector() override;

  // Null once the widget's parent freed it.
  designers::TLmxComponentInspector* Inspector() const noexcept { return inspector_.data(); }

  void SetEvents(shell::projectwnd::ILmxInspectorEvents* Events) override;
  void SetInspectedObject(ILmxInspectable* Object) override;
  ILmxInspectable* InspectedObject() const override;
  void RefreshRows() override;
  void ApplyPendingEdit() override;

private:
  void ConnectHooks();

  QPointer<designers::TLmxComponentInspector> inspector_;
  shell::projectwnd::ILmxInspectorEvents* events_ = nullptr;
  std::unique_ptr<TLmxFrameInspectedObject> shown_;
};
