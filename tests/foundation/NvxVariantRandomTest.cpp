// A million random operations on a pool of values, checked against a plain
// model after every step. Under the address sanitizer this also proves that no
// kind leaks or frees its text, bytes, list or object reference twice.

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "foundation/NvxVariant.h"
#include "tests/foundation/NvxVariantTestSupport.h"

namespace {

using nvxtest::CountedOle;

// What a value should hold.
struct Model {
  // The model uses the bare kind numbers, so a changed constant in the header would show up as a
  // mismatch.
  uint16_t kind = 0;
  // The payload as raw bits: an integer, the bit pattern of a double, ticks, a day number, the
  // milliseconds of a timestamp, or the length of a byte block.
  uint64_t v = 0;
  // The second payload word: the packed date of a timestamp (kind 6) or the handle of an object.
  uint32_t w = 0;
  std::u16string text;
  std::vector<int32_t> list;
  std::vector<uint8_t> bytes;
  // A plain pointer that takes no reference. ExpectReferenceCounts counts these pointers to learn
  // how many references should exist.
  CountedOle* ole = nullptr;
};

Model Plain(uint16_t kind, uint64_t v = 0, uint32_t w = 0) {
  Model m;
  m.kind = kind;
  m.v = v;
  m.w = w;
  return m;
}

bool IsObjectKind(uint16_t kind) { return kind == 7 || kind >= 1000; }

// The model of NvxVariantAssign's result.
Model Assigned(const Model& s) {
  // Copying keeps only what belongs to the kind. Null and kind 254 lose their payload, and a code
  // of no kind, such as 10 or 500, arrives as an empty value.
  switch (s.kind) {
  case 1: case 2: case 4: case 5: return Plain(s.kind, s.v);
  case 3: { Model m = Plain(3); m.text = s.text; return m; }
  case 6: return Plain(6, s.v, s.w);
  case 8: { Model m = Plain(8); m.ole = s.ole; return m; }
  case 9: { Model m = Plain(9); m.list = s.list; return m; }
  case 11: { Model m = Plain(11, s.bytes.size()); m.bytes = s.bytes; return m; }
  case 254: case 255: return Plain(s.kind);
  default: return IsObjectKind(s.kind) ? Plain(s.kind, 0, s.w) : Plain(0);
  }
}

// Compares just the fields that mean something for the kind. A failed assertion leaves this
// function only, so the loop in the test has to ask for fatal failures itself.
void ExpectMatches(const TNvxVariant& v, const Model& m, int step) {
  ASSERT_EQ(v.Kind(), m.kind) << "step " << step;
  switch (m.kind) {
  case 3: ASSERT_EQ(v.Text(), m.text) << "step " << step; break;
  case 6: ASSERT_EQ(v.W(), m.w) << "step " << step; ASSERT_EQ(static_cast<uint64_t>(v.V()), m.v); break;
  case 8: ASSERT_EQ(v.OleObject(), m.ole) << "step " << step; break;
  case 9: {
    std::vector<int32_t> values;
    // Walks the nodes instead of relying on Count, which is compared separately, so a wrong link
    // and a wrong count are both found.
    for (auto* n = v.IntList().Head(); n != nullptr; n = n->Next.get()) values.push_back(n->Value);
    ASSERT_EQ(values, m.list) << "step " << step;
    ASSERT_EQ(v.IntList().Count(), static_cast<int32_t>(m.list.size()));
    break;
  }
  case 11:
    ASSERT_EQ(std::vector<uint8_t>(v.Bytes().begin(), v.Bytes().end()), m.bytes) << "step " << step;
    ASSERT_EQ(static_cast<uint64_t>(v.V()), m.bytes.size());
    break;
  default:
    if (IsObjectKind(m.kind)) {
      ASSERT_EQ(v.W(), m.w) << "step " << step;
    } else if (m.kind != 254 && m.kind != 255) {
      ASSERT_EQ(static_cast<uint64_t>(v.V()), m.v) << "step " << step;
    }
  }
  // A text or object reference left over from an earlier kind would be invisible through the new
  // kind, so both are checked for every other kind.
  if (m.kind != 3) {
    ASSERT_TRUE(v.Text().empty());
  }
  if (m.kind != 8) {
    ASSERT_EQ(v.OleObject(), nullptr);
  }
}

// Holds twelve values and a stack beside their models and applies each random operation to both
// sides. A model must be updated in the same case as its value, or the comparison at the end of
// Step fails.
class RandomOps {
public:
  static constexpr int kSlots = 12;

