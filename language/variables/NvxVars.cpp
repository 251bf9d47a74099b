// The variable store: units, procedures, variables and lookups.

#include "language/variables/NvxVars.h"

#include <algorithm>
#include <cstring>

#include "foundation/NvxCodePage.h"
#include "foundation/NvxErrors.h"
#include "foundation/NvxShortString.h"
#include "foundation/NvxString.h"
#include "language/lexicon/Nvx02CodeBytes.h"
#include "language/values/Nvx02Values.h"
#include "language/variables/NvxVarsStatistics.h"
#include "platform/PathResolve.h"
#include "platform/ProgramPath.h"
#include "storage/NvxServices.h"
#include "storage/NvxSolver.h"

namespace {

// Stands for the name part of a qualified name whose unit is not loaded: it matches no variable.
constexpr std::string_view kNoName = "\xFF";

// Cuts by bytes and without notice; a text of at most kShortStringMax bytes passes unchanged.
std::string Short(std::string_view Text) { return std::string(Text.substr(0, kShortStringMax)); }

// The name with ".mod" when it has no extension.
std::string WithModuleExtension(std::string_view Name) {
  // The dot is looked for in the file part alone, so a dot in a folder name does not pass for an
  // extension: "a.b/calc" becomes "a.b/calc.mod", while "calc.txt" stays as it is.
  const std::string_view file = platform::ExtractFileName(Name);
  std::string name(Name);
  if (file.find('.') == std::string_view::npos) name += ".mod";
  return name;
}

// The file name without folder, its extension replaced by ".mod".
std::string ModuleNameOf(std::string_view FileName) {
  std::string_view file = platform::ExtractFileName(FileName);
  // The last dot is the one that counts: "x/calc.old.txt" gives "calc.old.mod", and "calc" without
  // a dot gives "calc.mod".
  const size_t dot = file.rfind('.');
  if (dot != std::string_view::npos) file = file.substr(0, dot);
  return std::string(file) + ".mod";
}

// The byte code of a call of a date-time built-in whose argument is a call of
// a miscellaneous built-in without arguments.
std::string CallOfCall(uint8_t Function, uint8_t InnerFunction) {
  // Six bytes: group and number of the outer function, the opening mark, group and number of the
  // inner function, the closing mark. The inner call carries no marks of its own because it has no
  // arguments.
  return {static_cast<char>(NvxCode::GroupDateTime), static_cast<char>(Function), static_cast<char>(NvxCode::Open),
          static_cast<char>(NvxCode::GroupMisc),     static_cast<char>(InnerFunction),
          static_cast<char>(NvxCode::Close)};
}

// Function numbers within a code group: kDateStr and kTimeStr belong to GroupDateTime, kToday and
// kNow to GroupMisc. They go into the byte code as they stand, so they must agree with the numbers
// the evaluator dispatches on.
constexpr uint8_t kDateStr = 5;
constexpr uint8_t kTimeStr = 4;
constexpr uint8_t kToday = 33;
constexpr uint8_t kNow = 34;

} // namespace

// ---------------------------------------------------------------------------
// Construction and reset

TNvxCoreVariables::TNvxCoreVariables(TNvxStack& Stack, TNvxSorter& Sorter) : stack_(Stack), sorter_(Sorter) {
  // A new store has this variable in slot 1. Reset empties the slots without putting it back; a
  // lookup of the name then ends at the system variable of the same name, provided
  // CreateSystemVariables has run.
  slots_.push_back(std::make_unique<TNvxSingleVariable>("T-Eingabe", 0, 0, kEasyTypeString));
}

TNvxCoreVariables::~TNvxCoreVariables() = default;

// Null when the services hold another implementation of the variable store, so the result has to
// be tested.
TNvxCoreVariables* TNvxCoreVariables::Of(TNvxServices& Services) {
  return dynamic_cast<TNvxCoreVariables*>(&Services.Variables());
}

void TNvxCoreVariables::CreateSystemVariables() {
  const auto single = [](const char* name, uint8_t flags, uint16_t type) {
    return std::make_unique<TNvxSingleVariable>(name, flags, 0, type);
  };
  const auto formula = [](const char* name, std::string code) {
    auto variable = std::make_unique<TNvxDefVariable>(name, TNvxRltnSet{}, 0);
    variable->SetDefinition(std::move(code));
    return variable;
  };
  // The order of the following entries is part of the numbering: a system variable's number is
  // kSystemVariableBase plus its one-based position, so "Fehler" is base + 1 and "ToMargin" base +
  // 7. Moving an entry renumbers those after it. Clearing first gives the same numbers on a
  // repeated call, but also drops whatever AddSystemVariable had appended.
  system_.clear();
  system_.push_back(single("Fehler", kVarConstant, kEasyTypeInteger));
  // These two are formulas, not stored texts: GetValue runs their code at each read, so the date
  // and the time are those of the read and not of this call.
  system_.push_back(formula("heute", CallOfCall(kDateStr, kToday)));
  system_.push_back(formula("jetzt", CallOfCall(kTimeStr, kNow)));
  system_.push_back(single("Zeile", kVarConstant, kEasyTypeInteger));
  system_.push_back(single("Seite", kVarConstant, kEasyTypeInteger));
  auto path = single("NVX-Pfad", kVarConstant, kEasyTypeString);
  const std::string folder = platform::ProgramFolder();
  // The separator is appended so that a file name can follow the value directly. An empty folder
  // stays empty, since a lone "/" would mean the root.
  path->SetText(NvxUtf8ToUtf16(folder.empty() ? folder : folder + "/"));
  system_.push_back(std::move(path));
  auto margin = single("ToMargin", kVarConstant, kEasyTypeInteger);
  margin->Value()->SetInteger(-2);
  system_.push_back(std::move(margin));
  system_.push_back(single("SysBrowser", kVarConstant, kEasyTypeObject));
  system_.push_back(single("T-Eingabe", 0, kEasyTypeString));
}

