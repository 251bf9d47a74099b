/*
 * Keeps the process-wide registry of object classes and turns member declarations into signatures
 * that the registry and the built-in function list share. Host records and reserved words both
 * pass through FillSignature, which sets the result type and hands the parameter text to
 * TEasyParser. Lookups start from a class id or a name, and ForEachInChain climbs from a class to
 * its ancestors while the inherited member numbers are added up. Member codes pack a class id and
 * a member number into 16 bits. NvxStartClassRegistry must run before any access to the registry,
 * and the pointers handed out point into registry storage, so they end with the class or the
 * registry.
 */
#include "language/values/Nvx02Classes.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "foundation/NvxCodePage.h"
#include "foundation/NvxCommon.h"
#include "foundation/NvxDynArray.h"
#include "foundation/NvxErrors.h"
#include "foundation/NvxMessages.h"
#include "foundation/NvxShortString.h"
#include "foundation/NvxString.h"
#include "foundation/hvUtils.h"
#include "language/values/EasyPars.h"
#include "language/values/Nvx02Values.h"
#include "language/lexicon/NvxResWords.h"

namespace {

bool SameIdentifier(std::string_view A, std::string_view B) { return NvxCompareShort(A, B) == 0; }

// Cuts names to the length of a short string, so that later comparisons work on the same text that
// was stored.
std::string CutShort(std::string_view Text) { return std::string(Text.substr(0, kShortStringMax)); }

// Walks a class and its ancestors (parents found by name). The walk stops at
// a missing parent and after as many steps as the registry has entries, so a
// chain that names itself cannot loop.
template <class Visit>
void ForEachInChain(const TEasyObjectClasses& Classes, uint16_t ClassId, Visit visit) {
  // An unknown id gives nullptr here and the visitor is not called. The same happens further up:
  // IndexOfName returns 0 for a missing parent, and GetClass(0) is nullptr. The step limit cannot
  // cut a chain without repeats, because such a chain has at most Count classes.
  const TEasyObjectClass* current = Classes.GetClass(ClassId);
  for (int32_t steps = 0; current != nullptr && steps < Classes.Count(); ++steps) {
    if (!visit(*current)) return;
    if (current->ParentName().empty()) return;
    current = Classes.GetClass(Classes.IndexOfName(current->ParentName()));
  }
}

int32_t ChainMemberCount(const TEasyObjectClasses& Classes, uint16_t ClassId) {
  int32_t total = 0;
  ForEachInChain(Classes, ClassId, [&](const TEasyObjectClass& cls) {
    total += cls.MemberCount();
    return true;
  });
  return total;
}

bool MatchesMember(const TMemberAttributes& Member, std::string_view Name) {
  return SameIdentifier(Member.Name, Name) || SameIdentifier(Member.Alias, Name);
}

// ---- host records

std::string ReadField(std::span<const uint8_t> Bytes, size_t Offset, size_t Width) {
  // A field filled to its last byte has no terminator, so the search for the zero stops at Width.
  // The caller must make sure that Offset + Width lies within Bytes.
  const auto* start = reinterpret_cast<const char*>(Bytes.data() + Offset);
  return std::string(start, strnlen(start, Width));
}

void WriteField(std::span<uint8_t> Bytes, size_t Offset, size_t Width, std::string_view Text) {
  // The whole field is zeroed first, so no old bytes remain behind a short text. At most Width - 1
  // characters follow: a field of 41 bytes holds 40 characters and its zero.
  std::memset(Bytes.data() + Offset, 0, Width);
  std::memcpy(Bytes.data() + Offset, Text.data(), std::min(Text.size(), Width - 1));
}

uint16_t ReadWord(std::span<const uint8_t> Bytes, size_t Offset) {
  // The low byte comes first whatever the machine's byte order: the bytes 34 12 (hex) give 0x1234.
  // Reading single bytes also works at an odd offset.
  return static_cast<uint16_t>(Bytes[Offset] | (Bytes[Offset + 1] << 8));
}

void WriteWord(std::span<uint8_t> Bytes, size_t Offset, uint16_t Value) {
  Bytes[Offset] = static_cast<uint8_t>(Value);
  Bytes[Offset + 1] = static_cast<uint8_t>(Value >> 8);
}

// Position and size of a text field in the 642-byte host record. The fields are addressed by
// offset and not through a struct, so compiler padding cannot shift them.
struct TField {
  size_t Offset;
  size_t Width;
};
constexpr size_t kNumberAt = 0;
constexpr TField kName{2, 41};
constexpr TField kGermanName{43, 41};
constexpr TField kParameters{84, 256};
constexpr size_t kRequiredArgCountAt = 340;
constexpr size_t kFlagsAt = 342;
constexpr TField kResultType{344, 41};
constexpr TField kDescription{385, 257};
// Ties the last field to the record size: 385 + 257 = 642. Offsets before it are not checked here,
// so a change of width must be carried through by hand, as in 2 + 41 = 43 and 43 + 41 = 84.
static_assert(kDescription.Offset + kDescription.Width == kHostMemberRecordSize);

// The parameters of a declaration list as signature elements; 0 or minus the
// parser's error. Registered class names are types too.
int16_t ParseSignatureParameters(std::string_view Declaration, std::vector<TEasyMemberSignature>& Signature) {
  // The type names are collected anew for each declaration, so a class registered a moment ago can
  // already be used as a parameter type. AddClass keeps the first meaning of a name, so a class
  // cannot replace a basic type of the same name.
  TEasyParser parser;
  const TEasyObjectClasses& classes = EasyObjectClasses();
  for (int32_t i = 0; i < classes.Count(); ++i) {
    const auto id = static_cast<uint16_t>(kFirstClassId + i);
    if (const TEasyObjectClass* cls = classes.GetClass(id)) parser.Context.AddClass(cls->Name(), static_cast<int16_t>(id));
  }
  // The item size must be that of TEasyParamRecord, because the parser adds whole records and
  // GetItem copies them back out below.
  TDynArray params(8, sizeof(TEasyParamRecord));
  try {
    parser.SetInput(Declaration);
    parser.Start();
    parser.ParseParameterList(params);
    if (parser.Token != kEasyTokEnd) return -NvxErr::EndprocExpected; // text after the list
  } catch (const EParser& e) {
    // Only the message number survives; line, column and argument of the exception are dropped.
    // Signature has not been touched yet, so a failed parse adds no parameters to it.
    return static_cast<int16_t>(-e.Code);
  }
  for (int32_t i = 0; i < params.Count(); ++i) {
    TEasyParamRecord record;
    params.GetItem(i, &record);
    // An open array arrives as one bound of -1 and becomes Dimensions -1. One bound with another
    // value gives 1, and no bounds give 0.
    const bool openArray = record.BoundCount == 1 && record.Bounds[0] == -1;
    // The parser carries value types as signed 16-bit numbers. Casting back to unsigned restores
    // class ids above 32767, which were negative in between.
    Signature.push_back({std::string(record.NameText()), static_cast<uint16_t>(record.ValueType),
                         static_cast<uint16_t>(record.ByReference ? kEasyParamByReference : 0),
                         openArray ? -1 : record.BoundCount});
  }
  return 0;
}

// The result type a member declares: 0 for none, kEasyTypeAny for "Variant"
// (a function whose result type depends on its arguments), else the type of
// that name; 0xFFFF for a name that names no type.
uint16_t ResultTypeOfName(std::string_view ResultType) {
  if (ResultType.empty()) return 0;
  // Tested before the type lookup, because "Variant" stands here for a result type that is left
  // open and not for a type to be looked up.
  if (NvxCompareShort("Variant", ResultType) == 0) return kEasyTypeAny;
  const uint16_t type = EasyTypeFromName(ResultType);
  // A lookup result of 0 cannot be passed on, since 0 already means that the member returns
  // nothing; 0xFFFF keeps the two cases apart.
  return type == 0 ? 0xFFFF : type;
}

// The attributes of one member: its result type and parameters. 0, -50 for a
// result type that names no type, or minus the parser's error.
int16_t FillSignature(std::string_view ResultType, std::string_view Parameters, TMemberAttributes& Member) {
  const uint16_t resultType = ResultTypeOfName(ResultType);
  if (resultType == 0xFFFF) return -NvxErr::UnknownIdentifier;
  // Puts the result at element 0 and discards earlier content. Parameters are appended after it,
  // so parameter k is Signature[k].
  Member.Signature.assign(1, TEasyMemberSignature{"", resultType, 0, 0});
  // A trailing "..." (Choice) stands for any further arguments: the listed
  // parameters are the fixed ones.
  constexpr std::string_view kMore = "...";
  if (Parameters.ends_with(kMore)) {
    Parameters.remove_suffix(kMore.size());
    // Removes the separators that stood before the dots: "x, y: Integer; ..." becomes "x, y:
    // Integer". A separator left at the end would reach the parser as the start of a further
    // group.
    while (!Parameters.empty() && (Parameters.back() == ' ' || Parameters.back() == ';' || Parameters.back() == ','))
      Parameters.remove_suffix(1);
  }
  // A closing parenthesis that ends the list is taken as the list's end: host
  // tables write it after the last parameter without an opening one.
  if (Parameters.ends_with(')')) {
    // Runs after the dots are gone, so a parenthesis in front of them is found too. One
    // parenthesis is removed, then the blanks before it: "x: Integer )" becomes "x: Integer".
    Parameters.remove_suffix(1);
    while (!Parameters.empty() && Parameters.back() == ' ') Parameters.remove_suffix(1);
  }
  // An empty list is valid and skips the parser; the signature then holds the result element
  // alone.
  return Parameters.empty() ? 0 : ParseSignatureParameters(Parameters, Member.Signature);
}

} // namespace

