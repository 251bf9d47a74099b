// The language API: host classes, their objects, and member listings.

#include <exception>

#include "access/session/NvxLocSess.h"
#include "foundation/NvxCodePage.h"
#include "foundation/NvxCommon.h"
#include "foundation/NvxErrors.h"
#include "language/values/Nvx02Values.h"
#include "language/variables/NvxVars.h"
#include "language/variables/NvxVarsVariables.h"
#include "runtime/host/NvxEasyApi.h"
#include "runtime/host/NvxEasyApiSession.h"
#include "storage/NvxServices.h"

namespace {

// Class ids share the number range of value types. An object type at or above kFirstClassId is
// named by its registered class. Every other type, and an id with no class behind it, falls
// through to EasyTypeName.
std::string TypeName(uint16_t ValueType) {
  if (NvxIsObjectType(ValueType) && ValueType >= kFirstClassId) {
    if (const TEasyObjectClass* cls = EasyObjectClasses().GetClass(ValueType)) return cls->Name();
  }
  return NvxWideToAnsi(EasyTypeName(ValueType));
}

// "Name(A: Integer; var B: String): Result" of a member's signature.
std::string Declaration(const TMemberAttributes& Member) {
  std::string text = Member.Name;
  const auto& signature = Member.Signature;
  // Entry 0 of a signature is the result and the parameters start at 1, so a size of 1 means no
  // parameters and no parentheses. A property skips its parameters here but still gets its type
  // appended below.
  if (!Member.IsProperty && signature.size() > 1) {
    text += "(";
    for (size_t i = 1; i < signature.size(); ++i) {
      if (i > 1) text += "; ";
      if (signature[i].Mode == kEasyParamByReference) text += "var ";
      text += signature[i].Name + ": " + TypeName(signature[i].ValueType);
      if (signature[i].Dimensions != 0) text += "[]";
    }
    text += ")";
  }
  if (!signature.empty() && signature[0].ValueType != 0) text += ": " + TypeName(signature[0].ValueType);
  return text;
}

// An alias that is set and differs from the name gives a second call. Both calls pass the same
// declaration, which spells the main name, so the alias row still shows which member it belongs
// to.
void ListMember(const TMemberAttributes& Member, const TNvxMemberListing& Callback) {
  const std::string declaration = Declaration(Member);
  Callback(Member.Name, Member.Description, declaration);
  if (!Member.Alias.empty() && Member.Alias != Member.Name) Callback(Member.Alias, Member.Description, declaration);
}

} // namespace

std::string NvxProcedureParameterText(const TNvxEasyProc& Procedure) {
  std::string text;
  // ParamCount is raised to at least 0 before the cast, because a negative number would become a
  // huge size_t. The size of LocalDefs is the upper limit: ParamCount 3 with two definitions
  // prints two parameters.
  const size_t count = std::min(static_cast<size_t>(std::max<int16_t>(Procedure.ParamCount, 0)), Procedure.LocalDefs.size());
  for (size_t i = 0; i < count; ++i) {
    const TNvxLocalVarDef& parameter = Procedure.LocalDefs[i];
    if (i > 0) text += "; ";
    if ((parameter.Flags & kVarByReference) != 0) text += "var ";
    text += parameter.Name + ": " + TypeName(parameter.ValueType);
    if (parameter.Kind == kArrayKind) text += "[]";
  }
  return text;
}

// Returns the new class id, or an NvxEasyResult code on failure. The registry changes only in the
// last step, after the records are decoded and the class object is built, so a failure before that
// leaves it as it was.
int16_t EasyRegisterClass(int16_t Session, std::string_view Name, std::string_view ParentName, int32_t Count,
                          const uint8_t* Records, TNvxMemberCallEntry Entry) {
  TNvxLocalSession* session = NvxEasySession(Session);
  if (session == nullptr || EasyGetCompiler(Session) == nullptr) return NvxEasyResult::BadSession;
  if (Count < 0 || (Count > 0 && Records == nullptr)) return NvxEasyResult::BadObject;
  TMemberAttributesList members;
  // Only a pointer and a count arrive, so the caller must supply Count times kHostMemberRecordSize
  // readable bytes. Count 0 with a null pointer is allowed and gives an empty span.
  const std::span<const uint8_t> bytes(Records, static_cast<size_t>(Count) * kHostMemberRecordSize);
  // Failures come back as negated error numbers, hence the comparison with -UnknownIdentifier.
  // That one becomes NotFound, every other one BadObject.
  if (const int16_t built = BuildMemberAttributes(Count, bytes, members); built != 0)
    return built == -NvxErr::UnknownIdentifier ? NvxEasyResult::NotFound : NvxEasyResult::BadObject;
  if (ClassIdOfName(Name) != 0) {
    // A class of that name stays as it is; a second registration is the caller's fault.
    NvxEasyRecordError(*session, NvxErr::DuplicateIdentifier, Name);
    return NvxEasyResult::BadObject;
  }
  std::unique_ptr<TExternalEasyObjectClass> cls;
  try {
    cls = std::make_unique<TExternalEasyObjectClass>(Name, std::move(members), ParentName, Entry);
  } catch (const ENvxEngine& e) {
    // An engine exception passes its code and text on to the session. Other standard exceptions
    // end as BadObject below with nothing recorded here.
    NvxEasyRecordError(*session, e.Code(), NvxWideToAnsi(e.Description()));
    return NvxEasyResult::EngineFailure;
  } catch (const std::exception&) {
    return NvxEasyResult::BadObject;
  }
  // The registry takes over ownership of the class object. An id of 0 means that it did not accept
  // the class.
  const uint16_t id = RegisterEasyObjectClass(std::move(cls));
  return id != 0 ? static_cast<int16_t>(id) : NvxEasyResult::BadObject;
}

