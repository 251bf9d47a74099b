#pragma once
// The component inspector below the project tree, as the project window sees
// it (ILmxInspectorView). Every question about a row of the shown project
// object goes to the window's inspector events, which answer through the
// object and add what only the window can do (renaming, file dialogs, the
// search-position messages).
//
// The frame lends the inspector to the active window: an editor shows its
// selection there and installs its own hooks, which then answer the rows of
// what the editor shows, while the project object's rows keep going to the
// events. Selecting a node shows the node again; taking the inspector back
// shows the node the window last chose.

#include <functional>
#include <memory>

#include <QPointer>

#include "designers/inspector/LmxComponentInspector.h"
#include "shell/projectwnd/LmxInspectorView.h"

class QWidget;
class TLmxStandardForm;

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

  void LendTo(TLmxStandardForm& Window);
  // Nothing when the inspector is not lent to Window.
  void TakeBackFrom(TLmxStandardForm& Window);

private:
  // The hooks of the window the inspector is lent to.
  struct TBorrowerHooks {
    std::function<bool(const designers::TLmxInspectorRow&, bool&)> CallEditor;
    std::function<void(const designers::TLmxInspectorRow&, bool&)> GetEnableExternalEditor;
    std::function<void(const designers::TLmxInspectorRow&)> ChangeValue;
  };

  void ConnectHooks();
  // Whether the inspector shows the project object (not a borrower's selection).
  bool ShowsProjectObject() const;
  // Whether a row's question goes to the borrower's hooks.
  bool AsksBorrower() const;
  void ShowProjectObjectAgain();

  QPointer<designers::TLmxComponentInspector> inspector_;
  QPointer<TLmxStandardForm> borrower_;
  TBorrowerHooks borrowerHooks_;
  shell::projectwnd::ILmxInspectorEvents* events_ = nullptr;
  std::unique_ptr<TLmxFrameInspectedObject> shown_;
};
