// A program as a host writes one: it starts the language, opens a database
// through a session of the process's session list and returns from main. The
// test of the process's end (tests/integration/ProcessExitTest.cpp) runs it:
//   create <0|1> <location>   a folder (0) or single-file (1) database with the table Konten
//   append <location> <nr>    appends a row and returns with the database open
//   transaction <location> <nr>
//                             appends a row inside a transaction left running
//                             and returns with the database open
//   list <location>           prints the Nr of every row, closes and returns
// The exit code is 0, or the step that failed.

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "access/accessor/NvxAccessor.h"
#include "access/session/NvxAliasRelation.h"
#include "access/session/NvxLocSess.h"
#include "language/binding/NvxLanguage.h"
#include "language/binding/NvxLocSessLanguage.h"
#include "language/evaluator/NvxCoreSolverNative.h"
#include "storage/NvxSession.h"

namespace {

constexpr int16_t kNr = 3;

TNvxLocalSession& NewSession() {
  auto made = std::make_unique<TNvxLocalSession>();
  TNvxLocalSession& session = *made;
  const int16_t handle = NvxSessionList().Add(std::move(made));
  if (handle < 1 || session.Init(handle) != 0) std::exit(2);
  return session;
}

TNvxRelation& OpenKonten(TNvxLocalSession& Session, const std::string& Location) {
  Session.SetLocation(Location);
  if (Session.OpenDatabase().Failed()) std::exit(3);
  const TNvxResult slot = Session.OpenTable("Konten", {}, false, false, true, kNvxOpenRights);
  if (slot.Failed()) std::exit(4);
  return *Session.RelationBySlot(static_cast<TNvxRltnIdx>(slot.Value()));
}

int Append(TNvxRelation& Table, int32_t Nr) {
  std::vector<uint8_t> record(static_cast<size_t>(Table.GetRecordSize()));
  if (Table.InitNewRecord(record.data()).Failed()) return 5;
  Table.SetIntegerField(record.data(), kNr, false, Nr);
  if (Table.AppendRecord(record.data(), {}).Failed()) return 6;
  std::printf("appended %d\n", static_cast<int>(Nr));
  std::fflush(stdout);
  return 0;
}

int Create(uint8_t Kind, const std::string& Location) {
  TNvxLocalSession& session = NewSession();
  if (session.CreateDatabase(Kind, Location, {}, temDefault, true).Failed()) return 7;
  session.SetLocation(Kind == TNvxLocalSession::kSingleFileDatabase ? Location + ".nvxd" : Location);
  if (session.OpenDatabase().Failed()) return 3;
  TNvxNewTable table;
  table.Name = "Konten";
  table.Specs = {NvxColumnSpec("Id", ctRecordId, 1, "Name"), NvxColumnSpec("Name", ctString, 20),
                 NvxColumnSpec("Nr", ctLongInt)};
  table.Level = 5;
  if (session.CreateTable(table).Failed()) return 8;
  return session.CloseDatabase().Failed() ? 9 : 0;
}

int List(const std::string& Location) {
  TNvxLocalSession& session = NewSession();
  TNvxRelation& table = OpenKonten(session, Location);
  std::vector<uint8_t> record(static_cast<size_t>(table.GetRecordSize()));
  for (int32_t n = 1; n <= table.GetRecordCount(); ++n) {
    int32_t nr = 0;
    if (table.ReadRecord(n, record.data()).Failed() || !table.GetIntegerField(record.data(), kNr, nr)) return 10;
    std::printf("%d\n", static_cast<int>(nr));
  }
  return session.CloseDatabase().Failed() ? 9 : 0;
}

} // namespace

int main(int argc, char** argv) {
  // As every host does: a built-in whose signature the member list cannot
  // hold is left out of it, which does not stop the language.
  (void)NvxStartLanguage();
  NvxStartNativeCalculations();
  NvxRegisterSessionLanguage();
  NvxRegisterRecordAccessor();
  NvxRegisterAliasRelation();
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 3 && args[0] == "create") return Create(static_cast<uint8_t>(std::stoi(args[1])), args[2]);
  if (args.size() == 2 && args[0] == "list") return List(args[1]);
  if (args.size() == 3 && (args[0] == "append" || args[0] == "transaction")) {
    TNvxLocalSession& session = NewSession();
    TNvxRelation& table = OpenKonten(session, args[1]);
    if (args[0] == "transaction" && session.StartTransaction().Failed()) return 11;
    // Returns with the database open: the session list closes it at the end.
    return Append(table, std::stoi(args[2]));
  }
  return 1;
}
