/*
 * Turns program units that keep their definitions into object classes, with the unit's variables
 * as properties and its procedures as methods. Registration derives the class name, field
 * definitions and member list from a unit, and the class then creates objects that each hold their
 * own field storage. Member numbers count the fields first and the procedures after them, and a
 * call relies on that order to tell one from the other. A method runs as the unit's ordinary
 * procedure: its arguments go into a new frame, the object's storage is lent to the unit's
 * variables meanwhile, and results are copied back to the caller's cells.
 */
#include "runtime/module/NvxNativeClasses.h"

#include <filesystem>
#include <span>

#include "access/session/NvxLocSess.h"
#include "foundation/NvxCodePage.h"
#include "foundation/NvxDate.h"
#include "foundation/NvxErrors.h"
#include "foundation/NvxString.h"
#include "language/evaluator/NvxCoreSolver.h"
#include "language/values/Nvx02Values.h"
#include "language/values/NvxScopedValue.h"
#include "language/variables/NvxVarsVariables.h"

namespace {

constexpr int16_t kNativeNotSupported = -128;
constexpr int16_t kNativeTypeMismatch = -44;

// Dimensions is 0 for a single value and the number of dimensions for an array.
TEasyMemberSignature SignatureEntry(std::string Name, uint16_t Type, uint16_t Mode, int32_t Dimensions = 0) {
  TEasyMemberSignature entry;
  entry.Name = std::move(Name);
  entry.ValueType = Type;
  entry.Mode = Mode;
  entry.Dimensions = Dimensions;
  return entry;
}

// The unit's field definitions, read from its variables when the compiler
// left none.
void FillFieldDefinitions(TNvxCoreVariables& Store, int16_t Unit, TNvxEasyUnit& Record) {
  // Existing definitions are kept, so a second call does not append the fields again.
  if (!Record.LocalDefs.empty()) return;
  // Fields are appended in the order of their variable numbers, which later becomes the order of
  // the property numbers.
  for (int32_t number = 1; number <= Store.VariableCount(); ++number) {
    const TNvxVariable* variable = Store.GetVariable(number);
    if (variable == nullptr || variable->UnitNo != Unit) continue;
    if (const TNvxArrayVariable* array = variable->AsArray())
      TNvxCoreVariables::AppendLocalVarDef(Record.LocalDefs, array->Name, array->Bounds(), {}, 0, 2,
                                           array->ValueType);
    else if (variable->AsSingle() != nullptr && variable->Kind() == 1)
      TNvxCoreVariables::AppendLocalVarDef(Record.LocalDefs, variable->Name, {}, {}, 0, 1, variable->ValueType);
  }
}

// The procedure number of the unit's Index-th own procedure (from 1); 0 when none.
int32_t NativeOwnProcedure(TNvxCoreVariables& Store, int16_t Unit, int32_t Index) {
  // Counts down only on procedures of this unit: if it owns numbers 3, 5 and 9, Index 2 gives 5.
  // The order must match the one in NvxNativeClassMembers, or calls would reach the wrong method.
  for (int32_t number = 1; number <= Store.ProcedureCount(); ++number) {
    const TNvxEasyProc* procedure = Store.GetProcedure(number);
    if (procedure != nullptr && procedure->UnitNo == static_cast<uint8_t>(Unit) && --Index == 0) return number;
  }
  return 0;
}

// The unit's own variable of that name; nullptr when none.
TNvxVariable* NativeUnitVariable(TNvxCoreVariables& Store, uint8_t Unit, std::string_view Name) {
  // The unit has to match as well, since other units may have a variable of the same name; the
  // first match is taken.
  for (int32_t number = 1; number <= Store.VariableCount(); ++number) {
    TNvxVariable* variable = Store.GetVariable(number);
    if (variable != nullptr && variable->UnitNo == Unit && NvxCompareShort(variable->Name, Name) == 0)
      return variable;
  }
  return nullptr;
}

// While it lives, the class unit's field variables share an object's field
// storage; it gives them their own back when it ends.
class TNativeFieldBinding {
public:
  // Fields without a unit variable of the same name and kind are passed over and keep out of
  // bound_, so the destructor leaves them alone.
  TNativeFieldBinding(TNvxCoreVariables& Store, std::span<const std::unique_ptr<TNvxVariable>> Fields) {
    for (const std::unique_ptr<TNvxVariable>& field : Fields) {
      TNvxVariable* unitVariable = NativeUnitVariable(Store, field->UnitNo, field->Name);
      if (unitVariable == nullptr || unitVariable->Kind() != field->Kind()) continue;
      std::unique_ptr<TNvxVariable> kept = KeeperOf(*field);
      // The order matters: the keeper takes hold of the unit variable's own storage before that
      // variable is pointed at the object's. The other way round, nothing would hold the unit's
      // storage to give back.
      if (!kept->ShareValue(*unitVariable) || !unitVariable->ShareValue(*field)) continue;
      bound_.push_back({unitVariable, std::move(kept)});
    }
  }
  // Runs on an exception too, so the unit's variables do not stay tied to the object's storage
  // after the call.
  ~TNativeFieldBinding() {
    for (TBound& bound : bound_) (void)bound.UnitVariable->ShareValue(*bound.Kept);
  }
  // A copy would hand the storage back a second time, perhaps in the middle of another binding.
  TNativeFieldBinding(const TNativeFieldBinding&) = delete;
  TNativeFieldBinding& operator=(const TNativeFieldBinding&) = delete;

private:
  struct TBound {
    TNvxVariable* UnitVariable;
    std::unique_ptr<TNvxVariable> Kept;
  };

