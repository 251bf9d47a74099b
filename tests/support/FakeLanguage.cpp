/*
 * Stands in for the engine's language core in tests: it compiles field lists, simple conditions
 * and index descriptions into a small code of its own and runs that code against tables the test
 * supplies. Constructing a FakeLanguage sets two file-wide variables, the tables and the services
 * lookup, and registers factories, so the coders and solvers made later share them. The coder
 * turns names into slot and column numbers; the solver takes those numbers from the code and reads
 * the value from a given record or from the table's current row. Text or code outside this small
 * language fails the running test and answers an error code as well.
 */
#include "tests/support/FakeLanguage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <stdexcept>

#include "foundation/NvxCodePage.h"
#include "foundation/NvxErrors.h"
#include "foundation/NvxString.h"
#include "storage/NvxCoder.h"
#include "storage/NvxExternalCalls.h"
#include "storage/NvxIndexFile.h"
#include "storage/NvxLanguageCore.h"
#include "storage/NvxRelationCalculations.h"
#include "storage/NvxSolver.h"
#include "storage/NvxVariables.h"
#include "tests/support/FakeLanguageCode.h"

namespace nvxtest {
namespace {

using namespace fake;

// ---------------------------------------------------------------------------
// Shared state of the installed fake

FakeTables* installedTables = nullptr;
// Finds the services of a session, so that a compile error can be recorded there. It may be empty
// or answer null; RecordError then drops the error and the caller still gets the return code.
FakeLanguage::ServicesLookup installedServices;

// Coders and solvers reach the tables through here at each use and keep no pointer of their own,
// so a use after the FakeLanguage is gone throws instead of reading stale tables.
FakeTables& Tables() {
  if (installedTables == nullptr) throw std::logic_error("the fake language is not installed");
  return *installedTables;
}

void RecordError(int16_t session, int16_t code, std::string_view arg) {
  if (!installedServices) return;
  if (TNvxServices* services = installedServices(session)) services->SetError(code, arg);
}

// Fails the running test: the fake was asked for something it does not model.
void NotUnderstood(std::string_view what, std::string_view detail) {
  // ADD_FAILURE marks the test as failed but does not stop it, so callers still have to return an
  // error or a neutral value afterwards.
  ADD_FAILURE() << "The fake language does not understand " << what << ": \"" << detail << "\"";
}

// Column types whose key part may be shortened by ":n".
bool IsTextType(int16_t type) { return type == 1 || type == 18; }

// ---------------------------------------------------------------------------
// Coder

class FakeCoder : public TNvxCoder {
public:
  explicit FakeCoder(int16_t session) : session_(session) {}

  int16_t Compile(uint16_t ClassId, TNvxRltnIdx DefaultSlot, int32_t& Position, std::u16string_view Source,
                  TNvxRltnSet& UsedSlots, std::string& Code, const TNvxRltnSet& VisibleSlots) override {
    // Position counts from 1, and one past the end is allowed: a text of 10 characters takes 1 to
    // 11, where 11 compiles the empty rest. The check also keeps the substr below from throwing.
    if (Position < 1 || static_cast<size_t>(Position) > Source.size() + 1) {
      NotUnderstood("a compile position outside the text", NvxUtf16ToUtf8(Source));
      return Fail(NvxErr::SyntaxError, NvxUtf16ToUtf8(Source));
    }
    // A default slot the caller cannot see is answered like an unknown name. Position stays where
    // it was, and the outputs are cleared because CompileInSession, which otherwise does that, is
    // not reached.
    if (!RltnSetContains(VisibleSlots, DefaultSlot)) {
      RltnSetClear(UsedSlots);
      Code.clear();
      return Fail(NvxErr::UnknownIdentifier, NvxUtf16ToUtf8(Source));
    }
    const int16_t result = CompileInSession(ClassId, DefaultSlot, Source.substr(static_cast<size_t>(Position - 1)),
                                            UsedSlots, Code);
    // The whole rest counts as consumed, whether or not it compiled: with 10 characters and a
    // start at 4, characters 4 to 10 are compiled and Position becomes 11.
    Position = static_cast<int32_t>(Source.size()) + 1;
    return result;
  }

