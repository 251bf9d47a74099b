// The Qt headers that the window components and their tests read, compiled
// once as a precompiled header (nvx_qt_precompiled_header in NvxTargets.cmake).
#pragma once
#include <QtCore/QtCore>
#include <QtGui/QtGui>
#include <QtWidgets/QtWidgets>
#include <QtPrintSupport/QtPrintSupport>
