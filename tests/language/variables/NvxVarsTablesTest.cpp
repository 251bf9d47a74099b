/*
 * Checks how a TNvxCoreVariables store writes its units, variables and procedures to a RAM file
 * and reads them back. Fill builds a store with varied content, Write turns it into bytes, and
 * Read feeds bytes, whole, shortened or altered, into a separate store. The program version comes
 * first, then units, variables and procedures, and reading must keep that order because the tables
 * simply follow one another. A result of 0 means success; the refusals expected here are 1 for a
 * count above a limit, 2 for damaged content and 29 for a wrong version.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "foundation/NvxSort.h"
#include "foundation/NvxStack.h"
#include "language/values/Nvx02Values.h"
#include "language/variables/NvxVars.h"
#include "language/variables/NvxVarsStatistics.h"
#include "tests/language/LanguageTestSupport.h"

namespace {

// A store with one of everything a compiled program holds.
// A second store, as another program run would have.
struct OtherStore {
  // Members are constructed in this order and destroyed in reverse, so the stack exists before the
  // sorter and both exist before the store built from them. Reordering the fields would pass a
  // constructor an object that does not exist yet.
  TNvxStack stack;
  TNvxSorter sorter{stack};
  TNvxCoreVariables store{stack, sorter};
};

class ProgramTables : public nvxtest::StoreTest {
protected:

  // Returns void because ASSERT_EQ leaves a function with a bare return. The round trip test
  // relies on the order of declarations: variable 1 already exists, so the constants take slots 2
  // to 7, "zahl" 8, "weg" 9, "werte" 10, the formula 11, the statistic 12 and the aggregate 13.
  void Fill() {
    int16_t error = 0;
    store.AddUnit("main.mod", "/projekt/main.mod", error, kUnitModule, "text one", "text two");
    store.AddUnit("liste.job", "/projekt/liste.job", error, kUnitJob, "", "");
    store.AddUnit("kunde.mod", "/projekt/kunde.mod", error, kUnitKeepsDefinitions, "", "");
    TNvxEasyUnit& job = *store.GetUnit(2);
    job.ReportBlock.Settings.fill(0xA5);
    job.ReportBlock.Value.SetString(u"Gruppe Ä");
    job.Settings[35] = 9;
    job.UnitBlock[0] = 1;
    job.UnitBlock[539] = 2;
    // Indexes start at 0, so the upper bounds 3 and 4 give (3 + 1) * (4 + 1) = 20 elements, the
    // count expected after loading unit 3.
    TNvxArrayBounds bounds;
    ASSERT_EQ(TNvxArrayBounds::Make(std::vector<int32_t>{3, 4}, kEasyTypeReal, bounds), 0);
    TNvxCoreVariables::AppendLocalVarDef(store.GetUnit(3)->LocalDefs, "Feld", bounds, {}, 0, kArrayKind,
                                         kEasyTypeReal);
    store.SetCurrentUnit(1);

    TNvxEasyProc* p = store.AddProcedure("Rechne", error);
    p->SetStrict(true);
    p->CodePosition = 1234;
    p->ResultType = kEasyTypeReal;
    p->ParamCount = 2;
    store.AddLocalDefinition(*p, "a", {}, {}, kVarByReference, kSingleKind, kEasyTypeInteger);
    store.AddLocalDefinition(*p, "liste", bounds, {}, kVarByReference, kArrayKind, kEasyTypeReal);
    store.AddLocalDefinition(*p, "summe", {}, RltnSetOf(4), kVarStatistic, kStatisticKind, kEasyTypeReal);
    store.AddProcedure("Leer", error);

    TNvxVariant value;
    value.SetInteger(-7);
    store.DeclareConstant("MinusSieben", value);
    value.SetReal(2.5);
    store.DeclareConstant("Halb", value);
    value.SetString(u"Grüße");
    store.DeclareConstant("Gruss", value);
    value.SetTime(36'000'000'000);
    store.DeclareConstant("Stunde", value);
    value.SetDate(738'000);
    store.DeclareConstant("Tag", value);
    // The date packs the year above bit 9, the month above bit 5 and the day into the low five
    // bits; 43,200,000 milliseconds are 12 hours, which gives 29.02.2024_12:00:00.000 as text.
    value.SetTimeStamp({(2024 << 9) | (2 << 5) | 29, 43'200'000});
    store.DeclareConstant("Mittag", value);
    store.DeclareVariable("zahl", false, kEasyTypeInteger);
    const int32_t hole = store.DeclareVariable("weg", false, kEasyTypeInteger);
    store.DeclareArray("werte", false, bounds, kEasyTypeReal);
    const int32_t formula = store.DeclareDefinedVariable("formel", RltnSetOf(3));
    // The length is passed explicitly because the code ends in a zero byte, which a string built
    // from the bare literal would lose.
    store.DefineVariable(formula, std::string("\xFF\x02\x00", 3));
    store.DeclareStatisticFunction(std::string("\xE3\x04\x01\xFF\x02\x00", 6), kEasyTypeReal, RltnSetOf(2));
    // The class number sits in the two bytes after the first, low byte first: 0xE8 + 0x03 * 256 =
    // 1000, the ClassId expected after loading.
    const std::string aggregate = {static_cast<char>(236), static_cast<char>(0xE8), static_cast<char>(0x03)};
    store.AddVariable(std::make_unique<TNvxUserAggregate>(aggregate, "step", "start", 5, kEasyTypeInteger));
    // Freed after all other declarations, since a later one would reuse slot 9 and the written
    // table would have no hole.
    store.FreeVariable(hole);
  }

  static std::string Write(const TNvxCoreVariables& Store) {
    TRamFile ram;
    RamFileRewrite(ram, "");
    EXPECT_TRUE(WriteProgramVersion(ram));
    EXPECT_EQ(Store.WriteUnits(ram), 0);
    EXPECT_EQ(Store.WriteVariables(ram), 0);
    EXPECT_EQ(Store.WriteProcedures(ram), 0);
    // Copies up to Position, the end of what was written, so that spare room in the buffer cannot
    // enter the comparison.
    return std::string(ram.Buffer.begin(), ram.Buffer.begin() + ram.Position);
  }

  static TRamFile Loaded(const std::string& Bytes) {
    TRamFile ram;
    ram.Buffer.assign(Bytes.begin(), Bytes.end());
    ram.Size = static_cast<int32_t>(Bytes.size());
    ram.IsOpen = true;
    return ram;
  }

  // Reads the three tables in the order written: the first failure's result, else 0.
  static int16_t Read(TNvxCoreVariables& Store, const std::string& Bytes) {
    TRamFile ram = Loaded(Bytes);
    if (const int16_t version = CheckProgramVersion(ram); version != 0) return version;
    if (const int16_t r = Store.ReadUnits(ram); r != 0) return r;
    if (const int16_t r = Store.ReadVariables(ram); r != 0) return r;
    return Store.ReadProcedures(ram);
  }
};

TEST_F(ProgramTables, RoundTripByteForByte) {
  Fill();
  const std::string first = Write(store);
  OtherStore other;
  TNvxCoreVariables& loaded = other.store;
  ASSERT_EQ(Read(loaded, first), 0);
  // Writing the loaded store again compares every stored byte at once; the checks below add what
  // equal bytes cannot show, such as fields that are not stored or are set on loading.
  EXPECT_EQ(Write(loaded), first);

  EXPECT_EQ(loaded.UnitCount(), 3);
  EXPECT_EQ(loaded.GetUnit(2)->State, kUnitCompiled);
  EXPECT_EQ(loaded.GetUnit(2)->ReportBlock.Value.Text(), u"Gruppe Ä");
  EXPECT_EQ(loaded.GetUnit(2)->UnitBlock[539], 2);
  EXPECT_EQ(loaded.GetUnit(1)->Text1, "") << "the unit texts are not stored";
  EXPECT_EQ(loaded.GetUnit(3)->LocalDefs.at(0).Bounds.ElementCount(), 20);

  EXPECT_EQ(loaded.Top(), store.Top());
  EXPECT_EQ(loaded.GetVariable(9), nullptr) << "the emptied slot stays empty";
  TNvxVariant value;
  int16_t level = 0;
  ASSERT_EQ(loaded.GetValue(4, 3, level, value), 0);
  EXPECT_EQ(value.Text(), u"Grüße") << "constants keep their values";
  ASSERT_EQ(loaded.GetValue(7, 3, level, value), 0);
  EXPECT_EQ(value.ToString(), "29.02.2024_12:00:00.000");
  for (const int32_t number : {11, 12, 13}) ASSERT_NE(loaded.GetVariable(number), nullptr) << number;
  const TNvxDefVariable* formula = loaded.GetVariable(11)->AsFormula();
  ASSERT_NE(formula, nullptr);
  EXPECT_EQ(formula->Definition(), std::string("\xFF\x02\x00", 3));
  EXPECT_EQ(formula->Dependencies, RltnSetOf(3));
  const TNvxStatisticFunction* statistic = loaded.GetVariable(12)->AsStatistic();
  ASSERT_NE(statistic, nullptr);
  EXPECT_TRUE(statistic->Active);
  EXPECT_FALSE(statistic->HasValue);
  const TNvxUserAggregate* aggregate = loaded.GetVariable(13)->AsUserAggregate();
  ASSERT_NE(aggregate, nullptr) << "a user aggregate stays one";
  EXPECT_EQ(aggregate->StepCode, "step");
  EXPECT_EQ(aggregate->StartCode, "start");
  EXPECT_EQ(aggregate->ObjectHandle, 0) << "its object is made when it first runs";
  EXPECT_EQ(aggregate->ClassId(), 1000);

  ASSERT_EQ(loaded.ProcedureCount(), 2);
  const TNvxEasyProc& p = *loaded.GetProcedure(1);
  EXPECT_TRUE(p.IsStrict());
  EXPECT_EQ(p.CodePosition, 1234);
  EXPECT_EQ(p.LocalDefs.size(), 3u);
  EXPECT_EQ(p.LocalDefs[2].Dependencies, RltnSetOf(4));
  // Both parameters are by reference: the Integer gives "i" and the array "A". The third
  // definition, "summe", lies beyond ParamCount 2 and adds nothing.
  EXPECT_EQ(loaded.GetProcedureSignature(1), "iA");
}

TEST_F(ProgramTables, LayoutOfAVariableTable) {
  // Written by hand from the format note: one constant, one array.
  store.Reset();
  // Reset has removed the input variable as well, so the table's count is 2 and not 3.
  TNvxVariant value;
  value.SetInteger(258);
  store.DeclareConstant("k", value);
  TNvxArrayBounds bounds;
  TNvxArrayBounds::Make(std::vector<int32_t>{2}, kEasyTypeInteger, bounds);
  store.DeclareArray("a", false, bounds, kEasyTypeInteger);
  TRamFile ram;
  RamFileRewrite(ram, "");
  ASSERT_EQ(store.WriteVariables(ram), 0);
  std::string expected("\x02\x00", 2);                             // count
  expected += std::string("\x01\x00\x10", 3);                      // kind 1, flags 16
  expected += std::string("\x01\x00\x00\x00k\x01\x00\x00", 8);     // name, Integer, unit 0
  expected += std::string(32, '\0');                               // dependency set
  expected += std::string("\x02\x01\0\0\0\0\0\0", 8);              // the value 258
  expected += std::string("\x02\x00\x02", 3);                      // kind 2, flags 2
  // The literal is split before "a" because that letter is a hex digit: unsplit, the escape would
  // swallow it and yield one byte 0x0A. The "k" above needs no split.
  expected += std::string("\x01\x00\x00\x00" "a\x01\x00\x00", 8);  // name, Integer, unit 0
  // The byte size is (2 + 1) * 8 = 24. The expected bytes end with this descriptor, so an array is
  // stored by its shape and without its elements.
  std::string descriptor(52, '\0');                                // bounds: 2, element size 8, 24 bytes, 1 dimension
  descriptor[0] = 2;
  descriptor[40] = 8;
  descriptor[44] = 24;
  descriptor[48] = 1;
  expected += descriptor;
  EXPECT_EQ(std::string(ram.Buffer.begin(), ram.Buffer.begin() + ram.Position), expected);
}

TEST_F(ProgramTables, EveryTruncationIsRefused) {
  Fill();
  const std::string bytes = Write(store);
  // Stops one byte short of the full length, which the round trip test shows to be accepted. Each
  // cut gets a fresh store, so tables loaded before one failure cannot influence the next.
  for (size_t length = 0; length < bytes.size(); ++length) {
    OtherStore other;
    ASSERT_NE(Read(other.store, bytes.substr(0, length)), 0) << "cut at " << length;
  }
}

TEST_F(ProgramTables, CountsAboveTheLimitsAreRefused) {
  // Builds a table of a two-byte count, low byte first, and 64 zero bytes: 8193 becomes 01 20.
  const auto table = [](uint16_t count) {
    std::string bytes(2, '\0');
    bytes[0] = static_cast<char>(count & 0xFF);
    bytes[1] = static_cast<char>(count >> 8);
    return Loaded(bytes + std::string(64, '\0'));
  };
  TRamFile ram = table(8193);
  EXPECT_EQ(store.ReadVariables(ram), 1);
  ram = table(5001);
  EXPECT_EQ(store.ReadProcedures(ram), 1);
  ram = table(501);
  EXPECT_EQ(store.ReadUnits(ram), 1);
  ram = table(0xFFFF);
  EXPECT_EQ(store.ReadUnits(ram), 2) << "a negative unit count";
  ram = table(500);
  EXPECT_EQ(store.ReadUnits(ram), 2) << "500 units that are not there";
  int16_t error = 0;
  store.AddUnit("present", "", error, 0, "", "");
  ram = table(500);
  // The sum 1 + 500 exceeds the limit of 500. Result 1 instead of 2 shows that this is checked
  // before the absent entries are read.
  EXPECT_EQ(store.ReadUnits(ram), 1) << "500 more than the one present";
  EXPECT_EQ(store.UnitCount(), 1);
  // The count is 3, then come two empty slots of kind 0 and a third entry of kind 9, which does
  // not exist.
  std::string holesThenKind9("\x03\x00\x00\x00\x00\x00\x09\x00", 8);
  ram = Loaded(holesThenKind9);
  EXPECT_EQ(store.ReadVariables(ram), 2);
  EXPECT_EQ(store.Top(), 0) << "nothing read is half-entered";
}

TEST_F(ProgramTables, DamagedContentIsRefused) {
  Fill();
  const std::string good = Write(store);
  {
    OtherStore other;
    std::string bytes = good;
    bytes[0] = 0x21; // a program file of the other version
    EXPECT_EQ(Read(other.store, bytes), 29);
  }
  // One variable of each kind with one field damaged.
  const auto variableTable = [](int16_t kind, uint8_t flags, int16_t type, const std::string& rest) {
    // A complete table of one variable named "v": count, kind, flags, name length and name, type,
    // unit 0. The caller's rest follows, so a case can damage a single field.
    std::string bytes("\x01\x00", 2);
    bytes += static_cast<char>(kind & 0xFF);
    bytes += static_cast<char>(kind >> 8);
    bytes += static_cast<char>(flags);
    bytes += std::string("\x01\x00\x00\x00v", 5);
    bytes += static_cast<char>(type & 0xFF);
    bytes += static_cast<char>(type >> 8);
    bytes += '\0';
    return bytes + rest;
  };
  // Bound 3 means 4 elements of 8 bytes, 32 in all; the stated 99 contradicts that and must be
  // refused, not used as a size.
  std::string badBounds(52, '\0');
  badBounds[0] = 3;
  badBounds[40] = 8;
  badBounds[44] = 99; // not 4 * 8
  badBounds[48] = 1;
  const std::string cases[] = {
      variableTable(6, 0, 1, std::string(32, '\0')),      // no such kind
      variableTable(-1, 0, 1, std::string(32, '\0')),
      variableTable(1, 0, 11, std::string(32, '\0')),     // a single variable of byte text
      variableTable(3, 8, 0, std::string(32, '\0')),
      variableTable(2, 2, 1, badBounds),
      variableTable(2, 2, 8, std::string(52, '\0')),      // an array of automation objects
  };
  for (const std::string& bytes : cases) {
    OtherStore other;
    TRamFile ram = Loaded(bytes);
    EXPECT_EQ(other.store.ReadVariables(ram), 2);
    EXPECT_EQ(RamFileError(), 2);
  }
  // A procedure that claims more parameters than it has definitions.
  std::string procedure("\x01\x00\x01\x00\x00\x00P\x00\x00\x01\x00\x00\x00\x00\x03\x00\x00\x00", 18);
  // The parameter count of 3 in the bytes above then stands against zero definitions.
  procedure += std::string(4, '\0'); // the definition list ends at once
  OtherStore other;
  TRamFile ram = Loaded(procedure);
  EXPECT_EQ(other.store.ReadProcedures(ram), 2);
  EXPECT_EQ(other.store.ProcedureCount(), 0);
}

TEST_F(ProgramTables, MutatedFilesNeverCrash) {
  Fill();
  const std::string good = Write(store);
  // The fixed seed makes each run produce the same mutations, so a failure can be repeated.
  std::mt19937 random(20240229);
  for (int round = 0; round < 400; ++round) {
    std::string bytes = good;
    const int flips = 1 + static_cast<int>(random() % 4);
    for (int i = 0; i < flips; ++i) bytes[random() % bytes.size()] = static_cast<char>(random());
    OtherStore other;
    // Either result of Read is allowed, as a changed byte may still be valid or even equal the old
    // one. The expectations inside Write do the checking for accepted input.
    if (Read(other.store, bytes) == 0) Write(other.store); // what was accepted can be written again
  }
}

} // namespace
