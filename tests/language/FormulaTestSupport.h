#pragma once
// A fixture for formula variables read by the evaluator: one customer record
// (Name "Meier", Preis 12.5, Menge 4) under the real evaluator, the Integer
// variable i (7), and the formulas f (a field), g (a field and i, as a
// report's group value) and z (dividing by zero).

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>

#include "tests/language/SolverTestSupport.h"

namespace nvxtest {

class FormulaTest : public EvaluatorTest {
protected:
  void SetUp() override {
    MakeTables();
    AddRecord(kKunden, {{2, Text("Meier")}, {6, Real(12.5)}, {7, Int(4)}});
    ASSERT_EQ(session.Accessor(kKunden).First(), 0);
    i_ = static_cast<uint16_t>(Declare("i", kEasyTypeInteger));
    SetI(7);
    DefineFormula("f", u"Preis * 2");
    DefineFormula("g", u"Menge * 100000 + i");
    DefineFormula("z", u"i div (Menge - 4)");
  }

  void SetI(int64_t Value) { store->SetValue(i_, Int(Value)); }

  // Declares the formula variable Name over the customers (once) and defines it.
  void DefineFormula(std::string_view Name, std::u16string_view Definition) {
    int32_t number = store->FindVariable(Name);
    if (number <= 0) {
      TNvxRltnSet slots{};
      RltnSetInclude(slots, kKunden);
      number = store->DeclareDefinedVariable(Name, slots);
    }
    ASSERT_GT(number, 0);
    ASSERT_EQ(store->DefineVariable(number, Compiled(Definition)), 0) << Name;
  }

  uint16_t i_ = 0;
};

} // namespace nvxtest
