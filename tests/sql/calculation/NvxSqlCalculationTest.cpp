// SQL calculated columns and checks of a level-5 table, created through the
// session from a parsed CREATE TABLE: appends and changes compute the column
// and refuse violations with the check's text, and the stored texts compile
// again after the table is opened anew.

#include <gtest/gtest.h>

#include "foundation/NvxCodePage.h"
#include "sql/calculation/NvxSqlCalculation.h"
#include "sql/parser/NvxSqlStatementParser.h"
#include "tests/integration/SessionDatabase.h"

namespace {

using namespace integration;

constexpr int16_t kNr = 1, kMenge = 2, kPreis = 3, kSumme = 4;
constexpr int16_t kCheckViolated = 167;

class SqlCalculationTest : public SessionDatabase {
protected:
  SqlCalculationTest() { NvxStartSqlCalculations(); }
  ~SqlCalculationTest() override { NvxStopSqlCalculations(); }

  // Rechnung from SQL, with the calculated column Summe added to its columns.
  // A check that is no SQL condition goes to the table as its text.
  TNvxResult CreateInvoices(std::string_view Check, std::string_view Formula = "Menge * Preis") {
    TNvxSqlStatementParser parser;
    parser.Text = NvxUtf8ToUtf16("CREATE TABLE Rechnung LEVEL 5 (Nr INTEGER, Menge INTEGER, Preis FLOAT(2), "
                                 "CONSTRAINT MengePositiv CHECK (Menge > 0))");
    std::unique_ptr<TNvxSqlCommand> parsed = parser.ParseFirst(&S());
    auto& create = dynamic_cast<TNvxSqlCreateTableCommand&>(*parsed);
    TNvxNewTable table = NewTable(create.TableName(), {}, create.Options.Level);
    for (int32_t column = 1; column <= create.ColumnCount(); ++column) {
      TNvxColumnInfoRec info;
      create.FillColumnInfo(column, info);
      table.Specs.push_back(info);
    }
    TNvxColumnInfoRec sum = Column("Summe", ctFloat, 2, {}, kNvxColCalculation | kNvxColNullable);
    sum.Formula = Formula;
    table.Specs.push_back(sum);
    TNvxCheckDefs checks;
    std::unique_ptr<TNvxCheckDef> check = create.CheckDef(0, Services());
    check->Condition().Text = NvxUtf8ToUtf16(Check);
    checks.Add(std::move(check));
    table.Checks = &checks;
    return S().CreateTable(table);
  }
};

TEST_F(SqlCalculationTest, ALevelFiveTableComputesItsSqlColumnAndHoldsItsSqlCheck) {
  ASSERT_EQ(CreateInvoices("Menge > 0 AND Preis >= 0"), TNvxResult::Success()) << Error();
  TNvxRltnIdx slot = OpenTable("Rechnung");
  ASSERT_GT(slot, 0);
  ASSERT_EQ(Table(slot).GetCheckCount(), 1);
  ASSERT_TRUE(Append(slot, {{kNr, IntValue(1)}, {kMenge, IntValue(3)}, {kPreis, RealValue(2.5)}}).Ok()) << Error();
  EXPECT_DOUBLE_EQ(ValueOf(slot, 1, kSumme).Real(), 7.5);

  ASSERT_EQ(Modify(slot, 1, {{kMenge, IntValue(4)}}), TNvxResult::Success()) << Error();
  EXPECT_DOUBLE_EQ(ValueOf(slot, 1, kSumme).Real(), 10.0);

  const Bytes before = Read(slot, 1);
  EXPECT_EQ(Append(slot, {{kNr, IntValue(2)}, {kMenge, IntValue(0)}, {kPreis, RealValue(1.0)}}),
            TNvxNumberResult::Error(kCheckViolated));
  EXPECT_NE(Error().find("Menge > 0 AND Preis >= 0"), std::string::npos) << Error();
  EXPECT_EQ(Modify(slot, 1, {{kPreis, RealValue(-1.0)}}), TNvxResult::Error(kCheckViolated));
  EXPECT_EQ(Read(slot, 1), before);
  // SQL's NULL: a check that is undecided does not hold.
  EXPECT_EQ(Append(slot, {{kNr, IntValue(3)}, {kMenge, IntValue(1)}}), TNvxNumberResult::Error(kCheckViolated));
  EXPECT_EQ(Table(slot).GetRecordCount(), 1);

  ASSERT_EQ(S().CloseRelation(slot, false, true), TNvxResult::Success());
  slot = OpenTable("Rechnung");
  ASSERT_TRUE(Append(slot, {{kNr, IntValue(4)}, {kMenge, IntValue(2)}, {kPreis, RealValue(0.25)}}).Ok()) << Error();
  EXPECT_DOUBLE_EQ(ValueOf(slot, 2, kSumme).Real(), 0.5);
  EXPECT_EQ(Append(slot, {{kNr, IntValue(5)}, {kMenge, IntValue(-2)}, {kPreis, RealValue(1.0)}}),
            TNvxNumberResult::Error(kCheckViolated));
}

TEST_F(SqlCalculationTest, TextsThatDoNotCompileMakeNoTable) {
  const struct {
    const char* Check;
    const char* Formula;
    int16_t Error;
  } cases[] = {
      {"Fehlt = 1", "Menge * Preis", NvxErr::UnknownIdentifier},
      {"Menge > 0", "Menge * Unbekannt", NvxErr::UnknownIdentifier},
      {"Menge > 0", "Menge * Preis Preis", NvxErr::Expected},
      {"Menge >", "Menge * Preis", NvxErr::Expected},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Check) + " / " + c.Formula);
    EXPECT_EQ(CreateInvoices(c.Check, c.Formula), TNvxResult::Error(c.Error)) << Error();
    EXPECT_FALSE(S().TableFileExists("Rechnung"));
  }
}

// A condition that failed to compile stays uncompiled and reports error 7 with
// its text; a copy carries its own compiled condition, or none.
TEST_F(SqlCalculationTest, AConditionIsTestedOnlyWhenCompiled) {
  Create(NewTable("Lager", {Column("Menge", ctLongInt)}));
  const TNvxRltnIdx slot = OpenTable("Lager");
  TNvxSqlCondition unknown(Services(), u"Fehlt > 0");
  try {
    unknown.Prepare(slot);
    ADD_FAILURE() << "compiled";
  } catch (const ENvxEngine& e) {
    EXPECT_EQ(e.Code(), NvxErr::UnknownIdentifier);
  }
  EXPECT_FALSE(unknown.Compiled());
  try {
    (void)unknown.Test();
    ADD_FAILURE() << "tested";
  } catch (const ENvxEngine& e) {
    EXPECT_EQ(e.Code(), NvxErr::InvalidSearchCondition);
    EXPECT_EQ(e.Description(), u"Fehlt > 0");
  }

  TNvxSqlCondition known(Services(), u"Menge > 0");
  const std::unique_ptr<TNvxCondition> before = known.Clone();
  known.Prepare(slot);
  const std::unique_ptr<TNvxCondition> after = known.Clone();
  EXPECT_FALSE(static_cast<TNvxSqlCondition&>(*before).Compiled());
  EXPECT_TRUE(static_cast<TNvxSqlCondition&>(*after).Compiled());
  known.Unprepare();
  EXPECT_TRUE(static_cast<TNvxSqlCondition&>(*after).Compiled()) << "the copy keeps its own tree";
}

} // namespace
