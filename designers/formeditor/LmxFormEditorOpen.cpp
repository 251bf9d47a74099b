/*
 * Builds an editor with a data window inside its edit area, loads the form file into that window,
 * and then hands the window over to the editor. Until the end both objects are held by unique
 * pointers, so a failed load discards them and leaves only a message and a null result.
 */
#include "designers/formeditor/LmxFormEditorOpen.h"

#include <filesystem>

#include "api/dataset/NvxTable.h"
#include "designers/formeditor/LmxFormEditorFrm.h"
#include "designers/formeditor/LmxFormEditorHooks.h"
#include "forms/window/LmxDataWnd.h"
#include "forms/window/LmxDataWndEasy.h"
#include "foundation/NvxCodePage.h"
#include "platform/ui/DialogService.h"

namespace designers {

TLmxFormEditorForm* OpenFormEditor(TLmxFormEditorRequest Request) {
  auto editor = std::make_unique<TLmxFormEditorForm>(Request.Owner);
  std::unique_ptr<nvx::forms::TLmxDataWindow> window = nvx::forms::TLmxDataWindow::CreateModal(editor->EditArea());
  window->ElementKind = 4;
  window->ElementName = Request.ElementName;
  window->Language().ClassName = Request.ClassName;
  if (!Request.Caption.empty()) window->setWindowTitle(QString::fromStdU16String(NvxAnsiToWide(Request.Caption)));
  try {
    window->SetTable(std::move(Request.Table));
    window->LoadAndBuildForm(Request.FileName);
  } catch (const std::exception& Error) {
    const QString name = window->windowTitle().isEmpty()
                             ? QString::fromStdString(std::filesystem::path(Request.FileName).filename().string())
                             : window->windowTitle();
    // The name for the message was read from the window above. The window sits inside the editor's
    // edit area, so it is destroyed before the editor.
    window.reset();
    editor.reset();
    platform::ui::DialogService::Message(
        Request.Owner, platform::ui::TMessageKind::Error,
        QStringLiteral("Beim Öffnen des Formulares %1 ist ein Fehler aufgetreten:").arg(name) + u' ' +
            QString::fromUtf8(Error.what()));
    return nullptr;
  }
  editor->setWindowTitle(window->windowTitle());
  // The hooks are set before EditDataWindow, so they are in place when the design begins.
  editor->SetHooks(Request.Hooks ? Request.Hooks : &editor->DefaultHooks());
  editor->EditDataWindow(window.release());
  editor->Project = Request.Project;
  editor->SetScripting(Request.Scripting);
  return editor.release();
}

} // namespace designers
