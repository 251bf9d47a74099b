#pragma once
// A bank in two tables: accounts ("Konto": number and balance) and a ledger
// ("Buchung": transfer number, from, to, amount and a memo). Transfer k moves
// an amount between two accounts and appends its ledger row, all in one
// transaction committed the way the session commits (NvxCommitTables). After
// any crash both tables must hold the same transfers: the ledger's rows say
// how many, and the accounts must be as after exactly that many.
//
// Used by writers in other processes: nothing here reports through the test
// framework; failures come back as results.

#include <cstdint>
#include <string>
#include <vector>

#include "access/table/NvxTable.h"
#include "access/table/NvxTableJournalGroup.h"
#include "foundation/NvxCodePage.h"
#include "storage/NvxServices.h"

namespace tabletest {

constexpr int32_t kAccounts = 8;
constexpr int32_t kOpeningBalance = 1000;
constexpr const char* kAccountTable = "Konto.dat";
constexpr const char* kLedgerTable = "Buchung.dat";
constexpr int16_t kAccountNr = 1, kAccountBalance = 2;
constexpr int16_t kLedgerNr = 1, kLedgerFrom = 2, kLedgerTo = 3, kLedgerAmount = 4, kLedgerNote = 5;

struct Transfer {
  int32_t From, To, Amount;
};

inline Transfer TransferNo(int32_t k) {
  const int32_t from = k % kAccounts;
  const int32_t to = (from + 1 + (k * 5) % (kAccounts - 1)) % kAccounts;
  return {from, to, 1 + (k * 37) % 50};
}

// The ledger row's memo (code page 1252), of a length that varies.
inline std::string LedgerNote(int32_t k) {
  return NvxUtf8ToAnsi("Überweisung " + std::to_string(k)) + std::string(static_cast<size_t>(k % 7) * 40, '.');
}

// The balances after the first n transfers.
inline std::vector<int32_t> BalancesAfter(int32_t n) {
  std::vector<int32_t> balances(kAccounts, kOpeningBalance);
  for (int32_t k = 0; k < n; ++k) {
    const Transfer t = TransferNo(k);
    balances[static_cast<size_t>(t.From)] -= t.Amount;
    balances[static_cast<size_t>(t.To)] += t.Amount;
  }
  return balances;
}

// What the two tables hold.
struct Bank {
  std::vector<int32_t> Balances;
  int32_t LedgerRows = 0;
  bool LedgerInOrder = true; // row k names transfer k with its amount and memo
};

class TransferBank {
public:
  TransferBank(nvx::engine::TNvxTable& Accounts, nvx::engine::TNvxTable& Ledger) : accounts_(Accounts), ledger_(Ledger) {}

  // The opening accounts, flushed (outside any transaction).
  TNvxResult Open() {
    std::vector<uint8_t> r(static_cast<size_t>(accounts_.GetRecordSize()));
    for (int32_t a = 0; a < kAccounts; ++a) {
      std::fill(r.begin(), r.end(), uint8_t{0});
      if (const TNvxResult init = accounts_.InitNewRecord(r.data()); init.Failed()) return init;
      accounts_.SetIntegerField(r.data(), kAccountNr, false, a);
      accounts_.SetIntegerField(r.data(), kAccountBalance, false, kOpeningBalance);
      if (const TNvxNumberResult added = accounts_.AppendRecord(r.data(), {}); added.Failed()) return added.Status();
    }
    return accounts_.Flush(false);
  }

  // Transfer k in one transaction of the tables' session, ended as the
  // session ends it; OnStep runs after each change. The first failure is
  // returned (the transaction is then undone).
  template <class TOnStep>
  TNvxResult Run(int32_t k, TOnStep&& OnStep) {
    TNvxServices& services = accounts_.Services();
    services.SetTransactionState(TNvxTransactionState::Running);
    TNvxResult result = Change(k, OnStep);
    services.SetTransactionState(TNvxTransactionState::Idle);
    TNvxResult first = TNvxResult::Success();
    const auto note = [&](TNvxResult step) {
      if (first.Ok() && step.Failed()) first = step;
    };
    note(result);
    nvx::engine::NvxEndTransaction({&accounts_, &ledger_}, result.Ok(), note);
    return first;
  }

  Bank Read() {
    Bank bank;
    std::vector<uint8_t> r(static_cast<size_t>(accounts_.GetRecordSize()));
    for (int32_t n = 1; n <= accounts_.GetRecordCount(); ++n) {
      int32_t balance = -1;
      if (accounts_.ReadRecord(n, r.data()).Ok()) (void)accounts_.GetIntegerField(r.data(), kAccountBalance, balance);
      bank.Balances.push_back(balance);
    }
    std::vector<uint8_t> l(static_cast<size_t>(ledger_.GetRecordSize()));
    bank.LedgerRows = ledger_.GetRecordCount();
    for (int32_t n = 1; n <= bank.LedgerRows; ++n) {
      int32_t nr = -1, amount = -1;
      std::string note;
      if (ledger_.ReadRecord(n, l.data()).Failed()) bank.LedgerInOrder = false;
      (void)ledger_.GetIntegerField(l.data(), kLedgerNr, nr);
      (void)ledger_.GetIntegerField(l.data(), kLedgerAmount, amount);
      (void)ledger_.GetMemoText(l.data(), kLedgerNote, false, -1, note);
      if (nr != n - 1 || amount != TransferNo(nr).Amount || note != LedgerNote(n - 1)) bank.LedgerInOrder = false;
    }
    return bank;
  }


private:
  template <class TOnStep>
  TNvxResult Change(int32_t k, TOnStep& OnStep) {
    const Transfer t = TransferNo(k);
    for (const auto& [account, delta] : {std::pair{t.From, -t.Amount}, std::pair{t.To, t.Amount}}) {
      std::vector<uint8_t> old(static_cast<size_t>(accounts_.GetRecordSize()));
      if (const TNvxResult read = accounts_.ReadRecord(account + 1, old.data()); read.Failed()) return read;
      std::vector<uint8_t> r = old;
      int32_t balance = 0;
      (void)accounts_.GetIntegerField(old.data(), kAccountBalance, balance);
      accounts_.SetIntegerField(r.data(), kAccountBalance, false, balance + delta);
      if (const TNvxResult changed = accounts_.ModifyRecord(r.data(), old.data(), account + 1, {}); changed.Failed())
        return changed;
      OnStep();
    }
    std::vector<uint8_t> l(static_cast<size_t>(ledger_.GetRecordSize()), 0);
    if (const TNvxResult init = ledger_.InitNewRecord(l.data()); init.Failed()) return init;
    ledger_.SetIntegerField(l.data(), kLedgerNr, false, k);
    ledger_.SetIntegerField(l.data(), kLedgerFrom, false, t.From);
    ledger_.SetIntegerField(l.data(), kLedgerTo, false, t.To);
    ledger_.SetIntegerField(l.data(), kLedgerAmount, false, t.Amount);
    TNvxBlobDataList note(1);
    note[0].ColumnNo = kLedgerNote;
    note[0].Text = LedgerNote(k);
    if (const TNvxNumberResult added = ledger_.AppendRecord(l.data(), note); added.Failed()) return added.Status();
    OnStep();
    return TNvxResult::Success();
  }

  nvx::engine::TNvxTable& accounts_;
  nvx::engine::TNvxTable& ledger_;
};

} // namespace tabletest