// ---- objects and classes

int16_t TEasyObject::CallMember(uint16_t, TUserStack&, bool, TEasyMemberAccess) { return 0; }

TEasyObjectClass::TEasyObjectClass(std::string_view Name, TMemberAttributesList Members, std::string_view ParentName)
    : name_(CutShort(Name)), parentName_(CutShort(ParentName)), members_(std::move(Members)) {
  // Checks members_ because the parameter has been moved from. Only Name is checked, not Alias. A
  // failure raises out of the constructor, so no class with a bad member name comes into being.
  for (const TMemberAttributes& member : members_) {
    if (!IsEasyIdentifier(member.Name)) NvxRaiseEngineError(NvxErr::TextNotAllowedHere, NvxAnsiToWide(member.Name));
  }
}

// Counts the class's own members only. Numbers in the inherited numbering belong to
// TEasyObjectClasses::GetMemberAttributes.
const TMemberAttributes& TEasyObjectClass::GetMember(int32_t Number) const {
  hvPrecondition(Number >= 1 && Number <= MemberCount(), "member number outside the class");
  return members_[Number - 1];
}

// Answers through the result cell of the stack and returns an engine error number. A method call
// and a property read are served alike, since the access argument is ignored. A member number
// outside 1..3 returns 0 and leaves the cell as it was.
int16_t TErrorEasyObject::CallMember(uint16_t MemberNumber, TUserStack& Stack, bool, TEasyMemberAccess) {
  TUserStackCell& result = Stack[kUserStackResult];
  switch (MemberNumber) {
  case 1:
    ClearUserStackCell(result);
    result.Kind = kCellInt64;
    result.Flags = kCellPlain;
    result.SetInt64(ErrorNumber);
    return 0;
  case 2:
  case 3: {
    const std::u16string text = MemberNumber == 2 ? ErrorText
                                : ErrorNumber >= 1 && ErrorNumber <= kNvxEngineMessageCount
                                    ? NvxFormatEngineMessageW(ErrorNumber, ErrorText)
                                    : std::u16string();
    // A cell that already holds plain text keeps its buffer for the new text. Any other cell,
    // including one that owns an array, is cleared first and then marked as text.
    if (result.Kind != kCellText || (result.Flags & kCellOwnsArray) != 0) {
      ClearUserStackCell(result);
      result.Kind = kCellText;
      result.Flags = kCellPlain;
    }
    char16_t* buffer = result.TextBuffer();
    const int16_t error = SetWideResult(buffer, text, 0);
    // The pointer is stored after SetWideResult and before the error is returned, so the cell
    // holds the current buffer on failure too.
    result.SetPointer(buffer);
    return error;
  }
  default:
    return 0;
  }
}

