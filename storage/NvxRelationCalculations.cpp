/*
 * Turns the calculation and condition texts of a table into objects through factories registered
 * at run time, and wraps a condition into a named check constraint. One template holds the factory
 * table and its rules; TNvxCalculation and TNvxCondition each have an instance of their own, and
 * their static methods only forward to it. Creation by level first picks a kind from the text and
 * the level, then takes the same path as creation by kind, so the safety promise is tested in one
 * place. A kind must be registered before the first creation, else the caller receives a null
 * pointer, not an exception.
 */
#include "storage/NvxRelationCalculations.h"

#include <array>

namespace {

// The comparison is "greater than", so level 4 still reads an unmarked text as native and level 5
// is the first to read it as SQL.
constexpr int16_t kNativeUpToLevel = 4;

template <class TFactory>
struct KindEntry {
  TFactory Factory = nullptr;
  bool SafeForTableTexts = false;
};

// One registry per base class: entry 0 the native kind, entry 1 the SQL kind.
template <class TBase>
class KindRegistry {
public:
  using TFactory = typename TBase::TFactory;

  static void Register(uint8_t Kind, TFactory Factory, bool SafeForTableTexts) {
    hvPrecondition(Kind <= kNvxSqlKind, "a calculation or condition kind is 0 or 1");
    hvPrecondition(Factory != nullptr, "a kind is registered with its factory");
    Entries()[Kind] = {Factory, SafeForTableTexts};
  }

  static void Unregister(uint8_t Kind) noexcept {
    // An unknown kind is passed over because the method is noexcept. The empty entry also
    // withdraws the safety promise.
    if (Kind <= kNvxSqlKind) Entries()[Kind] = {};
  }

  static std::unique_ptr<TBase> Create(uint8_t Kind, TNvxServices& Services, std::u16string_view Text) {
    if (Kind > kNvxSqlKind) return nullptr;
    const KindEntry<TFactory>& entry = Entries()[Kind];
    // Callers cannot tell the two cases apart: both give null, and the factory is not run.
    if (entry.Factory == nullptr || !entry.SafeForTableTexts) return nullptr;
    return entry.Factory(Services, Text);
  }

  // A native text carries the mark at level 5; older levels know only native texts.
  static std::unique_ptr<TBase> CreateForLevel(TNvxServices& Services, std::u16string_view Text, int16_t Level) {
    // The mark is tested before the level: "@A+1" gives the native text "A+1" at level 3 as well
    // as at level 5, while a bare "A+1" is native at level 4 and SQL at level 5. The test for
    // empty comes first because front() needs at least one character.
    if (!Text.empty() && Text.front() == kNvxNativeTextMark)
      return Create(kNvxNativeKind, Services, Text.substr(1));
    return Create(Level > kNativeUpToLevel ? kNvxSqlKind : kNvxNativeKind, Services, Text);
  }

private:
  static std::array<KindEntry<TFactory>, 2>& Entries() {
    // Built on the first call, so a registration can come at any point of the program's start.
    static std::array<KindEntry<TFactory>, 2> entries;
    return entries;
  }
};

} // namespace

// ---------------------------------------------------------------------------
// TNvxCalculation

void TNvxCalculation::RegisterKind(uint8_t Kind, TFactory Factory, bool SafeForTableTexts) {
  KindRegistry<TNvxCalculation>::Register(Kind, Factory, SafeForTableTexts);
}

void TNvxCalculation::UnregisterKind(uint8_t Kind) noexcept { KindRegistry<TNvxCalculation>::Unregister(Kind); }

std::unique_ptr<TNvxCalculation> TNvxCalculation::CreateOfKind(uint8_t Kind, TNvxServices& Services,
                                                               std::u16string_view Text) {
  return KindRegistry<TNvxCalculation>::Create(Kind, Services, Text);
}

std::unique_ptr<TNvxCalculation> TNvxCalculation::CreateForLevel(TNvxServices& Services, std::u16string_view Text,
                                                                 int16_t Level) {
  return KindRegistry<TNvxCalculation>::CreateForLevel(Services, Text, Level);
}

// ---------------------------------------------------------------------------
// TNvxCondition

void TNvxCondition::RegisterKind(uint8_t Kind, TFactory Factory, bool SafeForTableTexts) {
  KindRegistry<TNvxCondition>::Register(Kind, Factory, SafeForTableTexts);
}

void TNvxCondition::UnregisterKind(uint8_t Kind) noexcept { KindRegistry<TNvxCondition>::Unregister(Kind); }

std::unique_ptr<TNvxCondition> TNvxCondition::CreateOfKind(uint8_t Kind, TNvxServices& Services,
                                                           std::u16string_view Text) {
  return KindRegistry<TNvxCondition>::Create(Kind, Services, Text);
}

std::unique_ptr<TNvxCondition> TNvxCondition::CreateForLevel(TNvxServices& Services, std::u16string_view Text,
                                                             int16_t Level) {
  return KindRegistry<TNvxCondition>::CreateForLevel(Services, Text, Level);
}

// ---------------------------------------------------------------------------
// TNvxCheckDef

TNvxCheckDef::TNvxCheckDef(std::string_view Name, std::unique_ptr<TNvxCondition> Condition)
    : TNvxNamedDef(Name), condition_(std::move(Condition)) {
  // Tests the member, since the parameter is already empty after the move. Condition() and Clone()
  // dereference it without a test.
  hvPrecondition(condition_ != nullptr, "a check constraint has a condition");
}

std::unique_ptr<TNvxNamedDef> TNvxCheckDef::Clone() const {
  return std::make_unique<TNvxCheckDef>(Name(), condition_->Clone());
}
