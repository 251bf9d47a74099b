// Every retype a restructure accepts, each over three records: a value, a
// NULL, a value. A NULL stays NULL (whatever the conversion, and whatever the
// record before it held), every value becomes what the table says, and every
// index agrees with the records afterwards.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "foundation/NvxCodePage.h"
#include "tests/access/LocalSessionTestSupport.h"

namespace {
namespace loc_sess_retype_test {

using namespace sessiontest;

constexpr uint16_t kAllRights = kNvxOpenRights;
constexpr uint8_t kNullable = 0x20;

// A column type as a restructure sees it: its spec (name left empty), and
// whether an index may hold it.
struct TypeSpec {
  const char* Name;
  int16_t Type;
  int32_t Size = 0;
  const char* Detail = "";
};

const TypeSpec kTypes[] = {
    {"Char", ctChar, 1},
    {"String", ctString, 20},
    {"String10", ctString, 10},
    {"SmallInt", ctSmallInt},
    {"Float", ctFloat},
    {"Byte", ctByte},
    {"Boolean", ctBoolean},
    {"Date", ctDate},
    {"Memo", ctMemo},
    {"Enum", ctEnum, 0, "Rot,Grün,Blau"},
    {"RecordId", ctRecordId, 1},
    {"Link", ctLink, 0, "Kunden"},
    {"Time", ctTime},
    {"LongInt", ctLongInt},
    {"TimeStamp", ctTimeStamp},
    {"WideString", ctWideString, 20},
    {"WideMemo", ctWideMemo},
    {"HugeInt", ctHugeInt},
    {"Guid", ctGuid},
};

const TypeSpec& TypeNamed(std::string_view Name) {
  for (const TypeSpec& type : kTypes)
    if (Name == type.Name) return type;
  throw std::logic_error("no type " + std::string(Name));
}

bool Indexable(int16_t Type) { return !NvxTypeFacts(Type).IsLong; }

// The source's three values as texts (nullptr: NULL) and what the retyped
// column reads afterwards (nullptr: NULL). A row without Expected is
// refused: the restructure fails with 44 at its first record and the table
// stays as it was. An auto-number target numbers a record without a value
// anew; a text into a Link names the linked record by its display text, and a
// text no record shows makes a new one (Kunden's 3 and 4 for the Char cases,
// 5 and 6 for the Guid ones, in the order the runs take).
struct Retype {
  const char* Source;
  const char* Target;
  std::vector<const char*> Values;   // empty: the source type's usual values
  std::vector<const char*> Expected; // empty: refused
};

// The usual values of each source type; the middle record holds no value
// (an auto-number always holds one).
std::vector<const char*> UsualValues(std::string_view Source) {
  static const std::map<std::string_view, std::vector<const char*>> values = {
      {"SmallInt", {"2", nullptr, "-1"}},
      {"Byte", {"2", nullptr, "1"}},
      {"Boolean", {"True", nullptr, "False"}},
      {"Enum", {"Grün", nullptr, "Rot"}},
      {"RecordId", {"1", "2", "3"}},
      {"Link", {"2", nullptr, "1"}},
      {"LongInt", {"2", nullptr, "-1"}},
      {"HugeInt", {"2", nullptr, "-1"}},
      {"Float", {"2.25", nullptr, "-1"}},
      {"Time", {"10:30:00", nullptr, "08:15:00"}},
      {"Date", {"15.03.2020", nullptr, "31.12.1999"}},
      {"TimeStamp", {"15.03.2020 10:30:00", nullptr, "31.12.1999 08:15:00"}},
      {"Guid", {"{6F9619FF-8B86-D011-B42D-00C04FC964FF}", nullptr, "{00000001-0002-0003-0405-060708090A0B}"}},
      {"Char", {"x", nullptr, "y"}},
      {"String", {"Haus", nullptr, "Baum"}},
      {"String10", {"Haus", nullptr, "Baum"}},
      {"WideString", {"Haus", nullptr, "Baum"}},
      {"Memo", {"Haus", nullptr, "Baum"}},
      {"WideMemo", {"Haus", nullptr, "Baum"}},
  };
  return values.at(Source);
}

const Retype kRetypes[] = {
#include "tests/access/session/NvxLocSessRetypeCases.inc"
};

class RetypeTest : public SessionTest {
protected:
  ~RetypeTest() override { EndSessions(); }

