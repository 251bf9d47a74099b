// The free-form compiler's names: the steps of resolution in the two orders
// of strict and lax typing, fields with their link paths, tables with their
// brackets; and the helpers the compiler's files share.

#include "foundation/NvxCodePage.h"
#include "foundation/NvxErrors.h"
#include "foundation/NvxString.h"
#include "language/values/Nvx02Classes.h"
#include "language/lexicon/Nvx02Code.h"
#include "language/values/Nvx02Solver.h"
#include "language/values/Nvx02Values.h"
#include "language/compiler/NvxParseInternal.h"
#include "language/lexicon/NvxResWords.h"
#include "language/variables/NvxVars.h"
#include "language/variables/NvxVarsStatistics.h"
#include "storage/NvxColumnKinds.h"
#include "storage/NvxRelation.h"

// ---------------------------------------------------------------------------
// Helpers of the compiler's files

namespace nvxparse {

bool SameWord(std::string_view A, std::string_view B) { return NvxCompareShort(A, B) == 0; }

bool SameWord(std::u16string_view A, std::string_view B) { return SameWord(NvxWideToAnsi(A), B); }

// Decides whether ReservedWord hands a word to Construct. The range test rests on the order of the
// code numbers: whatever lies from NLoop to SumLoop counts as a construct with a bracketed
// argument.
bool IsConstruct(uint8_t Group, uint8_t Number) {
  if (Group == NvxCode::GroupStatistic) return true;
  return Group == 0 && (Number == NvxCode::Print || Number == NvxCode::Choice ||
                        (Number >= NvxCode::NLoop && Number <= NvxCode::SumLoop));
}

// The first signature entry holds the result type. A null member or an empty signature gives 0, so
// lookup results can be passed in unchecked.
uint16_t MemberResultType(const TMemberAttributes* Member) {
  return Member != nullptr && !Member->Signature.empty() ? Member->Signature.front().ValueType : uint16_t{0};
}

std::u16string TName::Whole() const {
  std::u16string whole = Parts.front();
  for (size_t i = 1; i < Parts.size(); ++i) whole += u'.' + Parts[i];
  return whole;
}

// Gives the position behind the first Count parts, counting the dots between them. For "abc.de.f"
// at Start 10, one part ends at 13 and two end at 10 + 3 + 1 + 2 = 16. A braced name cannot be
// consumed in part.
int32_t TName::EndOf(size_t Count) const {
  if (Braced || Count >= Parts.size()) return EndOfAll;
  int32_t end = Start;
  for (size_t i = 0; i < Count; ++i) end += static_cast<int32_t>(Parts[i].size()) + (i > 0 ? 1 : 0);
  return end;
}

// A braced text stays one part, dots included. Otherwise the text is cut at each dot and empty
// pieces are kept: "a..b" gives "a", "" and "b", and "a." ends with an empty part.
TName SplitName(std::u16string_view Text, int32_t Start, int32_t End, bool Braced) {
  TName name;
  name.Start = Start;
  name.EndOfAll = End;
  name.Braced = Braced;
  if (Braced) {
    name.Parts.emplace_back(Text);
    return name;
  }
  size_t from = 0;
  for (size_t dot = Text.find(u'.'); dot != std::u16string_view::npos; dot = Text.find(u'.', from)) {
    name.Parts.emplace_back(Text.substr(from, dot - from));
    from = dot + 1;
  }
  name.Parts.emplace_back(Text.substr(from));
  return name;
}

} // namespace nvxparse

using namespace nvxparse;

// ---------------------------------------------------------------------------
// Name resolution

void TNvxCoreCoder::TFreeForm::Resolve(const nvxparse::TName& Name) {
  // Each step answers kPass when the name is not its own; the first other answer, success or
  // error, ends the search. Strict typing puts variables, procedures and enumeration values ahead
  // of external routines, global members and reserved words, lax typing behind them, so moving a
  // step changes what a doubly used name means.
  const bool strict = coder_.StrictTyping();
  int16_t result = Literal(Name);
  if (result == kPass) result = TypeConversion(Name);
  if (result == kPass) result = MemberOfClass(Name);
  if (result == kPass && strict) result = LanguageNames(Name);
  if (result == kPass) result = ExternalRoutine(Name);
  if (result == kPass) result = GlobalMember(Name);
  if (result == kPass) result = ReservedWord(Name);
  if (result == kPass && !strict) result = LanguageNames(Name);
  if (result == kPass) result = FieldsAndTables(Name);
  if (result == kPass && !strict) result = EnumOfVisibleTable(Name);
  if (result == kPass) Fail(NvxErr::UnknownIdentifier, Name.Whole());
}

