/*
 * Keeps the report designer's settings as integers in one registry section. At program start a
 * fixed table of values is written over whatever is stored there. The grid and unit travel both
 * ways: reading turns missing or unusable entries into valid options, while writing stores the
 * options as they are. Flushing is left to the caller, except in the start routine, which opens
 * its own registry object.
 */
#include "designers/reporteditor/LmxReportDesignerSettings.h"

#include "platform/Exception.h"
#include "platform/RegistryIni.h"

namespace designers {

namespace {

struct TLmxForcedValue {
  const char* Name;
  int32_t Value;
};
constexpr TLmxForcedValue kLmxForcedReportDesignerValues[] = {
    {"GrayButtons", 0}, {"EditAfterInsert", 0},    {"PagePosition", 3},
    {"BandTitles", 1},  {"LocalizedPropNames", 0}, {"DisableUndo", 0},
};

int32_t ReadIntegerOr(const platform::RegistryIni& Registry, std::string_view Name, int32_t Default) {
  int32_t value = Default;
  return Registry.ReadInteger(kLmxReportDesignerKey, Name, value) ? value : Default;
}

} // namespace

void LmxForceReportDesignerSettings(platform::RegistryIni& Registry) {
  for (const auto& forced : kLmxForcedReportDesignerValues) {
    Registry.WriteInteger(kLmxReportDesignerKey, forced.Name, forced.Value);
  }
}

bool LmxForceReportDesignerSettingsAtStart() {
  try {
    platform::RegistryIni registry;
    LmxForceReportDesignerSettings(registry);
    registry.Flush();
    return true;
  } catch (const platform::Exception&) {
    return false;
  }
}

TLmxReportGridOptions LmxReadReportGridOptions(const platform::RegistryIni& Registry) {
  TLmxReportGridOptions options;
  const int32_t grid = ReadIntegerOr(Registry, "GridSize", 4);
  // Only 8 and 18 pass; anything else, such as 0 or 5, becomes 4, so the options dialog finds a
  // button for the size.
  options.GridSize = grid == 8 || grid == 18 ? grid : 4;
  options.SnapToGrid = ReadIntegerOr(Registry, "GridAlign", 1) != 0;
  options.ShowGrid = ReadIntegerOr(Registry, "GridShow", 1) != 0;
  const int32_t unit = ReadIntegerOr(Registry, "Units", 0);
  options.Unit = unit == 1 ? TLmxReportUnit::Millimetres : unit == 2 ? TLmxReportUnit::Inches : TLmxReportUnit::Pixels;
  return options;
}

void LmxWriteReportGridOptions(platform::RegistryIni& Registry, const TLmxReportGridOptions& Options) {
  Registry.WriteInteger(kLmxReportDesignerKey, "GridSize", Options.GridSize);
  Registry.WriteInteger(kLmxReportDesignerKey, "GridAlign", Options.SnapToGrid ? 1 : 0);
  Registry.WriteInteger(kLmxReportDesignerKey, "GridShow", Options.ShowGrid ? 1 : 0);
  // The reader takes 1 as millimetres and 2 as inches, so the enumerators must keep those numbers.
  Registry.WriteInteger(kLmxReportDesignerKey, "Units", static_cast<int32_t>(Options.Unit));
}

} // namespace designers