  // Makes an empty variable of the field's kind, bounds and value type, used only to hold the
  // unit's storage during the binding.
  static std::unique_ptr<TNvxVariable> KeeperOf(const TNvxVariable& Field) {
    if (const TNvxArrayVariable* array = Field.AsArray())
      return std::make_unique<TNvxArrayVariable>(array->Name, array->Bounds(), 0, array->UnitNo, array->ValueType);
    return std::make_unique<TNvxSingleVariable>(Field.Name, 0, Field.UnitNo, Field.ValueType);
  }

  std::vector<TBound> bound_;
};

} // namespace

// The unit's name without folder and extension: lib/Shape.abc gives Shape.
std::string NvxNativeClassName(const TNvxEasyUnit& Unit) {
  return std::filesystem::path(Unit.Name).stem().string();
}

// Lists fields first, then the unit's procedures by ascending number, numbered through from 1.
// With 3 fields the first procedure is member 4, which CallMember turns back into method 1. An
// unknown unit gives an empty list.
TMemberAttributesList NvxNativeClassMembers(TNvxCoreVariables& Store, int16_t Unit) {
  TMemberAttributesList members;
  const TNvxEasyUnit* record = Store.GetUnit(Unit);
  if (record == nullptr) return members;
  for (const TNvxLocalVarDef& field : record->LocalDefs) {
    TMemberAttributes member;
    member.MemberNumber = static_cast<int32_t>(members.size() + 1);
    member.Name = field.Name;
    member.IsProperty = 1;
    // A property has a single signature entry, its value. A method's first entry is its result,
    // followed by one for each parameter.
    member.Signature.push_back(SignatureEntry("", field.ValueType, 0, field.Kind == 2 ? field.Bounds.DimensionCount : 0));
    members.push_back(std::move(member));
  }
  for (int32_t number = 1; number <= Store.ProcedureCount(); ++number) {
    const TNvxEasyProc* procedure = Store.GetProcedure(number);
    if (procedure == nullptr || procedure->UnitNo != static_cast<uint8_t>(Unit)) continue;
    TMemberAttributes member;
    member.MemberNumber = static_cast<int32_t>(members.size() + 1);
    member.Name = procedure->Name;
    member.Signature.push_back(SignatureEntry("", static_cast<uint16_t>(procedure->ResultType), 1));
    // The parameters are the first entries of LocalDefs, ahead of the other locals; the second
    // bound guards against a ParamCount larger than that list.
    for (int16_t i = 0; i < procedure->ParamCount && static_cast<size_t>(i) < procedure->LocalDefs.size(); ++i) {
      const TNvxLocalVarDef& parameter = procedure->LocalDefs[static_cast<size_t>(i)];
      const bool byReference = (parameter.Flags & kVarByReference) != 0;
      member.Signature.push_back(SignatureEntry(parameter.Name, parameter.ValueType,
                                                byReference ? kEasyParamByReference : 0,
                                                parameter.Kind == 2 ? parameter.Bounds.DimensionCount : 0));
    }
    member.RequiredArgCount = procedure->ParamCount;
    members.push_back(std::move(member));
  }
  return members;
}

