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
#include "storage/NvxBTree.h"
#include "storage/NvxColumnTypes.h"
#include "storage/NvxDataFile.h"
#include "storage/NvxFieldCodec.h"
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
      ThvMemory::WriteInteger(key.data(), 0, static_cast<int32_t>(random() % 3)); // the record number
      keys.push_back(std::move(key));
    }
    // A single integer part's keys, record numbers included, also order
    // inline in the tree: as the planned comparison, clearing the state byte alike.
    TNvxIntegerKeyOrder inline_;
    const bool inlined = keyPlan.IntegerKeyOrder(inline_);
    EXPECT_EQ(inlined, keyPlan.Kind() == TNvxKeyPlan::TKind::SingleInteger);
    TNvxPlannedKeyCompare planned{&keyPlan, services.get()};
    for (const auto& a : keys)
      for (const auto& b : keys) {
        const int general = keyPlan.CompareGeneral(*services, a.data(), b.data());
        const int fast = keyPlan.Compare(*services, a.data(), b.data());
        ASSERT_EQ((fast > 0) - (fast < 0), (general > 0) - (general < 0))
            << "plan " << plan << " of kind " << static_cast<int>(keyPlan.Kind()) << " at level " << level;
        if (!inlined) continue;
        uint8_t plannedState = 1, inlineState = 1;
        ASSERT_EQ(NvxIntegerKeyLess(a.data(), b.data(), inline_, inlineState),
                  TNvxPlannedKeyCompare::KeysBefore(&planned, a.data(), b.data(), plannedState, nullptr))
            << "plan " << plan << " at level " << level;
        ASSERT_EQ(inlineState, plannedState) << "plan " << plan << " at level " << level;
      }
  }
  // Every way of comparing was taken.
  EXPECT_GT(planKinds[static_cast<int>(TNvxKeyPlan::TKind::SingleInteger)], 0);
  EXPECT_GT(planKinds[static_cast<int>(TNvxKeyPlan::TKind::Bytes)], 0);
  EXPECT_GT(planKinds[static_cast<int>(TNvxKeyPlan::TKind::ByParts)], 0);
}

