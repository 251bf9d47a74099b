// The comparison a key plan chooses when an index opens against the general
// part-by-part order: random plans over every part type, with and without
// null flags, ascending and descending, at levels 1, 3 and 5, and random keys
// that mix nulls, -0.0 and 0.0, NaNs, infinities, repeated values and values
// that differ only in the bytes after a part.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "foundation/hvMemory.h"
#include "storage/NvxColumnTypes.h"
#include "storage/NvxDataFile.h"
#include "storage/NvxIndexKeyPlan.h"
#include "storage/NvxRelationValueRules.h"
#include "tests/storage/ServicesTestSupport.h"

namespace {

constexpr uint8_t kPartTypes[] = {ctChar,   ctString, ctSmallInt, ctFloat,  ctByte,       ctBoolean,
                                  ctDate,   ctEnum,   ctRecordId, ctLink,   ctTime,       ctLongInt,
                                  ctTimeStamp, ctWideString, ctHugeInt, ctGuid, kNvxLinkedRecordType};

// A part of a random type and form at Level, placed at Offset.
TNvxPartOrder RandomPart(std::mt19937& random, int16_t Level, int32_t Offset) {
  TNvxPartForm form;
  form.Type = kPartTypes[random() % std::size(kPartTypes)];
  form.FlagByte = random() % 2 == 0;
  form.NullsOrdered = form.FlagByte && random() % 4 != 0; // an expression part's flag orders nothing
  int32_t bytes;
  switch (form.Type) {
    case ctString: bytes = 1 + static_cast<int32_t>(random() % 8); break;
    case ctWideString: bytes = 2 + 2 * static_cast<int32_t>(random() % 5); break;
    case ctTime: bytes = std::array<int32_t, 3>{2, 4, 8}[random() % 3]; break;
    case kNvxLinkedRecordType: bytes = 4; break;
    default: bytes = NvxTypeDefaultSize(form.Type, Level); break;
  }
  if (random() % 16 == 0) bytes = 1; // too short for its type: orders nothing but its flag
  form.Length = static_cast<int16_t>(bytes + (form.FlagByte ? 1 : 0));
  TNvxPartOrder part = TNvxPartOrder::Of(form, Level);
  part.Offset = Offset;
  part.Descending = random() % 3 == 0;
  return part;
}

// Bytes of a value that comparisons like to get wrong, for a part of Type.
void WriteValue(std::mt19937& random, const TNvxPartOrder& Part, int16_t Level, uint8_t* At) {
  const int32_t valueBytes = Part.Form.Length - (Part.Form.FlagByte ? 1 : 0);
  for (int32_t i = 0; i < valueBytes; ++i) At[i] = static_cast<uint8_t>(random() % 3 == 0 ? random() : random() % 3);
  if (Part.Form.Type == ctFloat && !Part.Orderless) {
    static constexpr double kReals[] = {0.0, -0.0, 1.5, -1.5, std::numeric_limits<double>::infinity(),
                                        -std::numeric_limits<double>::infinity(),
                                        std::numeric_limits<double>::quiet_NaN(),
                                        -std::numeric_limits<double>::quiet_NaN(), 1e-310, -7e200};
    const double value = kReals[random() % std::size(kReals)];
    if (Level == 1) {
      ThvMemory::WriteReal48(At, 0, ThvMemory::DoubleToReal48(std::isfinite(value) && std::fabs(value) < 1e30 ? value : 0.0));
      if (random() % 4 == 0) At[5] |= 0x80; // a signed zero or negative of the old form
    } else if (random() % 8 != 0) {
      ThvMemory::WriteDouble(At, 0, value);
    }
  } else if (Part.Form.Type == ctString || Part.Form.Type == ctWideString) {
    if (Part.TextLengthBytes > 0 && random() % 8 != 0) At[0] = static_cast<uint8_t>(random() % (Part.TextCapacity + 2));
    if (Part.Form.Type == ctString)
      for (int32_t i = Part.TextLengthBytes; i < valueBytes; ++i) At[i] = static_cast<uint8_t>("aAbB z\xE4"[random() % 7]);
  }
  if (Part.Form.FlagByte) At[Part.Form.Length - 1] = static_cast<uint8_t>(random() % 3 == 0 ? 0 : 1 + random() % 2);
}

class KeyPlanTest : public nvxtest::ServicesTest {};

TEST_F(KeyPlanTest, TheSpecialisedComparisonOrdersAsTheGeneralOneOnRandomKeys) {
  std::mt19937 random(20261213u);
  int planKinds[3] = {};
  for (int plan = 0; plan < 600; ++plan) {
    const int16_t level = std::array<int16_t, 3>{1, 3, 5}[random() % 3];
    // A single integer part comes often, as in most indexes; runs of byte parts too.
    const size_t partCount = 1 + random() % 4;
    std::vector<TNvxPartOrder> parts;
    int32_t keyLength = 4; // the record number leads every key
    for (size_t p = 0; p < partCount; ++p) {
      TNvxPartOrder part = RandomPart(random, level, keyLength);
      if (plan % 5 == 0) part = TNvxPartOrder::Of({ctLongInt, static_cast<int16_t>(4 + (plan % 2)), plan % 2 == 1,
                                                   plan % 2 == 1}, level);
      if (plan % 7 == 0) part = TNvxPartOrder::Of({ctByte, 1, false, false}, level);
      part.Offset = keyLength;
      if (plan % 5 == 0) part.Descending = plan % 3 == 0;
      keyLength += part.Form.Length;
      parts.push_back(part);
    }
    const TNvxKeyPlan keyPlan(parts, level, nullptr, 0);
    ++planKinds[static_cast<int>(keyPlan.Kind())];

    // A pool of keys, some copied from others with one part changed, so
    // that equal leading parts come often.
    std::vector<std::vector<uint8_t>> keys;
    for (int k = 0; k < 24; ++k) {
      std::vector<uint8_t> key(static_cast<size_t>(keyLength), 0);
      if (!keys.empty() && random() % 2 == 0) key = keys[random() % keys.size()];
      for (const TNvxPartOrder& part : parts)
        if (keys.empty() || random() % 2 == 0) WriteValue(random, part, level, key.data() + part.Offset);
      keys.push_back(std::move(key));
    }
    for (const auto& a : keys)
      for (const auto& b : keys) {
        const int general = keyPlan.CompareGeneral(*services, a.data(), b.data());
        const int fast = keyPlan.Compare(*services, a.data(), b.data());
        ASSERT_EQ((fast > 0) - (fast < 0), (general > 0) - (general < 0))
            << "plan " << plan << " of kind " << static_cast<int>(keyPlan.Kind()) << " at level " << level;
      }
  }
  // Every way of comparing was taken.
  EXPECT_GT(planKinds[static_cast<int>(TNvxKeyPlan::TKind::SingleInteger)], 0);
  EXPECT_GT(planKinds[static_cast<int>(TNvxKeyPlan::TKind::Bytes)], 0);
  EXPECT_GT(planKinds[static_cast<int>(TNvxKeyPlan::TKind::ByParts)], 0);
}

} // namespace
