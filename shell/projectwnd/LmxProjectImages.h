#pragma once
// The images of the project window's node kinds, drawn by the environment
// itself: the project tree's nodes and the frame's window tabs show them.

#include <QIcon>

namespace shell::projectwnd {

// The image of a node kind (TLmxProjectNodeKind: data model 0 to start
// page 10); a null icon for any other kind.
QIcon LmxProjectNodeIcon(int Kind);

} // namespace shell::projectwnd