// Answers the one-based position among the system variables, not a variable number;
// kSystemVariableBase has to be added for GetVariable. When the table is full the result is
// negative and the variable passed in is destroyed.
int16_t TNvxCoreVariables::AddSystemVariable(std::unique_ptr<TNvxVariable> Variable) {
  if (SystemCount() >= kMaxSystemVariables) return -NvxErr::TooManyVariables;
  system_.push_back(std::move(Variable));
  return static_cast<int16_t>(SystemCount());
}

int16_t TNvxCoreVariables::AddSystemVariable(std::string_view Name, uint8_t Flags, uint8_t Unit, uint16_t ValueKind) {
  if (!IsSingleVariableType(ValueKind)) return -NvxErr::TypeMismatch;
  return AddSystemVariable(std::make_unique<TNvxSingleVariable>(std::string(Name), Flags, Unit, ValueKind));
}

// Empties slots, procedures, the used units and the frame state. The unit table and the system
// variables are left alone; ClearUnits and ClearSystemVariables are there for those.
void TNvxCoreVariables::Reset() {
  slots_.clear();
  SlotsChanged();
  statisticsDepth_ = 0;
  currentUnit_ = 0;
  procedures_.clear();
  frameBase_ = kNoFrame;
  pendingBase_ = kNoFrame;
  savedFrameBase_ = -1;
  usedUnits_.clear();
  currentUnitOnly_ = false;
}

void TNvxCoreVariables::ClearSystemVariables() { system_.clear(); }

// ---------------------------------------------------------------------------
// Units and the search order

int16_t TNvxCoreVariables::AddUnit(std::string_view Name, std::string_view FileName, int16_t& Error, uint8_t Kind,
                                   std::string_view Text1, std::string_view Text2) {
  // Error is written on failure only, so a caller that tests it must set it beforehand; the
  // returned number tells the same, 0 for failure and the new unit's one-based number otherwise.
  if (UnitCount() >= kMaxUnits) {
    Error = NvxErr::OutOfMemory;
    return 0;
  }
  TNvxEasyUnit& unit = units_.emplace_back();
  unit.Name = Short(Name);
  unit.FileName = Short(FileName);
  unit.Kind = Kind;
  unit.Text1 = Short(Text1);
  unit.Text2 = Short(Text2);
  return UnitCount();
}

// Compares the stored unit name with its folder, if it has one, and takes the first match; file
// names are not looked at. FindUnitOfModule is the lenient lookup.
int16_t TNvxCoreVariables::FindUnit(std::string_view Name) const {
  const std::string name = WithModuleExtension(Name);
  for (size_t i = 0; i < units_.size(); ++i) {
    if (NvxCompareShort(units_[i].Name, name) == 0) return static_cast<int16_t>(i + 1);
  }
  return 0;
}

namespace {

// A name without folder: a unit named so (compiled from a path without
// folder) counts like one compiled from a file of that name elsewhere.
bool UnitHasModuleName(const TNvxEasyUnit& Unit, std::string_view Name) {
  return NvxCompareShort(Unit.Name, Name) == 0 || NvxCompareShort(platform::ExtractFileName(Unit.FileName), Name) == 0;
}

} // namespace

int16_t TNvxCoreVariables::FindUnitOfModule(std::string_view Name) const {
  // A name with a folder says exactly which unit is meant, so it must match the unit name; the
  // search by file name below is for bare names.
  if (platform::ExtractFileName(Name).size() != Name.size()) return FindUnit(Name);
  const std::string name = WithModuleExtension(Name);
  int16_t found = 0;
  for (size_t i = 0; i < units_.size(); ++i) {
    if (!UnitHasModuleName(units_[i], name)) continue;
    // A second match makes the bare name ambiguous and is answered like no match. With units
    // "a/calc.mod" and "b/calc.mod", "calc" gives 0 while "a/calc" gives the first.
    if (found != 0) return 0;
    found = static_cast<int16_t>(i + 1);
  }
  return found;
}

int16_t TNvxCoreVariables::FindUsedUnitOfModule(std::string_view Name) const {
  if (platform::ExtractFileName(Name).size() == Name.size()) {
    const std::string name = WithModuleExtension(Name);
    // Going from the back lets the unit used last decide between several of the same file name,
    // where FindUnitOfModule would give up. The range test is needed because the list can hold
    // numbers without a unit, as after SelectUnit with 0.
    for (auto used = usedUnits_.rbegin(); used != usedUnits_.rend(); ++used)
      if (*used >= 1 && *used <= UnitCount() && UnitHasModuleName(units_[size_t(*used - 1)], name)) return *used;
  }
  return FindUnitOfModule(Name);
}

TNvxEasyUnit* TNvxCoreVariables::GetUnit(int32_t Number) noexcept {
  return Number >= 1 && Number <= UnitCount() ? &units_[size_t(Number - 1)] : nullptr;
}

// Begins the compilation of a unit and is completed by StoreUnitResult. The list of used units is
// set aside before it is replaced, so that the unit starts out seeing its own names and not those
// of the units used before. A number without a unit still becomes the current one; just the state
// is not set.
void TNvxCoreVariables::SelectUnit(int16_t Unit) {
  SaveUsedUnits();
  if (TNvxEasyUnit* unit = GetUnit(Unit)) unit->State = kUnitCompiling;
  usedUnits_.assign(1, Unit);
  currentUnit_ = Unit;
}

int32_t TNvxCoreVariables::StoreUnitResult(const TNvxReportBlock& ReportBlock, const TNvxUnitSettings& Settings,
                                           const TNvxUnitBlock& UnitBlock) {
  // Kept in a local because the number is needed again after the used units have been restored,
  // for the insertion and for the result.
  const int16_t finished = currentUnit_;
  if (TNvxEasyUnit* unit = GetUnit(finished)) {
    unit->State = kUnitCompiled;
    unit->ReportBlock.Settings = ReportBlock.Settings;
    unit->ReportBlock.Value = ReportBlock.Value;
    unit->Settings = Settings;
    unit->UnitBlock = UnitBlock;
  }
  RestoreUsedUnits();
  InsertUsedUnit(finished);
  // The result is the zero-based position in the used list, not a unit number. If unit 3 finishes
  // and the restored list is 1, 2, the list becomes 1, 3, 2 and the result is 1. A unit that was
  // listed before is reported at its first position.
  return static_cast<int32_t>(std::find(usedUnits_.begin(), usedUnits_.end(), finished) - usedUnits_.begin());
}