// Number 0 is the state without an error; member 3 then gives an empty text.
void TErrorEasyObject::Clear() {
  ErrorNumber = 0;
  ErrorText.clear();
}

void TErrorEasyObject::SetError(int16_t Number, std::u16string_view Text) {
  ErrorNumber = Number;
  ErrorText = Text.substr(0, kShortStringMax);
}

std::unique_ptr<TEasyObject> TExceptionObjectClass::CreateObject(int16_t SessionNumber, uint16_t ClassId) const {
  return std::make_unique<TErrorEasyObject>(SessionNumber, ClassId);
}

// ---- the registry

uint16_t TEasyObjectClasses::Register(std::unique_ptr<TEasyObjectClass> Class) {
  hvPrecondition(Class != nullptr, "no class to register");
  // Checked before an entry is chosen, so a duplicate name changes nothing. Class is owned by this
  // call and is destroyed on each early return.
  if (IndexOfName(Class->Name()) != 0) return 0;
  auto empty = std::find(classes_.begin(), classes_.end(), nullptr);
  if (empty == classes_.end()) {
    // Keeps the id within 16 bits: at most 64535 entries are made, and the last id is 65534.
    if (classes_.size() >= size_t(UINT16_MAX - kFirstClassId)) return 0;
    empty = classes_.insert(classes_.end(), nullptr);
  }
  *empty = std::move(Class);
  return static_cast<uint16_t>(kFirstClassId + (empty - classes_.begin()));
}

