/*
 * Checks the services object through its public calls, then the free functions for slot sets, slot
 * arrays and index field lists. The fixture gives each test its own services object with a
 * language registered, so state recorded by one test does not reach the next. The error tests run
 * in steps: they record an error, read it back, record another and check which parts were
 * replaced. The set and array tests need no services and work on plain values.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "foundation/NvxErrors.h"
#include "foundation/NvxMessages.h"
#include "foundation/NvxSort.h"
#include "foundation/NvxStack.h"
#include "foundation/hvFileSystem.h"
#include "platform/Folders.h"
#include "platform/PathResolve.h"
#include "platform/PrivateTempFolder.h"
#include "storage/NvxLanguageCore.h"
#include "storage/NvxSolver.h"
#include "storage/NvxVariables.h"
#include "tests/storage/ServicesTestSupport.h"

using nvxtest::ServicesTest;

// ---- construction

TEST_F(ServicesTest, StartsWithTheDocumentedSettings) {
  // A second object beside the fixture's own, because the fixture has already set a private folder
  // and a session id on that one.
  TNvxServices fresh(7);
  EXPECT_EQ(fresh.Handle(), 7);
  EXPECT_EQ(fresh.ErrorState(), TNvxServices::kNoError);
  EXPECT_EQ(fresh.ErrorCode(), 0);
  EXPECT_EQ(fresh.DecimalSeparator, ',');
  EXPECT_EQ(fresh.MatchColumnPrefix, 0);
  EXPECT_EQ(fresh.BlobBlockSize, 512);
  EXPECT_EQ(fresh.IndexPageSize, 4096);
  EXPECT_EQ(fresh.CollationName(), "*");
  EXPECT_EQ(fresh.ReadEnabled, 1);
  EXPECT_EQ(fresh.GetTransactionState(), TNvxTransactionState::Idle);
  EXPECT_EQ(fresh.CompareFlags, TNvxCollateFlags::CaseSensitive);
  EXPECT_EQ(fresh.LogLevel(), 0);
  EXPECT_EQ(fresh.Coder(), nullptr);
  EXPECT_EQ(fresh.Solver(), nullptr);
  EXPECT_EQ(fresh.DatabaseFS(), nullptr);
  EXPECT_EQ(fresh.SideFS(), nullptr);
  // The stack, sorter, variables and outside-routine registry exist from the start.
  fresh.Stack().PushString("x");
  EXPECT_EQ(fresh.Stack().PopString(), "x");
  fresh.Variables().CreateSystemVariables();
  // The private folder is a folder of the user's own until the host names another.
  EXPECT_FALSE(fresh.PrivateDir().empty());
  EXPECT_EQ(fresh.PrivateDir().back(), '/');
  // Both sides are normalized first, so that two spellings of one folder cannot pass as different
  // folders.
  EXPECT_NE(platform::NormalizePath(fresh.PrivateDir()), platform::NormalizePath(platform::TempFolder()));
  EXPECT_TRUE(platform::IsPrivateFolder(platform::NormalizePath(fresh.PrivateDir())));
}

// A plain TEST, so no fixture registers a language. The assertion comes first: with a registration
// still in place, the constructor would have no reason to throw.
TEST(ServicesWithoutLanguage, CannotBeCreated) {
  ASSERT_FALSE(NvxLanguageCoreRegistered());
  EXPECT_THROW(TNvxServices(1), ENvxLanguageCoreMissing);
}

// The seed fixes the draw, and the session name is the drawn number in decimal. The id stays below
// 0x7FFFFFFF, so it also fits a signed 32-bit integer.
TEST_F(ServicesTest, SessionIdIsDrawnNonZeroAndNamesTheSession) {
  services->SeedRandom(12345);
  services->DrawSessionId();
  const uint32_t first = services->SessionId;
  EXPECT_NE(first, 0u);
  EXPECT_LT(first, 0x7FFFFFFFu);
  EXPECT_EQ(services->SessionName(), std::to_string(first));
  services->SeedRandom(12345);
  services->DrawSessionId();
  EXPECT_EQ(services->SessionId, first); // seeded: repeatable
}

// Overlong texts are shortened, not refused: 50 characters become 40 for the session name, and 300
// become 256 for the host text.
TEST_F(ServicesTest, HostTextsAreCut) {
  services->SetSessionName(std::string(50, 'n'));
  services->SetHostText1(std::string(300, 'a'));
  EXPECT_EQ(services->SessionName().size(), 40u);
  EXPECT_EQ(services->HostText1().size(), 256u);
}

// A missing separator is added as a slash, while a trailing backslash already counts as one and is
// kept as given.
TEST_F(ServicesTest, PrivateDirEndsInASeparatorAndIsCreated) {
  const std::string folder = dir.File("private/sub");
  services->SetPrivateDir(folder);
  EXPECT_EQ(services->PrivateDir(), folder + "/");
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  services->SetPrivateDir(folder + "\\");
  EXPECT_EQ(services->PrivateDir(), folder + "\\");
}

TEST_F(ServicesTest, BareNamesLiveInTheDatabaseNamesWithAFolderInTheDirectory) {
  ThvOSFileSystem databaseFS;
  ThvOSFileSystem directoryFS;
  ThvFileSystem* database = &databaseFS;
  ThvFileSystem* directory = &directoryFS;
  services->SetDatabaseFileSystem(database);
  services->SetDirectoryFileSystem(directory);
  EXPECT_EQ(services->FileSystemForPath(""), database);
  // A lone backslash names no folder, so it is treated like the empty path. A name before the
  // separator, as in the next case, is what sends the path to the directory.
  EXPECT_EQ(services->FileSystemForPath("\\"), database);
  EXPECT_EQ(services->FileSystemForPath("data\\"), directory);
  EXPECT_EQ(services->FileSystemForPath("/srv/db/"), directory);
  // Both file systems are locals of this test and the services outlive it, so the pointers are
  // taken back before they dangle.
  services->SetDatabaseFileSystem(nullptr);
  services->SetDirectoryFileSystem(nullptr);
}

// ---- error state

TEST_F(ServicesTest, SetErrorRecordsMinusTheCodeWithItsMessage) {
  // The code goes in positive and is kept negated: 37 is read back as -37, while the message is
  // formatted from the positive number.
  services->SetError(37, "kunden.dat");
  EXPECT_EQ(services->ErrorState(), TNvxServices::kEngineError);
  EXPECT_EQ(services->ErrorCode(), -37);
  EXPECT_EQ(services->ErrorArg(), "kunden.dat");
  EXPECT_EQ(services->GetErrorText(), NvxFormatEngineMessage(37, "kunden.dat"));
}

TEST_F(ServicesTest, Code9999LeavesThePreviousErrorIntact) {
  services->SetError(37, "kunden.dat");
  // 9999 is no error of its own: neither its number nor its argument replaces what SetError
  // recorded before.
  services->SetError(9999, "other");
  EXPECT_EQ(services->ErrorCode(), -37);
  EXPECT_EQ(services->ErrorArg(), "kunden.dat");
}

TEST_F(ServicesTest, FailRecordsTheErrorAndGivesMinusItsNumber) {
  // Recording and returning are one step: the result carries the same -37 that ErrorCode then
  // reports, so a caller can return it directly.
  const TNvxResult failed = services->Fail(NvxErr::FileNotFoundOrAccessDenied, "kunden.dat");
  EXPECT_EQ(failed.Raw(), -37);
  EXPECT_EQ(services->ErrorCode(), -37);
  EXPECT_EQ(services->ErrorArg(), "kunden.dat");
  // The error already recorded stands, and the result still fails.
  EXPECT_EQ(services->Fail(NvxErr::RecordedErrorStands, "other").Raw(), -9999);
  EXPECT_EQ(services->ErrorCode(), -37);
  EXPECT_EQ(services->ErrorArg(), "kunden.dat");
}

TEST_F(ServicesTest, ClearErrorEmptiesEverything) {
  // A forced compile error fills the code, argument, source and position together, so the checks
  // below see each of them being emptied.
  services->SetCompileError(25, "x", true, "a\tb", 3);
  services->ClearError();
  EXPECT_EQ(services->ErrorState(), TNvxServices::kNoError);
  EXPECT_EQ(services->ErrorCode(), 0);
  EXPECT_EQ(services->ErrorArg(), "");
  EXPECT_EQ(services->ErrorSource(), "");
  EXPECT_EQ(services->ErrorPos(), 0);
  EXPECT_EQ(services->GetErrorText(), "");
}

TEST_F(ServicesTest, TheFirstCompileErrorKeepsItsSourceUnlessALaterOneIsForced) {
  services->SetCompileError(25, "first", false, "a\tb = 1", 3);
  EXPECT_EQ(services->ErrorState(), TNvxServices::kCompileError);
  EXPECT_EQ(services->ErrorCode(), -25);
  EXPECT_EQ(services->ErrorSource(), "a b = 1"); // tabs become blanks
  EXPECT_EQ(services->ErrorPos(), 3);

  // Without the force flag a later compile error changes nothing: code 25, its source and position
  // 3 all stay.
  services->SetCompileError(50, "second", false, "other", 9);
  EXPECT_EQ(services->ErrorCode(), -25);
  EXPECT_EQ(services->ErrorSource(), "a b = 1");
  EXPECT_EQ(services->ErrorPos(), 3);

  // With the force flag the later error replaces code, argument, source and position as a whole,
  // so the position always belongs to the source beside it.
  services->SetCompileError(50, "third", true, "forced", 7);
  EXPECT_EQ(services->ErrorCode(), -50);
  EXPECT_EQ(services->ErrorArg(), "third");
  EXPECT_EQ(services->ErrorSource(), "forced");
  EXPECT_EQ(services->ErrorPos(), 7);
}

// The engine error carries no source text. The compile error therefore adds its source and changes
// the state, but the code stays -37, which names the first cause.
TEST_F(ServicesTest, ACompileErrorAfterAnEngineErrorKeepsTheEngineErrorButTakesTheSource) {
  services->SetError(37, "file");
  services->SetCompileError(25, "text", false, "source", 2);
  EXPECT_EQ(services->ErrorCode(), -37);
  EXPECT_EQ(services->ErrorSource(), "source");
  EXPECT_EQ(services->ErrorState(), TNvxServices::kCompileError);
}

TEST_F(ServicesTest, CompileErrorsReachTheEvaluator) {
  // The evaluator's error state is the language's: a recording evaluator shows the hand-over.
  struct RecordingSolver : public TNvxSolver {
    using TNvxSolver::TNvxSolver;
    int16_t code = 0;
    std::string arg;
    // Keeps the last hand-over. The argument is copied into a string, as the view may not outlive
    // the call.
    void SetErrorNumber(int16_t Code, std::string_view Arg) override {
      code = Code;
      arg = Arg;
    }
    // From here on the overrides give fixed answers and record nothing.
    int16_t EvaluateForRecord(TNvxRltnIdx, const uint8_t*, TNvxVariant&, std::string_view, int32_t) override { return 0; }
    int16_t ExecuteGuarded(std::string_view, uint8_t, int16_t&, TNvxVariant&) override { return 0; }
    bool EvaluateCondition(int32_t, std::string&, uint16_t&, int16_t&, uint8_t) override { return true; }
    int16_t TestCondition(int32_t, std::string&, uint8_t) override { return 0; }
    uint8_t GetStateFlag() override { return 0; }
    void ResetStateFlag() override {}
    void SetRangeFlag(bool) override {}
    int16_t PositionLinkPath(const uint8_t*, uint8_t, uint8_t*, int16_t&, TNvxRltnIdx&) override { return 0; }
    void AssignFields(std::string&, bool, int16_t&, bool) override {}
    void ModifyRecord(std::string&, uint8_t, int16_t&, TNvxDbContext*) override {}
    bool IsAssignable(uint16_t, uint16_t, bool) override { return true; }
    int16_t ConvertValue(TNvxVariant&, const TNvxVariant&, bool, uint16_t) override { return 0; }
    bool SetStrictTyping(bool) override { return false; }
    int32_t NewObject(uint16_t) override { return 1; }
    uint16_t ClassIdOfName(std::string_view) override { return 0; }
    TNvxDbContext* CurrentContext() override { return nullptr; }
    TNvxDbContext* SwapContext(TNvxDbContext*) override { return nullptr; }
    TNvxAccessor* AccessorOfSlot(TNvxRltnIdx) override { return nullptr; }
  };
  auto solver = std::make_unique<RecordingSolver>(1);
  // The reference is taken before the move, because the services own the evaluator afterwards and
  // the local pointer is then null.
  RecordingSolver& recording = *solver;
  services->SetSolver(std::move(solver));
  services->SetCompileError(25, std::string(300, 'x'), true, "src", 1);
  // The evaluator receives the positive 25, unlike ErrorCode, which would give -25.
  EXPECT_EQ(recording.code, 25);
  EXPECT_EQ(recording.arg.size(), 255u); // handed over as a short string
}

// ---- slot sets and arrays

TEST(RltnSet, MembersAreBitsOfLittleWords) {
  // Number n sits in word n / 32 at bit n % 32. So 1 is bit 1 of word 0, 33 is bit 1 of word 1,
  // and 254 is bit 30 of word 7, which is 0x40000000.
  TNvxRltnSet set;
  RltnSetInclude(set, 1);
  RltnSetInclude(set, 33);
  RltnSetInclude(set, 254);
  EXPECT_EQ(set.Words[0], 0x2u);
  EXPECT_EQ(set.Words[1], 0x2u);
  EXPECT_EQ(set.Words[7], 0x40000000u);
  EXPECT_TRUE(RltnSetContains(set, 33));
  EXPECT_FALSE(RltnSetContains(set, 32));
}

TEST(RltnSet, NumbersOutsideTheSetAreIgnored) {
  TNvxRltnSet set;
  // 256 is the first number past the set. The negative ones must be refused as well, since they
  // would otherwise address words before the array.
  for (int32_t n : {256, 1000, -1, -32768}) {
    RltnSetInclude(set, n);
    EXPECT_FALSE(RltnSetContains(set, n)) << n;
  }
  EXPECT_TRUE(RltnSetIsEmpty(set));
  RltnSetInclude(set, 255);
  RltnSetExclude(set, 511); // 511 mod 256 would be 255: must not touch it
  EXPECT_TRUE(RltnSetContains(set, 255));
}

TEST(RltnSet, SetAlgebra) {
  const TNvxRltnSet a = RltnSetOf(3);
  TNvxRltnSet b = RltnSetOf(5);
  TNvxRltnSet both;
  // Union writes to a third set and leaves both inputs alone, whereas the add and subtract calls
  // below change their first argument.
  RltnSetUnion(a, b, both);
  EXPECT_TRUE(RltnSetContains(both, 3) && RltnSetContains(both, 5));
  EXPECT_TRUE(RltnSetIsSubset(a, both));
  EXPECT_FALSE(RltnSetIsSubset(both, a));
  RltnSetAdd(b, a);
  EXPECT_EQ(b, both);
  RltnSetSubtract(b, a);
  EXPECT_EQ(b, RltnSetOf(5));
  TNvxRltnSet into;
  // Copies the set and adds 7 to the copy, so the source set still lacks 7 afterwards.
  RltnSetIncludeInto(a, 7, into);
  EXPECT_TRUE(RltnSetContains(into, 7));
  EXPECT_FALSE(RltnSetContains(a, 7));
}

// The set can hold 0 and 255, but filling leaves both out. The complement stays within the same
// range, which is why the complement of a full set is empty and that of slot 9 still lacks 0.
TEST(RltnSet, FillAndComplementCoverSlots1To254Only) {
  TNvxRltnSet full;
  RltnSetFill(full);
  EXPECT_FALSE(RltnSetContains(full, 0));
  EXPECT_FALSE(RltnSetContains(full, 255));
  for (int32_t slot = 1; slot <= 254; ++slot) ASSERT_TRUE(RltnSetContains(full, slot)) << slot;
  const TNvxRltnSet rest = RltnSetComplement(RltnSetOf(9));
  EXPECT_FALSE(RltnSetContains(rest, 9));
  EXPECT_FALSE(RltnSetContains(rest, 0));
  EXPECT_TRUE(RltnSetContains(rest, 10));
  EXPECT_EQ(RltnSetComplement(full), TNvxRltnSet{});
}

TEST(RltnArray, AFullSetWrites254EntriesAndNoTerminator) {
  TNvxRltnSet full;
  RltnSetFill(full);
  TNvxRltnArray array;
  // The filler 77 shows any entry the conversion did not write.
  array.fill(77);
  RltnSetToArray(full, array);
  // Entry i holds slot i + 1 up to the last place, so no room is left for a -1. A reader has to
  // stop at the end of the array as well as at a negative entry.
  for (size_t i = 0; i < array.size(); ++i) ASSERT_EQ(array[i], static_cast<TNvxRltnIdx>(i + 1));
}

TEST(RltnArray, AShorterArrayEndsWithMinusOne) {
  // Slot 20 goes in before 4, yet the array lists 4 first: the order is by slot number, not by
  // insertion.
  TNvxRltnSet set = RltnSetOf(20);
  RltnSetInclude(set, 4);
  TNvxRltnArray array;
  array.fill(77);
  RltnSetToArray(set, array);
  EXPECT_EQ(array[0], 4);
  EXPECT_EQ(array[1], 20);
  EXPECT_EQ(array[2], -1);
}

TEST(RltnArray, SearchesEndAtTheFirstNegativeEntry) {
  TNvxRltnArray array{};
  array[0] = 0; // skipped
  array[1] = 8;
  array[2] = -1;
  array[3] = 9; // past the end
  // The zero at the front is skipped but still counts as a place, so slot 8 is found at index 1.
  // Slot 9 stands behind the -1 and is not found.
  EXPECT_EQ(RltnArrayIndexOf(array, 8), 1);
  EXPECT_EQ(RltnArrayIndexOf(array, 9), -1);
  EXPECT_EQ(RltnArrayFirstIn(array, RltnSetOf(8)), 8);
  // 0 means that no entry matched. A set holding only slot 0 gives the same answer, so 0 cannot be
  // read as a hit.
  EXPECT_EQ(RltnArrayFirstIn(array, RltnSetOf(9)), 0);
  EXPECT_EQ(RltnArrayFirstIn(array, RltnSetOf(0)), 0);
}

TEST(IndexFields, ShortListsWidenIntoTheStartOfAFullList) {
  TNvxShortIndexFieldList shortList;
  for (size_t i = 0; i < shortList.size(); ++i) shortList[i] = static_cast<uint8_t>(i + 1);
  TNvxIndexFieldList list;
  // The filler makes the tail visible: the conversion has to write zeros from entry 50 on, not
  // just copy the short list over the front.
  list.fill(0xEE);
  IndexFieldsFromShort(list, shortList);
  EXPECT_TRUE(std::equal(shortList.begin(), shortList.end(), list.begin()));
  EXPECT_TRUE(std::all_of(list.begin() + 50, list.end(), [](uint8_t b) { return b == 0; }));
  ClearIndexFields(list);
  ClearShortIndexFields(shortList);
  EXPECT_EQ(list, TNvxIndexFieldList{});
  EXPECT_EQ(shortList, TNvxShortIndexFieldList{});
}

TEST(HighString, IsARunOfDel) {
  EXPECT_EQ(TNvxServices::HighString(3), "\x7F\x7F\x7F");
  EXPECT_EQ(TNvxServices::HighWideString(2), u"\x7F\x7F");
  // A negative count gives an empty string. Taken as an unsigned length, it would ask for a huge
  // one.
  EXPECT_EQ(TNvxServices::HighString(-1), "");
}