  int16_t CompileInSession(uint16_t ClassId, TNvxRltnIdx DefaultSlot, std::u16string_view Source,
                           TNvxRltnSet& UsedSlots, std::string& Code) override {
    // Both outputs start empty; CompileFields relies on that to tell the first item from the later
    // ones.
    RltnSetClear(UsedSlots);
    Code.clear();
    const std::string text = NvxUtf16ToUtf8(Source);
    if (ClassId != 0) {
      NotUnderstood("compiling for an object class", text);
      return Fail(NvxErr::SyntaxError, text);
    }
    // The field list is tried first, so a text that both parsers accept compiles as fields. The
    // condition parser sees what the first one refused.
    if (auto fields = ParseFieldList(Source, false)) return CompileFields(*fields, DefaultSlot, UsedSlots, Code);
    if (auto condition = ParseCondition(Source))
      return CompileCondition(*condition, DefaultSlot, UsedSlots, Code);
    NotUnderstood("the text", text);
    return Fail(NvxErr::SyntaxError, text);
  }

  int16_t CompileIndexKey(std::string_view Description, TNvxRltnIdx Slot, TNvxIndexFieldList& Key) override {
    // Parts the description does not fill stay zero, and nothing of an earlier key is left behind.
    Key.fill(0);
    return CompileKey(Description, Slot, std::span<uint8_t>(Key), kNvxIndexFieldCount);
  }

  int16_t CompileShortIndexKey(std::string_view Description, TNvxRltnIdx Slot,
                               TNvxShortIndexFieldList& Key) override {
    Key.fill(0);
    return CompileKey(Description, Slot, std::span<uint8_t>(Key), kNvxShortIndexFieldCount);
  }

  bool SameExpression(uint16_t ClassId, TNvxRltnIdx Slot, std::u16string_view TextA,
                      std::u16string_view TextB) override {
    // Stored expression texts of the newest level carry the native mark "@".
    const auto bare = [](std::u16string_view text) { return text.starts_with(u'@') ? text.substr(1) : text; };
    // The texts are compared by what they compile to, not by spelling, so "@Name" and "Name"
    // agree. Both compiles go through CompileInSession, so a text that does not compile records
    // its error in the session like any other.
    TNvxRltnSet used;
    std::string codeA;
    std::string codeB;
    const int16_t resultA = CompileInSession(ClassId, Slot, bare(TextA), used, codeA);
    const int16_t resultB = CompileInSession(ClassId, Slot, bare(TextB), used, codeB);
    return resultA == resultB && codeA == codeB;
  }

private:
  // Records the positive code in the session and returns it negated, which is how the compile
  // methods report failure: code 50 is recorded as 50 and returned as -50.
  int16_t Fail(int16_t code, std::string_view arg) const {
    RecordError(session_, code, arg);
    return static_cast<int16_t>(-code);
  }

  // The column of a name in Slot, or 0 after recording error 50.
  int16_t Resolve(TNvxRltnIdx slot, std::u16string_view name) const {
    // Column names are looked up in the ANSI code page, and the error argument carries the name in
    // that form too.
    const std::string ansi = NvxWideToAnsi(name);
    const int16_t column = Tables().ColumnNumber(slot, ansi);
    if (column <= 0) Fail(NvxErr::UnknownIdentifier, ansi);
    return column;
  }

  int16_t CompileFields(const std::vector<Field>& fields, TNvxRltnIdx slot, TNvxRltnSet& used, std::string& code) {
    for (const Field& field : fields) {
      const int16_t column = Resolve(slot, field.Name);
      // Resolve has already recorded the error with the name, so the code is returned directly;
      // going through Fail would record it a second time.
      if (column <= 0) return -NvxErr::UnknownIdentifier;
      if (!code.empty()) code += static_cast<char>(kItemSeparator);
      AppendFieldItem(code, slot, column);
    }
    // The slot is marked as used after the last name has resolved, so a failed list leaves the set
    // empty.
    RltnSetInclude(used, slot);
    return 0;
  }