void TEasyObjectClasses::Unregister(std::string_view Name) {
  const uint16_t id = IndexOfName(Name);
  // The entry stays in place, empty, so the ids of the other classes do not move. The class is
  // destroyed here, which ends all pointers to it and to its attributes, and a later registration
  // may receive the same id.
  if (id != 0) classes_[id - kFirstClassId].reset();
}

// Returns a class id and not a position, in spite of its name; subtract kFirstClassId to index
// classes_.
uint16_t TEasyObjectClasses::IndexOfName(std::string_view Name) const {
  for (size_t i = 0; i < classes_.size(); ++i) {
    if (classes_[i] != nullptr && SameIdentifier(classes_[i]->Name(), Name))
      return static_cast<uint16_t>(kFirstClassId + i);
  }
  return 0;
}

const TEasyObjectClass* TEasyObjectClasses::GetClass(uint16_t ClassId) const {
  if (ClassId < kFirstClassId || ClassId - kFirstClassId >= Count()) return nullptr;
  return classes_[ClassId - kFirstClassId].get();
}

const TMemberAttributes* TEasyObjectClasses::GetMemberAttributes(uint16_t ClassId, int32_t MemberNumber) const {
  if (MemberNumber < 1) return nullptr;
  const TMemberAttributes* found = nullptr;
  int32_t passed = 0;
  ForEachInChain(*this, ClassId, [&](const TEasyObjectClass& cls) {
    // Passed counts the members of the classes already left behind. With 3 own members and 5 in
    // the parent, number 7 fails 7 <= 3, passed becomes 3, and 7 - 3 = 4 selects the parent's
    // member 4.
    if (MemberNumber - passed <= cls.MemberCount()) {
      found = &cls.GetMember(MemberNumber - passed);
      return false;
    }
    passed += cls.MemberCount();
    return true;
  });
  return found;
}

uint16_t RegisterEasyObjectClass(std::unique_ptr<TEasyObjectClass> Class) {
  return EasyObjectClasses().Register(std::move(Class));
}

void UnregisterEasyObjectClass(std::string_view Name) { EasyObjectClasses().Unregister(Name); }

uint16_t ClassIdOfName(std::string_view Name) { return EasyObjectClasses().IndexOfName(Name); }

const TMemberAttributes* GetMemberAttributes(uint16_t ClassId, int32_t MemberNumber) {
  return EasyObjectClasses().GetMemberAttributes(ClassId, MemberNumber);
}

uint16_t ParentClassId(uint16_t ClassId) {
  const TEasyObjectClass* cls = EasyObjectClasses().GetClass(ClassId);
  if (cls == nullptr || cls->ParentName().empty()) return 0;
  // The parent is looked up by name on each call, so it may be registered after its child; until
  // then the result is 0.
  return EasyObjectClasses().IndexOfName(cls->ParentName());
}