void TNvxCoreVariables::AppendUsedUnit(int16_t Unit) { usedUnits_.push_back(Unit); }

// Puts the unit before the last entry, because lookups walk the list from the back: the last unit
// keeps precedence over the one it has just taken into use. AppendUsedUnit, in contrast, gives the
// new unit precedence.
void TNvxCoreVariables::InsertUsedUnit(int16_t Unit) {
  if (usedUnits_.empty()) {
    usedUnits_.push_back(Unit);
  } else {
    usedUnits_.insert(usedUnits_.end() - 1, Unit);
  }
}

bool TNvxCoreVariables::IsUsedUnit(int16_t Unit) const {
  return std::find(usedUnits_.begin(), usedUnits_.end(), Unit) != usedUnits_.end();
}

// Hands the used units over to List and leaves none in use, so that lookups of procedures and of
// variables in slots find nothing until units are used again. The numbers are copied, not moved:
// usedUnits_ keeps its capacity, and a List that is already allocated is filled again.
void TNvxCoreVariables::TakeUsedUnits(std::unique_ptr<std::vector<int16_t>>& List) {
  if (!List) List = std::make_unique<std::vector<int16_t>>();
  List->reserve(usedUnits_.capacity());
  List->assign(usedUnits_.begin(), usedUnits_.end());
  usedUnits_.clear();
}

void TNvxCoreVariables::PutUsedUnits(std::unique_ptr<std::vector<int16_t>>& List) {
  // A null List means an empty list of used units, not an unchanged one. List is null afterwards,
  // so a second call with it would empty the used units.
  usedUnits_ = List ? std::move(*List) : std::vector<int16_t>{};
  List.reset();
}

void TNvxCoreVariables::ClearUnits() {
  usedUnits_.clear();
  units_.clear();
}

// Takes the tables back to earlier counts, for instance to drop what a failed compilation added.
// Negative counts act as 0, and counts above the present ones remove nothing. Variables in the
// slots are not touched.
void TNvxCoreVariables::TruncateTables(int16_t UnitCount, int32_t ProcedureCount) {
  if (UnitCount < this->UnitCount()) units_.resize(static_cast<size_t>(std::max<int16_t>(UnitCount, 0)));
  // Numbers of removed units must leave the used list too, since a unit added later gets the same
  // number again: cut to 3 units, the list 1, 4, 2 becomes 1, 2.
  std::erase_if(usedUnits_, [UnitCount](int16_t Unit) { return Unit > UnitCount; });
  if (currentUnit_ > UnitCount) currentUnit_ = 0;
  while (this->ProcedureCount() > std::max(ProcedureCount, 0)) procedures_.pop_back();
}

// ---------------------------------------------------------------------------
// Procedures

TNvxEasyProc* TNvxCoreVariables::AddProcedure(std::string_view Name, int16_t& Error) {
  if (ProcedureCount() >= kMaxProcedures) {
    Error = NvxErr::OutOfMemory;
    return nullptr;
  }
  // A procedure of the same name found in another unit is no error; the new one gets a number of
  // its own. The unit numbers are compared in their stored uint8_t form.
  const int32_t existing = FindProcedure(Name);
  if (existing > 0 && procedures_[size_t(existing - 1)]->UnitNo == static_cast<uint8_t>(currentUnit_)) {
    Error = NvxErr::DuplicateIdentifier;
    return nullptr;
  }
  Error = 0;
  auto procedure = std::make_unique<TNvxEasyProc>();
  procedure->Name = std::string(Name);
  procedure->UnitNo = static_cast<uint8_t>(currentUnit_);
  procedures_.push_back(std::move(procedure));
  // The store keeps ownership. The table holds pointers, so the address stays valid while it
  // grows, until TruncateTables, ClearProcedures or Reset removes the procedure.
  return procedures_.back().get();
}

namespace {

// A name "unit.name": the unit's number (0 without a dot) and the plain
// name; a unit that is not loaded makes the plain name one that matches nothing.
struct TQualifiedName {
  int32_t Unit = 0;
  std::string_view Plain;
};

TQualifiedName SplitQualifiedName(const TNvxCoreVariables& Store, std::string_view Name) {
  // Splits at the first dot, so in "calc.a.b" the unit is "calc" and the plain name "a.b". Plain
  // is a view into Name and must not outlive it.
  const size_t dot = Name.find('.');
  if (dot == std::string_view::npos) return {0, Name};
  const int32_t unit = Store.FindUsedUnitOfModule(Name.substr(0, dot));
  // Unit 0 means no restriction, so keeping the plain name here would let a namesake in some other
  // unit be found; kNoName prevents that.
  if (unit == 0) return {0, kNoName};
  return {unit, Name.substr(dot + 1)};
}

} // namespace

// The order of the used units outranks the procedure numbers: the last used unit is searched
// first, and within it the newest procedure. A qualified name narrows this search but does not
// widen it, so its unit must be in the used list as well.
int32_t TNvxCoreVariables::FindProcedure(std::string_view Name) const {
  const TQualifiedName name = SplitQualifiedName(*this, Name);
  for (auto used = usedUnits_.rbegin(); used != usedUnits_.rend(); ++used) {
    for (int32_t p = ProcedureCount(); p >= 1; --p) {
      const TNvxEasyProc& procedure = *procedures_[size_t(p - 1)];
      if (procedure.UnitNo != static_cast<uint8_t>(*used)) continue;
      if (name.Unit != 0 && procedure.UnitNo != static_cast<uint8_t>(name.Unit)) continue;
      if (procedure.Name == name.Plain) return p;
    }
  }
  return 0;
}

