// Index files: description helpers, where key count, flags and description
// sit in the file, the owner's lock callbacks around every tree call, the
// distinct-keys flag, and the errors an owner is told.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "tests/foundation/FaultInjectingFileSystem.h"
#include "tests/storage/BTreeTestSupport.h"
#include "storage/NvxIndexFile.h"

namespace btreetest {
namespace {

// These codes are also the type bytes found in the index file, so the layout tests can compare
// them with raw file contents.
constexpr uint8_t kLongInt = 16, kFloat = 3, kString = 1;

// Parts are numbered from 1, hence the increment before the call. The description starts zeroed,
// and a blank part ends the list, so the slots after the last given part need no further work.
TNvxIndexDesc Desc(std::initializer_list<TNvxIndexPart> Parts) {
  TNvxIndexDesc desc{};
  int32_t i = 0;
  for (const TNvxIndexPart& part : Parts) NvxSetIndexDescPart(desc, ++i, part);
  return desc;
}

// Key lengths here are 4 leading bytes plus the lengths of the parts: 4 + 4 + 8 = 16 for the
// two-part description. An expression key is 260 bytes whatever length its value has.
TEST(NvxIndexDesc, PartsKeyLengthsAndColumns) {
  const TNvxIndexDesc two = Desc({{1, 4, kLongInt}, {int16_t(2 | kNvxIndexDescending), 8, kFloat}});
  EXPECT_EQ(NvxIndexPartCount(two), 2);
  EXPECT_EQ(NvxIndexKeyLength(two), 16);
  EXPECT_TRUE(NvxIndexDescHasColumn(two, 2));
  EXPECT_FALSE(NvxIndexDescHasColumn(two, 3));
  // The descending bit shares the column field, so the column must come back as a plain 2 with the
  // bit taken off.
  EXPECT_EQ(NvxIndexDescColumn(two, 2), 2);
  EXPECT_EQ(NvxIndexKeyLength(std::span(two).first(kNvxIndexPartSize)), 8); // one part looked at

  // Clearing the direction must leave column 2 in place and still break the match; setting it
  // again restores equality. Two descriptions match only when columns, lengths, types and
  // directions agree and both lists end at the same part.
  TNvxIndexDesc ascending = two;
  NvxSetPartDescending(ascending, 2, false);
  EXPECT_EQ(NvxIndexDescPart(ascending, 2).Column, 2);
  EXPECT_FALSE(NvxIndexDescMatches(two, ascending));
  NvxSetPartDescending(ascending, 2, true);
  EXPECT_TRUE(NvxIndexDescMatches(two, ascending));
  EXPECT_FALSE(NvxIndexDescMatches(two, Desc({{1, 4, kLongInt}})));            // one list ends first
  EXPECT_FALSE(NvxIndexDescMatches(two, Desc({{1, 4, kLongInt}, {int16_t(2 | kNvxIndexDescending), 8, kLongInt}})));
  // A description cut to the short size still matches the full one, because both hold the same two
  // parts and nothing after them.
  EXPECT_TRUE(NvxIndexDescMatches(std::span(two).first(kNvxShortIndexDescSize), two));

  const TNvxIndexDesc expression = NvxMakeExpressionDesc(kString, 41, "Upper($Name)");
  EXPECT_TRUE(NvxIndexDescIsExpression(expression));
  EXPECT_EQ(NvxIndexKeyLength(expression), 260);
  EXPECT_EQ(NvxIndexPartCount(expression), 1);
  EXPECT_EQ(NvxIndexDescExpression(expression), "Upper($Name)");
  // Byte 10 holds the length of the expression text: "Upper($Name)" has 12 characters.
  EXPECT_EQ(expression[10], 12);

  // The filler shows which bytes are touched: the first 4, where a key keeps its record number,
  // must survive, and the other 12 become zero.
  std::vector<uint8_t> key(16, 0xAA);
  NvxClearKey(key.data(), 16);
  EXPECT_EQ(key, (std::vector<uint8_t>{0xAA, 0xAA, 0xAA, 0xAA, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

// An owner that records its lock calls and checks that the comparison only
// runs while it holds a lock.
struct Owner {
  int32_t keyLength = 16;
  // held goes up with a granted lock and down with an unlock, so it is back at 0 after a balanced
  // call. comparesOutside counts comparisons made while it was 0, which lets a test check a whole
  // series of calls at once.
  int locks = 0, writeLocks = 0, unlocks = 0, held = 0, comparesOutside = 0;
  int16_t refuse = 0; // the lock result to give
  bool throwInCompare = false;
  std::vector<std::pair<int16_t, std::u16string>> errors;

  // The callbacks and the comparison keep a pointer to this owner, so it must stay at its address
  // and outlive the index's use of them.
  void Attach(TNvxIndexFile& index) {
    index.SetCallbacks(
        [this](bool write) -> int16_t {
          // A refusal returns before any counter moves, so a refused call shows up neither as a
          // lock nor as something to unlock.
          if (refuse != 0) return refuse;
          ++locks;
          writeLocks += write;
          ++held;
          return 0;
        },
        [this](bool) {
          ++unlocks;
          --held;
        },
        [this](int16_t number, std::u16string_view argument) { errors.emplace_back(number, argument); });
    index.SetCompare(Compare, this);
  }
  // The index passes its own pointer as the extra argument and the owner as data. The throw comes
  // after the lock check, so a failing comparison is still counted if it ran without a lock.
  static bool Compare(void* data, const uint8_t* a, const uint8_t* b, uint8_t& state, void* extra) {
    Owner& owner = *static_cast<Owner*>(data);
    EXPECT_NE(extra, nullptr); // the index file itself
    if (owner.held == 0) ++owner.comparesOutside;
    if (owner.throwInCompare) throw std::runtime_error("compare failed");
    return KeyLess(owner.keyLength, a, b, state);
  }
};

// The member order matters: members are destroyed in reverse, so the index goes first, while the
// owner its callbacks point to and the files its storage came from still exist.
struct IndexFixture {
  TreeFiles files;
  Owner owner;
  std::unique_ptr<TNvxIndexFile> index;

  // The level is set before the description, because the level decides which descriptions are
  // accepted. The owner gets the key length of the same description, so that Key and Compare agree
  // with the index on the size of a key.
  IndexFixture(int16_t Level, const TNvxIndexDesc& Description, ThvFileSystem* FileSystem = nullptr) {
    index = std::make_unique<TNvxIndexFile>(files.NewStorage(FileSystem));
    index->SetLevel(Level);
    index->SetName(u"ByNumber");
    index->SetFileName(u"T!ByNumber.ind");
    owner.keyLength = NvxIndexKeyLength(Description);
    owner.Attach(*index);
    EXPECT_EQ(index->SetDescription(Description), 0);
  }
  std::string Key(int32_t RecordNo, uint32_t Value) const { return MakeKey(owner.keyLength, RecordNo, Value); }
};

TEST(NvxIndexFile, KeyCountFlagsAndDescriptionSitWhereTheLayoutPutsThem) {
  IndexFixture f(5, Desc({{1, 4, kLongInt}, {int16_t(2 | kNvxIndexDescending), 8, kFloat}}));
  ASSERT_EQ(f.index->KeyLength(), 16);
  ASSERT_EQ(f.index->MarkUnique(), 0);
  ASSERT_EQ(f.index->CreateFile(TNvxBTree::ChoosePageSize(5, 16, 0)), 0);
  // Record 3 takes the value 2, the same as record 2, so the two keys differ in their record
  // number alone. Both are stored, but the distinct-keys flag drops to 0.
  for (int32_t r : {1, 2, 3}) ASSERT_EQ(f.index->InsertKey(Bytes(f.Key(r, r == 3 ? 2 : r))), 0);
  ASSERT_EQ(f.index->CloseFile(), 0);

  // The file is read only after the close, when the header and the keys have been written out.
  const std::vector<uint8_t> file = ReadAllBytes(f.files.Path("T!ByNumber.ind"));
  ASSERT_GT(file.size(), 60u);
  // The area starts at byte 30: 4 bytes of count, three flags, a 2-byte part count, two parts of 5
  // bytes each and a 2-byte key length, 4 + 3 + 2 + 10 + 2 = 21. The descending bit appears as
  // 0x80 in the high byte of the second part's column.
  const uint8_t area[] = {3,    0, 0, 0, // key count
                          0,             // distinct-keys flag: records 2 and 3 have equal parts
                          0,             // expression flag
                          1,             // unique flag
                          2,    0,       // part count
                          1,    0, 4, 0, kLongInt,
                          2,    0x80, 8, 0, kFloat,
                          16,   0};      // key length
  EXPECT_EQ(std::vector<uint8_t>(file.begin() + 30, file.begin() + 30 + 21),
            std::vector<uint8_t>(std::begin(area), std::end(area)));
  EXPECT_EQ(file[51], 0); // the area ends after 21 bytes

  // Reading gives back the same description.
  TNvxIndexFile index(f.files.NewStorage());
  index.SetLevel(5);
  index.SetFileName(u"T!ByNumber.ind");
  // This index was given no description, so what the checks below see comes from the file.
  ASSERT_EQ(index.OpenFile(), 0);
  EXPECT_TRUE(NvxIndexDescMatches(index.Description(), f.index->Description()));
  EXPECT_TRUE(index.IsUnique());
  EXPECT_EQ(index.GetKeyCount(), 3);
  EXPECT_EQ(index.GetDistinctFlag(), 0);
  EXPECT_TRUE(index.IsPartAscending(1));
  EXPECT_FALSE(index.IsPartAscending(2));
  EXPECT_EQ(index.PartLength(2), 8);
  EXPECT_EQ(index.PartType(2), kFloat);
  // A part number far past the list gets the answer 157 instead of a type.
  EXPECT_EQ(index.PartType(300), 157);
}

// At level 3 the area starts at byte 14 and has ten fixed slots of 5 bytes. The tenth starts at 9
// * 5 = 45 and doubles as the unique mark: column 0, length 0 and type 255. The distinct flag
// follows at 50, the count at 51 and the key length, 4 + 21 + 4 = 29, at 55.
TEST(NvxIndexFile, NarrowLevelsKeepTenPartsTheUniqueMarkAndTheCountAfterThem) {
  IndexFixture f(3, Desc({{3, 21, kString}, {1, 4, kLongInt}}));
  ASSERT_EQ(f.index->KeyLength(), 29);
  ASSERT_EQ(f.index->MarkUnique(), 0);
  ASSERT_EQ(f.index->CreateFile(4096), 0);
  ASSERT_EQ(f.index->InsertKey(Bytes(f.Key(1, 5))), 0);
  ASSERT_EQ(f.index->InsertKey(Bytes(f.Key(2, 6))), 0);
  ASSERT_EQ(f.index->CloseFile(), 0);
  const std::vector<uint8_t> file = ReadAllBytes(f.files.Path("T!ByNumber.ind"));
  const size_t area = 14;
  EXPECT_EQ(ReadInt16(file, area + 0), 3);
  EXPECT_EQ(ReadInt16(file, area + 2), 21);
  EXPECT_EQ(file[area + 4], kString);
  EXPECT_EQ(ReadInt16(file, area + 5), 1);
  EXPECT_EQ(ReadInt16(file, area + 45), 0); // the 10th part marks the index unique
  EXPECT_EQ(ReadInt16(file, area + 47), 0);
  EXPECT_EQ(file[area + 49], 255);
  EXPECT_EQ(file[area + 50], 1);                // distinct: no equal parts met
  EXPECT_EQ(ReadInt32(file, area + 51), 2);     // key count
  EXPECT_EQ(ReadInt16(file, area + 55), 29);    // key length

  TNvxIndexFile index(f.files.NewStorage());
  index.SetLevel(3);
  index.SetFileName(u"T!ByNumber.ind");
  ASSERT_EQ(index.OpenFile(), 0);
  EXPECT_TRUE(index.IsUnique());
  // Opening turns the mark into the unique property and blanks the slot again, so code that goes
  // through the parts does not meet a part of type 255.
  EXPECT_EQ(NvxIndexDescPart(index.Description(), 10), TNvxIndexPart{}); // the mark is not a part
  EXPECT_EQ(index.PartCount(), 2);
}

// The text has 12 characters of 2 bytes each from offset 14, so its last character is at 14 + 22
// and the key length follows at 14 + 24. The area then takes 38 + 2 = 40 bytes, which is 16 + 2 *
// 12.
TEST(NvxIndexFile, ExpressionIndexesStoreTheirTextAsUtf16FromLevelFour) {
  const TNvxIndexDesc expression = NvxMakeExpressionDesc(kString, 31, "Upper($Name)");
  IndexFixture f(5, expression);
  EXPECT_EQ(f.index->KeyLength(), 260);
  EXPECT_EQ(f.index->ExpressionText(), u"Upper($Name)");
  ASSERT_EQ(f.index->CreateFile(TNvxBTree::ChoosePageSize(5, 260, 0)), 0);
  EXPECT_TRUE(f.index->IsExpressionIndex());
  ASSERT_EQ(f.index->CloseFile(), 0);
  const std::vector<uint8_t> file = ReadAllBytes(f.files.Path("T!ByNumber.ind"));
  const size_t area = 30;
  EXPECT_EQ(file[area + 5], 1);                 // expression flag
  EXPECT_EQ(ReadInt16(file, area + 7), 1);      // one part
  EXPECT_EQ(file[area + 9], kString);           // the value's type
  EXPECT_EQ(ReadInt16(file, area + 10), 31);    // and length
  EXPECT_EQ(ReadInt16(file, area + 12), 12);    // characters
  EXPECT_EQ(ReadInt16(file, area + 14), 'U');
  EXPECT_EQ(ReadInt16(file, area + 14 + 22), ')');
  EXPECT_EQ(ReadInt16(file, area + 14 + 24), 260); // key length after the text: 16 + 2n bytes in all

  TNvxIndexFile index(f.files.NewStorage());
  index.SetFileName(u"T!ByNumber.ind");
  ASSERT_EQ(index.OpenFile(), 0);
  EXPECT_TRUE(index.IsExpressionIndex());
  EXPECT_EQ(index.ExpressionText(), u"Upper($Name)");
  // The description gives the text back in single bytes, although the file holds 2-byte
  // characters.
  EXPECT_EQ(NvxIndexDescExpression(index.Description()), "Upper($Name)");
}

// A narrow level has ten part slots, and a unique or primary mark needs the tenth. What does not
// fit is refused with an error, -61 for parts and marks and -11 for expression text, and a refused
// mark leaves the index as it was.
TEST(NvxIndexFile, NarrowLevelsRefuseWhatTheyCannotStore) {
  TNvxIndexDesc eleven{};
  for (int32_t i = 1; i <= 11; ++i) NvxSetIndexDescPart(eleven, i, {int16_t(i), 4, kLongInt});
  TNvxIndexDesc ten = eleven;
  // Blanking slot 11 shortens the list to ten parts, which just fit as long as no mark is needed.
  NvxSetIndexDescPart(ten, 11, {});

  TreeFiles files;
  TNvxIndexFile index(files.NewStorage());
  index.SetLevel(3);
  EXPECT_EQ(index.SetDescription(eleven), -61);
  EXPECT_EQ(index.SetDescription(ten), 0);
  EXPECT_EQ(index.MarkUnique(), -61); // the 10th part would carry the mark
  EXPECT_FALSE(index.IsUnique());
  EXPECT_EQ(index.MarkPrimary(), -61);
  // At level 5 the unique property has a flag of its own, so eleven parts and the mark go
  // together.
  index.SetLevel(5);
  EXPECT_EQ(index.SetDescription(eleven), 0);
  EXPECT_EQ(index.MarkUnique(), 0);

  index.SetLevel(3); // still unique: room for 34 characters of expression
  EXPECT_EQ(index.SetDescription(NvxMakeExpressionDesc(kString, 21, std::string(35, 'x'))), -11);
  EXPECT_EQ(index.SetDescription(NvxMakeExpressionDesc(kString, 21, std::string(34, 'x'))), 0);
  TNvxIndexFile plain(files.NewStorage());
  // Without a mark the text may have 39 characters. The limit of 34 above is lower by 5, the size
  // of the one part slot that the mark takes.
  plain.SetLevel(2);
  EXPECT_EQ(plain.SetDescription(NvxMakeExpressionDesc(kString, 21, std::string(39, 'x'))), 0);
  EXPECT_EQ(plain.SetDescription(NvxMakeExpressionDesc(kString, 21, std::string(40, 'x'))), -11);
}

// Which lock each operation takes, and that the tree is only touched under it.
TEST(NvxIndexFile, LockCallbacksWrapEveryTreeCall) {
  // The order of the cases matters, as they share one tree. The first insertion gives the walks a
  // key to meet, DeleteKey removes what InsertKeyLocked added, and Clear comes last because it
  // empties the tree.
  IndexFixture f(5, Desc({{1, 4, kLongInt}, {2, 8, kFloat}}));
  ASSERT_EQ(f.index->CreateFile(4096), 0);
  EXPECT_EQ(f.owner.writeLocks, 1); // creation
  std::string key = f.Key(1, 1);
  struct Case {
    const char* what;
    std::function<int32_t()> call;
    bool write;
  };
  // InsertKey asks for a shared lock while InsertKeyLocked asks for the write lock, so the two
  // differ in the lock they request, not in whether they request one.
  const Case cases[] = {
      {"InsertKey", [&] { return f.index->InsertKey(Bytes(f.Key(5, 5))); }, false},
      {"InsertKeyLocked", [&] { return f.index->InsertKeyLocked(Bytes(f.Key(6, 6))); }, true},
      {"DeleteKey", [&] { return f.index->DeleteKey(Bytes(f.Key(6, 6))); }, true},
      {"First", [&] { return f.index->First(Bytes(key)); }, false},
      {"Last", [&] { return f.index->Last(Bytes(key)); }, false},
      {"Next", [&] { return f.index->Next(Bytes(key)); }, false},
      {"Prior", [&] { return f.index->Prior(Bytes(key)); }, false},
      {"FindNearest", [&] { return f.index->FindNearest(Bytes(key)); }, false},
      {"NextAfter", [&] { return f.index->NextAfter(Bytes(key)); }, false},
      {"PriorBefore", [&] { return f.index->PriorBefore(Bytes(key)); }, false},
      {"GetKeyCount", [&] { return f.index->GetKeyCount(); }, false},
      {"SetKeyCount", [&] { return f.index->SetKeyCount(1); }, true},
      {"GetDistinctFlag", [&] { return f.index->GetDistinctFlag(); }, false},
      {"SetDistinctFlag", [&] { return f.index->SetDistinctFlag(true); }, true},
      {"Clear", [&] { return f.index->Clear(); }, true},
  };
  for (const Case& c : cases) {
    const int locks = f.owner.locks, writes = f.owner.writeLocks, unlocks = f.owner.unlocks;
    // Both 0 and 1 pass, since a walk over a single key soon runs off an end and answers 1.
    // Negative results are the failures.
    EXPECT_GE(c.call(), 0) << c.what;
    EXPECT_EQ(f.owner.locks, locks + 1) << c.what;
    EXPECT_EQ(f.owner.writeLocks, writes + (c.write ? 1 : 0)) << c.what;
    EXPECT_EQ(f.owner.unlocks, unlocks + 1) << c.what;
    EXPECT_EQ(f.owner.held, 0) << c.what;
  }
  EXPECT_EQ(f.owner.comparesOutside, 0);

  // A refused lock is returned unchanged and nothing runs.
  f.owner.refuse = -137;
  // A lock that was refused must not be given back: an extra unlock would drive held below zero
  // and release a lock the caller never got.
  const int unlocks = f.owner.unlocks;
  EXPECT_EQ(f.index->InsertKey(Bytes(f.Key(9, 9))), -137);
  EXPECT_EQ(f.index->First(Bytes(key)), -137);
  EXPECT_EQ(f.owner.unlocks, unlocks);
  f.owner.refuse = 0;
  EXPECT_EQ(f.index->FindNearest(Bytes(key = f.Key(9, 9))), 1); // not inserted

  // A comparison that throws still leaves the owner unlocked.
  ASSERT_EQ(f.index->InsertKey(Bytes(f.Key(3, 3))), 0);
  f.owner.throwInCompare = true;
  EXPECT_THROW(f.index->InsertKey(Bytes(f.Key(4, 4))), std::runtime_error);
  EXPECT_EQ(f.owner.held, 0);
}

// An empty tree is an ordinary answer of 1, not an error, and the lock is still taken once per
// call. Deleting from it answers 1 as well and leaves the count at 0.
TEST(NvxIndexFile, EmptyTreesAnswerOneUnderTheLock) {
  IndexFixture f(5, Desc({{1, 4, kLongInt}}));
  ASSERT_EQ(f.index->CreateFile(4096), 0);
  std::string key = f.Key(1, 1);
  for (auto call : {&TNvxIndexFile::First, &TNvxIndexFile::Last, &TNvxIndexFile::Next, &TNvxIndexFile::Prior,
                    &TNvxIndexFile::FindNearest}) {
    const int locks = f.owner.locks;
    EXPECT_EQ((f.index.get()->*call)(Bytes(key)), 1);
    EXPECT_EQ(f.owner.locks, locks + 1); // the height is read under the lock
  }
  EXPECT_EQ(f.index->DeleteKey(Bytes(key)), 1);
  EXPECT_EQ(f.index->GetKeyCount(), 0);
}

TEST(NvxIndexFile, KeyCountFollowsOnlySuccessfulChanges) {
  IndexFixture f(5, Desc({{1, 4, kLongInt}, {2, 8, kFloat}}));
  ASSERT_EQ(f.index->CreateFile(4096), 0);
  EXPECT_EQ(f.index->GetKeyCount(), 0);
  EXPECT_EQ(f.index->GetDistinctFlag(), 1);
  ASSERT_EQ(f.index->InsertKey(Bytes(f.Key(1, 10))), 0);
  ASSERT_EQ(f.index->InsertKey(Bytes(f.Key(2, 20))), 0);
  EXPECT_EQ(f.index->InsertKey(Bytes(f.Key(2, 20))), 1); // the same key again
  EXPECT_EQ(f.index->GetKeyCount(), 2);
  EXPECT_EQ(f.index->GetDistinctFlag(), 1); // meeting the identical key is no duplicate
  EXPECT_EQ(f.index->DeleteKey(Bytes(f.Key(3, 30))), 1);
  EXPECT_EQ(f.index->GetKeyCount(), 2);
  // The record number is part of the key, so this is a new key and is counted, but its value
  // equals that of record 2, which clears the flag.
  ASSERT_EQ(f.index->InsertKey(Bytes(f.Key(3, 20))), 0); // equal parts, another record
  EXPECT_EQ(f.index->GetDistinctFlag(), 0);
  EXPECT_EQ(f.index->GetKeyCount(), 3);
  ASSERT_EQ(f.index->DeleteKey(Bytes(f.Key(1, 10))), 0);
  EXPECT_EQ(f.index->GetKeyCount(), 2);
  ASSERT_EQ(f.index->Clear(), 0);
  EXPECT_EQ(f.index->GetKeyCount(), 0);
  // Emptying the tree sets the flag to 1 again, since no equal keys remain.
  EXPECT_EQ(f.index->GetDistinctFlag(), 1);
  std::string key = f.Key(0, 0);
  EXPECT_EQ(f.index->First(Bytes(key)), 1);
}

// A record that moves: its entry takes the new record number in place, or
// goes behind its equals when the number puts it there. Neither counts a key
// or clears the distinct-keys flag unless the new key has an equal.
TEST(NvxIndexFile, ReplacedKeysKeepCountFlagAndOrder) {
  IndexFixture f(5, Desc({{1, 4, kLongInt}, {2, 8, kFloat}}));
  ASSERT_EQ(f.index->CreateFile(4096), 0);
  for (const auto& [record, value] : {std::pair{1, 10u}, {2, 20u}, {3, 30u}})
    ASSERT_EQ(f.index->InsertKey(Bytes(f.Key(record, value))), 0);
  // Walks the index from First until a step answers nonzero and joins the record numbers, so that
  // one string comparison checks both order and contents. The starting key only serves as a
  // buffer.
  const auto keys = [&] {
    std::string all, key = f.Key(0, 0);
    for (int16_t r = f.index->First(Bytes(key)); r == 0; r = f.index->Next(Bytes(key)))
      all += std::to_string(RecordOf(Bytes(key))) + " ";
    return all;
  };
  ASSERT_EQ(f.index->ReplaceKey(Bytes(f.Key(3, 30)), Bytes(f.Key(9, 30))), 0);
  EXPECT_EQ(keys(), "1 2 9 ");
  EXPECT_EQ(f.index->GetKeyCount(), 3);
  EXPECT_EQ(f.index->GetDistinctFlag(), 1) << "the search met the replaced key itself";
  // Record 3 was renumbered to 9 just above, so the old key is gone. The answer is 1, and the new
  // key is not inserted in its place.
  EXPECT_EQ(f.index->ReplaceKey(Bytes(f.Key(3, 30)), Bytes(f.Key(4, 30))), 1);

  // Value 20 now belongs to records 2, 5 and 7, which lie in record number order. The replacements
  // below must keep that order, so a new number may move the entry among its equals.
  ASSERT_EQ(f.index->InsertKey(Bytes(f.Key(5, 20))), 0);
  ASSERT_EQ(f.index->InsertKey(Bytes(f.Key(7, 20))), 0);
  EXPECT_EQ(f.index->GetDistinctFlag(), 0);
  ASSERT_EQ(f.index->ReplaceKey(Bytes(f.Key(7, 20)), Bytes(f.Key(3, 20))), 0); // between 2 and 5
  EXPECT_EQ(keys(), "1 2 3 5 9 ");
  ASSERT_EQ(f.index->ReplaceKey(Bytes(f.Key(2, 20)), Bytes(f.Key(8, 20))), 0); // behind 3 and 5
  EXPECT_EQ(keys(), "1 3 5 8 9 ");
  // Three first insertions and two later ones make 5; the replacements add nothing.
  EXPECT_EQ(f.index->GetKeyCount(), 5);
}

// Each case changes one field of a sound file. Opening must answer -2, mark the index damaged and
// leave it closed, rather than work with a header that contradicts itself.
TEST(NvxIndexFile, DamagedFilesMarkTheIndexDamaged) {
  IndexFixture f(5, Desc({{1, 4, kLongInt}, {2, 8, kFloat}}));
  ASSERT_EQ(f.index->CreateFile(4096), 0);
  for (int32_t r = 1; r <= 50; ++r) ASSERT_EQ(f.index->InsertKey(Bytes(f.Key(r, uint32_t(r)))), 0);
  ASSERT_EQ(f.index->CloseFile(), 0);
  const std::string path = f.files.Path("T!ByNumber.ind");
  const std::vector<uint8_t> good = ReadAllBytes(path);
  struct Case {
    const char* what;
    size_t offset;
    int32_t value;
    bool wide;
  };
  // Offsets count from the area at byte 30: the part count at 7, the first part's length at 9 + 2
  // = 11 and the key length at 9 + 2 * 5 = 19. A first part of 5 bytes makes the parts add up to 4
  // + 5 + 8 = 17, while the stored key length still says 16.
  const Case cases[] = {
      {"magic", 0, 0x12345678, true},
      {"part count beyond the area", 30 + 7, 4000, false},
      {"no parts", 30 + 7, 0, false},
      {"stored key length", 30 + 19, 17, false},
      {"part length", 30 + 11, 5, false},
  };
  for (const Case& c : cases) {
    // Starting from the sound bytes each time keeps the damage of one case out of the next.
    std::vector<uint8_t> bytes = good;
    if (c.wide)
      WriteInt32(bytes, c.offset, c.value);
    else
      WriteInt16(bytes, c.offset, c.value);
    WriteAllBytes(path, bytes);
    TNvxIndexFile index(f.files.NewStorage());
    index.SetFileName(u"T!ByNumber.ind");
    EXPECT_EQ(index.OpenFile(), -2) << c.what;
    EXPECT_TRUE(index.IsDamaged()) << c.what;
    EXPECT_FALSE(index.IsOpen()) << c.what;
    // A key operation on an index that cannot be opened answers -1.
    std::string key = f.Key(1, 1);
    EXPECT_EQ(index.First(Bytes(key)), -1) << c.what;
  }
  // With the sound bytes back, a new index object opens the same path, so the refusals came from
  // the changed bytes alone.
  WriteAllBytes(path, good);
  TNvxIndexFile index(f.files.NewStorage());
  index.SetFileName(u"T!ByNumber.ind");
  EXPECT_EQ(index.OpenFile(), 0);
  EXPECT_FALSE(index.IsDamaged());
}

TEST(NvxIndexFile, TreeFailuresAreReportedWithTheIndexName) {
  // The base files are declared before the file system that wraps them and before the fixture that
  // uses both, so they are destroyed last.
  TreeFiles base;
  fstest::FaultInjectingFileSystem faulty(base.FileSystem());
  IndexFixture f(5, Desc({{1, 4, kLongInt}, {2, 8, kFloat}}), &faulty);
  // With pages of 256 bytes, 100 keys of 16 bytes need 1600 bytes for the keys alone, so the tree
  // spreads over several pages.
  ASSERT_EQ(f.index->CreateFile(256), 0);
  for (int32_t r = 1; r <= 100; ++r) ASSERT_EQ(f.index->InsertKey(Bytes(f.Key(r, uint32_t(r)))), 0);

  faulty.WriteFault = fstest::FaultInjectingFileSystem::TransferFault{-1, 112};
  EXPECT_EQ(f.index->Flush(), -3);
  ASSERT_EQ(f.owner.errors.size(), 1u);
  EXPECT_EQ(f.owner.errors[0].first, 3);
  // A failed flush names the file, while the failures of key operations and of the close below
  // name the index.
  EXPECT_EQ(f.owner.errors[0].second, u"T!ByNumber.ind");
  faulty.WriteFault.reset();
  // The failed flush lost nothing it still had to write: the same call succeeds once the fault is
  // gone.
  ASSERT_EQ(f.index->Flush(), 0);

  // Reads that fail after the cache was dropped: error 91 for reading.
  ASSERT_EQ(f.index->Refresh(), 0);
  faulty.ReadFault = fstest::FaultInjectingFileSystem::TransferFault{-1, 23};
  std::string key = f.Key(50, 50);
  EXPECT_EQ(f.index->FindNearest(Bytes(key)), -2);
  EXPECT_EQ(f.index->InsertKey(Bytes(f.Key(200, 200))), -2);
  ASSERT_EQ(f.owner.errors.size(), 3u);
  EXPECT_EQ(f.owner.errors[1], std::make_pair(int16_t(91), std::u16string(u"ByNumber")));
  // The insertion failed on a read too, but its owner is told 90, not 91: the number follows the
  // operation asked for, not the kind of transfer that failed.
  EXPECT_EQ(f.owner.errors[2], std::make_pair(int16_t(90), std::u16string(u"ByNumber")));
  faulty.ReadFault.reset();
  EXPECT_EQ(f.index->GetKeyCount(), 100); // the failed insertion did not count
  EXPECT_EQ(f.owner.held, 0);

  // Closing with a write that fails: error 10.
  ASSERT_EQ(f.index->InsertKey(Bytes(f.Key(201, 201))), 0);
  faulty.WriteFault = fstest::FaultInjectingFileSystem::TransferFault{-1, 112};
  EXPECT_EQ(f.index->CloseFile(), -3);
  EXPECT_EQ(f.owner.errors.back(), std::make_pair(int16_t(10), std::u16string(u"ByNumber")));
  // The index ends up closed although the write failed, so a caller cannot simply repeat the close
  // to save the key.
  EXPECT_FALSE(f.index->IsOpen());
}

// There are five buffers, numbered 0 to 4, laid one key length apart; other numbers give a null
// pointer. One 4-byte part makes keys of 4 + 4 = 8 bytes, and an expression widens the step to
// 260, so buffers must be fetched again after the description changes.
TEST(NvxIndexFile, KeyBuffersFollowTheKeyLength) {
  TreeFiles files;
  TNvxIndexFile index(files.NewStorage());
  ASSERT_EQ(index.SetDescription(Desc({{1, 4, kLongInt}})), 0);
  uint8_t* first = index.GetKeyBuffer(0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(index.GetKeyBuffer(1) - first, 8);
  EXPECT_EQ(index.GetKeyBuffer(5), nullptr);
  EXPECT_EQ(index.GetKeyBuffer(-1), nullptr);
  ASSERT_EQ(index.SetDescription(NvxMakeExpressionDesc(kString, 20, "x")), 0);
  EXPECT_EQ(index.GetKeyBuffer(4) - index.GetKeyBuffer(0), 4 * 260);
}

} // namespace
} // namespace btreetest
