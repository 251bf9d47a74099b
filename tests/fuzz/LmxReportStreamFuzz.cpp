// Fuzz entry for the report stream reader: any input is refused with the
// stream's error or read into a report that writes back the same bytes,
// without reading outside the input. The stream's unit is compiled into the
// entry, so that it needs no window library and is instrumented with it.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "forms/report/LmxReportStream.cpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  using namespace nvx::report;
  const std::span<const uint8_t> input(Data, Size);
  TLmxReport report;
  try {
    LmxReadReportStream(report, input);
  } catch (const ELmxReportStreamError&) {
    if (report != TLmxReport{}) std::abort(); // a refused stream leaves no half-read report
    return 0;
  }
  const std::vector<uint8_t> written = LmxWriteReportStream(report);
  if (written.size() != Size || !std::equal(written.begin(), written.end(), Data)) std::abort();
  return 0;
}