int32_t TNvxCoreVariables::FindModuleProcedure(std::string_view ModuleFileName, std::string_view ProcedureName) {
  // Folder and extension of the file name are dropped, so "x/calc.txt" looks for "calc.mod". The
  // used units play no part here, unlike in FindProcedure, and a module name fitting several units
  // gives 0.
  const int16_t unit = FindUnitOfModule(ModuleNameOf(ModuleFileName));
  if (unit == 0) return 0;
  for (int32_t p = 1; p <= ProcedureCount(); ++p) {
    const TNvxEasyProc& procedure = *procedures_[size_t(p - 1)];
    if (procedure.UnitNo == static_cast<uint8_t>(unit) && NvxCompareStr(procedure.Name, ProcedureName) == 0) return p;
  }
  return 0;
}

TNvxEasyProc* TNvxCoreVariables::GetProcedure(int32_t Number) noexcept {
  return Number >= 1 && Number <= ProcedureCount() ? procedures_[size_t(Number - 1)].get() : nullptr;
}

std::string TNvxCoreVariables::GetProcedureName(int32_t Number) const {
  return Number >= 1 && Number <= ProcedureCount() ? procedures_[size_t(Number - 1)]->Name : std::string();
}

int16_t TNvxCoreVariables::GetProcedureResultType(int32_t Number) const {
  return Number >= 1 && Number <= ProcedureCount() ? procedures_[size_t(Number - 1)]->ResultType : 0;
}

std::string TNvxCoreVariables::GetProcedureSignature(int32_t Number) const {
  if (Number < 1 || Number > ProcedureCount()) return {};
  const TNvxEasyProc& procedure = *procedures_[size_t(Number - 1)];
  std::string signature;
  // The parameters come first in LocalDefs, ahead of the other locals. A negative count acts as 0,
  // and one beyond the list stops at its end. An integer by value followed by a real by reference
  // gives "Ir".
  const size_t count = std::min(procedure.LocalDefs.size(), static_cast<size_t>(std::max<int16_t>(procedure.ParamCount, 0)));
  for (size_t i = 0; i < count; ++i) {
    const TNvxLocalVarDef& parameter = procedure.LocalDefs[i];
    const bool byReference = (parameter.Flags & kVarByReference) != 0;
    if (parameter.Kind == kArrayKind) {
      signature += 'A';
    } else if (parameter.ValueType == kEasyTypeInteger) {
      signature += byReference ? 'i' : 'I';
    } else if (parameter.ValueType == kEasyTypeReal) {
      signature += byReference ? 'r' : 'R';
    } else if (parameter.ValueType == kEasyTypeString) {
      signature += "Result";
    } else {
      signature += '?';
    }
  }
  return signature;
}

void TNvxCoreVariables::AppendLocalVarDef(TNvxLocalVarDefs& List, std::string_view Name, const TNvxArrayBounds& Bounds,
                                          const TNvxRltnSet& Dependencies, uint8_t Flags, int16_t Kind,
                                          uint16_t ValueType) {
  // The first definition of a name stands; a later one is dropped without telling the caller, so
  // entries keep their positions.
  if (std::any_of(List.begin(), List.end(), [Name](const TNvxLocalVarDef& d) { return d.Name == Name; })) return;
  TNvxLocalVarDef& definition = List.emplace_back();
  definition.Name = std::string(Name);
  definition.ValueType = ValueType;
  definition.Kind = Kind;
  definition.Flags = Flags;
  definition.Dependencies = Dependencies;
  // For other kinds the bounds passed in mean nothing, and the definition keeps its default ones.
  if (Kind == kArrayKind) definition.Bounds = Bounds;
}

void TNvxCoreVariables::AddLocalDefinition(TNvxEasyProc& Procedure, std::string_view Name,
                                           const TNvxArrayBounds& Bounds, const TNvxRltnSet& Dependencies,
                                           uint8_t Flags, int16_t Kind, uint16_t ValueType) {
  AppendLocalVarDef(Procedure.LocalDefs, Name, Bounds, Dependencies, Flags, Kind, ValueType);
}

bool TNvxCoreVariables::IsDeclared(int32_t Procedure, std::string_view Name) {
  // With a procedure number just that procedure's own definitions count, and an unknown number
  // means not declared.
  if (Procedure > 0) {
    const TNvxEasyProc* procedure = GetProcedure(Procedure);
    return procedure != nullptr && std::any_of(procedure->LocalDefs.begin(), procedure->LocalDefs.end(),
                                               [Name](const TNvxLocalVarDef& d) { return d.Name == Name; });
  }
  // Restricts FindVariable to the current unit, so a variable of another used unit does not count
  // as declared. System variables are still found and do count. The flag must be cleared right
  // after the call, or later lookups would stay restricted.
  currentUnitOnly_ = true;
  const int32_t found = FindVariable(Name);
  currentUnitOnly_ = false;
  return found > 0;
}

int32_t TNvxCoreVariables::MakeLocalDefinition(TNvxEasyProc& Procedure, std::string_view Name, int32_t Number) {
  // Number is an absolute slot. Without a frame, or for a slot at or below its base, the variable
  // is no local of the procedure and its number goes back unchanged.
  if (frameBase_ == kNoFrame || Number <= frameBase_) return Number;
  const TNvxVariable* variable = GetSlot(Number);
  const TNvxSingleVariable* single = variable != nullptr ? variable->AsSingle() : nullptr;
  if (single == nullptr) return -NvxErr::SyntaxError;
  AppendLocalVarDef(Procedure.LocalDefs, Short(Name), TNvxArrayBounds{}, single->Dependencies, single->Flags,
                    VariableKind(single), single->ValueType);
  // Relative to the frame, so that the number fits wherever the frame lies at run time: with
  // frameBase_ 10, slot 13 becomes 3 with kLocalNumberBit set. ResolveNumber does the reverse.
  return (Number - frameBase_) | kLocalNumberBit;
}

// Popping from the back destroys the newest procedure first, an order that vector::clear does not
// promise.
void TNvxCoreVariables::ClearProcedures() {
  while (!procedures_.empty()) procedures_.pop_back();
}

