// The relation base: opening and closing, listeners and their notifications,
// column lookup by name or number, bounds of the metadata getters, and the
// derived column state.

#include <gtest/gtest.h>

#include <stdexcept>

#include "foundation/NvxCodePage.h"
#include "storage/NvxIndexFile.h"
#include "storage/NvxRelationList.h"
#include "tests/storage/RelationTestSupport.h"
#include "tests/support/SilentListener.h"

namespace {

using nvxtest::TestRelation;

// A listener that writes down what it hears.
class RecordingListener : public nvxtest::SilentListener {
public:
  explicit RecordingListener(std::string name) : name_(std::move(name)) {}

  void GetName(std::string& Name) override { Name = name_; }
  // The two numbers keep the order of the call: NotifyRecordMoved(3, 9) is written down as "moved
  // 3<-9".
  void RecordMoved(int32_t A, int32_t B) override { Hear("moved " + std::to_string(A) + "<-" + std::to_string(B)); }
  void RecordChanged(int32_t RecordNo) override { Hear("changed " + std::to_string(RecordNo)); }
  void Changed() override { Hear("changed"); }
  void Cleared() override { Hear("cleared"); }
  // Bypasses Hear because this override is noexcept: OnHear may throw, and an exception leaving
  // here would end the program.
  void RelationFreed() noexcept override { Heard.push_back(name_ + ": freed"); }

  std::vector<std::string> Heard;
  // Optional reaction to a notification. Tests use it to throw, or to change the relation's
  // listener list while a notification is still under way.
  std::function<void()> OnHear;

private:
  // The text is stored before OnHear runs, so the entry is there even when the callback throws.
  void Hear(std::string what) {
    Heard.push_back(name_ + ": " + std::move(what));
    if (OnHear) OnHear();
  }

  std::string name_;
};

class RelationBaseTest : public nvxtest::RelationTest {
protected:
  // Kunden.dat with Name, Vorname, Nr (auto-number), Straße, Ort
  void AddCustomerColumns(TestRelation& relation) {
    // Columns are numbered from 1 in the order they are added, and the tests rely on these
    // positions: Name is 1, Nr is 3, Ort is 5. Inserting a column in between would shift the
    // expected numbers.
    relation.Add(std::make_unique<TNvxStringColumnDef>("Name", 30, 0, ctString));
    relation.Add(std::make_unique<TNvxStringColumnDef>("Vorname", 20, 0, ctString));
    relation.Add(std::make_unique<TNvxRecordIdColumnDef>("Nr", "", 0, ctRecordId));
    // The literal holds a non-ASCII letter, so it is converted from UTF-8 to the ANSI code page
    // before it becomes a column name.
    relation.Add(std::make_unique<TNvxStringColumnDef>(NvxUtf8ToAnsi("Straße"), 40, 0, ctString));
    relation.Add(std::make_unique<TNvxStringColumnDef>("Ort", 30, 0, ctString));
  }

