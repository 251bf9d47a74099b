#pragma once
// The compilers' tests: a small database of real table files in session 1's
// slots (customers, orders, places), the real compiler over them, the real
// variable store and routine table, and an evaluator that answers only the
// check pass the compilers run at compile time.

#include <gtest/gtest.h>

#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/NvxCodePage.h"
#include "language/lexicon/Nvx02Code.h"
#include "language/values/Nvx02Solver.h"
#include "language/values/Nvx02Values.h"
#include "language/external/NvxExtCalls.h"
#include "language/binding/NvxLanguage.h"
#include "language/compiler/NvxParse.h"
#include "language/lexicon/NvxResWords.h"
#include "language/variables/NvxVars.h"
#include "language/variables/NvxVarsStatistics.h"
#include "storage/NvxLanguageCore.h"
#include "storage/NvxRelationList.h"
#include "storage/NvxServices.h"
#include "tests/language/CodeBytesSupport.h"
#include "tests/language/LanguageTestSupport.h"
#include "tests/storage/NvxRelationTableSupport.h"

namespace nvxtest {

inline constexpr int16_t kCompileSession = 1;

// ExecMacro: 220, "(", the module's name as a text constant, each
// expression's code after a ",", ")".
inline std::string ExecMacroCode(std::string_view Module, const std::vector<std::string>& Expressions) {
  std::string code = CodeBytes({220, 40, 65}) + Word(static_cast<int>(Module.size()));
  for (char c : Module) code += CodeBytes({c, 0});
  for (const std::string& expression : Expressions) code += CodeBytes({44}) + expression;
  return code + CodeBytes({41});
}

// The evaluator of the compile-time runs. It answers the check pass from the
// code's first item: a field or link path gives the zero value of its column's
// kind, a constant itself, a variable the zero value of its type, anything
// else Integer 0; Choice's position list (214) it measures at the top-level
// separators. A script can give any code its own answer. Every run is kept,
// so tests see that the compilers only ever ran the check pass. For keys it
// evaluates a single field of a record.
class CheckPassSolver : public ValueSolver {
public:
  struct Answer {
    int16_t Error = 0;
    TNvxVariant Value;
    std::u16string ErrorText;
  };
  struct Run {
    std::string Code;
    uint8_t Mode = 0;
    int32_t Object = 0;
  };

  explicit CheckPassSolver(int16_t Session) : ValueSolver(Session) {}

  std::map<std::string, Answer> Script;
  std::vector<Run> Runs;
  TNvxCoreVariables* Store = nullptr;

  int16_t Execute(int32_t Object, std::string& Code, uint16_t& Level, TNvxVariant& Value, uint8_t Mode,
                  int32_t& Position) override {
    Runs.push_back({Code, Mode, Object});
    Level = 0;
    Position = static_cast<int32_t>(Code.size()) + 1;
    if (const auto scripted = Script.find(Code); scripted != Script.end()) {
      Value = scripted->second.Value;
      ErrorText = scripted->second.ErrorText;
      return scripted->second.Error;
    }
    if (!Code.empty() && static_cast<uint8_t>(Code[0]) == NvxCode::ChoiceTable) {
      Value.SetString(PositionList(Code));
      return -1; // deferred, as the check pass gives it
    }
    FirstItemValue(Code, Value);
    return 0;
  }
  int16_t EvaluateForRecord(TNvxRltnIdx Slot, const uint8_t* Record, TNvxVariant& Value, std::string_view Code,
                            int32_t) override {
    int32_t pos = 1;
    TNvxFieldRef field;
    TNvxRelation* relation = NvxRelationList().GetRelation(SessionId, Slot);
    if (ReadCodeField(Code, pos, field) != 0 || field.Slot != Slot || relation == nullptr) {
      ADD_FAILURE() << "the check-pass solver evaluates single fields of records only";
      return -25;
    }
    relation->GetFieldAsVariant(Record, static_cast<int16_t>(field.Column), Value);
    return 0;
  }

private:
  // For each top-level "," the position after it less 1, then the end's.
  static std::u16string PositionList(const std::string& Code) {
    std::u16string list;
    int32_t depth = 0;
    int32_t pos = 2;
    while (pos <= static_cast<int32_t>(Code.size())) {
      const auto byte = static_cast<uint8_t>(Code[size_t(pos - 1)]);
      if (byte == NvxCode::Open || byte == NvxCode::OpenBracket) ++depth;
      if (byte == NvxCode::Close || byte == NvxCode::CloseBracket) --depth;
      if (SkipCodeItem(Code, pos) != 0) break;
      if (depth == 0 && byte == NvxCode::And) list.push_back(static_cast<char16_t>(pos - 1));
    }
    list.push_back(static_cast<char16_t>(pos - 1));
    return list;
  }

