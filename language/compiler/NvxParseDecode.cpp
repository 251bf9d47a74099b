// Byte code back as text, for error messages and displays, and the compile
// errors recorded in the session's services.
//
// The decoder prints one item at a time: punctuation and operators as their
// signs, constants as literals, references by name ("<unknown ...>" for what
// is gone), reserved words as words, and the sub-codes of constructs in line.
// Every operand is skipped whole, so no inline byte is read as an item; the
// text stops at 255 characters, and damaged code ends it where the damage
// begins.

#include <algorithm>

#include "foundation/NvxCodePage.h"
#include "foundation/NvxDate.h"
#include "foundation/NvxString.h"
#include "language/values/Nvx02Classes.h"
#include "language/lexicon/Nvx02Code.h"
#include "language/values/Nvx02Values.h"
#include "language/external/NvxExtCalls.h"
#include "language/compiler/NvxParse.h"
#include "language/compiler/NvxParseInternal.h"
#include "language/lexicon/NvxResWords.h"
#include "language/variables/NvxVars.h"
#include "storage/NvxRelation.h"
#include "storage/NvxServices.h"

using namespace nvxparse;

namespace {

constexpr size_t kMaxDecodedText = 255;
// Variables whose names are code print their code; damaged names that name
// each other stop at this depth.
constexpr int32_t kMaxNameNesting = 8;

// Comparison words print with a blank on both sides.
bool IsComparisonWord(uint8_t Number) { return Number >= NvxCode::From && Number <= NvxCode::In; }

// Walks byte code by 1-based positions and appends each item's text to Text. An item that fails
// ends the Range it was met in. currentType_ is handed from item to item, as it gives a following
// property or method number its class. Code held in a variable's name goes to a nested decoder,
// whose stop of 0 matches no position, so it leaves errorPosition_ alone.
class TDecoder {
public:
  TDecoder(TNvxCoreCoder& Coder, TNvxCompileContext& Session, std::string_view Code, uint16_t ClassType,
           int32_t StopPosition, int32_t& ErrorPosition, int32_t Nesting = 0)
      : coder_(Coder), session_(Session), code_(Code), stop_(StopPosition), errorPosition_(ErrorPosition),
        currentType_(ClassType), nesting_(Nesting) {}

  // Decodes the items from From up to (not including) To.
  void Range(int32_t From, int32_t To);
  std::string Text;

private:
  bool Full() const { return Text.size() >= kMaxDecodedText; }
  // Cuts the piece to the room left: with 250 characters in Text, a piece of 10 adds 5. The min
  // keeps the unsigned subtraction from wrapping round.
  void Put(std::string_view Piece) { Text.append(Piece.substr(0, kMaxDecodedText - std::min(Text.size(), kMaxDecodedText))); }
  // One item at Pos; false when the code is damaged there.
  bool Item(int32_t& Pos);
  bool Constant(int32_t& Pos);
  bool Reference(int32_t& Pos, uint8_t Kind);
  bool Word(int32_t& Pos, uint8_t Kind);
  bool LinkPath(int32_t& Pos);
  void VariableName(uint16_t Number);
  void PutMember(const TMemberAttributes* Member);
  TNvxCoreVariables* Store() const { return TNvxCoreVariables::Of(session_.Services()); }

