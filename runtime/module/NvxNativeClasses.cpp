#include "runtime/module/NvxNativeClasses.h"

#include <filesystem>

#include "foundation/NvxCodePage.h"
#include "foundation/NvxDate.h"
#include "foundation/NvxErrors.h"
#include "language/values/Nvx02Values.h"
#include "language/variables/NvxVarsVariables.h"

namespace {

constexpr int16_t kNativeNotSupported = -128;
constexpr int16_t kNativeTypeMismatch = -44;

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
  if (!Record.LocalDefs.empty()) return;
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

} // namespace

std::string NvxNativeClassName(const TNvxEasyUnit& Unit) {
  return std::filesystem::path(Unit.Name).stem().string();
}

TMemberAttributesList NvxNativeClassMembers(TNvxCoreVariables& Store, int16_t Unit) {
  TMemberAttributesList members;
  const TNvxEasyUnit* record = Store.GetUnit(Unit);
  if (record == nullptr) return members;
  for (const TNvxLocalVarDef& field : record->LocalDefs) {
    TMemberAttributes member;
    member.MemberNumber = static_cast<int32_t>(members.size() + 1);
    member.Name = field.Name;
    member.IsProperty = 1;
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

uint16_t NvxRegisterNativeClass(TNvxCoreVariables& Store, int16_t Unit) {
  TNvxEasyUnit* record = Store.GetUnit(Unit);
  if (record == nullptr || record->Kind != kUnitKeepsDefinitions) return 0;
  const std::string name = NvxNativeClassName(*record);
  if (name.empty() || ClassIdOfName(name) != 0) return 0;
  FillFieldDefinitions(Store, Unit, *record);
  return RegisterEasyObjectClass(std::make_unique<TNvxNativeEasyObjectClass>(
      name, NvxNativeClassMembers(Store, Unit), Unit, record->LocalDefs));
}

void NvxRegisterNativeClasses(TNvxCoreVariables& Store) {
  for (int16_t unit = 1; unit <= Store.UnitCount(); ++unit) (void)NvxRegisterNativeClass(Store, unit);
}

void NvxUnregisterNativeClasses() {
  if (!NvxClassRegistryStarted()) return;
  std::vector<std::string> names;
  const TEasyObjectClasses& classes = EasyObjectClasses();
  for (int32_t i = 0; i < classes.Count(); ++i) {
    const TEasyObjectClass* cls = classes.GetClass(static_cast<uint16_t>(kFirstClassId + i));
    if (dynamic_cast<const TNvxNativeEasyObjectClass*>(cls) != nullptr) names.push_back(cls->Name());
  }
  for (const std::string& name : names) UnregisterEasyObjectClass(name);
}

// ---- the class and its objects

TNvxNativeEasyObjectClass::TNvxNativeEasyObjectClass(std::string_view Name, TMemberAttributesList Members,
                                                     int16_t Unit, TNvxLocalVarDefs Fields)
    : TEasyObjectClass(Name, std::move(Members), ""), unit_(Unit), fields_(std::move(Fields)) {}

std::unique_ptr<TEasyObject> TNvxNativeEasyObjectClass::CreateObject(int16_t SessionNumber, uint16_t ClassId) const {
  return std::make_unique<TNvxNativeEasyObject>(SessionNumber, ClassId, fields_, static_cast<uint8_t>(unit_));
}

TNvxNativeEasyObject::TNvxNativeEasyObject(int16_t SessionNumber, uint16_t ClassId, const TNvxLocalVarDefs& Fields,
                                           uint8_t Unit)
    : TEasyObject(SessionNumber, ClassId) {
  for (const TNvxLocalVarDef& field : Fields) {
    if (field.Kind == 2)
      fields_.push_back(std::make_unique<TNvxArrayVariable>(field.Name, field.Bounds, 0, Unit, field.ValueType));
    else
      fields_.push_back(std::make_unique<TNvxSingleVariable>(field.Name, 0, Unit, field.ValueType));
  }
}

TNvxVariable* TNvxNativeEasyObject::Field(int32_t Number) noexcept {
  return Number >= 1 && static_cast<size_t>(Number) <= fields_.size() ? fields_[size_t(Number - 1)].get() : nullptr;
}

int16_t TNvxNativeEasyObject::CallMember(uint16_t MemberNumber, TUserStack& Stack, bool /*ExtendedMode*/,
                                         TEasyMemberAccess Access) {
  TNvxVariable* field = Field(MemberNumber);
  if (field == nullptr || field->AsSingle() == nullptr) return kNativeNotSupported;
  if (Access == TEasyMemberAccess::Read) return ReadField(*field, Stack[0]);
  return Stack.Count() > 2 ? WriteField(*field, Stack[2]) : kNativeNotSupported;
}

int16_t TNvxNativeEasyObject::ReadField(const TNvxVariable& Field, TUserStackCell& Result) const {
  TNvxVariant value;
  Field.GetValue(value);
  switch (Field.ValueType) {
  case kEasyTypeReal: Result.SetReal(value.Real()); return 0;
  case kEasyTypeDateTime: Result.SetReal(NvxTimeStampToDouble(value.TimeStamp())); return 0;
  case kEasyTypeString: {
    char16_t* buffer = Result.TextBuffer();
    const int16_t set = SetWideResult(buffer, value.Text(), 0);
    Result.SetPointer(buffer);
    return set;
  }
  default: Result.SetInt64(value.Integer()); return 0; // Integer, Date, Time, objects
  }
}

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
    value.SetReal(real ? Argument.Real() : static_cast<double>(Argument.Int64()));
    break;
  case kEasyTypeString:
    if (Argument.Kind != kCellText) return kNativeTypeMismatch;
    value.SetString(Argument.TextBuffer() != nullptr ? std::u16string(Argument.TextBuffer()) : std::u16string());
    break;
  case kEasyTypeDate: value.SetDate(Argument.Int64()); break;
  case kEasyTypeTime: value.SetTime(Argument.Int64()); break;
  case kEasyTypeDateTime:
    if (!real) return kNativeTypeMismatch;
    value.SetTimeStamp(NvxDoubleToTimeStamp(Argument.Real()));
    break;
  default:
    if (!NvxIsObjectType(Field.ValueType) || !number) return kNativeTypeMismatch;
    value.SetObject(Field.ValueType, static_cast<int32_t>(Argument.Int64()));
    break;
  }
  Field.SetValue(value);
  return 0;
}