// Returns 0 when nothing was registered: for an unknown unit, one that keeps no definitions, an
// empty name or a name already taken. A class registered earlier under that name therefore stays.
uint16_t NvxRegisterNativeClass(TNvxCoreVariables& Store, int16_t Unit) {
  TNvxEasyUnit* record = Store.GetUnit(Unit);
  if (record == nullptr || record->Kind != kUnitKeepsDefinitions) return 0;
  const std::string name = NvxNativeClassName(*record);
  if (name.empty() || ClassIdOfName(name) != 0) return 0;
  // Has to come before the class is built, as both the member list and the class's own copy of the
  // definitions are taken from LocalDefs.
  FillFieldDefinitions(Store, Unit, *record);
  return RegisterEasyObjectClass(std::make_unique<TNvxNativeEasyObjectClass>(
      name, NvxNativeClassMembers(Store, Unit), Unit, record->LocalDefs));
}

void NvxRegisterNativeClasses(TNvxCoreVariables& Store) {
  // Units that are not classes return 0 here, which is no error, so the results are dropped.
  for (int16_t unit = 1; unit <= Store.UnitCount(); ++unit) (void)NvxRegisterNativeClass(Store, unit);
}

void NvxUnregisterNativeClasses() {
  if (!NvxClassRegistryStarted()) return;
  // Names are gathered first and classes removed afterwards, because removing during the walk
  // would change the list being walked. They are copies, so they outlive the classes they came
  // from.
  std::vector<std::string> names;
  const TEasyObjectClasses& classes = EasyObjectClasses();
  for (int32_t i = 0; i < classes.Count(); ++i) {
    const TEasyObjectClass* cls = classes.GetClass(static_cast<uint16_t>(kFirstClassId + i));
    // Only classes made from units are picked; classes of other kinds in the registry stay.
    if (dynamic_cast<const TNvxNativeEasyObjectClass*>(cls) != nullptr) names.push_back(cls->Name());
  }
  for (const std::string& name : names) UnregisterEasyObjectClass(name);
}

// ---- the class and its objects

TNvxNativeEasyObjectClass::TNvxNativeEasyObjectClass(std::string_view Name, TMemberAttributesList Members,
                                                     int16_t Unit, TNvxLocalVarDefs Fields)
    : TEasyObjectClass(Name, std::move(Members), ""), unit_(Unit), fields_(std::move(Fields)) {}

// Hands the object the class's field definitions and the unit number its variables are to carry.
std::unique_ptr<TEasyObject> TNvxNativeEasyObjectClass::CreateObject(int16_t SessionNumber, uint16_t ClassId) const {
  return std::make_unique<TNvxNativeEasyObject>(SessionNumber, ClassId, fields_, static_cast<uint8_t>(unit_));
}

TNvxNativeEasyObject::TNvxNativeEasyObject(int16_t SessionNumber, uint16_t ClassId, const TNvxLocalVarDefs& Fields,
                                           uint8_t Unit)
    : TEasyObject(SessionNumber, ClassId) {
  // Keeps the order of the definitions, so property n is fields_[n - 1]. Name and unit are stored
  // in each variable because TNativeFieldBinding finds the matching unit variable by them.
  for (const TNvxLocalVarDef& field : Fields) {
    if (field.Kind == 2)
      fields_.push_back(std::make_unique<TNvxArrayVariable>(field.Name, field.Bounds, 0, Unit, field.ValueType));
    else
      fields_.push_back(std::make_unique<TNvxSingleVariable>(field.Name, 0, Unit, field.ValueType));
  }
}

