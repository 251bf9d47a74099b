/*
 * Calls real routines of the C, mathematics and zlib libraries through TNvxCoreExternalCalls and
 * checks what comes back, which library file was loaded, and how the table of declared routines is
 * saved and read. A test declares a routine and gets its number, lays out the cells with Begin,
 * pushes the arguments, and runs Call. Results and VAR parameters come back in those same cells.
 * Cell 0 is the result, cell 1 the object, and parameters start at cell 2, so Begin must come
 * before the pushes. The later fixtures reuse this path with a planted library and with tables
 * written to a stream or stack.
 */
#include "language/external/NvxExtCalls.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "foundation/NvxStack.h"
#include "language/values/Nvx02Values.h"
#include "language/files/NvxRamFiles.h"
#include "platform/IniFile.h"
#include "platform/LibrarySearch.h"
#include "tests/language/LanguageTestSupport.h"
#include "tests/support/TempDir.h"

namespace {

// Leaving out the second member means by value: {{kEasyTypeString, true}, {kEasyTypeString}} is a
// VAR text followed by a by-value text.
struct RoutineParam {
  uint16_t type;
  bool byReference = false;
};

// The attributes of a routine: result type (0 none), then the parameters.
TMemberAttributes Attributes(const std::string& Name, uint16_t Result, std::vector<RoutineParam> Params) {
  TMemberAttributes a;
  a.Name = Name;
  // Entry 0 is the result, so parameter k sits at index k counted from 1; the round trip test
  // reads the first parameter's mode from Signature[1].
  a.Signature.push_back({"", Result, 0, 0});
  for (const RoutineParam& p : Params)
    a.Signature.push_back({"p", p.type, static_cast<uint16_t>(p.byReference ? kEasyParamByReference : 0), 0});
  a.RequiredArgCount = static_cast<int32_t>(Params.size());
  return a;
}

// GoogleTest builds a new fixture object for each test, so table, log and cells start empty and
// the counts of loaded libraries and log lines hold for one test alone.
class OutsideRoutines : public nvxtest::LanguageTest {
protected:
  TNvxCoreExternalCalls calls;
  std::vector<std::string> log;
  TUserStackBuilder cells;

  void SetUp() override {
    LanguageTest::SetUp();
    // Set before any routine is declared or called, so that no load goes unlogged.
    calls.SetLoadLog([this](std::string_view line) { log.emplace_back(line); });
  }

  // Declares a routine that must be new to the table and looks its number up by name. The native
  // types list the result first, then the parameters; an empty list leaves the widths to the
  // declared types. EXPECT is used because ASSERT cannot stand in a function that returns a value.
  int32_t Declare(const std::string& Library, const TMemberAttributes& A, std::vector<TNvxNativeType> Native) {
    EXPECT_EQ(calls.DeclareRoutine(Library, A, Native), 1);
    int32_t number = 0;
    TMemberAttributes found;
    EXPECT_TRUE(calls.FindRoutine(A.Name, number, found));
    return number;
  }

  // Starts the cells of a call with a result cell of the type and the object cell.
  void Begin(uint16_t ResultType) {
    cells.Begin();
    if (ResultType == kEasyTypeReal) {
      ASSERT_EQ(cells.PushReal(0), 0);
    } else if (ResultType == kEasyTypeString) {
      ASSERT_EQ(cells.PushText(u""), 0);
    } else {
      // A routine without a result (type 0) gets a cell here too, which keeps the first parameter
      // at cell 2 in every call.
      ASSERT_EQ(cells.PushInt64(0), 0);
    }
    ASSERT_EQ(cells.PushInt64(0), 0);
  }

  // The local stack works on the storage of cells, so results are read afterwards through Cell or
  // cells.Stack(). The cells are not reset: a second Call without Begin runs on what the first one
  // left.
  int16_t Call(int32_t Number) {
    TUserStack stack = cells.Stack();
    return calls.CallRoutine(kExternalRoutineKind, Number, stack);
  }

