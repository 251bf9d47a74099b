// Index descriptions checked against the relation's columns, their text form,
// and where a column lies in a key.

#include <string>

#include "storage/NvxIndexFile.h"
#include "storage/NvxRelation.h"
#include "storage/NvxRelationKeyRules.h"

namespace {

// The length a description text shows for a part: characters for texts.
int32_t ShownLength(const TNvxIndexPart& Part) {
  // Byte length becomes characters: a ctString part of 31 bytes shows 30, and a ctWideString part
  // of 62 bytes, at two bytes per character, also shows 30.
  switch (Part.Type) {
    case ctString:
      return Part.Length - 1;
    case ctWideString:
      return Part.Length / 2 - 1;
    default:
      return Part.Length;
  }
}

} // namespace

// Adds up the part lengths until the first part with Column 0 and holds the sum against the key
// length stored in the description. Parts that name a column must also agree with the relation's
// definition of it.
bool TNvxRelation::IsValidIndexDesc(std::span<const uint8_t> Desc) {
  int32_t sum = 0;
  for (int32_t i = 1; i <= kNvxIndexMaxParts; ++i) {
    const TNvxIndexPart part = NvxIndexDescPart(Desc, i);
    if (part.Column == 0) break;
    if (part.Column == kNvxExpressionColumn) {
      // The first part: an expression key. A later one: an unbound part of its own length.
      if (i > 1 && !IsScalarType(part.Type)) return false;
      sum += i == 1 ? kNvxExpressionPartLength : part.Length;
      continue;
    }
    if (part.Type != kNvxLinkedRecordType) {
      const TNvxColumnDef* def = GetColumnDef(static_cast<int16_t>(NvxIndexDescColumn(Desc, i)));
      if (def == nullptr || def->ColumnType != part.Type) return false;
      // Text parts may differ in length from their column, so a key can cover part of a text.
      // Other types must match the column's size.
      if (part.Type != ctString && part.Type != ctWideString && def->Size != part.Length) return false;
    }
    if (!IsScalarType(part.Type)) return false;
    sum += part.Length;
  }
  // An empty description ends with sum 0 and is refused. Parts of 4 and 31 bytes give 35, so
  // NvxIndexKeyLength has to be 39.
  return sum != 0 && sum <= MaxKeyLength(GetLevel()) && NvxIndexKeyLength(Desc) == sum + 4;
}

void TNvxRelation::FormatIndexDesc(std::span<const uint8_t> Desc, bool Names, std::string& Text, int16_t LengthMode,
                                   bool Numbers) const {
  Text.clear();
  if (NvxIndexDescIsExpression(Desc)) {
    Text = "(" + NvxIndexDescExpression(Desc) + ")";
    if (LengthMode > 0) Text += ":" + std::to_string(NvxIndexDescPart(Desc, 1).Length);
    return;
  }
  for (int32_t i = 1; i <= kNvxIndexMaxParts; ++i) {
    const TNvxIndexPart part = NvxIndexDescPart(Desc, i);
    if (part.Column == 0) break;
    if (i > 1) Text += ", ";
    if ((static_cast<uint16_t>(part.Column) & kNvxIndexDescending) != 0) Text += '-';
    const int32_t column = NvxIndexDescColumn(Desc, i);
    const TNvxColumnDef* def = GetColumnDef(static_cast<int16_t>(column));
    if (Numbers)
      Text += (Names ? "" : "$") + std::to_string(column);
    else if (def == nullptr)
      Text += '?';
    else
      Text += Names ? def->Name : "${" + def->Name + "}";
    // Mode 2 shows each part's length; mode 1 shows it just where it differs from the column's
    // size or the column is unknown.
    const bool showLength = LengthMode == 2 || (LengthMode == 1 && (def == nullptr || def->Size != part.Length));
    if (showLength) Text += ":" + std::to_string(ShownLength(part));
  }
}

void TNvxRelation::GetIndexDescText(uint8_t Slot, bool Names, std::string& Text, int16_t LengthMode, bool Numbers) {
  Text.clear();
  if (EnsureIndexOpen(Slot)) FormatIndexDesc(GetIndex(Slot)->Description(), Names, Text, LengthMode, Numbers);
}

// Returns the part's 1-based position and sets Offset to the bytes before it: after a 4-byte first
// part, the second gives 2 and Offset 4. Failure returns -1 with Offset -1.
int16_t TNvxRelation::FindKeyPart(int16_t Column, uint8_t Slot, int32_t& Offset) {
  Offset = -1;
  const TNvxColumnDef* def = GetColumnDef(Column);
  if (def == nullptr || !EnsureIndexOpen(Slot)) return -1;
  const TNvxIndexFieldList& desc = GetIndex(Slot)->Description();
  if (NvxIndexDescIsExpression(desc)) return -1;
  int32_t before = 0;
  for (int32_t i = 1; i <= kNvxShortIndexParts; ++i) {
    const TNvxIndexPart part = NvxIndexDescPart(desc, i);
    if (part.Column == 0) break;
    const bool onColumn = (static_cast<uint16_t>(part.Column) & kNvxIndexVariablePart) == 0 &&
                          NvxIndexDescColumn(desc, i) == Column && part.Type == def->ColumnType;
    // A part holding a shortened column does not count as a match, but its length still moves the
    // offset of later parts.
    if (onColumn && part.Length == def->Size) {
      Offset = before;
      return static_cast<int16_t>(i);
    }
    before += part.Length;
  }
  return -1;
}
