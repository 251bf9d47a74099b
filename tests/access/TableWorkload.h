#pragma once
// A deterministic stream of transactions on a table of cash entries (an
// auto-number, an amount with an index, a memo): appends, changes and
// deletions drawn from a seed, applied to the table or to a model of it, so
// that a test that stops a writer at any point can say what the table must
// hold after the transactions that were committed.
//
// Used by writers in other processes: nothing here reports through the test
// framework; failures come back as results.

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "access/table/NvxTable.h"
#include "storage/NvxServices.h"

namespace tabletest {

constexpr int16_t kEntryAmount = 2, kEntryNote = 3;
constexpr const char* kEntryTable = "Kasse.dat";

struct Entry {
  int32_t Id = 0;
  int32_t Amount = 0;
  std::string Note;
  bool operator==(const Entry&) const = default;
};

class Workload {
public:
  explicit Workload(uint32_t seed) : random_(seed) {}

  // What one change does, drawn for a table of Count records.
  struct Change {
    enum class TKind { Append, Modify, Delete } Kind = TKind::Append;
    int32_t RecordNo = 0;
    int32_t Amount = 0;
    bool NewNote = false;
    std::string Note;
  };

  std::vector<Change> NextTransaction(int32_t count) {
    std::vector<Change> changes(1 + random_() % 5);
    for (Change& c : changes) {
      const uint32_t dice = random_() % 10;
      c.Kind = count < 3 || dice < 4 ? Change::TKind::Append : dice < 7 ? Change::TKind::Modify : Change::TKind::Delete;
      c.RecordNo = c.Kind == Change::TKind::Append ? count + 1 : static_cast<int32_t>(1 + random_() % count);
      c.Amount = static_cast<int32_t>(random_() % 1000);
      c.NewNote = c.Kind == Change::TKind::Append || random_() % 2 == 0;
      if (c.NewNote && random_() % 4 != 0) c.Note = std::string(random_() % 900, static_cast<char>('a' + random_() % 26));
      if (c.Kind == Change::TKind::Append) ++count;
      if (c.Kind == Change::TKind::Delete) --count;
    }
    return changes;
  }

  static void Apply(std::vector<Entry>& rows, int32_t& nextId, const std::vector<Change>& changes) {
    for (const Change& c : changes) {
      switch (c.Kind) {
        case Change::TKind::Append:
          rows.push_back({nextId++, c.Amount, c.Note});
          break;
        case Change::TKind::Modify: {
          Entry& row = rows[static_cast<size_t>(c.RecordNo - 1)];
          row.Amount = c.Amount;
          if (c.NewNote) row.Note = c.Note;
          break;
        }
        case Change::TKind::Delete:
          rows[static_cast<size_t>(c.RecordNo - 1)] = rows.back();
          rows.pop_back();
          break;
      }
    }
  }

  // The changes in the table, between the table's own write lock levels;
  // OnChange runs after each. The first failure is returned.
  template <class TOnChange>
  static TNvxResult Apply(nvx::engine::TNvxTable& table, const std::vector<Change>& changes, TOnChange&& OnChange) {
    std::vector<uint8_t> record(static_cast<size_t>(table.GetRecordSize())), old(record.size());
    for (const Change& c : changes) {
      TNvxBlobDataList values;
      if (c.NewNote) values.push_back({kEntryNote, c.Note, {}});
      TNvxResult result;
      switch (c.Kind) {
        case Change::TKind::Append:
          std::fill(record.begin(), record.end(), uint8_t{0});
          result = table.InitNewRecord(record.data());
          table.SetIntegerField(record.data(), kEntryAmount, false, c.Amount);
          if (result.Ok()) result = table.AppendRecord(record.data(), values).Status();
          break;
        case Change::TKind::Modify:
          result = table.ReadRecord(c.RecordNo, old.data());
          record = old;
          table.SetIntegerField(record.data(), kEntryAmount, false, c.Amount);
          if (result.Ok()) result = table.ModifyRecord(record.data(), old.data(), c.RecordNo, values);
          break;
        case Change::TKind::Delete:
          result = table.DeleteRecord(nullptr, c.RecordNo);
          break;
      }
      if (result.Failed()) return result;
      OnChange();
    }
    return TNvxResult::Success();
  }

  // A transaction of the table's session: begun, applied, committed.
  template <class TOnChange>
  static TNvxResult Commit(nvx::engine::TNvxTable& table, const std::vector<Change>& changes, TOnChange&& OnChange) {
    TNvxServices& services = table.Services();
    services.SetTransactionState(TNvxTransactionState::Running);
    TNvxResult result = Apply(table, changes, OnChange);
    services.SetTransactionState(TNvxTransactionState::Idle);
    result = result.Ok() ? table.CommitTransaction() : table.RollbackTransaction();
    while (table.WriteLockCount() > 0) (void)table.WriteUnlock();
    return result;
  }

  // The table's records.
  static std::vector<Entry> Read(nvx::engine::TNvxTable& table) {
    std::vector<Entry> rows;
    std::vector<uint8_t> record(static_cast<size_t>(table.GetRecordSize()));
    for (int32_t n = 1; n <= table.GetRecordCount(); ++n) {
      Entry row;
      if (table.ReadRecord(n, record.data()).Failed()) row.Note = "<unreadable>";
      (void)table.GetIntegerField(record.data(), 1, row.Id);
      (void)table.GetIntegerField(record.data(), kEntryAmount, row.Amount);
      if (table.GetMemoText(record.data(), kEntryNote, false, -1, row.Note).Failed()) row.Note = "<memo unreadable>";
      rows.push_back(std::move(row));
    }
    return rows;
  }

private:
  std::mt19937 random_;
};

// The table's state after each number of committed transactions of a seed's workload.
inline std::vector<std::vector<Entry>> CommittedStates(uint32_t seed, int32_t transactions) {
  Workload workload(seed);
  std::vector<std::vector<Entry>> states(1);
  int32_t nextId = 1;
  for (int32_t k = 0; k < transactions; ++k) {
    std::vector<Entry> rows = states.back();
    Workload::Apply(rows, nextId, workload.NextTransaction(static_cast<int32_t>(rows.size())));
    states.push_back(std::move(rows));
  }
  return states;
}

} // namespace tabletest
