// Fuzz entry for the table header reader: any input must read as a header or
// raise an engine error. The first input byte chooses the password (none, or
// "pw" for protected and encrypted tables), the rest is the file; a level-1
// file with more than five index names gets the rest of the input once more as
// its companion file.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "storage/NvxDataFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size == 0) return 0;
  const uint8_t* file = Data + 1;
  const size_t fileSize = Size - 1;
  TNvxBufferHeaderSource source(file, fileSize);
  TNvxHeaderReadOptions options;
  options.FileName = "fuzz.dat";
  options.Password = (Data[0] & 1) != 0 ? u"pw" : u"";
  options.ReadCompanion = [file, fileSize]() {
    return std::optional<std::vector<uint8_t>>(std::vector<uint8_t>(file, file + fileSize));
  };
  TNvxTableHeader header;
  TNvxNamedDefs candidateKeys, foreignKeys;
  try {
    NvxReadTableHeader(source, options, header, candidateKeys, foreignKeys);
  } catch (const ENvxEngine&) {
    // the expected outcome for most inputs
  }
  return 0;
}
