#pragma once
// Object classes of the language.
//
// Classes are not written in the language: the host, the engine and outside
// libraries register them at run time in one process-wide registry
// (TEasyObjectClasses, made by NvxStartLanguage). A class's id is 1000 + its
// entry index; unregistering empties the entry, and the next registration
// takes the first empty one. A class whose name begins with ":" is global:
// every solver makes one instance of it, and its members are called by member
// code without naming an object.
//
// Members of a class are numbered 1..n; the parent's members (the parent found
// by name) follow: with n own members, member n + k is the parent's member k,
// and so on up the chain. A member code names a member of a global class in
// 16 bits: (class id - 1000) * 110 + member - 1, and (class id - 1000) * 110 +
// 109 stands for member 0.
//
// The registry and the built-in member list are changed only at start-up,
// shut-down and by host registration calls, on the main thread; compilers and
// solvers read them without a lock.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "language/values/Nvx02UserStack.h"

class TErrorEasyObject;

inline constexpr uint16_t kClassIdNone = 0;
inline constexpr uint16_t kClassIdAny = 32;
inline constexpr uint16_t kFirstClassId = 1000;
inline constexpr int32_t kMemberCodeStride = 110;
inline constexpr int32_t kMemberCodeMemberZero = 109;

// One element of a member's signature: element 0 the result, then the parameters.
struct TEasyMemberSignature {
  std::string Name;
  uint16_t ValueType = 0; // for element 0 the result type, 0 when the member returns nothing
  uint16_t Mode = 0;      // kEasyParamByReference for a VAR parameter
  int32_t Dimensions = 0; // array dimensions, -1 for an open array
};
inline constexpr uint16_t kEasyParamByReference = 2;

struct TMemberAttributes {
  int32_t MemberNumber = 0; // host members: the record's number; built-ins: group * 256 + function number
  std::string Name;         // English name
  std::string Alias;        // German name
  uint8_t IsProperty = 0;
  uint8_t Reserved = 0;
  uint8_t SecondFlag = 0;   // copied from the host record, not read here
  std::vector<TEasyMemberSignature> Signature;
  int32_t RequiredArgCount = 0;
  std::string Description;
};
using TMemberAttributesList = std::vector<TMemberAttributes>;

// ---- objects and classes

// How a caller reaches a member of an object; the numbers are the access flag
// the language hands over.
enum class TEasyMemberAccess : uint8_t {
  Call = 0, // a method call or a property assignment
  Read = 1, // the read of a property's value
};

class TEasyObject {
public:
  TEasyObject(int16_t SessionNumber, uint16_t ClassId) : ClassId(ClassId), SessionNumber(SessionNumber) {}
  virtual ~TEasyObject() = default;
  TEasyObject(const TEasyObject&) = delete;
  TEasyObject& operator=(const TEasyObject&) = delete;

  // Calls a member as Access says. 0 on success. The base does nothing.
  virtual int16_t CallMember(uint16_t MemberNumber, TUserStack& Stack, bool ExtendedMode, TEasyMemberAccess Access);
  // The object as the language's error object; none for an object of another kind.
  virtual TErrorEasyObject* AsErrorObject() noexcept { return nullptr; }

  const uint16_t ClassId;
  uint16_t Handle = 0; // given by the solver
  const int16_t SessionNumber;
};

class TEasyObjectClass {
public:
  // A member name that is no identifier of the language raises ENvxEngine 45
  // with the name. Name and ParentName are cut to 255 characters.
  TEasyObjectClass(std::string_view Name, TMemberAttributesList Members, std::string_view ParentName);
  virtual ~TEasyObjectClass() = default;
  TEasyObjectClass(const TEasyObjectClass&) = delete;
  TEasyObjectClass& operator=(const TEasyObjectClass&) = delete;

  const std::string& Name() const noexcept { return name_; }
  const std::string& ParentName() const noexcept { return parentName_; }
  bool IsGlobal() const noexcept { return !name_.empty() && name_[0] == ':'; }
  int32_t MemberCount() const noexcept { return static_cast<int32_t>(members_.size()); }
  // Member 1..MemberCount; another number fails its precondition.
  const TMemberAttributes& GetMember(int32_t Number) const;
  virtual std::unique_ptr<TEasyObject> CreateObject(int16_t SessionNumber, uint16_t ClassId) const = 0;

private:
  std::string name_;
  std::string parentName_;
  TMemberAttributesList members_;
};

// The language's error object: member 1 its number, 2 its text, 3 the engine
// message of the number with the text as its argument (empty outside 1..188).
class TErrorEasyObject : public TEasyObject {
public:
  using TEasyObject::TEasyObject;
  int16_t CallMember(uint16_t MemberNumber, TUserStack& Stack, bool ExtendedMode, TEasyMemberAccess Access) override;
  TErrorEasyObject* AsErrorObject() noexcept override { return this; }
  void Clear();
  void SetError(int16_t Number, std::u16string_view Text);

  int16_t ErrorNumber = 0;
  std::u16string ErrorText;
};

class TExceptionObjectClass : public TEasyObjectClass {
public:
  using TEasyObjectClass::TEasyObjectClass;
  std::unique_ptr<TEasyObject> CreateObject(int16_t SessionNumber, uint16_t ClassId) const override;
};