  // Joins the records listener by listener in argument order. The result is not a timeline: it
  // does not show which of two listeners was told first.
  std::vector<std::string> Heard(std::initializer_list<const RecordingListener*> listeners) {
    std::vector<std::string> all;
    for (const RecordingListener* l : listeners) all.insert(all.end(), l->Heard.begin(), l->Heard.end());
    return all;
  }
};

// ---- results

TEST(ResultTest, EachNumberSpaceKeepsItsMeaning) {
  EXPECT_TRUE(TNvxResult::Success().Ok());
  // Errors are passed in as positive numbers and kept negated: Error(55) is -55 raw, and
  // ErrorNumber turns it back into 55. A negative argument is refused, as is a negative Value.
  EXPECT_EQ(TNvxResult::Error(55).Raw(), -55);
  EXPECT_EQ(TNvxResult::Error(55).ErrorNumber(), 55);
  EXPECT_EQ(TNvxResult::Value(2).Value(), 2);
  EXPECT_TRUE(TNvxResult::Value(2).Ok());
  EXPECT_THROW((void)TNvxResult::Error(-55), EhvPreconditionFailed);
  EXPECT_THROW((void)TNvxResult::Value(-1), EhvPreconditionFailed);

  // 70000 does not fit into 16 bits, so this result type has to carry wider numbers.
  EXPECT_EQ(TNvxNumberResult::Value(70000).Value(), 70000);
  EXPECT_EQ(TNvxNumberResult::Value(70000).Status(), TNvxResult::Success());
  EXPECT_EQ(TNvxNumberResult::Error(19).Status(), TNvxResult::Error(19));
  EXPECT_EQ(TNvxNumberResult::From(TNvxResult::Error(3)).ErrorNumber(), 3);

  // One index return code holds three meanings: 0 is found, 1 is no key, and a negative code such
  // as -91 is error 91.
  EXPECT_TRUE(TNvxKeyResult::FromIndex(0).IsFound());
  EXPECT_TRUE(TNvxKeyResult::FromIndex(1).IsNoKey());
  EXPECT_EQ(TNvxKeyResult::FromIndex(1).Status(), TNvxResult::Success()); // "no key" is the caller's to judge
  EXPECT_EQ(TNvxKeyResult::FromIndex(-91).Status(), TNvxResult::Error(91));
}

// ---- opening and closing

TEST_F(RelationBaseTest, OpenNamesTheRelationAfterItsFileWithoutDataExtension) {
  struct Case {
    const char* fileName;
    const char* name;
  };
  // The extension is matched without regard to case and taken off once, so "a.dat.dat" keeps its
  // inner ".dat". Another extension, as in "Partner.rel", stays part of the name.
  const Case cases[] = {{"KUNDEN.DAT", "KUNDEN"}, {"Kunden.dat", "Kunden"}, {"Partner.rel", "Partner.rel"},
                        {"Kunden", "Kunden"},     {"a.dat.dat", "a.dat"}};
  for (const Case& c : cases) {
    TestRelation relation(*services, c.fileName);
    // A link column's target is reduced in the same way during opening, and it loses its directory
    // too: "sub\Firmen.Dat" becomes "Firmen".
    relation.Add(std::make_unique<TNvxAdlColumnDef>("Firma", "sub\\Firmen.Dat", 0, ctLink));
    relation.OpenOrFail();
    EXPECT_EQ(relation.Name(), c.name);
    EXPECT_EQ(relation.GetAdlColumnDef(1)->TargetName, "Firmen");
  }
  // Both slash styles count as directory separators.
  EXPECT_EQ(NvxTableNameOfFile("/data/db/Kunden.dAt"), "Kunden");
  EXPECT_EQ(NvxTableNameOfFile("C:\\db\\Kunden.dat"), "Kunden");
}

TEST_F(RelationBaseTest, AFailedOpenLeavesTheRelationClosed) {
  TestRelation relation(*services);
  AddCustomerColumns(relation);
  relation.OpenResult = TNvxResult::Error(37);
  EXPECT_EQ(relation.Open(false), TNvxResult::Error(37));
  EXPECT_FALSE(relation.IsOpen());
  EXPECT_EQ(relation.ColumnCount(), 0);
  EXPECT_EQ(relation.RecordBuffer(), nullptr);
  // The storage is closed once even though opening it failed, so whatever the attempt had acquired
  // can be given back.
  EXPECT_EQ(relation.CloseStorageCalls, 1);
}

TEST_F(RelationBaseTest, CloseKeepsTheDefinitionsWhenTheStorageCannotClose) {
  TestRelation relation(*services);
  AddCustomerColumns(relation);
  relation.OpenOrFail();
  ASSERT_NE(relation.RecordBuffer(), nullptr);
  // A failed close must leave columns and record buffer in place, since the relation still counts
  // as usable and Close can be called again.
  relation.CloseStorageResult = TNvxResult::Error(10);
  EXPECT_EQ(relation.Close(), TNvxResult::Error(10));
  EXPECT_EQ(relation.ColumnCount(), 5);
  EXPECT_NE(relation.RecordBuffer(), nullptr);
  relation.CloseStorageResult = TNvxResult::Success();
  EXPECT_EQ(relation.Close(), TNvxResult::Success());
  EXPECT_EQ(relation.ColumnCount(), 0);
  EXPECT_EQ(relation.RecordBuffer(), nullptr);
  // No column is added again here, yet all five are back after opening.
  relation.OpenOrFail(); // a closed relation opens again
  EXPECT_EQ(relation.ColumnCount(), 5);
}

TEST_F(RelationBaseTest, TheGlobalNumberIsMadeOfSessionAndSlot) {
  TestRelation relation(*services);
  relation.SetRelationNumber(7);
  EXPECT_EQ(relation.GetGlobalNumber(), 7);
  TNvxServices session3(3);
  TestRelation other(session3);
  other.SetRelationNumber(2);
  // 514 is 2 * 256 + 2: the slot fills the low byte and session 3 contributes 2 above it.
  EXPECT_EQ(other.GetGlobalNumber(), 514);
}

// ---- listeners

TEST_F(RelationBaseTest, ListenersHearEveryNotificationInRegistrationOrder) {
  // The listeners are declared before the relation so that they outlive it: its destructor still
  // calls RelationFreed on those that are registered.
  RecordingListener a("a");
  RecordingListener b("b");
  TestRelation relation(*services);
  relation.AddListener(&a);
  relation.AddListener(&b);
  relation.AddListener(&a); // twice: hears twice
  relation.NotifyRecordMoved(3, 9);
  relation.NotifyRecordChanged(4);
  relation.NotifyCleared();
  EXPECT_EQ(Heard({&a}), (std::vector<std::string>{"a: moved 3<-9", "a: moved 3<-9", "a: changed 4", "a: changed 4",
                                                   "a: cleared", "a: cleared"}));
  EXPECT_EQ(Heard({&b}), (std::vector<std::string>{"b: moved 3<-9", "b: changed 4", "b: cleared"}));
  EXPECT_EQ(relation.ListenerCount(), 3);
  // Listener positions count from 0, unlike column numbers, and a position past the end gives a
  // null pointer.
  EXPECT_EQ(relation.GetListener(1), &b);
  EXPECT_EQ(relation.GetListener(3), nullptr);

  // The earliest registration is the one that goes: a, b, a becomes b, a, which is why b is then
  // at position 0.
  relation.RemoveListener(&a); // once: one registration stays
  a.Heard.clear();
  relation.NotifyChanged();
  EXPECT_EQ(Heard({&a}), (std::vector<std::string>{"a: changed"}));
  EXPECT_EQ(relation.ListenerCount(), 2);
  EXPECT_EQ(relation.GetListener(0), &b);
}

TEST_F(RelationBaseTest, NestedSuspensionsEndInOneChanged) {
  RecordingListener a("a");
  TestRelation relation(*services);
  relation.AddListener(&a);
  // The argument reads as "enabled": false raises the suspension count and true lowers it. Two
  // calls with false therefore need two with true.
  relation.SuspendNotifications(false);
  relation.SuspendNotifications(false);
  relation.NotifyChanged();
  // What was held back is not replayed one by one. The change and the move together come out as a
  // single "changed" when the count reaches 0.
  relation.NotifyRecordMoved(1, 2);
  relation.SuspendNotifications(true);
  EXPECT_TRUE(a.Heard.empty());
  EXPECT_EQ(relation.UpdateCount(), 1);
  relation.SuspendNotifications(true);
  EXPECT_EQ(a.Heard, (std::vector<std::string>{"a: changed"}));
  // The count stops at 0 instead of going negative, so a surplus call does not upset a later
  // suspension.
  relation.SuspendNotifications(true); // nothing held: nothing sent
  EXPECT_EQ(a.Heard.size(), 1u);
  EXPECT_EQ(relation.UpdateCount(), 0);
}

TEST_F(RelationBaseTest, AThrowingListenerDoesNotSilenceTheOthers) {
  RecordingListener a("a");
  RecordingListener b("b");
  RecordingListener c("c");
  TestRelation relation(*services);
  // The two exceptions have unrelated types, so the handler below can tell them apart: a
  // logic_error would not be caught there and would fail the test.
  a.OnHear = [] { throw std::runtime_error("first"); };
  b.OnHear = [] { throw std::logic_error("second"); };
  relation.AddListener(&a);
  relation.AddListener(&b);
  relation.AddListener(&c);
  try {
    relation.NotifyRecordChanged(5);
    ADD_FAILURE() << "the listener's exception was lost";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "first");
  }
  // The first exception reaches the caller only after the whole round: c, which comes after both
  // throwing listeners, has been told as well.
  EXPECT_EQ(Heard({&a, &b, &c}), (std::vector<std::string>{"a: changed 5", "b: changed 5", "c: changed 5"}));
  // The relation is usable afterwards.
  a.OnHear = nullptr;
  b.OnHear = nullptr;
  relation.NotifyCleared();
  EXPECT_EQ(c.Heard.back(), "c: cleared");
}

