#pragma once
// The report designer's stored settings: a section of the registry emulation
// (platform/RegistryIni) under "Software\Halvern\Norvex Studio 4\ReportDesigner",
// "Form\ThvReportDesigner". Six values are forced at every program start;
// the grid and unit chosen in the editor are kept there between runs.

#include <string_view>

#include "designers/reporteditor/LmxReportDialogs.h"

namespace platform {
class RegistryIni;
}

namespace designers {

inline constexpr std::string_view kLmxReportDesignerKey =
    "Software\\Halvern\\Norvex Studio 4\\ReportDesigner\\Form\\ThvReportDesigner";

// Writes GrayButtons 0, EditAfterInsert 0, PagePosition 3, BandTitles 1,
// LocalizedPropNames 0 and DisableUndo 0 into the section (not flushed).
void LmxForceReportDesignerSettings(platform::RegistryIni& Registry);
// The same on the default registry file, flushed; for the program's start.
// A registry that cannot be read or written is left alone (false).
bool LmxForceReportDesignerSettingsAtStart();

// The grid and unit stored in the section (GridSize 0 or missing reads as 4).
TLmxReportGridOptions LmxReadReportGridOptions(const platform::RegistryIni& Registry);
void LmxWriteReportGridOptions(platform::RegistryIni& Registry, const TLmxReportGridOptions& Options);

} // namespace designers