// Text parts compare through a comparer of their own, and a plan by parts
// reads most orders off the first differing character: on every text both
// must order as the general comparison, at the forms of levels 1, 3 and 5,
// with a null flag that orders, one that does not, and none; and a null.
TEST_F(KeyPlanTest, TheTextPartComparerOrdersTrickyTextsAsTheGeneralComparison) {
  const std::vector<std::string> texts = {
      "", " ", "a", "A", "b", "ab", "a b", "a  b", "ab ", "Ab", "AB", "\xE4", "\xC4", "ae", "af", "a\xDF", "ass",
      "as", "Stra\xDF" "e", "Strasse", "STRASSE", "strase", "M\xFCller", "Muller", "Mueller", "MULLER", "Mullers",
      "M\xFClle", "abcdefg", "abcdefgh", "abcdefgi", "abcdefghi", "abcdefgh ", "ABCDEFGH", "abcdef\xE4h",
      "abcdefghijklmno", "abcdefghijklmnop", "abcdefghijklmnoq", "abcdefghijklmnopq", "abcdefghijklmnopqrstuvwxyz",
      "abcdefghijklmnopqrstuvwxyZ", "k\xF6ln", "Koln", "K\xD6LN", "zz", "\x7F", "^a", " a"};
  struct Form {
    int16_t Level;
    int32_t Characters;
    bool FlagByte, NullsOrdered;
  };
  const Form forms[] = {{5, 30, true, true},  {5, 20, false, false}, {5, 9, true, false}, {3, 30, true, true},
                        {3, 8, false, false}, {1, 30, false, false}, {1, 16, true, true}, {5, 1, false, false},
                        {5, 300, true, true}};
  for (const Form& f : forms) {
    SCOPED_TRACE("level " + std::to_string(f.Level) + ", " + std::to_string(f.Characters) + " characters" +
                 (f.FlagByte ? ", flag" : ""));
    const int32_t lengthBytes = f.Characters == 1 ? 0 : f.Characters > 255 ? 2 : 1;
    const auto size = static_cast<int16_t>(f.Characters + lengthBytes + (f.FlagByte ? 1 : 0));
    const TNvxPartOrder part = TNvxPartOrder::Of({ctString, size, f.FlagByte, f.NullsOrdered}, f.Level);
    ASSERT_EQ(NvxPartComparer(part, f.Level), &NvxCompareStringParts);
    std::vector<std::vector<uint8_t>> values;
    for (const std::string& text : texts) {
      std::vector<uint8_t> value(static_cast<size_t>(size), 0);
      NvxWriteStringField(value.data(), {0, size, f.Level, f.FlagByte}, false, text);
      values.push_back(std::move(value));
    }
    if (f.FlagByte) {
      values.emplace_back(static_cast<size_t>(size), 0); // a null
      std::vector<uint8_t> nullWithBytes = values[5];
      nullWithBytes.back() = 0;
      values.push_back(std::move(nullWithBytes));
    }
    for (const auto& a : values)
      for (const auto& b : values) {
        const int general = NvxComparePartOrder(*services, f.Level, a.data(), b.data(), part);
        const int text = NvxCompareStringParts(*services, f.Level, a.data(), b.data(), part);
        ASSERT_EQ((text > 0) - (text < 0), (general > 0) - (general < 0))
            << "\"" << std::string(a.begin(), a.end()) << "\" against \"" << std::string(b.begin(), b.end()) << "\"";
      }
    // A plan reads the order off the first character that differs where it
    // can: keys of a few towns, each with every text, in both orders of parts.
    for (const bool townFirst : {true, false}) {
      TNvxPartOrder town = TNvxPartOrder::Of({ctString, 22, true, true}, f.Level), text = part;
      town.Offset = townFirst ? 4 : 4 + size;
      text.Offset = townFirst ? 4 + 22 : 4;
      const TNvxKeyPlan plan({town, text}, f.Level, nullptr, 0);
      std::vector<std::vector<uint8_t>> keys;
      for (const std::string_view name : {"", "Bonn", "bonn", "B\xF6nn", "Berlin", "Bonnx"})
        for (const auto& value : values) {
          std::vector<uint8_t> key(static_cast<size_t>(4 + 22 + size), 0);
          NvxWriteStringField(key.data(), {town.Offset, 22, f.Level, true}, false, name);
          std::copy(value.begin(), value.end(), key.begin() + text.Offset);
          keys.push_back(std::move(key));
        }
      for (const auto& a : keys)
        for (const auto& b : keys) {
          const int general = plan.CompareGeneral(*services, a.data(), b.data());
          const int planned = plan.Compare(*services, a.data(), b.data());
          ASSERT_EQ((planned > 0) - (planned < 0), (general > 0) - (general < 0))
              << "\"" << std::string(a.begin(), a.end()) << "\" against \"" << std::string(b.begin(), b.end())
              << "\", the town " << (townFirst ? "first" : "second");
        }
    }
  }
}