  explicit RandomOps(uint64_t seed) : rng_(seed) {}

  void Step(int step) {
    // Both indexes may be equal, so assignments of a value to itself happen too.
    const int i = Pick(kSlots), j = Pick(kSlots);
    TNvxVariant& a = values_[i];
    Model& m = models_[i];
    switch (Pick(20)) {
    case 0: {
      const auto x = static_cast<int64_t>(rng_());
      a.SetInteger(x);
      m = Plain(1, static_cast<uint64_t>(x));
      break;
    }
    case 1: {
      // Kind 2 is listed three times and so gets three draws in seven. The codes 10, 100 and 12
      // belong to no kind: SetReal stores them all the same, and only a copy or SetType gets rid
      // of them.
      const uint16_t kinds[] = {2, 2, 2, 10, 254, 100, 12};
      const uint16_t kind = kinds[Pick(7)];
      const double x = std::uniform_real_distribution<double>(-1e9, 1e9)(rng_);
      a.SetReal(x, kind);
      m = Plain(kind, std::bit_cast<uint64_t>(x));
      break;
    }
    case 2: {
      std::u16string text = RandomText();
      a.SetString(text);
      m = Plain(3);
      m.text = std::move(text);
      break;
    }
    case 3: {
      // The upper end is one full day: 86,400,000 milliseconds of 10,000 ticks. Values down to -10
      // are included, and since % keeps the sign, negative day numbers occur as well.
      const int64_t x = std::uniform_int_distribution<int64_t>(-10, 864'000'000'000)(rng_);
      if (Pick(2) == 0) {
        a.SetTime(x);
        m = Plain(4, static_cast<uint64_t>(x));
      } else {
        a.SetDate(x % 4'000'000);
        m = Plain(5, static_cast<uint64_t>(x % 4'000'000));
      }
      break;
    }
    case 4: {
      TNvxTimeStampRec stamp{};
      stamp.Date = static_cast<int32_t>(rng_() % 5'000'000);
      stamp.Time = static_cast<int32_t>(rng_() % 86'400'000);
      a.SetTimeStamp(stamp);
      m = Plain(6, static_cast<uint32_t>(stamp.Time), static_cast<uint32_t>(stamp.Date));
      break;
    }
    case 5: {
      const uint16_t kind = Pick(2) == 0 ? 7 : static_cast<uint16_t>(1000 + Pick(100));
      // The cast keeps the low 32 bits, so negative handles occur. The model stores the same bits
      // unsigned.
      const auto handle = static_cast<int32_t>(rng_());
      a.SetObject(kind, handle);
      m = Plain(kind, 0, static_cast<uint32_t>(handle));
      break;
    }
    case 6: {
      // One more choice than there are objects: with four objects, a draw of 4 stands for the null
      // pointer.
      const int which = Pick(static_cast<int>(oles_.size()) + 1);
      CountedOle* ole = which < static_cast<int>(oles_.size()) ? &oles_[which] : nullptr;
      a.SetOleObject(ole);
      m = Plain(8);
      m.ole = ole;
      break;
    }
    case 7: {
      // The returned list lives inside the value, so the numbers are added after the kind is
      // already set.
      TNvxIntList& list = a.SetIntList();
      m = Plain(9);
      for (int k = Pick(6); k > 0; --k) {
        const auto x = static_cast<int32_t>(rng_());
        list.Add(x);
        m.list.push_back(x);
      }
      break;
    }
    case 8: {
      std::vector<uint8_t> bytes;
      if (m.kind == 11 && !m.bytes.empty() && Pick(2) == 0) { // from its own block
        // The offset is below the length, so at least one byte is left to copy. The expected bytes
        // come from the model before SetBytes replaces the block it is reading.
        const int from = Pick(static_cast<int>(m.bytes.size()));
        bytes.assign(m.bytes.begin() + from, m.bytes.end());
        a.SetBytes(a.Bytes().data() + from, static_cast<int32_t>(bytes.size()));
      } else {
        for (int k = Pick(40); k > 0; --k) bytes.push_back(static_cast<uint8_t>(rng_()));
        a.SetBytes(bytes.data(), static_cast<int32_t>(bytes.size()));
      }
      m = Plain(11, bytes.size());
      m.bytes = std::move(bytes);
      break;
    }
    case 9: {
      const std::u16string text = m.kind == 3 ? m.text : RandomText();
      // The count is in bytes and a character has two, so a text of 3 characters allows 0 to 6.
      const auto count = static_cast<int32_t>(Pick(static_cast<int>(2 * text.size()) + 1));
      const auto ch = static_cast<char16_t>(rng_());
      if (m.kind == 3)
        a.SetWideText(a.Text(), ch, count, false); // from its own text
      else
        a.SetWideText(text, ch, count, false);
      // The expected block starts with ch, low byte first, followed by count bytes of the text.
      // Byte k belongs to character k / 2, and an odd k selects the high half.
      std::vector<uint8_t> bytes = {static_cast<uint8_t>(ch & 0xFF), static_cast<uint8_t>(ch >> 8)};
      for (int32_t k = 0; k < count; ++k) bytes.push_back(static_cast<uint8_t>(text[k / 2] >> (8 * (k % 2))));
      m = Plain(11, bytes.size());
      m.bytes = std::move(bytes);
      break;
    }
    // Assigning a value to itself must leave even a code of no kind alone, so the model is touched
    // only for two different slots.
    case 10: a = values_[j]; if (i != j) m = Assigned(models_[j]); break;
    // The copy goes through a temporary, so here even a slot copied onto itself follows the copy
    // rules, and kind 10 becomes empty.
    case 11: a = TNvxVariant(values_[j]); m = Assigned(models_[j]); break;
    case 12:
      // A move carries everything over unchanged, codes of no kind included, and leaves the source
      // empty. Moving a value onto itself is left out.
      if (i != j) {
        a = std::move(values_[j]);
        m = std::exchange(models_[j], Plain(0));
      }
      break;
    case 13: std::swap(a, values_[j]); std::swap(m, models_[j]); break;
    case 14: {
      const uint16_t kinds[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 254, 255, 1000, 3000, 500};
      const uint16_t kind = kinds[Pick(17)];
      a.SetType(kind);
      // Three requests leave the value as it was, and a request for 254 gives an integer zero.
      switch (kind) {
      case 9: case 10: case 500: break; // unchanged
      case 254: m = Plain(1); break;
      case 6: m = Plain(6); break;
      default: m = Plain(kind); break;
      }
      break;
    }
    case 15: a.Clear(); m = Plain(0); break;
    case 16: {
      const bool negated = a.Negate();
      // Null reports success although nothing about it changes.
      ASSERT_EQ(negated, m.kind == 1 || m.kind == 2 || m.kind == 255);
      // The subtraction is unsigned, so the smallest integer wraps to itself without signed
      // overflow.
      if (m.kind == 1) m.v = 0 - m.v;
      // Flipping the top bit changes the sign of a double, zero included.
      if (m.kind == 2) m.v ^= uint64_t{1} << 63;
      break;
    }
    // These conversions must not alter the value, which the comparison at the end of the step
    // confirms.
    case 17: {
      (void)a.ToString();
      TNvxKeyBuffer key;
      uint16_t typeCode = 0;
      bool isNull = false;
      a.ToKeyValue(typeCode, key, isNull);
      const long double expected = m.kind == 1   ? static_cast<long double>(static_cast<int64_t>(m.v))
                                   : m.kind == 2 ? std::bit_cast<double>(m.v)
                                                 : 0;
      ASSERT_EQ(a.ToFloat(), expected);
      break;
    }
    case 18:
      *stack_.Push() = values_[j];
      stackModels_.push_back(Assigned(models_[j]));
      break;
    case 19:
      // Between one and three entries are popped, but never more than the stack holds. The top is
      // compared first, since popping destroys it.
      if (stack_.Count() > 0) {
        const int n = 1 + Pick(std::min(stack_.Count(), 3));
        ExpectMatches(*stack_.Top(), stackModels_.back(), step);
        stack_.Pop(n);
        stackModels_.resize(stackModels_.size() - n);
      }
      break;
    }
    // Slot j is compared even if the operation didn't use it, which reveals a change made through
    // storage shared by mistake.
    ExpectMatches(values_[i], models_[i], step);
    ExpectMatches(values_[j], models_[j], step);
  }

  // Every automation object is referenced exactly as often as the models say.
  void ExpectReferenceCounts() const {
    for (const CountedOle& ole : oles_) {
      int expected = 0;
      for (const Model& m : models_) expected += m.kind == 8 && m.ole == &ole;
      for (const Model& m : stackModels_) expected += m.kind == 8 && m.ole == &ole;
      ASSERT_EQ(ole.refs, expected);
      ASSERT_FALSE(ole.overReleased);
    }
  }

  // Empties both sides, so the next count of references expects zero for each object.
  void ReleaseAll() {
    for (TNvxVariant& v : values_) v.Clear();
    stack_.Pop(stack_.Count());
    for (Model& m : models_) m = Plain(0);
    stackModels_.clear();
  }

  // Objects outlive the values that refer to them.
  std::array<CountedOle, 4> oles_;
  std::array<TNvxVariant, kSlots> values_;
  std::array<Model, kSlots> models_;
  TNvxVariantStack stack_;
  // One model for each stack entry, bottom first, so back() matches Top().
  std::vector<Model> stackModels_;

private:
  // Gives 0 to n - 1. The bound must be positive, which is why callers with a possibly empty range
  // add 1.
  int Pick(int n) { return static_cast<int>(rng_() % static_cast<uint64_t>(n)); }
  std::u16string RandomText() {
    std::u16string text(static_cast<size_t>(Pick(40)), u' ');
    // The characters run from 0x20 to 0x301F, which stays below the surrogates.
    for (char16_t& c : text) c = static_cast<char16_t>(0x20 + rng_() % 0x3000);
    return text;
  }

  std::mt19937_64 rng_;
};

} // namespace

TEST(NvxVariantRandom, AMillionOperationsMatchTheModelWithoutLeaks) {
  // The fixed seed repeats the same run, so the step number in a failure message leads back to the
  // same operation.
  RandomOps ops(0x1109);
  for (int step = 0; step < 1'000'000; ++step) {
    ops.Step(step);
    // A fatal assertion inside Step only returns from Step. Without this check the run would go on
    // with values and models that no longer agree.
    if (::testing::Test::HasFatalFailure()) return;
    // Counting references walks all the models, so it is done only every 50,000 steps and once
    // more after the loop.
    if (step % 50'000 == 0) {
      ops.ExpectReferenceCounts();
      if (::testing::Test::HasFatalFailure()) return;
    }
  }
  ops.ExpectReferenceCounts();
  ops.ReleaseAll();
  ops.ExpectReferenceCounts();
}
