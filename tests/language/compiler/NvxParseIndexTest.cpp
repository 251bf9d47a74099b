// Index descriptions compiled into key descriptions and index parts, and the
// indexes the relation layer builds from them on real level-4 and level-5
// tables: field lists with directions and shortened texts, variables,
// expression keys, the limits of each level, and finding an index again.

#include <algorithm>
#include <stdexcept>
#include <tuple>

#include "storage/NvxIndexFile.h"
#include "tests/language/ParseTestSupport.h"

// Entries print their fields in test messages.
inline void PrintTo(const TNvxKeyDescEntry& E, std::ostream* Out) {
  *Out << "{slot " << E.Slot << ", column " << E.Column << ", length " << E.Length << ", type " << int(E.Type) << "}";
}

namespace {

using nvxtest::CompileTable;
using nvxtest::TableColumn;

class IndexKeysTest : public nvxtest::CompilerTest {
protected:
  static constexpr TNvxRltnIdx kArtikel4 = 4, kAlt3 = 5;

  void SetUp() override {
    MakeDatabase(5);
    // Both tuples need the same type for the list to be deduced, hence the explicit int16_t around
    // the level.
    for (const auto& [slot, file, level] : {std::tuple{kArtikel4, "Artikel.dat", int16_t{4}},
                                            std::tuple{kAlt3, "Alt.dat", int16_t{3}}})
      AddTable(slot, file, level,
               {TableColumn("Name", ctString, 30), TableColumn("Menge", ctLongInt), TableColumn("Preis", ctFloat, 2),
                TableColumn("Notiz", ctMemo)});
  }

