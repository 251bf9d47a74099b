#pragma once
// Request fields as the test server reads them: every length checked
// before anything is allocated for it, a field that breaks the command's
// rules ends the connection (ENvxRemoteMalformed).

#include <cstdint>
#include <string>
#include <vector>

#include "api/frame/NvxEngCodes.h"
#include "api/remote/NvxFormatter.h"
#include "api/remote/NvxRemoteFailures.h"

namespace nvxtest::remotefields {

// The largest record or text buffer a request may ask for.
inline constexpr int32_t kMaxBuffer = 1 << 20;

constexpr int16_t Api(TNvxApiCode Value) { return NvxApiRaw(Value); }

// A block that must hold one record of Size bytes.
inline std::vector<uint8_t> ReadRecordBlock(TNvxFormatter& In, int32_t Size) {
  std::vector<uint8_t> block = In.ReadBlockBytes();
  if (static_cast<int32_t>(block.size()) != Size) throw ENvxRemoteMalformed("Record block of the wrong size");
  return block;
}

inline int32_t CheckedSize(int32_t Size) {
  if (Size < 0 || Size > kMaxBuffer) throw ENvxRemoteMalformed("Buffer size outside 0.." + std::to_string(kMaxBuffer));
  return Size;
}

// A capacity field: negative ones are 0.
inline int16_t ReadCapacity(TNvxFormatter& In) {
  const int16_t capacity = In.ReadInt16();
  return capacity > 0 ? capacity : int16_t{0};
}

} // namespace nvxtest::remotefields
