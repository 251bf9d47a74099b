// Fuzz entry for the RTF token reader and the memo-text walk over it: any
// input, its bytes taken as code page 1252 characters, reads to its end
// without reading outside the text, and every token leaves the reader
// further on, so the reads end.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "runtime/rtf/hvRTFFormatter.h"
#include "runtime/rtf/hvRTFText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::u16string text(Data, Data + Size);

  ThvRTFFormatter reader;
  reader.SetText(text);
  size_t tokens = 0;
  while (reader.NextToken() != ThvRTFToken::End)
    if (++tokens > Size + 1) std::abort(); // a token that consumed nothing

  ThvRTFText content(text);
  size_t events = 0;
  while (content.Next() != ThvRTFEvent::End)
    if (++events > 4 * Size + 4) std::abort();
  return 0;
}