  // The key description of Description in Slot; the test fails unless it compiles.
  TNvxKeyDescription Describe(std::string_view Description, TNvxRltnIdx Slot = kKunden) {
    TNvxKeyDescription desc;
    // EXPECT is used because an ASSERT returns without a value and does not compile in a function
    // with a result. After a failed compile desc is still returned, and the caller's checks run on
    // it.
    EXPECT_EQ(coder->CompileIndexFields(Description, Slot, desc, RltnSetOf(Slot)), 0)
        << Description << ": " << services->GetErrorText();
    return desc;
  }
  int16_t Size(TNvxRltnIdx Slot, int16_t Column) { return context->RelationBySlot(Slot)->GetColumnSize(Column); }
  // One length byte stands before the text, so an expression has at most 255 characters.
  static std::string ExpressionText(const TNvxKeyDescription& Desc) {
    return std::string(reinterpret_cast<const char*>(Desc.data()) + kKeyDescTextOffset + 1, Desc[kKeyDescTextOffset]);
  }
};

TEST_F(IndexKeysTest, FieldListsGiveOnePartPerField) {
  const TNvxKeyDescription desc = Describe("Name, -Menge");
  EXPECT_EQ(KeyDescEntry(desc, 1), (TNvxKeyDescEntry{kKunden, 2, Size(kKunden, 2), ctString}));
  // Bit 0x8000 in the column word marks a descending part. Column 7 becomes 0x8007, which is
  // -32761 as int16_t, so the expected value needs the cast. Behind the last part an entry with
  // column 0 ends the list.
  EXPECT_EQ(KeyDescEntry(desc, 2),
            (TNvxKeyDescEntry{kKunden, static_cast<int16_t>(7 | 0x8000), Size(kKunden, 7), ctLongInt}));
  EXPECT_EQ(KeyDescEntry(desc, 3).Column, 0);
  // The forms the engine writes back and the SQL engine writes.
  for (std::string_view form : {"${Name}, -${Menge}", "{Name}, -{Menge}", "$2, -$7", "+Name, -Menge"}) {
    const TNvxKeyDescription other = Describe(form);
    // The whole description is compared, with the bytes behind the last part, so the way a field
    // was written must leave no trace in it.
    EXPECT_TRUE(std::equal(desc.begin(), desc.end(), other.begin())) << form;
  }
}

TEST_F(IndexKeysTest, AColonShortensATextPart) {
  // A shortened text takes one byte more than its character count: Name:10 gives 11. Zero or a
  // count beyond the column keeps the column's full size, and the number column Menge ignores the
  // count.
  const struct {
    std::string_view Description;
    int16_t Length;
  } cases[] = {{"Name:10", 11}, {"Name:1", 2}, {"Name:0", Size(kKunden, 2)}, {"Name", Size(kKunden, 2)},
               {"Name:999", Size(kKunden, 2)}, {"Menge:2", Size(kKunden, 7)}};
  for (const auto& c : cases) EXPECT_EQ(KeyDescEntry(Describe(c.Description), 1).Length, c.Length) << c.Description;
}

TEST_F(IndexKeysTest, VariablesArePartsOfTheirValue) {
  const int32_t number = Declare("vZahl", kEasyTypeInteger);
  const int32_t text = Declare("vText", kEasyTypeString);
  const TNvxKeyDescription desc = Describe("vZahl, vText:20, Name");
  // Bit 0x4000 in the column word marks a variable, and the slot is 0 because the value comes from
  // no table. A wide text takes two bytes per character and three more, so vText:20 gives 2 * 20 +
  // 3 = 43.
  EXPECT_EQ(KeyDescEntry(desc, 1), (TNvxKeyDescEntry{0, static_cast<int16_t>(number | 0x4000), 9, ctHugeInt}));
  EXPECT_EQ(KeyDescEntry(desc, 2), (TNvxKeyDescEntry{0, static_cast<int16_t>(text | 0x4000), 43, ctWideString}));
  EXPECT_EQ(KeyDescEntry(desc, 3).Column, 2);
  TNvxKeyDescription refused;
  EXPECT_EQ(coder->CompileIndexFields("-vZahl", kKunden, refused, RltnSetOf(kKunden)), -98)
      << "a descending variable part would not fit its column word";
}

TEST_F(IndexKeysTest, ExpressionKeysKeepTheirText) {
  // Column -1 marks an expression. Fields of kKunden and kAuftraege are written with @, those of
  // the level-4 table without. Blanks next to the brackets are dropped and those inside are kept:
  // ( @ Name:20 ) becomes @ Name:20, whose length 43 is again 2 * 20 + 3.
  const struct {
    TNvxRltnIdx Slot;
    std::string_view Description;
    TNvxKeyDescEntry Entry;
    std::string Text;
  } cases[] = {
      {kKunden, "(@Name)", {kKunden, -1, 256, ctWideString}, "@Name"},
      {kKunden, "( @ Name:20 )", {kKunden, -1, 43, ctWideString}, "@ Name:20"},
      {kKunden, "(@Menge * 2)", {kKunden, -1, 9, ctHugeInt}, "@Menge * 2"},
      {kKunden, "(@Preis)", {kKunden, -1, 9, ctFloat}, "@Preis"},
      {kAuftraege, "(@Datum)", {kAuftraege, -1, 5, ctDate}, "@Datum"},
      {kArtikel4, "(Name)", {kArtikel4, -1, 256, ctWideString}, "Name"},
  };
  for (const auto& c : cases) {
    const TNvxKeyDescription desc = Describe(c.Description, c.Slot);
    EXPECT_EQ(KeyDescEntry(desc, 1), c.Entry) << c.Description;
    EXPECT_EQ(KeyDescEntry(desc, 2).Column, 0) << c.Description;
    EXPECT_EQ(ExpressionText(desc), c.Text) << c.Description;
  }
  for (const auto& run : solver->Runs) EXPECT_EQ(run.Mode, 0) << "a key's type comes from the check pass";
}

TEST_F(IndexKeysTest, FaultyDescriptionsAreRecordedErrors) {
  // Error is written as a positive number and compared negated, with the return value as well as
  // the recorded code. The argument is the whole description when its form is wrong, and the
  // missing sign for error 56. The @ and 255 letters make 256 characters, one more than the length
  // byte can tell.
  const struct {
    TNvxRltnIdx Slot;
    std::string Description;
    int16_t Error;
    std::string Argument;
  } cases[] = {
      {kKunden, "", 41, ""},
      {kKunden, "   ", 41, "   "},
      {kKunden, "()", 98, "()"},
      {kKunden, "(@ )", 98, "(@ )"},
      {kKunden, "(Name)", 56, "@"},
      {kKunden, "(@Name) x", 98, "(@Name) x"},
      {kKunden, "(@" + std::string(255, 'N') + ")", 60, ""},
      {kKunden, "Notiz", 162, "Notiz"},
      {kKunden, "Name + 1", 98, "Name + 1"},
      {kAuftraege, "Kunde.Name", 98, "Kunde.Name"},
      {kKunden, "Unbekannt", 50, "Unbekannt"},
  };
  for (const auto& c : cases) {
    TNvxKeyDescription desc;
    EXPECT_EQ(coder->CompileIndexFields(c.Description, c.Slot, desc, RltnSetOf(c.Slot)), -c.Error) << c.Description;
    EXPECT_EQ(services->ErrorCode(), -c.Error) << c.Description;
    EXPECT_EQ(services->ErrorArg(), c.Argument) << c.Description;
  }
  std::string parts = "Name";
  for (int i = 1; i < 257; ++i) parts += ", Name";
  TNvxKeyDescription desc;
  EXPECT_EQ(coder->CompileIndexFields(parts, kKunden, desc, RltnSetOf(kKunden)), -75);
}

TEST_F(IndexKeysTest, IndexPartsAndTheLimitsOfEachLevel) {
  // One Name and ten amounts make 11 parts. The long list takes them; the short one has room for
  // ten and answers -75.
  std::string eleven = "Name";
  for (int i = 1; i < 11; ++i) eleven += ", Menge";
  TNvxIndexFieldList key;
  EXPECT_EQ(coder->CompileIndexKey(eleven, kKunden, key), 0);
  EXPECT_EQ(NvxIndexPartCount(key), 11);
  TNvxShortIndexFieldList shortKey;
  EXPECT_EQ(coder->CompileShortIndexKey(eleven, kKunden, shortKey), -75);
  // Level 3 keys hold at most 512 bytes; 20 texts of 31 do not fit.
  std::string twenty = "Name";
  for (int i = 1; i < 20; ++i) twenty += ", Name";
  // 20 * 31 = 620 bytes is over the limit. The same text compiles for the level-4 table, so the
  // refusal depends on the slot's level and not on the description.
  EXPECT_EQ(coder->CompileIndexKey(twenty, kAlt3, key), -11);
  EXPECT_EQ(coder->CompileIndexKey(twenty, kArtikel4, key), 0);
  // An expression key: one part, a zero part, the text from byte 10.
  ASSERT_EQ(coder->CompileIndexKey("(@Menge)", kKunden, key), 0);
  EXPECT_EQ(NvxIndexDescPart(key, 1), (TNvxIndexPart{-1, 9, ctHugeInt}));
  EXPECT_EQ(NvxIndexDescPart(key, 2).Column, 0);
  EXPECT_EQ(NvxIndexDescExpression(key), "@Menge");
  // At level 3 an expression text must fit the ten parts' 50 bytes.
  ASSERT_EQ(coder->CompileShortIndexKey("(Menge + " + std::string(31, '1') + ")", kAlt3, shortKey), 0)
      << "39 characters fit";
  // Ten parts of five bytes make 50. The expression's own part and the zero part take 10, which
  // leaves a length byte and 39 characters. "Menge + " has 8, so 31 digits fit and 32 do not.
  EXPECT_EQ(coder->CompileShortIndexKey("(Menge + " + std::string(32, '1') + ")", kAlt3, shortKey), -60);
}

// ---------------------------------------------------------------------------
// Real indexes through the relation layer

class RealIndexesTest : public IndexKeysTest {
protected:
  // The records are numbered from 1 in the order of names, and i * 7 % 5 gives the amounts 0, 2,
  // 4, 1, 3, 0. The two Meier records are thus equal in both columns, while the two Albers differ
  // in the amount. A failed ASSERT here leaves Fill but not the test that called it.
  void Fill(TNvxRltnIdx Slot) {
    CompileTable& table = Table(Slot);
    const char* names[] = {"Meier", "Albers", "Zander", "Albers", "Kunz", "Meier"};
    for (int i = 0; i < 6; ++i) {
      std::vector<uint8_t> record = table.NewRecord();
      ASSERT_EQ(table.InitNewRecord(record.data()), TNvxResult::Success());
      const int16_t name = table.ColumnByName("Name");
      const int16_t amount = table.ColumnByName("Menge");
      ASSERT_EQ(table.SetFieldFromText(record.data(), name, false, names[i]), TNvxResult::Success());
      ASSERT_EQ(table.SetFieldFromText(record.data(), amount, false, std::to_string(i * 7 % 5)), TNvxResult::Success());
      table.Append(record);
    }
  }
  CompileTable& Table(TNvxRltnIdx Slot) {
    for (auto& [slot, table] : tables)
      if (slot == Slot) return *table;
    throw std::logic_error("no table in that slot");
  }
  uint8_t Create(TNvxRltnIdx Slot, std::string_view Name, std::string_view Description, bool Unique = false) {
    const TNvxResult created = Table(Slot).CreateIndexFromText(Name, Description, {}, 0, Unique);
    EXPECT_TRUE(created.Ok()) << Description << ": " << services->GetErrorText();
    return created.Ok() ? static_cast<uint8_t>(created.Value()) : uint8_t{0};
  }
};

TEST_F(RealIndexesTest, FieldListsAndExpressionsOrderTheRecords) {
  for (const auto& [slot, expression] : {std::pair{kKunden, "(@Name)"}, std::pair{kArtikel4, "(Name)"}}) {
    Fill(slot);
    CompileTable& table = Table(slot);
    // Names ascending, amounts descending within a name: Albers(2) 2/4, Kunz 5, Meier 1/6, Zander 3.
    const uint8_t names = Create(slot, "Namen", "Name, -Menge");
    const std::vector<int32_t> order = table.Walk(names);
    // The size must be right before order is indexed below. Positions 3 and 4 are left unchecked:
    // both hold Meier with the amount 0, so the key does not tell them apart.
    ASSERT_EQ(order.size(), 6u);
    // This repeats the formula of Fill for a record number. Record 2 has the amount 2 and record 4
    // has 1, so the descending part puts 2 before 4.
    const auto amountOf = [&](int32_t recordNo) { return (recordNo - 1) * 7 % 5; };
    EXPECT_EQ(std::vector<int32_t>(order.begin(), order.begin() + 2),
              (amountOf(2) > amountOf(4) ? std::vector<int32_t>{2, 4} : std::vector<int32_t>{4, 2}));
    EXPECT_EQ(order[2], 5);
    EXPECT_EQ(order[5], 3);
    const uint8_t byExpression = Create(slot, "Ausdruck", expression);
    const uint8_t byColumn = Create(slot, "Spalte", "Name");
    EXPECT_EQ(table.Walk(byExpression), table.Walk(byColumn));
    // The same description finds the index again; another does not.
    EXPECT_EQ(table.FindIndexForFields(expression, true), byExpression);
    EXPECT_EQ(table.FindIndexForFields("Name, -Menge", true), names);
    EXPECT_EQ(table.FindIndexForFields("Menge", false), -1);
  }
}

TEST_F(RealIndexesTest, AUniqueIndexRefusesEqualKeysAndAShortenedTextStillOrders) {
  Fill(kKunden);
  CompileTable& table = Table(kKunden);
  // Albers and Meier occur twice, so Name alone cannot be unique; with Nr as a second part the six
  // keys differ.
  EXPECT_EQ(table.CreateIndexFromText("Eindeutig", "Name", {}, 0, true), TNvxResult::Error(30));
  const uint8_t both = Create(kKunden, "Beide", "Name, Nr", true);
  EXPECT_EQ(table.Walk(both).size(), 6u);
  const uint8_t prefix = Create(kKunden, "Anfang", "Name:4");
  const std::vector<int32_t> order = table.Walk(prefix);
  // Cut to four letters, both Albers records have the same key, and record 2 is expected ahead of
  // record 4.
  EXPECT_EQ(order.front(), 2) << "Albers first";
  EXPECT_EQ(order.back(), 3) << "Zander last";
}

TEST_F(RealIndexesTest, ADescriptionWrittenBackAsTextCompilesToTheSameParts) {
  // The engine writes an index's description as text (table designer,
  // restructuring, primary keys); compiling that text again must give the
  // same parts, or a shortened text part would shrink at every round.
  CompileTable& table = Table(kKunden);
  for (std::string_view description : {"Name:10, -Menge", "Vorname:1, Name", "-Name:29, Preis", "Name"}) {
    const uint8_t slot = Create(kKunden, "Rund", description);
    for (const int16_t lengthMode : {int16_t{1}, int16_t{2}}) {
      std::string text;
      table.GetIndexDescText(slot, true, text, lengthMode, false);
      TNvxIndexFieldList first, again;
      // The original description is compiled as the reference, and the text written back must give
      // an equal list as a whole, in both length modes.
      ASSERT_EQ(coder->CompileIndexKey(description, kKunden, first), 0) << description;
      ASSERT_EQ(coder->CompileIndexKey(text, kKunden, again), 0) << text;
      EXPECT_EQ(first, again) << description << " written back as " << text;
    }
    table.RemoveIndex(slot);
  }
}

TEST_F(RealIndexesTest, SameExpressionComparesCompiledCode) {
  // Both texts are compiled for the slot and their code is compared, so an @ before a field or
  // blanks around an operator make no difference.
  EXPECT_TRUE(coder->SameExpression(0, kKunden, u"@Name", u"Name"));
  EXPECT_TRUE(coder->SameExpression(0, kKunden, u"Menge*2", u"Menge * 2"));
  EXPECT_FALSE(coder->SameExpression(0, kKunden, u"Name", u"Vorname"));
  EXPECT_FALSE(coder->SameExpression(0, kKunden, u"Fehlt", u"Fehlt")) << "texts that do not compile are not the same";
}

} // namespace