  int16_t CompileCondition(const std::vector<ConditionItem>& items, TNvxRltnIdx slot, TNvxRltnSet& used,
                           std::string& code) {
    // The marker goes first because EvaluateCondition recognises by it the code that was compiled
    // here.
    code = kConditionMarker;
    for (const ConditionItem& item : items) {
      // An item is either a joiner or a comparison. A joiner is copied into the code as it stands
      // and has no column to resolve.
      if (item.Joiner != 0) {
        code += item.Joiner;
        continue;
      }
      const int16_t column = Resolve(slot, item.Compare.Column);
      if (column <= 0) {
        // A condition broken off halfway would still begin with the marker and look runnable, so
        // nothing of it is handed back.
        code.clear();
        return -NvxErr::UnknownIdentifier;
      }
      AppendComparison(code, {slot, column, item.Compare.Op, item.Compare.Literal});
    }
    RltnSetInclude(used, slot);
    return 0;
  }

  int16_t CompileKey(std::string_view description, TNvxRltnIdx slot, std::span<uint8_t> key, size_t maxParts) {
    const std::string text(description);
    // An opening bracket selects the expression form, which fills the key in another layout and
    // does not use maxParts.
    if (!text.empty() && text.front() == '(') return CompileExpressionKey(text, slot, key);
    const auto fields = ParseFieldList(NvxAnsiToWide(description), true);
    if (!fields) {
      NotUnderstood("the index description", text);
      return Fail(NvxErr::SyntaxError, text);
    }
    // The two callers pass different limits, one for the full and one for the short key list. The
    // check comes before the loop, so no part is written past the end of the key.
    if (fields->size() > maxParts) return Fail(NvxErr::LongerThan255Characters, text);
    int32_t keyLength = 0;
    for (size_t i = 0; i < fields->size(); ++i) {
      const Field& field = (*fields)[i];
      const int16_t column = Resolve(slot, field.Name);
      if (column <= 0) return -NvxErr::UnknownIdentifier;
      const int16_t type = Tables().ColumnType(slot, column);
      const int16_t size = Tables().ColumnSize(slot, column);
      // A shortened part counts for text columns if it is more than 1 and no longer than the
      // column. For a text column of size 30, ":10" gives 10, while ":1" and ":40" give the full
      // 30; a number column keeps its own size.
      const int16_t length =
          IsTextType(type) && field.Length > 1 && field.Length <= size ? static_cast<int16_t>(field.Length) : size;
      // The column number and the descending flag share one word, so the flag's bit must stay
      // clear of the column numbers.
      const auto word = static_cast<int16_t>(column | (field.Descending ? kNvxIndexDescending : 0));
      // Key parts are numbered from 1, hence the i + 1.
      NvxSetIndexDescPart(key, static_cast<int32_t>(i + 1), {word, length, static_cast<uint8_t>(type)});
      keyLength += length;
    }
    // The sum of the part lengths is checked once all parts are known: parts of 30 and 8 count as
    // 38. The key is already filled in when this fails, so callers must go by the result and not
    // by the key.
    if (keyLength > Tables().MaxKeyLength(slot)) return Fail(NvxErr::IndexInfoTooLarge, text);
    return 0;
  }

  // "(name)" or "(@name)": an expression key of one column's value, with the
  // part the language gives such a value (text 256 bytes, numbers and dates
  // at least 8) and the text kept as written between the brackets.
  int16_t CompileExpressionKey(const std::string& text, TNvxRltnIdx slot, std::span<uint8_t> key) {
    // The shortest accepted text is a bracketed single character; "()" is refused here.
    if (text.size() < 3 || text.back() != ')') {
      NotUnderstood("the index expression", text);
      return Fail(NvxErr::SyntaxError, text);
    }
    const std::string inner = text.substr(1, text.size() - 2);
    // The "@" is dropped for the column lookup alone. The description below is made from inner,
    // which still has it.
    const std::string name = !inner.empty() && inner.front() == '@' ? inner.substr(1) : inner;
    const auto fields = ParseFieldList(NvxAnsiToWide(name), false);
    if (!fields || fields->size() != 1) {
      NotUnderstood("index expressions other than one column", text);
      return Fail(NvxErr::SyntaxError, text);
    }
    const int16_t column = Resolve(slot, fields->front().Name);
    if (column <= 0) return -NvxErr::UnknownIdentifier;
    const int16_t type = Tables().ColumnType(slot, column);
    // Numbers and dates take one byte more than the column, but at least 8: size 4 gives 8, size 8
    // gives 9.
    const int16_t length = IsTextType(type) ? int16_t{256} : std::max<int16_t>(Tables().ColumnSize(slot, column) + 1, 8);
    const TNvxIndexDesc desc = NvxMakeExpressionDesc(static_cast<uint8_t>(type), length, inner);
    // The description and the key list may differ in size, so the copy stops at the shorter of the
    // two; a short key list takes just the beginning.
    std::copy_n(desc.begin(), std::min(desc.size(), key.size()), key.begin());
    return 0;
  }