TEST_F(RelationBaseTest, AListenerRemovedDuringANotificationIsNotToldAgain) {
  // Held by pointer so that it can be destroyed in the middle of the notification.
  RecordingListener a("a");
  auto b = std::make_unique<RecordingListener>("b");
  RecordingListener c("c");
  TestRelation relation(*services);
  // a removes and frees b (as an accessor closing another would), then itself.
  a.OnHear = [&] {
    // b is unregistered before it is freed, because the relation keeps plain pointers and must not
    // be left with a dangling one.
    relation.RemoveListener(b.get());
    b.reset();
    // With this a hears nothing further, so the callback runs only once; on a second run b would
    // already be null.
    relation.RemoveListener(&a);
  };
  // a has to come first: b is then still waiting for its turn when it is removed, and c shows that
  // the round goes on although the list has shrunk by two.
  relation.AddListener(&a);
  relation.AddListener(b.get());
  relation.AddListener(&c);
  relation.NotifyChanged();
  EXPECT_EQ(Heard({&a, &c}), (std::vector<std::string>{"a: changed", "c: changed"}));
  EXPECT_EQ(relation.ListenerCount(), 1);
  EXPECT_EQ(relation.GetListener(0), &c);
  relation.NotifyChanged();
  EXPECT_EQ(a.Heard.size(), 1u);
  EXPECT_EQ(c.Heard.size(), 2u);
}

