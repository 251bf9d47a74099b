// TNvxEasyModule: one module or job with its primary table, working through
// its host.

#include "runtime/host/NvxEasyModule.h"

#include <fstream>
#include <sstream>

#include "api/cursor/NvxEngCursor.h"
#include "api/dataset/NvxDataSetErrors.h"
#include "api/dataset/NvxTable.h"
#include "api/record/NvxEngRecord.h"
#include "foundation/NvxString.h"
#include "runtime/host/NvxEasyApi.h"

namespace {

// The host's renderer replaced by the module's for one run, and put back
// however the run ends.
class TRendererSwap {
public:
  // The initialiser list saves the old renderer before the body can overwrite it. A null Renderer
  // leaves the host drawing on its own one.
  TRendererSwap(TNvxEasyScripting& Host, ThvRenderer* Renderer) : host_(Host), saved_(Host.Renderer) {
    if (Renderer != nullptr) host_.Renderer = Renderer;
  }
  ~TRendererSwap() { host_.Renderer = saved_; }
  TRendererSwap(const TRendererSwap&) = delete;
  TRendererSwap& operator=(const TRendererSwap&) = delete;

private:
  TNvxEasyScripting& host_;
  ThvRenderer* saved_;
};

} // namespace

// Compile, the runs and the evaluation calls reach the host through this check, so a module
// without Scripting fails with EEasyModule; SessionHandle answers 0 in that case instead of
// throwing.
TNvxEasyScripting& TNvxEasyModule::Host() const {
  if (Scripting == nullptr) throw EEasyModule("The module has no scripting host.");
  return *Scripting;
}