  int16_t session_;
};

// ---------------------------------------------------------------------------
// Solver

class FakeSolver : public TNvxSolver {
public:
  using TNvxSolver::TNvxSolver;

  int16_t EvaluateForRecord(TNvxRltnIdx Slot, const uint8_t* Record, TNvxVariant& Value, std::string_view Code,
                            int32_t /*ObjectHandle*/) override {
    // In a field item, byte 1 is the slot and the column number starts at byte 2. The slot must
    // match the record's, since Record is read with the columns of Slot.
    if (!IsSingleFieldItem(Code) || static_cast<uint8_t>(Code[1]) != Slot) {
      NotUnderstood("code other than one field of the record's table", std::string(Code));
      return -NvxErr::SyntaxError;
    }
    if (!Tables().ReadColumn(Slot, Record, static_cast<int16_t>(ReadU16(Code, 2)), Value)) return -19;
    return 0;
  }

  // Mode 3 reads the field from the current row of the slot named in the code. In another mode the
  // code is checked but not run: the answer is 0 and Value stays untouched.
  int16_t ExecuteGuarded(std::string_view Code, uint8_t Mode, int16_t& Level, TNvxVariant& Value) override {
    Level = 0;
    if (!IsSingleFieldItem(Code)) {
      NotUnderstood("code other than one field", std::string(Code));
      return -NvxErr::SyntaxError;
    }
    if (Mode != 3) return 0;
    const TNvxRltnIdx slot = static_cast<uint8_t>(Code[1]);
    // A null record makes ReadColumn use the current row; if there is none, the result is -19, as
    // in EvaluateForRecord.
    return Tables().ReadColumn(slot, nullptr, static_cast<int16_t>(ReadU16(Code, 2)), Value) ? 0 : -19;
  }

  bool EvaluateCondition(int32_t /*ObjectHandle*/, std::string& Code, uint16_t& Levels, int16_t& Error,
                         uint8_t TruthMode) override {
    Levels = 0;
    Error = 0;
    // No condition holds for any row, and this comes before the marker check, which empty code
    // would fail.
    if (Code.empty()) return true;
    if (!Code.starts_with(kConditionMarker)) {
      NotUnderstood("condition code it did not compile", Code);
      Error = NvxErr::SyntaxError;
      return false;
    }
    if (TruthMode == 0) return true; // the check pass reads no data: every comparison is undecided
    std::string mismatch;
    // The comparisons read the current row of their slot through the callback, which answers false
    // when there is no such row.
    const std::optional<bool> holds = RunCondition(
        Code, [](TNvxRltnIdx slot, int16_t column, TNvxVariant& value) {
          return Tables().ReadColumn(slot, nullptr, column, value);
        }, Error, mismatch);
    if (Error == NvxErr::TypeMismatch) NotUnderstood("a comparison of these kinds of value", mismatch);
    // A condition left undecided counts as not fulfilled.
    return holds.value_or(false);
  }

  // Reports whether the condition can be run, not whether it holds: the truth value is dropped and
  // the error comes back negated, 0 when there was none.
  int16_t TestCondition(int32_t ObjectHandle, std::string& Code, uint8_t TruthMode) override {
    uint16_t levels = 0;
    int16_t error = 0;
    EvaluateCondition(ObjectHandle, Code, levels, error, TruthMode);
    return static_cast<int16_t>(-error);
  }

  uint8_t GetStateFlag() override { return 0; } // derives no key ranges
  void ResetStateFlag() override {}
  void SetRangeFlag(bool On) override { rangeFlag_ = On; }

  int16_t PositionLinkPath(const uint8_t*, uint8_t, uint8_t*, int16_t&, TNvxRltnIdx&) override {
    NotUnderstood("link paths", "");
    return -1;
  }
  void AssignFields(std::string& Code, bool, int16_t& Error, bool) override {
    NotUnderstood("assignment lists", Code);
    Error = NvxErr::SyntaxError;
  }
  void ModifyRecord(std::string& Code, uint8_t, int16_t& Error, TNvxDbContext*) override {
    NotUnderstood("assignment lists", Code);
    Error = NvxErr::SyntaxError;
  }