// ---------------------------------------------------------------------------
// Variables

std::unique_ptr<TNvxVariable>* TNvxCoreVariables::SlotOf(int32_t Number) noexcept {
  // std::as_const selects the const overload, without which this would call itself. Taking the
  // const away again is sound because the store is not const here.
  return const_cast<std::unique_ptr<TNvxVariable>*>(std::as_const(*this).SlotOf(Number));
}

// Two kinds of nothing have to be told apart: a null result means that there is no such number,
// while a slot holding null is one whose variable was freed.
const std::unique_ptr<TNvxVariable>* TNvxCoreVariables::SlotOf(int32_t Number) const noexcept {
  const int32_t slot = ResolveNumber(Number);
  if (slot >= 1 && slot <= Top()) return &slots_[size_t(slot - 1)];
  const int32_t system = slot - kSystemVariableBase;
  if (system >= 1 && system <= SystemCount()) return &system_[size_t(system - 1)];
  return nullptr;
}

TNvxVariable* TNvxCoreVariables::GetVariable(int32_t Number) noexcept {
  std::unique_ptr<TNvxVariable>* slot = SlotOf(Number);
  return slot != nullptr ? slot->get() : nullptr;
}

const TNvxVariable* TNvxCoreVariables::GetVariable(int32_t Number) const noexcept {
  const std::unique_ptr<TNvxVariable>* slot = SlotOf(Number);
  return slot != nullptr ? slot->get() : nullptr;
}

// Takes absolute slot numbers and does not resolve kLocalNumberBit; numbers as they stand in code
// belong to GetVariable. The methods here with a Slot parameter go this way.
TNvxVariable* TNvxCoreVariables::GetSlot(int32_t Slot) noexcept {
  return Slot >= 1 && Slot <= Top() ? slots_[size_t(Slot - 1)].get() : GetSystemVariable(Slot - kSystemVariableBase);
}

TNvxVariable* TNvxCoreVariables::GetSystemVariable(int32_t Index) noexcept {
  return Index >= 1 && Index <= SystemCount() ? system_[size_t(Index - 1)].get() : nullptr;
}

TNvxSingleVariable* TNvxCoreVariables::SingleOf(int32_t Number) noexcept {
  TNvxVariable* variable = GetVariable(Number);
  return variable != nullptr ? variable->AsSingle() : nullptr;
}

TNvxArrayVariable* TNvxCoreVariables::ArrayOf(int32_t Number) noexcept {
  TNvxVariable* variable = GetVariable(Number);
  return variable != nullptr ? variable->AsArray() : nullptr;
}

TNvxArrayVariable* TNvxCoreVariables::ArrayInSlot(int32_t Slot) noexcept {
  TNvxVariable* variable = GetSlot(Slot);
  return variable != nullptr ? variable->AsArray() : nullptr;
}

int32_t TNvxCoreVariables::ResolveNumber(int32_t Number) const noexcept {
  if ((Number & kLocalNumberBit) == 0) return Number;
  // A local number has no meaning without a frame; 0 is below the first slot, so the lookups end
  // in null.
  if (frameBase_ == kNoFrame) return 0;
  // With frameBase_ 10, local number 3 is slot 13.
  return (Number & 0x7FFF) + frameBase_;
}

// Takes the first empty slot above the frame base, so freed slots are used again but gaps below
// the frame are left alone, where a local would outlive its frame. With frameBase_ 4, slots 5 and
// 7 taken and 6 empty, the answer is 6. It is an absolute slot, not a local number.
int32_t TNvxCoreVariables::AddVariable(std::unique_ptr<TNvxVariable> Variable) {
  const int32_t first = frameBase_ == kNoFrame ? 1 : frameBase_ + 1;
  int32_t slot = first;
  while (slot <= Top() && slots_[size_t(slot - 1)] != nullptr) ++slot;
  if (slot > kMaxUserVariables) return -NvxErr::TooManyVariables;
  // Replaces the unit number from the constructor, so the 0 that the Declare methods pass there
  // has no effect.
  Variable->UnitNo = static_cast<uint8_t>(currentUnit_);
  if (slot > Top()) slots_.resize(size_t(slot));
  slots_[size_t(slot - 1)] = std::move(Variable);
  SlotsChanged();
  return slot;
}

int32_t TNvxCoreVariables::DeclareVariable(std::string_view Name, bool ByReference, uint16_t ValueType) {
  if (!IsSingleVariableType(ValueType)) return -NvxErr::TypeMismatch;
  // A spare variable is reused in place of a new allocation. By-reference variables are left out
  // because Renew is given a name and a type but no flags.
  if (!ByReference && !spareVariables_.empty()) {
    std::unique_ptr<TNvxSingleVariable> spare = std::move(spareVariables_.back());
    spareVariables_.pop_back();
    spare->Renew(Name.substr(0, kShortStringMax), ValueType);
    return AddVariable(std::move(spare));
  }
  return AddVariable(
      std::make_unique<TNvxSingleVariable>(Short(Name), ByReference ? kVarByReference : 0, 0, ValueType));
}

int32_t TNvxCoreVariables::DeclareArray(std::string_view Name, bool ByReference, const TNvxArrayBounds& Bounds,
                                        uint16_t ElementType) {
  if (!Bounds.IsValidFor(ElementType)) return -NvxErr::TypeMismatch;
  return AddVariable(std::make_unique<TNvxArrayVariable>(Short(Name), Bounds, ByReference ? kVarByReference : 0, 0,
                                                         ElementType));
}

int32_t TNvxCoreVariables::DeclareConstant(std::string_view Name, const TNvxVariant& Value) {
  // Refuses empty values and the kinds from kEasyTypeObject upwards; otherwise the constant takes
  // its type from the value.
  if (Value.Kind() == kEasyTypeEmpty || Value.Kind() >= kEasyTypeObject) return -NvxErr::TypeMismatch;
  auto constant = std::make_unique<TNvxSingleVariable>(Short(Name), kVarConstant, 0, Value.Kind());
  constant->SetValue(Value);
  return AddVariable(std::move(constant));
}