// The session is only checked for being open; the class is removed by name alone. The caller gets
// Ok whether or not a class of that name was registered.
int16_t EasyUnregisterClass(int16_t Session, std::string_view Name) {
  if (NvxEasySession(Session) == nullptr) return NvxEasyResult::BadSession;
  UnregisterEasyObjectClass(Name);
  return NvxEasyResult::Ok;
}

int16_t EasyNewObject(int16_t Session, std::string_view ClassName) {
  TNvxLocalSession* session = NvxEasySession(Session);
  // The compiler is asked for but not used: a session without one is refused just like a bad
  // handle.
  TNvxCoreSolver* solver = session != nullptr && EasyGetCompiler(Session) != nullptr ? NvxEasySolver(*session) : nullptr;
  if (solver == nullptr) return NvxEasyResult::BadSession;
  const uint16_t id = ClassIdOfName(ClassName);
  const TEasyObjectClass* cls = id >= kFirstClassId ? EasyObjectClasses().GetClass(id) : nullptr;
  if (cls == nullptr) {
    NvxEasyRecordError(*session, NvxErr::UnknownClass, ClassName);
    return NvxEasyResult::NotFound;
  }
  // Calls of a global class's members reach its first instance: the host's
  // object is that one.
  if (cls->IsGlobal()) {
    // Without an instance so far, the code goes on and creates one like for any other class.
    if (const TEasyObject* instance = solver->GlobalInstanceOf(id)) return static_cast<int16_t>(instance->Handle);
  }
  const int32_t handle = solver->NewObject(id);
  // The handle has to fit the int16_t result: 32768 would come out as -32768 and read as an error.
  // Such an object is freed again before the failure is reported, so it does not stay behind
  // without an owner.
  if (handle <= 0 || handle > INT16_MAX) {
    if (handle > 0) solver->FreeObject(handle);
    NvxEasyRecordError(*session, NvxErr::OutOfMemory, "");
    return NvxEasyResult::EngineFailure;
  }
  return static_cast<int16_t>(handle);
}

int16_t EasyFreeObject(int16_t Session, int32_t Object) {
  TNvxLocalSession* session = NvxEasySession(Session);
  TNvxCoreSolver* solver = session != nullptr ? NvxEasySolver(*session) : nullptr;
  if (solver == nullptr) return NvxEasyResult::BadSession;
  // An invalid handle gives BadObject without recording an engine error, unlike in
  // EasyObjectClassOf.
  if (!solver->IsValidHandle(Object)) return NvxEasyResult::BadObject;
  solver->FreeObject(Object);
  return NvxEasyResult::Ok;
}

int16_t EasyObjectClassOf(int16_t Session, int32_t Object) {
  TNvxLocalSession* session = NvxEasySession(Session);
  TNvxCoreSolver* solver = session != nullptr ? NvxEasySolver(*session) : nullptr;
  if (solver == nullptr) return NvxEasyResult::BadSession;
  if (!solver->IsValidHandle(Object)) {
    NvxEasyRecordError(*session, NvxErr::InvalidObjectReference, "");
    return NvxEasyResult::BadObject;
  }
  return static_cast<int16_t>(solver->ObjectClassId(Object));
}

// Class number 0 lists what belongs to no particular object: the program's procedures, the
// built-in members and the members of global classes, in that order. Any other number lists the
// members of that class alone.
int16_t EasyListMembers(int16_t Session, int32_t ClassNumber, const TNvxMemberListing& Callback) {
  TNvxLocalSession* session = NvxEasySession(Session);
  if (session == nullptr) return NvxEasyResult::BadSession;
  if (ClassNumber != 0) {
    const TEasyObjectClass* cls = EasyObjectClasses().GetClass(static_cast<uint16_t>(ClassNumber));
    if (cls == nullptr) return NvxEasyResult::NotFound;
    // Member numbers count from 1 up to and including MemberCount, so a class with three members
    // is asked for 1, 2 and 3.
    for (int32_t n = 1; n <= cls->MemberCount(); ++n) ListMember(cls->GetMember(n), Callback);
    return NvxEasyResult::Ok;
  }
  // A session without a variable store has no procedures to list; the built-in and global members
  // still follow.
  if (TNvxCoreVariables* store = TNvxCoreVariables::Of(session->Services())) {
    for (int32_t n = 1; n <= store->ProcedureCount(); ++n) {
      const TNvxEasyProc* procedure = store->GetProcedure(n);
      if (procedure == nullptr) continue;
      // As a host member reads: parentheses only around parameters.
      const std::string parameters = NvxProcedureParameterText(*procedure);
      std::string declaration = procedure->Name + (parameters.empty() ? "" : "(" + parameters + ")");
      if (procedure->ResultType != 0) declaration += ": " + TypeName(static_cast<uint16_t>(procedure->ResultType));
      Callback(procedure->Name, "Benutzerdefinierte Funktion", declaration);
    }
  }
  for (const TMemberAttributes& member : BuiltinMemberList()) ListMember(member, Callback);
  const TEasyObjectClasses& classes = EasyObjectClasses();
  for (int32_t i = 0; i < classes.Count(); ++i) {
    // Class ids run on from kFirstClassId, so index 0 is the first class. An id without a class is
    // skipped and does not end the listing.
    const TEasyObjectClass* cls = classes.GetClass(static_cast<uint16_t>(kFirstClassId + i));
    if (cls == nullptr || !cls->IsGlobal()) continue;
    for (int32_t n = 1; n <= cls->MemberCount(); ++n) ListMember(cls->GetMember(n), Callback);
  }
  return NvxEasyResult::Ok;
}
