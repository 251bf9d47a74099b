#pragma once
// A session's surroundings for engine-table tests: services of session 1 over
// the files of a temporary folder (the folder is the database, lock files
// beside it), the fake language as compiler and evaluator, a page manager of
// the test's own, and tables made and opened the way the session will make
// and open them. Lock waits sleep on a clock of the test's own.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "access/table/NvxTable.h"
#include "foundation/NvxCodePage.h"
#include "foundation/NvxPageMan.h"
#include "foundation/hvFileSystem.h"
#include "storage/NvxCoder.h"
#include "storage/NvxLanguageCore.h"
#include "storage/NvxRelationList.h"
#include "storage/NvxServices.h"
#include "storage/NvxSolver.h"
#include "tests/access/ResultPrinting.h"
#include "tests/support/FakeLanguage.h"
#include "tests/support/TempDir.h"

namespace nvx::engine {
inline void PrintTo(TNvxBlockFileFinding Finding, std::ostream* Out) { *Out << "finding " << static_cast<int>(Finding); }
inline void PrintTo(const TNvxBlockFileCheck& Check, std::ostream* Out) { *Out << "check " << Check.Raw(); }
} // namespace nvx::engine

namespace tabletest {

using nvx::engine::TNvxBlockFileFinding;
using nvx::engine::TNvxJournalState;
using nvx::engine::TNvxTable;
using Bytes = std::vector<uint8_t>;

// A column as a new table's data file takes it: Size is the length of texts,
// the digits of Float, the precision of Time, a RecordId's first number.
struct Column {
  std::string Name;
  int16_t Type = ctLongInt;
  int32_t Size = 0;
  bool Nullable = false;
  std::u16string Detail = {};
  std::u16string Calculation = {};
  int32_t Flags = 0;
};

// A clock that moves only when the table sleeps or the test moves it.
struct TestClock {
  uint32_t Now = 1000;
  int32_t Sleeps = 0;

