// Fuzz entry for the SQL scanner and the binding of SQL trees: any input must
// scan into tokens or raise the scanner's error, and any tree the input
// describes (tests/sql/support/SqlTreeBuilder.h) must bind, evaluate against
// real records and render, or raise an engine error; never crash or hang.
// The first byte chooses the scanner's flags (bits 0 and 1) and the bind
// flags (bits 2 to 5); the rest is the text, UTF-8.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "access/accessor/NvxAccessor.h"
#include "access/session/NvxLocSess.h"
#include "foundation/NvxCodePage.h"
#include "foundation/NvxPageMan.h"
#include "language/binding/NvxLanguage.h"
#include "language/binding/NvxLocSessLanguage.h"
#include "language/evaluator/NvxCoreSolverNative.h"
#include "sql/expression/NvxSearchCondition.h"
#include "sql/expression/NvxSqlVariables.h"
#include "sql/lexer/NvxSqlParser.h"
#include "storage/NvxLanguageCore.h"
#include "storage/NvxSession.h"
#include "tests/sql/support/SqlTreeBuilder.h"
#include "tests/support/TempDir.h"

namespace {

// A session over one table with three records, made once for all inputs.
class FuzzSession {
public:
  static constexpr TNvxRltnIdx kTable = 1;

  FuzzSession() : savedManager_(NvxReplacePageManager(std::make_unique<TNvxPageManager>())) {
    NvxRegisterRecordAccessor();
    NvxResetLanguageForTests();
    NvxStartNativeCalculations();
    NvxRegisterSessionLanguage();
    auto made = std::make_unique<TNvxLocalSession>();
    session_ = made.get();
    handle_ = NvxSessionList().Add(std::move(made));
    Check(handle_ > 0 && session_->Init(handle_) == 0, "session");
    session_->Services().SetPrivateDir(dir_.File("private"));
    session_->UnlockOptions.PeriodMs = 3600 * 1000;
    std::filesystem::create_directories(dir_.File("db"));
    session_->SetLocation(dir_.File("db"));
    Check(session_->OpenDatabase().Ok(), "database");
    TNvxNewTable table;
    table.Name = "Werte";
    table.Specs = {NvxColumnSpec("N", ctLongInt, 0, {}, kNvxColNullable), NvxColumnSpec("F", ctFloat, 2, {}, kNvxColNullable),
                   NvxColumnSpec("S", ctString, 20, {}, kNvxColNullable), NvxColumnSpec("D", ctDate),
                   NvxColumnSpec("E", ctEnum, 0, "Rot,Gruen,Blau")};
    Check(session_->CreateTable(table).Ok(), "table");
    Check(session_->OpenTable("Werte", {}, false, false, false, kNvxOpenRights).Ok(), "open");
    TNvxRelation& relation = *session_->RelationBySlot(kTable);
    for (int i = 0; i < 3; ++i) {
      std::vector<uint8_t> record(static_cast<size_t>(relation.GetRecordSize()));
      Check(relation.InitNewRecord(record.data()).Ok(), "record");
      TNvxVariant n, s;
      n.SetInteger(i - 1);
      s.SetString(i == 1 ? u"" : u"a%b'c");
      if (i != 2) (void)relation.SetFieldFromVariant(record.data(), 1, n);
      (void)relation.SetFieldFromVariant(record.data(), 3, s);
      Check(relation.AppendRecord(record.data(), {}).Ok(), "append");
    }
    context_ = std::make_unique<TNvxDbContext>(*session_, 0);
    context_->AddAccessor(NvxCreatePositionedAccessor(*session_, kTable, "Fuzz"));
  }
  ~FuzzSession() {
    context_.reset();
    NvxSessionList().Remove(handle_);
    NvxUnregisterLanguageCore();
    NvxStopNativeCalculations();
    NvxStopLanguage();
    NvxUnregisterAccessHooks();
    NvxReplacePageManager(std::move(savedManager_));
  }

  TNvxDbContext& Context() { return *context_; }
  TNvxAccessor& Accessor() { return *context_->AccessorBySlot(kTable); }
  TNvxSqlVariableList Variables;

private:
  static void Check(bool Done, const char* What) {
    if (!Done) throw std::runtime_error(std::string("fuzz session set-up failed: ") + What);
  }

  nvxtest::TempDir dir_;
  std::unique_ptr<TNvxPageManager> savedManager_;
  TNvxLocalSession* session_ = nullptr;
  int16_t handle_ = 0;
  std::unique_ptr<TNvxDbContext> context_;
};

FuzzSession& Session() {
  static FuzzSession session;
  return session;
}

void Scan(const std::u16string& Text, bool Positional, bool LocaleDecimals) {
  TSqlParser parser;
  parser.Text = Text;
  parser.PositionalParams = Positional;
  parser.LocaleDecimals = LocaleDecimals;
  try {
    for (parser.Start(); parser.Token != TNvxSqlToken::EndOfStatement; parser.NextToken()) {
      (void)parser.TokenRow();
      (void)parser.TokenLineText();
    }
  } catch (const ESqlParser&) {
    // the expected outcome for much of the input
  }
}

// Binds, evaluates on every record and renders a tree; engine errors are
// the expected outcome for most inputs.
template <class TTree, class TEvaluate>
void Exercise(TTree& Tree, TEvaluate Evaluate) {
  FuzzSession& session = Session();
  for (int32_t record = 1; record <= 3; ++record) {
    if (session.Accessor().GoToRecord(record).Failed()) return;
    Evaluate(Tree);
  }
  (void)Tree.ToSqlText();
  (void)Tree.ToNativeText();
}

void BindTree(std::string_view Notation, uint8_t Flags) {
  FuzzSession& session = Session();
  const TNvxSqlBinding binding{session.Context(), Flags};
  const sqltest::TreeBuilder builder(&session.Variables);
  try {
    try {
      auto condition = builder.Condition(Notation);
      condition->Simplify();
      condition->WalkNodes(binding);
      Exercise(*condition, [](TNvxSearchCondition& Condition) {
        TNvxSqlReads reads;
        (void)Condition.Evaluate(reads);
      });
    } catch (const std::logic_error&) {
      auto value = builder.Value(Notation);
      value->Bind(binding);
      Exercise(*value, [](TNvxExpression& Value) {
        TNvxVariant result;
        Value.Evaluate(result);
      });
    }
  } catch (const ENvxEngine&) {
  } catch (const std::logic_error&) {
    // notation the builder does not read
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size == 0) return 0;
  const std::string text(reinterpret_cast<const char*>(Data + 1), Size - 1);
  const std::u16string wide = NvxUtf8ToUtf16(text);
  Scan(wide, (Data[0] & 1) != 0, (Data[0] & 2) != 0);
  BindTree(text, static_cast<uint8_t>((Data[0] >> 2) & 0x0F));
  return 0;
}