  void FirstItemValue(const std::string& Code, TNvxVariant& Value) {
    int32_t pos = 1;
    const auto kind = Code.empty() ? uint8_t{0} : static_cast<uint8_t>(Code[0]);
    TNvxFieldRef field;
    TNvxLinkPath path;
    if (ReadCodeConstant(Code, pos, Value) == 0) return;
    if (ReadCodeField(Code, pos, field) == 0 || (ReadCodeLinkPath(Code, pos, path) == 0 &&
                                                 ((field = path.Entries[path.Hops]), true))) {
      const TNvxRelation* relation = NvxRelationList().GetRelation(SessionId, field.Slot);
      Value.SetType(relation != nullptr ? ColumnTypeToEasyType(relation->GetColumnType(field.Column)) : 0);
      return;
    }
    if (kind == NvxCode::Variable && Code.size() >= 3 && Store != nullptr) {
      const TNvxVariable* variable =
          Store->GetVariable(static_cast<uint8_t>(Code[1]) | (static_cast<uint8_t>(Code[2]) << 8));
      Value.SetType(variable != nullptr && variable->ValueType != kEasyTypeAny ? variable->ValueType
                                                                               : kEasyTypeInteger);
      return;
    }
    Value.SetInteger(0);
  }
};

// A table of real files whose Enum columns know their values.
class CompileTable : public FileRelation {
public:
  using FileRelation::FileRelation;
  TNvxResult DoOpen(bool Tolerant) override {
    const TNvxResult opened = FileRelation::DoOpen(Tolerant);
    if (opened.Failed()) return opened;
    const TTableDefinition& columns = Data().Columns();
    std::vector<std::unique_ptr<TNvxColumnDef>> defs;
    for (size_t i = 0; i < columns.size(); ++i) {
      const TNvxColumnDef& old = Columns.GetItem(static_cast<int32_t>(i));
      if (columns[i].TypeCode != ctEnum) {
        defs.push_back(old.Clone());
        continue;
      }
      std::vector<std::string> values;
      const std::string all = NvxWideToAnsi(columns[i].EnumValues);
      for (size_t from = 0; from <= all.size();) {
        const size_t end = std::min(all.find('\n', from), all.size());
        values.push_back(all.substr(from, end - from));
        from = end + 1;
      }
      auto def = std::make_unique<TNvxEnumColumnDef>(old.Name, values, old.Flags, ctEnum);
      def->Size = old.Size;
      def->Offset = old.Offset;
      defs.push_back(std::move(def));
    }
    Columns.Clear();
    for (auto& def : defs) Columns.Add(std::move(def));
    return opened;
  }
};

// Session 1 with the real compiler and a small database:
//   slot 1 Kunden:    1 Nr (RecordId), 2 Name (30), 3 Vorname (20), 4 Ort (Link to Orte),
//                     5 Farbe (Enum Rot, Gruen, Blau), 6 Preis (Float), 7 Menge (LongInt), 8 Notiz (Memo),
//                     9 Chef (Link to Kunden)
//   slot 2 Auftraege: 1 Nr (RecordId), 2 Kunde (Link to Kunden), 3 Betrag (Float), 4 Name (30),
//                     5 Datum (Date), 6 Groesse (Enum Klein, Mittel, Gross), 7 Kunden (LongInt)
//   slot 3 Orte:      1 Nr (RecordId), 2 Name (20), 3 Plz (5)
// The variable store has one unit, current and used, so that variables
// declared in a test are found.
class CompilerTest : public ::testing::Test {
protected:
  static constexpr TNvxRltnIdx kKunden = 1, kAuftraege = 2, kOrte = 3;

  CompilerTest() {
    NvxResetLanguageForTests();
    TNvxLanguageCore core;
    core.CreateCoder = NvxCreateCoreCoder;
    core.CreateSolver = [](int16_t Session) -> std::unique_ptr<TNvxSolver> {
      return std::make_unique<CheckPassSolver>(Session);
    };
    core.CreateVariables = NvxCreateCoreVariables;
    core.CreateExternalCalls = NvxCreateCoreExternalCalls;
    NvxRegisterLanguageCore(core);
    services = std::make_unique<TNvxServices>(kCompileSession);
    services->SetPrivateDir(dir.Path().string());
    auto newSolver = std::make_unique<CheckPassSolver>(kCompileSession);
    solver = newSolver.get();
    services->SetSolver(std::move(newSolver));
    auto newCoder = std::make_unique<TNvxCoreCoder>(kCompileSession);
    coder = newCoder.get();
    services->SetCoder(std::move(newCoder));
    context = std::make_unique<TNvxRelationListContext>(*services);
    coder->SetContext(context.get());
    store = TNvxCoreVariables::Of(*services);
    solver->Store = store;
    int16_t error = 0;
    const int16_t unit = store->AddUnit("test.mod", "test.mod", error, kUnitModule, "", "");
    store->SetCurrentUnit(unit);
    store->AppendUsedUnit(unit);
    os.SetRoot(dir.Path().string());
    manager.IncCacheLimit(4096);
  }
  ~CompilerTest() override {
    for (auto& [slot, table] : tables) {
      NvxRelationList().Clear(TRelationList::GlobalNumber(kCompileSession, slot));
      (void)table->Close();
    }
    tables.clear();
    services.reset();
    NvxUnregisterLanguageCore();
    NvxStopLanguage();
  }