TEST_F(RelationBaseTest, ListenersLeftWhenTheRelationIsFreedHearIt) {
  RecordingListener kept("kept");
  RecordingListener gone("gone");
  {
    TestRelation relation(*services);
    relation.AddListener(&kept);
    relation.AddListener(&gone);
    relation.RemoveListener(&gone);
  }
  EXPECT_EQ(kept.Heard, (std::vector<std::string>{"kept: freed"}));
  EXPECT_TRUE(gone.Heard.empty());
}

// ---- columns by name and number

TEST_F(RelationBaseTest, ColumnByNameTakesDigitsAsNumbersAndNamesWithoutCase) {
  TestRelation relation(*services);
  AddCustomerColumns(relation);
  relation.OpenOrFail();
  struct Case {
    std::string_view name;
    int16_t prefixOff;
    int16_t prefixOn;
  };
  // Pure digits are a column number, with leading zeros allowed and 0 for anything outside 1 to 5;
  // "3a" is looked up as a name. Whole names ignore case, and "STRASSE" finds the name spelled
  // with ß. Prefixes do respect case: "Na" finds Name, "na" does not. An empty name matches
  // nothing, even with prefixes on.
  const Case cases[] = {
      {"3", 3, 3},        {"5", 5, 5},         {"6", 0, 0},         {"0", 0, 0},        {"99999", 0, 0},
      {"005", 5, 5},      {"3a", 0, 0},        {"", 0, 0},          {"Ort", 5, 5},      {"ORT", 5, 5},
      {"vorNAME", 2, 2},  {"STRASSE", 4, 4},   {"Vor", 0, 2},       {"Na", 0, 1},       {"na", 0, 0},
      {"Stra", 0, 4},     {"Ortsteil", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name));
    services->MatchColumnPrefix = 0;
    EXPECT_EQ(relation.ColumnByName(c.name), c.prefixOff);
    services->MatchColumnPrefix = 1;
    EXPECT_EQ(relation.ColumnByName(c.name), c.prefixOn);
  }
  services->MatchColumnPrefix = 0;
  // Exact names make case count for whole names too, so "ORT" no longer finds Ort.
  services->ExactColumnNames = 1;
  EXPECT_EQ(relation.ColumnIndexOfName("ORT"), 0);
  EXPECT_EQ(relation.ColumnIndexOfName("Ort"), 5);
  // A leading "$" is accepted in front of the column name.
  EXPECT_EQ(relation.ColumnNumberOf("$Ort"), 5);
}

