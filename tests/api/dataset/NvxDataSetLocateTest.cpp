// Locate and Lookup on a real table and the engine conditions they build:
// the condition texts of key values (quotes doubled, partial keys, null
// values, each column type's literal, and texts that would add a condition
// of their own refused), the record Locate and Lookup find agreeing with
// SQLite's first row for random keys (fixed seed), within a filter and past
// OnFilterRecord's refusals.

#include <gtest/gtest.h>

#include <random>

#include "api/cursor/NvxEngCursor.h"
#include "api/dataset/NvxDataSetErrors.h"
#include "api/dataset/NvxDataSetFilterText.h"
#include "api/dataset/NvxTable.h"
#include "foundation/NvxCodePage.h"
#include "foundation/NvxDate.h"
#include "platform/Exception.h"
#include "tests/api/dataset/DataSetFilterFixture.h"

namespace nvx::dataset {

using platform::dataset::TLocateOption;
using platform::dataset::TLocateOptions;
using platform::dataset::TVariantArray;

namespace {

using datasettest::DataSetFilterFixture;

// Checks key searches at three levels: the literal one value becomes, the condition
// LocateCondition joins from several keys, and the record Locate or Lookup reaches with it. The
// small helpers wrap plain values as variants so that the case tables can list them inline. The
// table tests put the same question to SQLite through oracle_ and compare the lowest Nr with the
// record number, so they rely on Nr and record number agreeing in the fixture's table. A search
// moves the active record, so the tests set the position first wherever the starting point
// matters.
TNvxVariant Text(const char16_t* Value) {
  TNvxVariant value;
  value.SetString(Value);
  return value;
}
TNvxVariant Integer(int64_t Value) {
  TNvxVariant value;
  value.SetInteger(Value);
  return value;
}
TNvxVariant Real(double Value) {
  TNvxVariant value;
  value.SetReal(Value);
  return value;
}
TNvxVariant Null() {
  TNvxVariant value;
  value.SetNull();
  return value;
}

TEST(NvxVariantToFilterText, WritesEachTypesLiteral) {
  TNvxVariant time;
  // The variant holds ticks, converted from the milliseconds of 09:05:07.123. All four time rows
  // below share this value, so only the precision can make their texts differ.
  time.SetTime(NvxMsToTicks(NvxEncodeTimeMs(9, 5, 7, 123)));
  TNvxVariant date;
  date.SetDate(NvxDateToDayNumber(NvxPackDate(2026, 12, 14)));
  TNvxVariant stamp;
  stamp.SetTimeStamp(NvxMakeTimeStamp(NvxPackDate(2026, 1, 2), NvxEncodeTimeMs(3, 4, 5, 6)));
  // Precision matters in the time rows: 1 writes the hour, 2 adds minutes, 3 seconds and 4
  // milliseconds. In the row with a condition inside the text, the closing three quotes are the
  // text's last quote doubled plus the quote that ends the literal.
  const struct {
    const char* What;
    TNvxVariant Value;
    TNvxDataType Type;
    int32_t Precision;
    std::u16string Expected;
  } cases[] = {
      {"text", Text(u"Müller"), TNvxDataType::dtString, 0, u"'Müller'"},
      {"quotes doubled", Text(u"O'Brien"), TNvxDataType::dtString, 0, u"'O''Brien'"},
      {"a condition in a text stays text", Text(u"x' or $Name<>'"), TNvxDataType::dtWideString, 0,
       u"'x'' or $Name<>'''"},
      {"a number for a text column", Integer(42), TNvxDataType::dtString, 0, u"'42'"},
      {"float", Real(3.5), TNvxDataType::dtFloat, 0, u"3.500000000000000"},
      {"float from an integer", Integer(-2), TNvxDataType::dtFloat, 0, u"-2.000000000000000"},
      {"float from a text with a comma", Text(u"0,25"), TNvxDataType::dtFloat, 0, u"0.250000000000000"},
      {"boolean true", Integer(-1), TNvxDataType::dtBoolean, 0, u"True"},
      {"boolean false", Integer(0), TNvxDataType::dtBoolean, 0, u"False"},
      {"date", date, TNvxDataType::dtDate, 0, u"14.12.2026"},
      {"date from a text", Text(u"1.2.2026"), TNvxDataType::dtDate, 0, u"01.02.2026"},
      {"time, precision 1", time, TNvxDataType::dtTime, 1, u"09"},
      {"time, precision 2", time, TNvxDataType::dtTime, 2, u"09:05"},
      {"time, precision 3", time, TNvxDataType::dtTime, 3, u"09:05:07"},
      {"time, precision 4", time, TNvxDataType::dtTime, 4, u"09:05:07.123"},
      {"date and time", stamp, TNvxDataType::dtDateTime, 0, u"02.01.2026_03:04:05.006"},
      {"integer", Integer(17), TNvxDataType::dtInteger, 0, u"17"},
      {"integer from a text", Text(u" 17 "), TNvxDataType::dtInteger, 0, u"17"},
      {"an enumeration's text", Text(u"Rot"), TNvxDataType::dtEnum, 0, u"'Rot'"},
      {"a text that is no number stays a text", Text(u"1 or $Menge>0"), TNvxDataType::dtLargeInt, 0,
       u"'1 or $Menge>0'"},
  };
  for (const auto& c : cases) EXPECT_EQ(NvxVariantToFilterText(c.Value, c.Type, c.Precision, "F"), c.Expected) << c.What;

  // A text that reads as no value of a number, date or time column is refused.
  const struct {
    TNvxVariant Value;
    // The type decides between refusing and quoting. An integer column turns unreadable text into
    // a quoted literal, as the dtLargeInt row above shows, while float, boolean, date and time
    // columns raise EConvertError.
    TNvxDataType Type;
  } refused[] = {
      {Text(u"1) or (1=1"), TNvxDataType::dtFloat},
      {Text(u"vielleicht"), TNvxDataType::dtBoolean},
      {Text(u"14.12.2026 or 1"), TNvxDataType::dtDate},
      {Text(u"heute"), TNvxDataType::dtDate},
      {Text(u"9 Uhr"), TNvxDataType::dtTime},
  };
  for (const auto& c : refused)
    EXPECT_THROW(NvxVariantToFilterText(c.Value, c.Type, 3, "F"), platform::EConvertError)
        << NvxWideToAnsi(c.Value.Text());
}

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class DataSetLocate : public DataSetFilterFixture {};

// Compares condition texts without searching. Field names are split at semicolons and trimmed,
// each is paired with the value at the same place, and the parts are joined with "and".
TEST_F(DataSetLocate, BuildsTheConditionOfItsKeys) {
  auto customers = Table();
  customers->Open();
  const struct {
    const char* Fields;
    TVariantArray Values;
    // loPartialKey puts a star inside the quotes of a text key, so Mei becomes 'Mei*'. A number
    // has no partial form, and Menge with key 3 stays $Menge=3.
    TLocateOptions Options;
    std::u16string Expected;
  } cases[] = {
      {"Name;Notiz", {Text(u"Müller"), Text(u"Köln")}, {}, u"$Name='Müller' and $Notiz='Köln'"},
      {" Name ; Notiz ", {Text(u"Müller"), Text(u"Köln")}, {}, u"$Name='Müller' and $Notiz='Köln'"},
      {"Name", {Text(u"O'Brien")}, {}, u"$Name='O''Brien'"},
      {"Name", {Text(u"Mei")}, {TLocateOption::loPartialKey}, u"$Name='Mei*'"},
      {"Menge", {Integer(3)}, {TLocateOption::loPartialKey}, u"$Menge=3"},
      {"Name", {Null()}, {}, u"not $Name"},
      {"Name;Preis", {Null(), Real(0.5)}, {}, u"not $Name and $Preis=0.500000000000000"},
  };
  for (const auto& c : cases) EXPECT_EQ(customers->LocateCondition(c.Fields, c.Values, c.Options), c.Expected) << c.Fields;

  EXPECT_THROW(customers->LocateCondition("Fehlt", {Integer(1)}, {}), platform::dataset::EDatabaseError)
      << "a key field that names no field raises before the engine is asked";
  // Three names meet two values. A condition built from the first two alone would match more
  // records than the caller asked for, so the call has to raise.
  EXPECT_THROW(customers->LocateCondition("Name;Menge;Preis", {Text(u"a"), Integer(1)}, {}),
               platform::dataset::EDatabaseError)
      << "fewer values than fields";
}

TEST_F(DataSetLocate, RandomKeysFindSqlitesFirstRowAndLookupReadsIt) {
  auto customers = Table();
  customers->Open();
  // The fixed seed gives the same sixty keys on each run, so a failure can be repeated. Every
  // round draws three numbers, even when Menge is not used, which keeps the sequence independent
  // of the branch taken.
  std::mt19937 random(kSeed);
  for (int32_t i = 0; i < 60; ++i) {
    const std::string name = datasettest::kCustomerNames[random() % datasettest::kCustomerNames.size()];
    // Gives -2 to 4. The cast comes before the subtraction because the generator's result is
    // unsigned: a remainder of 0 would otherwise wrap instead of becoming -2.
    const int32_t menge = static_cast<int32_t>(random() % 7) - 2;
    const bool both = random() % 2 == 0;
    SCOPED_TRACE(name + " " + std::to_string(menge) + (both ? " both" : ""));
    std::string sql = "SELECT Nr FROM Kunden WHERE Name = '";
    // Doubles quotes for SQLite as the engine's literal does, so O'Brien is sent as 'O''Brien'. An
    // undoubled quote would end the SQL text early.
    for (const char c : name) sql += c == '\'' ? std::string("''") : std::string(1, c);
    // NULL matches no value, 0 included.
    sql += "'" + (both ? " AND Menge = " + std::to_string(menge) : std::string()) + " ORDER BY Nr LIMIT 1";
    const std::vector<int32_t> first = oracle_.Numbers(sql);
    const TVariantArray keys = both ? TVariantArray{Text(NvxAnsiToWide(name).c_str()), Integer(menge)}
                                    : TVariantArray{Text(NvxAnsiToWide(name).c_str())};
    const char* fields = both ? "Name;Menge" : "Name";

    // Starts at kRows so that a match with a lower number is found only if the search does not
    // begin at the active record. The same number is the expected position after a miss.
    customers->GotoRecordNumber(kRows);
    const bool found = customers->Locate(fields, keys, {});
    // Has to stop the test on a mismatch: the next line calls front() on the oracle's list when
    // found is true, which is undefined for an empty vector.
    ASSERT_EQ(found, !first.empty());
    EXPECT_EQ(customers->GetRecordNumber(), found ? first.front() : kRows) << "not found: the record stays";

    customers->GotoRecordNumber(1);
    const TVariantArray values = customers->Lookup(fields, keys, "Nr;Name");
    // The result has one value per requested field, on a miss too, where both are null. The
    // assertion guards the indexing below.
    ASSERT_EQ(values.size(), 2u);
    if (found) {
      EXPECT_EQ(values[0].Integer(), first.front());
      EXPECT_EQ(NvxWideToAnsi(values[1].Text()), name);
    } else {
      EXPECT_TRUE(values[0].IsNull() && values[1].IsNull());
    }
    EXPECT_EQ(customers->GetRecordNumber(), 1) << "Lookup leaves the active record";
  }
}

TEST_F(DataSetLocate, ANullMatchesNoValueAndOnlyANullKeyFindsIt) {
  auto customers = Table();
  customers->Open();
  const struct {
    const char* Field;
    // A single key is passed as a plain variant, without building an array as the tests with
    // several fields do.
    TNvxVariant Key;
    const char* Where;
  } cases[] = {
      {"Menge", Integer(0), "Menge = 0"},
      {"Preis", Real(0), "Preis = 0"},
      {"Menge", Integer(2), "Menge = 2"},
      {"Menge", Null(), "Menge IS NULL"},
      {"Preis", Null(), "Preis IS NULL"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Where);
    const std::vector<int32_t> first = oracle_.Numbers(std::string("SELECT Nr FROM Kunden WHERE ") + c.Where +
                                                       " ORDER BY Nr LIMIT 1");
    ASSERT_FALSE(first.empty()) << "the rows hold such a record";
    // If a null counted as 0, a null record standing before the first real 0 would be found
    // instead, and the record number below would differ from SQLite's.
    ASSERT_TRUE(customers->Locate(c.Field, c.Key, {}));
    EXPECT_EQ(customers->GetRecordNumber(), first.front());
  }
}

TEST_F(DataSetLocate, OptionsAndTheFilterDecideWhatIsFound) {
  auto customers = Table();
  customers->Open();
  // Partial and case-insensitive keys.
  ASSERT_TRUE(customers->Locate("Name", Text(u"meie"), {TLocateOption::loPartialKey, TLocateOption::loCaseInsensitive}));
  EXPECT_EQ(customers->FieldByName("Name").AsString().substr(0, 4), "Meie");
  // Each option is needed here: without loCaseInsensitive the lower-case start matches nothing,
  // and without loPartialKey "Meie" would have to be a whole name.
  EXPECT_FALSE(customers->Locate("Name", Text(u"meie"), {TLocateOption::loPartialKey}));
  EXPECT_FALSE(customers->Locate("Name", Text(u"Meie"), {}));

  // Within a filter only its records are found.
  customers->SetFilter("Menge = 1");
  customers->SetFiltered(true);
  const std::vector<int32_t> inFilter =
      oracle_.Numbers("SELECT Nr FROM Kunden WHERE Menge = 1 AND Name = 'Abel' ORDER BY Nr");
  // The fixture's rows decide whether an Abel with Menge 1 exists, so both outcomes are covered
  // and the record number is compared only when there is one.
  EXPECT_EQ(customers->Locate("Name", Text(u"Abel"), {}), !inFilter.empty());
  if (!inFilter.empty()) {
    EXPECT_EQ(customers->GetRecordNumber(), inFilter.front());
  }

  // With OnFilterRecord, the first match the event accepts; a mark made
  // before stays and is not taken for a match.
  customers->SetFilter("");
  const std::vector<int32_t> abel = oracle_.Numbers("SELECT Nr FROM Kunden WHERE Name = 'Abel' ORDER BY Nr");
  ASSERT_GE(abel.size(), 2u);
  // Filtered is still on from above, so the event takes part at once although the filter text is
  // now empty. It refuses the first Abel, which makes abel[1] the expected match.
  customers->SetOnFilterRecord([&abel](platform::dataset::TDataSet& DataSet, bool& Accept) {
    // While the event runs, GetRecordNumber gives the record being judged. The cast is needed
    // because the event passes the framework's base class.
    Accept = static_cast<TNvxDataSet&>(DataSet).GetRecordNumber() != abel.front();
  });
  // Marks a record other than the refused one. If the first Abel is record 5, record 1 is marked,
  // and it cannot be an Abel itself.
  const int32_t marked = abel.front() == 1 ? 2 : 1;
  // Starts from no marks, so the final count of 1 shows that Locate neither dropped the earlier
  // mark nor left one of its own.
  ASSERT_EQ(NvxCursorClearMarks(customers->CursorHandle()), 0);
  ASSERT_EQ(NvxCursorAddMarks(customers->CursorHandle(), &marked, 1), 0);
  ASSERT_TRUE(customers->Locate("Name", Text(u"Abel"), {}));
  EXPECT_EQ(customers->GetRecordNumber(), abel[1]);
  EXPECT_EQ(NvxCursorIsMarked(customers->CursorHandle(), marked), 1) << "the mark made before stays";
  EXPECT_EQ(NvxCursorGetMarkCount(customers->CursorHandle()), 1);
}

} // namespace

} // namespace nvx::dataset