// Numbers start at 1; 0 and numbers past the last field give nullptr.
TNvxVariable* TNvxNativeEasyObject::Field(int32_t Number) noexcept {
  return Number >= 1 && static_cast<size_t>(Number) <= fields_.size() ? fields_[size_t(Number - 1)].get() : nullptr;
}

int16_t TNvxNativeEasyObject::CallMember(uint16_t MemberNumber, TUserStack& Stack, bool /*ExtendedMode*/,
                                         TEasyMemberAccess Access) {
  // Numbers above the field count are methods: with 3 fields, member 5 is method 2.
  if (MemberNumber > fields_.size()) return CallMethod(static_cast<int32_t>(MemberNumber - fields_.size()), Stack);
  TNvxVariable* field = Field(MemberNumber);
  // Array fields are listed as members, but cannot be read or written as a whole through this
  // call.
  if (field == nullptr || field->AsSingle() == nullptr) return kNativeNotSupported;
  if (Access == TEasyMemberAccess::Read) {
    TNvxVariant value;
    field->GetValue(value);
    return ReadValue(value, field->ValueType, Stack[0]);
  }
  // Cell 0 takes the result and the arguments start at cell 2, so a write needs at least three
  // cells.
  return Stack.Count() > 2 ? WriteField(*field, Stack[2]) : kNativeNotSupported;
}

// Runs the class unit's Method-th own procedure in a frame of its own, as a
// call in the language makes one, on this object's fields.
int16_t TNvxNativeEasyObject::CallMethod(int32_t Method, TUserStack& Stack) {
  // Session, store, solver and class are looked up for each call; if one is absent, the call ends
  // before a frame is opened.
  TNvxLocalSession* session = NvxGetLocalSession(SessionNumber);
  TNvxCoreVariables* store = session != nullptr ? TNvxCoreVariables::Of(session->Services()) : nullptr;
  TNvxCoreSolver* solver = session != nullptr ? TNvxCoreSolver::Of(session->Solver()) : nullptr;
  const auto* cls = dynamic_cast<const TNvxNativeEasyObjectClass*>(EasyObjectClasses().GetClass(ClassId));
  if (store == nullptr || solver == nullptr || cls == nullptr) return kNativeNotSupported;
  const int32_t number = NativeOwnProcedure(*store, cls->Unit(), Method);
  TNvxEasyProc* procedure = number > 0 ? store->GetProcedure(number) : nullptr;
  if (procedure == nullptr) return kNativeNotSupported;
  const int32_t parameters = std::min<int32_t>(procedure->ParamCount, static_cast<int32_t>(procedure->LocalDefs.size()));
  // Two cells come before the arguments, so a method with 3 parameters needs 5.
  if (Stack.Count() < parameters + 2) return -NvxErr::Expected;

  const int16_t callerUnit = store->CurrentUnitNumber();
  const uint16_t callerPending = store->BeginLocals(procedure->UnitNo);
  int16_t error = 0;
  if (const int32_t made = store->InstantiateLocals(procedure->LocalDefs, true); made < 0)
    error = static_cast<int16_t>(made);
  for (int32_t i = 0; i < parameters && error == 0; ++i) {
    const TNvxLocalVarDef& parameter = procedure->LocalDefs[size_t(i)];
    // InstantiateLocals adds this call's instance at the end of the list. The last entry is
    // therefore the right one even if the procedure is already running further out.
    TNvxVariable* local = parameter.Instances.empty() ? nullptr : store->GetVariable(parameter.Instances.back());
    // Parameters are passed as single values only. The first that does not fit ends the loop, and
    // the procedure is not run.
    error = local == nullptr || local->AsSingle() == nullptr ? kNativeTypeMismatch : WriteField(*local, Stack[i + 2]);
  }
  const uint16_t callerFrame = store->EndLocals();
  // Set up once all three parts of the caller's scope are known, and it covers each return below.
  // The instances are popped only at the very end, since the by-reference parameters are still
  // read from them after the run.
  const TNvxScopeExit frame([&] {
    store->RestoreScope(callerUnit, callerPending, callerFrame);
    TNvxCoreVariables::PopLocalInstances(procedure->LocalDefs);
  });
  if (error != 0) return error;

  TNvxVariant result;
  {
    // Lives only in this inner block, so the unit's variables have their own storage back before
    // results are copied out.
    const TNativeFieldBinding binding(*store, fields_);
    error = solver->Host().OnCallProcedure(Handle, nullptr, result, static_cast<uint16_t>(number));
  }
  // Callers expect errors below 0, so a positive code from the host is negated.
  if (error != 0) return error < 0 ? error : static_cast<int16_t>(-error);
  for (int32_t i = 0; i < parameters && error == 0; ++i) {
    const TNvxLocalVarDef& parameter = procedure->LocalDefs[size_t(i)];
    // Parameters passed by value leave the caller's cell as it was.
    if ((parameter.Flags & kVarByReference) == 0) continue;
    TNvxVariant value;
    store->GetVariable(parameter.Instances.back())->GetValue(value);
    error = ReadValue(value, parameter.ValueType, Stack[i + 2]);
  }
  // A ResultType of 0 means the procedure returns nothing, and cell 0 is left untouched.
  if (error == 0 && procedure->ResultType != 0)
    error = ReadValue(result, static_cast<uint16_t>(procedure->ResultType), Stack[0]);
  return error;
}

