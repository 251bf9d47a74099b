#pragma once
// Where the environment sends a job's output, and how the print-out and the
// renderer of the run are set up for it (the output-destination dialog's
// choices):
//   printer       the printer renderer, printing directly; host output
//   preview       the preview's recording printer renderer; host output
//   Windows text  the text file renderer, FileFormat 2; host output
//   DOS text      the text file renderer, FileFormat 1; host output
//   HTML          the text file renderer, FileFormat 3 (it only carries the
//                 choice and answers the measuring callbacks); the print-out
//                 writes the file itself in mode 4

#include <cstdint>

enum class TNvxOutputDestination : uint8_t { Printer, Preview, WindowsText, DosText, Html };

struct TNvxDestinationRoute {
  bool PrinterRenderer = false; // else the text file renderer
  int32_t FileFormat = 0;       // of the text file renderer
  uint8_t Mode = 1;             // OpenOutput's mode
  bool PrintOutWritesFile = false;
};

TNvxDestinationRoute NvxRouteOf(TNvxOutputDestination Destination) noexcept;
