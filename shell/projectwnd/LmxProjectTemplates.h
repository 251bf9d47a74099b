#pragma once
// The files the project window writes for new elements: the job, module and
// form-module templates (code page 1252 lines, each ended by CR LF) and the
// empty report. Names and paths are code page 1252, as the project keeps them.

#include <string>
#include <string_view>

namespace shell::projectwnd {

// The bytes of each template.
std::string LmxJobTemplate(std::string_view FamilyName);
std::string LmxModuleTemplate(std::string_view FamilyName);
std::string LmxFormModuleTemplate(std::string_view FormName);
// "WNVXRP", version 59 and the order and selection as two empty stream
// strings: a report without pages that the report reader takes as it is.
std::string LmxReportTemplate();

// Lines of Text (CR LF, LF or CR ends) written again with CR LF after each.
std::string LmxWithCrLf(std::string_view Text);

// Writers; a failure raises platform::EInOutError through the platform's
// file layer. WriteJobTemplate copies the lines of "new.job" from
// ProgramFolder when that file exists.
void WriteJobTemplate(const std::string& Path, std::string_view FamilyName, const std::string& ProgramFolder);
void WriteModuleTemplate(const std::string& Path, std::string_view FamilyName);
void WriteFormModuleTemplate(const std::string& Path, std::string_view FormName);
void WriteReportTemplate(const std::string& Path);

} // namespace shell::projectwnd
