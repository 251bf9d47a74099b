#pragma once
// A local session with the real language core: the compilers, the evaluator,
// the variable store and the native calculations, bound to the session as
// the program binds them, and the record accessor as the session's default
// accessors (a fixture may leave it out, so that the evaluator reads the
// slots through its slot navigators). Each test opens a directory database of its own
// in a temporary folder, made and reached through the session layer only.
//
// The small database (the tables the compilers' own tests use, at the level
// a test asks for), opened in this order:
//   slot 1 Kunden:    1 Nr (RecordId, shown by Name), 2 Name (30), 3 Vorname (20),
//                     4 Ort (Link to Orte), 5 Farbe (Enum Rot, Gruen, Blau),
//                     6 Preis (Float), 7 Menge (LongInt), 8 Notiz (Memo), 9 Chef (Link to Kunden)
//   slot 2 Auftraege: 1 Nr (RecordId), 2 Kunde (Link to Kunden), 3 Betrag (Float), 4 Name (30),
//                     5 Datum (Date), 6 Groesse (Enum Klein, Mittel, Gross), 7 Kunden (LongInt)
//   slot 3 Orte:      1 Nr (RecordId, shown by Name), 2 Name (20), 3 Plz (5)

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "access/accessor/NvxAccessor.h"
#include "access/session/NvxLocSess.h"
#include "foundation/NvxCodePage.h"
#include "foundation/NvxPageMan.h"
#include "language/evaluator/NvxCoreSolver.h"
#include "language/evaluator/NvxCoreSolverNative.h"
#include "language/binding/NvxLanguage.h"
#include "language/binding/NvxLocSessLanguage.h"
#include "language/compiler/NvxParse.h"
#include "language/variables/NvxVars.h"
#include "storage/NvxLanguageCore.h"
#include "storage/NvxSession.h"
#include "tests/language/LanguageTestSupport.h"
#include "tests/support/TempDir.h"

inline void PrintTo(const TNvxResult& Result, std::ostream* Out) { *Out << "result " << Result.Raw(); }
inline void PrintTo(const TNvxNumberResult& Result, std::ostream* Out) { *Out << "result " << Result.Raw(); }

namespace integration {

using nvx::engine::TNvxTable;
using Bytes = std::vector<uint8_t>;

inline constexpr TNvxRltnIdx kKunden = 1, kAuftraege = 2, kOrte = 3;

inline TNvxColumnInfoRec Column(std::string_view Name, int16_t Type, int32_t Size = 0, std::string_view Detail = {},
                                uint8_t Attributes = 0) {
  return NvxColumnSpec(Name, Type, Size, Detail, Attributes);
}

enum class TAccessors { Registered, None };

class SessionDatabase : public ::testing::Test {
protected:
  explicit SessionDatabase(TAccessors Accessors = TAccessors::Registered)
      : savedManager_(NvxReplacePageManager(std::make_unique<TNvxPageManager>())) {
    if (Accessors == TAccessors::Registered) NvxRegisterRecordAccessor();
    NvxResetLanguageForTests();
    NvxStartNativeCalculations();
    NvxRegisterSessionLanguage();
    auto made = std::make_unique<TNvxLocalSession>();
    session_ = made.get();
    handle_ = NvxSessionList().Add(std::move(made));
    if (handle_ < 1) throw std::logic_error("the session list is full");
    EXPECT_EQ(session_->Init(handle_), 0);
    session_->Services().SetPrivateDir(dir.File("private"));
    session_->Services().LockingTimeout = 100;
    // The unlock thread walks only when asked.
    session_->UnlockOptions.PeriodMs = 3600 * 1000;
    std::filesystem::create_directories(dir.File("db"));
    session_->SetLocation(dir.File("db"));
    EXPECT_EQ(session_->OpenDatabase(), TNvxResult::Success()) << Error();
  }
  ~SessionDatabase() override {
    NvxSessionList().Remove(handle_);
    NvxUnregisterLanguageCore();
    NvxStopNativeCalculations();
    NvxStopLanguage();
    NvxUnregisterAccessHooks();
    NvxReplacePageManager(std::move(savedManager_));
  }

  TNvxLocalSession& S() { return *session_; }
  TNvxServices& Services() { return session_->Services(); }
  std::string Error() { return session_->Services().GetErrorText(); }
  TNvxCoreCoder& Coder() { return *TNvxCoreCoder::Of(session_->Coder()); }
  TNvxCoreSolver& Solver() { return *TNvxCoreSolver::Of(session_->Solver()); }
  TNvxCoreVariables& Store() { return *TNvxCoreVariables::Of(Services()); }

  // Creates a table through the session; the test fails unless it is made.
  void Create(TNvxNewTable Table) {
    const std::string name = Table.Name;
    ASSERT_EQ(S().CreateTable(Table), TNvxResult::Success()) << name << ": " << Error();
  }
  TNvxNewTable NewTable(std::string Name, TNvxFieldSpecList Specs, int16_t Level = 5) {
    TNvxNewTable table;
    table.Name = std::move(Name);
    table.Specs = std::move(Specs);
    table.Level = Level;
    return table;
  }
  // Opens a table with every right: its slot.
  TNvxRltnIdx OpenTable(std::string_view Name) {
    const TNvxResult slot = S().OpenTable(Name, {}, false, false, false, kNvxOpenRights);
    EXPECT_TRUE(slot.Ok()) << Name << ": " << Error();
    return slot.Ok() ? static_cast<TNvxRltnIdx>(slot.Value()) : TNvxRltnIdx{0};
  }
  TNvxTable& Table(TNvxRltnIdx Slot) { return *S().EngineTableBySlot(Slot); }