// The formula has no code yet; DefineVariable supplies it, using the number returned here.
int32_t TNvxCoreVariables::DeclareDefinedVariable(std::string_view Name, const TNvxRltnSet& Dependencies) {
  return AddVariable(std::make_unique<TNvxDefVariable>(Short(Name), Dependencies, 0));
}

int32_t TNvxCoreVariables::DeclareStatisticFunction(std::string_view Name, uint16_t ValueType,
                                                    const TNvxRltnSet& Dependencies) {
  if (!IsSingleVariableType(ValueType)) return -NvxErr::TypeMismatch;
  return AddVariable(std::make_unique<TNvxStatisticFunction>(std::string(Name), ValueType, Dependencies, 0));
}

int16_t TNvxCoreVariables::DefineVariable(int32_t Number, std::string_view Definition) {
  TNvxVariable* variable = GetVariable(Number);
  TNvxDefVariable* formula = variable != nullptr ? variable->AsFormula() : nullptr;
  if (formula == nullptr) return -NvxErr::SyntaxError;
  formula->SetDefinition(std::string(Definition));
  // Without an owner nothing can evaluate the formula, and its ValueType stays as it was.
  if (owner_ != nullptr) {
    // Evaluated once in the check pass to learn its type; the outcome is not an error of the definition.
    TNvxVariant value;
    int16_t level = 0;
    owner_->ExecuteGuarded(formula->Definition(), 0, level, value);
    formula->ValueType = value.Kind();
  }
  return 0;
}

// Variables in slots hide system variables of the same name. The system search gets the whole
// name, so a prefix "unit." does not lead to a system variable. In the restricted mode a dot is
// not split off but counts as part of the name.
int32_t TNvxCoreVariables::FindVariable(std::string_view Name) const {
  const TQualifiedName name = currentUnitOnly_ ? TQualifiedName{currentUnit_, Name} : SplitQualifiedName(*this, Name);
  const int32_t found = FindVisibleVariable(name.Unit, name.Plain);
  return found != 0 ? found : FindSystemVariable(Name);
}

// Like FindVariable, but a dot is always part of the name.
int32_t TNvxCoreVariables::FindVariableNamed(std::string_view Name) const {
  const int32_t found = FindVisibleVariable(currentUnitOnly_ ? currentUnit_ : 0, Name);
  return found != 0 ? found : FindSystemVariable(Name);
}

// The newest visible variable of the name in the used units (only in Unit
// when it is not 0); 0 when none.
int32_t TNvxCoreVariables::FindVisibleVariable(int32_t Unit, std::string_view Plain) const {
  // While pendingBase_ is set, the slots above it stay invisible: with 12 and Top() 15, slots 13
  // to 15 are not searched.
  const int32_t searchTop = pendingBase_ != kNoFrame ? std::min<int32_t>(pendingBase_, Top()) : Top();
  // The unit order outranks the slot order. With units 1, 2 in use and an "x" in slot 9 of unit 1
  // and in slot 4 of unit 2, slot 4 is found, since unit 2 was used last.
  for (auto used = usedUnits_.rbegin(); used != usedUnits_.rend(); ++used) {
    for (int32_t slot = searchTop; slot >= 1; --slot) {
      const TNvxVariable* variable = slots_[size_t(slot - 1)].get();
      if (variable == nullptr || variable->UnitNo != static_cast<uint8_t>(*used)) continue;
      if (Unit != 0 && variable->UnitNo != static_cast<uint8_t>(Unit)) continue;
      if (variable->Name != Plain) continue;
      // Slots of the current frame are answered as local numbers, the others as absolute ones, so
      // the result belongs into GetVariable and not into GetSlot.
      if (frameBase_ != kNoFrame && slot > frameBase_) return (slot - frameBase_) | kLocalNumberBit;
      return slot;
    }
  }
  return 0;
}

int32_t TNvxCoreVariables::FindSystemVariable(std::string_view Name) const {
  for (size_t k = 0; k < system_.size(); ++k) {
    // The null test is needed because FreeVariable can empty the place of a system variable.
    if (system_[k] != nullptr && system_[k]->Name == Name) return kSystemVariableBase + static_cast<int32_t>(k + 1);
  }
  return 0;
}

bool TNvxCoreVariables::GetNameAndType(int32_t Number, uint16_t& Type, std::string& Name) const {
  const TNvxVariable* variable = GetVariable(Number);
  if (variable == nullptr) return false;
  Type = variable->ValueType;
  Name = Short(variable->Name);
  return true;
}

uint16_t TNvxCoreVariables::GetVariableType(int32_t Slot) const noexcept {
  // GetSlot has no const form; the variable is just read here, so the cast changes nothing.
  const TNvxVariable* variable = const_cast<TNvxCoreVariables*>(this)->GetSlot(Slot);
  return variable != nullptr ? variable->ValueType : 0;
}

int16_t TNvxCoreVariables::VariableKind(const TNvxVariable* Variable) noexcept {
  return Variable != nullptr ? Variable->Kind() : 0;
}

bool TNvxCoreVariables::VariableExists(int32_t Number) const noexcept { return GetVariable(Number) != nullptr; }

bool TNvxCoreVariables::IsConstant(int32_t Number) const noexcept {
  const TNvxVariable* variable = GetVariable(Number);
  return variable != nullptr && variable->HasFlag(kVarConstant);
}

bool TNvxCoreVariables::IsArray(int32_t Number) const noexcept {
  const TNvxVariable* variable = GetVariable(Number);
  return variable != nullptr && variable->HasFlag(kVarArray);
}

bool TNvxCoreVariables::IsStatisticFunction(int32_t Number) const noexcept {
  const TNvxVariable* variable = GetVariable(Number);
  return variable != nullptr && variable->AsStatistic() != nullptr;
}