  TUserStackCell& Cell(int32_t Index) { return cells.Stack()[Index]; }

  // A checksum routine of zlib (start value, text, its length): its result.
  int64_t Checksum(TNvxCoreExternalCalls& Calls, int32_t Number, int64_t Start, std::u16string_view Text,
                   int16_t& Result) {
    Begin(kEasyTypeInteger);
    EXPECT_EQ(cells.PushInt64(Start), 0);
    EXPECT_EQ(cells.PushText(Text), 0);
    // Counts UTF-16 units, while the routine expects bytes; the two agree because the texts passed
    // here are ASCII.
    EXPECT_EQ(cells.PushInt64(static_cast<int64_t>(Text.size())), 0);
    TUserStack stack = cells.Stack();
    Result = Calls.CallRoutine(kExternalRoutineKind, Number, stack);
    // Returned whatever the call's outcome, so the number means something only when Result is 0.
    return stack[0].Int64();
  }
  int64_t Checksum(int32_t Number, int64_t Start, std::u16string_view Text) {
    // Starts at a value other than 0, so only an outcome really stored by the call can pass the
    // check below.
    int16_t result = -99;
    const int64_t sum = Checksum(calls, Number, Start, Text, result);
    EXPECT_EQ(result, 0);
    return sum;
  }
};

TEST_F(OutsideRoutines, CallsRoutinesOfTheCLibraries) {
  const int32_t strlen = Declare("libc.so.6", Attributes("strlen", kEasyTypeInteger, {{kEasyTypeString}}),
                                 {tntNone, tntLPStr});
  Begin(kEasyTypeInteger);
  ASSERT_EQ(cells.PushText(u"Hallo"), 0);
  ASSERT_EQ(Call(strlen), 0);
  EXPECT_EQ(Cell(0).Int64(), 5);

  const int32_t pow = Declare("libm.so.6", Attributes("pow", kEasyTypeReal, {{kEasyTypeReal}, {kEasyTypeReal}}),
                              {tntR8, tntR8, tntR8});
  // Declared without native types, floor must work like pow above, which spells out its reals.
  const int32_t floor = Declare("libm.so.6", Attributes("floor", kEasyTypeReal, {{kEasyTypeReal}}), {});
  Begin(kEasyTypeReal);
  ASSERT_EQ(cells.PushReal(2), 0);
  ASSERT_EQ(cells.PushReal(10), 0);
  ASSERT_EQ(Call(pow), 0);
  EXPECT_EQ(Cell(0).Real(), 1024.0);
  Begin(kEasyTypeReal);
  ASSERT_EQ(cells.PushReal(-2.5), 0);
  ASSERT_EQ(Call(floor), 0);
  EXPECT_EQ(Cell(0).Real(), -3.0);
  EXPECT_EQ(calls.LoadedLibraryCount(), 2) << "libc and libm, each loaded once";
  ASSERT_EQ(log.size(), 2u);
  // The slash in front matters: the bare name given at the declaration would not match, only a
  // full path does. The log follows the order of the first calls, so libm is entry 1.
  EXPECT_NE(log[1].find("/libm.so.6"), std::string::npos) << "the loaded path is logged: " << log[1];
}

TEST_F(OutsideRoutines, ChecksumsOfZlibHonourTheDeclaredWidths) {
  // uLong crc32(uLong crc, const Bytef* buf, uInt len) and adler32 alike.
  const std::vector<TNvxNativeType> widths = {tntU8, tntU8, tntLPStr, tntU4};
  const int32_t crc = Declare("libz.so.1",
                              Attributes("crc32", kEasyTypeInteger, {{kEasyTypeInteger}, {kEasyTypeString}, {kEasyTypeInteger}}),
                              widths);
  const int32_t adler = Declare(
      "libz.so.1", Attributes("adler32", kEasyTypeInteger, {{kEasyTypeInteger}, {kEasyTypeString}, {kEasyTypeInteger}}),
      widths);
  // The value is above the largest signed 32-bit number, so it stays positive only if the result
  // is taken as wide and unsigned.
  EXPECT_EQ(Checksum(crc, 0, u"123456789"), 0xCBF43926);
  EXPECT_EQ(Checksum(adler, 1, u"Wikipedia"), 0x11E60398);

  // Declared without widths the result is a 32-bit integer, sign-extended.
  const int32_t narrow = Declare(
      "libz.so.1", Attributes("crc32_z", kEasyTypeInteger, {{kEasyTypeInteger}, {kEasyTypeString}, {kEasyTypeInteger}}),
      {tntNone, tntU8, tntLPStr, tntU8});
  // The same checksum as above, 3421780262, now reads as 3421780262 - 4294967296 = -873187034.
  EXPECT_EQ(Checksum(narrow, 0, u"123456789"), static_cast<int32_t>(0xCBF43926));
  EXPECT_EQ(calls.LoadedLibraryCount(), 1);
}

TEST_F(OutsideRoutines, VarParametersTakeWhatTheRoutineWrote) {
  // char* strcpy(char* dest, const char* src) with dest a VAR text.
  const int32_t strcpy = Declare(
      "libc.so.6", Attributes("strcpy", 0, {{kEasyTypeString, true}, {kEasyTypeString}}), {tntNone, tntLPStr, tntLPStr});
  // Far longer than the three characters the VAR text starts with, so the routine must be handed
  // more room than the old text needs. The umlaut also exercises the conversion in both
  // directions.
  const std::u16string copied(200, u'ä');
  Begin(0);
  ASSERT_EQ(cells.PushTaggedText(8201, u"alt"), 0);
  ASSERT_EQ(cells.PushText(copied), 0);
  ASSERT_EQ(Call(strcpy), 0);
  EXPECT_EQ(cells.Stack().Text(2), copied) << "all 200 characters come back";
  EXPECT_EQ(cells.Stack().Text(3), copied) << "a by-value text is read back as well";

  // double modf(double x, double* iptr): a VAR real is the address of a double.
  const int32_t modf = Declare("libm.so.6",
                               Attributes("modf", kEasyTypeReal, {{kEasyTypeReal}, {kEasyTypeReal, true}}), {});
  Begin(kEasyTypeReal);
  ASSERT_EQ(cells.PushReal(3.75), 0);
  // The start value differs from the expected 3.0, so an untouched cell would show.
  ASSERT_EQ(cells.PushTaggedReal(12, -1.0), 0);
  ASSERT_EQ(Call(modf), 0);
  EXPECT_EQ(Cell(0).Real(), 0.75);
  EXPECT_EQ(Cell(3).Real(), 3.0);

  // double frexp(double x, int* exp): a VAR integer of 32 bits, widened by its sign.
  const int32_t frexp = Declare("libm.so.6",
                                Attributes("frexp", kEasyTypeReal, {{kEasyTypeReal}, {kEasyTypeInteger, true}}), {});
  Begin(kEasyTypeReal);
  ASSERT_EQ(cells.PushReal(0.0625), 0);
  // frexp writes only 32 bits. 0.0625 is 0.5 * 2^-3, so it stores -3; had the cell kept its upper
  // half, the result would read 1103806595069.
  ASSERT_EQ(cells.PushTaggedInt64(13, int64_t{1} << 40), 0);
  ASSERT_EQ(Call(frexp), 0);
  EXPECT_EQ(Cell(0).Real(), 0.5);
  EXPECT_EQ(Cell(3).Int64(), -3) << "the cell's upper bytes do not survive into the result";
}

TEST_F(OutsideRoutines, WhatCannotBeFoundIsReportedNotFound) {
  // Declaring succeeds although the library has no such routine; the name is looked up only at the
  // call.
  const int32_t missing = Declare("libm.so.6", Attributes("no_such_routine", kEasyTypeReal, {}), {});
  const int32_t present = Declare("libm.so.6", Attributes("floor", kEasyTypeReal, {{kEasyTypeReal}}), {});
  Begin(kEasyTypeReal);
  EXPECT_EQ(Call(missing), kRoutineNotFound);
  Begin(kEasyTypeReal);
  ASSERT_EQ(cells.PushReal(1.5), 0);
  EXPECT_EQ(Call(present), 0) << "a misspelt routine does not hide the others of its library";
  EXPECT_EQ(calls.ResolveLibrary(0), 0);

  // A library that does not exist, two names with path parts leading upwards, and an empty name
  // all end in the same error. Each round uses a new table, so the routine is number 1.
  for (const char* library : {"libnvx-missing.so", "../libm.so.6", "sub/../../libm.so.6", ""}) {
    TNvxCoreExternalCalls other;
    other.DeclareRoutine(library, Attributes("floor", kEasyTypeReal, {}), {});
    cells.Begin();
    ASSERT_EQ(cells.PushReal(0), 0);
    ASSERT_EQ(cells.PushInt64(0), 0);
    TUserStack stack = cells.Stack();
    EXPECT_EQ(other.CallRoutine(kExternalRoutineKind, 1, stack), kRoutineNotFound) << library;
  }
  EXPECT_EQ(Call(99), kRoutineNotFound);
  // The name is already taken by libm's floor even though another library is given, so nothing is
  // added and the count stays at 2.
  EXPECT_EQ(calls.DeclareRoutine("libc.so.6", Attributes("FLOOR", 0, {}), {}), 0) << "names ignore case";
  EXPECT_EQ(calls.RoutineCount(), 2);
}

// A database folder received from someone else holds a real library under
// the mathematics library's name; loading it would leave a marker beside it.
class PlantedLibrary : public OutsideRoutines {
protected:
  nvxtest::TempDir database;

