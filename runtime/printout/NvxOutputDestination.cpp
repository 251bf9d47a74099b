/*
 * Maps an output destination to the renderer, file format and output mode its run is set up with.
 */
#include "runtime/printout/NvxOutputDestination.h"

#include "runtime/printout/NvxPrintOut.h"
#include "runtime/renderer/hvFileRenderer.h"

TNvxDestinationRoute NvxRouteOf(TNvxOutputDestination Destination) noexcept {
  switch (Destination) {
  case TNvxOutputDestination::Printer:
  case TNvxOutputDestination::Preview:
    return TNvxDestinationRoute{true, 0, 1, false};
  case TNvxOutputDestination::WindowsText:
    return TNvxDestinationRoute{false, kFileFormatWindowsText, 1, false};
  case TNvxOutputDestination::DosText:
    return TNvxDestinationRoute{false, kFileFormatDosText, 1, false};
  case TNvxOutputDestination::Html:
    return TNvxDestinationRoute{false, kFileFormatHtml, kPrintOutModeHtml, true};
  }
  // Reached just for a value outside the enumeration; the defaults then mean the text file
  // renderer with FileFormat 0 and mode 1.
  return TNvxDestinationRoute{};
}
