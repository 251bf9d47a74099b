#pragma once
// A local session with the real language core and two tables for the SQL
// trees, and an evaluation context holding an accessor on each:
//   slot 1 Werte:  1 N (LongInt), 2 F (Float), 3 S (string 20), 4 W (WideString 20),
//                  5 D (Date), 6 T (Time), 7 TS (TimeStamp), 8 E (Enum Rot, Gruen, Blau),
//                  9 B (Boolean), 10 H (HugeInt); all but D and E nullable
//   slot 2 Zweite: 1 N (LongInt), 2 S (string 20); nullable
// Rows are appended by the tests; Show moves the context's accessor of a slot
// to a record.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "foundation/NvxCodePage.h"
#include "sql/expression/NvxExpression.h"
#include "sql/expression/NvxSearchCondition.h"
#include "tests/integration/SessionDatabase.h"
#include "tests/sql/support/SqlTreeBuilder.h"

namespace sqltest {

inline constexpr TNvxRltnIdx kWerte = 1, kZweite = 2;

inline TNvxVariant Int(int64_t V) { return nvxtest::IntValue(V); }
inline TNvxVariant Real(double V) { return nvxtest::RealValue(V); }
inline TNvxVariant Text(std::u16string V) { return nvxtest::TextValue(std::move(V)); }
inline TNvxVariant Null() { return nvxtest::NullValue(); }
// A value as the tests show it: its kind, ":" and its text.
inline std::string Shown(const TNvxVariant& Value) {
  return std::to_string(Value.Kind()) + ":" + NvxAnsiToUtf8(Value.ToString());
}

class SqlSession : public integration::SessionDatabase {
protected:
  void SetUp() override {
    const auto nullable = kNvxColNullable;
    Create(NewTable("Werte", {integration::Column("N", ctLongInt, 0, {}, nullable),
                              integration::Column("F", ctFloat, 2, {}, nullable),
                              integration::Column("S", ctString, 20, {}, nullable),
                              integration::Column("W", ctWideString, 20, {}, nullable),
                              integration::Column("D", ctDate), integration::Column("T", ctTime, 0, {}, nullable),
                              integration::Column("TS", ctTimeStamp, 0, {}, nullable),
                              integration::Column("E", ctEnum, 0, "Rot,Gruen,Blau"),
                              integration::Column("B", ctBoolean, 0, {}, nullable),
                              integration::Column("H", ctHugeInt, 0, {}, nullable)}));
    Create(NewTable("Zweite", {integration::Column("N", ctLongInt, 0, {}, nullable),
                               integration::Column("S", ctString, 20, {}, nullable)}));
    ASSERT_EQ(OpenTable("Werte"), kWerte);
    ASSERT_EQ(OpenTable("Zweite"), kZweite);
    context_ = std::make_unique<TNvxDbContext>(S(), 0);
    context_->AddAccessor(NvxCreatePositionedAccessor(S(), kWerte, "SqlTest"));
    context_->AddAccessor(NvxCreatePositionedAccessor(S(), kZweite, "SqlTest"));
  }
  void TearDown() override { context_.reset(); }

  TNvxDbContext& Context() { return *context_; }
  TNvxAccessor& AccessorOf(TNvxRltnIdx Slot) { return *context_->AccessorBySlot(Slot); }
  // Moves the context's accessor of Slot to the record (0: no record).
  void Show(TNvxRltnIdx Slot, int32_t RecordNo) {
    if (RecordNo <= 0) return AccessorOf(Slot).Reset();
    ASSERT_EQ(AccessorOf(Slot).GoToRecord(RecordNo), TNvxResult::Success()) << Error();
  }
  // Appends a record and shows it.
  int32_t AddRow(TNvxRltnIdx Slot, const std::map<int16_t, TNvxVariant>& Values) {
    const TNvxNumberResult appended = Append(Slot, Values);
    EXPECT_TRUE(appended.Ok()) << Error();
    Show(Slot, appended.Value());
    return appended.Value();
  }

  TNvxSqlBinding Binding(uint8_t Flags = 0) { return {*context_, Flags, nullptr, nullptr}; }

  // A value tree bound with Flags and evaluated on the current records.
  TNvxVariant Eval(std::string_view Notation, uint8_t Flags = 0) {
    auto expression = TreeBuilder(&variables).Value(Notation);
    expression->Bind(Binding(Flags));
    TNvxVariant value;
    expression->Evaluate(value);
    return value;
  }
  TNvxTruth Test(std::string_view Notation, uint8_t Flags = 0) {
    auto condition = TreeBuilder(&variables).Condition(Notation);
    condition->WalkNodes(Binding(Flags));
    TNvxSqlReads reads;
    return condition->Evaluate(reads);
  }
  // The engine error a bind or evaluation raises; 0 when none.
  template <class TBody>
  int16_t ErrorOf(TBody&& Body, std::u16string* Text = nullptr) {
    try {
      Body();
    } catch (const ENvxEngine& e) {
      if (Text != nullptr) *Text = e.Description();
      return e.Code();
    }
    return 0;
  }

  TNvxSqlVariableList variables;

private:
  std::unique_ptr<TNvxDbContext> context_;
};

} // namespace sqltest