TEST_F(RelationBaseTest, ADigitNameOfTwoColumnsIsNoColumnNumberBeyondThem) {
  TestRelation relation(*services);
  relation.Add(std::make_unique<TNvxColumnDef>("A", 0, ctLongInt));
  relation.Add(std::make_unique<TNvxColumnDef>("B", 0, ctLongInt));
  relation.OpenOrFail();
  EXPECT_EQ(relation.ColumnByName("2"), 2);
  // 3 is the first number past the last column, the boundary at which the lookup must give 0.
  EXPECT_EQ(relation.ColumnByName("3"), 0);
}

TEST_F(RelationBaseTest, MetadataGettersAnswerForColumnsOutsideTheRelation) {
  TestRelation relation(*services);
  relation.Add(std::make_unique<TNvxColumnDef>("A", kNvxColNullable | kNvxColNullFlag | kNvxColCalculation, ctLongInt));
  relation.Add(std::make_unique<TNvxStringColumnDef>("B", 10, 0, ctString));
  relation.OpenOrFail();
  // A takes 4 data bytes and 1 byte for its null flag, so B starts at 5. B needs 11 bytes, one
  // more than its 10 characters.
  EXPECT_EQ(relation.GetColumnOffset(2), 5);
  EXPECT_EQ(relation.GetColumnSize(2), 11);
  EXPECT_TRUE(relation.ColumnHasNullFlag(1));
  EXPECT_TRUE(relation.IsFormulaColumn(1));
  EXPECT_FALSE(relation.ColumnHasNullFlag(2));
  // 0 and 3 lie directly beside the valid range 1 to 2; the other two are far off or negative.
  for (const int16_t column : {int16_t{0}, int16_t{3}, int16_t{-1}, int16_t{32767}}) {
    SCOPED_TRACE(column);
    // Filled beforehand, so that the check proves the getter empties the string for an unknown
    // column.
    std::string name = "x";
    EXPECT_EQ(relation.GetColumnDef(column), nullptr);
    EXPECT_EQ(relation.GetColumnType(column), ctNull);
    relation.GetColumnName(column, name);
    EXPECT_EQ(name, "");
    EXPECT_EQ(relation.GetColumnOffset(column), -1);
    EXPECT_EQ(relation.GetColumnSize(column), 0);
    // The mask asks for all sixteen flag bits at once, so none of them may be reported.
    EXPECT_FALSE(relation.ColumnHasFlag(column, 0xFFFF));
  }
}

// ---- derived column state

TEST_F(RelationBaseTest, PrepareColumnsDerivesCalcKindsAndTheDisplaySpecification) {
  TestRelation relation(*services);
  AddCustomerColumns(relation);
  TNvxColumnDef& onPost = relation.Add(
      std::make_unique<TNvxColumnDef>("Umsatz", kNvxColCalculation | kNvxColEvaluateOnPost, ctLongInt));
  // The flags decide the kind: evaluate-on-post gives kNvxCalcOnPost, while Rabatt, with a
  // calculation but no calculation flag, counts as kNvxCalcInitial.
  onPost.SetCalculation(TNvxCalculation::CreateOfKind(kNvxNativeKind, *services, u"Nr"));
  TNvxColumnDef& initial = relation.Add(std::make_unique<TNvxColumnDef>("Rabatt", 0, ctLongInt));
  initial.SetCalculation(TNvxCalculation::CreateOfKind(kNvxNativeKind, *services, u"Nr"));
  // The display index: Name, then the first 10 characters of Ort.
  NvxSetIndexDescPart(relation.IdDisplayDesc, 1, {1, 31, ctString});
  // A string part's length includes one extra byte, so 11 stands for 10 characters. Name is
  // covered in full by 31 and is written without a length. The description must be set before
  // opening, when the text is derived from it.
  NvxSetIndexDescPart(relation.IdDisplayDesc, 2, {5, 11, ctString});
  relation.OpenOrFail();
  EXPECT_EQ(relation.CalcKinds(), kNvxCalcOnPost | kNvxCalcInitial);
  EXPECT_TRUE(relation.HasCalcKind(kNvxCalcInitial));
  EXPECT_FALSE(relation.HasCalcKind(kNvxCalcOnWrite));
  EXPECT_EQ(relation.RecordIdColumn(), 3);
  EXPECT_TRUE(relation.HasRecordIdColumn());
  EXPECT_EQ(dynamic_cast<TNvxRecordIdColumnDef&>(*relation.GetColumnDef(3)).DisplaySpec, "Name, Ort:10");
}