// ---- the registry

class TEasyObjectClasses {
public:
  // The class id, or 0 when a class of that name is registered already (the
  // class is then dropped).
  uint16_t Register(std::unique_ptr<TEasyObjectClass> Class);
  void Unregister(std::string_view Name);
  // The class id of a name (case-blind), 0 when none.
  uint16_t IndexOfName(std::string_view Name) const;
  // The class of an id, nullptr outside 1000..999 + Count or for an empty entry.
  const TEasyObjectClass* GetClass(uint16_t ClassId) const;
  // Entries, empty ones included.
  int32_t Count() const noexcept { return static_cast<int32_t>(classes_.size()); }
  // Member MemberNumber of a class in the inherited numbering; nullptr when
  // the chain has no such member.
  const TMemberAttributes* GetMemberAttributes(uint16_t ClassId, int32_t MemberNumber) const;

private:
  std::vector<std::unique_ptr<TEasyObjectClass>> classes_;
};

// The process-wide registry and the built-in member list (below), made by
// NvxStartClassRegistry (the language's start-up: its result is that of
// BuildBuiltinMemberList; a second call while they exist changes nothing) and
// freed by NvxStopClassRegistry. Reading them before the start fails its
// precondition.
int16_t NvxStartClassRegistry();
void NvxStopClassRegistry() noexcept;
bool NvxClassRegistryStarted() noexcept;
TEasyObjectClasses& EasyObjectClasses();

uint16_t RegisterEasyObjectClass(std::unique_ptr<TEasyObjectClass> Class);
void UnregisterEasyObjectClass(std::string_view Name);
uint16_t ClassIdOfName(std::string_view Name);
const TMemberAttributes* GetMemberAttributes(uint16_t ClassId, int32_t MemberNumber);
// The id of the class named as parent, 0 when none.
uint16_t ParentClassId(uint16_t ClassId);
// True for 32 and for a registered class.
bool IsKnownClassId(uint16_t ClassId);
// True when B is 32, false when A is 32 and B is not, else when A is B or one
// of A's ancestors is B.
bool IsClassOrDescendant(uint16_t A, uint16_t B);
// The number of a member (by name or alias, case-blind) in the inherited
// numbering, 0 when no class of the chain has it; when an ancestor has the
// name too, the ancestor's number wins.
int32_t FindMemberNumber(uint16_t ClassId, std::string_view Name);
// The member code of the first member of a global class with that name or
// alias, -1 when none.
int32_t FindGlobalMember(std::string_view Name);
bool IsGlobalMemberCode(int32_t Code);
bool IsMemberNumberOfClass(uint16_t ClassId, int32_t MemberNumber);
// Class id and member number of a member code (remainder 109: member 0).
void DecodeMemberCode(uint16_t Code, uint16_t& ClassId, uint16_t& MemberNumber);
// The member code of a member (1..109, or 0) of a class.
uint16_t EncodeMemberCode(uint16_t ClassId, uint16_t MemberNumber);
// The member a code names, without following parents; nullptr for member 0
// or a member the class does not have.
const TMemberAttributes* GetMemberOfCode(uint16_t Code);
// A class usable as a user aggregate: members "Reset" and "Calculate", the
// latter a method whose result type lies in 1..6. Its id, else 0.
uint16_t AggregateClassId(std::string_view Name);

// ---- member records of the host (642 bytes each)

inline constexpr size_t kHostMemberRecordSize = 642;

struct THostMemberRecord {
  uint16_t Number = 0;
  std::string Name;        // 41 characters, zero-terminated
  std::string GermanName;  // 41
  std::string Parameters;  // 256, a declaration list
  uint16_t RequiredArgCount = 0;
  uint8_t Flags = 0;       // bit 0 property, bit 1 the second flag
  std::string ResultType;  // 41, a type name
  std::string Description; // 257
};

// The one reader and writer of the record's bytes (code page 1252 texts).
THostMemberRecord ReadHostMemberRecord(std::span<const uint8_t, kHostMemberRecordSize> Bytes);
// Texts longer than their fields are cut, leaving room for the terminator.
void WriteHostMemberRecord(const THostMemberRecord& Record, std::span<uint8_t, kHostMemberRecordSize> Bytes);
// The records one after another, as a class's member table.
std::vector<uint8_t> WriteHostMemberRecords(std::span<const THostMemberRecord> Records);

// Attributes of Count host records that lie one after another in Records
// (Count * 642 bytes). 0; -50 for a result type that names no type; minus the
// parser's error for a bad parameter list. The entries built before a failure
// stay in List. Parameter types may name registered classes.
int16_t BuildMemberAttributes(int32_t Count, std::span<const uint8_t> Records, TMemberAttributesList& List);

// ---- built-in functions as members

// Builds the list from the reserved words of kind 1 (function); words whose
// result type or signature cannot be read are skipped, and the result is then
// -50 or minus the parser's error.
int16_t BuildBuiltinMemberList(TMemberAttributesList& List);
// The process-wide list built at start-up.
const TMemberAttributesList& BuiltinMemberList();
// The built-in member group * 256 + function number, nullptr when none.
const TMemberAttributes* GetBuiltinMemberAttributes(uint8_t Group, uint8_t FunctionNumber);
