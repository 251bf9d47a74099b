// Which column types read as integers: NvxReadsAsInteger must name exactly
// the types whose field NvxFieldToVariant reads as an integer when a value is
// present and as null when none is, since readers that take the numbers
// straight from the record (a report's formulas) go by it.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "foundation/NvxVariant.h"
#include "storage/NvxColumnTypes.h"
#include "storage/NvxRelation.h"
#include "storage/NvxRelationVariant.h"

namespace {

// A field of Type at offset 0: 16 data bytes and a null-flag byte; the data
// bytes hold 1 in their first byte, the flag says whether a value is present.
TNvxVariant FieldValue(int16_t Type, bool Present) {
  constexpr int16_t kSize = 17;
  std::array<uint8_t, 32> record{};
  record[0] = 1;
  record[kSize - 1] = Present ? 1 : 0;
  TNvxVariant value;
  NvxFieldToVariant(record.data(), Type, 0, value, kNvxNewestLevel, true, kSize);
  return value;
}

TEST(NvxReadsAsInteger, NamesTheTypesThatNvxFieldToVariantReadsAsIntegersOrNull) {
  std::vector<int16_t> types{kNvxLinkedRecordType};
  for (int16_t type = 0; type <= kNvxLastColumnType; ++type) types.push_back(type);
  for (const int16_t type : types) {
    SCOPED_TRACE(type);
    const TNvxVariant present = FieldValue(type, true);
    const TNvxVariant absent = FieldValue(type, false);
    const bool readsAsInteger = present.Kind() == kNvxVarInteger && present.Integer() == 1 && absent.IsNull();
    EXPECT_EQ(NvxReadsAsInteger(type), readsAsInteger);
  }
}

} // namespace
