/*
 * Fixes what callers of the shared foundation code may rely on: engine errors, type codes,
 * database names, blob entries, and key definitions with the lists that hold them. A key
 * definition parses text into a vector of single-byte field names and can write that vector out
 * again, either as text it can reread or as plain UTF-16 names for display. The lists take
 * ownership of definitions through unique_ptr and then hand them out by index or by name as plain
 * pointers. Most of the tests walk a small table of inputs and print the failing input with the
 * message.
 */
#include <gtest/gtest.h>

#include "foundation/NvxCommon.h"

// The exception keeps the number and the UTF-16 description apart and also joins them into one
// narrow text for what(). That text is a C string, so it needs EXPECT_STREQ; EXPECT_EQ would
// compare two addresses.
TEST(NvxCommon, EngineExceptionCarriesCodeAndDescription) {
  const ENvxEngine e(1, u"Kunden.dat");
  EXPECT_EQ(e.Code(), 1);
  EXPECT_EQ(e.Description(), u"Kunden.dat");
  EXPECT_STREQ(e.what(), "Code = 1, Description = Kunden.dat");

  // An empty description ends the message right after its label.
  EXPECT_STREQ(ENvxEngine(19, u"").what(), "Code = 19, Description = ");
  // The message is UTF-8; a "%" in the description is plain text.
  EXPECT_STREQ(ENvxEngine(88, u"\u00C4rger 100%s").what(), "Code = 88, Description = \xC3\x84rger 100%s");
}

// The sign of the code is dropped on the way into the exception, so 30 and -30 both arrive as 30
// and a handler has one number to compare with.
TEST(NvxCommon, RaiseEngineErrorTakesThePositiveNumber) {
  for (int16_t code : {int16_t(30), int16_t(-30)}) {
    try {
      NvxRaiseEngineError(code, u"Nr");
      // Reached only if the call returns. FAIL leaves the test at once, so a missing exception
      // cannot pass unnoticed.
      FAIL();
    } catch (const ENvxEngine& e) {
      EXPECT_EQ(e.Code(), 30);
      EXPECT_EQ(e.Description(), u"Nr");
    }
  }
  // It is a platform exception like every other.
  EXPECT_THROW(NvxRaiseEngineError(99, u""), platform::Exception);
}

// The cases sit on both sides of each edge: 7 is an object type but 6 and 8 are not, and 1000 is
// one but 999 is not. 65535 is the largest code a uint16_t can hold.
TEST(NvxCommon, ObjectTypeCodes) {
  struct Case {
    uint16_t code;
    bool isObject;
  } cases[] = {{7, true}, {1000, true}, {65535, true}, {6, false}, {8, false}, {999, false}, {0, false}};
  for (const Case& c : cases) EXPECT_EQ(NvxIsObjectType(c.code), c.isObject) << c.code;
}

// Stored data holds these numbers, so renumbering the enum would give existing bytes another
// meaning. The size is checked too, because a wider type would no longer fit the single byte.
TEST(NvxCommon, NativeTypeValuesAreStoredBytes) {
  EXPECT_EQ(tntNone, 0);
  EXPECT_EQ(tntI4, 3);
  EXPECT_EQ(tntR8, 6);
  EXPECT_EQ(tntU8, 10);
  EXPECT_EQ(tntLPStr, 11);
  EXPECT_EQ(tntLPWStr, 12);
  EXPECT_EQ(sizeof(TNvxNativeType), 1u);
}