std::string TNvxEasyModule::ModuleText() const {
  // Binary mode hands back the bytes as stored, so "\r\n" stays as it is and SetModuleText can
  // write the same text back unchanged.
  std::ifstream in(FileName, std::ios::binary);
  // An empty name and a file that cannot be opened both give empty text, which a caller cannot
  // tell from an empty file.
  if (FileName.empty() || !in) return {};
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void TNvxEasyModule::SetModuleText(std::string_view Text) {
  if (FileName.empty()) throw EEasyModule("You must set a file name before modifying the text.");
  {
    // The block ends the stream's life before Compile runs, because the host is given FileName and
    // not Text, so the closed file is what gets compiled.
    std::ofstream out(FileName, std::ios::binary | std::ios::trunc);
    out.write(Text.data(), static_cast<std::streamsize>(Text.size()));
    if (!out) throw EEasyModule("Cannot write " + FileName);
  }
  // The new text is already in the file here, so a compile error reaches the caller as an
  // exception but does not bring the old text back.
  Compile();
}

void TNvxEasyModule::Compile() { Host().CompileModule(PrimaryTable, FileName); }

void TNvxEasyModule::Run(bool UseSelection) {
  TNvxEasyScripting& host = Host();
  // This has to be a named object: an unnamed temporary would put the old renderer back before
  // RunProgram starts.
  const TRendererSwap swap(host, Renderer);
  host.RunProgram(PrimaryTable, UseSelection, FileName);
}

void TNvxEasyModule::RunProcedure(uint8_t Mode, std::string_view OutputFile, bool UseSelection, bool Debug) {
  TNvxEasyScripting& host = Host();
  const TRendererSwap swap(host, Renderer);
  // Passing this lets the host take FileName from the module and call SyncDataSets before the
  // program starts.
  host.RunProcedure(PrimaryTable, this, UseSelection, OutputFile, Mode, Debug);
}

int16_t TNvxEasyModule::CallStatement(int32_t Object, std::u16string_view Text) {
  return Host().CallStatement(Object, Text, this);
}

void TNvxEasyModule::Evaluate(int32_t Object, std::u16string_view Expression, TNvxVariant& Value) {
  Host().Evaluate(Object, Expression, Value, this);
}

void TNvxEasyModule::CheckCondition(int32_t Object, std::u16string_view Condition) {
  Host().CheckCondition(Object, Condition, this);
}

void TNvxEasyModule::CheckExpression(int32_t Object, std::u16string_view Expression) {
  Host().CheckExpression(Object, Expression, this);
}

bool TNvxEasyModule::TestCondition(int32_t Object, std::u16string_view Condition) {
  return Host().TestCondition(Object, Condition, this);
}

void TNvxEasyModule::RequireProgram() { Host().RequestProgram(); }

int32_t TNvxEasyModule::ProcedureCount() {
  RequireProgram();
  return EasyProcedureCount(SessionHandle(), FileName);
}

// Takes two steps: the place within the module gives a procedure number, and that number gives the
// name. Index counts from 0 and the API from 1, so Index 0 asks for entry 1; if that answers 7,
// the name of procedure 7 is fetched. An answer of 0 skips the second step and returns an empty
// name, while a negative one from either step raises.
std::string TNvxEasyModule::ProcedureName(int32_t Index) {
  RequireProgram();
  std::string name;
  int16_t result = EasyProcedureOfModule(SessionHandle(), FileName, Index + 1);
  if (result > 0) result = EasyProcedureName(SessionHandle(), result, name);
  if (result < 0) nvx::dataset::NvxRaiseApiError(SessionHandle(), "Retrieving procedure name", result);
  return name.substr(0, 80);
}

std::string TNvxEasyModule::ProcedureParameters(int32_t Index) {
  RequireProgram();
  std::string parameters;
  int16_t result = EasyProcedureOfModule(SessionHandle(), FileName, Index + 1);
  if (result > 0) result = EasyProcedureParameters(SessionHandle(), result, parameters);
  if (result < 0) nvx::dataset::NvxRaiseApiError(SessionHandle(), "Retrieving procedure parameters", result);
  return parameters.substr(0, 255);
}

void TNvxEasyModule::LoadBreakpoints() {
  const int16_t count = EasyBreakpointCount(SessionHandle(), FileName);
  // A negative count is an error code and must not go on as a size. The raise leaves the
  // breakpoints of the previous load in place.
  if (count < 0) nvx::dataset::NvxRaiseApiError(SessionHandle(), "Retrieving module breakpoints", count);
  (void)EasyGetBreakpoints(SessionHandle(), FileName, breakpoints_, count);
}

void TNvxEasyModule::ListMembers(int32_t ClassNumber) {
  members_.clear();
  (void)EasyListMembers(SessionHandle(), ClassNumber,
                        [this](std::string_view Name, std::string_view Description, std::string_view Declaration) {
                          // Name "Show", description "Method" and declaration "Show(x)" become
                          // "Show=Method|Show(x)". MemberName cuts at the first "=", MemberHelp at
                          // the first "|" after it, so both depend on this layout.
                          std::string line(Name);
                          line += "=";
                          line += Description;
                          line += "|";
                          line += Declaration;
                          members_.push_back(std::move(line));
                        });
}

std::string TNvxEasyModule::MemberName(int32_t Index) const {
  // A negative Index turns into a huge size_t, so at() throws std::out_of_range for it just as for
  // one past the end.
  const std::string& line = members_.at(static_cast<size_t>(Index));
  return line.substr(0, line.find('='));
}

std::string TNvxEasyModule::MemberHelp(std::string_view Name) const {
  for (const std::string& line : members_) {
    const size_t equals = line.find('=');
    // The first line with this name decides: if its declaration is empty, the fallback text is
    // returned without looking at later lines.
    if (equals == std::string::npos || NvxCompareShort(line.substr(0, equals), Name) != 0) continue;
    const size_t bar = line.find('|', equals);
    const std::string help = bar == std::string::npos ? std::string() : line.substr(bar + 1);
    return help.empty() ? std::string("Keine Hilfe verfügbar") : help;
  }
  return "Keine Hilfe verfügbar";
}

int16_t TNvxEasyModule::ClassAtPosition(const std::vector<std::string>& Lines, int32_t Column, int32_t Line) {
  TNvxEasyScripting& host = Host();
  std::string text;
  for (int32_t i = 0; i < Line && static_cast<size_t>(i) < Lines.size(); ++i) text += Lines[static_cast<size_t>(i)] + "\r\n";
  if (Line >= 0 && static_cast<size_t>(Line) < Lines.size())
    text += Lines[static_cast<size_t>(Line)].substr(0, static_cast<size_t>(std::max(Column, 0)));
  const int16_t result = EasyExpressionClassAt(SessionHandle(), text, 0, host.SearchPaths);
  if (result < 0) host.RaiseCompilerError(result);
  return result;
}

void TNvxEasyModule::SyncDataSets() {
  for (nvx::dataset::TNvxTable* table : OwnerTables) {
    // Null entries and tables without an open cursor are passed over, so OwnerTables may hold
    // tables that are closed at the moment.
    if (table == nullptr || table->CursorHandle() <= 0) continue;
    const int16_t cursor = table->CursorHandle();
    (void)NvxCursorGotoRecordNumber(cursor, table->GetRecordNumber());
    // The move to the record comes first and the edit buffer is laid over it afterwards; in the
    // other order the move could replace the unsaved edits. Outside dsEdit and dsInsert the move
    // alone is enough.
    const auto state = table->State();
    if (state == platform::dataset::TDataSetState::dsEdit || state == platform::dataset::TDataSetState::dsInsert)
      (void)NvxCursorSetRecord(cursor, table->GetActiveRecordBuffer(), NvxCursorGetRecordSize(cursor));
  }
}
