#pragma once
// The designers' source editor frame behind the interface the job window and
// the runner use (ILmxSourceEditor): syntax colours, breakpoints, error
// marks and the execution line come with it.

#include <memory>

#include "designers/sourceeditor/LmxSourceHighlighter.h"
#include "shell/frame/LmxSourceEditorIntf.h"

namespace designers {
class TSourceEditorFrm;
}

// A new source editor frame of the style (job windows: TLmxSourceStyle::Job).
std::unique_ptr<ILmxSourceEditor> LmxCreateDesignerSourceEditor(designers::TLmxSourceStyle Style);

// The interface over a frame another window holds (a module editor's); the
// frame stays that window's.
std::unique_ptr<ILmxSourceEditor> LmxDesignerSourceEditorOver(designers::TSourceEditorFrm& Frame);

// The frame inside an editor made by LmxCreateDesignerSourceEditor, null for
// any other editor (the window sets its module and scripting host on it).
designers::TSourceEditorFrm* LmxDesignerSourceFrame(ILmxSourceEditor& Editor);
