// A host call beside a procedure call of the language: a program's loop of
// 1,000,000 turns calls a host object's method, reads its property, or calls
// a procedure of the same program; the goal is a host call at most twice as
// dear as the procedure call (the ratio "vs_procedure" at 0.5 or above).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "api/dataset/NvxDatabase.h"
#include "api/cursor/NvxEngCursor.h"
#include "api/frame/NvxEng.h"
#include "bench/BenchCompare.h"
#include "bench/BenchScratchFolder.h"
#include "bench/BenchSummary.h"
#include "bench/BenchValueTable.h"
#include "language/values/Nvx02Classes.h"
#include "language/values/Nvx02UserStack.h"
#include "runtime/host/NvxEasyApi.h"
#include "runtime/host/NvxEasyModule.h"
#include "runtime/system/NvxSystemClasses.h"

namespace host_call_bench {

// Goes both into the loop bound of the generated programs and into the count given to RunRotating,
// so the two cannot drift apart.
constexpr int64_t kCalls = 1'000'000;

void CheckHost(bool Ok, const char* What) {
  if (!Ok) throw std::runtime_error(std::string("host call benchmark: ") + What);
}

THostMemberRecord BenchMember(uint16_t Id, std::string Name, std::string Parameters, std::string Result,
                              bool Property, uint16_t Required) {
  THostMemberRecord record;
  record.Number = Id;
  record.Name = std::move(Name);
  record.Parameters = std::move(Parameters);
  record.ResultType = std::move(Result);
  record.Flags = Property ? 1 : 0;
  record.RequiredArgCount = Required;
  return record;
}

// Packs the members into one block, each at its index times the record size: of two members, the
// second starts at kHostMemberRecordSize.
std::vector<uint8_t> BenchRecords(const std::vector<THostMemberRecord>& Members) {
  std::vector<uint8_t> bytes(Members.size() * kHostMemberRecordSize);
  for (size_t i = 0; i < Members.size(); ++i)
    WriteHostMemberRecord(Members[i], std::span<uint8_t, kHostMemberRecordSize>(
                                          bytes.data() + i * kHostMemberRecordSize, kHostMemberRecordSize));
  return bytes;
}

// A project with one table, an open host with the class "Zaehler" (property
// Wert, method Plus(N)) and its object behind the global "Objekt", and a
// program of three loops compiled and loaded.
class HostProject {
public:
  // The order matters: the engine starts before the database is made, the session handle is taken
  // once the database is connected, and the classes are registered before the modules that use
  // them are compiled. All of this happens outside the timed runs.
  HostProject() {
    CheckHost(NvxEngStart() == 0, "engine start");
    database_ = std::make_unique<nvx::dataset::TNvxDatabase>();
    database_->SetName("BenchDb");
    database_->SetLocation(folder_.Folder() + "/db");
    database_->SetPrivateDir(folder_.Folder() + "/private");
    database_->SetDatabaseType(nvx::dataset::TNvxDatabaseType::dbtDirectory);
    database_->CatalogueFlag = 1;
    database_->CatalogueKind = 1;
    database_->CreateDatabase();
    database_->SetConnected(true);
    const int16_t session = database_->SessionHandle();
    cursor_ = NvxCursorOpen(nvxbench::CreateValueTable(session, 1), "Bench");
    CheckHost(cursor_ > 0, "cursor");
    host_ = std::make_unique<TNvxEasyScripting>();
    host_->DatabaseName = "BenchDb";
    host_->Open();
    host_->RegisterEasyClass("Zaehler", "", BenchRecords({BenchMember(1, "Wert", "", "Integer", true, 0),
                                                          BenchMember(2, "Plus", "N: Integer", "Integer", false, 1)}));
    host_->RegisterEasyClass(":Bench", "", BenchRecords({BenchMember(1, "Objekt", "", "Zaehler", false, 0)}));
    // Command is the member number from the records above: 2 is Plus, and anything else is
    // answered as Wert with 7. Stack[0] takes the result and Stack[2] holds the argument, so
    // Plus(5) gives 6, as the program's own procedure does.
    const int16_t counter = host_->RegisterEasyObject("Zaehler", [](int16_t, int16_t Command, int16_t&,
                                                                    TUserStack& Stack, bool) {
      Stack[0].SetInt64(Command == 2 ? Stack[2].Int64() + 1 : 7);
    });
    // Objekt yields the number of the counter object, captured by value because the handler is
    // called after this constructor has returned.
    host_->RegisterEasyObject(":Bench", [counter](int16_t, int16_t, int16_t&, TUserStack& Stack, bool) {
      Stack[0].SetInt64(counter);
    });
    // The object is fetched into z once before the for loop, so the turns do not pay for Objekt
    // again. The procedure's program shares this text too, which leaves the added term as the only
    // difference inside the loops.
    const std::string loop = "vardef z: Zaehler\nvardef i, s: Integer\nz := Objekt\ns := 0\nfor i := 1 to " +
                             std::to_string(kCalls) + "\n";
    Write("methode.mod", loop + "s := s + z.Plus(i)\nnext\n");
    Write("eigenschaft.mod", loop + "s := s + z.Wert\nnext\n");
    Write("prozedur.mod",
          "procedure Plus(n: Integer): Integer\nreturn n + 1\nendproc\n" + loop + "s := s + Plus(i)\nnext\n");
    for (const char* module : {"methode.mod", "eigenschaft.mod", "prozedur.mod"})
      host_->AddModule("Werte", "", File(module));
    host_->CompileProgram(File("bench.prg"));
    host_->LoadProgram(File("bench.prg"));
  }
  // Tears down against the order of construction: the host goes before the database, and the
  // engine stops last. folder_ is declared first, so it is destroyed after the other members.
  ~HostProject() {
    host_.reset();
    NvxEasyFreeAllCompilers();
    NvxStopSystemClasses();
    database_.reset();
    NvxEngStop();
  }
  HostProject(const HostProject&) = delete;
  HostProject& operator=(const HostProject&) = delete;