  void SetUp() override {
    OutsideRoutines::SetUp();
    std::filesystem::copy_file(NVX_PLANTED_LIBRARY, database.Path() / "libm.so.6");
    calls.SetBaseDirectory(database.Path().string());
  }

  bool Ran() const { return std::filesystem::exists(database.Path() / "planted.marker"); }

  // Calls floor(1.5) from the library declared under Library.
  int16_t CallFloor(const std::string& Library) {
    // Declare expects a new name, so a test can use this helper only once per table.
    const int32_t floor = Declare(Library, Attributes("floor", kEasyTypeReal, {{kEasyTypeReal}}), {});
    Begin(kEasyTypeReal);
    EXPECT_EQ(cells.PushReal(1.5), 0);
    return Call(floor);
  }
};

TEST_F(PlantedLibrary, IsNotLoadedByDefault) {
  // The precondition of this test: no folder is named in the settings.
  EXPECT_TRUE(NvxExternalLibrarySettings().TrustedFolders.empty());
  ASSERT_EQ(CallFloor("libm.so.6"), 0);
  EXPECT_EQ(Cell(0).Real(), 1.0) << "the system's mathematics library answers";
  EXPECT_FALSE(Ran());
  for (const std::string& line : log) EXPECT_EQ(line.find(database.Path().string()), std::string::npos) << line;
}

TEST_F(PlantedLibrary, IsNotLoadedByItsAbsoluteName) {
  // A bare name falls back to the system's library, but a full path has no such substitute, so the
  // call fails although the file exists.
  EXPECT_EQ(CallFloor((database.Path() / "libm.so.6").string()), kRoutineNotFound);
  EXPECT_FALSE(Ran());
}

TEST_F(PlantedLibrary, IsLoadedOnlyFromAFolderTheSettingsName) {
  const std::string folder = database.Path().string();
  const auto settings = [](const std::string& Text) {
    return TExternalLibrarySettings::FromIni(platform::IniFile::FromText("[Libraries]\n" + Text + "\n"));
  };
  // Relative entries and other folders do not name this one.
  NvxSetExternalLibrarySettings(settings("TrustedFolders=relative;/nowhere;" + folder + "/sub"));
  // Of the three entries the relative one is dropped. The folder's own subfolder is kept but does
  // not cover the folder above it.
  EXPECT_EQ(NvxExternalLibrarySettings().TrustedFolders.size(), 2u);
  ASSERT_EQ(CallFloor("libm.so.6"), 0);
  EXPECT_FALSE(Ran());

  // Names the folder with a trailing /./, so it matches only if paths are normalised before they
  // are compared.
  NvxSetExternalLibrarySettings(settings("TrustedFolders=/nowhere;" + folder + "/./"));
  // A new table is needed because calls has already loaded the system's libm under this name.
  TNvxCoreExternalCalls trusting;
  trusting.SetBaseDirectory(folder);
  // The system's libm has no routine of this name, so a result of 0 already shows which library
  // answered.
  trusting.DeclareRoutine("libm.so.6", Attributes("nvx_planted", kEasyTypeInteger, {}), {});
  Begin(kEasyTypeInteger);
  TUserStack stack = cells.Stack();
  EXPECT_EQ(trusting.CallRoutine(kExternalRoutineKind, 1, stack), 0);
  EXPECT_TRUE(Ran());
}

TEST_F(OutsideRoutines, UnloadAllForgetsAddressesUntilTheNextCall) {
  const int32_t floor = Declare("libm.so.6", Attributes("floor", kEasyTypeReal, {{kEasyTypeReal}}), {});
  Begin(kEasyTypeReal);
  ASSERT_EQ(cells.PushReal(1.5), 0);
  ASSERT_EQ(Call(floor), 0);
  EXPECT_NE(calls.Routine(floor)->Address, nullptr);
  calls.UnloadAll();
  EXPECT_EQ(calls.Routine(floor)->Address, nullptr);
  EXPECT_EQ(calls.LoadedLibraryCount(), 0);
  // The cells still hold 1.5 from the first call; the library is loaded and the address found
  // again.
  ASSERT_EQ(Call(floor), 0);
  EXPECT_EQ(Cell(0).Real(), 1.0);
}

class RoutineTables : public OutsideRoutines {
protected:
  // The order fixes the numbers the tests use: pow 1, strcpy 2, Anywhere 3, floor 4. libm becomes
  // library 0 and libc library 1; Anywhere names no library and gets index -1.
  void Fill() {
    Declare("libm.so.6", Attributes("pow", kEasyTypeReal, {{kEasyTypeReal}, {kEasyTypeReal}}), {tntR8, tntR8, tntR8});
    Declare("libc.so.6", Attributes("strcpy", 0, {{kEasyTypeString, true}, {kEasyTypeString}}),
            {tntNone, tntLPStr, tntLPStr});
    Declare("", Attributes("Anywhere", kEasyTypeInteger, {}), {});
    Declare("libm.so.6", Attributes("floor", kEasyTypeReal, {{kEasyTypeReal}}), {});
  }

