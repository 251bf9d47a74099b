// Fuzz entry for the record codec over damaged records: the input's first
// byte chooses the table level, the next ones describe up to eight fields
// (type, extra size, null-flag byte) laid out one after the other as a table
// header would define them, and the rest is the record buffer, read field by
// field into tagged values and texts. Stored lengths and counts are never
// trusted by the codec, so any bytes must read inside their field; a crash, a
// read outside the buffer or a sanitizer report is the fault looked for.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/NvxVariant.h"
#include "storage/NvxColumnTypes.h"
#include "storage/NvxFieldCodec.h"
#include "storage/NvxRelation.h"

namespace {

constexpr size_t kMaxFields = 8;
constexpr size_t kFieldSpecBytes = 3;
constexpr int32_t kMaxExtraSize = 300; // past the 16-bit length form of string fields

struct TField {
  int16_t Type;
  TNvxFieldPlace Place;
};

// The least data bytes a field of the type holds at the level.
int32_t LeastDataBytes(int16_t Type, int16_t Level) {
  const TNvxTypeFacts& facts = NvxTypeFacts(Type);
  return Level == kNvxOemLevel ? facts.OemDataBytes : facts.DataBytes;
}

void ReadField(const uint8_t* Record, const TField& Field) {
  TNvxVariant value;
  NvxFieldToVariant(Record, Field.Type, Field.Place.Offset, value, Field.Place.Level, Field.Place.HasNullFlag,
                    static_cast<int16_t>(Field.Place.Size));
  switch (NvxTypeFacts(Field.Type).Form) {
  case TNvxFieldForm::String: {
    std::string text;
    (void)NvxReadStringField(Record, Field.Place, text);
    break;
  }
  case TNvxFieldForm::WideString: {
    std::u16string text;
    (void)NvxReadWideStringField(Record, Field.Place, text);
    break;
  }
  case TNvxFieldForm::Time: {
    int64_t ticks = 0;
    (void)NvxReadTimeField(Record, Field.Place, ticks);
    break;
  }
  default: break;
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size < 1) return 0;
  const int16_t level = static_cast<int16_t>(1 + Data[0] % 5);
  size_t at = 1;
  std::vector<TField> fields;
  int32_t offset = 0;
  while (fields.size() < kMaxFields && at + kFieldSpecBytes <= Size && Data[at] != 0xFF) {
    const auto type = static_cast<int16_t>(Data[at] % (kNvxLastColumnType + 1));
    const TNvxTypeFacts& facts = NvxTypeFacts(type);
    const int32_t least = LeastDataBytes(type, level);
    const bool nullFlag = (Data[at + 2] & 1) != 0 && !facts.FlagIgnored;
    at += kFieldSpecBytes;
    if (!facts.IsColumn || least == 0 || facts.MinLevel > level) continue;
    const bool sized = facts.Text != TNvxTextForm::None || facts.Form == TNvxFieldForm::Time;
    const int32_t data = least + (sized ? Data[at - 2] * kMaxExtraSize / 255 : 0);
    const int32_t size = data + (nullFlag ? 1 : 0);
    fields.push_back({type, {offset, size, level, nullFlag}});
    offset += size;
  }
  if (Size - at < 1) return 0;
  // The record as a table of these fields holds it: the rest of the input, cut or padded.
  std::vector<uint8_t> record(static_cast<size_t>(std::max(offset, 1)), 0);
  std::copy_n(Data + at, std::min(record.size(), Size - at), record.begin());
  for (const TField& field : fields) ReadField(record.data(), field);
  return 0;
}
