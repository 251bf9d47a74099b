#pragma once
// Procedures in a module's text: the names it declares, as the language reads
// its lines (statement words in any case, comments skipped), a free name, and
// the text with an empty procedure appended. Texts are code page 1252.

#include <string>
#include <vector>

// The procedure names the text declares, in order.
std::vector<std::string> LmxModuleProcedureNames(const std::string& Text);
// Name when no declared name equals it (case blind), else the first free one
// of Name2, Name3, ...
std::string LmxFreeProcedureName(const std::vector<std::string>& Declared, const std::string& Name);
// Text, then two empty lines, "procedure Name;", an empty line and
// "endproc;", lines ended by CR LF. BodyLine: the 1-based line of the empty
// line inside the new procedure.
std::string LmxAppendProcedure(const std::string& Text, const std::string& Name, int& BodyLine);