TNvxRltnSet TNvxCoreVariables::GetDependencies(int32_t Number) const noexcept {
  const TNvxVariable* variable = GetVariable(Number);
  if (variable == nullptr) return {};
  if (const TNvxDefVariable* formula = variable->AsFormula()) return formula->Dependencies;
  if (const TNvxStatisticFunction* statistic = variable->AsStatistic()) return statistic->Dependencies;
  return {};
}

// Errors are positive here, while SetValue answers them negative. Level is written for formulas
// alone; for a plain variable the caller's value remains.
int16_t TNvxCoreVariables::GetValue(uint16_t Number, uint8_t Mode, int16_t& Level, TNvxVariant& Value) {
  TNvxVariable* variable = GetVariable(Number);
  if (variable == nullptr) return NvxErr::SyntaxError;
  if (TNvxDefVariable* formula = variable->AsFormula()) {
    Level = 0;
    if (owner_ == nullptr) return NvxErr::SyntaxError;
    const int16_t result = owner_->ExecuteGuarded(formula->Definition(), Mode, Level, Value);
    // The evaluator's result may carry either sign and is brought to the positive form of this
    // method.
    return static_cast<int16_t>(result < 0 ? -result : result);
  }
  TNvxSingleVariable* single = variable->AsSingle();
  if (single == nullptr) return NvxErr::SyntaxError;
  single->Refresh();
  single->GetValue(Value);
  return 0;
}

int16_t TNvxCoreVariables::GetKeyValue(uint16_t Number, uint8_t Mode, uint16_t& TypeCode, bool& IsNull,
                                       TNvxKeyBuffer& Key) {
  TNvxVariant value;
  int16_t level = 0;
  const int16_t result = GetValue(Number, Mode, level, value);
  // After an error TypeCode, IsNull and Key keep their former contents, so the result must be
  // tested first.
  if (result == 0) value.ToKeyValue(TypeCode, Key, IsNull);
  return result;
}

// The kVarConstant flag is not tested here; a caller that has to respect it asks IsConstant first.
int16_t TNvxCoreVariables::SetValue(uint16_t Number, const TNvxVariant& Value) {
  TNvxSingleVariable* single = SingleOf(Number);
  if (single == nullptr) return -NvxErr::Expected;
  single->Refresh();
  single->SetValue(Value);
  return 0;
}

// Index is the position in the order of CreateSystemVariables: 1 is "Fehler", 4 "Zeile", 5
// "Seite". Those carry kVarConstant, which does not stop this write. A position without a single
// variable is passed over silently.
void TNvxCoreVariables::SetSystemInteger(int32_t Index, int64_t Value) {
  TNvxVariable* variable = GetSystemVariable(Index);
  if (TNvxSingleVariable* single = variable != nullptr ? variable->AsSingle() : nullptr) {
    TNvxVariant value;
    value.SetInteger(Value);
    single->SetValue(value);
  }
}

// The slot becomes empty but stays in the table, so the other variables keep their numbers;
// AddVariable may fill it again.
void TNvxCoreVariables::FreeVariable(int32_t Number) {
  if (std::unique_ptr<TNvxVariable>* slot = SlotOf(Number)) slot->reset();
  SlotsChanged();
}

// The number stays the same. Unlike AddVariable this does not set UnitNo, so the new variable must
// already carry the right one or lookups by name will miss it. If the number is unknown, the new
// variable is destroyed.
void TNvxCoreVariables::ReplaceVariable(int32_t Number, std::unique_ptr<TNvxVariable> Variable) {
  if (std::unique_ptr<TNvxVariable>* slot = SlotOf(Number)) *slot = std::move(Variable);
  SlotsChanged();
}

void TNvxCoreVariables::FreeAllVariables() {
  for (std::unique_ptr<TNvxVariable>& slot : slots_) slot.reset();
  SlotsChanged();
}

// Built on the first call and kept. The entries are plain pointers to variables owned by slots_,
// so the list must not survive a change there; code that changes the slots has to call
// SlotsChanged, as the methods above do.
std::vector<TNvxCoreVariables::TAggregate>& TNvxCoreVariables::Aggregates() {
  if (aggregatesKnown_) return aggregates_;
  aggregates_.clear();
  for (int32_t slot = 1; slot <= Top(); ++slot) {
    TNvxVariable* variable = slots_[size_t(slot - 1)].get();
    if (variable == nullptr) continue;
    TAggregate aggregate{slot, variable->AsStatistic(), variable->AsUserAggregate()};
    if (aggregate.Statistic != nullptr || aggregate.Aggregate != nullptr) aggregates_.push_back(aggregate);
  }
  aggregatesKnown_ = true;
  // Whatever was derived from the former list no longer fits the new one.
  passTablesKnown_ = false;
  return aggregates_;
}

// Counts slots, the freed ones in between included; with a frame, just those above its base.
int32_t TNvxCoreVariables::LocalVariableCount() const noexcept {
  return frameBase_ == kNoFrame ? Top() : Top() - frameBase_;
}

// ---------------------------------------------------------------------------
// Arrays

int32_t TNvxCoreVariables::GetArrayBound(int32_t Dimension, int32_t Number) {
  const TNvxArrayVariable* array = ArrayOf(Number);
  return array != nullptr ? array->GetBound(Dimension) : -NvxErr::ArrayExpected;
}

int32_t TNvxCoreVariables::GetArrayDimensionCount(int32_t Number) {
  const TNvxArrayVariable* array = ArrayOf(Number);
  return array != nullptr ? array->Bounds().DimensionCount : -NvxErr::ArrayExpected;
}

int64_t TNvxCoreVariables::GetArrayElementCount(int32_t Number) {
  const TNvxArrayVariable* array = ArrayOf(Number);
  return array != nullptr ? array->ElementCount() : -NvxErr::ArrayExpected;
}

int32_t TNvxCoreVariables::GetArrayByteSize(int32_t Number) {
  const TNvxArrayVariable* array = ArrayOf(Number);
  return array != nullptr ? array->Bounds().ByteSize : -NvxErr::ArrayExpected;
}