  // Integer and real go into each other in both directions, and a target of kind kNvxVarAny takes
  // anything. Other kinds must match exactly.
  bool IsAssignable(uint16_t TargetKind, uint16_t ValueKind, bool /*Strict*/) override {
    const auto isNumber = [](uint16_t kind) { return kind == kNvxVarInteger || kind == kNvxVarReal; };
    return TargetKind == ValueKind || TargetKind == kNvxVarAny || (isNumber(TargetKind) && isNumber(ValueKind));
  }

  int16_t ConvertValue(TNvxVariant& Dest, const TNvxVariant& Source, bool KeepNothing,
                       uint16_t TargetKind) override {
    // Null is handled before the kinds are compared. It either stays null or, without KeepNothing,
    // Dest is set to the target kind.
    if (Source.IsNull()) {
      if (KeepNothing)
        Dest.SetNull();
      else
        Dest.SetType(TargetKind);
      return 0;
    }
    if (Source.Kind() == TargetKind) {
      Dest = Source;
      return 0;
    }
    const uint16_t kind = Source.Kind();
    if (TargetKind == kNvxVarReal && kind == kNvxVarInteger) {
      Dest.SetReal(static_cast<double>(Source.Integer()));
      return 0;
    }
    if (TargetKind == kNvxVarInteger && kind == kNvxVarReal) {
      // The cast cuts off the fraction towards zero: 2.7 becomes 2 and -2.7 becomes -2.
      Dest.SetInteger(static_cast<int64_t>(Source.Real()));
      return 0;
    }
    if (TargetKind == kNvxVarString && (kind == kNvxVarInteger || kind == kNvxVarReal)) {
      Dest.SetString(NvxAnsiToWide(Source.ToString()));
      return 0;
    }
    NotUnderstood("this conversion", std::to_string(kind) + "->" + std::to_string(TargetKind));
    ErrorText = NvxAnsiToWide(std::to_string(kind) + "->" + std::to_string(TargetKind));
    return -NvxErr::TypeMismatch;
  }

  // Returns the earlier setting, so that a caller can put it back afterwards.
  bool SetStrictTyping(bool On) override { return std::exchange(strict_, On); }

  void SetErrorNumber(int16_t Code, std::string_view Arg) override {
    lastErrorNumber_ = Code;
    lastErrorArg_ = Arg;
  }
  // Handles count up from 1 for each solver, so 0 is not handed out at first; no object stands
  // behind them.
  int32_t NewObject(uint16_t /*ClassId*/) override { return ++objectCount_; }
  uint16_t ClassIdOfName(std::string_view Name) override {
    return NvxCompareShort(Name, "Exception") == 0 ? FakeLanguage::kExceptionClassId : 0;
  }