// A tree operation compares through its index's plan bound to the services
// (TNvxPlannedKeyCompare): by the parts, then by record number, clearing the
// state byte where the parts are equal and only there.
TEST_F(KeyPlanTest, ThePlannedComparisonOrdersByPartsThenRecordNumber) {
  const int16_t level = 5;
  TNvxPartOrder text = TNvxPartOrder::Of({ctString, 22, true, true}, level);
  text.Offset = 4;
  TNvxPartOrder number = TNvxPartOrder::Of({ctLongInt, 4, false, false}, level);
  number.Offset = 26;
  number.Descending = true;
  const TNvxKeyPlan plan({text, number}, level, nullptr, 0);
  TNvxPlannedKeyCompare planned{&plan, services.get()};
  const auto key = [&](int32_t RecordNo, std::string_view Text, int32_t Number) {
    std::vector<uint8_t> bytes(30, 0);
    ThvMemory::WriteInteger(bytes.data(), 0, RecordNo);
    NvxWriteStringField(bytes.data(), {4, 22, level, true}, false, Text);
    ThvMemory::WriteInteger(bytes.data(), 26, Number);
    return bytes;
  };
  struct Case {
    std::vector<uint8_t> A, B;
    bool Before;
    bool ClearsState;
  };
  const Case cases[] = {
      {key(1, "Bonn", 1), key(9, "bonn", 1), true, true},          // equal parts (case aside): record numbers
      {key(9, "Bonn", 1), key(1, "Bonn", 1), false, true},
      {key(1, "Bonn", 2), key(9, "Bonn", 1), true, false},         // descending number
      {key(9, "Aachen", 1), key(1, "Bonn", 1), true, false},
      {key(1, "B\xF6nn", 1), key(9, "Bonn", 1), false, false},     // the accent orders after
  };
  for (const Case& c : cases) {
    uint8_t state = 1;
    EXPECT_EQ(TNvxPlannedKeyCompare::KeysBefore(&planned, c.A.data(), c.B.data(), state, nullptr), c.Before);
    EXPECT_EQ(state, c.ClearsState ? 0 : 1);
  }
}

// A plan by parts passes the leading parts whose bytes agree: the part that
// holds the first differing byte decides only when it does not order equal,
// and bytes after a text (left over from a longer one) order nothing.
TEST_F(KeyPlanTest, APlanByPartsGoesOnPastADifferingPartThatOrdersEqual) {
  const int16_t level = 5;
  TNvxPartOrder town = TNvxPartOrder::Of({ctString, 22, true, true}, level);
  town.Offset = 4;
  TNvxPartOrder name = TNvxPartOrder::Of({ctString, 32, true, true}, level);
  name.Offset = 26;
  const TNvxKeyPlan plan({town, name}, level, nullptr, 0);
  ASSERT_EQ(plan.Kind(), TNvxKeyPlan::TKind::ByParts);
  const auto key = [&](std::string_view Town, std::string_view Name, uint8_t LeftOver) {
    std::vector<uint8_t> bytes(58, LeftOver);
    ThvMemory::WriteInteger(bytes.data(), 0, 1);
    NvxWriteStringField(bytes.data(), {4, 22, level, true}, false, Town);
    NvxWriteStringField(bytes.data(), {26, 32, level, true}, false, Name);
    // The bytes after each text keep what was there.
    for (size_t i = 4 + 1 + Town.size(); i < 4 + 21; ++i) bytes[i] = LeftOver;
    for (size_t i = 26 + 1 + Name.size(); i < 26 + 31; ++i) bytes[i] = LeftOver;
    return bytes;
  };
  struct Case {
    std::vector<uint8_t> A, B;
    int Order;
  };
  const Case cases[] = {
      {key("Bonn", "Kunde 2", 0), key("bonn", "Kunde 1", 0), 1},   // the towns collate equal: the names decide
      {key("Bonn", "Kunde 1", 0), key("BONN", "kunde 1", 0), 0},   // equal parts, different bytes
      {key("Bonn", "Kunde 1", 'x'), key("Bonn", "Kunde 1", 'y'), 0}, // only the left-over bytes differ
      {key("Bonn", "Kunde 1", 0), key("Bonn", "Kunde 12", 0), -1}, // the shorter name first
      {key("Bonn", "Kunde 9", 0), key("Bonn", "Kunde 10", 0), 1},  // the first differing character decides
      {key("Aachen", "Z", 0), key("Bonn", "A", 0), -1},            // the towns decide
      {key("Bonn", "Kunde 1", 0), key("Bonn", "Kunde 1", 0), 0},
  };
  for (const Case& c : cases) {
    const int general = plan.CompareGeneral(*services, c.A.data(), c.B.data());
    const int planned = plan.Compare(*services, c.A.data(), c.B.data());
    EXPECT_EQ((general > 0) - (general < 0), c.Order);
    EXPECT_EQ((planned > 0) - (planned < 0), c.Order);
  }
}

} // namespace
