// The fake language's table calculations and conditions, and its tables read
// from relations.

#include <gtest/gtest.h>

#include <stdexcept>

#include "foundation/NvxCodePage.h"
#include "foundation/NvxErrors.h"
#include "storage/NvxCoder.h"
#include "storage/NvxRelationCalculations.h"
#include "storage/NvxSolver.h"
#include "tests/support/FakeLanguage.h"
#include "tests/support/FakeLanguageCode.h"

namespace nvxtest {
namespace {

// Compiles Text for Slot through the session's coder; raises ENvxEngine as a
// language class does when the text does not compile.
std::string CompileFor(TNvxServices& services, TNvxRltnIdx slot, std::u16string_view text, TNvxRltnSet& used) {
  TNvxCoder* coder = services.Coder();
  // A missing coder is a mistake in the test's set-up, so it raises logic_error and not an engine
  // error that a test might expect.
  if (coder == nullptr) throw std::logic_error("the fake kinds compile through the services' coder: set it first");
  std::string code;
  const int16_t result = coder->CompileInSession(0, slot, text, used, code);
  // The coder returns a failure as the negated error number; the sign is turned back here, and the
  // text comes from the error argument in the services.
  if (result < 0) throw ENvxEngine(static_cast<int16_t>(-result), NvxAnsiToWide(services.ErrorArg()));
  return code;
}

TNvxSolver& SolverOf(TNvxServices& services) {
  TNvxSolver* solver = services.Solver();
  if (solver == nullptr) throw std::logic_error("the fake kinds run through the services' evaluator: set it first");
  return *solver;
}

[[noreturn]] void RefuseText(std::string_view what, std::u16string_view text) {
  // ADD_FAILURE marks the test as failed but lets it run on, so the throw is what ends the
  // caller's Prepare.
  ADD_FAILURE() << "The fake " << what << " understands no \"" << NvxUtf16ToUtf8(text) << "\"";
  throw ENvxEngine(NvxErr::SyntaxError, std::u16string(text));
}

// One column of the relation it is prepared for.
class FakeCalculation : public TNvxCalculation {
public:
  FakeCalculation(TNvxServices& services, std::u16string_view text, bool sql)
      : TNvxCalculation(services, text), sql_(sql) {}

  bool IsSql() const override { return sql_; }

  void Prepare(TNvxRltnIdx Slot) override {
    // Clearing first means a failed compile does not leave the old code behind. code_ is set only
    // after the check below, so Evaluate raises a syntax error until a later Prepare succeeds.
    Unprepare();
    std::string code = CompileFor(Services(), Slot, Text, UsedRelations);
    // A list of two columns compiles too, but it is longer than one field item and is refused
    // here.
    if (!fake::IsSingleFieldItem(code)) RefuseText("calculation", Text);
    code_ = std::move(code);
    PreparedSlot = Slot;
  }

  void Unprepare() override {
    code_.clear();
    PreparedSlot = 0;
    RltnSetClear(UsedRelations);
  }

  void Evaluate(TNvxRltnIdx Slot, const uint8_t* Record, TNvxVariant& Value) override {
    if (code_.empty()) throw ENvxEngine(NvxErr::SyntaxError, Text);
    const int16_t result = SolverOf(Services()).EvaluateForRecord(Slot, Record, Value, code_, 0);
    if (result < 0) throw ENvxEngine(static_cast<int16_t>(-result), Text);
  }

private:
  bool sql_;
  std::string code_;
};

// "column op literal" joined by and / or.
class FakeCondition : public TNvxCondition {
public:
  FakeCondition(TNvxServices& services, std::u16string_view text, bool sql)
      : TNvxCondition(services, text), sql_(sql) {}

  bool IsSql() const override { return sql_; }
  std::unique_ptr<TNvxCondition> Clone() const override {
    // Plain new is used because the copy constructor is private and make_unique could not call it.
    return std::unique_ptr<TNvxCondition>(new FakeCondition(*this));
  }

  void Prepare(TNvxRltnIdx Slot) override {
    Unprepare();
    // The set is needed for the call only and is dropped; unlike a calculation, a condition does
    // not keep it in a member here.
    TNvxRltnSet used;
    std::string code = CompileFor(Services(), Slot, Text, used);
    // The coder also compiles field lists, so a text that is just a column name can arrive here as
    // field items; only code with the marker is a condition.
    if (!code.starts_with(fake::kConditionMarker)) RefuseText("condition", Text);
    code_ = std::move(code);
    PreparedSlot = Slot;
  }

  void Unprepare() override {
    code_.clear();
    PreparedSlot = 0;
  }

  bool Test() override {
    RequirePrepared();
    uint16_t levels = 0;
    int16_t error = 0;
    const bool holds = SolverOf(Services()).EvaluateCondition(0, code_, levels, error, 3);
    if (error != 0) throw ENvxEngine(error, Text);
    return holds;
  }

