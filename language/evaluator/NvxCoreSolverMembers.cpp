// The member iterator: every routine a program can call, for the language
// interface of the module interpreter.

#include "foundation/NvxCodePage.h"
#include "language/values/Nvx02Classes.h"
#include "language/values/Nvx02Values.h"
#include "language/evaluator/NvxCoreSolverNative.h"
#include "language/lexicon/NvxResWords.h"
#include "language/variables/NvxVars.h"

namespace {

// The literal is split after \xFC because the "c" that follows is itself a hex digit: in one piece
// the escape would read on into it. The byte is the code page 1252 form of the letter.
constexpr std::string_view kNoSignature = "*Weder Parameter noch R\xFC" "ckgabewert*";
constexpr std::string_view kProcedureDescription = "Benutzerdefinierte Funktion";
constexpr std::string_view kNoDescription = "No description available";
constexpr uint16_t kClassFilterNone = 0;
constexpr uint16_t kClassFilterNothing = 32;

std::string TypeName(uint16_t Type) { return NvxWideToAnsi(EasyTypeName(Type)); }

// "(a: Integer; var b: String): Real", or the text for neither parameters nor result.
std::string ProcedureSignature(const TNvxEasyProc& Procedure) {
  std::string text;
  // A negative ParamCount counts as 0, and the size of LocalDefs caps the rest: a ParamCount of 3
  // with two LocalDefs lists two parameters and never reads past the vector.
  const auto count = std::min<size_t>(static_cast<size_t>(std::max<int16_t>(Procedure.ParamCount, 0)),
                                      Procedure.LocalDefs.size());
  for (size_t i = 0; i < count; ++i) {
    const TNvxLocalVarDef& parameter = Procedure.LocalDefs[i];
    text += i == 0 ? "(" : "; ";
    if ((parameter.Flags & kVarByReference) != 0) text += "var ";
    text += parameter.Name + ": " + TypeName(parameter.ValueType);
  }
  if (count > 0) text += ")";
  if (Procedure.ResultType != 0) text += ": " + TypeName(static_cast<uint16_t>(Procedure.ResultType));
  return text.empty() ? std::string(kNoSignature) : text;
}

// The member's shown name, "(" its parameters ")" and ": " its result type.
std::string MemberSignature(const TMemberAttributes& Member, const std::string& Shown) {
  std::string text = Shown + "(";
  // Signature[0] holds the result type, so the parameters start at 1. An empty Signature skips the
  // loop and the result, leaving the name with "()".
  for (size_t i = 1; i < Member.Signature.size(); ++i) {
    const TEasyMemberSignature& parameter = Member.Signature[i];
    if (i > 1) text += "; ";
    if (parameter.Mode == kEasyParamByReference) text += "var ";
    if (parameter.Mode == 1) text += "out ";
    text += parameter.Name + ": " + TypeName(parameter.ValueType);
  }
  text += ")";
  if (!Member.Signature.empty() && Member.Signature[0].ValueType != 0)
    text += ": " + TypeName(Member.Signature[0].ValueType);
  return text;
}

bool IsGlobalClass(uint16_t ClassId) {
  const TEasyObjectClass* cls = EasyObjectClasses().GetClass(ClassId);
  return cls != nullptr && cls->IsGlobal();
}

// The next global class after Previous; kPhaseEnd when none. Empty entries
// of the registry are passed over.
int16_t NextGlobalClass(int32_t Previous) {
  // Class ids run without a gap from kFirstClassId, so an empty registry puts last below the first
  // id and the search ends at once.
  const int32_t last = kFirstClassId + EasyObjectClasses().Count() - 1;
  for (int32_t id = Previous + 1; id <= last; ++id)
    if (IsGlobalClass(static_cast<uint16_t>(id))) return static_cast<int16_t>(id);
  return TNvxMemberIterator::kPhaseEnd;
}

} // namespace

// index_ starts at 0 and is raised before each lookup, so the first entry read is 1.
TNvxMemberIterator::TNvxMemberIterator(TNvxCoreVariables* Store, int16_t ClassFilter)
    : store_(Store), classFilter_(ClassFilter), phase_(ClassFilter != kClassFilterNone ? ClassFilter : kPhaseProcedures) {}

// Entry index_ of a class: odd the member's German name, even its English one.
bool TNvxMemberIterator::ClassEntry(uint16_t ClassId) {
  const TEasyObjectClass* cls = EasyObjectClasses().GetClass(ClassId);
  // Each member takes two entries: index_ 1 and 2 both give member 1, 3 and 4 give member 2. With
  // three members, index_ 7 is past the end. An unknown class id ends the listing in the same way.
  if (cls == nullptr || index_ > 2 * cls->MemberCount()) return false;
  const TMemberAttributes& member = cls->GetMember((index_ + 1) / 2);
  Name = index_ % 2 == 1 ? member.Alias : member.Name;
  Signature = MemberSignature(member, Name);
  Description = member.Description.empty() ? std::string(kNoDescription) : member.Description;
  return true;
}

bool TNvxMemberIterator::NextProcedure() {
  ++index_;
  if (store_ == nullptr || index_ > store_->ProcedureCount()) return false;
  const TNvxEasyProc& procedure = *store_->GetProcedure(index_);
  Name = procedure.Name;
  Signature = ProcedureSignature(procedure);
  Description = kProcedureDescription;
  return true;
}

bool TNvxMemberIterator::NextWord() {
  ++index_;
  if (index_ > ResWordCount()) return false;
  Name = ResWordName(index_);
  Signature = ResWordSignature(index_);
  Description = ResWordDescription(index_);
  return true;
}

// With a class filter phase_ is not consulted: index_ alone walks that class. Without one, phase_
// says which list index_ counts in, and from the class phase on it is the class id itself. At the
// end, the three texts keep what the last entry left in them.
int32_t TNvxMemberIterator::Next() {
  if (classFilter_ != kClassFilterNone) {
    if (classFilter_ == kClassFilterNothing) return 0;
    ++index_;
    return ClassEntry(static_cast<uint16_t>(classFilter_)) ? 1 : 0;
  }
  // An exhausted list moves phase_ on and goes round again within the same call, so an empty list
  // does not end the listing early. With a null store, the first call already goes on to the
  // words. index_ must return to 0 at each change, or the next list would lose its first entries.
  for (;;) {
    switch (phase_) {
      case kPhaseEnd: return 0;
      case kPhaseProcedures:
        if (NextProcedure()) return 1;
        phase_ = kPhaseWords;
        index_ = 0;
        break;
      case kPhaseWords:
        if (NextWord()) return 1;
        // NextGlobalClass looks only past the id it is given, so one less than the first id lets
        // the first class take part.
        phase_ = NextGlobalClass(kFirstClassId - 1);
        index_ = 0;
        break;
      default:
        ++index_;
        if (ClassEntry(static_cast<uint16_t>(phase_))) return 1;
        phase_ = NextGlobalClass(phase_);
        index_ = 0;
        break;
    }
  }
}