  TNvxCoreCoder& coder_;
  TNvxCompileContext& session_;
  std::string_view code_;
  const int32_t stop_;
  int32_t& errorPosition_;
  bool stopSeen_ = false;
  uint16_t currentType_;
  const int32_t nesting_;
};

// To is exclusive and may be at most one past the last byte, because Item reads its first byte
// without a bound test of its own.
void TDecoder::Range(int32_t From, int32_t To) {
  for (int32_t pos = From; pos < To && !Full();) {
    if (pos == stop_ && !stopSeen_) {
      // The length so far is the 0-based offset at which the stopped item's text begins. If the
      // stop lies inside an operand, or the text fills up or breaks off first, the caller's value
      // stays as it was.
      errorPosition_ = static_cast<int32_t>(Text.size());
      stopSeen_ = true;
    }
    if (!Item(pos)) return;
  }
}

// Single-byte items leave the switch by break and share the increment at the end; items with
// operands return on their own, with Pos already moved by their reader.
bool TDecoder::Item(int32_t& Pos) {
  const auto kind = static_cast<uint8_t>(code_[size_t(Pos - 1)]);
  switch (kind) {
  case NvxCode::Bang:
  case NvxCode::Open:
  case NvxCode::Close:
  case NvxCode::Colon:
  case NvxCode::Semicolon:
  case NvxCode::CloseBracket:
  case NvxCode::OpenBrace:
  case NvxCode::CloseBrace:
  case NvxCode::OpenBracket:
  case NvxCode::MemberStep: Put(std::string(1, static_cast<char>(kind))); break;
  case NvxCode::Multiply:
  case NvxCode::Plus:
  case NvxCode::Minus:
  case NvxCode::Divide: Put(std::string{' ', static_cast<char>(kind), ' '}); break;
  case NvxCode::And: Put(", "); break;
  case NvxCode::Less: Put("<"); break;
  case NvxCode::LessEqual: Put("<="); break;
  case NvxCode::Equal: Put("="); break;
  case NvxCode::NotEqual: Put("<>"); break;
  case NvxCode::GreaterEqual: Put(">="); break;
  case NvxCode::Greater: Put(">"); break;
  case NvxCode::Assign: Put(":="); break;
  case NvxCode::LinkPath: return LinkPath(Pos);
  case NvxCode::SkipMarker: return SkipCodeItem(code_, Pos) == 0;
  case NvxCode::RealConst:
  case NvxCode::StringConst:
  case NvxCode::Int64Const:
  case NvxCode::WordConst:
  case NvxCode::ByteConst:
  case NvxCode::TimeConst:
  case NvxCode::DateConst:
  case NvxCode::DateTimeConst: return Constant(Pos);
  case NvxCode::Table:
  case NvxCode::Field:
  case NvxCode::VariableRead:
  case NvxCode::ArrayElement:
  case NvxCode::Variable:
  case NvxCode::Property:
  case NvxCode::Method:
  case NvxCode::OleMember:
  case NvxCode::Procedure:
  case NvxCode::External:
  case NvxCode::GlobalMember:
  case NvxCode::Embedded: return Reference(Pos, kind);
  case NvxCode::Choice: {
    TNvxChoiceTable table;
    if (ReadChoiceTable(code_, Pos, table) != 0) return false;
    Put("Choice ");
    return true;
  }
  case NvxCode::ChoiceTable: Put("Choice "); break;
  // The marker has one operand byte. Pos may end one past the code: in 10 bytes a marker at 9
  // gives 11 and passes, one at 10 gives 12 and is damage.
  case NvxCode::NLoopMarker: Pos += 2; return Pos <= static_cast<int32_t>(code_.size()) + 1;
  default: return Word(Pos, kind);
  }
  ++Pos;
  return true;
}

bool TDecoder::Constant(int32_t& Pos) {
  const auto kind = static_cast<uint8_t>(code_[size_t(Pos - 1)]);
  TNvxVariant value;
  if (kind == NvxCode::DateConst) {
    int32_t pos = Pos + 1;
    int32_t packed = 0;
    if (ReadCodeInt32(code_, pos, packed) != 0) return false;
    // A negative packed date prints nothing, but its bytes are consumed and decoding goes on
    // behind it.
    if (packed >= 0) Put(NvxDateToStr(packed));
    Pos = pos;
    return true;
  }
  if (ReadCodeConstant(code_, Pos, value) != 0) return false;
  switch (kind) {
  case NvxCode::RealConst: Put(NvxFloatToShortStr(value.Real())); break;
  case NvxCode::StringConst: {
    std::string text = NvxWideToAnsi(value.Text());
    std::replace(text.begin(), text.end(), '\t', ' ');
    Put("'" + text + "'");
    break;
  }
  case NvxCode::TimeConst: Put(NvxTicksToStr(value.Ticks(), TNvxTimePrecision::Seconds)); break;
  case NvxCode::DateTimeConst: Put(NvxTimeStampToStr(value.TimeStamp(), TNvxTimePrecision::Seconds)); break;
  default: Put(std::to_string(value.Integer())); break;
  }
  return true;
}

// Reads through a local pos and moves Pos only when the whole operand was there. A well-formed
// reference that leads to nothing, such as a table no longer open, still returns true, so the
// items after it are shown.
bool TDecoder::Reference(int32_t& Pos, uint8_t Kind) {
  int32_t pos = Pos + 1;
  if (Kind == NvxCode::Table) {
    uint8_t slot = 0;
    if (ReadCodeByte(code_, pos, slot) != 0) return false;
    const TNvxRelation* relation = session_.RelationBySlot(slot);
    Put(relation != nullptr ? relation->Name() : "<unknown table>");
  } else if (Kind == NvxCode::Field) {
    TNvxFieldRef field;
    pos = Pos;
    if (ReadCodeField(code_, pos, field) != 0) return false;
    TNvxRelation* relation = session_.RelationBySlot(field.Slot);
    const TNvxColumnDef* def = relation != nullptr ? relation->GetColumnDef(static_cast<int16_t>(field.Column)) : nullptr;
    if (def != nullptr) {
      std::string file;
      relation->GetFileName(file);
      Put("$" + NvxTableNameOfFile(file) + "." + def->Name);
    } else {
      Put("<unknown field>");
    }
  } else if (Kind == NvxCode::Embedded) {
    std::string embedded;
    // The embedded code starts behind a four-byte count. It is decoded in place, not from the
    // copy, because stop_ is a position in the whole code and may lie inside it. Damage within
    // ends only the bracketed text; the outer walk goes on behind the counted bytes.
    const int32_t start = pos + 4;
    if (ReadCodeAnsiString(code_, pos, embedded) != 0) return false;
    Put("[");
    Range(start, pos);
    Put("]");
  } else if (Kind == NvxCode::OleMember) {
    std::u16string name;
    if (ReadCodeWideString(code_, pos, name) != 0) return false;
    Put(NvxWideToAnsi(name));
  } else {
    uint16_t number = 0;
    if (ReadCodeWord(code_, pos, number) != 0) return false;
    // An array element has one more byte behind its number, which is stepped over and not printed.
    if (Kind == NvxCode::ArrayElement && ++pos > static_cast<int32_t>(code_.size()) + 1) return false;
    switch (Kind) {
    case NvxCode::Property:
    case NvxCode::Method: {
      const uint16_t classId = EasyTypeToClassId(currentType_);
      // A member number is looked up in the class left by the item before it; without a class,
      // GetMemberOfCode is asked with the number alone.
      PutMember(classId >= kFirstClassId ? GetMemberAttributes(classId, number) : GetMemberOfCode(number));
      break;
    }
    case NvxCode::GlobalMember: PutMember(GetMemberOfCode(number)); break;
    case NvxCode::Procedure:
      if (number != 0) {
        const TNvxCoreVariables* store = Store();
        Put(store != nullptr ? store->GetProcedureName(number) : std::string());
      }
      break;
    case NvxCode::External: {
      const TNvxCoreExternalCalls* routines = TNvxCoreExternalCalls::Of(session_.Services());
      const TFunction* routine = routines != nullptr ? routines->Routine(number) : nullptr;
      Put(routine != nullptr ? routine->Attributes.Name : "<unknown external call>");
      break;
    }
    default: VariableName(number); break;
    }
  }
  Pos = pos;
  return true;
}

// ">>", then the path as a qualified field: "$" table "." column, "." and
// the column of each further table.
bool TDecoder::LinkPath(int32_t& Pos) {
  TNvxLinkPath path;
  if (ReadCodeLinkPath(code_, Pos, path) != 0) return false;
  Put(">>");
  std::string text;
  // There is one entry more than there are hops: two hops give entries 0 to 2, printed as
  // >>$A.x.y.z with only the first table named. If one entry does not resolve, the text gathered
  // so far is dropped and the placeholder stands for the whole path.
  for (int32_t i = 0; i <= path.Hops; ++i) {
    TNvxRelation* relation = session_.RelationBySlot(path.Entries[size_t(i)].Slot);
    const TNvxColumnDef* def =
        relation != nullptr ? relation->GetColumnDef(static_cast<int16_t>(path.Entries[size_t(i)].Column)) : nullptr;
    if (def == nullptr) {
      Put("<unknown field>");
      return true;
    }
    if (i == 0) {
      std::string file;
      relation->GetFileName(file);
      text = "$" + NvxTableNameOfFile(file);
    }
    text += "." + def->Name;
  }
  Put(text);
  return true;
}

void TDecoder::PutMember(const TMemberAttributes* Member) {
  if (Member == nullptr) {
    Put("<unknown member>");
    return;
  }
  Put(Member->Name);
  // The result type serves the next member step, so a chain of members is resolved link by link.
  currentType_ = MemberResultType(Member);
}

// A variable by its name; a statistic function or a user aggregate, whose
// name is code, as the function with its argument.
void TDecoder::VariableName(uint16_t Number) {
  TNvxCoreVariables* store = Store();
  const TNvxVariable* variable = store != nullptr ? store->GetVariable(Number) : nullptr;
  if (variable == nullptr) {
    Put("<unknown Variable>");
    currentType_ = 0;
    return;
  }
  const std::string& name = variable->Name;
  // An empty name, or any name at the nesting limit, gets 0 and is printed as stored by the last
  // branch. The outermost decoder has depth 0 and each name opened adds 1, so at depth 8 names are
  // no longer opened.
  const auto first = name.empty() || nesting_ >= kMaxNameNesting ? uint8_t{0} : static_cast<uint8_t>(name[0]);
  if (first == NvxCode::GroupStatistic && name.size() >= 3) {
    // The name holds the marker, the function's number, a byte shown in square brackets unless it
    // is 0, and from the fourth byte on the argument's code.
    Put(ResWordNameOfCode(NvxCode::GroupStatistic, static_cast<uint8_t>(name[1])));
    if (name[2] != 0) Put("[" + std::to_string(static_cast<uint8_t>(name[2])) + "]");
    Put("(");
    TDecoder inner(coder_, session_, std::string_view(name).substr(3), 0, 0, errorPosition_, nesting_ + 1);
    // The exclusive end of the argument: a name of 8 bytes leaves 5 bytes of code, walked as
    // Range(1, 6).
    inner.Range(1, static_cast<int32_t>(name.size()) - 2);
    Put(inner.Text + ")");
  } else if (first == NvxCode::AggregateKey && name.size() >= 3) {
    // The class id is stored low byte first: bytes 0x34 and 0x12 give 0x1234.
    const auto classId = static_cast<uint16_t>(static_cast<uint8_t>(name[1]) | (static_cast<uint8_t>(name[2]) << 8));
    const TEasyObjectClass* objectClass = EasyObjectClasses().GetClass(classId);
    Put(objectClass != nullptr ? objectClass->Name() : "<unknown member>");
    TDecoder inner(coder_, session_, std::string_view(name).substr(3), 0, 0, errorPosition_, nesting_ + 1);
    inner.Range(1, static_cast<int32_t>(name.size()) - 2);
    Put(inner.Text);
  } else {
    Put(name);
  }
  const uint16_t type = variable->ValueType;
  // Cleared for plain values, so that a member number further on is not looked up in the class of
  // an earlier object.
  currentType_ = type == kEasyTypeOleObject || NvxIsObjectType(type) ? type : uint16_t{0};
}

bool TDecoder::Word(int32_t& Pos, uint8_t Kind) {
  uint8_t group = 0;
  uint8_t number = Kind;
  int32_t pos = Pos + 1;
  // A group byte is followed by the word's number; a byte outside this range is itself the number,
  // in group 0.
  if (Kind >= NvxCode::GroupDateTime && Kind <= NvxCode::GroupAttribute) {
    group = Kind;
    if (ReadCodeByte(code_, pos, number) != 0) return false;
  }
  const std::string word = ResWordNameOfCode(group, number);
  // A blank in front of comparison words, and wherever a word would run into the name before it.
  const bool afterName = !Text.empty() && NvxIsIdentChar(Text.back());
  // Each word brings its own trailing blank. The one in front keeps "Total" and a following word
  // apart; after a closing bracket only comparison words get it. A number without a word prints
  // nothing, yet its bytes are skipped below.
  if (!word.empty()) Put((afterName || (group == 0 && IsComparisonWord(number)) ? " " : "") + word + " ");
  if (group == 0) {
    switch (number) {
    case NvxCode::Select:
    case NvxCode::LinkLoop:
    case NvxCode::Exists:
    case NvxCode::CountLoop:
    case NvxCode::SumLoop: pos += 33; break;
    case NvxCode::Print:
    case NvxCode::Fields: pos += 1; break;
    default: break;
    }
  }
  // Tested after printing, so a construct cut off within its inline bytes still shows its word
  // before the text ends.
  if (pos > static_cast<int32_t>(code_.size()) + 1) return false;
  Pos = pos;
  return true;
}

} // namespace