  // Runs the code directly with RunCondition, while Test goes through the session's evaluator. The
  // fake language must be installed, because the values come from its tables.
  bool TestRecord(TNvxRltnIdx Slot, const uint8_t* Record) override {
    RequirePrepared();
    int16_t error = 0;
    std::string mismatch;
    const std::optional<bool> holds = fake::RunCondition(
        code_,
        [&](TNvxRltnIdx slot, int16_t column, TNvxVariant& value) {
          // Columns of the prepared slot are read from the Slot and Record passed in; other slots
          // use their current record. Prepared for slot 3 and called with slot 5, code that names
          // slot 3 reads slot 5 from Record, and code that names slot 7 reads slot 7 with a null
          // record.
          const bool own = slot == PreparedSlot;
          return FakeLanguage::InstalledTables().ReadColumn(own ? Slot : slot, own ? Record : nullptr, column, value);
        },
        error, mismatch);
    // Error is 19 or 44 here; the mismatch texts are not passed on, the exception carries the
    // condition's text.
    if (!holds) throw ENvxEngine(error, Text);
    return *holds;
  }

private:
  // code_ is not copied, so a clone needs its own Prepare; until then Test and TestRecord raise
  // InvalidSearchCondition.
  FakeCondition(const FakeCondition& source) : TNvxCondition(source), sql_(source.sql_) {}

  void RequirePrepared() const {
    // Empty code can stand for "not prepared" because compiled conditions hold at least the
    // marker.
    if (code_.empty()) throw ENvxEngine(NvxErr::InvalidSearchCondition, Text);
  }

  bool sql_;
  std::string code_;
};

// The SQL flag is a template argument so that both makers have the same signature and
// RegisterFakeKinds can choose between them.
template <bool Sql>
std::unique_ptr<TNvxCalculation> MakeCalculation(TNvxServices& services, std::u16string_view text) {
  return std::make_unique<FakeCalculation>(services, text, Sql);
}

template <bool Sql>
std::unique_ptr<TNvxCondition> MakeCondition(TNvxServices& services, std::u16string_view text) {
  return std::make_unique<FakeCondition>(services, text, Sql);
}

} // namespace

void RegisterFakeKinds(uint8_t Kind) {
  const bool sql = Kind == kNvxSqlKind;
  TNvxCalculation::RegisterKind(Kind, sql ? MakeCalculation<true> : MakeCalculation<false>, true);
  TNvxCondition::RegisterKind(Kind, sql ? MakeCondition<true> : MakeCondition<false>, true);
}

// Must not throw, since it is called from a destructor.
void UnregisterFakeKinds(uint8_t Kind) noexcept {
  TNvxCalculation::UnregisterKind(Kind);
  TNvxCondition::UnregisterKind(Kind);
}

FakeSqlKinds::FakeSqlKinds() { RegisterFakeKinds(kNvxSqlKind); }

FakeSqlKinds::~FakeSqlKinds() { UnregisterFakeKinds(kNvxSqlKind); }

// ---------------------------------------------------------------------------
// FakeRelationTables

TNvxRelation& FakeRelationTables::RelationOf(TNvxRltnIdx Slot) {
  const auto found = relations_.find(Slot);
  // Install must have been called for the slot; a forgotten call ends in this exception rather
  // than in a column number of 0, which would look like an unknown name.
  if (found == relations_.end()) throw std::logic_error("no relation installed for slot " + std::to_string(Slot));
  return *found->second;
}

int16_t FakeRelationTables::ColumnNumber(TNvxRltnIdx Slot, std::string_view Name) {
  return RelationOf(Slot).ColumnIndexOfName(Name);
}

int16_t FakeRelationTables::ColumnType(TNvxRltnIdx Slot, int16_t Column) {
  return RelationOf(Slot).GetColumnType(Column);
}

int16_t FakeRelationTables::ColumnSize(TNvxRltnIdx Slot, int16_t Column) {
  return RelationOf(Slot).GetColumnSize(Column);
}

int32_t FakeRelationTables::MaxKeyLength(TNvxRltnIdx Slot) {
  return TNvxRelation::MaxKeyLength(RelationOf(Slot).GetLevel());
}

bool FakeRelationTables::ReadColumn(TNvxRltnIdx Slot, const uint8_t* Record, int16_t Column, TNvxVariant& Value) {
  TNvxRelation& relation = RelationOf(Slot);
  // A record given by the caller wins over the relation's own buffer. With neither there is no
  // value and the result is false, which RunCondition reports as error 19.
  const uint8_t* record = Record != nullptr ? Record : relation.RecordBuffer();
  if (record == nullptr) return false;
  relation.GetFieldAsVariant(record, Column, Value);
  return true;
}

} // namespace nvxtest
