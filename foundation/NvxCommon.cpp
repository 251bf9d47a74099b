#include "foundation/NvxCommon.h"

#include "foundation/NvxCodePage.h"

// ---- engine exception

ENvxEngine::ENvxEngine(int16_t Code, std::u16string Description)
    : platform::Exception("Code = " + std::to_string(Code) + ", Description = " + NvxUtf16ToUtf8(Description)),
      code_(Code), description_(std::move(Description)) {}

void NvxRaiseEngineError(int16_t Code, std::u16string_view Description) {
  if (Code < 0 && Code != INT16_MIN) Code = static_cast<int16_t>(-Code);
  throw ENvxEngine(Code, std::u16string(Description));
}

// ---- database names

bool NvxHasServerPart(std::string_view Name) noexcept { return Name.find('@') != std::string_view::npos; }

std::string NvxServerPart(std::string_view Name) {
  const size_t at = Name.find('@');
  return at == std::string_view::npos ? std::string() : std::string(Name.substr(at + 1));
}

std::string NvxDatabasePart(std::string_view Name) { return std::string(Name.substr(0, Name.find('@'))); }

// ---- blob data

void NvxClearBlobDataList(TNvxBlobDataList& List) {
  for (TNvxBlobData& entry : List) {
    entry.ColumnNo = 0;
    std::string().swap(entry.Text);
    std::u16string().swap(entry.WideText);
  }
}
