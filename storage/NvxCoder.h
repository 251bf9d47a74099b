#pragma once
// The compiler of the language as the engine sees it.
//
// Each session's services object holds one compiler while a database is open
// (storage/NvxServices.h); the language core implements it and installs its
// factory (storage/NvxLanguageCore.h). The engine compiles through it the
// expression parts of indexes, cursor filters, the field lists of word indexes
// and the condition and assignment lists of bulk updates.
//
// Results are 0 (or a positive value where said) for success and minus an
// engine error number for failure, the error already recorded in the session's
// services. Byte code is a byte string; the engine reads only the field-list
// form that CompileInSession gives for a list of fields: items separated by
// the byte 44 (","), a field item the byte 185, the slot (byte) and the column
// (16-bit little-endian), a linked-field item the byte 254, a count n (byte)
// and n + 1 triples of slot (byte) and column (16-bit), the last naming the
// field to read. Class id 0 compiles for no object class.

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/hvUtils.h"
#include "storage/NvxServicesSlots.h"

class TNvxCoder : public TObject {
public:
  // Compiles Source from Position (1-based, in and out) into Code. UsedSlots
  // receives the slots the code reads; VisibleSlots limits the tables whose
  // columns and names Source may use; DefaultSlot is the table whose columns
  // may be named without their table.
  virtual int16_t Compile(uint16_t ClassId, TNvxRltnIdx DefaultSlot, int32_t& Position, std::u16string_view Source,
                          TNvxRltnSet& UsedSlots, std::string& Code, const TNvxRltnSet& VisibleSlots) = 0;

  // Compile from position 1 with the session's open slots visible: an
  // expression, a condition, a field list or an assignment list. Callers that
  // store the code enforce their own length limit.
  virtual int16_t CompileInSession(uint16_t ClassId, TNvxRltnIdx DefaultSlot, std::u16string_view Source,
                                   TNvxRltnSet& UsedSlots, std::string& Code) = 0;

  // An index description (a comma-separated column list, each column optionally
  // preceded by "-" for descending and followed by ":n" for a key length, or a
  // bracketed key expression) of the relation in Slot, into index parts: column
  // word (bit 15 descending), part length, column type; the rest zero. An
  // expression key is one part with column word -1, a zero part, and its text
  // as a short string from byte 10. The key's length is checked against the
  // relation's limit (-11).
  virtual int16_t CompileIndexKey(std::string_view Description, TNvxRltnIdx Slot, TNvxIndexFieldList& Key) = 0;
  // The same into the ten parts of the older table levels; an eleventh part
  // gives -75, an expression text longer than the relation allows -60.
  virtual int16_t CompileShortIndexKey(std::string_view Description, TNvxRltnIdx Slot,
                                       TNvxShortIndexFieldList& Key) = 0;

  // True when both texts, compiled for Slot, give the same result and the same code.
  virtual bool SameExpression(uint16_t ClassId, TNvxRltnIdx Slot, std::u16string_view TextA,
                              std::u16string_view TextB) = 0;
  // The argument of the message of the last compile error (a name, a token);
  // empty for a compiler that keeps none.
  virtual std::u16string LastErrorText() const { return {}; }
};