bool IsKnownClassId(uint16_t ClassId) {
  return ClassId == kClassIdAny || EasyObjectClasses().GetClass(ClassId) != nullptr;
}

bool IsClassOrDescendant(uint16_t A, uint16_t B) {
  if (B == kClassIdAny) return true;
  if (A == kClassIdAny) return false;
  // Equal ids match without a look at the registry, so this holds for an unregistered id too. An
  // unregistered B that differs from A leaves target null, which no visited class equals.
  if (A == B) return true;
  bool found = false;
  const TEasyObjectClass* target = EasyObjectClasses().GetClass(B);
  ForEachInChain(EasyObjectClasses(), A, [&](const TEasyObjectClass& cls) {
    found = &cls == target;
    return !found;
  });
  return found;
}

int32_t FindMemberNumber(uint16_t ClassId, std::string_view Name) {
  int32_t number = 0;
  int32_t passed = 0;
  ForEachInChain(EasyObjectClasses(), ClassId, [&](const TEasyObjectClass& cls) {
    for (int32_t m = 1; m <= cls.MemberCount(); ++m) {
      // The search goes on after a hit, so the last match wins, within one class as well as along
      // the chain. With 3 own members, "Reset" as own member 2 and as the parent's member 1 gives
      // 3 + 1 = 4.
      if (MatchesMember(cls.GetMember(m), Name)) number = passed + m;
    }
    passed += cls.MemberCount();
    return true;
  });
  return number;
}

int32_t FindGlobalMember(std::string_view Name) {
  const TEasyObjectClasses& classes = EasyObjectClasses();
  for (int32_t i = 0; i < classes.Count(); ++i) {
    const auto id = static_cast<uint16_t>(kFirstClassId + i);
    const TEasyObjectClass* cls = classes.GetClass(id);
    if (cls == nullptr || !cls->IsGlobal()) continue;
    // The limit of 109 is the highest member number that EncodeMemberCode accepts; members beyond
    // it cannot be reached by code. Parents are not searched, because a code names a class's own
    // members.
    for (int32_t m = 1; m <= std::min(cls->MemberCount(), kMemberCodeMemberZero); ++m) {
      if (MatchesMember(cls->GetMember(m), Name)) return EncodeMemberCode(id, static_cast<uint16_t>(m));
    }
  }
  return -1;
}

bool IsGlobalMemberCode(int32_t Code) {
  if (Code < 0) return false;
  const TEasyObjectClasses& classes = EasyObjectClasses();
  // Compared before the cast to 16 bits, so a large Code cannot wrap around to the id of an
  // existing class.
  if (Code / kMemberCodeStride >= classes.Count()) return false;
  const TEasyObjectClass* cls = classes.GetClass(static_cast<uint16_t>(kFirstClassId + Code / kMemberCodeStride));
  // The remainder is the member number less 1, hence the strict comparison. The remainder 109 of
  // member 0 fails it for a class with fewer than 110 members.
  return cls != nullptr && cls->IsGlobal() && Code % kMemberCodeStride < cls->MemberCount();
}

bool IsMemberNumberOfClass(uint16_t ClassId, int32_t MemberNumber) {
  return MemberNumber >= 1 && MemberNumber <= ChainMemberCount(EasyObjectClasses(), ClassId);
}

void DecodeMemberCode(uint16_t Code, uint16_t& ClassId, uint16_t& MemberNumber) {
  // Reverses EncodeMemberCode: 222 / 110 = 2 gives class 1002, and the remainder 2 gives member 3.
  // The class id is computed only; whether such a class is registered must be asked separately.
  ClassId = static_cast<uint16_t>(Code / kMemberCodeStride + kFirstClassId);
  const int32_t rest = Code % kMemberCodeStride;
  MemberNumber = static_cast<uint16_t>(rest == kMemberCodeMemberZero ? 0 : rest + 1);
}