  TNvxDbContext* CurrentContext() override { return context_; }
  TNvxDbContext* SwapContext(TNvxDbContext* Context) override { return std::exchange(context_, Context); }
  TNvxAccessor* AccessorOfSlot(TNvxRltnIdx Slot) override {
    NotUnderstood("accessors of slots", std::to_string(Slot));
    return nullptr;
  }

private:
  bool strict_ = false;
  bool rangeFlag_ = false; // kept, not used: the fake derives no key ranges
  int16_t lastErrorNumber_ = 0;
  std::string lastErrorArg_;
  int32_t objectCount_ = 0;
  TNvxDbContext* context_ = nullptr;
};

// ---------------------------------------------------------------------------
// Variables and outside routines

class FakeVariables : public TNvxVariables {
public:
  void SetOwner(TNvxSolver* Solver) override { owner_ = Solver; }
  // The order matters: a system variable's number is kSystemVariableBase plus its place in this
  // list counted from 1, so "Fehler" is base + 1 and "heute" base + 2.
  void CreateSystemVariables() override {
    for (const char* name : {"Fehler", "heute", "jetzt", "Zeile", "Seite", "NVX-Pfad", "ToMargin", "SysBrowser",
                             "T-Eingabe"})
      system_.push_back({name, TNvxVariant()});
  }
  int16_t AddSystemVariable(std::string_view Name, uint8_t, uint8_t, uint16_t) override {
    system_.push_back({std::string(Name), TNvxVariant()});
    // Returns the place in the list without the base. After the nine names above, the first one
    // added answers 10, and Find reaches it as base + 10.
    return static_cast<int16_t>(system_.size());
  }
  int16_t SetValue(uint16_t Number, const TNvxVariant& Value) override {
    // Setting a user variable for the first time creates it. A system variable must already be in
    // the list.
    TNvxVariant* slot = Find(Number, true);
    if (slot == nullptr) return -NvxErr::Expected; // a single variable was expected
    *slot = Value;
    return 0;
  }
  int16_t GetValue(uint16_t Number, uint8_t, int16_t&, TNvxVariant& Value) override {
    const TNvxVariant* slot = Find(Number, false);
    // Reading does not create a variable. The code returned here is positive, while SetValue
    // answers a negative one.
    if (slot == nullptr) return NvxErr::SyntaxError; // no such variable to read
    Value = *slot;
    return 0;
  }
  int16_t GetKeyValue(uint16_t Number, uint8_t Mode, uint16_t& TypeCode, bool& IsNull, TNvxKeyBuffer& Key) override {
    TNvxVariant value;
    int16_t level = 0;
    const int16_t result = GetValue(Number, Mode, level, value);
    // The key outputs are written after a successful read; on an error they keep what the caller
    // had in them.
    if (result == 0) value.ToKeyValue(TypeCode, Key, IsNull);
    return result;
  }
  // Saves nest like a stack, and the new level starts without user variables. The clear is needed
  // because a moved-from map is not guaranteed to be empty. System variables are not part of a
  // save.
  void SaveVariables() override {
    saved_.push_back(std::move(user_));
    user_.clear();
  }
  void RestoreVariables() override {
    if (saved_.empty()) throw std::logic_error("RestoreVariables without SaveVariables");
    // Replaces what was set since the matching save; those values are lost.
    user_ = std::move(saved_.back());
    saved_.pop_back();
  }
  void Reset() override { user_.clear(); }
  void ClearSystemVariables() override { system_.clear(); }

private:
  TNvxVariant* Find(uint16_t number, bool create) {
    // Numbers above the base are system variables and the base itself still belongs to the user
    // variables. Base + 1 is index 0, and a number past the list finds nothing even when create is
    // set.
    if (number > kSystemVariableBase) {
      const size_t index = number - kSystemVariableBase - 1u;
      return index < system_.size() ? &system_[index].second : nullptr;
    }
    auto found = user_.find(number);
    if (found != user_.end()) return &found->second;
    return create ? &user_[number] : nullptr;
  }

