#pragma once
// Controls as objects of the project's programs: the host class "Control"
// with the seven members every control has, one class per control type
// named by its element type, the common part of every dispatcher, and the
// language class the factory's control of an element will have.

#include <cstdint>
#include <string>
#include <vector>

#include "controls/core/LmxScriptHost.h"

namespace nvx::forms {
class TLmxMaskElement;
}

namespace controls {

class ILmxMaskControl;

struct TLmxClassDecl {
  std::string Name;
  std::string Parent;
  std::vector<TLmxMemberDecl> OwnMembers; // numbered 8 and up
};

// "Control" and its nineteen classes, in the order they are declared.
const std::vector<TLmxClassDecl>& ControlClassDecls();
// The seven members of "Control" (1 Color .. 7 Hint).
const std::vector<TLmxMemberDecl>& CommonControlMembers();

// Declares "Control", then the nineteen classes (each with the seven common
// members followed by its own).
void DeclareControlClasses(ILmxScriptHost& Scripting);
// Removes the nineteen classes, the last first, then "Control": no class is
// removed while one that names it as parent is still declared.
void UndeclareControlClasses(ILmxScriptHost& Scripting);

// Members 0 to 7 for any control (0: the host's pending message, handed
// over and emptied). Other indexes: nothing. A value of the wrong kind
// answers kLmxWrongValueKind.
void EasyCommonProperty(ILmxMaskControl& Control, uint16_t Operation, uint16_t Index, int16_t& ResultCode,
                        TLmxMemberCall& Record);
// For the class's own text member: reads or sets Text.
void EasyTextProperty(uint16_t Operation, int16_t& ResultCode, TLmxMemberCall& Record, std::u16string& Text,
                      bool& Written);

// The language class of the control the factory makes for an element (by
// its type code, sub-kind and, for input fields, entry-help kind).
std::string GetControlTypeName(int16_t TypeCode, int16_t SubKind, int16_t EntryHelp);
std::string GetControlTypeName(const nvx::forms::TLmxMaskElement& Element);

} // namespace controls