// StopPosition is a 1-based position in Code, ErrorPosition a 0-based one in Text that is written
// only if the stop is reached. StartPosition must be the first byte of an item, as the walk cannot
// tell an operand byte from an item. An unknown class is treated as none.
void TNvxCoreCoder::Decode(uint16_t ClassId, std::string_view Code, std::string& Text, int32_t& ErrorPosition,
                           int32_t StopPosition, int32_t StartPosition) {
  const uint16_t classType = ClassId != 0 && IsKnownClassId(ClassId) ? ClassIdToEasyType(ClassId) : uint16_t{0};
  TDecoder decoder(*this, Session(), Code, classType, StopPosition, ErrorPosition);
  decoder.Range(std::max(StartPosition, 1), static_cast<int32_t>(Code.size()) + 1);
  Text = std::move(decoder.Text);
}

void TNvxCoreCoder::ReportError(int16_t Error, std::string_view TokenText, int32_t Position,
                                std::u16string_view Source) {
  // The session keeps 16 bits for the position, so 70000 is recorded as 65535 instead of wrapping
  // to a small, misleading number.
  const auto position = static_cast<uint16_t>(std::clamp<int32_t>(Position, 0, UINT16_MAX));
  Services().SetCompileError(Error, TokenText, true, NvxWideToAnsi(Source), position);
}

void TNvxCoreCoder::ReportCodeError(int16_t Error, std::string_view Argument, bool Force, std::string_view Code,
                                    int32_t StartPosition, int32_t StopPosition) {
  std::string text;
  // Stays -1 when the stop is not reached, which is recorded as position 0; an item at the very
  // start of the text has offset 0 and is recorded as 1.
  int32_t found = -1;
  Decode(0, Code, text, found, StopPosition, StartPosition);
  Services().SetCompileError(Error, Argument, Force, text, static_cast<uint16_t>(found >= 0 ? found + 1 : 0));
}