  // The small database at Level, its tables in slots 1 to 3.
  void MakeSmallDatabase(int16_t Level = 5) {
    Create(NewTable("Orte", {Column("Nr", ctRecordId, 1, "Name"), Column("Name", ctString, 20),
                             Column("Plz", ctString, 5)},
                    Level));
    Create(NewTable("Kunden",
                    {Column("Nr", ctRecordId, 1, "Name"), Column("Name", ctString, 30), Column("Vorname", ctString, 20),
                     Column("Ort", ctLink, 0, "Orte", kNvxColNullable), Column("Farbe", ctEnum, 0, "Rot,Gruen,Blau"),
                     Column("Preis", ctFloat, 2, {}, kNvxColNullable),
                     Column("Menge", ctLongInt, 0, {}, kNvxColNullable), Column("Notiz", ctMemo),
                     Column("Chef", ctLink, 0, "Kunden", kNvxColNullable)},
                    Level));
    Create(NewTable("Auftraege",
                    {Column("Nr", ctRecordId, 1), Column("Kunde", ctLink, 0, "Kunden", kNvxColNullable),
                     Column("Betrag", ctFloat, 2, {}, kNvxColNullable), Column("Name", ctString, 30),
                     Column("Datum", ctDate), Column("Groesse", ctEnum, 0, "Klein,Mittel,Gross"),
                     Column("Kunden", ctLongInt)},
                    Level));
    ASSERT_EQ(OpenTable("Kunden"), kKunden);
    ASSERT_EQ(OpenTable("Auftraege"), kAuftraege);
    ASSERT_EQ(OpenTable("Orte"), kOrte);
  }

  // A new record of the table in Slot with the values given by column
  // number, its defaults and calculated columns computed as an accessor
  // computes them for a new record, appended: the result.
  TNvxNumberResult Append(TNvxRltnIdx Slot, const std::map<int16_t, TNvxVariant>& Values) {
    TNvxTable& table = Table(Slot);
    Bytes record(static_cast<size_t>(table.GetRecordSize()), 0);
    if (const TNvxResult made = table.InitNewRecord(record.data()); made.Failed()) return TNvxNumberResult::From(made);
    if (const TNvxResult computed = table.ComputeColumns(record.data(), kNvxCalcInitial); computed.Failed())
      return TNvxNumberResult::From(computed);
    for (const auto& [column, value] : Values)
      if (const TNvxResult set = table.SetFieldFromVariant(record.data(), column, value); set.Failed())
        return TNvxNumberResult::From(set);
    if (const TNvxResult computed = table.ComputeColumns(record.data(), kNvxCalcOnPost | kNvxCalcOnWrite);
        computed.Failed())
      return TNvxNumberResult::From(computed);
    return table.AppendRecord(record.data(), {});
  }
  // Changes record RecordNo of the table in Slot to the values given.
  TNvxResult Modify(TNvxRltnIdx Slot, int32_t RecordNo, const std::map<int16_t, TNvxVariant>& Values) {
    TNvxTable& table = Table(Slot);
    const Bytes old = Read(Slot, RecordNo);
    Bytes record = old;
    for (const auto& [column, value] : Values)
      if (const TNvxResult set = table.SetFieldFromVariant(record.data(), column, value); set.Failed()) return set;
    return table.ModifyRecord(record.data(), old.data(), RecordNo, {});
  }
  Bytes Read(TNvxRltnIdx Slot, int32_t RecordNo) {
    TNvxTable& table = Table(Slot);
    Bytes record(static_cast<size_t>(table.GetRecordSize()), 0);
    EXPECT_EQ(table.ReadRecord(RecordNo, record.data()), TNvxResult::Success());
    return record;
  }
  TNvxVariant ValueOf(TNvxRltnIdx Slot, int32_t RecordNo, int16_t Column) {
    TNvxVariant value;
    Table(Slot).GetFieldAsVariant(Read(Slot, RecordNo).data(), Column, value);
    return value;
  }
  // The record numbers of an index in its order.
  std::vector<int32_t> Walk(TNvxRltnIdx Slot, uint8_t Index) {
    TNvxTable& table = Table(Slot);
    std::vector<uint8_t> key(static_cast<size_t>(table.GetIndex(Index)->KeyLength()));
    std::vector<int32_t> order;
    for (TNvxKeyResult step = table.IndexFirst(Index, key.data()); step.IsFound(); step = table.IndexNext(Index, key.data()))
      order.push_back(ThvMemory::ReadInteger(key.data(), 0));
    return order;
  }

  nvxtest::TempDir dir;

private:
  std::unique_ptr<TNvxPageManager> savedManager_;
  TNvxLocalSession* session_ = nullptr;
  int16_t handle_ = 0;
};

using nvxtest::IntValue;
using nvxtest::RealValue;
using nvxtest::TextValue;

} // namespace integration