  void SetUp() override {
    Open(S(), dir.Path().string());
    // The linked table of Link columns: Anna is 1, Bert 2.
    ASSERT_EQ(S().CreateTable(NewTable("Kunden", {Column("Id", ctRecordId, 1, "Name"), Column("Name", ctString, 20)})),
              TNvxResult::Success());
    const TNvxResult kunden = S().OpenTable("Kunden", {}, false, false, false, kAllRights);
    TNvxTable& t = TableIn(S(), kunden);
    std::vector<uint8_t> record(static_cast<size_t>(t.GetRecordSize()));
    for (const char* name : {"Anna", "Bert"}) {
      std::fill(record.begin(), record.end(), 0);
      ASSERT_EQ(t.InitNewRecord(record.data()), TNvxResult::Success());
      ASSERT_EQ(t.SetFieldFromText(record.data(), 2, false, name), TNvxResult::Success());
      ASSERT_TRUE(t.AppendRecord(record.data(), {}).Ok());
    }
  }

  static TNvxColumnInfoRec Spec(std::string_view Name, const TypeSpec& Type) {
    return Column(Name, Type.Type, Type.Size, NvxUtf8ToAnsi(Type.Detail), Type.Type == ctRecordId ? 0 : kNullable);
  }

  // A table of the cases' source columns W1, W2, ... (an auto-number source
  // is the table's own), three records of their values, an index on each
  // column whose source and target an index may hold: its slot.
  TNvxRltnIdx MakeSource(const std::string& Name, const std::vector<const Retype*>& Cases) {
    TNvxFieldSpecList specs;
    for (size_t k = 0; k < Cases.size(); ++k)
      specs.push_back(Spec("W" + std::to_string(k + 1), TypeNamed(Cases[k]->Source)));
    EXPECT_EQ(S().CreateTable(NewTable(Name, specs)), TNvxResult::Success()) << S().Services().GetErrorText();
    const TNvxResult slot = S().OpenTable(Name, {}, false, false, false, kAllRights);
    TNvxTable& t = TableIn(S(), slot);
    std::vector<uint8_t> record(static_cast<size_t>(t.GetRecordSize()));
    for (size_t row = 0; row < 3; ++row) {
      std::fill(record.begin(), record.end(), 0);
      EXPECT_EQ(t.InitNewRecord(record.data()), TNvxResult::Success());
      TNvxBlobDataList longValues;
      for (size_t k = 0; k < Cases.size(); ++k) {
        const auto column = static_cast<int16_t>(k + 1);
        const std::vector<const char*> values = ValuesOf(*Cases[k]);
        const char* value = values[row];
        const int16_t type = t.GetColumnType(column);
        if (type == ctRecordId) continue; // the auto-number gives 1, 2, 3
        if (NvxTypeFacts(type).IsLong) {
          if (value == nullptr) continue;
          TNvxBlobData data;
          data.ColumnNo = column;
          data.WideText = NvxUtf8ToUtf16(value);
          data.Text = NvxUtf8ToAnsi(value);
          longValues.push_back(std::move(data));
        } else {
          EXPECT_EQ(t.SetFieldFromWideText(record.data(), column, value == nullptr,
                                           value == nullptr ? u"" : NvxUtf8ToUtf16(value)),
                    TNvxResult::Success())
              << Cases[k]->Source << " " << (value ? value : "NULL") << ": " << S().Services().GetErrorText();
        }
      }
      EXPECT_TRUE(t.AppendRecord(record.data(), longValues).Ok()) << S().Services().GetErrorText();
    }
    for (size_t k = 0; k < Cases.size(); ++k)
      if (Indexable(TypeNamed(Cases[k]->Source).Type) && Indexable(TypeNamed(Cases[k]->Target).Type)) {
        const std::string column = "W" + std::to_string(k + 1);
        EXPECT_TRUE(t.CreateIndex("I" + column, column, {}, 0, false).Ok()) << S().Services().GetErrorText();
      }
    return static_cast<TNvxRltnIdx>(slot.Value());
  }