  // The three tables of the small database.
  void MakeDatabase(int16_t Level = 5) {
    AddTable(kOrte, "Orte.dat", Level,
             {TableColumn("Nr", ctRecordId, 1), TableColumn("Name", ctString, 20), TableColumn("Plz", ctString, 5)},
             u"Name");
    AddTable(kKunden, "Kunden.dat", Level,
             {TableColumn("Nr", ctRecordId, 1), TableColumn("Name", ctString, 30), TableColumn("Vorname", ctString, 20),
              TableColumn("Ort", ctLink, 0, true, u"Orte"), TableColumn("Farbe", ctEnum, 0, false, u"Rot,Gruen,Blau"),
              TableColumn("Preis", ctFloat, 2, true), TableColumn("Menge", ctLongInt, 0, true),
              TableColumn("Notiz", ctMemo), TableColumn("Chef", ctLink, 0, true, u"Kunden")},
             u"Name");
    AddTable(kAuftraege, "Auftraege.dat", Level,
             {TableColumn("Nr", ctRecordId, 1), TableColumn("Kunde", ctLink, 0, true, u"Kunden"),
              TableColumn("Betrag", ctFloat, 2, true), TableColumn("Name", ctString, 30),
              TableColumn("Datum", ctDate), TableColumn("Groesse", ctEnum, 0, false, u"Klein,Mittel,Gross"),
              TableColumn("Kunden", ctLongInt)});
    LinkColumn(kKunden, 4).TargetSlot = kOrte;
    LinkColumn(kKunden, 9).TargetSlot = kKunden;
    LinkColumn(kAuftraege, 2).TargetSlot = kKunden;
  }

  CompileTable& AddTable(TNvxRltnIdx Slot, std::string FileName, int16_t Level,
                         const std::vector<dftest::ColumnSpec>& Columns, std::u16string_view DisplayColumns = {}) {
    auto table = std::make_unique<CompileTable>(*services, manager, os, std::move(FileName), Level);
    table->CreateFile(Columns, DisplayColumns);
    table->SetRelationNumber(static_cast<uint16_t>(Slot));
    table->SetFlags(kNvxOpenRights);
    NvxRelationList().SetItem(TRelationList::GlobalNumber(kCompileSession, Slot), table.get());
    table->OpenOrFail();
    CompileTable& added = *table;
    tables.emplace_back(Slot, std::move(table));
    return added;
  }
  TNvxAdlColumnDef& LinkColumn(TNvxRltnIdx Slot, int16_t Column) {
    return *context->RelationBySlot(Slot)->GetAdlColumnDef(Column);
  }

  // ---- compiling

  // The free-form compiler on Text in Slot with every open table visible: its result.
  int16_t FreeForm(std::u16string_view Text, std::string& Code, TNvxRltnIdx Slot = kKunden) {
    TNvxRltnSet used;
    return coder->CompileInSession(0, Slot, Text, used, Code);
  }
  // The same; the test fails unless it compiles.
  std::string FreeForm(std::u16string_view Text, TNvxRltnIdx Slot = kKunden) {
    std::string code;
    EXPECT_EQ(FreeForm(Text, code, Slot), 0) << NvxUtf16ToUtf8(Text) << ": " << services->GetErrorText();
    return code;
  }
  // The grammar compiler's condition (CodeCondition) on Text in Slot.
  int16_t Condition(std::u16string_view Text, std::string& Code, TNvxRltnIdx Slot = kKunden) {
    if (const int16_t e = coder->BeginScan(Slot, 1, Text)) return e;
    const int16_t result = coder->CodeCondition();
    Code = coder->Code;
    return result;
  }
  std::string Condition(std::u16string_view Text, TNvxRltnIdx Slot = kKunden) {
    std::string code;
    EXPECT_EQ(Condition(Text, code, Slot), 0) << NvxUtf16ToUtf8(Text) << ": " << services->GetErrorText();
    EXPECT_EQ(coder->Scanner.TokenKind, kTokEnd) << NvxUtf16ToUtf8(Text) << ": not compiled whole";
    return code;
  }
  // The decoded text of Code.
  std::string Decoded(std::string_view Code) {
    std::string text;
    int32_t position = -1;
    coder->Decode(0, Code, text, position, 0, 1);
    return NvxAnsiToUtf8(text);
  }
  // Declares a variable of the unit: its number.
  int32_t Declare(std::string_view Name, uint16_t Type) {
    const int32_t number = store->DeclareVariable(Name, false, Type);
    EXPECT_GT(number, 0);
    return number;
  }

  TempDir dir;
  ThvOSFileSystem os;
  TNvxPageManager manager;
  std::unique_ptr<TNvxServices> services;
  std::unique_ptr<TNvxRelationListContext> context;
  TNvxCoreCoder* coder = nullptr;
  CheckPassSolver* solver = nullptr;
  TNvxCoreVariables* store = nullptr;
  std::vector<std::pair<TNvxRltnIdx, std::unique_ptr<CompileTable>>> tables;
};

} // namespace nvxtest
