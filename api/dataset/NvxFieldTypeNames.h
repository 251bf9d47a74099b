#pragma once
// Field-type names and identifier rules shared by the table designer, the
// project tools and the batch move: the display name of a data type, the
// rule for table and column names of older table levels, turning any text
// into such a name, the one-line description of a field definition and the
// difference between an old and a new definition that a restructure reads.
//
// Texts are code page 1252, as the engine keeps names: the letters are A-Z,
// a-z and the six umlauts (196, 214, 220, 228, 246, 252); identifier
// characters are the letters, the digits, "-", "_" and ß (223).

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>

namespace nvx::dataset {

class TNvxFieldDef;

// The German display name of a data type code; the code's highest bit is
// ignored, and a code naming no type gives "Unbekannt".
const char* NvxFieldTypeName(uint8_t TypeCode) noexcept;

bool NvxIsNotLetter(char C) noexcept;
bool NvxIsInvalidIdentChar(char C) noexcept;

// Valid identifiers have 1 to 39 characters.
inline constexpr size_t kNvxMaxIdentifierLength = 39;
enum class TNvxIdentifierCheck : uint8_t { Valid = 0, BadLength = 1, BadCharacter = 2 };
TNvxIdentifierCheck NvxCheckIdentifier(std::string_view Text) noexcept;

// A valid identifier made from Text: the first character is kept when it is
// a letter, else it becomes "A"; later characters are kept when they are
// identifier characters, a blank becomes "_", anything else is dropped; the
// result is cut to 39 characters. An empty text gives an empty text.
std::string NvxMakeIdentifier(std::string_view Text);

// Makes identifiers that differ from each other and from the names it was
// told of, ignoring case: a name already taken gets "_2", "_3" ... with its
// front cut so that it stays within 39 characters.
class TNvxIdentifierMaker {
public:
  // A name that is in use already (a column of the target table).
  void Reserve(std::string_view Name);
  // NvxMakeIdentifier(Text), made unique and reserved; empty for an empty text.
  std::string Make(std::string_view Text);

private:
  bool Taken(std::string_view Name) const;
  std::unordered_set<std::string> taken_; // folded to lower case
};

// "Zeichenkette mit 20 Zeichen", "Auswahl aus a,b", "Kopplung zu Kunden",
// "Kopplung rekursiv", "Relation zu unbekannt", "Datum" ... followed by " U"
// when the field is not required.
std::string NvxDescribeFieldDef(const TNvxFieldDef& Def);

// What changed from Old to New, by the first rule that applies: -6 name
// (case-sensitive), -2 type, -1 smaller, 1 larger, specification ignoring
// case (-5 enumeration, -7 auto-number, -4 link or relation, -100 other),
// Required (-8 auto-number, -3 other), -9 calculation ignoring case, 0 none.
int8_t NvxCompareFieldDefs(const TNvxFieldDef& Old, const TNvxFieldDef& New);

} // namespace nvx::dataset