uint16_t EncodeMemberCode(uint16_t ClassId, uint16_t MemberNumber) {
  hvPrecondition(ClassId >= kFirstClassId && MemberNumber <= kMemberCodeMemberZero, "no member code for this member");
  const int32_t rest = MemberNumber == 0 ? kMemberCodeMemberZero : MemberNumber - 1;
  // Member 3 of class 1002 becomes 2 * 110 + 2 = 222, and its member 0 becomes 2 * 110 + 109 =
  // 329.
  const int32_t code = (ClassId - kFirstClassId) * kMemberCodeStride + rest;
  // Codes run out long before class ids do: 595 * 110 + 85 = 65535, so class 1595 reaches only
  // member 86 and later classes have no codes.
  hvPrecondition(code <= UINT16_MAX, "member code beyond 16 bits");
  return static_cast<uint16_t>(code);
}

const TMemberAttributes* GetMemberOfCode(uint16_t Code) {
  uint16_t classId = 0;
  uint16_t member = 0;
  DecodeMemberCode(Code, classId, member);
  const TEasyObjectClass* cls = EasyObjectClasses().GetClass(classId);
  // Does not ask whether the class is global; callers that need this use IsGlobalMemberCode.
  if (cls == nullptr || member == 0 || member > cls->MemberCount()) return nullptr;
  return &cls->GetMember(member);
}

uint16_t AggregateClassId(std::string_view Name) {
  const uint16_t id = ClassIdOfName(Name);
  if (id == 0 || FindMemberNumber(id, "Reset") == 0) return 0;
  // When "Calculate" is missing, its number is 0, for which GetMemberAttributes returns nullptr,
  // so one test below covers both. Both members may be inherited.
  const TMemberAttributes* calculate = GetMemberAttributes(id, FindMemberNumber(id, "Calculate"));
  if (calculate == nullptr || calculate->IsProperty != 0 || calculate->Signature.empty()) return 0;
  const uint16_t result = calculate->Signature[0].ValueType;
  return result >= kEasyTypeInteger && result <= kEasyTypeDateTime ? id : 0;
}

// ---- host records

THostMemberRecord ReadHostMemberRecord(std::span<const uint8_t, kHostMemberRecordSize> Bytes) {
  THostMemberRecord record;
  record.Number = ReadWord(Bytes, kNumberAt);
  record.Name = ReadField(Bytes, kName.Offset, kName.Width);
  record.GermanName = ReadField(Bytes, kGermanName.Offset, kGermanName.Width);
  record.Parameters = ReadField(Bytes, kParameters.Offset, kParameters.Width);
  record.RequiredArgCount = ReadWord(Bytes, kRequiredArgCountAt);
  record.Flags = Bytes[kFlagsAt];
  record.ResultType = ReadField(Bytes, kResultType.Offset, kResultType.Width);
  record.Description = ReadField(Bytes, kDescription.Offset, kDescription.Width);
  return record;
}

void WriteHostMemberRecord(const THostMemberRecord& Record, std::span<uint8_t, kHostMemberRecordSize> Bytes) {
  // Also gives a fixed value to byte 343, between the flags and the result type, which no field
  // covers.
  std::fill(Bytes.begin(), Bytes.end(), 0);
  WriteWord(Bytes, kNumberAt, Record.Number);
  WriteField(Bytes, kName.Offset, kName.Width, Record.Name);
  WriteField(Bytes, kGermanName.Offset, kGermanName.Width, Record.GermanName);
  WriteField(Bytes, kParameters.Offset, kParameters.Width, Record.Parameters);
  WriteWord(Bytes, kRequiredArgCountAt, Record.RequiredArgCount);
  Bytes[kFlagsAt] = Record.Flags;
  WriteField(Bytes, kResultType.Offset, kResultType.Width, Record.ResultType);
  WriteField(Bytes, kDescription.Offset, kDescription.Width, Record.Description);
}

std::vector<uint8_t> WriteHostMemberRecords(std::span<const THostMemberRecord> Records) {
  // Sized once in advance, so each record is written into its own 642-byte slice; no records give
  // an empty vector.
  std::vector<uint8_t> bytes(Records.size() * kHostMemberRecordSize);
  for (size_t i = 0; i < Records.size(); ++i)
    WriteHostMemberRecord(Records[i], std::span<uint8_t, kHostMemberRecordSize>(bytes.data() + i * kHostMemberRecordSize,
                                                                               kHostMemberRecordSize));
  return bytes;
}