// The span shows the array's own bytes, so writing through it changes the array, and it must not
// be kept across a call that resizes the storage. It is empty for a number that is no array and
// for an array without storage.
std::span<uint8_t> TNvxCoreVariables::GetArrayData(int32_t Number) {
  TNvxArrayVariable* array = ArrayOf(Number);
  if (array == nullptr || !array->HasStorage()) return {};
  return array->Storage()->Bytes();
}

int16_t TNvxCoreVariables::RedimArray(int32_t Number,
                                      const std::array<int32_t, TNvxArrayBounds::kMaxDimensions>& Bounds) {
  TNvxArrayVariable* array = ArrayOf(Number);
  return array != nullptr ? array->Redim(Bounds) : -NvxErr::ArrayExpected;
}

int16_t TNvxCoreVariables::ClearArray(int32_t Slot) {
  TNvxArrayVariable* array = ArrayInSlot(Slot);
  if (array == nullptr) return -NvxErr::ArrayExpected;
  array->Clear();
  return 0;
}

int32_t TNvxCoreVariables::ReadArrayData(int32_t Slot, std::span<uint8_t> Destination) {
  TNvxArrayVariable* array = ArrayInSlot(Slot);
  if (array == nullptr || !array->HasStorage()) return -NvxErr::ArrayExpected;
  if (array->Storage()->IsStringArray()) return -NvxErr::TypeMismatch;
  const std::vector<uint8_t>& bytes = array->Storage()->Bytes();
  // Copies as much as fits both sides. If the array is shorter, the rest of Destination keeps its
  // contents and the result is still 0.
  std::copy_n(bytes.begin(), std::min(bytes.size(), Destination.size()), Destination.begin());
  return 0;
}

int32_t TNvxCoreVariables::WriteArrayData(int32_t Slot, std::span<const uint8_t> Source) {
  TNvxArrayVariable* array = ArrayInSlot(Slot);
  if (array == nullptr || !array->HasStorage()) return -NvxErr::ArrayExpected;
  if (array->Storage()->IsStringArray()) return -NvxErr::TypeMismatch;
  std::vector<uint8_t>& bytes = array->Storage()->Bytes();
  std::copy_n(Source.begin(), std::min(bytes.size(), Source.size()), bytes.begin());
  // What does not fit is not written and is reported as a negative byte count: 40 bytes into an
  // array of 32 give -8. With a shorter source, the remaining array bytes keep their values.
  return Source.size() <= bytes.size() ? 0 : static_cast<int32_t>(bytes.size()) - static_cast<int32_t>(Source.size());
}

namespace {

template <class T>
int32_t FindElement(const TNvxArrayVariable* Array, T Value) {
  if (Array == nullptr || !Array->HasStorage()) return -1;
  const std::vector<uint8_t>& bytes = Array->Storage()->Bytes();
  // Elements are 8 bytes wide, and T must be too. The answer is the zero-based element index over
  // the whole storage, so a match at byte 16 gives 2; a trailing piece under 8 bytes is not read.
  for (size_t at = 0; at + 8 <= bytes.size(); at += 8) {
    T element;
    // Copied out because the byte vector may not be read through a pointer to T.
    std::memcpy(&element, bytes.data() + at, sizeof element);
    if (element == Value) return static_cast<int32_t>(at / 8);
  }
  return -1;
}

} // namespace

int32_t TNvxCoreVariables::FindIntegerElement(int32_t Slot, int64_t Value) {
  return FindElement(ArrayInSlot(Slot), Value);
}

int32_t TNvxCoreVariables::FindRealElement(int32_t Slot, double Value) { return FindElement(ArrayInSlot(Slot), Value); }

int32_t TNvxCoreVariables::FindStringElement(std::u16string_view Text, int32_t Slot) {
  const TNvxArrayVariable* array = ArrayInSlot(Slot);
  if (array == nullptr || !array->HasStorage() || !array->Storage()->IsStringArray()) return -1;
  // The text is brought to the form it is compared in, byte text of at most kShortStringMax bytes;
  // a longer one therefore matches an element equal to its cut form.
  const std::string text = Short(NvxWideToAnsi(Text));
  const std::vector<std::string>& strings = array->Storage()->Strings();
  for (size_t i = 0; i < strings.size(); ++i) {
    // Empty elements count as unused, so a search for an empty text gives -1.
    if (!strings[i].empty() && strings[i] == text) return static_cast<int32_t>(i);
  }
  return -1;
}

int16_t TNvxCoreVariables::SortStringArray(bool Sort, int32_t Slot, int32_t N) {
  // Also catches small negative counts, since -1 has this bit set; nothing is checked or sorted
  // then.
  if ((N & 0x8000) != 0) return 0;
  TNvxArrayVariable* array = ArrayInSlot(Slot);
  if (array == nullptr || array->ValueType != kEasyTypeString) return NvxErr::TypeMismatch;
  // Without Sort the call is just a test whether the slot holds a string array. The error above is
  // positive, unlike in ClearArray.
  if (!Sort) return 0;
  // A count above the first bound is cut to it, so the sort stays within the array.
  return array->SortStrings(sorter_, std::min(N, array->GetBound(1)));
}

// No value means that the number is no string array with storage; a string array whose first
// element is empty gives an empty list instead.
std::optional<TTextLines> TNvxCoreVariables::GetArrayLines(int32_t Number) {
  const TNvxArrayVariable* array = ArrayOf(Number);
  if (array == nullptr || !array->HasStorage() || !array->Storage()->IsStringArray()) return std::nullopt;
  TTextLines lines;
  for (const std::string& element : array->Storage()->Strings()) {
    // The first empty element ends the text: "a", "b", "", "c" gives two lines.
    if (element.empty()) break;
    lines.push_back({element, kLineBreak});
  }
  return lines;
}

// The new store has no system variables until CreateSystemVariables is called on it.
std::unique_ptr<TNvxVariables> NvxCreateCoreVariables(TNvxStack& Stack, TNvxSorter& Sorter) {
  return std::make_unique<TNvxCoreVariables>(Stack, Sorter);
}
