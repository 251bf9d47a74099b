#pragma once
// A session database with linked tables for the tests of the table-link
// model and the link-path walk: tables are created, opened with every right
// and filled here; the model is the test's own.

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "access/session/NvxLocSessLinkModel.h"
#include "foundation/NvxCodePage.h"
#include "tests/access/LocalSessionTestSupport.h"

// Found by argument lookup: the slot information is a global type.
inline void PrintTo(const TNvxAdlModel::TSlotInfo& Info, std::ostream* Out) {
  *Out << "{parent " << Info.Parent << ", kind " << int{Info.Kind} << ", index " << Info.Index << "}";
}

namespace linktest {

using namespace sessiontest;

class LinkModelTest : public SessionTest {
protected:
  // Creates and opens a table: its slot.
  // The database opens with the first table (after a derived fixture
  // registered what the session's default accessors are).
  TNvxRltnIdx Table(const std::string& Name, TNvxFieldSpecList Specs = CustomerColumns()) {
    if (!S().IsOpen()) {
      std::filesystem::create_directories(dir.File("db"));
      Open(S(), dir.File("db"));
    }
    EXPECT_EQ(S().CreateTable(NewTable(Name, std::move(Specs))), TNvxResult::Success())
        << S().Services().GetErrorText();
    const TNvxResult slot = S().OpenTable(Name, {}, false, false, true, kNvxOpenRights);
    EXPECT_TRUE(slot.Ok()) << S().Services().GetErrorText();
    return slot.Ok() ? static_cast<TNvxRltnIdx>(slot.Value()) : TNvxRltnIdx{0};
  }
  TNvxRelation& Rel(TNvxRltnIdx Slot) { return *S().RelationBySlot(Slot); }
  // Artikel, and Kunden with a Relation column "Teile" to it, whose relation
  // table is "Teile.rel".
  struct TOwnerTables {
    TNvxRltnIdx Parts = 0;
    TNvxRltnIdx Customers = 0;
    TNvxRltnIdx Pairs = 0;
  };
  TOwnerTables OwnerWithRelationColumn() {
    TOwnerTables tables;
    tables.Parts = Table("Artikel");
    TNvxFieldSpecList owner = CustomerColumns();
    owner.push_back(Column("Teile", ctRelation, 0, "Artikel"));
    tables.Customers = Table("Kunden", owner);
    tables.Pairs = S().SlotByName("Teile.rel");
    EXPECT_GT(tables.Pairs, 0);
    return tables;
  }
  void Index(TNvxRltnIdx Slot, const std::string& Columns) {
    std::string name = "by";
    for (const char c : Columns)
      if (std::isalnum(static_cast<unsigned char>(c)) != 0) name += c;
    ASSERT_TRUE(Rel(Slot).CreateIndexFromText(name, Columns, {}, 0, false).Ok())
        << S().Services().GetErrorText();
    S().ResolveLinkColumns();
  }
  // Appends a record whose columns (by number) take the values: its record number.
  int32_t Row(TNvxRltnIdx Slot, const std::vector<std::pair<int16_t, TNvxVariant>>& Values) {
    TNvxRelation& relation = Rel(Slot);
    std::vector<uint8_t> record(static_cast<size_t>(relation.GetRecordSize()));
    EXPECT_EQ(relation.InitNewRecord(record.data()), TNvxResult::Success());
    for (const auto& [column, value] : Values)
      EXPECT_TRUE(relation.SetFieldFromVariant(record.data(), column, value).Ok()) << S().Services().GetErrorText();
    const TNvxNumberResult appended = relation.AppendRecord(record.data(), {});
    EXPECT_TRUE(appended.Ok()) << S().Services().GetErrorText();
    return appended.Ok() ? appended.Value() : 0;
  }
  TNvxAdlModel& Model() { return S().LinkModel(); }
  std::string Name(TNvxRltnIdx Slot) { return Rel(Slot).Name(); }
  std::u16string LinkText(const std::string& A, const std::string& AColumns, const std::string& B,
                          const std::string& BColumns) {
    return NvxLinkText(A, AColumns, B, BColumns);
  }
  static TNvxVariant Int(int64_t Value) {
    TNvxVariant value;
    value.SetInteger(Value);
    return value;
  }
  static TNvxVariant Text(const std::u16string& Value) {
    TNvxVariant value;
    value.SetString(Value);
    return value;
  }
};

} // namespace linktest