  static std::vector<const char*> ValuesOf(const Retype& Case) {
    return Case.Values.empty() ? UsualValues(Case.Source) : Case.Values;
  }

  // Every source column retyped in place, keeping its name (and so its index).
  static TNvxAlteration RetypeAll(const std::vector<const Retype*>& Cases) {
    TNvxAlteration alteration;
    for (size_t k = 0; k < Cases.size(); ++k) {
      TNvxColumnInfoRec spec = Spec("W" + std::to_string(k + 1), TypeNamed(Cases[k]->Target));
      spec.SourceColumn = static_cast<int16_t>(k + 1);
      alteration.Specs.push_back(spec);
    }
    return alteration;
  }

  // What column reads in Record: its text as UTF-8, or nothing for NULL.
  static std::optional<std::string> Read(TNvxTable& Table, const uint8_t* Record, int16_t Column) {
    const int16_t type = Table.GetColumnType(Column);
    std::u16string text;
    if (type == ctMemo || type == ctWideMemo) {
      if (Table.GetBlockRef(Record, Column) == 0) return std::nullopt;
      if (type == ctWideMemo) {
        EXPECT_EQ(Table.GetBlobWideText(Record, Column, text), TNvxResult::Success());
        return NvxUtf16ToUtf8(text);
      }
      std::string memo;
      EXPECT_EQ(Table.GetMemoText(Record, Column, false, -1, memo), TNvxResult::Success());
      return NvxAnsiToUtf8(memo);
    }
    if (!Table.GetFieldAsWideString(Record, Column, text)) return std::nullopt;
    return NvxUtf16ToUtf8(text);
  }