// The enumeration value of the field just compiled, a variable, a procedure,
// a user aggregate, and (with strict typing) an enumeration value of any
// visible table.
int16_t TNvxCoreCoder::TFreeForm::LanguageNames(const nvxparse::TName& Name) {
  // Comes first, so behind an enumeration field a value name wins over a variable of the same
  // name.
  int16_t result = EnumOfLastField(Name);
  if (result == kPass) result = Variable(Name);
  if (result == kPass) result = Procedure(Name);
  if (result == kPass) result = UserAggregate(Name);
  if (result == kPass && coder_.StrictTyping()) result = EnumOfVisibleTable(Name);
  return result;
}

int16_t TNvxCoreCoder::TFreeForm::FieldsAndTables(const nvxparse::TName& Name) {
  const bool strict = coder_.StrictTyping();
  // A name that is both a table and a column is the table with strict typing and the column with
  // lax. An ambiguity error from Field is no kPass, so with lax typing the table is then not
  // tried.
  int16_t result = strict ? Table(Name) : Field(Name);
  if (result == kPass) result = strict ? Field(Name) : Table(Name);
  return result;
}

int16_t TNvxCoreCoder::TFreeForm::Literal(const nvxparse::TName& Name) {
  const std::u16string& word = Name.First();
  if (SameWord(word, "NULL")) {
    Emit(NvxCode::Null);
  } else if (SameWord(word, "Ja") || SameWord(word, "True") || SameWord(word, "Nein") || SameWord(word, "False")) {
    Emit(NvxCode::ByteConst);
    Emit(SameWord(word, "Ja") || SameWord(word, "True") ? 1 : 0);
  } else {
    return kPass;
  }
  pos_ = Name.EndOf(1);
  return 0;
}

// Handles "as" followed by a type name. The conversion goes behind the code already written, and
// CurrentType changes so that a member named next is looked up in the new type. An unknown type
// name is an error, not a pass.
int16_t TNvxCoreCoder::TFreeForm::TypeConversion(const nvxparse::TName& Name) {
  if (Name.Parts.size() != 1 || Name.Braced || !SameWord(Name.First(), "as")) return kPass;
  int32_t p = Name.EndOfAll;
  SkipBlanks(p);
  const std::u16string typeName = ReadIdentW(Range(), p, 0);
  const uint16_t type = EasyTypeFromName(NvxWideToAnsi(typeName));
  if (type == 0) return Fail(NvxErr::UnknownVariableType, typeName);
  EmitByteAndWord(coder_.Code, NvxCode::Convert, type);
  coder_.CurrentType = type;
  pos_ = p;
  return 0;
}

// CurrentType decides here. A class type looks the name up among its members and passes if it is
// missing; an OLE object or a value of type Any takes whatever name comes as a late-bound member,
// so the later steps of Resolve do not see it.
int16_t TNvxCoreCoder::TFreeForm::MemberOfClass(const nvxparse::TName& Name) {
  const uint16_t type = coder_.CurrentType;
  const uint16_t classId = EasyTypeToClassId(type);
  if (classId >= kFirstClassId) {
    if (const int32_t member = FindMemberNumber(classId, NvxWideToAnsi(Name.First())); member > 0)
      return Member(classId, member, Name.EndOf(1));
  }
  if (type != kEasyTypeOleObject && type != kEasyTypeAny) return kPass;
  Emit(NvxCode::OleMember);
  if (const int16_t e = EmitWideText(coder_.Code, Name.First())) return Fail(e, u"");
  coder_.CurrentType = kEasyTypeAny;
  int32_t p = Name.EndOf(1);
  return ArgumentsAfter(p);
}

