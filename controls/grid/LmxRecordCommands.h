#pragma once
// The record commands of programs (1201 RowNum .. 1221 BySelection) as
// members of a language class: methods with their parameter lists, German
// aliases and descriptions. The data grid's class "DataGrid" and the data
// window's record controller declare the same table.

#include <cstdint>
#include <vector>

#include "controls/core/LmxScriptHost.h"

namespace controls {

inline constexpr uint16_t kLmxFirstRecordCommandMember = 1201, kLmxLastRecordCommandMember = 1221;

// The 21 declarations in identifier order (texts in UTF-8).
const std::vector<TLmxMemberDecl>& RecordCommandDecls();
// The members of "DataGrid": the seven every control has, then the 21.
std::vector<TLmxMemberDecl> DataGridMemberDecls();
// Declares "DataGrid" anew with DataGridMemberDecls() (after
// DeclareControlClasses, whose table gives the class only the record
// commands a property can carry). The class has no descendants, so removing
// and declaring it again leaves the others as they are.
void DeclareDataGridClass(ILmxScriptHost& Scripting);

} // namespace controls
