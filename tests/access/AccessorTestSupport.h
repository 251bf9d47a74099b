#pragma once
// Accessor tests: a session over a temporary database with the real record
// accessor registered, a table of names, numbers and long values with an
// index on the number, and helpers to make accessors and fill records.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "access/accessor/NvxAccessor.h"
#include "tests/access/LocalSessionTestSupport.h"

namespace accessortest {

using namespace sessiontest;

// Columns of the test table "Werte".
constexpr int16_t kId = 1, kName = 2, kNr = 3, kNote = 4, kPicture = 5, kWide = 6;

inline TNvxFieldSpecList ValueColumns() {
  return {Column("Id", ctRecordId, 1, "Name"), Column("Name", ctString, 20), Column("Nr", ctLongInt),
          Column("Notiz", ctMemo),             Column("Bild", ctBlob),       Column("Text", ctWideMemo)};
}

struct Row {
  std::string Name;
  int32_t Nr = 0;
};

inline std::string NameOf(int32_t I) { return "n" + std::to_string(I); }

class AccessorTest : public SessionTest {
protected:
  AccessorTest() { NvxRegisterRecordAccessor(); }
  ~AccessorTest() override { EndSessions(); }

  // Opens the database, creates "Werte" with an index "NachNr" on Nr, and
  // opens it with Flags: its slot.
  TNvxRltnIdx OpenValues(uint16_t Flags = kNvxOpenRights) {
    Open(S(), dir.Path().string());
    return CreateAndOpen(S(), Flags);
  }
  TNvxRltnIdx CreateAndOpen(TNvxLocalSession& Session, uint16_t Flags) {
    EXPECT_EQ(Session.CreateTable(NewTable("Werte", ValueColumns())), TNvxResult::Success());
    const TNvxResult slot = Session.OpenTable("Werte", {}, false, false, false, Flags);
    EXPECT_TRUE(slot.Ok()) << Session.Services().GetErrorText();
    if (Flags & kNvxOpenIndex) {
      EXPECT_TRUE(TableIn(Session, slot).CreateIndex("NachNr", "Nr", {}, 0, false).Ok())
          << Session.Services().GetErrorText();
    }
    return static_cast<TNvxRltnIdx>(slot.Value());
  }
  // Opens "Werte" of the open database of Session.
  static TNvxRltnIdx OpenExisting(TNvxLocalSession& Session, uint16_t Flags = kNvxOpenRights) {
    const TNvxResult slot = Session.OpenTable("Werte", {}, false, false, false, Flags);
    EXPECT_TRUE(slot.Ok()) << Session.Services().GetErrorText();
    return static_cast<TNvxRltnIdx>(slot.Value());
  }

  static std::unique_ptr<TNvxAccessor> NewAccessor(TNvxLocalSession& Session, TNvxRltnIdx Slot,
                                                   std::string_view Name = "Test") {
    return std::make_unique<TNvxAccessor>(Session.Handle(), Slot, Name);
  }
  std::unique_ptr<TNvxAccessor> NewAccessor(TNvxRltnIdx Slot, std::string_view Name = "Test") {
    return NewAccessor(S(), Slot, Name);
  }

  // Appends a row through Accessor: its record number.
  static int32_t Append(TNvxAccessor& Accessor, const Row& R) {
    EXPECT_EQ(Accessor.BeginInsert(), TNvxResult::Success());
    EXPECT_EQ(Accessor.SetColumnFromText(kName, R.Name, false), TNvxResult::Success());
    TNvxVariant nr;
    nr.SetInteger(R.Nr);
    EXPECT_EQ(Accessor.SetColumnValue(kNr, nr), TNvxResult::Success());
    EXPECT_EQ(Accessor.Post(), TNvxResult::Success()) << Accessor.Services().GetErrorText();
    return Accessor.RecordNo();
  }
  static std::string NameAt(TNvxAccessor& Accessor) {
    std::string text;
    (void)Accessor.GetColumnText(kName, text);
    return text;
  }
  static int32_t NrAt(TNvxAccessor& Accessor) {
    TNvxVariant value;
    EXPECT_EQ(Accessor.GetColumnValue(kNr, value), TNvxResult::Success());
    return static_cast<int32_t>(value.Integer());
  }
  // The index slot of "NachNr".
  static uint8_t NrIndex(TNvxAccessor& Accessor) {
    const TNvxResult slot = Accessor.Relation().FindIndex("NachNr");
    EXPECT_TRUE(slot.Ok());
    return static_cast<uint8_t>(slot.Value());
  }
  // A key of the Nr index for a number, with record number RecordNo.
  static std::vector<uint8_t> NrKey(TNvxAccessor& Accessor, int32_t Nr, int32_t RecordNo = 0) {
    TNvxRelation& relation = Accessor.Relation();
    const uint8_t slot = NrIndex(Accessor);
    relation.EnsureIndexOpen(slot);
    std::vector<uint8_t> key(static_cast<size_t>(relation.GetIndex(slot)->KeyLength()));
    TNvxVariant value;
    value.SetInteger(Nr);
    EXPECT_EQ(relation.BuildKeyFromValues(slot, std::span<const TNvxVariant>(&value, 1), key.data(), RecordNo),
              TNvxResult::Success());
    return key;
  }
};

} // namespace accessortest
