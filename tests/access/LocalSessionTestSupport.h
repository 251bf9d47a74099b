#pragma once
// Local sessions for tests: sessions in the process's session list over a
// temporary folder, a page manager of the test's own, the fake language
// reading the tables in the session's slots, a stand-in record accessor
// behind the session's accessor hooks, and a clock the tables and the unlock
// thread read (atomic, as both threads read it).

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "access/accessor/NvxAccessor.h"
#include "access/session/NvxLocSess.h"
#include "foundation/NvxPageMan.h"
#include "foundation/NvxStack.h"
#include "storage/NvxRelationList.h"
#include "storage/NvxSession.h"
#include "tests/access/ResultPrinting.h"
#include "tests/support/FakeLanguage.h"
#include "tests/support/SilentListener.h"
#include "tests/support/TempDir.h"

namespace sessiontest {

using nvx::engine::TNvxTable;

// ---------------------------------------------------------------------------
// A stand-in for the record accessor: a position (a record number) on its
// slot's relation, a record buffer, and a place among the relation's
// listeners. The session holds it as an opaque TNvxAccessor.

class FakeAccessor final : public nvxtest::SilentListener {
public:
  FakeAccessor(TNvxLocalSession& Session, TNvxRltnIdx Slot, std::string_view Name)
      : session_(Session), slot_(Slot), name_(Name) {
    Relation().AddListener(this);
    ++live;
  }
  ~FakeAccessor() {
    if (TNvxRelation* relation = session_.RelationBySlot(slot_)) relation->RemoveListener(this);
    --live;
  }
  FakeAccessor(const FakeAccessor&) = delete;
  FakeAccessor& operator=(const FakeAccessor&) = delete;

  TNvxRelation& Relation() const {
    TNvxRelation* relation = session_.RelationBySlot(slot_);
    if (relation == nullptr) throw std::logic_error("an accessor's slot holds no relation");
    return *relation;
  }
  TNvxRltnIdx Slot() const { return slot_; }
  const std::string& Name() const { return name_; }

  int16_t First() {
    const TNvxNumberResult first = Relation().FirstRecord();
    RecordNo = first.Ok() ? first.Value() : -1;
    return first.Ok() ? 0 : -19;
  }
  void PushState() { session_.Services().Stack().Push(&RecordNo, sizeof(RecordNo)); }
  void PopState() { session_.Services().Stack().Pop(&RecordNo, sizeof(RecordNo)); }
  uint8_t* SwapBuffer(uint8_t* Buffer) { return std::exchange(buffer_, Buffer); }
  void SetBufferPointer(uint8_t* Buffer) { buffer_ = Buffer; }
  uint8_t* Buffer() const { return buffer_; }

  int32_t RecordNo = -1;

  void GetName(std::string& Name) override { Name = name_; }

  static TNvxAccessor* AsAccessor(FakeAccessor* Accessor) { return reinterpret_cast<TNvxAccessor*>(Accessor); }
  static FakeAccessor& Of(TNvxAccessor& Accessor) { return *reinterpret_cast<FakeAccessor*>(&Accessor); }
  static FakeAccessor* Of(TNvxAccessor* Accessor) { return reinterpret_cast<FakeAccessor*>(Accessor); }
  static const FakeAccessor& Of(const TNvxAccessor& Accessor) {
    return *reinterpret_cast<const FakeAccessor*>(&Accessor);
  }

  // Accessors that exist now (sessions in threads make them at once).
  static inline std::atomic<int32_t> live = 0;

private:
  TNvxLocalSession& session_;
  TNvxRltnIdx slot_;
  std::string name_;
  uint8_t* buffer_ = nullptr;
};

inline TNvxAccessHooks FakeAccessorHooks() {
  TNvxAccessHooks hooks;
  hooks.CreateAccessor = [](TNvxLocalSession& Session, TNvxRltnIdx Slot, std::string_view Name) {
    return FakeAccessor::AsAccessor(new FakeAccessor(Session, Slot, Name));
  };
  hooks.FreeAccessor = [](TNvxAccessor* Accessor) { delete FakeAccessor::Of(Accessor); };
  hooks.SlotOf = [](const TNvxAccessor& Accessor) { return FakeAccessor::Of(Accessor).Slot(); };
  hooks.First = [](TNvxAccessor& Accessor) { return FakeAccessor::Of(Accessor).First(); };
  hooks.PushState = [](TNvxAccessor& Accessor) { FakeAccessor::Of(Accessor).PushState(); };
  hooks.PopState = [](TNvxAccessor& Accessor) { FakeAccessor::Of(Accessor).PopState(); };
  hooks.SwapBuffer = [](TNvxAccessor& Accessor, uint8_t* Buffer) {
    return FakeAccessor::Of(Accessor).SwapBuffer(Buffer);
  };
  hooks.SetBufferPointer = [](TNvxAccessor& Accessor, uint8_t* Buffer) {
    FakeAccessor::Of(Accessor).SetBufferPointer(Buffer);
  };
  // Foreign-key rules walk their children with real accessors.
  hooks.WalkKeyRange = NvxWalkKeyRange;
  return hooks;
}

inline TNvxAccessorPtr NewFakeAccessor(TNvxLocalSession& Session, TNvxRltnIdx Slot, std::string_view Name = "Test") {
  return TNvxAccessorPtr(FakeAccessor::AsAccessor(new FakeAccessor(Session, Slot, Name)));
}

// ---------------------------------------------------------------------------
// The fake language's tables: the relations in the slots of one session.

class SessionTables : public nvxtest::FakeTables {
public:
  TNvxLocalSession* Session = nullptr;