  TNvxSolver* owner_ = nullptr;
  std::map<uint16_t, TNvxVariant> user_;
  std::vector<std::map<uint16_t, TNvxVariant>> saved_;
  std::vector<std::pair<std::string, TNvxVariant>> system_;
};

class FakeExternalCalls : public TExternalCalls {
public:
  void SetBaseDirectory(std::string_view Dir) override { directory_ = Dir; }

private:
  std::string directory_;
};

} // namespace

// ---------------------------------------------------------------------------
// FakeTableSet

FakeTableSet::Table& FakeTableSet::TableOf(TNvxRltnIdx Slot) {
  // Reuses the const lookup. Casting const away is allowed here because this overload runs on a
  // set that is not const itself.
  return const_cast<Table&>(std::as_const(*this).TableOf(Slot));
}

const FakeTableSet::Table& FakeTableSet::TableOf(TNvxRltnIdx Slot) const {
  for (const Table& table : tables_)
    if (table.Slot == Slot) return table;
  // A slot without a table is a mistake in the test's setup, so it throws instead of answering an
  // engine error code.
  throw std::logic_error("no fake table in slot " + std::to_string(Slot));
}

void FakeTableSet::AddTable(TNvxRltnIdx Slot, std::vector<ColumnDef> Columns) {
  // A current row of -1 means none is chosen yet; ReadColumn answers false until SetCurrentRow
  // names an existing row.
  tables_.push_back({Slot, std::move(Columns), {}, -1});
}

size_t FakeTableSet::AddRow(TNvxRltnIdx Slot, std::vector<TNvxVariant> Values) {
  Table& table = TableOf(Slot);
  // ReadColumn picks values by column number, so a row of another length would shift or miss
  // columns.
  if (Values.size() != table.Columns.size()) throw std::logic_error("a fake row needs one value per column");
  table.Rows.push_back(std::move(Values));
  // The row's index from 0, as SetCurrentRow and RecordOf take it.
  return table.Rows.size() - 1;
}

// The row is not checked here; one outside the table makes the later ReadColumn answer false.
void FakeTableSet::SetCurrentRow(TNvxRltnIdx Slot, int64_t Row) { TableOf(Slot).CurrentRow = Row; }

const uint8_t* FakeTableSet::RecordOf(TNvxRltnIdx Slot, size_t Row) const {
  // The "record" is the address of the row's vector of values, not record bytes. It is meant for
  // ReadColumn, which casts it back, and the row must still be at that address then.
  return reinterpret_cast<const uint8_t*>(&TableOf(Slot).Rows.at(Row));
}

int16_t FakeTableSet::ColumnNumber(TNvxRltnIdx Slot, std::string_view Name) {
  const Table& table = TableOf(Slot);
  for (size_t i = 0; i < table.Columns.size(); ++i)
    if (NvxCompareShort(table.Columns[i].Name, Name) == 0) return static_cast<int16_t>(i + 1);
  return 0;
}

int16_t FakeTableSet::ColumnType(TNvxRltnIdx Slot, int16_t Column) {
  // Column 0 wraps round to a huge index and at() throws, so callers resolve the name first.
  return TableOf(Slot).Columns.at(static_cast<size_t>(Column - 1)).Type;
}

int16_t FakeTableSet::ColumnSize(TNvxRltnIdx Slot, int16_t Column) {
  return TableOf(Slot).Columns.at(static_cast<size_t>(Column - 1)).Size;
}

bool FakeTableSet::ReadColumn(TNvxRltnIdx Slot, const uint8_t* Record, int16_t Column, TNvxVariant& Value) {
  const Table& table = TableOf(Slot);
  // Undoes the cast of RecordOf, so a pointer to anything else must not be passed in.
  const std::vector<TNvxVariant>* row = reinterpret_cast<const std::vector<TNvxVariant>*>(Record);
  if (row == nullptr) {
    // With three rows, 0 to 2 can be read; -1 and 3 answer false and leave Value as it was.
    if (table.CurrentRow < 0 || static_cast<size_t>(table.CurrentRow) >= table.Rows.size()) return false;
    row = &table.Rows[static_cast<size_t>(table.CurrentRow)];
  }
  Value = row->at(static_cast<size_t>(Column - 1));
  return true;
}

// ---------------------------------------------------------------------------
// FakeLanguage

FakeTables& FakeLanguage::InstalledTables() { return Tables(); }

// Both variables are set before the core is registered, so the factories never run without tables.
// The tables are held by pointer and must outlive this object. One fake at a time: a second would
// replace the first one's tables, and either destructor clears them for both.
FakeLanguage::FakeLanguage(FakeTables& Tables, ServicesLookup ServicesOf) {
  installedTables = &Tables;
  installedServices = std::move(ServicesOf);
  TNvxLanguageCore core;
  core.CreateCoder = [](int16_t session) -> std::unique_ptr<TNvxCoder> { return std::make_unique<FakeCoder>(session); };
  core.CreateSolver = [](int16_t session) -> std::unique_ptr<TNvxSolver> {
    return std::make_unique<FakeSolver>(session);
  };
  // The stack and sorter go unused, since these variables keep their values in their own
  // containers.
  core.CreateVariables = [](TNvxStack&, TNvxSorter&) -> std::unique_ptr<TNvxVariables> {
    return std::make_unique<FakeVariables>();
  };
  core.CreateExternalCalls = []() -> std::unique_ptr<TExternalCalls> { return std::make_unique<FakeExternalCalls>(); };
  NvxRegisterLanguageCore(core);
  RegisterFakeKinds(kNvxNativeKind);
}

// Takes things down in the reverse order of the constructor. The tables go after the
// registrations, and from then on Tables() throws.
FakeLanguage::~FakeLanguage() {
  UnregisterFakeKinds(kNvxNativeKind);
  NvxUnregisterLanguageCore();
  installedTables = nullptr;
  installedServices = nullptr;
}

} // namespace nvxtest
