#pragma once
// Calculations (calculated columns and defaults) and conditions (check
// constraints) of a table, and the registry through which the relation layer
// creates them without knowing the languages they are written in.
//
// Two kinds exist: 0, the native language, and 1, SQL. The language core and
// the SQL engine each register a factory per kind at start-up (explicitly,
// from the program's start or a test; nothing registers itself). The registry
// is process-wide; register while no session exists.
//
// Safety: the texts are program text stored in table files, so opening a
// table received from elsewhere runs its author's code. A kind is registered
// with the promise whether its objects can run such texts safely, that is
// without reaching outside libraries or host procedures that have side
// effects. The relation layer creates objects only of kinds registered with
// that promise; for any other kind CreateOfKind and CreateForLevel give none,
// as for a kind that is not registered.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/NvxCommon.h"
#include "foundation/NvxErrors.h"
#include "foundation/NvxVariant.h"
#include "foundation/hvUtils.h"
#include "storage/NvxServicesSlots.h"

class TNvxServices;

inline constexpr uint8_t kNvxNativeKind = 0;
inline constexpr uint8_t kNvxSqlKind = 1;
// A level-5 table stores native texts with this mark in front, SQL texts bare.
inline constexpr char16_t kNvxNativeTextMark = u'@';

// ---- calculations

class TNvxCalculation : public TObject {
public:
  using TFactory = std::unique_ptr<TNvxCalculation> (*)(TNvxServices& Services, std::u16string_view Text);

  TNvxCalculation(TNvxServices& Services, std::u16string_view Text) : Text(Text), services_(Services) {}

  TNvxServices& Services() const noexcept { return services_; }

  // True for an SQL calculation, false for a native one.
  virtual bool IsSql() const = 0;
  // Compiles Text for the relation in session slot Slot and sets
  // PreparedSlot; raises ENvxEngine when the text does not compile. May be
  // called again; the previous compiled form goes first.
  virtual void Prepare(TNvxRltnIdx Slot) = 0;
  // Drops the compiled form; safe on an unprepared object.
  virtual void Unprepare() = 0;
  // Evaluates the prepared calculation with Record as the current record of
  // the relation in Slot; Value receives the result (null allowed). Raises
  // ENvxEngine on an evaluation error.
  virtual void Evaluate(TNvxRltnIdx Slot, const uint8_t* Record, TNvxVariant& Value) = 0;

  // ---- the registry

  // Stores the factory of Kind (0 or 1); a later registration replaces an
  // earlier one. SafeForTableTexts: the kind's objects run table texts
  // without outside libraries and side-effecting host procedures.
  static void RegisterKind(uint8_t Kind, TFactory Factory, bool SafeForTableTexts);
  static void UnregisterKind(uint8_t Kind) noexcept;
  // The object the factory of Kind makes; none when Kind has no factory or its
  // factory did not promise safety for table texts.
  static std::unique_ptr<TNvxCalculation> CreateOfKind(uint8_t Kind, TNvxServices& Services,
                                                       std::u16string_view Text);
  // The language by text and table level: a text beginning with "@" is native
  // (without the mark); otherwise SQL above level 4, native up to level 4.
  static std::unique_ptr<TNvxCalculation> CreateForLevel(TNvxServices& Services, std::u16string_view Text,
                                                         int16_t Level);

  // The source text (UTF-16).
  std::u16string Text;
  // The slot the calculation was last prepared for; 0 when unprepared.
  TNvxRltnIdx PreparedSlot = 0;
  // The relations the prepared calculation reads; the engine table
  // read-locks them while it evaluates.
  TNvxRltnSet UsedRelations;

private:
  TNvxServices& services_;
};

// ---- conditions

class TNvxCondition : public TObject {
public:
  using TFactory = std::unique_ptr<TNvxCondition> (*)(TNvxServices& Services, std::u16string_view Text);

  TNvxCondition(TNvxServices& Services, std::u16string_view Text) : Text(Text), services_(Services) {}

  TNvxServices& Services() const noexcept { return services_; }

  virtual bool IsSql() const = 0;
  // A new condition of the same class with the same services and text, not prepared.
  virtual std::unique_ptr<TNvxCondition> Clone() const = 0;
  // Compiles Text for the relation in Slot and sets PreparedSlot; raises
  // ENvxEngine when the text does not compile.
  virtual void Prepare(TNvxRltnIdx Slot) = 0;
  virtual void Unprepare() = 0;
  // Evaluates the prepared condition in the session's current evaluation context.
  virtual bool Test() = 0;
  // Evaluates the prepared condition with Record as the current record of the
  // relation in Slot. An unprepared condition raises ENvxEngine 7 with its
  // text; an evaluation error raises ENvxEngine.
  virtual bool TestRecord(TNvxRltnIdx Slot, const uint8_t* Record) = 0;

  // ---- the registry (as for calculations)

  static void RegisterKind(uint8_t Kind, TFactory Factory, bool SafeForTableTexts);
  static void UnregisterKind(uint8_t Kind) noexcept;
  static std::unique_ptr<TNvxCondition> CreateOfKind(uint8_t Kind, TNvxServices& Services, std::u16string_view Text);
  static std::unique_ptr<TNvxCondition> CreateForLevel(TNvxServices& Services, std::u16string_view Text,
                                                       int16_t Level);

  std::u16string Text;
  TNvxRltnIdx PreparedSlot = 0;

protected:
  // CreateCopy: the services and the text of Source, not prepared.
  TNvxCondition(const TNvxCondition& Source) : TObject(), Text(Source.Text), services_(Source.services_) {}

private:
  TNvxServices& services_;
};

// ---- check constraints

// A named condition of a table; owns its condition.
class TNvxCheckDef : public TNvxNamedDef {
public:
  // Name is cut to 255 bytes.
  TNvxCheckDef(std::string_view Name, std::unique_ptr<TNvxCondition> Condition);

  const TNvxCondition& Condition() const noexcept { return *condition_; }
  TNvxCondition& Condition() noexcept { return *condition_; }

  // The same name and a clone of the condition.
  std::unique_ptr<TNvxNamedDef> Clone() const override;

private:
  std::unique_ptr<TNvxCondition> condition_;
};

using TNvxCheckDefs = TNvxNamedDefList<TNvxCheckDef>;

// ---- calculated columns

// Passes over a record's calculated columns end when a pass changes nothing.
// Columns that depend on each other in a cycle, or a value that differs on
// every evaluation, would never end: after this many passes (a chain of N
// dependent columns settles within N passes, one more shows it settled) the
// computation fails with NvxErr::ExpressionTooLongOrDeep.
constexpr int32_t NvxMaxComputePasses(int32_t CalculatedColumns) noexcept { return CalculatedColumns + 1; }