  nvx::engine::TNvxTableTiming Timing() {
    nvx::engine::TNvxTableTiming timing;
    timing.TickCount = [this] { return Now; };
    timing.Sleep = [this](uint32_t ms) {
      ++Sleeps;
      Now += ms;
    };
    timing.Random = [](uint32_t) { return 1u; }; // the 1-in-3000 release never comes by chance
    return timing;
  }
};

// One session: its services, its tables in slots FirstSlot, FirstSlot + 1, ...
// (the fake language knows tables by slot alone, so two sessions of one test
// use slots of their own).
class Session {
public:
  Session(const std::string& root, nvxtest::FakeRelationTables& tables, uint16_t handle = 1,
          TNvxRltnIdx firstSlot = 1)
      : tables_(tables), firstSlot_(firstSlot), services_(std::make_unique<TNvxServices>(handle)) {
    os_.SetRoot(root);
    auto side = std::make_unique<ThvOSFileSystem>();
    side->SetRoot(root);
    services_->SetSideFileSystem(std::move(side));
    services_->SetDatabaseFileSystem(&os_);
    services_->SetDirectoryFileSystem(&os_);
    services_->SetPrivateDir(root);
    services_->SeedRandom(handle * 7919u);
    services_->DrawSessionId();
    services_->LockingTimeout = 100;
    services_->SetCoder(NvxCreateCoder(static_cast<int16_t>(handle)));
    services_->SetSolver(NvxCreateSolver(static_cast<int16_t>(handle)));
  }
  ~Session() {
    for (size_t i = owned_.size(); i-- > 0;) Drop(i);
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  TNvxServices& Services() { return *services_; }
  ThvOSFileSystem& Files() { return os_; }

  // A table object in the next slot, known to the fake language and the
  // relation list; not yet open.
  TNvxTable& NewTable(const std::string& fileName, nvx::engine::TNvxTableTiming timing = {}) {
    auto table = std::make_unique<TNvxTable>(*services_);
    table->FileName = fileName;
    table->Timing = std::move(timing);
    const auto slot = static_cast<TNvxRltnIdx>(firstSlot_ + owned_.size());
    table->SetRelationNumber(static_cast<uint16_t>(slot));
    tables_.Install(slot, *table);
    NvxRelationList().SetItem(TRelationList::GlobalNumber(static_cast<int16_t>(services_->Handle()), slot),
                              table.get());
    owned_.push_back(std::move(table));
    return *owned_.back();
  }

  // Writes the files of a new table and opens it with every right.
  TNvxTable& CreateTable(const std::string& fileName, int16_t level, const std::vector<Column>& columns,
                         const TNvxNamedDefs* candidateKeys = nullptr, std::u16string_view displayColumns = {},
                         nvx::engine::TNvxTableTiming timing = {}) {
    TNvxTable& table = NewTable(fileName, std::move(timing));
    Create(table, level, columns, candidateKeys, displayColumns);
    Open(table);
    return table;
  }

  void Create(TNvxTable& table, int16_t level, const std::vector<Column>& columns,
              const TNvxNamedDefs* candidateKeys = nullptr, std::u16string_view displayColumns = {}) {
    table.PrepareCreate(level);
    for (const Column& c : columns)
      ASSERT_EQ(table.DataFile()->AddColumn(c.Name, c.Type, c.Calculation, c.Detail,
                                            c.Flags | (c.Nullable ? kNvxColNullable : 0), c.Size),
                0)
          << c.Name;
    if (!displayColumns.empty()) {
      TNvxIndexFieldList desc{};
      const TNvxIdDisplayDesc shortDesc = NvxIdDisplayDescFromNames(table.DataFile()->Columns(), displayColumns);
      std::copy(shortDesc.begin(), shortDesc.end(), desc.begin());
      table.SetIdDisplayDesc(desc);
    }
    const TNvxNamedDefs none, foreignKeys;
    ASSERT_EQ(table.CreateStorage(candidateKeys != nullptr ? *candidateKeys : none, foreignKeys), TNvxResult::Success())
        << services_->GetErrorText();
  }

  void Open(TNvxTable& table, uint16_t flags = kNvxOpenRights) {
    table.SetFlags(flags);
    ASSERT_EQ(table.Open(false), TNvxResult::Success()) << services_->GetErrorText();
  }

  // A table of the consistency check's report rows (made on first use).
  TNvxTable& ReportTable() {
    if (report_ == nullptr)
      report_ = &CreateTable("Befund.dat", 5,
                             {{"Tabelle", ctString, 60}, {"Art", ctByte}, {"Objekt", ctString, 60}, {"Schwere", ctByte},
                              {"Meldung", ctString, 250}});
    return *report_;
  }

  // What the consistency check of a table finds: "object, severity: message" per row.
  std::vector<std::string> CheckFindings(TNvxTable& table) {
    TNvxTable& report = ReportTable();
    EXPECT_TRUE(report.DeleteAll().Ok());
    EXPECT_EQ(table.VerifyIndexes(report), TNvxResult::Success());
    std::vector<std::string> rows;
    Bytes r(static_cast<size_t>(report.GetRecordSize()));
    for (int32_t n = 1; n <= report.GetRecordCount(); ++n) {
      EXPECT_EQ(report.ReadRecord(n, r.data()), TNvxResult::Success());
      std::string object, message;
      uint8_t severity = 0;
      (void)report.GetStringField(r.data(), 3, object);
      (void)report.GetByteField(r.data(), 4, severity);
      (void)report.GetStringField(r.data(), 5, message);
      rows.push_back(object + ", " + std::to_string(severity) + ": " + message);
    }
    return rows;
  }

private:
  void Drop(size_t i) {
    TNvxTable& table = *owned_[i];
    NvxRelationList().Clear(TRelationList::GlobalNumber(static_cast<int16_t>(services_->Handle()),
                                                        static_cast<int16_t>(firstSlot_ + i)));
    (void)table.Close();
    owned_[i].reset();
  }

  nvxtest::FakeRelationTables& tables_;
  TNvxRltnIdx firstSlot_;
  TNvxTable* report_ = nullptr;
  ThvOSFileSystem os_;
  std::unique_ptr<TNvxServices> services_;
  std::vector<std::unique_ptr<TNvxTable>> owned_;
};

// The folder, a page manager of the test's own, the fake language over the
// first session's tables.
class TableTest : public ::testing::Test {
protected:
  TableTest() : savedManager_(NvxReplacePageManager(std::make_unique<TNvxPageManager>())) {
    GetPageManager()->IncCacheLimit(8192);
  }
  ~TableTest() override {
    session_.reset();
    NvxReplacePageManager(std::move(savedManager_));
  }

  // The first session, made on first use.
  Session& S() {
    if (!session_) session_ = std::make_unique<Session>(dir.Path().string(), tables_);
    return *session_;
  }
  // Another session of this process on the same folder.
  std::unique_ptr<Session> OtherSession(uint16_t handle) {
    return std::make_unique<Session>(dir.Path().string(), tables_, handle, static_cast<TNvxRltnIdx>(100 * handle));
  }
  void EndSession() { session_.reset(); }

  nvxtest::TempDir dir;
  TestClock clock;

private:
  std::unique_ptr<TNvxPageManager> savedManager_;

protected:
  // The tables the fake language reads, of every session of the test.
  nvxtest::FakeRelationTables tables_;

private:
  nvxtest::FakeLanguage language_{tables_, [this](int16_t) { return session_ ? &session_->Services() : nullptr; }};
  std::unique_ptr<Session> session_;
};

// A zero-filled record of the table's size.
inline Bytes NewRecord(TNvxTable& table) { return Bytes(static_cast<size_t>(table.GetRecordSize()), 0); }

inline TNvxBlobDataList MemoValue(int16_t column, std::string text) {
  TNvxBlobDataList list(1);
  list[0].ColumnNo = column;
  list[0].Text = std::move(text);
  return list;
}

// The consistency check finds nothing, and the memo and blob files are sound.
inline void ExpectSound(Session& session, TNvxTable& table) {
  EXPECT_EQ(session.CheckFindings(table), std::vector<std::string>{});
  EXPECT_EQ(table.VerifyBlockFile(nullptr, ctMemo), TNvxBlockFileFinding::Sound);
  EXPECT_EQ(table.VerifyBlockFile(nullptr, ctBlob), TNvxBlockFileFinding::Sound);
}

} // namespace tabletest
