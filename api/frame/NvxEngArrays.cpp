// The services that routines in outside libraries receive for handing back
// arrays and texts: the language's counted arrays and wide-text results.

#include <cstdlib>

#include "api/frame/NvxEng.h"
#include "api/frame/NvxEngBuffers.h"
#include "language/values/Nvx02UserStack.h"

namespace {

// Element types of language arrays handed to outside routines.
constexpr int16_t kRealElements = 3;
constexpr int16_t kTextElements = 18;
constexpr int16_t kInt64Elements = 20;

bool Resizable(int16_t Type) { return Type == kRealElements || Type == kTextElements || Type == kInt64Elements; }

// The texts of a text array from element First on are released.
void FreeTexts(void* Array, int32_t First) {
  auto** texts = static_cast<char16_t**>(Array);
  for (int32_t i = First; i < CountedArrayLength(Array); ++i) {
    std::free(texts[i]);
    texts[i] = nullptr;
  }
}

} // namespace

int32_t NvxGetArrayLength(const void* Elements) { return CountedArrayLength(Elements); }

int16_t NvxSetWideString(char16_t** Variable, const char16_t* Text) {
  if (Variable == nullptr) return NvxApiRaw(TNvxApiCode::InvalidRecord);
  return SetWideResult(*Variable, NvxArgText(Text), 0) < 0 ? NvxApiRaw(TNvxApiCode::OutOfMemory) : int16_t{0};
}

int16_t NvxResizeArray(void** Array, int16_t ElementType, int32_t Count) {
  if (Array == nullptr) return NvxApiRaw(TNvxApiCode::InvalidRecord);
  const bool resizable = Resizable(ElementType) && Count >= 0;
  if (ElementType == kTextElements) FreeTexts(*Array, resizable ? Count : 0);
  if (!resizable) return SetCountedArrayLength(*Array, 0) < 0 ? NvxApiRaw(TNvxApiCode::OutOfMemory) : int16_t{0};
  return SetCountedArrayLength(*Array, Count) < 0 ? NvxApiRaw(TNvxApiCode::OutOfMemory) : int16_t{0};
}