int16_t BuildMemberAttributes(int32_t Count, std::span<const uint8_t> Records, TMemberAttributesList& List) {
  hvPrecondition(Count >= 0 && Records.size() >= size_t(Count) * kHostMemberRecordSize,
                 "fewer member records than counted");
  List.clear();
  List.reserve(size_t(Count));
  for (int32_t i = 0; i < Count; ++i) {
    const THostMemberRecord record =
        ReadHostMemberRecord(Records.subspan(size_t(i) * kHostMemberRecordSize).first<kHostMemberRecordSize>());
    TMemberAttributes member;
    // Kept as the host gave it. The registry finds members by their position in the list and not
    // by this number, so the order of the records decides.
    member.MemberNumber = record.Number;
    member.Name = record.Name;
    member.Alias = record.GermanName;
    // Bit 0 and bit 1 are split into separate fields of 0 or 1: flags 2 gives IsProperty 0 and
    // SecondFlag 1.
    member.IsProperty = record.Flags & 1;
    member.SecondFlag = (record.Flags >> 1) & 1;
    member.RequiredArgCount = record.RequiredArgCount;
    member.Description = record.Description;
    const int16_t error = FillSignature(record.ResultType, record.Parameters, member);
    // The failing member is not added, so after an error the size of List is the zero-based index
    // of the record that failed.
    if (error != 0) return error;
    List.push_back(std::move(member));
  }
  return 0;
}

// ---- built-in functions as members

int16_t BuildBuiltinMemberList(TMemberAttributesList& List) {
  List.clear();
  int16_t result = 0;
  for (int32_t i = 1; i <= ResWordCount(); ++i) {
    const TNvxResWord& word = ResWordAt(i);
    if (word.Kind != kResWordKindFunction) continue;
    TMemberAttributes member;
    // Group 2 with function 5 gives 2 * 256 + 5 = 517. GetBuiltinMemberAttributes builds the same
    // number, so both must change together.
    member.MemberNumber = word.Group * 256 + word.FunctionNumber;
    member.Name = std::string(word.Name);
    member.Alias = member.Name;
    member.RequiredArgCount = word.MinArgCount;
    member.Description = std::string(word.Description);
    const int16_t error = FillSignature(word.ResultType, word.Signature, member);
    if (error != 0) {
      // Unlike BuildMemberAttributes, one unreadable word does not end the run. With several
      // failures the error of the last one is returned.
      result = error;
      continue;
    }
    List.push_back(std::move(member));
  }
  return result;
}

const TMemberAttributes* GetBuiltinMemberAttributes(uint8_t Group, uint8_t FunctionNumber) {
  const int32_t number = Group * 256 + FunctionNumber;
  for (const TMemberAttributes& member : BuiltinMemberList()) {
    if (member.MemberNumber == number) return &member;
  }
  return nullptr;
}

// ---------------------------------------------------------------------------
// The process-wide registry

namespace {

// Holds both lists in one object, so they are created and freed together.
struct TClassRegistry {
  TEasyObjectClasses Classes;
  TMemberAttributesList BuiltinMembers;
};

// Null means not started; the accessors below reach it through Registry, which checks this.
std::unique_ptr<TClassRegistry> registry;

TClassRegistry& Registry() {
  hvPrecondition(registry != nullptr, "the language core is not started (NvxStartLanguage)");
  return *registry;
}

} // namespace

int16_t NvxStartClassRegistry() {
  // Returns 0 even if the first start reported an error, since that start left the registry in
  // place.
  if (registry != nullptr) return 0;
  // Must be set before the list is built: parsing a signature calls EasyObjectClasses, whose
  // precondition needs the registry. No class is registered at this point, so built-in signatures
  // find no class names.
  registry = std::make_unique<TClassRegistry>();
  return BuildBuiltinMemberList(registry->BuiltinMembers);
}

// Ends every reference and pointer taken from the registry. Stopping twice does no harm, and a new
// start begins with no classes.
void NvxStopClassRegistry() noexcept { registry.reset(); }

// Looks at the pointer directly and not through Registry, so it can be asked before the start.
bool NvxClassRegistryStarted() noexcept { return registry != nullptr; }

TEasyObjectClasses& EasyObjectClasses() { return Registry().Classes; }

const TMemberAttributesList& BuiltinMemberList() { return Registry().BuiltinMembers; }