  // Runs one of the three loops by the path it was added under; a nonzero result becomes an
  // exception naming the module.
  void Run(const char* Module) {
    CheckHost(EasyRunModuleFile(cursor_, File(Module), File("out.txt"), 1, false, false) == 0, Module);
  }

private:
  std::string File(const std::string& Name) const { return folder_.Folder() + "/" + Name; }
  // The stream is a temporary, so the file is flushed and closed when the statement ends, before
  // the compiler needs it.
  void Write(const std::string& Name, const std::string& Text) const { std::ofstream(File(Name)) << Text; }

  nvxbench::ScratchFolder folder_;
  std::unique_ptr<nvx::dataset::TNvxDatabase> database_;
  std::unique_ptr<TNvxEasyScripting> host_;
  int16_t cursor_ = 0;
};

// Our side: the host member's loop; the peer: the procedure's loop.
void HostCallBeside(benchmark::State& State, const char* Module) {
  // One project serves both sides, so they share the database, the cursor and the loaded program.
  // The number handed to each side is ignored, since a run is fixed at kCalls turns.
  HostProject project;
  nvxbench::RunRotating(State, double(kCalls), nvxbench::Side{"", [&](int64_t) { project.Run(Module); }},
                        {nvxbench::Side{"procedure", [&](int64_t) { project.Run("prozedur.mod"); }}});
}

void BM_HostMethodCall(benchmark::State& State) { HostCallBeside(State, "methode.mod"); }
void BM_HostPropertyRead(benchmark::State& State) { HostCallBeside(State, "eigenschaft.mod"); }

BENCHMARK(BM_HostMethodCall)->Unit(benchmark::kMillisecond)->Iterations(2)->Apply(nvxbench::Comparison);
BENCHMARK(BM_HostPropertyRead)->Unit(benchmark::kMillisecond)->Iterations(2)->Apply(nvxbench::Comparison);

// The constant exists for its initialiser, which adds the rows at program start. The names must
// match the benchmark functions, and "vs_procedure" the side called "procedure" above.
const bool summarised = nvxbench::AddToSummary(
    {{"BM_HostMethodCall", "vs_procedure", "procedure call",
      "a host method called 1,000,000 times from a program (goal: 0.5 or more)"},
     {"BM_HostPropertyRead", "vs_procedure", "procedure call",
      "a host property read 1,000,000 times from a program (goal: 0.5 or more)"}});

} // namespace host_call_bench