  // The number of findings of the check of every index of the table in Slot.
  int32_t IndexFindings(TNvxRltnIdx Slot) {
    const TNvxResult report = S().CheckTables(Slot);
    if (!report.Ok()) {
      ADD_FAILURE() << S().Services().GetErrorText();
      return -1;
    }
    TNvxTable& table = TableIn(S(), report);
    const int32_t findings = table.GetRecordCount();
    EXPECT_EQ(S().CloseRelation(static_cast<TNvxRltnIdx>(report.Value()), true, true), TNvxResult::Success());
    return findings;
  }
};

TEST_F(RetypeTest, EveryAcceptedRetypeKeepsNullsConvertsValuesAndKeepsIndexesInStep) {
  // Each pair the restructure accepts has a case, and each case is such a pair.
  {
    TNvxFieldSpecList specs;
    for (const TypeSpec& type : kTypes) specs.push_back(Spec(type.Name, type));
    ASSERT_EQ(S().CreateTable(NewTable("Typen", specs)), TNvxResult::Success()) << S().Services().GetErrorText();
    const TNvxResult slot = S().OpenTable("Typen", {}, false, false, false, kAllRights);
    TNvxTable& table = TableIn(S(), slot);
    std::set<std::pair<std::string, std::string>> cases;
    for (const Retype& c : kRetypes) EXPECT_TRUE(cases.emplace(c.Source, c.Target).second) << c.Source << " -> " << c.Target;
    for (const TypeSpec& from : kTypes)
      for (const TypeSpec& to : kTypes) {
        if (std::string_view(from.Name) == to.Name) continue;
        const bool accepted = S().FieldsCompatible(slot.Value(), table.ColumnByName(from.Name), slot.Value(),
                                                   table.ColumnByName(to.Name));
        EXPECT_EQ(cases.count({from.Name, to.Name}) == 1, accepted) << from.Name << " -> " << to.Name;
      }
  }

  // The cases of one source type retype one table at once, at most eight
  // (a table indexes at most nine link columns); a table holds one
  // auto-number, and a refused case fails its restructure, so those go alone.
  constexpr size_t kCasesPerTable = 8;
  std::map<std::string, std::vector<const Retype*>> batches;
  std::vector<std::vector<const Retype*>> alone;
  for (const Retype& c : kRetypes) {
    if (c.Expected.empty() || std::string_view(c.Target) == "RecordId" || std::string_view(c.Source) == "RecordId")
      alone.push_back({&c});
    else
      batches[c.Source].push_back(&c);
  }
  std::vector<std::vector<const Retype*>> runs;
  for (auto& [source, cases] : batches)
    for (size_t first = 0; first < cases.size(); first += kCasesPerTable)
      runs.emplace_back(cases.begin() + static_cast<std::ptrdiff_t>(first),
                        cases.begin() + static_cast<std::ptrdiff_t>(std::min(first + kCasesPerTable, cases.size())));
  runs.insert(runs.end(), alone.begin(), alone.end());

  int32_t tableNo = 0;
  for (const std::vector<const Retype*>& run : runs) {
    const std::string name = "Quelle" + std::to_string(++tableNo);
    const TNvxRltnIdx slot = MakeSource(name, run);
    // Each run closes its table, so the session's slots last for every run.
    struct TClosing {
      TNvxLocalSession& Session;
      TNvxRltnIdx Slot;
      ~TClosing() { EXPECT_EQ(Session.CloseRelation(Slot, true, true), TNvxResult::Success()); }
    } closing{S(), slot};
    const bool refused = run.front()->Expected.empty();
    const TNvxResult altered = S().AlterTable(slot, RetypeAll(run));
    TNvxTable& t = TableIn(S(), TNvxResult::Value(slot));
    if (refused) {
      const Retype& c = *run.front();
      SCOPED_TRACE(testing::Message() << c.Source << " -> " << c.Target);
      EXPECT_EQ(altered, TNvxResult::Error(44)) << S().Services().GetErrorText();
      EXPECT_NE(S().Services().GetErrorText().find("W1 -> W1 (1)"), std::string::npos) << S().Services().GetErrorText();
      EXPECT_EQ(t.GetColumnType(1), TypeNamed(c.Source).Type) << "the table stays as it was";
      continue;
    }
    ASSERT_TRUE(altered.Ok()) << run.front()->Source << ": " << S().Services().GetErrorText();
    ASSERT_EQ(t.GetRecordCount(), 3);
    std::vector<std::vector<uint8_t>> records(3, std::vector<uint8_t>(static_cast<size_t>(t.GetRecordSize())));
    for (int32_t r = 0; r < 3; ++r) ASSERT_EQ(t.ReadRecord(r + 1, records[static_cast<size_t>(r)].data()), TNvxResult::Success());
    for (size_t k = 0; k < run.size(); ++k) {
      const Retype& c = *run[k];
      SCOPED_TRACE(testing::Message() << c.Source << " -> " << c.Target);
      const auto column = static_cast<int16_t>(k + 1);
      ASSERT_EQ(t.GetColumnType(column), TypeNamed(c.Target).Type);
      ASSERT_EQ(c.Expected.size(), 3u);
      for (int32_t r = 0; r < 3; ++r) {
        const char* expected = c.Expected[static_cast<size_t>(r)];
        EXPECT_EQ(Read(t, records[static_cast<size_t>(r)].data(), column),
                  expected ? std::optional<std::string>(expected) : std::nullopt)
            << "record " << r + 1;
      }
    }
    EXPECT_EQ(IndexFindings(slot), 0) << run.front()->Source;
  }
}

} // namespace loc_sess_retype_test
} // namespace
