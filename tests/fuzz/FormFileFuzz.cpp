// Fuzz entry for the form reader: any input is refused with an exception of
// the system's error path or read into a form whose version-59 file reads
// back to the same bytes, without reading or writing outside the bytes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "forms/model/LmxMask.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  using namespace nvx::forms;
  try {
    TLmxMask form;
    ReadFormFileBytes(form, std::span<const uint8_t>(Data, Size), "/fuzz/Form.frm");
    const std::vector<uint8_t> written = FormFileBytes(form, "/fuzz");
    TLmxMask again;
    ReadFormFileBytes(again, written, "/fuzz/Form.frm");
    if (FormFileBytes(again, "/fuzz") != written) std::abort();  // the current layout must read back as written
  } catch (const platform::Exception&) {
  }
  return 0;
}