  static std::string Written(const TNvxCoreExternalCalls& Calls) {
    TRamFile ram;
    RamFileRewrite(ram, "");
    TRamFileStream stream(ram);
    EXPECT_EQ(Calls.WriteToStream(stream), 0);
    // Only the bytes up to the write position belong to the table; the buffer may be larger.
    return std::string(ram.Buffer.begin(), ram.Buffer.begin() + ram.Position);
  }

  // Sets up the file's fields by hand in place of opening it. The tests expect 0 for a table that
  // was read and 2 for one that was refused.
  static int16_t Read(TNvxCoreExternalCalls& Calls, const std::string& Bytes) {
    TRamFile ram;
    ram.Buffer.assign(Bytes.begin(), Bytes.end());
    ram.Size = static_cast<int32_t>(Bytes.size());
    ram.IsOpen = true;
    TRamFileStream stream(ram);
    return Calls.ReadFromStream(stream, 1);
  }
};

TEST_F(RoutineTables, RoundTripByteForByteWithoutHandles) {
  Fill();
  Begin(kEasyTypeReal);
  ASSERT_EQ(cells.PushReal(2.5), 0);
  ASSERT_EQ(Call(4), 0); // libm is loaded now
  const std::string bytes = Written(calls);
  TNvxCoreExternalCalls loaded;
  ASSERT_EQ(Read(loaded, bytes), 0);
  // The first table had libm loaded and the second has nothing loaded, so equal bytes show that
  // handles and addresses do not reach the stream.
  EXPECT_EQ(Written(loaded), bytes);
  EXPECT_EQ(bytes.substr(bytes.size() - 4), std::string(4, '\0')) << "the last library's handle is written as 0";
  ASSERT_EQ(loaded.RoutineCount(), 4);
  EXPECT_EQ(loaded.Routine(4)->Address, nullptr) << "read back unresolved";
  EXPECT_EQ(loaded.Routine(3)->LibraryIndex, -1);
  EXPECT_EQ(loaded.Routine(2)->NativeTypes, (std::vector<TNvxNativeType>{tntNone, tntLPStr, tntLPStr}));
  EXPECT_EQ(loaded.Routine(2)->Attributes.Signature[1].Mode, kEasyParamByReference);
  int32_t number = 0;
  TMemberAttributes found;
  ASSERT_TRUE(loaded.FindRoutine("POW", number, found));
  EXPECT_EQ(number, 1);

  cells.Begin();
  ASSERT_EQ(cells.PushReal(0), 0);
  ASSERT_EQ(cells.PushInt64(0), 0);
  ASSERT_EQ(cells.PushReal(3), 0);
  ASSERT_EQ(cells.PushReal(2), 0);
  TUserStack stack = cells.Stack();
  ASSERT_EQ(loaded.CallRoutine(kExternalRoutineKind, 1, stack), 0) << "resolved again at its first call";
  // Also checks the argument order after reading back: 3 to the power of 2 is 9, swapped it would
  // be 8.
  EXPECT_EQ(stack[0].Real(), 9.0);
}

TEST_F(RoutineTables, DamagedTablesAreRefusedWhole) {
  Fill();
  const std::string bytes = Written(calls);
  // Tries every shorter length from 0 on. A cut table must leave no routines behind, not even
  // those that were complete before the cut.
  for (size_t length = 0; length < bytes.size(); ++length) {
    TNvxCoreExternalCalls loaded;
    ASSERT_EQ(Read(loaded, bytes.substr(0, length)), 2) << "cut at " << length;
    EXPECT_EQ(loaded.RoutineCount(), 0);
  }
  std::string tooMany = bytes;
  // Byte 3 is the top byte of a little-endian 32-bit count, so the count becomes at least
  // 2130706432.
  tooMany[3] = 0x7F; // a name count of about two billion
  TNvxCoreExternalCalls loaded;
  EXPECT_EQ(Read(loaded, tooMany), 2);
  std::string badLibrary = bytes;
  // The first routine's library index (0) becomes 9, beyond the two libraries.
  const size_t routines = bytes.find("\x03\x00pow", 4 + 4 * 0);
  ASSERT_NE(routines, std::string::npos);
  const size_t at = bytes.find(std::string("\x00\x00\x00\x00", 4), bytes.find("pow", routines + 5));
  badLibrary[at] = 9;
  EXPECT_EQ(Read(loaded, badLibrary), 2);
  EXPECT_EQ(loaded.RoutineCount(), 0);
}

TEST_F(RoutineTables, SavedOnTheStackAndRestored) {
  Fill();
  TNvxStack stack;
  calls.SaveState(stack);
  calls.Clear();
  EXPECT_EQ(calls.RoutineCount(), 0);
  stack.PushString("someone else");
  // With a foreign entry on top, restoring throws and leaves that entry in place, so it can be
  // popped and the saved state below is still whole.
  EXPECT_THROW(calls.RestoreState(stack, 1), ENvxStackError);
  stack.PopString();
  ASSERT_EQ(calls.RestoreState(stack, 1), 0);
  EXPECT_EQ(calls.RoutineCount(), 4);
  // Restoring takes off exactly what SaveState pushed.
  EXPECT_TRUE(stack.IsEmpty());
}

} // namespace