  int16_t ColumnNumber(TNvxRltnIdx Slot, std::string_view Name) override {
    return Sync(Slot).ColumnNumber(Slot, Name);
  }
  int16_t ColumnType(TNvxRltnIdx Slot, int16_t Column) override { return Sync(Slot).ColumnType(Slot, Column); }
  int16_t ColumnSize(TNvxRltnIdx Slot, int16_t Column) override { return Sync(Slot).ColumnSize(Slot, Column); }
  int32_t MaxKeyLength(TNvxRltnIdx Slot) override { return Sync(Slot).MaxKeyLength(Slot); }
  bool ReadColumn(TNvxRltnIdx Slot, const uint8_t* Record, int16_t Column, TNvxVariant& Value) override {
    return Sync(Slot).ReadColumn(Slot, Record, Column, Value);
  }

private:
  nvxtest::FakeRelationTables& Sync(TNvxRltnIdx Slot) {
    TNvxRelation* relation = Session != nullptr ? Session->RelationBySlot(Slot) : nullptr;
    if (relation == nullptr) throw std::logic_error("no relation in slot " + std::to_string(Slot));
    inner_.Install(Slot, *relation);
    return inner_;
  }
  nvxtest::FakeRelationTables inner_;
};

// ---------------------------------------------------------------------------
// A clock that moves only when a table sleeps or the test moves it.

struct AtomicClock {
  std::atomic<uint32_t> Now{1000};

  nvx::engine::TNvxTableTiming Timing() {
    nvx::engine::TNvxTableTiming timing;
    timing.TickCount = [this] { return Now.load(); };
    timing.Sleep = [this](uint32_t Milliseconds) { Now += Milliseconds; };
    timing.Random = [](uint32_t) { return 1u; }; // the 1-in-3000 release never comes by chance
    return timing;
  }
  void Advance(uint32_t Milliseconds) { Now += Milliseconds; }
};

// ---------------------------------------------------------------------------
// Column info records

inline TNvxColumnInfoRec Column(std::string_view Name, int16_t Type, int32_t Size = 0, std::string_view Detail = {},
                                uint8_t Attributes = 0) {
  return NvxColumnSpec(Name, Type, Size, Detail, Attributes);
}

// An auto-number (shown by Name), a name and a number.
inline TNvxFieldSpecList CustomerColumns() {
  return {Column("Id", ctRecordId, 1, "Name"), Column("Name", ctString, 20), Column("Nr", ctLongInt)};
}

inline TNvxNewTable NewTable(std::string Name, TNvxFieldSpecList Specs = CustomerColumns(), int16_t Level = 5) {
  TNvxNewTable table;
  table.Name = std::move(Name);
  table.Specs = std::move(Specs);
  table.Level = Level;
  return table;
}

// ---------------------------------------------------------------------------
// The fixture

class SessionTest : public ::testing::Test {
protected:
  SessionTest() : savedManager_(NvxReplacePageManager(std::make_unique<TNvxPageManager>())) {
    NvxRegisterAccessHooks(FakeAccessorHooks());
  }
  ~SessionTest() override {
    EndSessions();
    NvxUnregisterAccessHooks();
    language_.reset();
    NvxReplacePageManager(std::move(savedManager_));
  }

  // A new session in the process's session list, Init done; the first one
  // is the one the fake language reads.
  TNvxLocalSession& NewSession() {
    auto session = std::make_unique<TNvxLocalSession>();
    TNvxLocalSession& made = *session;
    const int16_t handle = NvxSessionList().Add(std::move(session));
    if (handle < 1) throw std::logic_error("the session list is full");
    handles_.push_back(handle);
    EXPECT_EQ(made.Init(handle), 0);
    made.Services().SetPrivateDir(dir.File("private"));
    made.Services().SeedRandom(static_cast<uint32_t>(handle) * 7919u);
    made.Services().LockingTimeout = 100;
    made.TableTiming = clock.Timing();
    // The unlock thread walks when a test asks it to (WalkNow).
    made.UnlockOptions.PeriodMs = 3600 * 1000;
    if (tables_.Session == nullptr) tables_.Session = &made;
    return made;
  }
  // Ends and frees every session (before what a derived fixture gave them goes).
  void EndSessions() {
    for (const int16_t handle : handles_) NvxSessionList().Remove(handle);
    handles_.clear();
    tables_.Session = nullptr;
  }
  // The first session, made on first use.
  TNvxLocalSession& S() { return handles_.empty() ? NewSession() : *NvxGetLocalSession(handles_.front()); }

  // Opens the database in Folder (a directory, or a container file).
  void Open(TNvxLocalSession& Session, const std::string& Location) {
    Session.SetLocation(Location);
    ASSERT_EQ(Session.OpenDatabase(), TNvxResult::Success()) << Session.Services().GetErrorText();
  }
  // The engine table in Slot.
  static TNvxTable& TableIn(TNvxLocalSession& Session, TNvxResult Slot) {
    if (Slot.Failed()) throw std::logic_error("no slot: " + Session.Services().GetErrorText());
    return *Session.EngineTableBySlot(static_cast<TNvxRltnIdx>(Slot.Value()));
  }

  nvxtest::TempDir dir;
  AtomicClock clock;

private:
  std::unique_ptr<TNvxPageManager> savedManager_;
  SessionTables tables_;
  std::unique_ptr<nvxtest::FakeLanguage> language_ = std::make_unique<nvxtest::FakeLanguage>(
      tables_, [](int16_t Handle) -> TNvxServices* {
        TNvxLocalSession* session = NvxGetLocalSession(Handle);
        return session != nullptr ? &session->Services() : nullptr;
      });
  std::vector<int16_t> handles_;
};

} // namespace sessiontest