int16_t TNvxCoreCoder::TFreeForm::EnumOfLastField(const nvxparse::TName& Name) {
  TNvxRelation* relation = coder_.EnumColumn > 0 ? coder_.RelationOf(coder_.EnumSlot) : nullptr;
  const int16_t ordinal =
      relation != nullptr ? relation->GetEnumOrdinal(coder_.EnumColumn, NvxWideToAnsi(Name.Whole())) : int16_t{0};
  if (ordinal <= 0) return kPass;
  EmitSmallInteger(coder_.Code, static_cast<uint16_t>(ordinal));
  pos_ = Name.EndOfAll;
  return 0;
}

// Searches slots and then columns in ascending order and takes the first match, so a value name
// that occurs in two tables means the one in the lower slot. That table joins Relations although
// the code written is a plain number.
int16_t TNvxCoreCoder::TFreeForm::EnumOfVisibleTable(const nvxparse::TName& Name) {
  const std::string text = NvxWideToAnsi(Name.Whole());
  for (TNvxRltnIdx slot = kNvxFirstSlot; slot <= kNvxLastSlot; ++slot) {
    TNvxRelation* relation = RltnSetContains(visible_, slot) ? coder_.RelationOf(slot) : nullptr;
    if (relation == nullptr) continue;
    for (int16_t column = 1; column <= relation->ColumnCount(); ++column) {
      if (relation->GetColumnType(column) != ctEnum) continue;
      if (const int16_t ordinal = relation->GetEnumOrdinal(column, text); ordinal > 0) {
        EmitSmallInteger(coder_.Code, static_cast<uint16_t>(ordinal));
        RltnSetInclude(coder_.Relations, slot);
        pos_ = Name.EndOfAll;
        return 0;
      }
    }
  }
  return kPass;
}

int16_t TNvxCoreCoder::TFreeForm::Variable(const nvxparse::TName& Name) {
  TNvxCoreVariables* store = coder_.Store();
  if (store == nullptr) return kPass;
  // The second result tells how many parts of the name the match took. If the first part alone
  // matched, the rest, such as a member, stays unread behind pos_.
  const auto [number, used] =
      WholeOrFirst(Name, [store](const std::string& Text) { return store->FindVariable(Text); });
  if (number <= 0) return kPass;
  if (store->IsArray(number)) {
    EmitByteAndWord(coder_.Code, NvxCode::ArrayElement, static_cast<uint16_t>(number));
    Emit(static_cast<uint8_t>(store->GetArrayDimensionCount(number)));
  } else {
    EmitByteAndWord(coder_.Code, NvxCode::Variable, static_cast<uint16_t>(number));
  }
  coder_.AddVariableDependencies(number);
  const TNvxVariable* variable = store->GetVariable(number);
  coder_.CurrentType = variable != nullptr ? variable->ValueType : uint16_t{0};
  pos_ = Name.EndOf(used);
  return 0;
}

int16_t TNvxCoreCoder::TFreeForm::Procedure(const nvxparse::TName& Name) {
  const TNvxCoreVariables* store = coder_.Store();
  if (store == nullptr) return kPass;
  const auto [number, used] =
      WholeOrFirst(Name, [store](const std::string& Text) { return store->FindProcedure(Text); });
  if (number <= 0) return kPass;
  EmitByteAndWord(coder_.Code, NvxCode::Procedure, static_cast<uint16_t>(number));
  coder_.CurrentType = static_cast<uint16_t>(store->GetProcedureResultType(number));
  pos_ = Name.EndOf(used);
  return 0;
}

