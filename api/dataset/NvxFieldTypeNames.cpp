/*
 * Names data types, tests and builds identifiers, and describes or compares field definitions. The
 * character tests build on each other: the letter test decides the first character of a name, and
 * the identifier test widens it for the rest; checking and making names both go through them.
 * Unique names come from a set of lower-cased names that each made name joins, so the order of
 * calls decides which text gets the suffix. Comparing reports a single difference, hence its rules
 * run in a fixed order.
 */
#include "api/dataset/NvxFieldTypeNames.h"

#include <array>

#include "api/dataset/NvxFieldDefs.h"
#include "platform/Format.h"

namespace nvx::dataset {

namespace {

// The position in the list is the type code, so a new name belongs at its code's place. A count
// larger than the list would leave null pointers at its end.
constexpr std::array<const char*, kNvxDataTypeCount> kTypeNames = {
    "Unbekannt", "Zeichenkette", "Integer", "SmallInt", "Float",    "Byte",     "JaNein",
    "Datum",     "Memo",         "Auswahl", "AutoNummer", "Kopplung", "Blob",   "Zeit",
    "Relation",  "DatumZeit",    "Unicode", "UnicodeMemo", "LargeInt", "GUID"};

constexpr uint8_t kUpperAUmlaut = 196, kUpperOUmlaut = 214, kUpperUUmlaut = 220;
constexpr uint8_t kLowerAUmlaut = 228, kLowerOUmlaut = 246, kLowerUUmlaut = 252;
constexpr uint8_t kSharpS = 223;

// Lower case of a code page 1252 letter (the accented range folds by 32).
char FoldCase(char C) noexcept {
  // Where char is signed, accented letters are negative and would fail the range tests below.
  const auto u = static_cast<uint8_t>(C);
  if (u >= 'A' && u <= 'Z') return static_cast<char>(u + 32);
  // 196 becomes 228, for example. 0xD7 is the multiplication sign, whose partner 32 places up is
  // the division sign, not a letter.
  if (u >= 0xC0 && u <= 0xDE && u != 0xD7) return static_cast<char>(u + 32);
  return C;
}

std::string Folded(std::string_view Text) {
  std::string folded(Text);
  for (char& c : folded) c = FoldCase(c);
  return folded;
}

bool SameTextIgnoringCase(std::string_view A, std::string_view B) { return Folded(A) == Folded(B); }

} // namespace

const char* NvxFieldTypeName(uint8_t TypeCode) noexcept {
  // Code 0x83 becomes 3 and gives "SmallInt"; code 20 after masking is past the list and gives the
  // first name.
  const uint8_t code = TypeCode & 0x7F;
  return code < kTypeNames.size() ? kTypeNames[code] : kTypeNames[0];
}

bool NvxIsNotLetter(char C) noexcept {
  const auto u = static_cast<uint8_t>(C);
  if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z')) return false;
  switch (u) {
  case kUpperAUmlaut:
  case kUpperOUmlaut:
  case kUpperUUmlaut:
  case kLowerAUmlaut:
  case kLowerOUmlaut:
  case kLowerUUmlaut: return false;
  default: return true;
  }
}

bool NvxIsInvalidIdentChar(char C) noexcept {
  const auto u = static_cast<uint8_t>(C);
  if (!NvxIsNotLetter(C) || (u >= '0' && u <= '9')) return false;
  return u != '-' && u != '_' && u != kSharpS;
}

TNvxIdentifierCheck NvxCheckIdentifier(std::string_view Text) noexcept {
  if (Text.empty() || Text.size() > kNvxMaxIdentifierLength) return TNvxIdentifierCheck::BadLength;
  if (NvxIsNotLetter(Text.front())) return TNvxIdentifierCheck::BadCharacter;
  for (const char c : Text)
    if (NvxIsInvalidIdentChar(c)) return TNvxIdentifierCheck::BadCharacter;
  return TNvxIdentifierCheck::Valid;
}

std::string NvxMakeIdentifier(std::string_view Text) {
  if (Text.empty()) return {};
  // A first character that is no letter is replaced, not prefixed: "1. Name" becomes "A_Name", the
  // "1" giving "A", the dot dropping out and the blank turning into "_".
  std::string identifier(1, NvxIsNotLetter(Text.front()) ? 'A' : Text.front());
  for (const char c : Text.substr(1)) {
    if (identifier.size() == kNvxMaxIdentifierLength) break;
    if (!NvxIsInvalidIdentChar(c)) identifier += c;
    else if (c == ' ') identifier += '_';
  }
  return identifier;
}

void TNvxIdentifierMaker::Reserve(std::string_view Name) { taken_.insert(Folded(Name)); }

bool TNvxIdentifierMaker::Taken(std::string_view Name) const { return taken_.contains(Folded(Name)); }

std::string TNvxIdentifierMaker::Make(std::string_view Text) {
  const std::string base = NvxMakeIdentifier(Text);
  if (base.empty()) return base;
  std::string candidate = base;
  // Each try starts again from base, so suffixes do not pile up. A base of 39 characters is cut to
  // 37 for "_2" and to 36 for "_10".
  for (int32_t counter = 2; Taken(candidate); ++counter) {
    const std::string suffix = "_" + std::to_string(counter);
    candidate = base.substr(0, kNvxMaxIdentifierLength - suffix.size()) + suffix;
  }
  // Without this the next call with the same text would return the same name.
  Reserve(candidate);
  return candidate;
}

std::string NvxDescribeFieldDef(const TNvxFieldDef& Def) {
  const TNvxDataType type = Def.DataTypeNvx();
  const char* name = NvxFieldTypeName(static_cast<uint8_t>(type));
  const std::string& specification = Def.Specification();
  std::string text;
  switch (type) {
  case TNvxDataType::dtString: text = platform::StrFormat("%s mit %d Zeichen", name, Def.Size()); break;
  case TNvxDataType::dtEnum: text = platform::StrFormat("%s aus %s", name, specification.c_str()); break;
  case TNvxDataType::dtLink:
  case TNvxDataType::dtRelation:
    if (specification.empty()) text = platform::StrFormat("%s zu unbekannt", name);
    else if (specification.front() == '@') text = platform::StrFormat("%s rekursiv", name);
    else text = platform::StrFormat("%s zu %s", name, specification.c_str());
    break;
  default: text = name; break;
  }
  if (!Def.Required()) text += " U";
  return text;
}

int8_t NvxCompareFieldDefs(const TNvxFieldDef& Old, const TNvxFieldDef& New) {
  if (Old.Name() != New.Name()) return -6;
  const TNvxDataType type = Old.DataTypeNvx();
  if (type != New.DataTypeNvx()) return -2;
  // Size is tested before the specification and Required: a string cut from 20 to 10 characters
  // that also becomes required gives -1, not -3.
  if (New.Size() < Old.Size()) return -1;
  if (New.Size() > Old.Size()) return 1;
  if (!SameTextIgnoringCase(Old.Specification(), New.Specification())) {
    switch (type) {
    case TNvxDataType::dtEnum: return -5;
    case TNvxDataType::dtAutoInc: return -7;
    case TNvxDataType::dtLink:
    case TNvxDataType::dtRelation: return -4;
    default: return -100;
    }
  }
  if (Old.Required() != New.Required()) return type == TNvxDataType::dtAutoInc ? -8 : -3;
  if (!SameTextIgnoringCase(Old.CalcExpression(), New.CalcExpression())) return -9;
  return 0;
}

} // namespace nvx::dataset
