#pragma once
// The frame as the programs of its project see it: it owns the project's
// object model, the handler of ":LmxGlobal" and the runner of statement
// texts, and answers what these ask of the frame over the frame's own
// operations (elements, data windows, report previews, the project and its
// tables).
//
// PrintElement hands a job or report to the frame's runner: to the printer,
// the preview or a file, or to the destination the user chooses.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QPointer>

#include "shell/frame/LmxGlobalCalls.h"
#include "shell/frame/LmxObjectModel.h"

class TLmxFrame;
class TLmxProjectForm;
class TNvxEasyModule;
namespace controls {
class ILmxScriptHost;
}
namespace nvx::forms {
class TLmxDataWindow;
}

class TLmxFrameGlobalHost final : public shell::frame::ILmxGlobalHost, public shell::frame::ILmxCodeRunHost {
public:
  explicit TLmxFrameGlobalHost(TLmxFrame& Frame);
  ~TLmxFrameGlobalHost() override;
  TLmxFrameGlobalHost(const TLmxFrameGlobalHost&) = delete;
  TLmxFrameGlobalHost& operator=(const TLmxFrameGlobalHost&) = delete;

  // Registers the open project's object model on the frame's scripting host
  // (again after a change); a failure is shown and leaves none registered.
  void RegisterModel();
  // Removes it (the host's program is unloaded with it).
  void UnregisterModel();
  // Everything kept over the frame's scripting host goes, before the host:
  // the windows' objects still registered (a window may wait for its
  // deletion), the object model and the controls' host.
  void ReleaseScripting();

  TLmxObjectModel& ObjectModel() noexcept { return objectModel_; }
  shell::frame::TLmxGlobalCalls& Calls() noexcept { return calls_; }
  shell::frame::TLmxCodeRunner& Runner() noexcept { return runner_; }

  // A form's data window runs its actions through the runner, on the
  // frame's scripting host, in the form's class (before the form is read).
  void ConnectDataWindow(nvx::forms::TLmxDataWindow& Window, const TLmxProjectForm& Form);
  // The window's object and its controls' objects, when the form's class is
  // registered (after the form is read); the window's close removes them.
  void RegisterWindowObject(nvx::forms::TLmxDataWindow& Window, const TLmxProjectForm& Form);

  // The data window of the code that runs now (none: null).
  nvx::forms::TLmxDataWindow* ContextWindow() const { return contextWindow_.data(); }
  // The modal data window shown, else the active child when it is one (null: none).
  nvx::forms::TLmxDataWindow* ActiveDataWindow() const;

  // ---- ILmxGlobalHost
  QWidget* FrameWidget() override;
  QWidget* KeyTarget() override;
  bool CallActiveDataWindow(uint16_t GroupId, uint16_t CommandId, int16_t& Error, TUserStack& Stack,
                            bool ExtMode) override;
  bool IsForm(const std::string& Name) override;
  void OpenFormWindow(const std::string& Name, bool ReuseOpen) override;
  int64_t FindDataWindowObject(const std::string& Form, const std::string& Control) override;
  int32_t ExecFormDialog(const std::string& Form, int32_t RecordNo) override;
  bool IsElement(const std::string& Name) override;
  bool IsReport(const std::string& Name) override;
  void PrintElement(const std::string& Name, int32_t Mode, int32_t OutputFormat,
                    const std::string& OutputFileName) override;
  int64_t ProjectObject() override;
  int64_t FamilyObject(int32_t Number) override;
  int64_t FamilyElementObject(int64_t Family, int32_t Number) override;
  int64_t FamilyIndexObject(int64_t Family, int32_t Number) override;
  std::optional<shell::frame::TLmxObjectInfo> DescribeObject(int64_t Handle) override;
  std::string ProjectFileName() override;
  void ChangeMasterPassword() override;
  nvx::dataset::TNvxTable* TableByNumber(int32_t TableNumber,
                                         std::unique_ptr<nvx::dataset::TNvxTable>& Opened) override;
  void Trace(const QString& Line) override;
  void AbortProgram() override;
  QPrinter& Printer() override;

  // ---- ILmxCodeRunHost
  void SetCurrentContext(nvx::forms::TLmxDataWindow* Window, TNvxEasyModule* Module) override;
  void SetDebuggerDisplay(bool On) override;
  void PostCloseRequest() override;
  void ShowScriptError(const std::exception& Error) override;

private:
  TLmxProjectForm* FormOfName(const std::string& Name) const;
  controls::ILmxScriptHost& ControlHost();
  // The failure of a call that returns nothing: shown, and kept as the
  // call's message for the program to ask.
  void FailCall(const QString& Text);

  TLmxFrame& frame_;
  TLmxObjectModel objectModel_;
  shell::frame::TLmxGlobalCalls calls_{*this};
  shell::frame::TLmxCodeRunner runner_{*this, calls_};
  std::unique_ptr<controls::ILmxScriptHost> controlHost_; // over the frame's scripting host
  QPointer<nvx::forms::TLmxDataWindow> contextWindow_;
  std::vector<QPointer<nvx::forms::TLmxDataWindow>> registeredWindows_;
};