TEST_F(RelationBaseTest, AnInvalidDisplayDescriptionLeavesTheSpecificationEmpty) {
  TestRelation relation(*services);
  AddCustomerColumns(relation);
  // A record id part has length 4, so 8 makes the whole description invalid. Opening still
  // succeeds.
  NvxSetIndexDescPart(relation.IdDisplayDesc, 1, {3, 8, ctRecordId}); // wrong length for the column
  relation.OpenOrFail();
  EXPECT_EQ(dynamic_cast<TNvxRecordIdColumnDef&>(*relation.GetColumnDef(3)).DisplaySpec, "");
}

TEST_F(RelationBaseTest, IndexDescriptionTexts) {
  TestRelation relation(*services);
  AddCustomerColumns(relation);
  relation.OpenOrFail();
  TNvxIndexFieldList desc{};
  // The descending mark is a bit inside the column number, shown as a leading "-". The cast is
  // needed because | yields an int, which may not narrow inside braces.
  NvxSetIndexDescPart(desc, 1, {static_cast<int16_t>(1 | kNvxIndexDescending), 31, ctString});
  NvxSetIndexDescPart(desc, 2, {3, 4, ctRecordId});
  NvxSetIndexDescPart(desc, 3, {9, 4, ctLongInt});
  std::string text;
  relation.FormatIndexDesc(desc, false, text, 1, false);
  // Column 9 has no name to show, so it appears as "?" with its length. The numeric forms further
  // down print 9 as it stands, without looking the column up.
  EXPECT_EQ(text, "-${Name}, ${Nr}, ?:4");
  relation.FormatIndexDesc(desc, true, text, 2, false);
  // String lengths are shown without the extra byte, 31 as 30, while the record id's 4 is shown
  // unchanged.
  EXPECT_EQ(text, "-Name:30, Nr:4, ?:4");
  relation.FormatIndexDesc(desc, false, text, 0, true);
  EXPECT_EQ(text, "-$1, $3, $9");
  relation.FormatIndexDesc(desc, true, text, 0, true);
  EXPECT_EQ(text, "-1, 3, 9");
  EXPECT_FALSE(relation.IsValidIndexDesc(desc)); // column 9 does not exist
  // A part of zeros ends the description, which removes the unknown column and leaves two valid
  // parts.
  NvxSetIndexDescPart(desc, 3, {0, 0, 0});
  EXPECT_TRUE(relation.IsValidIndexDesc(desc));
  NvxSetIndexDescPart(desc, 1, {1, 11, ctString}); // a string part may be shorter than its column
  EXPECT_TRUE(relation.IsValidIndexDesc(desc));
  NvxSetIndexDescPart(desc, 2, {3, 4, ctLongInt}); // the column's type differs
  EXPECT_FALSE(relation.IsValidIndexDesc(desc));

  TNvxIndexFieldList longPart{};
  // Formatting does not compare the length with the column: 1200 is far beyond Name's 30
  // characters and is still written.
  NvxSetIndexDescPart(longPart, 1, {1, 1201, ctString});
  relation.FormatIndexDesc(longPart, true, text, 2, false);
  EXPECT_EQ(text, "Name:1200") << "lengths are written whole";

  const TNvxIndexFieldList expression = NvxMakeExpressionDesc(ctString, 41, "Name + Ort");
  relation.FormatIndexDesc(expression, true, text, 1, false);
  // The expression's length is written as given, 41, without the deduction made for string
  // columns.
  EXPECT_EQ(text, "(Name + Ort):41");
  EXPECT_TRUE(relation.IsValidIndexDesc(expression));
}

} // namespace
