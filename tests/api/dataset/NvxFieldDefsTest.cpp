// The engine's field definitions over the framework's, and the foreign-key
// and full-text index definitions.

#include <gtest/gtest.h>

#include "api/dataset/NvxFieldDefs.h"
#include "api/dataset/NvxForeignKeyDefs.h"
#include "api/dataset/NvxFulltextIndexDefs.h"
#include "platform/dataset/DatabaseError.h"

namespace nvx::dataset {

using platform::dataset::TFieldDefs;
using platform::dataset::TFieldType;

namespace {

// The framework's definitions and the engine's over them, as a data set holds them.
struct FieldDefsPair : ::testing::Test {
  // Members are built in declaration order and destroyed in reverse. nvx receives the address of
  // framework, so framework has to stay declared first and outlive it.
  TFieldDefs framework{nullptr};
  TNvxFieldDefs nvx{nullptr, &framework};
};

TEST_F(FieldDefsPair, AddMakesTheFrameworkDefinitionOfTheMatchingType) {
  // Adding to the engine collection also adds a definition of the same name to the framework
  // collection. Both references are used again after the second Add, so growing the collection
  // must not move the definitions it already holds.
  TNvxFieldDef& price = nvx.Add("Price", TNvxDataType::dtFloat, false, 0);
  TNvxFieldDef& kind = nvx.Add("Kind", TNvxDataType::dtEnum, true, 12);
  ASSERT_EQ(framework.Count(), 2);
  EXPECT_EQ(framework.Items(0).Name(), "Price");
  EXPECT_EQ(framework.Items(0).DataType(), TFieldType::ftFloat);
  EXPECT_EQ(framework.Items(0).Size(), 0); // as the framework sets it
  EXPECT_EQ(framework.Items(1).DataType(), TFieldType::ftString);
  EXPECT_EQ(framework.Items(1).Size(), 12);
  EXPECT_TRUE(framework.Items(1).Required());
  EXPECT_EQ(price.DataTypeNvx(), TNvxDataType::dtFloat);
  EXPECT_EQ(kind.DataTypeNvx(), TNvxDataType::dtEnum); // kept although the framework sees a string
  // The search ignores case, and comparing addresses shows that Find hands out the stored
  // definition itself, not a copy.
  EXPECT_EQ(&nvx.Find("kind"), &kind);
}

TEST_F(FieldDefsPair, TheEngineTypeFollowsAChangedFrameworkType) {
  TNvxFieldDef& name = nvx.Add("Name", TNvxDataType::dtString, false, 20);
  // The type is changed on the framework's side alone. The engine definition has to notice that
  // its dtString no longer fits and report dtWideString. A dtEnum over ftString, as in the test
  // before, still fits and is kept.
  framework.Items(0).SetDataType(TFieldType::ftWideString);
  EXPECT_EQ(name.DataTypeNvx(), TNvxDataType::dtWideString);
}

TEST_F(FieldDefsPair, ADefinitionWhoseFrameworkDefinitionWentRaisesOnEveryRead) {
  TNvxFieldDef& gone = nvx.Add("Gone", TNvxDataType::dtString, false, 0);
  // Only the framework collection is emptied. The engine definition stays alive, so the reference
  // remains valid while the definition behind it is missing.
  framework.Clear();
  // Four getters and one setter run through the same check. A new accessor that relies on the
  // framework definition can be added here as one more lambda.
  for (const auto& read : std::initializer_list<std::function<void()>>{
           [&] { (void)gone.Name(); }, [&] { (void)gone.Size(); }, [&] { (void)gone.DataTypeNvx(); },
           [&] { (void)gone.Required(); }, [&] { gone.SetPrecision(2); }}) {
    try {
      read();
      // ADD_FAILURE records the failure without leaving the loop, so the remaining accessors are
      // still tried.
      ADD_FAILURE() << "nothing raised";
    } catch (const platform::dataset::EDatabaseError& error) {
      EXPECT_STREQ(error.what(), "FieldDef does not exist.");
    }
  }
}

TEST_F(FieldDefsPair, FrameworkDefinitionsGetTheirEngineDefinitionWhenAskedFor) {
  // These go straight into the framework collection, past the engine's Add, so no engine
  // definition exists for them at first.
  framework.Add("Id", TFieldType::ftAutoInc);
  framework.Add("Note", TFieldType::ftMemo);
  // The two counts differ on purpose: GetCount answers 2 for the framework's definitions, while
  // Count answers 0 for the engine definitions made so far.
  ASSERT_EQ(nvx.GetCount(), 2);
  EXPECT_EQ(nvx.Count(), 0);
  // Asking by position makes the missing engine definition. Its type is mapped from the
  // framework's, and an ftAutoInc also receives the specification "$1".
  TNvxFieldDef& id = nvx.GetItem(0);
  EXPECT_EQ(id.DataTypeNvx(), TNvxDataType::dtAutoInc);
  EXPECT_EQ(id.Specification(), "$1");
  // A second request returns the same object, so settings stored on it after the first request are
  // not lost.
  EXPECT_EQ(&nvx.GetItem(0), &id);
  EXPECT_EQ(nvx.FindFieldDef("Note"), nullptr); // not linked yet
  // This request links Note, the step that was still missing when FindFieldDef returned null
  // above.
  EXPECT_EQ(nvx.GetItem(1).DataTypeNvx(), TNvxDataType::dtMemo);
  EXPECT_EQ(nvx.IndexOf("note"), 1);
  // Find raises on an unknown name where FindFieldDef returns null, so callers choose between them
  // by whether absence is an error.
  EXPECT_THROW(nvx.Find("Missing"), platform::dataset::EDatabaseError);
  // This block checks only the message. The EXPECT_THROW before it covers the case that nothing is
  // raised, in which no line of the handler would run.
  try {
    nvx.Find("Missing");
  } catch (const platform::dataset::EDatabaseError& error) {
    EXPECT_STREQ(error.what(), "Feld Missing nicht gefunden");
  }
}

TEST_F(FieldDefsPair, DeletingAndMovingReachTheFrameworkDefinition) {
  nvx.Add("A", TNvxDataType::dtString, false, 0);
  nvx.Add("B", TNvxDataType::dtInteger, false, 0);
  nvx.Add("C", TNvxDataType::dtDate, false, 0);
  // C moves from position 2 to 0, giving C, A, B. The move has to appear in both collections,
  // since positions in one are used to reach the other.
  nvx.Find("C").SetIndex(0);
  EXPECT_EQ(framework.Items(0).Name(), "C");
  EXPECT_EQ(nvx.GetItem(0).Name(), "C");
  // Removing the engine definition takes the framework's along: three become two, and A can no
  // longer be found there.
  nvx.Remove(nvx.Find("A"));
  ASSERT_EQ(framework.Count(), 2);
  EXPECT_EQ(framework.IndexOf("A"), -1);
}

TEST(FieldDefsAssign, ARestructureKeepsEveryEngineSetting) {
  // The framework collections come first here too, because the engine collections declared next
  // keep working on them.
  TFieldDefs sourceFramework{nullptr}, targetFramework{nullptr};
  TNvxFieldDefs source{nullptr, &sourceFramework}, target{nullptr, &targetFramework};
  TNvxFieldDef& color = source.Add("Color", TNvxDataType::dtEnum, true, 20);
  color.SetSpecification("rot;grün;blau");
  color.SetColumnNo(3);
  color.SetIsSpecial(true);
  TNvxFieldDef& total = source.Add("Total", TNvxDataType::dtFloat, false, 0);
  total.SetCalcExpression("$Price*$Count");
  total.SetPrecision(2);
  // The target starts with a definition the source lacks, which shows that Assign replaces the
  // contents instead of merging them.
  target.Add("Old", TNvxDataType::dtString, false, 0);
  // Added on the framework side only, so the source has two engine definitions but three framework
  // ones. Assign must carry over all three.
  sourceFramework.Add("Later", TFieldType::ftInteger); // no engine definition yet

  target.Assign(source);

  ASSERT_EQ(target.GetCount(), 3);
  EXPECT_EQ(targetFramework.IndexOf("Old"), -1);
  const TNvxFieldDef& c = target.GetItem(0);
  EXPECT_EQ(c.Name(), "Color");
  EXPECT_EQ(c.DataTypeNvx(), TNvxDataType::dtEnum);
  EXPECT_EQ(c.Specification(), "rot;grün;blau");
  EXPECT_EQ(c.ColumnNo(), 3);
  EXPECT_TRUE(c.IsSpecial());
  EXPECT_TRUE(c.Required());
  EXPECT_EQ(c.Size(), 20);
  const TNvxFieldDef& t = target.GetItem(1);
  EXPECT_EQ(t.CalcExpression(), "$Price*$Count");
  EXPECT_EQ(t.Precision(), 2);
  // Later never had engine settings to copy, so its type comes from the mapping of ftInteger.
  EXPECT_EQ(target.GetItem(2).DataTypeNvx(), TNvxDataType::dtInteger);
}

TEST(FieldDefsAssign, FromFrameworkDefinitionsMapsTheirTypes) {
  TFieldDefs sourceFramework{nullptr}, targetFramework{nullptr};
  sourceFramework.Add("Id", TFieldType::ftAutoInc);
  sourceFramework.Add("Amount", TFieldType::ftCurrency);
  TNvxFieldDefs target{nullptr, &targetFramework};
  // Assigning from a plain framework collection has no engine settings to draw on; the types and
  // the "$1" of the AutoInc field are derived.
  target.Assign(sourceFramework);
  ASSERT_EQ(target.GetCount(), 2);
  EXPECT_EQ(target.GetItem(0).DataTypeNvx(), TNvxDataType::dtAutoInc);
  EXPECT_EQ(target.GetItem(0).Specification(), "$1");
  EXPECT_EQ(target.GetItem(1).DataTypeNvx(), TNvxDataType::dtFloat);
  // The mapping runs one way: ftCurrency reads as dtFloat in the engine definition, but the
  // target's framework definition keeps ftCurrency and is not turned into ftFloat.
  EXPECT_EQ(targetFramework.Items(1).DataType(), TFieldType::ftCurrency);
}

TEST(DefinitionCollections, AssignCopiesEverySetting) {
  TNvxForeignKeyDefs keys{nullptr}, keyCopies{nullptr};
  TNvxForeignKeyDef& key = keys.Add();
  key.SetName("fk_order");
  key.ParentTableName = "Orders";
  key.ParentFields = "No";
  key.ChildFields = "OrderNo;Pos";
  key.UpdateAction = TNvxForeignKeyAction::tiaCascade;
  key.DeleteAction = TNvxForeignKeyAction::tiaSetNull;
  // An entry that must be gone afterwards: a count of 1 with the name fk_order proves replacement,
  // while appending would give 2.
  keyCopies.Add().SetName("other");
  keyCopies.Assign(keys);
  ASSERT_EQ(keyCopies.Count(), 1);
  const TNvxForeignKeyDef& k = keyCopies.Items(0);
  EXPECT_EQ(k.Name(), "fk_order");
  EXPECT_EQ(k.ParentTableName, "Orders");
  EXPECT_EQ(k.ChildFields, "OrderNo;Pos");
  EXPECT_EQ(k.UpdateAction, TNvxForeignKeyAction::tiaCascade);
  EXPECT_EQ(k.DeleteAction, TNvxForeignKeyAction::tiaSetNull);

  TNvxFulltextIndexDefs indexes{nullptr, nullptr}, indexCopies{nullptr, nullptr};
  TNvxFulltextIndexDef& index = indexes.Add();
  index.SetName("ft_text");
  index.Fields = "Title;Body";
  index.Dictionary = "words";
  // Options is a set, so the copy is checked for membership of the flag and not compared with a
  // single value.
  index.Options = {TNvxFulltextIndexOption::tfoUpdateDictionary};
  index.MinRelevance = 40;
  indexCopies.Assign(indexes);
  const TNvxFulltextIndexDef& i = indexCopies.Items(0);
  EXPECT_EQ(i.Name(), "ft_text");
  EXPECT_EQ(i.Fields, "Title;Body");
  EXPECT_EQ(i.Dictionary, "words");
  EXPECT_TRUE(i.Options.Contains(TNvxFulltextIndexOption::tfoUpdateDictionary));
  EXPECT_EQ(i.MinRelevance, 40);
}

} // namespace

} // namespace nvx::dataset