// Converts a language value into a call cell by its declared type. Date and time together travel
// as a Real, and types without a case of their own as a 64-bit integer.
int16_t TNvxNativeEasyObject::ReadValue(const TNvxVariant& Value, uint16_t Type, TUserStackCell& Result) {
  switch (Type) {
  case kEasyTypeReal: Result.SetReal(Value.Real()); return 0;
  case kEasyTypeDateTime: Result.SetReal(NvxTimeStampToDouble(Value.TimeStamp())); return 0;
  case kEasyTypeString: {
    char16_t* buffer = Result.TextBuffer();
    const int16_t set = SetWideResult(buffer, Value.Text(), 0);
    // Stores the pointer as it stands after SetWideResult, also when that call reports an error in
    // set.
    Result.SetPointer(buffer);
    return set;
  }
  default: Result.SetInt64(Value.Integer()); return 0; // Integer, Date, Time, objects
  }
}

// Checks the argument against the field's type and stores it only after the switch, so a mismatch
// leaves the field unchanged.
int16_t TNvxNativeEasyObject::WriteField(TNvxVariable& Field, const TUserStackCell& Argument) {
  const bool number = Argument.Kind == kCellInt64 || Argument.Kind == kCellInt32;
  const bool real = Argument.Kind == kCellReal;
  TNvxVariant value;
  switch (Field.ValueType) {
  case kEasyTypeInteger:
    if (!number) return kNativeTypeMismatch;
    value.SetInteger(Argument.Int64());
    break;
  case kEasyTypeReal:
    if (!number && !real) return kNativeTypeMismatch;
    // Whole numbers widen, so 3 becomes 3.0 in a Real field; the reverse, a Real for an Integer
    // field, is refused above.
    value.SetReal(real ? Argument.Real() : static_cast<double>(Argument.Int64()));
    break;
  case kEasyTypeString:
    if (Argument.Kind != kCellText) return kNativeTypeMismatch;
    // A null text pointer counts as an empty string; building a std::u16string from it would be
    // undefined.
    value.SetString(Argument.TextBuffer() != nullptr ? std::u16string(Argument.TextBuffer()) : std::u16string());
    break;
  case kEasyTypeDate: value.SetDate(Argument.Int64()); break;
  case kEasyTypeTime: value.SetTime(Argument.Int64()); break;
  case kEasyTypeDateTime:
    if (!real) return kNativeTypeMismatch;
    // Reverses the conversion in ReadValue, which is why only a Real cell is accepted.
    value.SetTimeStamp(NvxDoubleToTimeStamp(Argument.Real()));
    break;
  default:
    // What remains are object types, passed as an integer cell; the field's type goes along into
    // the value.
    if (!NvxIsObjectType(Field.ValueType) || !number) return kNativeTypeMismatch;
    value.SetObject(Field.ValueType, static_cast<int32_t>(Argument.Int64()));
    break;
  }
  Field.SetValue(value);
  return 0;
}