// The database stands before the "@" and the server after it. With "db@srv@x" the second "@" stays
// in the server part, "srv@x". "db@" counts as having a server part although that part is empty,
// so an empty NvxServerPart does not mean that the name had no "@".
TEST(NvxCommon, DatabaseNamesSplitAtTheFirstAtSign) {
  struct Case {
    const char* name;
    bool hasServer;
    const char* server;
    const char* database;
  } cases[] = {
      {"db@srv", true, "srv", "db"},
      {"db@srv@x", true, "srv@x", "db"},
      {"lokal", false, "", "lokal"},
      {"@srv", true, "srv", ""},
      {"db@", true, "", "db"},
      {"", false, "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NvxHasServerPart(c.name), c.hasServer) << c.name;
    EXPECT_EQ(NvxServerPart(c.name), c.server) << c.name;
    EXPECT_EQ(NvxDatabasePart(c.name), c.database) << c.name;
  }
}

// Entries are blanked in place and not erased: three go in and three remain, so an index into the
// list still fits afterwards. The entries differ in which of their fields are filled, to show that
// each field is reset.
TEST(NvxCommon, ClearingBlobDataKeepsTheLength) {
  TNvxBlobDataList list = {{3, "Memo", u""}, {5, "", u"Wide"}, {0, "", u""}};
  NvxClearBlobDataList(list);
  ASSERT_EQ(list.size(), 3u);
  for (const TNvxBlobData& entry : list) {
    EXPECT_EQ(entry.ColumnNo, 0);
    EXPECT_TRUE(entry.Text.empty());
    EXPECT_TRUE(entry.WideText.empty());
  }
}

// ---- key definitions

namespace {

// The braces pick the vector's iterator-range constructor, because the two pointers cannot be
// turned into strings. The call also wraps the names in parentheses, without which EXPECT_EQ would
// split a braced list at its commas.
std::vector<std::string> Fields(std::initializer_list<const char*> names) { return {names.begin(), names.end()}; }

} // namespace

// Commas separate the names, blanks and line breaks around a name are dropped, and a leading "$"
// and the braces are taken off. A list of nothing but blanks has no fields, yet an empty place
// between commas counts as a field: "a,,b" gives three, the middle one empty.
TEST(NvxCandidateKeyDef, ParsesBareDollarAndBracedNames) {
  struct Case {
    const char* list;
    std::vector<std::string> fields;
  } cases[] = {
      {"", {}},
      {"  ", {}},
      {"Name", Fields({"Name"})},
      {"a, $b, ${c d}", Fields({"a", "b", "c d"})},
      {"a,\r\n\t$b ,\r\n{x}", Fields({"a", "b", "x"})},
      {"${Name},${City}", Fields({"Name", "City"})},
      {"a,,b", Fields({"a", "", "b"})},
      {"$,{,{}", Fields({"", "", ""})},
  };
  for (const Case& c : cases) EXPECT_EQ(TNvxCandidateKeyDef("k", false, c.list).Fields(), c.fields) << c.list;
}

// GetFieldNames is for display and GetFieldList for storing: the second wraps each name as
// "${...}", which the constructor's parser takes apart again.
TEST(NvxCandidateKeyDef, ListFormsAndRoundTrip) {
  TNvxCandidateKeyDef key("pk", true, "");
  key.AddField("Name");
  key.AddField("City");
  EXPECT_EQ(key.GetFieldNames(), u"Name,City");
  EXPECT_EQ(key.GetFieldList(), "${Name},${City}");

  // The literal is cut in two because a hex escape runs on over every hex digit that follows:
  // "\xDFe" would be one escape, not the byte DF and the letter e.
  const TNvxCandidateKeyDef spaced("u", false, "Kunde Nr, $Stra\xDF" "e");
  const TNvxCandidateKeyDef again("u", false, spaced.GetFieldList());
  EXPECT_EQ(again.Fields(), Fields({"Kunde Nr", "Stra\xDF" "e"}));

  // CreateW takes UTF-16 and stores single bytes, so U+00DF is kept as the byte DF and widened
  // again by GetFieldNames.
  const auto wide = TNvxCandidateKeyDef::CreateW("pk", true, u"${Stra\u00DFe}, Nr");
  EXPECT_EQ(wide->Fields(), Fields({"Stra\xDF" "e", "Nr"}));
  EXPECT_EQ(wide->GetFieldNames(), u"Stra\u00DFe,Nr");
  EXPECT_TRUE(wide->IsPrimary());

  // A stored name that keeps a "$" shows without it.
  TNvxCandidateKeyDef dollar("d", false, "");
  dollar.AddField("$Nr");
  EXPECT_EQ(dollar.GetFieldNames(), u"Nr");
}

// Names are cut to 255 characters, here from 300. The original is changed after cloning, so a
// clone that shared its fields or name would show "c" or "other".
TEST(NvxCandidateKeyDef, CloneIsEqualAndIndependent) {
  TNvxCandidateKeyDef key(std::string(300, 'n'), true, "a,b");
  EXPECT_EQ(key.Name(), std::string(255, 'n'));
  const std::unique_ptr<TNvxNamedDef> copy = key.Clone();
  key.AddField("c");
  key.SetName("other");
  // Clone returns the base type. The cast succeeds only if the copy is still a candidate key, and
  // not just its named part.
  const auto* clone = dynamic_cast<const TNvxCandidateKeyDef*>(copy.get());
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(clone->Name(), std::string(255, 'n'));
  EXPECT_TRUE(clone->IsPrimary());
  EXPECT_EQ(clone->Fields(), Fields({"a", "b"}));
}

// Foreign keys use comma text with double quotes, not the "${...}" form of candidate keys. Quotes
// are taken off when reading and put back only where a name needs them: "Kunde Nr" has a blank and
// "x,y" a comma, while "Pos" stays bare. Without them "x,y" would read back as two fields.
TEST(NvxForeignKeyDef, CommaTextListsAndActions) {
  TNvxForeignKeyDef fk("fk_Auftrag", "KdNr,\"Kunde Nr\"", "Kunden", "Nr, Name", kNvxActionCascade, kNvxActionNone);
  EXPECT_EQ(fk.ChildFields(), Fields({"KdNr", "Kunde Nr"}));
  EXPECT_EQ(fk.ParentFields(), Fields({"Nr", "Name"}));
  EXPECT_EQ(fk.ParentTableName(), "Kunden");
  EXPECT_EQ(fk.GetChildFields(), "KdNr,\"Kunde Nr\"");
  EXPECT_EQ(fk.GetParentFields(), "Nr,Name");
  EXPECT_EQ(fk.GetChildFieldNames(), u"KdNr,Kunde Nr");
  // Compared with plain numbers and not with the constants used above, so a changed constant value
  // shows up here.
  EXPECT_EQ(fk.UpdateAction(), 3);
  EXPECT_EQ(fk.DeleteAction(), 0);

  fk.AddChildField("Pos");
  fk.AddParentField("x,y");
  fk.SetParentTableName("Kunden2");
  fk.SetDeleteAction(kNvxActionCascade);
  EXPECT_EQ(fk.GetChildFields(), "KdNr,\"Kunde Nr\",Pos");
  EXPECT_EQ(fk.GetParentFields(), "Nr,Name,\"x,y\"");
  EXPECT_EQ(fk.DeleteAction(), 3);
}

// Unlike the plain constructor, CreateW puts a "$" before each stored name. GetChildFields returns
// the mark and GetChildFieldNames removes it, so code that compares stored names must know which
// way the key was made.
TEST(NvxForeignKeyDef, HeaderFormStoresDollarNames) {
  const auto fk = TNvxForeignKeyDef::CreateW("fk", u"Cust,Nr", "Kunden", u"Id, \"Kunde Nr\"", 0, 3);
  EXPECT_EQ(fk->ChildFields(), Fields({"$Cust", "$Nr"}));
  EXPECT_EQ(fk->GetChildFieldNames(), u"Cust,Nr");
  EXPECT_EQ(fk->GetChildFields(), "$Cust,$Nr");
  EXPECT_EQ(fk->ParentFields(), Fields({"$Id", "$Kunde Nr"}));
  EXPECT_EQ(fk->GetParentFieldNames(), u"Id,Kunde Nr");
}

// The indexes and the slot are set to values other than 0 first, so the zeros in the clone prove
// that they were not copied. A clone has to be resolved again before they are used.
TEST(NvxForeignKeyDef, CloneKeepsTheDefinitionNotTheResolvedValues) {
  TNvxForeignKeyDef fk("fk", "\"a b\",c", "Eltern", "x", 3, 0);
  fk.SetChildIndex(4);
  fk.SetParentSlot(12);
  fk.SetParentIndex(2);
  const std::unique_ptr<TNvxNamedDef> copy = fk.Clone();
  const auto* clone = dynamic_cast<const TNvxForeignKeyDef*>(copy.get());
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(clone->Name(), "fk");
  EXPECT_EQ(clone->ChildFields(), Fields({"a b", "c"}));
  EXPECT_EQ(clone->ParentFields(), Fields({"x"}));
  EXPECT_EQ(clone->ParentTableName(), "Eltern");
  EXPECT_EQ(clone->UpdateAction(), 3);
  EXPECT_EQ(clone->ChildIndex(), 0);
  EXPECT_EQ(clone->ParentSlot(), 0);
  EXPECT_EQ(clone->ParentIndex(), 0);
}

namespace {
class TNotADef : public TObject {};

// Whether List takes an Item of that class.
template <class TList, class TItem>
concept DefListTakes = requires(TList& List, std::unique_ptr<TItem> Item) { List.Add(std::move(Item)); };
} // namespace

// Names may occur twice, and the search returns the first match: "PRIMARY" finds entry 0 although
// entry 2 fits as well. The whole name has to match, so "prim" finds nothing.
TEST(NvxNamedDefs, FindsNamesWithoutRegardToCaseOfAToZ) {
  TNvxNamedDefs defs;
  defs.Add(std::make_unique<TNvxCandidateKeyDef>("primary", true, "Nr"));
  defs.Add(std::make_unique<TNvxForeignKeyDef>("fk_\xE4", "a", "T", "b", 0, 0));
  defs.Add(std::make_unique<TNvxCandidateKeyDef>("Primary", false, "x"));
  EXPECT_EQ(defs.IndexOfName("PRIMARY"), 0);
  EXPECT_EQ(defs.IndexOfName("fk_\xE4"), 1);
  EXPECT_EQ(defs.IndexOfName("FK_\xC4"), -1); // letters beyond A to Z keep their case
  EXPECT_EQ(defs.IndexOfName("prim"), -1);
  EXPECT_EQ(defs.GetItem(1)->Name(), "fk_\xE4");
}

// Remove returns the index the entry had, or -1 with the list unchanged. "B" matches "b" at index
// 1 first; the entry from index 2 then moves down to 1, so indexes taken before a removal may be
// stale.
TEST(NvxNamedDefs, RemoveByNameFreesTheFirstMatch) {
  TNvxNamedDefs defs;
  defs.Add(std::make_unique<TNvxCandidateKeyDef>("a", true, "Nr"));
  defs.Add(std::make_unique<TNvxCandidateKeyDef>("b", false, "x"));
  defs.Add(std::make_unique<TNvxCandidateKeyDef>("B", false, "y"));
  EXPECT_EQ(defs.Remove("missing"), -1);
  EXPECT_EQ(defs.GetCount(), 3);
  EXPECT_EQ(defs.Remove("B"), 1);
  ASSERT_EQ(defs.GetCount(), 2);
  EXPECT_EQ(defs.GetItem(1)->Name(), "B");
}

TEST(NvxNamedDefs, TakeOnlyTheirKindAndCheckTheIndex) {
  // What is no definition, or a definition of another kind, does not get in.
  static_assert(DefListTakes<TNvxNamedDefs, TNvxForeignKeyDef>);
  // These rules are checked by the compiler, so breaking one stops the build instead of failing a
  // run.
  static_assert(!DefListTakes<TNvxNamedDefs, TNotADef>);
  static_assert(DefListTakes<TNvxCandidateKeyDefs, TNvxCandidateKeyDef>);
  static_assert(!DefListTakes<TNvxCandidateKeyDefs, TNvxForeignKeyDef>);
  static_assert(!DefListTakes<TNvxForeignKeyDefs, TNvxNamedDef>);

  TNvxNamedDefs defs;
  defs.Add(std::make_unique<TNvxCandidateKeyDef>("k", false, "a"));
  EXPECT_EQ(defs.GetItem(0)->Name(), "k");
  // With one entry, 1 is the first index past the end. Both ends raise an exception and give no
  // null pointer.
  EXPECT_THROW(defs.GetItem(1), platform::EListError);
  EXPECT_THROW(defs.GetItem(-1), platform::EListError);
}

// The typed list yields foreign keys directly, so the loop can read ParentTableName without a
// cast.
TEST(NvxNamedDefs, AListOfOneKindReadsBackThatKind) {
  TNvxForeignKeyDefs keys;
  keys.Add(std::make_unique<TNvxForeignKeyDef>("fk_Kunde", "KdNr", "Kunden", "Nr", kNvxActionCascade, 0));
  keys.Add(std::make_unique<TNvxForeignKeyDef>("fk_Artikel", "ArtNr", "Artikel", "Nr", 0, kNvxActionCascade));
  std::vector<std::string> parents;
  for (const TNvxForeignKeyDef* key : keys) parents.push_back(key->ParentTableName());
  EXPECT_EQ(parents, Fields({"Kunden", "Artikel"}));
  EXPECT_EQ(keys.GetItem(1)->DeleteAction(), kNvxActionCascade);

  // The same entries, seen as definitions of any kind.
  const TNvxNamedDefs& any = keys.AsNamedDefs();
  ASSERT_EQ(any.GetCount(), 2);
  // The addresses are equal, so AsNamedDefs is a view of the same entries and no copy.
  EXPECT_EQ(any.GetItem(0), keys.GetItem(0));
  EXPECT_EQ(any.IndexOfName("FK_ARTIKEL"), 1);

  EXPECT_EQ(keys.Remove("fk_kunde"), 0);
  ASSERT_EQ(keys.GetCount(), 1);
  EXPECT_EQ(keys.GetItem(0)->Name(), "fk_Artikel");
}