// An aggregate becomes a variable found by its key: class number plus compiled arguments. The same
// call written twice shares one variable, and an object is created just for a key that has none
// yet.
int16_t TNvxCoreCoder::TFreeForm::UserAggregate(const nvxparse::TName& Name) {
  const std::string className = NvxWideToAnsi(Name.First());
  const uint16_t classId = AggregateClassId(className);
  TNvxCoreVariables* store = coder_.Store();
  if (classId == 0 || store == nullptr) return kPass;
  int32_t p = Name.EndOf(1);
  int32_t q = p;
  SkipBlanks(q);
  std::string arguments;
  if (At(q) == u'(') {
    // The grammar compiler reads the arguments and resolves bare column names through its own
    // DefaultSlot, so the table in force here has to be handed over first.
    coder_.DefaultSlot = defaultSlot_;
    if (const int16_t e = coder_.ArgumentsAt(q, arguments)) return FailFromGrammar(e);
    p = q;
  }
  std::string key;
  EmitByteAndWord(key, NvxCode::AggregateKey, classId);
  key += arguments;
  const uint16_t resultType = MemberResultType(GetMemberAttributes(classId, FindMemberNumber(classId, "Calculate")));
  int32_t number = store->FindVariableNamed(key);
  const TNvxVariable* variable = number > 0 ? store->GetVariable(number) : nullptr;
  if (variable == nullptr || variable->AsUserAggregate() == nullptr) {
    const int32_t reset = store->FindModuleProcedure(className, "Reset");
    const int32_t calculate = store->FindModuleProcedure(className, "Calculate");
    if (reset <= 0 || calculate <= 0) return Fail(NvxErr::UnknownIdentifier, Name.First());
    TNvxSolverBase* solver = coder_.Evaluator();
    const int32_t object = solver != nullptr ? solver->NewObject(classId) : 0;
    if (object <= 0) return Fail(NvxErr::InvalidObjectReference, u"");
    std::string resetCode;
    std::string stepCode;
    EmitByteAndWord(resetCode, NvxCode::Procedure, static_cast<uint16_t>(reset));
    EmitByteAndWord(stepCode, NvxCode::Procedure, static_cast<uint16_t>(calculate));
    stepCode += arguments;
    number = store->AddVariable(std::make_unique<TNvxUserAggregate>(key, std::move(stepCode), std::move(resetCode),
                                                                    static_cast<uint16_t>(object), resultType));
    if (number < 0) {
      // A refused variable leaves the new object without a user, so it is freed here.
      solver->FreeObject(object);
      return Fail(static_cast<int16_t>(-number), u"");
    }
  }
  EmitByteAndWord(coder_.Code, NvxCode::Variable, static_cast<uint16_t>(number));
  coder_.CurrentType = resultType;
  pos_ = p;
  return 0;
}

int16_t TNvxCoreCoder::TFreeForm::ExternalRoutine(const nvxparse::TName& Name) {
  const int32_t number = coder_.FindExternalRoutine(NvxWideToAnsi(Name.First()));
  if (number <= 0) return kPass;
  EmitByteAndWord(coder_.Code, NvxCode::External, static_cast<uint16_t>(number));
  pos_ = Name.EndOf(1);
  return 0;
}

int16_t TNvxCoreCoder::TFreeForm::GlobalMember(const nvxparse::TName& Name) {
  const int32_t code = FindGlobalMember(NvxWideToAnsi(Name.First()));
  // 0 is a valid code here, unlike the variable and procedure lookups, where 0 means not found.
  if (code < 0) return kPass;
  EmitByteAndWord(coder_.Code, NvxCode::GlobalMember, static_cast<uint16_t>(code));
  const uint16_t resultType = MemberResultType(GetMemberOfCode(static_cast<uint16_t>(code)));
  // Only an object type is taken over, for MemberOfClass to resolve the member that follows.
  if (NvxIsObjectType(resultType)) coder_.CurrentType = resultType;
  pos_ = Name.EndOf(1);
  return 0;
}

int16_t TNvxCoreCoder::TFreeForm::ReservedWord(const nvxparse::TName& Name) {
  uint8_t group = 0;
  uint8_t number = 0;
  if (Name.Braced || !LookupResWord(NvxWideToAnsi(Name.First()), group, number)) return kPass;
  // Must come before Construct, which starts reading at pos_. Braced names were passed on above,
  // so braces let a field carry a reserved word's name.
  pos_ = Name.EndOf(1);
  if (IsConstruct(group, number)) return Construct(group, number, Name.First());
  if (group != 0) Emit(group);
  Emit(number);
  if (group == 0 && number == NvxCode::Default) {
    Emit(0);
    Emit(0);
  }
  afterIn_ = group == 0 && number == NvxCode::In;
  return 0;
}

