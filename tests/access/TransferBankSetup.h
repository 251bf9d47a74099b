#pragma once
// The bank of TransferWorkload.h in a test session: its two tables made (and
// filled with the opening balances), or opened for a writer or a reader.

#include <gtest/gtest.h>

#include <cstdint>

#include "tests/access/TableTestSupport.h"
#include "tests/access/TransferWorkload.h"

namespace tabletest {

inline void CreateBank(Session& session) {
  TNvxTable& accounts = session.NewTable(kAccountTable);
  session.Create(accounts, 5, {{"Nr", ctLongInt}, {"Saldo", ctLongInt}});
  TNvxTable& ledger = session.NewTable(kLedgerTable);
  session.Create(ledger, 5,
                 {{"Nr", ctLongInt}, {"Von", ctLongInt}, {"Nach", ctLongInt}, {"Betrag", ctLongInt}, {"Text", ctMemo}});
  session.Open(ledger);
  ASSERT_TRUE(ledger.CreateIndex("NachNr", "Nr", {}, 0, true).Ok()) << session.Services().GetErrorText();
  session.Open(accounts);
  ASSERT_EQ(TransferBank(accounts, ledger).Open(), TNvxResult::Success()) << session.Services().GetErrorText();
}

// The two tables of the bank opened in session, Batch transfers a transaction.
inline TransferBank OpenBank(Session& session, int32_t batch = 1) {
  TNvxTable& accounts = session.NewTable(kAccountTable);
  TNvxTable& ledger = session.NewTable(kLedgerTable);
  session.Open(accounts);
  session.Open(ledger);
  return TransferBank(accounts, ledger, batch);
}

} // namespace tabletest