// Builds a path of slot and column pairs. "a.b" is first tried as table and column; if that fails,
// "a" is taken as a column and "b" as a step along its link. The variable next marks the first
// part not yet used: 2 in the first case, 1 in the second.
int16_t TNvxCoreCoder::TFreeForm::Field(const nvxparse::TName& Name) {
  std::vector<std::pair<TNvxRltnIdx, int16_t>> path;
  const auto& parts = Name.Parts;
  size_t next = 1;
  if (parts.size() >= 2) {
    if (const TNvxRltnIdx table = VisibleTable(parts[0]); table > 0) {
      if (const int16_t column = coder_.ColumnOf(table, parts[1]); column > 0) {
        path.emplace_back(table, column);
        next = 2;
      }
    }
  }
  if (path.empty()) {
    // The default table wins without an ambiguity check; among the other visible tables the column
    // must be unique.
    if (const int16_t column = coder_.ColumnOf(defaultSlot_, parts[0]); column > 0) {
      path.emplace_back(defaultSlot_, column);
    } else {
      for (TNvxRltnIdx slot = kNvxFirstSlot; slot <= kNvxLastSlot; ++slot) {
        if (slot == defaultSlot_ || !RltnSetContains(visible_, slot)) continue;
        const int16_t found = coder_.ColumnOf(slot, parts[0]);
        if (found <= 0) continue;
        if (!path.empty()) return Fail(NvxErr::AmbiguousIdentifier, parts[0]);
        path.emplace_back(slot, found);
      }
      if (path.empty()) return kPass;
    }
  }
  for (; next < parts.size(); ++next) {
    const TNvxColumnDef* def = coder_.RelationOf(path.back().first)->GetColumnDef(path.back().second);
    const TNvxAdlColumnDef* link = NvxAdlColumnDef(def);
    TNvxRltnIdx target = 0;
    if (link != nullptr && def->ColumnType == ctLink) {
      target = static_cast<TNvxRltnIdx>(link->TargetSlot);
    } else if (link != nullptr && def->ColumnType == ctRelation) {
      // A relation column is accepted as the start of a path, not further along it.
      if (path.size() > 1) return Fail(NvxErr::ExpressionTooLongOrDeep, u"");
      target = link->PartnerSlot;
    } else {
      return Fail(NvxErr::SyntaxError, Name.Whole());
    }
    if (coder_.RelationOf(target) == nullptr) return Fail(NvxErr::TableNotFound, NvxAnsiToWide(link->TargetName));
    // A path of n entries has made n - 1 hops, so this lets through exactly MaxLinkHops hops: a
    // path of that many entries may still grow by one.
    if (static_cast<int32_t>(path.size()) > NvxCode::MaxLinkHops) return Fail(NvxErr::ExpressionTooLongOrDeep, u"");
    const int16_t column = coder_.ColumnOf(target, parts[next]);
    if (column <= 0) return Fail(NvxErr::NotAColumn, parts[next]);
    path.emplace_back(target, column);
  }
  coder_.EmitFieldPath(path);
  pos_ = Name.EndOfAll;
  return 0;
}

int16_t TNvxCoreCoder::TFreeForm::Table(const nvxparse::TName& Name) {
  const TNvxRltnIdx slot = VisibleTable(Name.Whole());
  if (slot <= 0) return kPass;
  Emit(NvxCode::Table);
  Emit(static_cast<uint8_t>(slot));
  RltnSetInclude(coder_.Relations, slot);
  coder_.CurrentType = 0;
  pos_ = Name.EndOfAll;
  // An opening bracket directly behind the table makes it the default table for the bracket's
  // text. The former default is stored together with the closer's position, and pos_ stays on the
  // bracket.
  if (At(pos_) != u'(') return 0;
  const int32_t close = MatchingCloser(pos_);
  if (close == 0) return error_;
  checkedTo_ = std::max(checkedTo_, close);
  tableBrackets_.push_back({close, defaultSlot_});
  defaultSlot_ = slot;
  return 0;
}

